#include "core/persistence/json_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace jsonnumbers {

namespace {

bool isNumberStart(char c) { return c == '-' || (c >= '0' && c <= '9'); }
bool isNumberPart(char c) { return isNumberStart(c) || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The position of the quote that ends the text starting at `from` (the size when none does). Texts are most of
// a document: they are skipped a quote at a time.
std::size_t textEnd(std::string_view json, std::size_t from) {
    while (from < json.size()) {
        const void *found = std::memchr(json.data() + from, '"', json.size() - from);
        if (!found) return json.size();
        const std::size_t quote = static_cast<std::size_t>(static_cast<const char *>(found) - json.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > from && json[quote - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote;
        from = quote + 1;
    }
    return json.size();
}

// Whether a number token that reads out of range lies below every double rather than above: its first
// significant digit stands after the decimal point, the exponent counted in. Such a number reads as the
// nearest double (0 where it underflows), as every JSON reader takes it; whether the library calls a
// subnormal result out of range differs between libraries.
bool underflows(std::string_view token) {
    std::size_t i = token.empty() || token[0] != '-' ? 0 : 1;
    std::int64_t order = 0;  // the power of ten of the first significant digit, before the exponent
    bool significant = false;
    std::int64_t integerDigits = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        if (token[i] != '0' && !significant) significant = true;
        if (significant) ++integerDigits;
    }
    if (significant) order = integerDigits - 1;
    if (i < token.size() && token[i] == '.') {
        std::int64_t place = 0;
        for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
            --place;
            if (!significant && token[i] != '0') {
                significant = true;
                order = place;
            }
        }
    }
    if (!significant) return true;  // zero, however it is written
    std::int64_t exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negative = i < token.size() && token[i] == '-';
        if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
        // Saturated: an exponent of a thousand digits is as far as one of ten.
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (token[i] - '0'), std::int64_t(1) << 40);
        if (negative) exponent = -exponent;
    }
    return order + exponent < 0;
}

}  // namespace

bool withinBound(std::string_view number) {
    double value = 0;
    const char *end = number.data() + number.size();
    const auto [ptr, error] = std::from_chars(number.data(), end, value);
    if (ptr != end) return false;
    if (error == std::errc::result_out_of_range) return underflows(number);
    if (error != std::errc()) return false;
    return std::isfinite(value) && std::fabs(value) <= kLargestNumber;
}

bool isRefusedNumber(std::string_view token) {
    // A token that reads as no number at all is left to the parser, which refuses the text as before.
    double ignored = 0;
    const auto [ptr, error] = std::from_chars(token.data(), token.data() + token.size(), ignored);
    const bool readable =
        ptr == token.data() + token.size() && (error == std::errc() || error == std::errc::result_out_of_range);
    return readable && !withinBound(token);
}

bool refusedNumberAt(std::string_view json, std::size_t at) {
    if (at >= json.size() || !isNumberStart(json[at])) return false;
    std::size_t end = at + 1;
    int digits = json[at] == '-' ? 0 : 1;
    bool plain = true;  // digits and points only
    for (; end < json.size() && isNumberPart(json[end]); ++end) {
        if (json[end] >= '0' && json[end] <= '9')
            ++digits;
        else if (json[end] != '.')
            plain = false;
    }
    // Fifteen digits without an exponent stay below the bound whatever their form.
    if (plain && digits <= 15) return false;
    return isRefusedNumber(json.substr(at, end - at));
}

std::optional<std::string> refuseUnboundedNumbers(std::string_view json, int *refused, std::string_view replacement,
                                                  std::string_view counterKey) {
    std::optional<std::string> out;
    int count = 0;
    std::size_t copied = 0;  // json[0, copied) is in `out` already
    int depth = 0;
    std::string_view lastText;  // the last text read, a member's name when a ":" follows it
    bool counterNext = false;   // the next value is the top object's counter
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            const std::size_t end = textEnd(json, i + 1);
            lastText = json.substr(i + 1, end - i - 1);
            i = end;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        if (c == ':') counterNext = depth == 1 && !counterKey.empty() && lastText == counterKey;
        if (c == ',') counterNext = false;
        if (!isNumberStart(c)) continue;
        std::size_t end = i + 1;
        while (end < json.size() && isNumberPart(json[end])) ++end;
        if (!counterNext && isRefusedNumber(json.substr(i, end - i))) {
            if (!out) {
                out.emplace();
                out->reserve(json.size());
            }
            out->append(json.substr(copied, i - copied));
            out->append(replacement);
            copied = end;
            ++count;
        }
        i = end - 1;
    }
    if (out) out->append(json.substr(copied));
    if (refused) *refused = count;
    return out;
}

bool holdsRefusedNumber(std::string_view json) {
    if (json.find('\0') != std::string_view::npos) return true;
    // An escape of U+0000, not the text "\u0000" (its backslash escaped) that someone typed.
    for (std::size_t at = json.find("\\u0000"); at != std::string_view::npos; at = json.find("\\u0000", at + 1)) {
        std::size_t backslashes = 1;
        while (at >= backslashes && json[at - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 1) return true;
    }
    return false;
}

}  // namespace jsonnumbers
