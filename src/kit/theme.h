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
class QScrollArea;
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
// Icons and texts on filled (primary) buttons and dark panels.
inline const QColor onPrimary{Qt::white};

// A state's colours: its text (and icon), its border and its fill.
struct Tone {
    QColor text;
    QColor border;
    QColor fill;
};

// States of badges and boxes.
inline const Tone dangerTone{{0xB4, 0x23, 0x18}, {0xE6, 0xA0, 0x9A}, {0xFD, 0xEC, 0xEC}};
inline const Tone infoTone{{0x0F, 0x5E, 0xA8}, {0x9C, 0xC3, 0xEA}, {0xEA, 0xF3, 0xFF}};
inline const Tone successTone{{0x18, 0x79, 0x4E}, {0x8F, 0xD1, 0xA8}, {0xE9, 0xF7, 0xEF}};
inline const Tone neutralTone{{0x47, 0x55, 0x69}, {0xD1, 0xD9, 0xE0}, {0xF2, 0xF5, 0xF7}};
// The amber of legal and caution notices.
inline const Tone warningTone{{0x6E, 0x4B, 0x10}, {0xE6, 0xC0, 0x6E}, {0xFF, 0xF4, 0xDC}};
// The refusal and success boxes of forms.
inline const Tone errorNotice{{0x7F, 0x1D, 0x1D}, {0xE5, 0xA3, 0xA3}, {0xFD, 0xED, 0xED}};
inline const Tone successNotice{{0x1D, 0x5A, 0x3B}, {0x9F, 0xCD, 0xB2}, {0xEA, 0xF5, 0xEE}};
// A warning's darker text on the danger fill (low stock).
inline const QColor dangerText{0x7A, 0x1F, 0x1F};
// Done marks (a sent reminder) and completed work.
inline const QColor success{0x2F, 0x6E, 0x55};
// Notes and items coming due.
inline const QColor note{0x99, 0x65, 0x15};

// Cloud and synchronisation states.
inline const Tone syncProblemTone{{0x9B, 0x3A, 0x2A}, {0xE6, 0xA3, 0x8C}, {0xFF, 0xEF, 0xE9}};
inline const Tone syncWorkingTone{{0x31, 0x5E, 0x87}, {0xB7, 0xCD, 0xE1}, {0xEA, 0xF2, 0xFA}};
inline const Tone syncDoneTone{success, {0xC4, 0xDC, 0xD1}, {0xEA, 0xF3, 0xEF}};
inline const Tone syncWaitingTone{{0x80, 0x62, 0x2A}, {0xE8, 0xC9, 0x81}, {0xFF, 0xF7, 0xE8}};
inline const Tone syncIdleTone{mutedText, outline, {0xF1, 0xF3, 0xF4}};

// Appointment statuses.
inline const QColor statusPending{note};
inline const QColor statusConfirmed{0x31, 0x5E, 0x8B};
inline const QColor statusArrived{0x2A, 0x6B, 0x62};
inline const QColor statusCompleted{success};
inline const QColor statusCancelled{0xA4, 0x3D, 0x43};
inline const QColor statusNoShow{0x6C, 0x73, 0x78};

// The kinds of the clinic agenda's rows.
inline const QColor agendaAppointment{statusConfirmed};
inline const QColor agendaPreventive{0x2E, 0x7D, 0x4F};
inline const QColor agendaControl{0x6A, 0x4C, 0x93};
inline const QColor agendaSurgeryControl{0x8D, 0x5B, 0x2E};

// The cash book: income, expense and net figures, and the categories' own colours.
inline const QColor cashIncome{success};
inline const QColor cashExpense{error};
inline const QColor cashIncomeGround{0xF3, 0xFA, 0xF6};
inline const QColor cashExpenseGround{0xFF, 0xF5, 0xF5};
inline const QColor cashNet{0x35, 0x5D, 0x8A};
inline const QColor cashProductIncome{cashNet};
inline const QColor cashOtherIncome{0x5E, 0x4A, 0x8A};
inline const QColor cashSupplierExpense{0x9B, 0x4F, 0x15};
inline const QColor cashStaffExpense{0xC0, 0x6A, 0x1B};
inline const QColor cashTaxExpense{0x7B, 0x3F, 0x61};
inline const QColor cashRentExpense{0x8A, 0x5B, 0x35};

// Stock states: enough, low, out; history arrows in and out; the movement dialog's summary grounds.
inline const QColor stockEnough{success};
inline const QColor stockLow{0xB2, 0x3A, 0x42};
inline const QColor stockEmpty{statusCancelled};
inline const QColor stockOwedGround{0xFF, 0xF5, 0xE8};
inline const QColor stockSettledGround{0xED, 0xF7, 0xF1};
// Supplier accounts: purchases and totals, payments and settled amounts, open amounts and debt, credit.
inline const QColor supplierPurchase{0x31, 0x5B, 0x75};
inline const QColor supplierPaid{success};
inline const QColor supplierOpen{statusCancelled};
inline const QColor supplierCredit{cashOtherIncome};
// Announcements of the shell by severity.
inline const QColor announceInfo{0x31, 0x5B, 0x75};
inline const QColor announceWarning{0xA6, 0x6B, 0x00};
inline const QColor announceCritical{statusCancelled};
inline const QColor announceSuccess{success};

// Customer badges (the border is the text at 28 %).
inline const Tone vipBadge{{0x7B, 0x58, 0x1D}, {}, {0xFF, 0xF2, 0xD6}};
inline const Tone regularBadge{{0x24, 0x5A, 0x82}, {}, {0xE5, 0xF1, 0xFA}};
inline const Tone memberBadge{{0x5C, 0x3C, 0x7A}, {}, {0xF0, 0xE8, 0xF8}};
inline const Tone specialPriceBadge{{0x2D, 0x68, 0x4F}, {}, {0xE4, 0xF3, 0xEC}};
inline const Tone allergyBadge{{0x9A, 0x30, 0x38}, {}, {0xFF, 0xE9, 0xEA}};

// The dark brand panels: the side bar, the sign-in intro and the emblem.
inline const QColor sidebarGround{0x1B, 0x30, 0x3D};
inline const QColor sidebarIdle{0xA9, 0xBA, 0xC6};
inline const QColor sidebarText{0xD9, 0xE2, 0xE8};
inline const QColor brandPanelTop{0x26, 0x42, 0x53};
inline const QColor brandEmblemTop{0x34, 0x58, 0x6D};
inline const QColor brandPanelText{0xB9, 0xC8, 0xD3};
inline const QColor brandPanelSoftText{0xE4, 0xEA, 0xEE};

// Dates marked and the span between them in the date picker.
inline const QColor dateMarked{0x2F, 0x80, 0xB9};
inline const QColor dateInRange{0xEA, 0xF6, 0xFF};
// Icons of actions that cannot be used.
inline const QColor disabledIcon{0xB0, 0xB4, 0xB8};
// The camera's ground before the first frame.
inline const QColor cameraGround{0x10, 0x14, 0x18};
// The PDF preview's rules.
inline const QColor previewRule{0xE0, 0xE0, 0xE0};
// Printed documents: grey texts, bars and rules.
inline const QColor printMutedText{0x61, 0x61, 0x61};
inline const QColor printBarFill{0xEE, 0xEE, 0xEE};
inline const QColor printRule{previewRule};
inline const QColor printStockLine{0xBD, 0xBD, 0xBD};
inline const QColor printStockBoxFill{0xF5, 0xF5, 0xF5};
// Sales tickets by state (partly paid first): text the status pill, border the card's accent, fill its ground.
inline const Tone ticketPartialTone{{0x9A, 0x5C, 0x00}, {0xC8, 0x75, 0x00}, {0xFF, 0xF8, 0xEE}};
inline const Tone ticketOpenTone{{0x31, 0x5F, 0x7A}, {0x31, 0x5F, 0x7A}, {0xF4, 0xF9, 0xFC}};
inline const Tone ticketPaidTone{{0x2F, 0x6E, 0x55}, {0x2F, 0x6E, 0x55}, {0xF3, 0xF9, 0xF6}};
inline const Tone ticketCancelledTone{{0x6C, 0x73, 0x78}, {0x77, 0x7F, 0x85}, {0xF5, 0xF5, 0xF5}};
// Money still owed on tickets, a customer's credit, and the alternate rows of ticket lines.
inline const Tone ticketDebtTone{{0xA3, 0x36, 0x30}, {0xE8, 0xB4, 0xB4}, {0xFD, 0xEF, 0xEE}};
inline const Tone ticketCreditTone{{0x2F, 0x6E, 0x55}, {0xB5, 0xCF, 0xC3}, {0xEE, 0xF7, 0xF2}};
inline const QColor ticketRowAlternate{0xF7, 0xF8, 0xF9};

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
// The colour as a style sheet value, with its alpha: "rgba(r,g,b,a)".
QString rgba(const QColor &colour);
QString rgba(const QColor &colour, double alpha);

// A style sheet for this widget alone (by its object name): the fill, a 1 px border when valid and the radius.
void styleFrame(QWidget *widget, const QColor &fill, const QColor &border = {}, int radius = 0);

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

// The one way a dialog is opened (heap, over its opener's window): window-modal, no nested event loop; completes
// with its result once closed. A dialog destroyed while open counts as rejected; one whose parent closes is closed
// first (closeWithItsParents) and stays whole until its waiter resumes, from the event loop, never from its signal.
QCoro::Task<int> showDialogAndWait(QDialog *dialog);

// Sizes a dialog made of a scrolling body above its actions: the body's width (less where the window is
// narrower), and the height that shows it whole, limited to the window. It grows again, keeping its bottom edge,
// whenever the body needs more (a refusal shown under the fields).
void fitScrollingDialog(QDialog *dialog, QWidget *body, int bodyWidth);
// The width fitScrollingDialog gives the dialog.
int scrollingDialogWidth(const QDialog *dialog, int bodyWidth);
// Makes the open dialog that holds this scrolling body grow, keeping its bottom edge, whenever the body's content
// needs more room than it has (a refusal shown under the fields), within the dialog's limits: the body scrolls
// only where the window is too small. Every alert's scrolling body and fitScrollingDialog's do it.
void growWithContent(QScrollArea *scroll);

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
// Marks a field as the one a refusal is about (red border) or clears the mark.
void markFieldError(QLineEdit *edit, bool error);

// The boxes of forms and dialogs: a refusal (light red, red border, dark red text) or a success note.
enum class NoticeKind { error, success };
QLabel *makeNoticeBox(NoticeKind kind, QWidget *parent);

// A snack bar floating at the foot of the window (4 s unless told); hideSnackBar removes the one on show.
void showSnackBar(QWidget *anyWidgetOfWindow, const QString &text, int milliseconds = 4000);
void hideSnackBar(QWidget *anyWidgetOfWindow);
// A notice of the program rather than of the page at hand (what a synchronisation did): the snack bar of the
// topmost window laid over the whole of this one (a clinical page over the program), else of the window itself.
void showWindowNotice(QWidget *anyWidgetOfWindow, const QString &text, int milliseconds);
// That window: the one the notice is seen on.
QWidget *noticeWindow(QWidget *anyWidgetOfWindow);
