/*
 * Builds the fixed choices and small pieces used where customers are shown or edited. The
 * drop-downs are filled from the two lists here, so the order of a list is the order on screen,
 * and a balance is turned into a label, an amount and a kind by one shared rule.
 */
#include "modules/customers/customer_widgets.h"

#include <QComboBox>

#include "core/records/customer.h"
#include "core/rules/formatters.h"

namespace customerui {

const QStringList &customerSources() {
    static const QStringList sources = {QStringLiteral("Belirtilmedi"),   QStringLiteral("Tavsiye"),
                                        QStringLiteral("Instagram"),      QStringLiteral("Google"),
                                        QStringLiteral("Cadde / tabela"), QStringLiteral("Eski müşteri"),
                                        QStringLiteral("Diğer")};
    return sources;
}

const std::vector<CustomerGroup> &customerGroups() {
    static const std::vector<CustomerGroup> groups = {CustomerGroup::standard, CustomerGroup::loyal,
                                                      CustomerGroup::vip};
    return groups;
}

QComboBox *groupCombo(CustomerGroup group, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    combo->setMinimumHeight(40);
    for (CustomerGroup g : customerGroups()) combo->addItem(customerGroupLabel(g), int(g));
    // A group that customerGroups() lacks gives index -1 and leaves the drop-down with nothing
    // chosen.
    combo->setCurrentIndex(combo->findData(int(group)));
    return combo;
}

QComboBox *sourceCombo(const QString &source, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    combo->setMinimumHeight(40);
    combo->addItems(customerSources());
    const int index = combo->findText(source);
    // The fallback is the last entry, so "Diğer" has to stay at the end of customerSources().
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
    return combo;
}

BalanceFigure balanceFigure(double balance) {
    // Rounding leftovers count as settled: 0.004 gives "Kapalı", 0.01 is a debt, and -12.5 is a
    // credit shown as 12.5.
    if (balance > 0.009) return {QStringLiteral("Borç"), money(balance), BalanceFigure::Kind::debt};
    if (balance < -0.009) return {QStringLiteral("Alacak"), money(-balance), BalanceFigure::Kind::credit};
    return {QStringLiteral("Hesap"), QStringLiteral("Kapalı"), BalanceFigure::Kind::settled};
}

}  // namespace customerui
