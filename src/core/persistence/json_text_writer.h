#pragma once

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/platform.h"
#include "core/records/local_date_time.h"

// What a stored text may hold, for the state document and the cloud alike: no U+0000 (the cloud's
// database refuses it in any text, so one such text would stop every upload) and no lone surrogate
// (it has no UTF-8 form, and the reader refuses its escape). The writer drops U+0000 and writes a lone
// surrogate as U+FFFD; storableJsonText does the same to the escapes of a document before it is read.
// Every text the program stores passes one of the two, so no form field can store either.

// The document with every "\u0000" escape taken out and every escape of a lone surrogate made
// "\ufffd"; none when it holds neither (the usual case: the text is only scanned).
std::optional<std::string> storableJsonText(std::string_view json);

// Writes compact JSON text directly, in the number and text forms of the stored documents:
// integers in decimal, reals always with a fraction or an exponent (10.0, 1e+21), texts with
// only the escapes JSON needs (no "\/", non-ASCII kept as UTF-8) and under the rule above.
class JsonTextWriter {
public:
    explicit JsonTextWriter(std::size_t reserve = 0) {
        buf_.reserve(reserve < 256 ? 256 : reserve);
        platform::adviseLargePages(buf_.data(), buf_.capacity());  // a whole document's buffer is fresh memory
        buf_.resize(buf_.capacity());
    }
    // Writes into a buffer kept from an earlier document: its pages are already there.
    JsonTextWriter(std::string &&buffer, std::size_t reserve) : buf_(std::move(buffer)) {
        if (buf_.capacity() < reserve) {
            buf_.reserve(reserve);
            platform::adviseLargePages(buf_.data(), buf_.capacity());
        }
        buf_.resize(std::max<std::size_t>({reserve, buf_.capacity(), 256}));
    }

    void beginObject() {
        separate();
        put('{');
        first_ = true;
    }
    void endObject() {
        put('}');
        first_ = false;
    }
    void beginArray() {
        separate();
        put('[');
        first_ = true;
    }
    void endArray() {
        put(']');
        first_ = false;
    }
    // Keys are the program's own ASCII names and need no escaping.
    void key(std::string_view name) {
        separate();
        char *o = reserve(name.size() + 3);
        *o++ = '"';
        std::memcpy(o, name.data(), name.size());
        o += name.size();
        *o++ = '"';
        *o++ = ':';
        used_ = static_cast<std::size_t>(o - buf_.data());
        first_ = true;  // the value follows without a comma
    }

    // A key from data, escaped like any text.
    void keyText(const QString &name) {
        separate();
        writeEscaped(name);
        put(':');
        first_ = true;
    }
    // A text known to need no escaping (enum names, date-times).
    void asciiString(std::string_view text) {
        separate();
        char *o = reserve(text.size() + 2);
        *o++ = '"';
        std::memcpy(o, text.data(), text.size());
        o[text.size()] = '"';
        used_ += text.size() + 2;
    }

    void dateTime(const LocalDateTime &value) {
        separate();
        char *o = reserve(36);
        *o++ = '"';
        o = value.writeIso(o);
        *o++ = '"';
        used_ = static_cast<std::size_t>(o - buf_.data());
    }

    void null() {
        separate();
        append("null");
    }
    void boolean(bool value) {
        separate();
        append(value ? std::string_view("true") : std::string_view("false"));
    }
    void integer(std::int64_t value);
    void real(double value);
    void string(const QString &value);
    void string(std::string_view utf8);
    // A large UTF-8 text (a whole document inside a backup envelope), escaped byte by byte without
    // a UTF-16 copy; the text must be valid UTF-8.
    void utf8Text(std::string_view utf8);
    // The same escaping, without quotes, appended to `out`: a long text written in pieces.
    static void appendEscapedUtf8(std::string &out, std::string_view utf8);
    // Inserts text that is already JSON.
    void raw(std::string_view json) {
        separate();
        append(json);
    }

    std::string_view text() const { return std::string_view(buf_.data(), used_); }
    std::string take() {
        buf_.resize(used_);
        used_ = 0;
        return std::move(buf_);
    }

    // The text form of a real as the stored documents write it ("10.0", "0.1", "1e-7", "1e+21").
    static std::string realText(double value);

private:
    void separate() {
        if (!first_) put(',');
        first_ = false;
    }
    // Room for n more bytes; the buffer's size runs ahead of what is used, so nothing is filled twice.
    char *reserve(std::size_t n) {
        if (used_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, used_ + n));
        return buf_.data() + used_;
    }
    void put(char c) {
        *reserve(1) = c;
        ++used_;
    }
    void append(std::string_view s) {
        std::memcpy(reserve(s.size()), s.data(), s.size());
        used_ += s.size();
    }
    void writeReal(double value);
    void writeEscaped(const QString &value);

    std::string buf_;
    std::size_t used_ = 0;
    bool first_ = true;
};
