#include "core/rules/formatters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxFractionDigits = 20;

// The largest double has 309 integer digits; with 20 decimals, 102 group marks, a sign and " TL" it still fits.
constexpr std::size_t kTextCapacity = 512;
using TextBuffer = std::array<char, kTextCapacity>;

char *appendText(char *out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Writes the grouped Turkish form of value at out and returns the end.
char *writeDecimal(char *out, double value, int fractionDigits) {
    fractionDigits = std::clamp(fractionDigits, 0, kMaxFractionDigits);
    if (std::isnan(value)) return appendText(out, "NaN");
    if (std::isinf(value)) return appendText(out, value < 0 ? "-Infinity" : "Infinity");

    const double magnitude = value == 0.0 ? 0.0 : std::fabs(value);

    // to_chars rounds an exact tie to even, but money rounds halves up. The exact value is a tie only when it
    // has exactly fractionDigits + 1 decimals ending in 5, that is when magnitude * 2^(fractionDigits + 1) is
    // an odd integer; that text is then exact and the last step of rounding is done here.
    const bool tie = std::fmod(std::ldexp(magnitude, fractionDigits + 1), 2.0) == 1.0;

    TextBuffer digits;
    char *const first = digits.data() + 1;  // room for a carry out of the leading digit
    char *start = first;
    char *end = std::to_chars(first, digits.data() + digits.size(), magnitude, std::chars_format::fixed,
                              tie ? fractionDigits + 1 : fractionDigits)
                    .ptr;
    if (tie) {
        --end;  // the final 5
        bool carry = true;
        for (char *p = end; carry && p != first;) {
            --p;
            if (*p == '.') continue;
            if (*p == '9') {
                *p = '0';
            } else {
                ++*p;
                carry = false;
            }
        }
        if (carry) *--start = '1';
    }

    char *const point = std::find(start, end, '.');
    if (value < 0) *out++ = '-';  // from the unrounded value: -0.004 shows as "-0,00"
    const std::ptrdiff_t integerDigits = point - start;
    for (std::ptrdiff_t i = 0; i < integerDigits; ++i) {
        if (i > 0 && (integerDigits - i) % 3 == 0) *out++ = '.';
        *out++ = start[i];
    }
    if (fractionDigits > 0) {
        *out++ = ',';
        out = std::copy(point + 1, point + 1 + fractionDigits, out);
    }
    return out;
}

QString toQString(const char *begin, const char *end) {
    return QString::fromLatin1(begin, static_cast<qsizetype>(end - begin));
}

char *writeTwoDigits(char *out, int value) {
    if (value >= 0 && value < 10) *out++ = '0';
    return std::to_chars(out, out + 12, value).ptr;
}

char *writeDate(char *out, const LocalDateTime &dateTime) {
    out = writeTwoDigits(out, dateTime.day());
    *out++ = '.';
    out = writeTwoDigits(out, dateTime.month());
    *out++ = '.';
    return std::to_chars(out, out + 12, dateTime.year()).ptr;
}

char *writeTime(char *out, const LocalDateTime &dateTime) {
    out = writeTwoDigits(out, dateTime.hour());
    *out++ = ':';
    return writeTwoDigits(out, dateTime.minute());
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i])) ++i;
    return i;
}

// Reads [+-]?(digits[.digits?] | .digits)([eE][+-]?digits)? and nothing else: no "inf", "nan" or hex forms.
std::optional<double> readPlainDecimal(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;

    const std::size_t integerStart = i;
    i = skipDigits(text, i);
    const std::size_t integerEnd = i;
    std::size_t fractionStart = i;
    std::size_t fractionEnd = i;
    if (i < text.size() && text[i] == '.') {
        fractionStart = i + 1;
        i = fractionEnd = skipDigits(text, fractionStart);
    }
    if (integerEnd == integerStart && fractionEnd == fractionStart) return std::nullopt;

    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negativeExponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000L);
        }
        if (i == exponentStart) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    // from_chars takes a leading '-' but not '+'.
    const char *const begin = text.data() + (text[0] == '+' ? 1 : 0);
    const char *const end = text.data() + text.size();
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == end) {
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (result.ec != std::errc::result_out_of_range) return std::nullopt;

    // Out of range is either an overflow, which is no number, or an underflow, which reads as zero. The two lie
    // over 600 decades apart, so the position of the first significant digit tells them apart.
    long leadingPosition = 0;
    const std::size_t firstNonZero = text.find_first_not_of('0', integerStart);
    if (firstNonZero < integerEnd) {
        leadingPosition = static_cast<long>(integerEnd - firstNonZero) - 1;
    } else {
        const std::size_t fractionNonZero = text.find_first_not_of('0', fractionStart);
        leadingPosition = -static_cast<long>(fractionNonZero - fractionStart) - 1;
    }
    if (leadingPosition + exponent > 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
}

}  // namespace

QString money(double amount) {
    TextBuffer buffer;
    char *end = writeDecimal(buffer.data(), amount, 2);
    end = appendText(end, " TL");
    return toQString(buffer.data(), end);
}

QString formatDecimal(double value, int fractionDigits) {
    TextBuffer buffer;
    return toQString(buffer.data(), writeDecimal(buffer.data(), value, fractionDigits));
}

QString quantityText(double quantity) { return formatDecimal(quantity, std::fmod(quantity, 1.0) == 0.0 ? 0 : 2); }

QString twoDigits(int value) {
    std::array<char, 16> buffer;
    return toQString(buffer.data(), writeTwoDigits(buffer.data(), value));
}

QString formatDate(const LocalDateTime &dateTime) {
    std::array<char, 48> buffer;
    return toQString(buffer.data(), writeDate(buffer.data(), dateTime));
}

QString formatTime(const LocalDateTime &dateTime) {
    std::array<char, 32> buffer;
    return toQString(buffer.data(), writeTime(buffer.data(), dateTime));
}

QString formatDateTime(const LocalDateTime &dateTime) {
    std::array<char, 80> buffer;
    char *end = writeDate(buffer.data(), dateTime);
    *end++ = ' ';
    return toQString(buffer.data(), writeTime(end, dateTime));
}

std::optional<double> parseLocalizedDecimal(const QString &text) {
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    while (begin != end && begin->isSpace()) ++begin;
    while (end != begin && (end - 1)->isSpace()) --end;
    if (begin == end) return 0.0;

    std::string plain;
    plain.reserve(static_cast<std::size_t>(end - begin));
    for (const QChar *c = begin; c != end; ++c) {
        const char16_t unit = c->unicode();
        if (unit == u' ') continue;
        if (unit > 0x7F) return std::nullopt;  // no number has other characters
        plain.push_back(static_cast<char>(unit));
    }

    const std::size_t lastComma = plain.rfind(',');
    const std::size_t lastDot = plain.rfind('.');
    if (lastComma != std::string::npos && lastDot != std::string::npos) {
        if (lastDot < lastComma) {
            std::erase(plain, '.');
            std::replace(plain.begin(), plain.end(), ',', '.');
        } else {
            std::erase(plain, ',');
        }
    } else if (lastComma != std::string::npos) {
        std::replace(plain.begin(), plain.end(), ',', '.');
    }
    return readPlainDecimal(plain);
}
