#include "core/persistence/json_text_writer.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void JsonTextWriter::integer(std::int64_t value) {
    separate();
    char *o = reserve(24);
    used_ = static_cast<std::size_t>(std::to_chars(o, o + 24, value).ptr - buf_.data());
}

void JsonTextWriter::real(double value) {
    separate();
    writeReal(value);
}

std::string JsonTextWriter::realText(double value) {
    JsonTextWriter writer(32);
    writer.writeReal(value);
    return writer.take();
}

namespace {

// A fixed buffer with the few std::string members the real formatting uses.
struct SmallText {
    char data[48];
    std::size_t size = 0;
    void push_back(char c) { data[size++] = c; }
    void append(const char *s, std::size_t n) {
        std::memcpy(data + size, s, n);
        size += n;
    }
    void append(const char *s, const char *end) { append(s, static_cast<std::size_t>(end - s)); }
    void append(std::size_t n, char c) {
        std::memset(data + size, c, n);
        size += n;
    }
};

}  // namespace

void JsonTextWriter::writeReal(double value) {
    SmallText out;
    // A non-finite number has no JSON form; null reads back as the field's fallback, where an
    // exception here would stop every later save.
    if (!std::isfinite(value)) {
        append("null");
        return;
    }
    if (value == 0) {
        append(std::signbit(value) ? "-0.0" : "0.0");
        return;
    }
    // Shortest digits that read back to the same double, then the ECMAScript layout.
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const std::size_t ePos = sci.find('e');
    char digits[24];
    int k = 0;
    for (std::size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.') digits[k++] = sci[i];
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int n = exponent + 1;  // position of the decimal point relative to the digits
    if (k <= n && n <= 21) {
        out.append(digits, static_cast<std::size_t>(k));
        out.append(static_cast<std::size_t>(n - k), '0');
        out.append(".0", std::size_t{2});
    } else if (0 < n && n <= 21) {
        out.append(digits, static_cast<std::size_t>(n));
        out.push_back('.');
        out.append(digits + n, static_cast<std::size_t>(k - n));
    } else if (-6 < n && n <= 0) {
        out.append("0.", std::size_t{2});
        out.append(static_cast<std::size_t>(-n), '0');
        out.append(digits, static_cast<std::size_t>(k));
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits + 1, static_cast<std::size_t>(k - 1));
        }
        out.push_back('e');
        out.push_back(n - 1 < 0 ? '-' : '+');
        char expBuf[8];
        auto expResult = std::to_chars(expBuf, expBuf + sizeof expBuf, std::abs(n - 1));
        out.append(expBuf, expResult.ptr);
    }
    append(std::string_view(out.data, out.size));
}

void JsonTextWriter::string(const QString &value) {
    separate();
    writeEscaped(value);
}

void JsonTextWriter::string(std::string_view utf8) {
    separate();
    writeEscaped(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

namespace {

// The escape of a quote, a backslash or a control character.
char *escapeAscii(char *o, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    *o++ = '\\';
    switch (c) {
        case '"':
            *o++ = '"';
            break;
        case '\\':
            *o++ = '\\';
            break;
        case '\b':
            *o++ = 'b';
            break;
        case '\f':
            *o++ = 'f';
            break;
        case '\n':
            *o++ = 'n';
            break;
        case '\r':
            *o++ = 'r';
            break;
        case '\t':
            *o++ = 't';
            break;
        default:
            *o++ = 'u';
            *o++ = '0';
            *o++ = '0';
            *o++ = kHex[c >> 4];
            *o++ = kHex[c & 0xF];
    }
    return o;
}

bool specialByte(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

std::size_t escapedUtf8Size(std::string_view utf8) {
    std::size_t extra = 0;
    for (const char c : utf8)
        if (specialByte(static_cast<unsigned char>(c))) extra += 5;  // at most \u00XX
    return utf8.size() + extra;
}

// Byte by byte: only ASCII needs escaping, so the text may be cut anywhere between calls.
char *escapeUtf8(char *o, std::string_view utf8) {
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    while (p < end) {
        const char *run = p;
        while (p < end && !specialByte(static_cast<unsigned char>(*p))) ++p;
        std::memcpy(o, run, static_cast<std::size_t>(p - run));
        o += p - run;
        if (p == end) break;
        o = escapeAscii(o, static_cast<unsigned char>(*p++));
    }
    return o;
}

}  // namespace

void JsonTextWriter::utf8Text(std::string_view utf8) {
    separate();
    char *o = reserve(escapedUtf8Size(utf8) + 2);
    *o++ = '"';
    o = escapeUtf8(o, utf8);
    *o++ = '"';
    used_ = static_cast<std::size_t>(o - buf_.data());
}

void JsonTextWriter::appendEscapedUtf8(std::string &out, std::string_view utf8) {
    const std::size_t start = out.size();
    out.resize(start + escapedUtf8Size(utf8));
    char *const end = escapeUtf8(out.data() + start, utf8);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

void JsonTextWriter::writeEscaped(const QString &value) {
    // Not utf16(): it copies a literal's or an empty text's data to terminate it, at every save.
    const char16_t *p = reinterpret_cast<const char16_t *>(value.constData());
    const qsizetype n = value.size();
    // Worst case: every unit becomes \uXXXX.
    char *o = reserve(2 + static_cast<std::size_t>(n) * 6);
    *o++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
#if defined(__SSE2__)
        // Eight units at a time while they are ASCII that needs no escape, the bulk of the texts. The
        // eight bytes are stored whole; those past a unit that needs more are written over next.
        while (i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_subs_epu16(v, _mm_set1_epi16(0x7F)),   // above ASCII
                             _mm_subs_epu16(_mm_set1_epi16(0x20), v)),  // control
                _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))));
            const int plain = _mm_movemask_epi8(_mm_cmpeq_epi16(special, _mm_setzero_si128()));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(v, v));
            const int run = plain == 0xFFFF ? 8 : std::countr_one(static_cast<unsigned>(plain)) / 2;
            o += run;
            i += run;
            if (run < 8) break;
        }
        if (i == n) break;
#endif
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *o++ = static_cast<char>(c);
                continue;
            }
            if (c == 0) continue;  // never stored (see the header)
            o = escapeAscii(o, static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate: U+FFFD in its place (see the header).
            *o++ = '\xEF';
            *o++ = '\xBF';
            *o++ = '\xBD';
        } else {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *o++ = '"';
    used_ = static_cast<std::size_t>(o - buf_.data());
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the escape "\uXXXX" at `p`, or -1 when there is none.
int escapedUnit(const char *p, const char *end) {
    if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return -1;
    int unit = 0;
    for (int i = 2; i < 6; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

}  // namespace

std::optional<std::string> storableJsonText(std::string_view json) {
    const char *const end = json.data() + json.size();
    const char *p = json.data();
    const char *copied = p;  // what lies before is in `out` already
    std::optional<std::string> out;
    // Escape by escape: a backslash outside a text is no JSON, and the parser refuses it anyway.
    while ((p = static_cast<const char *>(std::memchr(p, '\\', static_cast<std::size_t>(end - p))))) {
        const int unit = escapedUnit(p, end);
        if (unit < 0) {
            p += 2;  // "\n", "\\", "\"" and the like, or a broken escape left to the parser
            if (p >= end) break;
            continue;
        }
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        if (high) {
            const int next = escapedUnit(p + 6, end);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                p += 12;  // a pair
                continue;
            }
        }
        if (unit != 0 && !high && (unit < 0xDC00 || unit > 0xDFFF)) {
            p += 6;
            continue;
        }
        if (!out) {
            out.emplace();
            out->reserve(json.size());
        }
        out->append(copied, p);
        if (unit != 0) out->append("\\ufffd");
        p += 6;
        copied = p;
    }
    if (out) out->append(copied, end);
    return out;
}
