#pragma once

// Reading single records from JSON text in tests, with the fallback ids and "now" fixed.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/persistence/record_json.h"

namespace testjson {

// "Now" of every read made by a Reader.
inline const LocalDateTime kReadNow(2026, 3, 7, 9);

// A fallback id that shows its prefix and the sequence number it drew: "customer#100".
inline QString fixedId(const char *prefix, std::int64_t sequence) {
    return QString::fromLatin1(prefix) + QLatin1Char('#') + QString::number(sequence);
}

struct Reader {
    std::int64_t sequence = 100;
    simdjson::dom::parser parser;

    // A context that draws from this reader's sequence.
    recordjson::ReadContext context() { return recordjson::ReadContext(sequence, fixedId, kReadNow); }
    // The parsed value stays valid until the next parse.
    JsonValue parse(std::string_view json) { return JsonValue(parser.parse(json).value()); }

    template <class T>
    T read(std::string_view json) {
        recordjson::ReadContext ctx = context();
        const JsonValue root = parse(json);
        T record{};
        recordjson::readRecord(record, root, ctx);
        return record;
    }
    // The stored form of what the reader made of json.
    template <class T>
    std::string reread(std::string_view json) {
        return recordjson::recordText(read<T>(json));
    }
};

// Write, read back, write again: the record must be kept and both texts equal.
// Answers how many sequence numbers the read drew.
template <class T>
std::int64_t expectRoundTrip(const T &record, std::string_view label = {}) {
    SCOPED_TRACE(std::string(label));
    const std::string text = recordjson::recordText(record);
    Reader reader;
    const T back = reader.read<T>(text);
    EXPECT_TRUE(recordjson::keptAfterRead(back));
    EXPECT_EQ(recordjson::recordText(back), text);
    return reader.sequence - 100;
}

}  // namespace testjson
