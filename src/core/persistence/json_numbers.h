#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one bound on every number the program reads, from the cloud or from its own files: finite and within
// ±1e15 (far beyond any amount, quantity or measure it keeps). A number past it (1e20, 1e308 written out in
// 309 digits, 2e19) would be read as something else or not at all, and one such value must not stop the
// reading of everything around it. A number too small for a double (1e-400, 4.9e-324) is within it: it reads
// as the nearest double, 0 where it underflows, as other JSON readers take it.
namespace jsonnumbers {

inline constexpr double kLargestNumber = 1e15;

// What takes a refused number's place: a text no stored text holds (U+0000 is never stored), so a reader
// sees a value of the wrong kind and the record holding it can be told.
inline constexpr std::string_view kRefusedMark = "\"\\u0000\"";

// Whether the number text (a JSON number) reads within the bound (an underflow does); false for one that does
// not read.
bool withinBound(std::string_view number);

// Whether a number token (digits, signs, point and exponent, as the text holds it) is one that
// refuseUnboundedNumbers replaces: it reads as a number, but not within the bound.
bool isRefusedNumber(std::string_view token);
// Whether a number that refuseUnboundedNumbers replaces starts at `at` of the JSON text.
bool refusedNumberAt(std::string_view json, std::size_t at);

// The JSON text with every number outside the bound replaced by `replacement`, and how many were; none when
// every number is within it (the usual case: the text is only scanned). Texts are left as they are; a text that
// is no JSON is scanned all the same and left to its parser.
// `counterKey` names a member of the top object that is a counter, not a measure: it is left to its own reading.
std::optional<std::string> refuseUnboundedNumbers(std::string_view json, int *refused = nullptr,
                                                  std::string_view replacement = kRefusedMark,
                                                  std::string_view counterKey = {});

// Whether a (minified) JSON text holds a refused number's mark: an escape of U+0000, which no stored text holds
// (the program never stores it, and the cloud's database refuses it).
bool holdsRefusedNumber(std::string_view json);

}  // namespace jsonnumbers
