#pragma once

#include <QString>
#include <cmath>
#include <initializer_list>
#include <optional>

// Money and quantities are finite: the state document cannot hold anything else.
inline bool isPositiveNumber(double value) { return std::isfinite(value) && value > 0.0; }
// The refusal of a number that is not finite where no more particular text applies.
inline const QString kInvalidNumberText = QStringLiteral("Geçerli bir sayı girin.");

// The largest amount of money or quantity taken, in either sign: beyond any clinic's figure, and small enough that
// totals of many records stay exact to the kuruş and never overflow.
inline constexpr double kMaxAmount = 1e12;
inline const QString kAmountTooLargeText = QStringLiteral("Tutar ve miktarlar en fazla 1.000.000.000.000 olabilir.");

// A number typed in a money or quantity field.
struct TypedNumber {
    // None for text that is refused, and for blank text where the field gave no value for it.
    std::optional<double> value;
    // The text is a number beyond kMaxAmount.
    bool tooLarge = false;
    // What the field says when it takes no value: the bound's text for a number beyond it, else its own.
    QString refusal(const QString &fieldText) const { return tooLarge ? kAmountTooLargeText : fieldText; }
};

// The one reading of typed amounts and quantities, after trimming: an optional sign, then
//  - digits with an optional "," and decimals: "1250", "1250,5", ",5";
//  - groups of three digits after "." or a blank, the first group 1-3 digits without a leading 0, with an
//    optional "," and decimals: "10.000", "1.250.000", "1.250,50", "1 250";
//  - digits, "." and one or two decimals, without a comma: "1100.00", "12.5" (the form of older fields).
// Anything else ("1.2500", "1,250.50", "0.500", "12 TL", "1e3") is refused, and so is a value beyond kMaxAmount.
// Blank text gives `blank`, or no value when the field gives none.
TypedNumber readTypedNumber(const QString &text, std::optional<double> blank = std::nullopt);

// What a money field is filled with: the display form with two decimals ("1.250,50"), which reads back.
QString amountFieldText(double amount);
// What a quantity or rate field is filled with: whole numbers without decimals ("1.500"), others with two ("2,50").
QString quantityFieldText(double quantity);

// The store's check of an amount or quantity it is given: none when finite and within kMaxAmount either way,
// else the refusal (kInvalidNumberText, kAmountTooLargeText).
std::optional<QString> amountRefusal(double value);
// The first refusal among the values.
std::optional<QString> amountRefusal(std::initializer_list<double> values);
