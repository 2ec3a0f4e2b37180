#pragma once

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class TaxPriceMode { unspecified, inclusive, exclusive };

// Only taxable produces tax; zeroRated and exempt exist for forms and reports.
enum class TaxTreatment { unspecified, taxable, zeroRated, exempt };

// Stored names. The readers match exactly (case matters); anything else reads as unspecified.
const char *taxPriceModeName(TaxPriceMode mode);
const char *taxTreatmentName(TaxTreatment treatment);
TaxPriceMode taxPriceModeFromName(std::string_view name);
TaxTreatment taxTreatmentFromName(std::string_view name);

// VAT settings of a price. No setters: a record changes its tax by replacing the whole value.
class TaxSpec {
public:
    constexpr TaxSpec() = default;
    constexpr TaxSpec(double rate, TaxPriceMode priceMode, TaxTreatment treatment)
        : rate_(rate), priceMode_(priceMode), treatment_(treatment) {}

    constexpr double rate() const { return rate_; }  // percent, valid 0..100
    constexpr TaxPriceMode priceMode() const { return priceMode_; }
    constexpr TaxTreatment treatment() const { return treatment_; }

    constexpr bool operator==(const TaxSpec &) const = default;

private:
    double rate_ = 0.0;
    TaxPriceMode priceMode_ = TaxPriceMode::unspecified;
    TaxTreatment treatment_ = TaxTreatment::unspecified;
};

// Used wherever a record carries no tax information.
inline constexpr TaxSpec kDefaultTaxSpec{};

// One computed line. Only TaxCalculator makes these, so the figures always agree with the spec.
class TaxBreakdown {
public:
    double net() const { return net_; }
    double tax() const { return tax_; }
    double gross() const { return gross_; }
    // Kept so a gross discount can re-split the line with its own rate.
    const TaxSpec &spec() const { return spec_; }

private:
    friend class TaxCalculator;
    TaxBreakdown(double net, double tax, double gross, const TaxSpec &spec)
        : net_(net), tax_(tax), gross_(gross), spec_(spec) {}

    double net_;
    double tax_;
    double gross_;
    TaxSpec spec_;
};

class TaxTotals {
public:
    constexpr TaxTotals() = default;
    constexpr TaxTotals(double net, double tax, double gross) : net_(net), tax_(tax), gross_(gross) {}

    constexpr double net() const { return net_; }
    constexpr double tax() const { return tax_; }
    constexpr double gross() const { return gross_; }

    constexpr bool operator==(const TaxTotals &) const = default;

private:
    double net_ = 0.0;
    double tax_ = 0.0;
    double gross_ = 0.0;
};

inline constexpr TaxTotals kZeroTaxTotals{};

// Thrown for an argument the calculator cannot work with; names the argument and keeps the value.
class TaxArgumentError : public std::invalid_argument {
public:
    TaxArgumentError(std::string argumentName, double value);

    const std::string &argumentName() const { return argumentName_; }
    double value() const { return value_; }

private:
    std::string argumentName_;
    double value_;
};

class TaxCalculator {
public:
    TaxCalculator() = delete;

    // Throws TaxArgumentError for a negative or non-finite unitPrice or quantity, or a rate outside 0..100.
    static TaxBreakdown calculateLine(const TaxSpec &spec, double quantity, double unitPrice);
    static TaxTotals sum(const std::vector<TaxBreakdown> &breakdowns);
    // Spreads an amount off the gross total over the lines in proportion to their gross; the last line takes
    // the remainder so the shares add up to the discount. Throws TaxArgumentError for a negative or
    // non-finite discount.
    static TaxTotals sumWithGrossDiscount(const std::vector<TaxBreakdown> &breakdowns, double grossDiscount);

    // The one money rounding rule: two decimals, halves away from zero, no epsilon (1.005 stays 1.00
    // because its double lies below the half).
    static double roundMoney(double value) { return std::round(value * 100.0) / 100.0; }

private:
    static void validate(double unitPrice, double quantity, double rate);
};
