/*
 * Checks how numbers, amounts, dates and times are turned into text in the Turkish style, with a
 * dot between thousands and a comma before the decimals. The number formatters differ in how many
 * decimals they show and in what they do with a sign on a value that rounds to zero. Each test is
 * a set of inputs and exact expected strings, so a change in rounding or grouping shows up here.
 */
#include "core/rules/formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// A negative amount keeps its minus even when it rounds to zero, but -0.0 is not below zero and
// gets none.
TEST(Formatters, Money) {
    struct Case {
        double amount;
        const char *expected;
    };
    const Case cases[] = {
        {2500.5, "2.500,50 TL"},
        {0, "0,00 TL"},
        {999, "999,00 TL"},
        {1000, "1.000,00 TL"},
        {1000000.987, "1.000.000,99 TL"},
        {-4321.5, "-4.321,50 TL"},
        {-0.004, "-0,00 TL"},  // sign of the unrounded value
        {-0.0, "0,00 TL"},
        {999.995, "1.000,00 TL"},  // the double lies just above the half: carry into a new group
        {0.005, "0,01 TL"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(money(c.amount), QString::fromUtf8(c.expected)) << c.amount;
    }
}

// Rounding looks at the exact binary value of the double. 2.5 is an exact tie and gives 3, where
// printf gives 2; 1.005 is stored slightly below the tie and gives 1,00. A carry can open a new
// group, as when 999.5 becomes 1.000. 1e21 does not fit a 64-bit integer, so the digits cannot be
// taken from one.
TEST(Formatters, FormatDecimalRoundsTheExactValue) {
    struct Case {
        double value;
        int fractionDigits;
        const char *expected;
    };
    const Case cases[] = {
        // Exact ties go away from zero, unlike printf.
        {0.125, 2, "0,13"},
        {0.625, 2, "0,63"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {9.5, 0, "10"},
        {999.5, 0, "1.000"},
        {99999.875, 2, "99.999,88"},
        {4.76837158203125e-07, 20, "0,00000047683715820313"},  // 2^-21 has 21 decimals
        // Near a tie the double decides.
        {1.005, 2, "1,00"},
        {2.675, 2, "2,67"},
        {12.3456, 3, "12,346"},
        // Grouping.
        {100000, 0, "100.000"},
        {12, 0, "12"},
        {123456, 2, "123.456,00"},
        {1234567.891, 1, "1.234.567,9"},
        {-1234567890, 0, "-1.234.567.890"},
        {1e21, 0, "1.000.000.000.000.000.000.000"},
        {0.1, 20, "0,10000000000000000555"},
        {-0.0001, 3, "-0,000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatDecimal(c.value, c.fractionDigits), QString::fromUtf8(c.expected))
            << c.value << " with " << c.fractionDigits;
    }
    // Without a digit count, two decimals are shown.
    EXPECT_EQ(formatDecimal(1234.5), QStringLiteral("1.234,50"));
}

// A whole quantity is shown without decimals and any other with exactly two, so 2.5 becomes "2,50"
// and not "2,5".
TEST(Formatters, QuantityText) {
    struct Case {
        double quantity;
        const char *expected;
    };
    const Case cases[] = {
        {3, "3"}, {1500, "1.500"}, {2.5, "2,50"}, {0.333, "0,33"}, {-2, "-2"}, {0, "0"}, {-0.5, "-0,50"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(quantityText(c.quantity), QString::fromUtf8(c.expected)) << c.quantity;
    }
}

// The digit count is an upper limit: the value is rounded to it, then zeros at the end of the
// decimals go, and the comma too if none are left. 10 with 3 digits gives "10", while the zero of
// 120 stays because it belongs to the whole part. Here -0.0001 gives "0" without a minus, unlike
// formatDecimal.
TEST(Formatters, TrimmedDecimal) {
    struct Case {
        double value;
        int digits;
        const char *expected;
    };
    const Case cases[] = {
        {10, 3, "10"},    {10000, 3, "10.000"}, {2.5, 3, "2,5"},  {1500.125, 3, "1.500,125"}, {37.8, 1, "37,8"},
        {3.94, 1, "3,9"}, {-0.0001, 3, "0"},    {0.05, 1, "0,1"}, {-12.50, 2, "-12,5"},       {120, 0, "120"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(trimmedDecimal(c.value, c.digits), QString::fromUtf8(c.expected)) << c.value << " " << c.digits;
    }
}

// Pads to a width of two and cuts nothing. The minus counts towards the width, so -5 gets no zero.
TEST(Formatters, TwoDigits) {
    struct Case {
        int value;
        const char *expected;
    };
    const Case cases[] = {{5, "05"}, {0, "00"}, {12, "12"}, {123, "123"}, {-5, "-5"}};
    for (const Case &c : cases) {
        EXPECT_EQ(twoDigits(c.value), QString::fromUtf8(c.expected)) << c.value;
    }
}

TEST(Formatters, DatesAndTimes) {
    // The 59 seconds are dropped, not rounded up: the time stays 09:05.
    const LocalDateTime moment(2025, 3, 7, 9, 5, 59);
    EXPECT_EQ(formatDate(moment), QStringLiteral("07.03.2025"));
    EXPECT_EQ(formatTime(moment), QStringLiteral("09:05"));
    EXPECT_EQ(formatDateTime(moment), QStringLiteral("07.03.2025 09:05"));

    // Day and month are padded to two digits, but a year below 1000 is not padded to four.
    const LocalDateTime late(999, 12, 31, 23, 59);
    EXPECT_EQ(formatDate(late), QStringLiteral("31.12.999"));
    EXPECT_EQ(formatDateTime(late), QStringLiteral("31.12.999 23:59"));
    // A moment built from a date alone stands at midnight.
    EXPECT_EQ(formatTime(LocalDateTime(2025, 1, 1)), QStringLiteral("00:00"));
}

}  // namespace
