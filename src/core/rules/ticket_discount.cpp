/*
 * Turns the text of a discount field into an amount, checks it and previews the ticket's totals
 * with it. The typed number goes through parsedDiscountInput and calculatedDiscount, and
 * discountIsValid then needs both the typed value and the amount. Separate helpers judge whether
 * the tax data of the lines is complete and word it for display.
 */
#include "core/rules/ticket_discount.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/ticket_rules.h"

double parsedDiscountInput(const QString &text) {
    return readTypedNumber(text, 0.0).value.value_or(std::numeric_limits<double>::quiet_NaN());
}

// The negated comparison also catches NaN, so refused input yields 0 here and only the typed value
// still shows the refusal. With a gross of 250, 10 percent gives 25.
double calculatedDiscount(double typed, bool percent, double grossSubtotal) {
    if (!(typed > 0.0)) return 0.0;
    return percent ? grossSubtotal * typed / 100.0 : typed;
}

bool discountIsValid(double typed, bool percent, double amount, double limit) {
    if (!std::isfinite(typed) || !std::isfinite(amount) || typed < 0.0) return false;
    if (percent && typed > 100.0) return false;
    return amount <= limit + kMoneyTolerance;
}

QString discountText(double amount) { return amount == 0.0 ? QString() : amountFieldText(amount); }

// An amount of 50 on a gross of 200 becomes 25 percent; a gross of 0 has no share to show, so the
// field is emptied.
QString switchedDiscountText(double amount, bool toPercent, double grossSubtotal) {
    if (toPercent) return grossSubtotal > 0.0 ? amountFieldText(amount * 100.0 / grossSubtotal) : QString();
    return discountText(amount);
}

TaxTotals previewTicketTotals(const SalesTicket &ticket, double amount) {
    const double gross = ticket.grossSubtotal();
    double discount = std::isfinite(amount) ? amount : ticket.discountAmount;
    // The stored discount can be non-finite too, and NaN would pass through std::clamp unchanged.
    if (!std::isfinite(discount)) discount = 0.0;
    discount = std::clamp(discount, 0.0, gross);
    std::vector<TaxBreakdown> breakdowns;
    breakdowns.reserve(ticket.lines.size());
    for (const auto &line : ticket.lines) breakdowns.push_back(line.taxBreakdown());
    return TaxCalculator::sumWithGrossDiscount(breakdowns, discount);
}

bool ticketLineTaxComplete(const TicketLine &line) {
    const TaxSpec &spec = line.taxSpec;
    if (spec.treatment() == TaxTreatment::unspecified) return false;
    // Only a taxable line needs a price mode; zero-rated and exempt lines are complete without
    // one.
    return spec.treatment() != TaxTreatment::taxable || spec.priceMode() != TaxPriceMode::unspecified;
}

bool ticketTaxComplete(const SalesTicket &ticket) {
    // all_of is true for an empty list, hence the separate check for lines.
    return !ticket.lines.empty() && std::all_of(ticket.lines.begin(), ticket.lines.end(), ticketLineTaxComplete);
}

QString ticketLineTaxLabel(const TicketLine &line) {
    const TaxSpec &spec = line.taxSpec;
    switch (spec.treatment()) {
        case TaxTreatment::unspecified:
            return QStringLiteral("KDV belirtilmemiş");
        case TaxTreatment::zeroRated:
            return QStringLiteral("KDV %0");
        case TaxTreatment::exempt:
            return QStringLiteral("KDV istisna/muaf");
        case TaxTreatment::taxable:
            break;
    }
    const double rate = spec.rate();
    // A whole rate is shown without decimals, so 20 gives "%20", while other rates get two.
    const QString rateText =
        rate == std::floor(rate) ? QString::number(static_cast<qint64>(rate)) : formatDecimal(rate, 2);
    QString mode;
    switch (spec.priceMode()) {
        case TaxPriceMode::inclusive:
            mode = QStringLiteral("dahil");
            break;
        case TaxPriceMode::exclusive:
            mode = QStringLiteral("hariç");
            break;
        case TaxPriceMode::unspecified:
            mode = QStringLiteral("fiyat türü belirtilmemiş");
            break;
    }
    return QStringLiteral("KDV %") + rateText + QLatin1Char(' ') + mode;
}
