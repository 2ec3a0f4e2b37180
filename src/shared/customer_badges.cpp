#include "shared/customer_badges.h"

#include <QLabel>

#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "shared/flow_layout.h"
#include "shared/theme.h"

namespace {

QLabel *badgeLabel(const CustomerBadgeData &badge, bool compact) {
    auto *label = new QLabel(badge.text);
    label->setObjectName(QStringLiteral("customerBadge"));
    label->setFont(theme::font(compact ? 10.5 : 11.5, QFont::ExtraBold));
    const QColor border = theme::withAlpha(badge.textColour, 0.28);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid rgba(%3, %4, %5, %6); "
                                        "border-radius: 2px; padding: %7px %8px; }")
                             .arg(badge.textColour.name(), badge.background.name())
                             .arg(border.red())
                             .arg(border.green())
                             .arg(border.blue())
                             .arg(border.alphaF(), 0, 'f', 2)
                             .arg(compact ? 2 : 4)
                             .arg(compact ? 6 : 8));
    return label;
}

}  // namespace

std::vector<CustomerBadgeData> customerBadgeData(const AppStore &store, const Customer &customer, bool compact) {
    std::vector<CustomerBadgeData> badges;
    if (customer.group == CustomerGroup::vip)
        badges.push_back({QStringLiteral("VIP"), QColor(0x7B, 0x58, 0x1D), QColor(0xFF, 0xF2, 0xD6)});
    else if (customer.group == CustomerGroup::loyal)
        badges.push_back({QStringLiteral("Devamlı"), QColor(0x24, 0x5A, 0x82), QColor(0xE5, 0xF1, 0xFA)});
    if (const auto plan = activeMembershipForCustomer(store, customer))
        badges.push_back(
            {compact ? QStringLiteral("Üye") : plan->name, QColor(0x5C, 0x3C, 0x7A), QColor(0xF0, 0xE8, 0xF8)});
    if (!customer.customPrices.empty())
        badges.push_back({QStringLiteral("Özel fiyat"), QColor(0x2D, 0x68, 0x4F), QColor(0xE4, 0xF3, 0xEC)});
    if (!customer.allergies.trimmed().isEmpty())
        badges.push_back({QStringLiteral("Alerji"), QColor(0x9A, 0x30, 0x38), QColor(0xFF, 0xE9, 0xEA)});
    return badges;
}

CustomerBadges::CustomerBadges(const AppStore &store, const Customer &customer, bool compact, int maxBadges,
                               QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("customerBadges"));
    auto *layout = new FlowLayout(5, 4, true, this);
    const auto badges = customerBadgeData(store, customer, compact);
    for (std::size_t i = 0; i < badges.size() && static_cast<int>(i) < maxBadges; ++i) {
        layout->addWidget(badgeLabel(badges[i], compact));
        texts_ << badges[i].text;
    }
}
