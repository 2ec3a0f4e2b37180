#include "core/rules/compact_dates.h"

#include <gtest/gtest.h>

namespace {

LocalDateTime day(int y, int m, int d) { return LocalDateTime(y, m, d); }

TEST(CompactDates, DateText) {
    EXPECT_EQ(compactDateText(LocalDateTime(2024, 3, 5, 14, 37)), QStringLiteral("05.03.2024"));
    EXPECT_EQ(compactDateText(day(987, 11, 21)), QStringLiteral("21.11.987"));
}

TEST(CompactDates, ClampsDaysAndMonths) {
    const DateBounds bounds{LocalDateTime(2024, 2, 10, 15), LocalDateTime(2024, 6, 20, 8)};
    EXPECT_EQ(bounds.clampDate(day(2023, 12, 1)), day(2024, 2, 10));
    EXPECT_EQ(bounds.clampDate(day(2025, 1, 1)), day(2024, 6, 20));
    EXPECT_EQ(bounds.clampDate(LocalDateTime(2024, 6, 20, 23, 59)), day(2024, 6, 20));
    EXPECT_EQ(bounds.monthByDelta(day(2024, 2, 1), -1), day(2024, 2, 1));
    EXPECT_EQ(bounds.monthByDelta(day(2024, 3, 1), 1), day(2024, 4, 1));
    EXPECT_EQ(bounds.withMonth(day(2024, 3, 1), 9), day(2024, 6, 1));
    EXPECT_EQ(bounds.withYear(day(2024, 3, 1), 2030), day(2024, 6, 1));
    EXPECT_FALSE(bounds.allows(day(2024, 2, 9)));
    EXPECT_TRUE(bounds.allows(LocalDateTime(2024, 6, 20, 23)));

    const DateBounds wide{day(2020, 1, 1), day(2030, 12, 31)};
    EXPECT_EQ(wide.monthByDelta(day(2024, 12, 1), 1), day(2025, 1, 1));
    EXPECT_EQ(wide.monthByDelta(day(2024, 1, 1), -1), day(2023, 12, 1));

    const DateBounds oneMonth{day(2024, 5, 3), day(2024, 5, 28)};
    EXPECT_EQ(oneMonth.monthByDelta(day(2024, 5, 1), 1), day(2024, 5, 1));
    EXPECT_EQ(oneMonth.monthByDelta(day(2024, 5, 1), -1), day(2024, 5, 1));
}

TEST(CompactDates, MonthGrid) {
    const auto sundayStart = monthGridDays(day(2024, 9, 1));  // 1 September 2024 is a Sunday
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sundayStart[i], 0);
    EXPECT_EQ(sundayStart[6], 1);
    const auto saturdayStart = monthGridDays(day(2025, 3, 1));  // Saturday, 31 days
    EXPECT_EQ(saturdayStart[5], 1);
    EXPECT_EQ(saturdayStart[35], 31);
    EXPECT_EQ(saturdayStart[36], 0);
    const auto february = monthGridDays(day(2021, 2, 1));  // Monday, 28 days
    EXPECT_EQ(february[0], 1);
    EXPECT_EQ(february[27], 28);
    EXPECT_EQ(february[28], 0);
}

TEST(CompactDates, RangeOpening) {
    const DateBounds bounds{day(2024, 1, 1), day(2024, 12, 31)};
    auto march = DateRangeState::open(bounds, day(2024, 3, 4), day(2024, 3, 20));
    EXPECT_EQ(march.startMonth, day(2024, 3, 1));
    EXPECT_EQ(march.endMonth, day(2024, 4, 1));

    auto reversed = DateRangeState::open(bounds, day(2023, 5, 1), day(2023, 4, 1));
    EXPECT_EQ(reversed.startDate, day(2024, 1, 1));
    EXPECT_EQ(reversed.endDate, day(2024, 1, 1));
    EXPECT_EQ(reversed.label(), QStringLiteral("01.01.2024"));

    const DateBounds oneMonth{day(2024, 5, 3), day(2024, 5, 28)};
    auto same = DateRangeState::open(oneMonth, day(2024, 5, 4), day(2024, 5, 9));
    EXPECT_EQ(same.startMonth, same.endMonth);
    EXPECT_EQ(same.label(), QStringLiteral("04.05.2024 – 09.05.2024"));
}

TEST(CompactDates, RangeTapsKeepStartBeforeEnd) {
    const DateBounds bounds{day(2024, 1, 1), day(2024, 12, 31)};
    auto state = DateRangeState::open(bounds, day(2024, 3, 10), day(2024, 3, 20));
    state.setEnd(bounds, day(2024, 2, 5));
    EXPECT_EQ(state.startDate, day(2024, 2, 5));
    EXPECT_EQ(state.endDate, day(2024, 2, 5));
    EXPECT_EQ(state.startMonth, day(2024, 2, 1));

    state = DateRangeState::open(bounds, day(2024, 3, 10), day(2024, 3, 20));
    state.setStart(bounds, day(2024, 7, 15));
    EXPECT_EQ(state.endDate, day(2024, 7, 15));
    EXPECT_EQ(state.endMonth, day(2024, 7, 1));
    EXPECT_EQ(state.startMonth, day(2024, 3, 1));  // the start panel keeps its month

    state.setStart(bounds, day(2025, 3, 1));
    EXPECT_EQ(state.startDate, day(2024, 12, 31));
}

}  // namespace
