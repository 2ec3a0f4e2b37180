/*
 * Pins how LocalDateTime prints, parses, compares and converts. Parsing is checked by printing the
 * result again, so those cases lean on the printing rules checked first. Cases with a zone or an
 * epoch count hold only while the process runs in UTC, because a stored date is local wall-clock
 * time and the expected numbers assume no offset.
 */
#include "core/records/local_date_time.h"

#include <gtest/gtest.h>

TEST(LocalDateTime, IsoTextKeepsMicrosecondsOnlyWhenPresent) {
    EXPECT_EQ(LocalDateTime(2026, 1, 1, 9).toIsoString(), "2026-01-01T09:00:00.000");
    EXPECT_EQ(LocalDateTime(2026, 1, 1, 9, 5, 7, 120).toIsoString(), "2026-01-01T09:05:07.120");
    // Milliseconds take three digits even when zero; microseconds add three more only when they
    // are not zero. So 120 ms and 45 µs print as .120045, with the 45 padded to 045.
    EXPECT_EQ(LocalDateTime(2026, 1, 1, 9, 5, 7, 120, 45).toIsoString(), "2026-01-01T09:05:07.120045");
    EXPECT_EQ(LocalDateTime(999, 3, 7).toIsoString(), "0999-03-07T00:00:00.000");
    EXPECT_EQ(LocalDateTime(12345, 1, 1).toIsoString(), "+012345-01-01T00:00:00.000");
}

TEST(LocalDateTime, ParsesTheStoredFormsExactly) {
    struct Case {
        const char *text;
        const char *iso;  // nullptr: not a date
    };
    const Case cases[] = {
        {"2026-01-01T09:00:00.000", "2026-01-01T09:00:00.000"},
        {"2026-01-01T09:00:00.123456", "2026-01-01T09:00:00.123456"},
        {"2026-01-01T09:00:00.1234567", "2026-01-01T09:00:00.123456"},  // extra digits are cut
        {"2026-01-01T09:00:00,5", "2026-01-01T09:00:00.500"},
        {"2026-01-01", "2026-01-01T00:00:00.000"},
        {"20260101", "2026-01-01T00:00:00.000"},
        {"2026-01-01 09:30", "2026-01-01T09:30:00.000"},
        {"2026-01-01T0930", "2026-01-01T09:30:00.000"},
        {"2026-01-01T09", "2026-01-01T09:00:00.000"},
        {"2026-01-01T09:00:00Z", "2026-01-01T09:00:00.000"},       // TZ=UTC in tests
        {"2026-01-01T09:00:00+03:00", "2026-01-01T06:00:00.000"},  // the instant, as local time
        {"2026-01-01T23:00:00.000-0200", "2026-01-02T01:00:00.000"},
        {"2026-02-30", "2026-03-02T00:00:00.000"},  // rolls over
        {"2026-13-01", "2027-01-01T00:00:00.000"},
        {"", nullptr},
        {"2026", nullptr},
        {"2026-1-01", nullptr},
        {"01.03.2026", nullptr},
        {"2026-01-01T", nullptr},
        {"2026-01-01T09:00:00.", nullptr},
        {"2026-01-01T09:00:00 junk", nullptr},
        {"yesterday", nullptr},
    };
    for (const Case &c : cases) {
        const auto parsed = LocalDateTime::parse(std::string_view(c.text));
        if (!c.iso) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        } else {
            // Stops the test here on failure, since the next line dereferences the optional.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed->toIsoString(), c.iso) << c.text;
        }
    }
}

TEST(LocalDateTime, EpochConversionRoundTripsWithMicroseconds) {
    const LocalDateTime t(2026, 3, 7, 9, 5, 59, 123, 456);
    EXPECT_EQ(t.toEpochMicros(), 1772874359123456);
    EXPECT_EQ(LocalDateTime::fromEpochMicros(1772874359123456), t);
    // Time before 1970 must round down, not toward zero: -1 is second -1 plus 999999 µs, which is
    // the last microsecond of 1969.
    EXPECT_EQ(LocalDateTime::fromEpochMicros(-1), LocalDateTime(1969, 12, 31, 23, 59, 59, 999, 999));
}

TEST(LocalDateTime, OrdersByWallClockAndCountsDays) {
    EXPECT_LT(LocalDateTime(2026, 1, 1, 9, 0, 0, 0, 1), LocalDateTime(2026, 1, 1, 9, 0, 0, 0, 2));
    EXPECT_LT(LocalDateTime(2025, 12, 31, 23), LocalDateTime(2026, 1, 1));
    // 2024 is a leap year, so the day after 28 February is the 29th and not 1 March.
    EXPECT_EQ(LocalDateTime(2024, 2, 28).addDays(1), LocalDateTime(2024, 2, 29));
    EXPECT_EQ(LocalDateTime(2026, 3, 7).weekday(), 6);  // a Saturday
}
