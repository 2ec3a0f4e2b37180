/*
 * Turns prices into net, tax and gross figures and adds them up. calculateLine checks its
 * arguments, rounds the line amount and splits it by the spec, which the breakdown keeps. sum adds
 * those figures as they are, while sumWithGrossDiscount spreads a discount over the lines and
 * splits each reduced gross again by its kept spec. Amounts are rounded to cents at each step, so
 * the order of the steps affects the result.
 */
#include "core/records/tax.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

namespace {

// The index is the enumerator's value, so the order and length must follow TaxPriceMode.
constexpr std::array<const char *, 3> kPriceModeNames = {"unspecified", "inclusive", "exclusive"};
// Follows the order of TaxTreatment in the same way.
constexpr std::array<const char *, 4> kTreatmentNames = {"unspecified", "taxable", "zeroRated", "exempt"};

std::string errorMessage(const std::string &argumentName, double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero, so the end comes from result.ptr. The shortest form of
    // a double fits in 32 characters.
    return "Invalid argument " + argumentName + ": " + std::string(buffer.data(), result.ptr);
}

// isfinite also turns away NaN and the infinities.
bool isFiniteNonNegative(double value) { return std::isfinite(value) && value >= 0.0; }

// After a discount every taxable line is split as if its price contained the tax, whatever its mode.
bool splitsTax(const TaxSpec &spec) {
    return spec.treatment() == TaxTreatment::taxable && spec.priceMode() != TaxPriceMode::unspecified &&
           spec.rate() > 0.0;
}

}  // namespace

const char *taxPriceModeName(TaxPriceMode mode) {
    const auto index = static_cast<std::size_t>(mode);
    // A value cast from outside the enum gets the first name instead of reading past the array.
    return index < kPriceModeNames.size() ? kPriceModeNames[index] : kPriceModeNames[0];
}

const char *taxTreatmentName(TaxTreatment treatment) {
    const auto index = static_cast<std::size_t>(treatment);
    return index < kTreatmentNames.size() ? kTreatmentNames[index] : kTreatmentNames[0];
}

TaxPriceMode taxPriceModeFromName(std::string_view name) {
    for (std::size_t i = 0; i < kPriceModeNames.size(); ++i) {
        if (name == kPriceModeNames[i]) return static_cast<TaxPriceMode>(i);
    }
    return TaxPriceMode::unspecified;
}

TaxTreatment taxTreatmentFromName(std::string_view name) {
    for (std::size_t i = 0; i < kTreatmentNames.size(); ++i) {
        if (name == kTreatmentNames[i]) return static_cast<TaxTreatment>(i);
    }
    return TaxTreatment::unspecified;
}

// The base is built before the members, so errorMessage reads argumentName before it is moved
// from.
TaxArgumentError::TaxArgumentError(std::string argumentName, double value)
    : std::invalid_argument(errorMessage(argumentName, value)), argumentName_(std::move(argumentName)), value_(value) {}

void TaxCalculator::validate(double unitPrice, double quantity, double rate) {
    // The price is checked first, so with several bad arguments the error names that one.
    if (!isFiniteNonNegative(unitPrice)) throw TaxArgumentError("unitPrice", unitPrice);
    if (!isFiniteNonNegative(quantity)) throw TaxArgumentError("quantity", quantity);
    if (!isFiniteNonNegative(rate) || rate > 100.0) throw TaxArgumentError("rate", rate);
}

TaxBreakdown TaxCalculator::calculateLine(const TaxSpec &spec, double quantity, double unitPrice) {
    const double rate = spec.rate();
    // Runs before the treatment is looked at, so an exempt line with a rate of 150 throws too.
    validate(unitPrice, quantity, rate);

    // The line amount is rounded before the split, as on a printed ticket.
    const double amount = roundMoney(unitPrice * quantity);
    if (spec.treatment() == TaxTreatment::taxable && rate != 0.0) {
        if (spec.priceMode() == TaxPriceMode::inclusive) {
            // Tax is what is left after net, so the two add up to the gross: 100 at 20 percent
            // gives 83.33 and 16.67.
            const double net = roundMoney(amount / (1.0 + rate / 100.0));
            return TaxBreakdown(net, roundMoney(amount - net), amount, spec);
        }
        if (spec.priceMode() == TaxPriceMode::exclusive) {
            // 9.99 at 18 percent gives 1.7982, rounded to 1.80, and a gross of 11.79.
            const double tax = roundMoney(rate * amount / 100.0);
            return TaxBreakdown(amount, tax, roundMoney(amount + tax), spec);
        }
    }
    // Also reached by a taxable line whose price mode is unspecified: it carries no tax.
    return TaxBreakdown(amount, 0.0, amount, spec);
}

TaxTotals TaxCalculator::sum(const std::vector<TaxBreakdown> &breakdowns) {
    double net = 0.0;
    double tax = 0.0;
    double gross = 0.0;
    for (const TaxBreakdown &line : breakdowns) {
        net += line.net();
        tax += line.tax();
        gross += line.gross();
    }
    // Rounding clears the binary residue of adding cents.
    return TaxTotals(roundMoney(net), roundMoney(tax), roundMoney(gross));
}

TaxTotals TaxCalculator::sumWithGrossDiscount(const std::vector<TaxBreakdown> &breakdowns, double grossDiscount) {
    // Checked before the empty list, so a bad discount throws even without lines.
    if (!isFiniteNonNegative(grossDiscount)) throw TaxArgumentError("grossDiscount", grossDiscount);
    if (breakdowns.empty()) return kZeroTaxTotals;

    double grossSum = 0.0;
    for (const TaxBreakdown &line : breakdowns) grossSum += line.gross();
    const double totalGross = roundMoney(grossSum);
    if (totalGross <= 0.0) return kZeroTaxTotals;

    // A discount of 50 on a total of 30 counts as 30.
    double remainingDiscount = roundMoney(std::min(grossDiscount, totalGross));
    // A discount that rounds away must leave exclusive lines with their own figures.
    if (remainingDiscount <= 0.0) return sum(breakdowns);

    // Shrinks along with remainingDiscount, so each share is a proportion of what is still open.
    // Grosses of 10 and 20 with a discount of 1 give shares of 0.33 and 0.67.
    double remainingGross = totalGross;
    double net = 0.0;
    double tax = 0.0;
    double gross = 0.0;
    const std::size_t last = breakdowns.size() - 1;
    for (std::size_t i = 0; i < breakdowns.size(); ++i) {
        const TaxBreakdown &line = breakdowns[i];
        const double lineGross = line.gross();
        // The last line takes the remainder so rounding never loses or invents a cent.
        double share = (i != last && remainingGross > 0.0) ? roundMoney(lineGross * remainingDiscount / remainingGross)
                                                           : remainingDiscount;
        // Keeps a line from going below zero.
        share = std::min(std::max(share, 0.0), lineGross);

        const double discountedGross = roundMoney(lineGross - share);
        double lineNet = discountedGross;
        double lineTax = 0.0;
        const TaxSpec &spec = line.spec();
        if (splitsTax(spec)) {
            // An exclusive 100 plus 20 tax, less a share of 12, leaves 108: net 90 and tax 18.
            lineNet = roundMoney(discountedGross / (1.0 + spec.rate() / 100.0));
            lineTax = roundMoney(discountedGross - lineNet);
        }
        net += lineNet;
        tax += lineTax;
        gross += discountedGross;

        remainingDiscount = roundMoney(remainingDiscount - share);
        // Takes off the gross before discount, since the shares are measured against undiscounted
        // amounts.
        remainingGross = roundMoney(remainingGross - lineGross);
    }
    return TaxTotals(roundMoney(net), roundMoney(tax), roundMoney(gross));
}
