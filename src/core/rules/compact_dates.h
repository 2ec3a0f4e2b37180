#pragma once

#include <QString>
#include <array>

#include "core/records/local_date_time.h"

// "05.03.2024"; the year without leading zeros.
QString compactDateText(const LocalDateTime &date);

// The first day of the date's month, at midnight.
LocalDateTime monthOf(const LocalDateTime &date);
// "Ocak" … "Aralık" for 1 … 12.
QString turkishMonthName(int month);

// Keeps days and months of the calendar dialogs inside a first and last date.
struct DateBounds {
    LocalDateTime first;
    LocalDateTime last;

    LocalDateTime clampDate(const LocalDateTime &date) const;
    LocalDateTime clampMonth(const LocalDateTime &month) const;
    LocalDateTime monthByDelta(const LocalDateTime &month, int delta) const;
    // The shown month with another month number (1–12) or year, clamped.
    LocalDateTime withMonth(const LocalDateTime &month, int monthNumber) const;
    LocalDateTime withYear(const LocalDateTime &month, int year) const;
    bool allows(const LocalDateTime &day) const;
};

// Six weeks from Monday: the day number of each of the 42 cells, 0 for an empty cell.
std::array<int, 42> monthGridDays(const LocalDateTime &month);

// The range dialog's state and its day rules.
struct DateRangeState {
    LocalDateTime startDate;
    LocalDateTime endDate;
    LocalDateTime startMonth;
    LocalDateTime endMonth;

    static DateRangeState open(const DateBounds &bounds, const LocalDateTime &start, const LocalDateTime &end);
    void setStart(const DateBounds &bounds, const LocalDateTime &day);
    void setEnd(const DateBounds &bounds, const LocalDateTime &day);
    // One date when both ends fall on the same day, else "start – end".
    QString label() const;
};
