/*
 * Holds the calculations behind a ticket: the customer's price, the accounts a payment method
 * fits, loyalty points, the split of a payment into cash parts, commission, and stock quantities.
 * Stock that is still out is not read from a counter but worked out from the movements, which are
 * matched by branch and by their reason text. The functions at the end build those reasons, so the
 * writing and the matching of movements depend on the same wording. Item quantities are lists of
 * id and total in the order the ids are first met.
 */
#include "core/rules/ticket_rules.h"

#include <cmath>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"

// A price agreed for the customer wins outright, with no plan discount on top. Otherwise the
// group's price replaces the standard one and an active plan's discount is taken from that, the
// plan's label then replacing the group's.
PriceResult priceForCustomer(const Customer &customer, const ServiceItem &service, const MembershipPlan *activePlan) {
    for (const auto &[serviceId, price] : customer.customPrices)
        if (serviceId == service.id) return {price, QStringLiteral("Müşteriye özel fiyat")};
    double price = service.standardPrice;
    QString label = QStringLiteral("Standart fiyat");
    if (customer.group == CustomerGroup::vip) {
        price = service.vipPrice;
        label = QStringLiteral("VIP müşteri tarifesi");
    } else if (customer.group == CustomerGroup::loyal) {
        price = service.loyalPrice;
        label = QStringLiteral("Devamlı müşteri tarifesi");
    }
    if (activePlan && activePlan->discountPercent > 0)
        return {price * (1 - activePlan->discountPercent / 100),
                activePlan->name + QStringLiteral(" üyelik indirimi (%") +
                    formatDecimal(activePlan->discountPercent, 0) + QStringLiteral(")")};
    return {price, label};
}

// Matching is by fragment after simpleLower, so "KREDİ" and "Kredi Kartı" both count as "kredi".
bool paymentMethodUsesFinancialAccount(const QString &method) {
    const QString m = simpleLower(method.trimmed());
    return m.contains(QLatin1String("kredi")) || m.contains(QLatin1String("havale")) ||
           m.contains(QLatin1String("eft")) || m.contains(QLatin1String("banka"));
}

// Cash and "diğer" fit no account at all. A method that contains both "kredi" and a bank word is
// treated as credit, since that is tested first.
bool paymentAccountFits(CashType type, const QString &method, FinancialAccountType accountType) {
    const QString m = simpleLower(method.trimmed());
    if (m == QLatin1String("nakit") || m == QStringLiteral("diğer") || m == QLatin1String("diger")) return false;
    const bool credit = m.contains(QLatin1String("kredi"));
    const bool bank =
        m.contains(QLatin1String("havale")) || m.contains(QLatin1String("eft")) || m.contains(QLatin1String("banka"));
    // Income by credit may go to any account but an overdraft, and other income to any but a
    // credit card.
    if (type == CashType::income)
        return credit ? accountType != FinancialAccountType::overdraft
                      : accountType != FinancialAccountType::creditCard;
    if (credit) return accountType == FinancialAccountType::creditCard;
    if (bank) return accountType != FinancialAccountType::creditCard;
    // Outside income, an unrecognised method restricts nothing.
    return true;
}

QString paymentMethodOrCash(const QString &method) {
    const QString trimmed = method.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Nakit") : trimmed;
}

bool isValidLoyaltySpendPerPoint(double spendPerPoint) { return std::isfinite(spendPerPoint) && spendPerPoint > 0; }

// Only full steps earn a point: 250 at 100 per point gives 2. Totals that are negative, too small
// or not finite give 0.
int loyaltyPointsFor(double total, double spendPerPoint) {
    if (!isValidLoyaltySpendPerPoint(spendPerPoint) || !std::isfinite(total)) return 0;
    const double points = std::floor(total / spendPerPoint);
    if (points <= 0) return 0;
    // The cap comes before the cast because a double beyond the range of int cannot be converted
    // safely.
    return points >= 2e9 ? 2000000000 : int(points);
}

// Splits a payment in proportion to the gross of services and products. For 90 paid on 100 of
// services and 200 of products the parts are 30 and 60.
std::vector<CashPart> ticketPaymentParts(double amount, double serviceGross, double productGross) {
    std::vector<CashPart> parts;
    auto add = [&parts](CashCategory category, const char *label, double part) {
        // Parts not above the tolerance are dropped, so a ticket with only products yields a
        // single part.
        if (part > kTicketQuantityTolerance) parts.push_back({category, QString::fromUtf8(label), part});
    };
    const double gross = serviceGross + productGross;
    if (gross > kTicketQuantityTolerance) {
        const double service = amount * serviceGross / gross;
        add(CashCategory::serviceIncome, "Hizmet tahsilatı", service);
        // The product part is the remainder rather than a second proportion, so that the two add
        // up to the amount paid.
        add(CashCategory::productIncome, "Ürün tahsilatı", amount - service);
    } else {
        add(CashCategory::otherIncome, "Diğer tahsilat", amount);
    }
    return parts;
}

QString ticketCashPrefix(const QString &ticketId) { return ticketId + QStringLiteral(" • "); }

// Based on quantity and unit price alone, so a ticket discount does not lower it: 2 at 150 with 10
// percent gives 30.
double lineCommission(const TicketLine &line, double percent) { return line.quantity * line.unitPrice * percent / 100; }

QString commissionDescription(const QString &lineName, double percent) {
    return lineName + QStringLiteral(" • %") + formatDecimal(percent, 1) + QStringLiteral(" prim");
}

namespace {

// Adds to an existing entry or appends one, so each id occurs once and keeps its first position.
void addTo(ItemQuantities &quantities, const QString &itemId, double quantity) {
    for (auto &[id, total] : quantities)
        if (id == itemId) {
            total += quantity;
            return;
        }
    quantities.emplace_back(itemId, quantity);
}

// Keeps the entries whose net lies on the side given by `sign` and returns them as positive
// amounts: with -1, a net of -3 becomes 3 and a net of 2 is dropped.
ItemQuantities above(const ItemQuantities &net, double sign) {
    ItemQuantities result;
    for (const auto &[id, quantity] : net)
        if (sign * quantity > kTicketQuantityTolerance) result.emplace_back(id, sign * quantity);
    return result;
}

}  // namespace

// Lines for the same item are summed, so a check against stock sees the whole need at once. Lines
// whose stock is handled externally are left out.
ItemQuantities ticketStockNeeds(const std::vector<TicketLine> &lines) {
    ItemQuantities needs;
    for (const auto &line : lines)
        if (line.type == TicketLineType::product && !line.stockHandledExternally)
            addTo(needs, line.referenceId, line.quantity);
    return needs;
}

// What the ticket still has out of the branch's stock: 5 sold and 2 returned make a net of -3,
// reported as 3. Items returned in full disappear from the result.
ItemQuantities ticketStockCreditsOf(const QString &ticketId, const QString &branchId,
                                    const std::vector<std::shared_ptr<StockMovement>> &movements) {
    const QString sale = ticketSaleReason(ticketId);
    // A prefix, because ticketReturnReason ends with a variable suffix; its source label has to be
    // "kapalı adisyon" for a return to be counted here.
    const QString returned = ticketId + QStringLiteral(" kapalı adisyon ");
    ItemQuantities net;
    for (const auto &movement : movements) {
        if (movement->branchId != branchId) continue;
        if (movement->reason != sale && !movement->reason.startsWith(returned)) continue;
        if (movement->type == StockMovementType::stockOut) addTo(net, movement->stockItemId, -movement->quantity);
        if (movement->type == StockMovementType::stockIn) addTo(net, movement->stockItemId, movement->quantity);
    }
    return above(net, -1);
}

// Counts consumption as positive, the reverse of ticketStockCreditsOf, hence the sign of 1 at the
// end. Type and reason must both match, so a stock-in under the consumption reason is ignored.
ItemQuantities appointmentMaterialOutstandingOf(const QString &appointmentId, const QString &branchId,
                                                const std::vector<std::shared_ptr<StockMovement>> &movements) {
    const QString consumed = appointmentConsumptionReason(appointmentId);
    const QString returned = appointmentReturnReason(appointmentId);
    ItemQuantities net;
    for (const auto &movement : movements) {
        if (movement->branchId != branchId) continue;
        if (movement->type == StockMovementType::stockOut && movement->reason == consumed)
            addTo(net, movement->stockItemId, movement->quantity);
        if (movement->type == StockMovementType::stockIn && movement->reason == returned)
            addTo(net, movement->stockItemId, -movement->quantity);
    }
    return above(net, 1);
}

// An item not in the list counts as 0, so callers cannot tell it from a listed zero.
double quantityOf(const ItemQuantities &quantities, const QString &itemId) {
    for (const auto &[id, quantity] : quantities)
        if (id == itemId) return quantity;
    return 0;
}

// ticketStockCreditsOf compares this text exactly; with a new wording, movements that carry the
// old one would no longer be counted.
QString ticketSaleReason(const QString &ticketId) { return ticketId + QStringLiteral(" ürün satışı"); }

QString ticketReturnReason(const QString &ticketId, const QString &sourceLabel, const QString &suffix) {
    return ticketId + QLatin1Char(' ') + sourceLabel + QLatin1Char(' ') + suffix;
}

// This and the return reason below are compared in full by appointmentMaterialOutstandingOf, so
// movements have to be written with exactly these texts.
QString appointmentConsumptionReason(const QString &appointmentId) {
    return appointmentId + QStringLiteral(" otomatik hizmet sarfı");
}

QString appointmentReturnReason(const QString &appointmentId) {
    return appointmentId + QStringLiteral(" kapanmış adisyon hizmet iadesi");
}
