#pragma once

#include <QString>
#include <cmath>
#include <optional>

// Money and quantities are finite: the state document cannot hold anything else.
inline bool isPositiveNumber(double value) { return std::isfinite(value) && value > 0.0; }
// The refusal of a number that is not finite where no more particular text applies.
inline const QString kInvalidNumberText = QStringLiteral("Geçerli bir sayı girin.");

// A number typed in a form: trimmed, every comma taken as the decimal point, then an optional sign, digits with
// an optional point and fraction, and an optional exponent. No value for anything else, and for a value that is
// not finite ("inf", "nan", "1e999").
std::optional<double> parseDecimalInput(const QString &text);
// What a form takes from a money or amount field: its number, 0 when it holds none.
inline double decimalInputOrZero(const QString &text) { return parseDecimalInput(text).value_or(0.0); }
