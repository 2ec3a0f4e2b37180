#pragma once

#include <QString>
#include <QStringList>

#include "core/records/customer.h"

class QComboBox;

// Pieces the customer page, the add dialogs and the customer card share.
namespace customerui {

// "Belirtilmedi", "Tavsiye", … in the order the drop-downs offer them.
const QStringList &customerSources();
// The three groups in the drop-downs' order.
const std::vector<CustomerGroup> &customerGroups();
// A drop-down of the groups (the group as item data), set to the given one.
QComboBox *groupCombo(CustomerGroup group, const char *objectName);
// A drop-down of the sources; a stored source outside the list shows "Diğer".
QComboBox *sourceCombo(const QString &source, const char *objectName);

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

}  // namespace customerui
