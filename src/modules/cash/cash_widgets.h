#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

#include "core/records/finance.h"
#include "core/records/local_date_time.h"
#include "shared/line_icons.h"
#include "shared/theme.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

// Pieces the cash book, its dialogs and the banking dialogs share.
namespace cashui {

QIcon categoryIcon(const CashCategoryDefinition &definition, const QColor &colour);
QColor categoryColour(const CashCategoryDefinition &definition);
// The category's name in its colour on a pill of that colour at 9 %.
QLabel *categoryBadge(const CashCategoryDefinition &definition, const char *objectName = "categoryBadge");
// The icon in the category's colour in a square box of the colour at `fillAlpha`, bordered at `borderAlpha`.
QLabel *categoryIconBox(const CashCategoryDefinition &definition, int side, double fillAlpha, double borderAlpha);

// "Nakit", "Kredi kartı", "Banka kartı", "Havale / EFT", "Diğer".
const QStringList &paymentMethods();

// A bold error line in the error colour, hidden while empty.
QLabel *errorLine(const char *objectName);
void setError(QLabel *line, const std::optional<QString> &text);
// A button that Enter in a field never presses.
QPushButton *button(const QString &text, const char *objectName, ButtonKind kind);
// A flat icon button of a row (edit, delete), 34 px square.
QToolButton *iconButton(LineIcon icon, const QColor &colour, const QString &tip, const char *objectName);
// A text field with "TL" (or another unit) after it, for amounts.
QWidget *moneyField(QLineEdit *edit, const QString &suffix = QStringLiteral("TL"));
// A dialog body's width: the wanted one, less where the window is narrower.
int dialogWidth(QWidget *context, int wanted);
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

// The earliest and latest days the cash and bank date pickers offer.
LocalDateTime firstPickerDate();

}  // namespace cashui
