/*
 * Formats dates and works out which days and months the calendar dialogs may show. DateBounds
 * compares whole days or whole months, so times of day never decide, and it expects first not to
 * lie after last. DateRangeState sends each chosen day through these bounds and then keeps the
 * start no later than the end by moving the opposite end along.
 */
#include "core/rules/compact_dates.h"

#include <QDate>

QString compactDateText(const LocalDateTime &date) {
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

LocalDateTime monthOf(const LocalDateTime &date) { return LocalDateTime(date.year(), date.month(), 1); }

QString turkishMonthName(int month) {
    static const char *const names[] = {"Ocak",   "Şubat",   "Mart",  "Nisan", "Mayıs", "Haziran",
                                        "Temmuz", "Ağustos", "Eylül", "Ekim",  "Kasım", "Aralık"};
    // A month number outside 1 to 12 gives a null string instead of reading past the table.
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

LocalDateTime DateBounds::clampDate(const LocalDateTime &date) const {
    const LocalDateTime day = date.dateOnly();
    if (day < first.dateOnly()) return first.dateOnly();
    if (day > last.dateOnly()) return last.dateOnly();
    return day;
}

LocalDateTime DateBounds::clampMonth(const LocalDateTime &month) const {
    const LocalDateTime m = monthOf(month);
    if (m < monthOf(first)) return monthOf(first);
    if (m > monthOf(last)) return monthOf(last);
    return m;
}

// From December 2024 a delta of 1 gives January 2025, or the last allowed month if that lies
// earlier.
LocalDateTime DateBounds::monthByDelta(const LocalDateTime &month, int delta) const {
    // The constructor rolls month 13 over into January and month 0 back into December.
    return clampMonth(LocalDateTime(month.year(), month.month() + delta, 1));
}

// Building from day 1 keeps a short month from spilling over: going from 31 January to February
// cannot land in March.
LocalDateTime DateBounds::withMonth(const LocalDateTime &month, int monthNumber) const {
    return clampMonth(LocalDateTime(month.year(), monthNumber, 1));
}

LocalDateTime DateBounds::withYear(const LocalDateTime &month, int year) const {
    return clampMonth(LocalDateTime(year, month.month(), 1));
}

// With ordered bounds this holds for exactly the days that clampDate would leave in place.
bool DateBounds::allows(const LocalDateTime &day) const {
    const LocalDateTime d = day.dateOnly();
    return !(d < first.dateOnly()) && !(d > last.dateOnly());
}

std::array<int, 42> monthGridDays(const LocalDateTime &month) {
    const int days = QDate(month.year(), month.month(), 1).daysInMonth();
    // Weekdays count from Monday as 1, so this is the number of empty cells before day 1. March
    // 2024 starts on a Friday: 5 - 1 = 4 empty cells, day 1 in cell 4 and day 31 in cell 34. At
    // most 6 + 31 = 37 cells are used, so 42 suffice.
    const int leading = LocalDateTime(month.year(), month.month(), 1).weekday() - 1;
    std::array<int, 42> cells{};
    for (int i = 0; i < 42; ++i) {
        const int day = i + 1 - leading;
        cells[i] = day >= 1 && day <= days ? day : 0;
    }
    return cells;
}

// A reversed range shrinks to its start day. When the range lies in the last allowed month,
// stepping one month on is clamped back and both panels show that month.
DateRangeState DateRangeState::open(const DateBounds &bounds, const LocalDateTime &start, const LocalDateTime &end) {
    DateRangeState state;
    state.startDate = bounds.clampDate(start);
    state.endDate = bounds.clampDate(end);
    if (state.endDate < state.startDate) state.endDate = state.startDate;
    state.startMonth = monthOf(state.startDate);
    state.endMonth = monthOf(state.endDate);
    // Two panels show consecutive months whenever the last date allows.
    if (state.endMonth == state.startMonth) state.endMonth = bounds.monthByDelta(state.startMonth, 1);
    return state;
}

void DateRangeState::setStart(const DateBounds &bounds, const LocalDateTime &day) {
    startDate = bounds.clampDate(day);
    // With 5 to 10 March chosen, a start of 12 March gives 12 to 12 March. Only the panel of the
    // end that was dragged along changes its month.
    if (endDate < startDate) {
        endDate = startDate;
        endMonth = monthOf(startDate);
    }
}

void DateRangeState::setEnd(const DateBounds &bounds, const LocalDateTime &day) {
    endDate = bounds.clampDate(day);
    if (endDate < startDate) {
        startDate = endDate;
        startMonth = monthOf(endDate);
    }
}

QString DateRangeState::label() const {
    const QString start = compactDateText(startDate);
    const QString end = compactDateText(endDate);
    // The formatted texts are compared, so two times on the same day read as one date.
    return start == end ? start : start + QStringLiteral(" – ") + end;
}
