#include "core/rules/formatters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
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

QString trimmedDecimal(double value, int maxFractionDigits) {
    QString text = formatDecimal(value, maxFractionDigits);
    if (text.contains(u',')) {
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u',')) text.chop(1);
    }
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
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
