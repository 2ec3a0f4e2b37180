#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A wall-clock date-time in local time with microseconds. QDateTime keeps only
// milliseconds, and the stored state must keep every digit it was given.
class LocalDateTime {
public:
    LocalDateTime() = default;
    // Out-of-range fields roll over (month 13 is January of the next year, and so on).
    LocalDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
                  int microsecond = 0);

    static LocalDateTime now();
    static LocalDateTime fromEpochMicros(std::int64_t micros);  // as local time
    // ISO-8601 date or date-time; a zone ("Z" or an offset) is converted to local time.
    static std::optional<LocalDateTime> parse(std::string_view text);
    static std::optional<LocalDateTime> parse(const QString &text);

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    int millisecond() const { return micro_ / 1000; }
    int microsecond() const { return micro_ % 1000; }
    int weekday() const;  // 1 = Monday … 7 = Sunday

    // "2026-01-01T09:00:00.000", with three more digits when the microseconds are not zero.
    std::string toIsoString() const;
    QString toIso() const { return QString::fromLatin1(toIsoString()); }
    void appendIso(std::string &out) const;
    // Writes the ISO text at out (at most 33 bytes) and returns the end.
    char *writeIso(char *out) const;

    std::int64_t toEpochMicros() const;  // interprets the fields as local time
    LocalDateTime addMicros(std::int64_t micros) const;
    LocalDateTime addDays(int days) const;
    LocalDateTime dateOnly() const { return LocalDateTime(year_, month_, day_); }

    // Ordered by the wall-clock fields.
    auto operator<=>(const LocalDateTime &) const = default;
    bool operator==(const LocalDateTime &) const = default;

private:
    // Field order matters for the defaulted comparison.
    int year_ = 1970;
    int month_ = 1;
    int day_ = 1;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    int micro_ = 0;  // 0 … 999 999
};
