#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QApplication;
class QDialog;
class QLabel;
class QLineEdit;
class BusyIndicator;

// The program's one light look: colours, type scale and the application style sheet.
namespace theme {

inline const QColor primary{0x20, 0x37, 0x46};
inline const QColor secondary{0xB1, 0x84, 0x55};
inline const QColor surface{Qt::white};
inline const QColor error{0xB3, 0x3A, 0x3A};
inline const QColor primaryContainer{0xDC, 0xE7, 0xED};
inline const QColor onPrimaryContainer{0x17, 0x2A, 0x35};
inline const QColor secondaryContainer{0xF1, 0xE4, 0xD4};
inline const QColor onSecondaryContainer{0x4E, 0x38, 0x20};
inline const QColor surfaceHighest{0xED, 0xF1, 0xF4};
inline const QColor outline{0xD3, 0xDB, 0xE2};
inline const QColor outlineVariant{0xE5, 0xEA, 0xEE};
inline const QColor onSurface{0x1D, 0x29, 0x33};
inline const QColor windowBackground{0xF4, 0xF6, 0xF8};
inline const QColor divider{0xE3, 0xE8, 0xEC};
inline const QColor mutedText{0x66, 0x73, 0x7E};
inline const QColor hintText{0x8B, 0x96, 0x9E};
inline const QColor shadow{0x0F, 0x24, 0x30};
inline const QColor snackBackground{0x17, 0x2A, 0x35};
inline const QColor chipBackground{0xF0, 0xF3, 0xF5};
// The brand's gold tone on dark panels.
inline const QColor gold{0xD6, 0xB0, 0x7E};

enum class TextStyle {
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    dialogTitle,
};

// The families tried in order: the Windows face first, then look-alikes found elsewhere.
QStringList fontFamilies();
// A font of the program's family at a size in logical pixels (fractions kept) and a weight.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);
QFont textFont(TextStyle style);
QColor textColor(TextStyle style);
// Gives the label the style's font and colour.
void applyTextStyle(QLabel *label, TextStyle style);

// A colour with an alpha between 0 and 1.
QColor withAlpha(const QColor &colour, double alpha);

}  // namespace theme

// What the root view applies to the whole window.
struct AppTheme {
    QPalette palette;
    QFont font;
    QString styleSheet;
};

// The same theme on every call.
AppTheme buildAppTheme();
// Applies the theme (style, palette, font, style sheet) to the application.
void applyAppTheme(QApplication &app);

// Waits for the end of the current frame and then 320 ms, so that a dialog's closing has finished
// before the next dialog, snack bar or page shows.
QCoro::Task<> waitForDialogRouteToSettle();

// Opens the dialog (window-modal, without a nested event loop) and completes when it has closed, with its
// result; a dialog destroyed while open counts as rejected. Resumes from the event loop, never from inside
// the dialog's own signal.
QCoro::Task<int> showDialogAndWait(QDialog *dialog);

// Sizes a dialog made of a scrolling body above its actions: the body's width (less where the window is
// narrower), and the height that shows it whole, limited to the window.
void fitScrollingDialog(QDialog *dialog, QWidget *body, int bodyWidth);

// Wraps a form in the compact variant of the theme: dense inputs, small labels, buttons 36 high.
class CompactFormScope : public QWidget {
public:
    explicit CompactFormScope(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return child_; }

private:
    QWidget *child_;
};

// The three button kinds of the theme.
enum class ButtonKind { filled, outlined, text };
void setButtonKind(QPushButton *button, ButtonKind kind);

// A button that can show a small progress circle while a request runs: beside a busy caption, or, when
// the busy caption is empty, in place of its text.
class BusyButton : public QPushButton {
public:
    BusyButton(const QString &text, ButtonKind kind, QWidget *parent = nullptr);
    void setBusy(bool busy, const QString &busyText = {}, int spinnerSize = 18);
    bool isBusy() const { return busy_; }
    void setNormalIcon(const QIcon &icon);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();

    QString normalText_;
    QIcon normalIcon_;
    BusyIndicator *spinner_ = nullptr;
    bool busy_ = false;
};

// A labelled text input: a small label above a field with a leading icon.
struct TextField {
    QWidget *container = nullptr;
    QLabel *label = nullptr;
    QLineEdit *edit = nullptr;
};
TextField makeTextField(const QString &label, const QIcon &leadingIcon, QWidget *parent);
// Password characters show as "•".
void makePasswordField(QLineEdit *edit);

// The boxes of forms and dialogs: a refusal (light red, red border, dark red text) or a success note.
enum class NoticeKind { error, success };
QLabel *makeNoticeBox(NoticeKind kind, QWidget *parent);

// A snack bar floating at the foot of the window (4 s unless told); hideSnackBar removes the one on show.
void showSnackBar(QWidget *anyWidgetOfWindow, const QString &text, int milliseconds = 4000);
void hideSnackBar(QWidget *anyWidgetOfWindow);
