/*
 * Pins down the money arithmetic of TaxCalculator: rounding to two places, splitting a line into
 * net, tax and gross, summing lines and spreading a discount over them. Lines come from
 * calculateLine and are then passed to sum or sumWithGrossDiscount, so the later tests build on
 * the split checked earlier. Bad numbers must raise TaxArgumentError with the name and value of
 * the argument, and the order of the checks is part of what is tested. The last test covers the
 * text names of the modes and treatments.
 */
#include "core/records/tax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// NaN is unequal even to itself, so the tests below look for it with std::isnan instead of
// comparing values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr TaxSpec inclusive(double rate) { return TaxSpec(rate, TaxPriceMode::inclusive, TaxTreatment::taxable); }
constexpr TaxSpec exclusive(double rate) { return TaxSpec(rate, TaxPriceMode::exclusive, TaxTreatment::taxable); }

// With the default spec no tax is split off, so net and gross both equal the amount. This keeps
// the expected sums easy to follow.
TaxBreakdown untaxed(double amount) { return TaxCalculator::calculateLine(kDefaultTaxSpec, 1, amount); }

// A failure in here is reported with the lines of this helper, so the table test that calls it
// names its row with SCOPED_TRACE first.
void expectTotals(const TaxTotals &totals, double net, double tax, double gross) {
    EXPECT_DOUBLE_EQ(totals.net(), net);
    EXPECT_DOUBLE_EQ(totals.tax(), tax);
    EXPECT_DOUBLE_EQ(totals.gross(), gross);
}

TEST(TaxRounding, RoundsHalvesAwayFromZeroWithoutEpsilon) {
    struct Case {
        double value;
        double expected;
    };
    // Neither 1.005 nor 2.675 has an exact double, and both lie slightly below the written value.
    // Times 100, the first stays under 100.5 and goes down, while the second comes out as 267.5
    // and goes up. Adding a small epsilon before rounding would lift 1.005 to 1.01 and break the
    // first row.
    const Case cases[] = {
        {1.005, 1.0},  // the double lies below 1.005
        {2.675, 2.68}, {0.125, 0.13},   {-0.125, -0.13},    {-2.675, -2.68},
        {0.004, 0.0},  {99.999, 100.0}, {83.333333, 83.33},
    };
    for (const Case &c : cases) {
        // Exact comparison: the result must be the very double that the literal stands for.
        EXPECT_EQ(TaxCalculator::roundMoney(c.value), c.expected) << c.value;
    }
}

TEST(TaxSpecTest, DefaultIsUntaxed) {
    EXPECT_EQ(kDefaultTaxSpec, TaxSpec(0.0, TaxPriceMode::unspecified, TaxTreatment::unspecified));
    EXPECT_EQ(TaxSpec(), kDefaultTaxSpec);
    // Rate and treatment are the same here, so the price mode alone must make two specs unequal.
    EXPECT_NE(inclusive(20), exclusive(20));
    EXPECT_EQ(kZeroTaxTotals, TaxTotals(0, 0, 0));
}

TEST(TaxCalculateLine, SplitsAmounts) {
    struct Case {
        const char *name;
        TaxSpec spec;
        double quantity;
        double unitPrice;
        double net;
        double tax;
        double gross;
    };
    // An inclusive price contains its tax: 100 at 20 gives 100 * 20 / 120 = 16.67 and leaves 83.33
    // net. An exclusive price gets it on top: 2 * 50 = 100 plus 20. Quantity times price is
    // rounded before the split: 0.5 * 12.35 = 6.175 becomes 6.18, of which 6.18 * 8 / 108 = 0.46
    // is tax. A rate counts only with the taxable treatment and a known mode; otherwise tax is 0.
    const Case cases[] = {
        {"inclusive 20", inclusive(20), 1, 100, 83.33, 16.67, 100},
        {"exclusive 20", exclusive(20), 2, 50, 100, 20, 120},
        {"exempt", TaxSpec(18, TaxPriceMode::inclusive, TaxTreatment::exempt), 1, 100, 100, 0, 100},
        {"zero rated", TaxSpec(18, TaxPriceMode::exclusive, TaxTreatment::zeroRated), 1, 100, 100, 0, 100},
        {"unspecified treatment", TaxSpec(18, TaxPriceMode::exclusive, TaxTreatment::unspecified), 1, 100, 100, 0, 100},
        {"taxable without mode", TaxSpec(20, TaxPriceMode::unspecified, TaxTreatment::taxable), 1, 100, 100, 0, 100},
        {"rate 0 inclusive", inclusive(0), 1, 100, 100, 0, 100},
        {"rate 0 exclusive", exclusive(0), 1, 100, 100, 0, 100},
        {"rate 100 inclusive", inclusive(100), 1, 200, 100, 100, 200},
        {"rate 100 exclusive", exclusive(100), 1, 200, 200, 200, 400},
        {"quantity 0", inclusive(20), 0, 100, 0, 0, 0},
        {"amount rounded before split", exclusive(10), 3, 33.33, 99.99, 10, 109.99},
        {"fractional quantity", inclusive(8), 0.5, 12.35, 5.72, 0.46, 6.18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TaxBreakdown line = TaxCalculator::calculateLine(c.spec, c.quantity, c.unitPrice);
        EXPECT_DOUBLE_EQ(line.net(), c.net);
        EXPECT_DOUBLE_EQ(line.tax(), c.tax);
        EXPECT_DOUBLE_EQ(line.gross(), c.gross);
        // The line keeps the spec it was given, even where the rate of 18 had no effect on the
        // amounts.
        EXPECT_EQ(line.spec(), c.spec);
    }
}

TEST(TaxCalculateLine, RefusesBadArgumentsInOrder) {
    struct Case {
        double rate;
        double quantity;
        double unitPrice;
        const char *argument;
        double value;
    };
    // The checks run in the order unit price, quantity, rate, as the last two rows show with
    // several bad values at once. The limits themselves are valid: quantity 0 and the rates 0 and
    // 100 pass in the table above, while 100.01 is refused.
    const Case cases[] = {
        {20, 1, -1, "unitPrice", -1},
        {20, 1, kNaN, "unitPrice", kNaN},
        {20, 1, kInf, "unitPrice", kInf},
        {20, -1, 10, "quantity", -1},
        {20, kNaN, 10, "quantity", kNaN},
        {20, -kInf, 10, "quantity", -kInf},
        {100.01, 1, 10, "rate", 100.01},
        {-1, 1, 10, "rate", -1},
        {kNaN, 1, 10, "rate", kNaN},
        {kInf, 1, 10, "rate", kInf},
        // The first failing check wins.
        {200, -1, -2, "unitPrice", -2},
        {200, -1, 10, "quantity", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.argument) + " " + std::to_string(c.value));
        try {
            TaxCalculator::calculateLine(inclusive(c.rate), c.quantity, c.unitPrice);
            // Reached only if the call did not throw; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const TaxArgumentError &error) {
            EXPECT_EQ(error.argumentName(), c.argument);
            if (std::isnan(c.value)) {
                EXPECT_TRUE(std::isnan(error.value()));
            } else {
                EXPECT_EQ(error.value(), c.value);
            }
        }
    }
}

TEST(TaxCalculateLine, ErrorIsAnInvalidArgument) {
    // Callers may catch the standard type. The price is checked for an untaxed line as well.
    EXPECT_THROW(TaxCalculator::calculateLine(kDefaultTaxSpec, 1, -5), std::invalid_argument);
}

TEST(TaxSum, AddsLinesAndRoundsOnce) {
    expectTotals(TaxCalculator::sum({}), 0, 0, 0);

    // The nets are 83.33 + 100 + 7.5, the taxes 16.67 + 20 + 0 and the grosses 100 + 120 + 7.5.
    const TaxTotals totals = TaxCalculator::sum({TaxCalculator::calculateLine(inclusive(20), 1, 100),
                                                 TaxCalculator::calculateLine(exclusive(20), 2, 50), untaxed(7.5)});
    expectTotals(totals, 190.83, 36.67, 227.5);

    // 0.1 + 0.2 is not 0.3 as a double; the sum must be rounded.
    EXPECT_EQ(TaxCalculator::sum({untaxed(0.1), untaxed(0.2)}), TaxTotals(0.3, 0, 0.3));
}

TEST(TaxSumWithGrossDiscount, SpreadsDiscountOverLines) {
    const TaxBreakdown taxedA = TaxCalculator::calculateLine(inclusive(20), 1, 100);
    const TaxBreakdown untaxedB = untaxed(50);
    const TaxBreakdown exclusiveLine = TaxCalculator::calculateLine(exclusive(20), 1, 100);
    // A quantity of 0 gives a line without gross. It can carry no share of a discount, and a list
    // of such lines has a total of 0 that must not be divided by.
    const TaxBreakdown zeroLine = TaxCalculator::calculateLine(inclusive(20), 0, 100);

    struct Case {
        const char *name;
        std::vector<TaxBreakdown> lines;
        double discount;
        TaxTotals expected;
    };
    // A line bears the discount in proportion to its gross, and what is left is split as an
    // inclusive price. In the first row 30 falls on 100 and 50 as 20 and 10; the taxed line keeps
    // 80, of which 80 * 20 / 120 = 13.33 is tax, and the net is 66.67 + 40. Rounded shares must
    // still add up to the discount: three lines of 10 share 10 as 3.33, 3.33 and 3.34.
    const Case cases[] = {
        {"proportional shares", {taxedA, untaxedB}, 30, TaxTotals(106.67, 13.33, 120)},
        {"exclusive line re-split as inclusive", {exclusiveLine}, 20, TaxTotals(83.33, 16.67, 100)},
        {"discount above total is clamped", {taxedA, untaxedB}, 500, kZeroTaxTotals},
        {"discount equal to total", {taxedA, untaxedB}, 150, kZeroTaxTotals},
        {"discount rounding to zero keeps plain sum", {exclusiveLine}, 0.004, TaxTotals(100, 20, 120)},
        {"no discount keeps plain sum", {exclusiveLine, untaxedB}, 0, TaxTotals(150, 20, 170)},
        {"no lines", {}, 10, kZeroTaxTotals},
        {"lines without gross", {zeroLine, zeroLine}, 10, kZeroTaxTotals},
        {"last line takes remainder", {untaxed(10), untaxed(10), untaxed(10)}, 10, TaxTotals(20, 0, 20)},
        {"remainder spread over taxed lines",
         {taxedA, taxedA, taxedA},
         100,
         // Shares 33.33, 33.34, 33.33: grosses 66.67, 66.66, 66.67.
         TaxTotals(166.67, 33.33, 200)},
        {"zero line in the middle", {taxedA, zeroLine, untaxedB}, 30, TaxTotals(106.67, 13.33, 120)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TaxTotals totals = TaxCalculator::sumWithGrossDiscount(c.lines, c.discount);
        expectTotals(totals, c.expected.net(), c.expected.tax(), c.expected.gross());
    }
}

TEST(TaxSumWithGrossDiscount, RefusesBadDiscountEvenWithoutLines) {
    for (const double discount : {-0.01, kNaN, kInf}) {
        SCOPED_TRACE(discount);
        // The empty list shows that the discount is checked before the early result for no lines,
        // which is zero totals for a valid discount.
        for (const std::vector<TaxBreakdown> &lines : {std::vector<TaxBreakdown>{}, {untaxed(10)}}) {
            try {
                TaxCalculator::sumWithGrossDiscount(lines, discount);
                ADD_FAILURE() << "no error";
            } catch (const TaxArgumentError &error) {
                EXPECT_EQ(error.argumentName(), "grossDiscount");
                EXPECT_EQ(std::isnan(error.value()), std::isnan(discount));
            }
        }
    }
}

TEST(TaxNames, RoundTripAndUnknownNames) {
    struct ModeCase {
        const char *name;
        TaxPriceMode mode;
    };
    for (const ModeCase &c :
         {ModeCase{"unspecified", TaxPriceMode::unspecified}, ModeCase{"inclusive", TaxPriceMode::inclusive},
          ModeCase{"exclusive", TaxPriceMode::exclusive}}) {
        EXPECT_STREQ(taxPriceModeName(c.mode), c.name);
        EXPECT_EQ(taxPriceModeFromName(c.name), c.mode);
    }

    struct TreatmentCase {
        const char *name;
        TaxTreatment treatment;
    };
    for (const TreatmentCase &c :
         {TreatmentCase{"unspecified", TaxTreatment::unspecified}, TreatmentCase{"taxable", TaxTreatment::taxable},
          TreatmentCase{"zeroRated", TaxTreatment::zeroRated}, TreatmentCase{"exempt", TaxTreatment::exempt}}) {
        EXPECT_STREQ(taxTreatmentName(c.treatment), c.name);
        EXPECT_EQ(taxTreatmentFromName(c.name), c.treatment);
    }

    // Names match exactly, including case and spaces. An unknown name gives the same result as the
    // valid name "unspecified", so a caller cannot tell the two apart.
    for (const char *unknown : {"", "Inclusive", "inclusive ", "EXCLUSIVE", "taxed"}) {
        EXPECT_EQ(taxPriceModeFromName(unknown), TaxPriceMode::unspecified) << unknown;
    }
    for (const char *unknown : {"", "Taxable", "zerorated", "zero_rated", " exempt"}) {
        EXPECT_EQ(taxTreatmentFromName(unknown), TaxTreatment::unspecified) << unknown;
    }
}

}  // namespace
