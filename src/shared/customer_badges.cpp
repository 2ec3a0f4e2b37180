/*
 * Turns a customer's group, membership, own prices and allergies into short coloured labels in a
 * wrapping row. One function decides which badges apply and in what order, another styles a single
 * label, and the widget's constructor joins them and cuts the list to the maximum. The row is
 * built once, so later changes to the customer don't reach it.
 */
#include "shared/customer_badges.h"

#include <QLabel>

#include "core/records/customer.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/store_face.h"
#include "kit/flow_layout.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

namespace {

QLabel *badgeLabel(const CustomerBadgeData &badge, bool compact) {
    auto *label = new kit::PlainLabel(badge.text);
    label->setObjectName(QStringLiteral("customerBadge"));
    label->setFont(theme::font(compact ? 10.5 : 11.5, QFont::ExtraBold));
    // The three colours go in through one call, and the two paddings then fill the remaining
    // places in turn; a compact badge ends with "padding: 2px 6px".
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                                        "border-radius: 2px; padding: %4px %5px; }")
                             .arg(badge.textColour.name(), badge.background.name(), theme::rgba(badge.textColour, 0.28))
                             .arg(compact ? 2 : 4)
                             .arg(compact ? 6 : 8));
    return label;
}

}  // namespace

std::vector<CustomerBadgeData> customerBadgeData(const StoreFace &store, const Customer &customer, bool compact) {
    std::vector<CustomerBadgeData> badges;
    if (customer.group == CustomerGroup::vip)
        badges.push_back({QStringLiteral("VIP"), theme::vipBadge.text, theme::vipBadge.fill});
    else if (customer.group == CustomerGroup::loyal)
        badges.push_back({QStringLiteral("Devamlı"), theme::regularBadge.text, theme::regularBadge.fill});
    if (const auto plan = activeMembershipForCustomer(store, customer))
        badges.push_back(
            {compact ? QStringLiteral("Üye") : plan->name, theme::memberBadge.text, theme::memberBadge.fill});
    if (!customer.customPrices.empty())
        badges.push_back({QStringLiteral("Özel fiyat"), theme::specialPriceBadge.text, theme::specialPriceBadge.fill});
    // Notes made of spaces alone count as no allergies.
    if (!customer.allergies.trimmed().isEmpty())
        badges.push_back({QStringLiteral("Alerji"), theme::allergyBadge.text, theme::allergyBadge.fill});
    return badges;
}

CustomerBadges::CustomerBadges(const StoreFace &store, const Customer &customer, bool compact, int maxBadges,
                               QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("customerBadges"));
    auto *layout = new FlowLayout(5, 4, true, this);
    const auto badges = customerBadgeData(store, customer, compact);
    // Comparing as int makes a zero or negative maximum give an empty row. The cut takes badges
    // from the end: a VIP with a membership and allergies shows the first two at a maximum of 2,
    // and "Alerji" is dropped.
    for (std::size_t i = 0; i < badges.size() && static_cast<int>(i) < maxBadges; ++i) {
        layout->addWidget(badgeLabel(badges[i], compact));
        texts_ << badges[i].text;
    }
}
