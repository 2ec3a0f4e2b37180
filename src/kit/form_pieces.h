#pragma once

// The small pieces the forms and dialogs of every area are built from.

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "kit/line_icons.h"
#include "kit/theme.h"

class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QWidget;

namespace kit {

// Whether Enter may press a button of a dialog: `never` keeps Enter in a field from pressing it, `dialogRule`
// leaves Qt's rule for dialog buttons (the focused button is the default one).
enum class EnterPress { never, dialogRule };
// A button of the given kind with the pointing hand.
QPushButton *button(const QString &text, const char *objectName, ButtonKind kind, EnterPress enter = EnterPress::never,
                    const QIcon &icon = {});
// Makes a named button exactly this high: a style sheet's min-height (the compact form's among them) would set the
// height again at every polish, so it goes into the button's own sheet.
void setButtonHeight(QPushButton *button, int height);
// A flat icon button of a row (edit, delete), 34 px square.
QToolButton *iconButton(LineIcon icon, const QColor &colour, const QString &tip, const char *objectName);

// The refusal line under a form: bold, in the error colour, wrapping, hidden while empty.
QLabel *errorLine(const char *objectName);
// Shows the refusal where the user looks (kit::showRefusal); none or an empty text hides the line.
void setError(QLabel *line, const std::optional<QString> &text);

// A text field with "TL" (or another unit) after it, for amounts.
QWidget *moneyField(QLineEdit *edit, const QString &suffix = QStringLiteral("TL"));
// A text field with a hint; a unit, when given, stands inside the field's end.
QLineEdit *lineField(const char *objectName, const QString &hint = {}, const QString &suffix = {});
// Sets or changes the unit inside a field's end; an empty one takes it away.
void setFieldSuffix(QLineEdit *field, const QString &suffix);
// Makes a text box as tall as its wrapped lines, from `minLines` to `maxLines`; longer texts scroll inside it.
void growWithLines(QPlainTextEdit *edit, int minLines, int maxLines);
// A dialog body's width: the wanted one, less where the window is narrower.
int dialogWidth(QWidget *context, int wanted);
// Opens a scrolling form dialog as wide as its content (and the title and actions tall), within the window; later
// it grows with its content (a refusal) as every alert's scrolling body does.
void fitFormDialog(QDialog *dialog, QWidget *content);
// One segment of a choice: filled while chosen, outlined otherwise.
void setSegmentChosen(QPushButton *segment, bool chosen);
// The outlined button with a calendar icon that opens a date picker.
QPushButton *dateButton(const QString &text, const char *objectName);

// An on/off switch: a track in the primary colour while on, a white knob.
class SwitchButton : public QAbstractButton {
public:
    explicit SwitchButton(bool on, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A pill that stays selected once chosen (the filter chips).
QPushButton *filterChip(const QString &text, const char *objectName);
// A scroll area that shows the ground of what it stands on (the white dialog), not the window's.
QScrollArea *plainScroll(const char *objectName);
// A small bold label on a tinted box, framed in the same colour.
QLabel *pill(const QString &text, const QColor &colour, const char *objectName);
// A box filled and framed in a tone's colours (the alerts, the opened appointment).
QWidget *toneBox(const char *objectName, const QColor &fill, const QColor &border, int radius);

}  // namespace kit
