/*
 * Pins three sides of one contract: how typed text becomes a number, how a stored number is
 * written into a field, and which amounts are refused. Text from the two field writers has to pass
 * back through readTypedNumber without changing the value, so the grouping and decimal rules of
 * both directions must change together. Refusals keep "too large" apart from "no number", both for
 * typed text and for plain doubles.
 */
#include "core/rules/number_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(NumberInput, OneReadingOfTypedAmountsAndQuantities) {
    struct Case {
        const char *text;
        std::optional<double> expected;
        bool tooLarge = false;
    };
    // Has to outlive the table, whose last row keeps only the pointer from c_str(). A value of 400
    // nines lies far above the largest double, about 1.8e308.
    const std::string manyDigits(400, '9');
    const Case cases[] = {
        // A comma is the decimal mark.
        {"1250,5", 1250.5},
        {"0,25", 0.25},
        {",5", 0.5},
        {" 12,50 ", 12.5},
        {"-3,5", -3.5},
        {"+4", 4.0},
        {"1250", 1250.0},
        // A point or a blank before groups of exactly three digits groups thousands.
        {"10.000", 10000.0},
        {"1.250", 1250.0},
        {"1.250.000", 1250000.0},
        {"1.250,50", 1250.5},
        {"1.100,00", 1100.0},
        {"1 250", 1250.0},
        {"1\u00a0250,5", 1250.5},
        {"-1.000", -1000.0},
        // A point before one or two digits, without a comma, is the decimal mark.
        {"1100.00", 1100.0},
        {"300.00", 300.0},
        {"12.5", 12.5},
        {"0.5", 0.5},
        // Anything else is no number.
        {"1.2500", std::nullopt},
        {"1250.000", std::nullopt},
        {"0.500", std::nullopt},
        {"1.25.000", std::nullopt},
        {"1.100.00", std::nullopt},
        {"1,250.50", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.000,5,5", std::nullopt},
        {"12,", std::nullopt},
        {"5.", std::nullopt},
        {".5", std::nullopt},
        {"1  250", std::nullopt},
        {"12 TL", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits
        // The bound holds either way; more digits than a double holds are beyond it too.
        {"1.000.000.000.000", 1e12},
        {"-1000000000000", -1e12},
        {"1.000.000.000.000,01", std::nullopt, true},
        {"-1000000000001", std::nullopt, true},
        {"1e308", std::nullopt},
        {manyDigits.c_str(), std::nullopt, true},
    };
    for (const Case &c : cases) {
        const TypedNumber read = readTypedNumber(QString::fromUtf8(c.text));
        EXPECT_EQ(read.value, c.expected) << c.text;
        EXPECT_EQ(read.tooLarge, c.tooLarge) << c.text;
        // refusal hands the caller's text back unless the number was too large, even after a
        // successful read, so it says nothing about success; look at value for that.
        EXPECT_EQ(read.refusal(QStringLiteral("field")), c.tooLarge ? kAmountTooLargeText : QStringLiteral("field"));
    }
    EXPECT_EQ(readTypedNumber(QStringLiteral("  ")).value, std::nullopt);
    // The second argument stands in for blank text only: "abc" with the same 0.0 still gives no
    // value.
    EXPECT_EQ(readTypedNumber(QStringLiteral("  "), 0.0).value, 0.0);
    EXPECT_EQ(readTypedNumber(QStringLiteral("abc"), 0.0).value, std::nullopt);
}

TEST(NumberInput, FilledFieldsReadBackAsWritten) {
    // Comparing for equality works because these amounts have at most two decimals, so the written
    // text loses nothing, even for 1234567.89, which has no exact binary form.
    for (const double amount : {0.0, 0.5, 12.5, 1100.0, 1250.5, 1234567.89, -300.0, 1e12}) {
        EXPECT_EQ(readTypedNumber(amountFieldText(amount)).value, amount) << amount;
        EXPECT_EQ(readTypedNumber(quantityFieldText(amount)).value, amount) << amount;
    }
    EXPECT_EQ(amountFieldText(1250.5), QStringLiteral("1.250,50"));
    EXPECT_EQ(amountFieldText(0), QStringLiteral("0,00"));
    // A whole quantity drops its decimals, and "1.500" reads back as 1500 only because a point
    // before three digits groups thousands.
    EXPECT_EQ(quantityFieldText(1500), QStringLiteral("1.500"));
    EXPECT_EQ(quantityFieldText(2.5), QStringLiteral("2,50"));
}

TEST(NumberInput, TheStoreTakesOnlyFiniteAmountsWithinTheBound) {
    EXPECT_EQ(amountRefusal(0.0), std::nullopt);
    EXPECT_EQ(amountRefusal(-kMaxAmount), std::nullopt);
    EXPECT_EQ(amountRefusal(kMaxAmount), std::nullopt);
    EXPECT_EQ(amountRefusal(1e308), kAmountTooLargeText);
    EXPECT_EQ(amountRefusal(-1.5e12), kAmountTooLargeText);
    // Values that are not finite get the other text: infinity counts as invalid, while the finite
    // 1e308 is too large.
    EXPECT_EQ(amountRefusal(std::nan("")), kInvalidNumberText);
    EXPECT_EQ(amountRefusal(-INFINITY), kInvalidNumberText);
    // A list yields a single refusal, here the one for 2e12, which stands before the NAN.
    EXPECT_EQ(amountRefusal({1.0, 2e12, NAN}), kAmountTooLargeText);
}
