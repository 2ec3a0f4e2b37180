/*
 * Converts between wall-clock fields, microsecond counts and ISO text. Calendar arithmetic runs
 * through wallMicros and fromWallMicros, which know no time zone; the local offset comes in only
 * when an instant since the epoch is converted. Fields out of range roll over through the same
 * count instead of being refused, both in the constructor and in parse. Written text holds local
 * fields without a zone mark, and parse takes such text back as wall-clock time.
 */
#include "core/records/local_date_time.h"

#include <charconv>
#include <ctime>

#include "core/platform/platform.h"

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
// Every day has 24 hours here, which holds because these counts carry no zone and so no clock
// changes.
constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and
    // 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // The shift by 399 makes the division round down for negative years: -1 gives era -1 and yoe
    // 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil: day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is 1
// January 1970.
void civilFromDays(std::int64_t z, int &y, int &m, int &d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365; otherwise the last days of a cycle would
    // fall into a year too many.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Division that rounds down for a positive divisor, where C++ rounds towards zero. Times before
// 1970 need it to keep a remainder that is not negative: -1 by 86400 gives -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Wall-clock fields as microseconds since 1970-01-01T00:00 of the same wall clock (no zone).
std::int64_t wallMicros(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute,
                        std::int64_t second, std::int64_t micro) {
    // Months outside 1 to 12 move the year: month 14 of 2025 has index 13 and becomes February
    // 2026, and month 0 becomes December of the year before.
    const std::int64_t monthIndex = month - 1;
    year += floorDiv(monthIndex, 12);
    const std::int64_t m = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    // The day is added to the first of the month, so a day too many runs on: 30 February 2026 is
    // 29 days after the 1st, which is 2 March.
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(m), 1) + (day - 1);
    return days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + micro;
}

LocalDateTime fromWallMicros(std::int64_t micros) {
    // One microsecond before 1970 gives day -1 with the rest just short of a full day, so it reads
    // 1969-12-31T23:59:59.999999.
    const std::int64_t days = floorDiv(micros, kMicrosPerDay);
    std::int64_t rest = micros - days * kMicrosPerDay;
    int y = 0, mo = 0, d = 0;
    civilFromDays(days, y, mo, d);
    const int micro = static_cast<int>(rest % kMicrosPerSecond);
    rest /= kMicrosPerSecond;
    const int s = static_cast<int>(rest % 60);
    rest /= 60;
    return LocalDateTime(y, mo, d, static_cast<int>(rest / 60), static_cast<int>(rest % 60), s, micro / 1000,
                         micro % 1000);
}

// Offset of local time from UTC at the given instant, in seconds.
std::int64_t localOffsetAt(std::int64_t epochSeconds) {
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    const std::int64_t wall = wallMicros(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                         local.tm_min, local.tm_sec, 0) /
                              kMicrosPerSecond;
    // Three hours ahead of UTC, instant 0 reads 03:00 on the wall clock and gives 10800.
    return wall - epochSeconds;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not. The month must be 1 to 12, since it indexes the table;
    // the constructor checks that first.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly n digits at pos.
bool readDigits(std::string_view s, std::size_t &pos, std::size_t n, int &value) {
    // On failure neither pos nor value changes, which lets parse try an optional part and carry
    // on.
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    pos += n;
    return true;
}

}  // namespace

LocalDateTime::LocalDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             int microsecond) {
    // Valid fields are stored directly. Others go through the microsecond count, so 32 January
    // becomes 1 February and second 60 the next minute; the count yields valid fields, so the
    // constructor is entered only once more.
    const bool inRange = month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) && hour >= 0 &&
                         hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
                         millisecond < 1000 && microsecond >= 0 && microsecond < 1000;
    if (inRange) {
        year_ = year;
        month_ = month;
        day_ = day;
        hour_ = hour;
        minute_ = minute;
        second_ = second;
        micro_ = millisecond * 1000 + microsecond;
        return;
    }
    *this = fromWallMicros(wallMicros(year, month, day, hour, minute, second,
                                      static_cast<std::int64_t>(millisecond) * 1000 + microsecond));
}

LocalDateTime LocalDateTime::now() { return fromEpochMicros(platform::nowMicros()); }

LocalDateTime LocalDateTime::fromEpochMicros(std::int64_t micros) {
    // Rounds down so that a fraction before 1970 belongs to the second it lies in.
    const std::int64_t seconds = floorDiv(micros, kMicrosPerSecond);
    return fromWallMicros(micros + localOffsetAt(seconds) * kMicrosPerSecond);
}

std::int64_t LocalDateTime::toEpochMicros() const {
    const std::int64_t wall = wallMicros(year_, month_, day_, hour_, minute_, second_, micro_);
    const std::int64_t wallSeconds = floorDiv(wall, kMicrosPerSecond);
    // Two passes settle the offset around a daylight-saving change.
    std::int64_t offset = localOffsetAt(wallSeconds);
    // The first lookup took the wall time as if it were UTC and may land on the wrong side of a
    // clock change; this one asks near the true instant. A wall time that occurs twice when clocks
    // go back gives just one of its two instants.
    offset = localOffsetAt(wallSeconds - offset);
    return wall - offset * kMicrosPerSecond;
}

// Moves the wall clock, not the instant: across a clock change, adding 24 hours keeps the time of
// day although more or less real time has passed.
LocalDateTime LocalDateTime::addMicros(std::int64_t micros) const {
    return fromWallMicros(wallMicros(year_, month_, day_, hour_, minute_, second_, micro_) + micros);
}

LocalDateTime LocalDateTime::addDays(int days) const {
    return addMicros(static_cast<std::int64_t>(days) * kMicrosPerDay);
}

// Monday is 1 and Sunday 7. Adding 7 keeps the remainder positive before 1970: day -1 gives 3, a
// Wednesday.
int LocalDateTime::weekday() const {
    const std::int64_t days = daysFromCivil(year_, static_cast<unsigned>(month_), static_cast<unsigned>(day_));
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>((days % 7 + 7 + 3) % 7) + 1;
}

namespace {

// Expects a value that is not negative. A number wider than the width is written in full, not cut.
char *writePadded(char *o, int value, int width) {
    char buf[16];
    char *end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    for (int n = static_cast<int>(end - buf); n < width; ++n) *o++ = '0';
    for (char *p = buf; p < end; ++p) *o++ = *p;
    return o;
}

char *writeTwo(char *o, int value) {
    *o++ = static_cast<char>('0' + value / 10);
    *o++ = static_cast<char>('0' + value % 10);
    return o;
}

}  // namespace

// Writes without a terminator and returns the end; the caller provides the room. Years 0 to 9999
// take four digits, others a sign and at least six: 12345 becomes "+012345" and -5 "-000005".
char *LocalDateTime::writeIso(char *o) const {
    if (year_ >= 1000 && year_ <= 9999) {
        o = writePadded(o, year_, 4);
    } else if (year_ >= 0 && year_ < 1000) {
        o = writePadded(o, year_, 4);
    } else {
        *o++ = year_ < 0 ? '-' : '+';
        o = writePadded(o, year_ < 0 ? -year_ : year_, 6);
    }
    *o++ = '-';
    o = writeTwo(o, month_);
    *o++ = '-';
    o = writeTwo(o, day_);
    *o++ = 'T';
    o = writeTwo(o, hour_);
    *o++ = ':';
    o = writeTwo(o, minute_);
    *o++ = ':';
    o = writeTwo(o, second_);
    *o++ = '.';
    const int ms = micro_ / 1000;
    *o++ = static_cast<char>('0' + ms / 100);
    o = writeTwo(o, ms % 100);
    // Microseconds appear only when they are not zero, so the fraction has three digits or six.
    if (const int us = micro_ % 1000; us != 0) {
        *o++ = static_cast<char>('0' + us / 100);
        o = writeTwo(o, us % 100);
    }
    return o;
}

void LocalDateTime::appendIso(std::string &out) const {
    // Even a ten-digit year with its sign and six fraction digits needs just 33 characters.
    char buf[40];
    out.append(buf, writeIso(buf));
}

std::string LocalDateTime::toIsoString() const {
    std::string out;
    out.reserve(26);
    appendIso(out);
    return out;
}

std::optional<LocalDateTime> LocalDateTime::parse(const QString &text) {
    // Held in a variable because the string_view points into its bytes.
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Accepts the forms "2026-01-31", "20260131", "2026-01-31 09:00", "2026-01-31T09:00:00.123456",
// a comma as decimal mark, and a trailing "Z" or "+03:00" / "+0300" / "+03", optionally after a blank.
std::optional<LocalDateTime> LocalDateTime::parse(std::string_view s) {
    std::size_t pos = 0;
    int sign = 1;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        sign = s[pos] == '-' ? -1 : 1;
        ++pos;
    }
    std::size_t yearDigits = 0;
    while (pos + yearDigits < s.size() && isDigit(s[pos + yearDigits]) && yearDigits < 6) ++yearDigits;
    // Without separators the year takes exactly four digits.
    if (yearDigits > 4 && (pos + yearDigits >= s.size() || s[pos + yearDigits] != '-')) yearDigits = 4;
    // "20260131" first counts six digits, is cut to four as no dash follows them, and so leaves
    // "0131" for month and day.
    if (yearDigits < 4) return std::nullopt;
    int year = 0;
    if (!readDigits(s, pos, yearDigits, year)) return std::nullopt;
    year *= sign;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
    if (pos < s.size() && s[pos] == '-') ++pos;
    if (!readDigits(s, pos, 2, month)) return std::nullopt;
    if (pos < s.size() && s[pos] == '-') ++pos;
    if (!readDigits(s, pos, 2, day)) return std::nullopt;
    std::optional<int> offsetMinutes;
    if (pos < s.size()) {
        // A zone directly after the date is refused, since an hour has to come first.
        if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
        ++pos;
        if (!readDigits(s, pos, 2, hour)) return std::nullopt;
        // Moves pos only when two digits follow, so a dangling colon stays unread and the final
        // length check refuses the text.
        auto optionalPart = [&](int &field) {
            std::size_t p = pos;
            if (p < s.size() && s[p] == ':') ++p;
            if (readDigits(s, p, 2, field)) {
                pos = p;
                return true;
            }
            return false;
        };
        // Seconds are tried only after minutes and a fraction only after seconds; "09" alone means
        // 09:00:00.
        if (optionalPart(minute) && optionalPart(second) && pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
            ++pos;
            std::size_t digits = 0;
            int value = 0;
            while (pos < s.size() && isDigit(s[pos])) {
                // Digits past the sixth are dropped, not rounded.
                if (digits < 6) value = value * 10 + (s[pos] - '0');
                ++digits;
                ++pos;
            }
            if (digits == 0) return std::nullopt;
            // Scales a short fraction up to microseconds: ".5" gives 500000.
            for (std::size_t i = digits; i < 6; ++i) value *= 10;
            micro = value;
        }
        if (pos < s.size()) {
            // A separate position, so a blank with no zone after it stays unread and is refused
            // below.
            std::size_t p = pos;
            if (s[p] == ' ') ++p;
            if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
                offsetMinutes = 0;
                pos = p + 1;
            } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
                const int offsetSign = s[p] == '-' ? -1 : 1;
                ++p;
                int oh = 0, om = 0;
                if (!readDigits(s, p, 2, oh)) return std::nullopt;
                std::size_t q = p;
                if (q < s.size() && s[q] == ':') ++q;
                if (readDigits(s, q, 2, om)) p = q;
                // "-0530" gives -330 minutes, and "+03" without minutes gives 180.
                offsetMinutes = offsetSign * (oh * 60 + om);
                pos = p;
            }
        }
        if (pos != s.size()) return std::nullopt;
    }
    // Fields out of range are not refused but roll over: "2026-02-30" becomes 2 March and hour 24
    // the next midnight.
    const std::int64_t wall = wallMicros(year, month, day, hour, minute, second, micro);
    if (!offsetMinutes) return fromWallMicros(wall);
    // 09:00 at +03:00 is 06:00 UTC, which is then shown in this device's local time.
    const std::int64_t epochMicros = wall - static_cast<std::int64_t>(*offsetMinutes) * 60 * kMicrosPerSecond;
    return fromEpochMicros(epochMicros);
}
