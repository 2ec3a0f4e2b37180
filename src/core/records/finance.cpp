/*
 * Works out the money figures of tickets, the category ids of cash entries and the signed amounts
 * of staff ledger entries. Each ticket line is screened in TicketLine::taxBreakdown before the
 * calculator sees it, and the ticket totals are built from those breakdowns. Nothing is cached, so
 * a result follows the fields as they are at the call.
 */
#include "core/records/finance.h"

#include <cmath>

QString cashCategoryIdForLegacy(CashCategory category) {
    switch (category) {
        case CashCategory::serviceIncome:
            return QStringLiteral("income_service");
        case CashCategory::productIncome:
            return QStringLiteral("income_product");
        case CashCategory::otherIncome:
            return QStringLiteral("income_other");
        case CashCategory::shopExpense:
            return QStringLiteral("expense_business");
        case CashCategory::staffExpense:
            return QStringLiteral("expense_staff");
        case CashCategory::otherExpense:
            break;
    }
    // Reached by otherExpense through its break, and by a value outside the enumeration.
    return QStringLiteral("expense_other");
}

QString cashEntryCategoryId(const QString &givenId, CashCategory category) {
    // Trimmed first, so a given id of blanks counts as none: "  " with shopExpense gives
    // "expense_business".
    const QString trimmed = givenId.trimmed();
    return trimmed.isEmpty() ? cashCategoryIdForLegacy(category) : trimmed;
}

namespace {

bool isFiniteNonNegative(double value) { return std::isfinite(value) && value >= 0.0; }

// Keeps one breakdown per line in line order; a refused line still takes its place, as a zero.
std::vector<TaxBreakdown> lineBreakdowns(const std::vector<TicketLine> &lines) {
    std::vector<TaxBreakdown> out;
    out.reserve(lines.size());
    for (const TicketLine &line : lines) out.push_back(line.taxBreakdown());
    return out;
}

}  // namespace

TaxBreakdown TicketLine::taxBreakdown() const {
    // Checked here rather than caught: the calculator throws for these, and a value from a file or
    // another device must not stop a page from showing the ticket.
    const double rate = taxSpec.rate();
    const bool usable =
        isFiniteNonNegative(quantity) && isFiniteNonNegative(unitPrice) && isFiniteNonNegative(rate) && rate <= 100.0;
    if (usable) {
        TaxBreakdown breakdown = TaxCalculator::calculateLine(taxSpec, quantity, unitPrice);
        // Huge but finite figures can still multiply to infinity.
        if (std::isfinite(breakdown.gross()) && std::isfinite(breakdown.net())) return breakdown;
    }
    // The default spec stands in for the line's own, whose rate may be the refused figure.
    return TaxCalculator::calculateLine(kDefaultTaxSpec, 0.0, 0.0);
}

double TicketLine::grossTotal() const { return taxBreakdown().gross(); }

TaxTotals SalesTicket::taxTotalsBeforeDiscount() const { return TaxCalculator::sum(lineBreakdowns(lines)); }

double SalesTicket::grossSubtotal() const { return taxTotalsBeforeDiscount().gross(); }

TaxTotals SalesTicket::taxTotals() const {
    const double discount = isFiniteNonNegative(discountAmount) ? discountAmount : 0.0;
    return TaxCalculator::sumWithGrossDiscount(lineBreakdowns(lines), discount);
}

double SalesTicket::grossAfterDiscount() const { return taxTotals().gross(); }

double SalesTicket::netAfterDiscount() const { return taxTotals().net(); }

double SalesTicket::taxAfterDiscount() const { return taxTotals().tax(); }

double SalesTicket::paidAmount() const {
    double paid = 0.0;
    // Refunds are not taken off here, so balance() does not rise again after a refund.
    for (const TicketPayment &payment : payments) paid += payment.amount;
    return paid;
}

double SalesTicket::balance() const { return taxTotals().gross() - paidAmount(); }

bool SalesTicket::isPartiallyPaid() const {
    const double paid = paidAmount();
    // The margin of 0.009 keeps rounding noise from looking like debt: 100.00 with 99.995 paid is
    // not partial, while 99.99 paid leaves 0.01 and is.
    return paid > 0.0 && taxTotals().gross() - paid > 0.009;
}

bool SalesTicket::isFullyRefunded() const {
    // The flag alone decides; refund amounts are not added up or compared with the total.
    for (const TicketRefund &refund : refunds)
        if (refund.isFullRefund) return true;
    return false;
}

double StaffLedgerEntry::signedAmount() const {
    switch (type) {
        case StaffLedgerType::commission:
        case StaffLedgerType::bonus:
            return amount;
        case StaffLedgerType::advance:
        case StaffLedgerType::deduction:
        case StaffLedgerType::payment:
            break;
    }
    // An advance of 50 gives -50, so summing the signed amounts gives what is still owed.
    return -amount;
}
