#pragma once

#include <QString>
#include <optional>

#include "core/records/local_date_time.h"

// Turkish display forms. The separators are fixed here rather than taken from the system locale, so every
// screen and export shows numbers the same way on every machine.

// "2.500,50 TL"
QString money(double amount);
// "." between thousands, "," before the decimals. Exact: ties of the double's exact value round away from zero.
// fractionDigits is limited to 0..20.
QString formatDecimal(double value, int fractionDigits = 2);
// At most maxFractionDigits decimals, trailing zeros dropped: 10 -> "10", 2.5 -> "2,5", 1500.125 -> "1.500,125".
QString trimmedDecimal(double value, int maxFractionDigits);
// Whole quantities without decimals ("3", "1.500"), others with two ("2,50").
QString quantityText(double quantity);
// At least two characters: 5 -> "05", 123 -> "123".
QString twoDigits(int value);
// "07.03.2025"
QString formatDate(const LocalDateTime &dateTime);
// "09:05"
QString formatTime(const LocalDateTime &dateTime);
// "07.03.2025 09:05"
QString formatDateTime(const LocalDateTime &dateTime);
