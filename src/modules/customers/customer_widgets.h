#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/records/customer.h"

struct KeyboardStableAlertOptions;
class QComboBox;
class QDialog;
class QLabel;
class QScrollArea;
class QWidget;

// Pieces the customer page and the customer card share.
namespace customerui {

// "Belirtilmedi", "Tavsiye", … in the order the drop-downs offer them.
const QStringList &customerSources();
// The three groups in the drop-downs' order.
const std::vector<CustomerGroup> &customerGroups();
// A drop-down of the groups (the group as item data), set to the given one.
QComboBox *groupCombo(CustomerGroup group, const char *objectName);
// A drop-down of the sources; a stored source outside the list shows "Diğer".
QComboBox *sourceCombo(const QString &source, const char *objectName);

// A pill that stays selected once chosen (the filter chips).
QPushButton *filterChip(const QString &text, const char *objectName);
// A scroll area that shows the ground of what it stands on (the white dialog), not the window's.
QScrollArea *plainScroll(const char *objectName);
// A small bold label on a tinted box, framed in the same colour.
QLabel *pill(const QString &text, const QColor &colour, const char *objectName);

// The balance as the card shows it: "Borç"/"Hesap"/"Alacak" and the value ("Kapalı" when settled).
struct BalanceFigure {
    QString label;
    QString value;
    enum class Kind { debt, settled, credit } kind = Kind::settled;
};
BalanceFigure balanceFigure(double balance);

// Said beside the visits, spending and balance of a login that receives only part of the business's
// records (customerFiguresCoverTheBusiness is false): a short caption and the whole explanation.
inline const QString kPartialFiguresShort = QStringLiteral("Yetkinizdeki kayıtlardan");
inline const QString kPartialFiguresNote = QStringLiteral(
    "Ziyaret, harcama ve bakiye yalnızca bu hesabın yetkisindeki kayıtlardan hesaplanır: "
    "başka şubelerin ve personelin randevuları ile adisyon yetkisi yoksa adisyonlar sayılmaz.");

// A box filled and framed in a tone's colours (the alerts, the opened appointment).
QWidget *toneBox(const char *objectName, const QColor &fill, const QColor &border, int radius);

// Shows an alert dialog of the window (a click outside dismisses it, it closes with its owner); `wire`
// connects its buttons before it shows. Completes with its result once it has closed and settled.
QCoro::Task<int> showAlertDialog(QWidget *owner, KeyboardStableAlertOptions options, QString objectName,
                                 std::function<void(QDialog *)> wire);
// Asks a yes/no question in an alert dialog; false when it is dismissed.
QCoro::Task<bool> confirm(QWidget *owner, QString objectName, QString title, QString text, QString yesText,
                          QString noText = QStringLiteral("Vazgeç"));
// Shows a message with one "Tamam" button and waits for it to close.
QCoro::Task<> tell(QWidget *owner, QString objectName, QString title, QString text);

}  // namespace customerui
