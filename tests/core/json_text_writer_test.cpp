#include "core/persistence/json_text_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(JsonTextWriter, RealsAlwaysShowTheirRealForm) {
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {
        {10.0, "10.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {38.5, "38.5"},
        {0.1, "0.1"},
        {-4321.5, "-4321.5"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.25e-7, "1.25e-7"},
        {123456789.125, "123456789.125"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const Case &c : cases) EXPECT_EQ(JsonTextWriter::realText(c.value), c.text) << c.value;
    // No JSON form: written as null so that one bad number cannot stop every later save.
    EXPECT_EQ(JsonTextWriter::realText(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(JsonTextWriter::realText(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonTextWriter, EscapesOnlyWhatJsonNeeds) {
    JsonTextWriter w;
    w.beginArray();
    w.string(QStringLiteral("a\"b\\c/d"));
    w.string(QStringLiteral("\n\t\r\b\f"));
    w.string(QString(QChar(0x01)));
    w.string(QStringLiteral("Kedi İğne çş 🐈"));
    // No stored text holds U+0000 or a lone surrogate (whose escape no reader takes back).
    w.string(QStringLiteral("a") + QChar(0) + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00));
    w.integer(-42);
    w.boolean(false);
    w.null();
    w.endArray();
    EXPECT_EQ(std::string(w.text()),
              "[\"a\\\"b\\\\c/d\",\"\\n\\t\\r\\b\\f\",\"\\u0001\",\"Kedi İğne çş 🐈\",\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\",-42,false,null]");
}

// The same rule for a document read: only real escapes are cleaned.
TEST(JsonTextWriter, StorableJsonTextCleansOnlyRealEscapes) {
    struct Case {
        std::string_view json;
        std::optional<std::string> cleaned;
    };
    const Case cases[] = {
        {R"(["plain \\ \" \n text"])", std::nullopt},
        {R"(["\ud83d\udc08 \u00e7"])", std::nullopt},
        {R"(["\\u0000 \\\\ud800"])", std::nullopt},  // escaped backslashes: text, no escape
        {R"(["a\u0000b","\u0000"])", R"(["ab",""])"},
        {R"(["\uD83D","x\udc08","\ud83d\u0041","\ud83d\ud83d\udc08"])",
         R"(["\ufffd","x\ufffd","\ufffd\u0041","\ufffd\ud83d\udc08"])"},
        {R"(["\\\u0000","\u00","\)", R"(["\\","\u00","\)"},  // broken escapes are left to the parser
    };
    for (const Case &c : cases) EXPECT_EQ(storableJsonText(c.json), c.cleaned) << c.json;
}

TEST(JsonTextWriter, AUtf8TextIsEscapedAsItsUtf16FormWouldBe) {
    // The same texts through both ways: a backup's payload is written byte by byte.
    const std::string texts[] = {"a\"b\\c/d", "\n\t\r\b\f\x01\x1f", "Kedi İğne çş 🐈", "", R"({"k":["v\\n"]})"};
    for (const std::string &text : texts) {
        JsonTextWriter bytes, units;
        bytes.beginArray();
        bytes.utf8Text(text);
        bytes.utf8Text("x");
        bytes.endArray();
        units.beginArray();
        units.string(QString::fromStdString(text));
        units.string(QStringLiteral("x"));
        units.endArray();
        EXPECT_EQ(bytes.text(), units.text()) << text;
    }
}

// Long texts are copied eight units at a time: a unit that needs an escape or more than one byte is
// found at every place of such a run.
TEST(JsonTextWriter, AUnitThatNeedsMoreThanACopyIsFoundAnywhereInALongText) {
    const std::string units[] = {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", " ", "é", "ş", "🐈"};
    for (const std::string &unit : units)
        for (int at = 0; at < 20; ++at) {
            const std::string text = std::string(at, 'a') + unit + std::string(19 - at, 'b');
            JsonTextWriter bytes, utf16;
            bytes.utf8Text(text);
            utf16.string(QString::fromStdString(text));
            EXPECT_EQ(utf16.text(), bytes.text()) << text;
        }
}

TEST(JsonTextWriter, ObjectsSeparateTheirMembers) {
    JsonTextWriter w;
    w.beginObject();
    w.key("a");
    w.beginArray();
    w.endArray();
    w.key("b");
    w.beginObject();
    w.keyText(QStringLiteral("x\"y"));
    w.real(1.0);
    w.endObject();
    w.key("c");
    w.asciiString("inclusive");
    w.endObject();
    EXPECT_EQ(std::string(w.text()), R"({"a":[],"b":{"x\"y":1.0},"c":"inclusive"})");
}
