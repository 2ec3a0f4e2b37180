#include "core/rules/number_input.h"

#include <gtest/gtest.h>

TEST(NumberInput, ACommaIsTheDecimalPointAndOnlyFiniteNumbersRead) {
    struct Case {
        const char *text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"1,5", 1.5},
        {" 1250.5 ", 1250.5},
        {"-3", -3.0},
        {"+4", 4.0},
        {"2e3", 2000.0},
        {"0,25", 0.25},
        {"5.", 5.0},
        {"1.250,50", std::nullopt},  // a point as thousands separator is a second point
        {"1.000,5", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"12 TL", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(parseDecimalInput(QString::fromUtf8(c.text)), c.expected) << c.text;
}
