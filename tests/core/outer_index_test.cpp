// The outer index made in pieces must be the parser's first stage over the whole text, kept to the outer
// levels: the same places, the same refusals, wherever the pieces are cut.

#include "core/persistence/outer_index.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <random>

#include "core/persistence/json_numbers.h"

namespace {

// The reference result. When read is false the text was refused and the other members may be half
// filled, so they must not be compared.
struct Expected {
    bool read = false;
    std::vector<std::uint32_t> places;
    std::string characters;
    bool deepNumberRefused = false;
};

// The first stage over the whole text, its places filtered by their depth.
Expected wholeIndex(const std::string &text, std::int32_t levels) {
    Expected out;
    std::unique_ptr<simdjson::internal::dom_parser_implementation> stage;
    if (text.empty() || simdjson::get_active_implementation()->create_dom_parser_implementation(
                            text.size(), simdjson::DEFAULT_MAX_DEPTH, stage) != simdjson::SUCCESS)
        return out;
    // The first stage refuses invalid UTF-8, unclosed strings, bare control characters in strings
    // and blank text. It does not check grammar, so text after the root still passes.
    if (stage->stage1(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(),
                      simdjson::stage1_mode::regular) != simdjson::SUCCESS)
        return out;
    std::int32_t depth = 0;
    for (std::uint32_t i = 0; i < stage->n_structural_indexes; ++i) {
        const std::uint32_t at = stage->structural_indexes[i];
        const char c = text[at];
        const std::int32_t before = depth;
        depth += (c == '{' || c == '[') - (c == '}' || c == ']');
        if (depth < 0) return out;
        // Taking the smaller depth keeps both brackets of a container that opens at the limit.
        // With levels 2, the inner brace of {"a":[{"x":1}]} goes from 2 to 3 and its partner from
        // 3 to 2, so both are kept, while "x", the colon and 1 at depth 3 are dropped.
        if (std::min(before, depth) <= levels) {
            out.places.push_back(at);
            out.characters.push_back(c);
        } else if (jsonnumbers::refusedNumberAt(text, at)) {
            // Only numbers below the kept levels raise this flag; a refused number further out is
            // simply listed as a place.
            out.deepNumberRefused = true;
        }
    }
    out.read = true;
    return out;
}

// Compares one text at one piece size. A failed ASSERT leaves only this helper, so the calling
// test goes on with its next case.
void expectSameIndex(const std::string &text, std::size_t pieceSize, const std::string &what) {
    const Expected expected = wholeIndex(text, 2);
    OuterIndexer indexer(pieceSize);
    const std::optional<OuterIndex> index = indexer.index(text, 2);
    ASSERT_EQ(index.has_value(), expected.read) << what << " pieces of " << pieceSize;
    // Both sides refused the text, so there is no index to compare.
    if (!index) return;
    EXPECT_EQ(std::vector<std::uint32_t>(index->places.get(), index->places.get() + index->count), expected.places)
        << what << " pieces of " << pieceSize;
    EXPECT_EQ(std::string(index->characters.get(), index->count), expected.characters) << what;
    EXPECT_EQ(index->deepNumberRefused, expected.deepNumberRefused) << what << " pieces of " << pieceSize;
}

// Sorting by name matters: one random generator runs through all seeds, so their order decides
// which changes each of them gets.
std::vector<std::string> seedTexts() {
    std::vector<std::string> texts;
    const QDir seeds(QStringLiteral(VORLA_STATE_SEEDS_DIR));
    for (const QString &name : seeds.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(seeds.filePath(name));
        if (file.open(QIODevice::ReadOnly)) texts.push_back(file.readAll().toStdString());
    }
    return texts;
}

}  // namespace

TEST(OuterIndex, PiecesGiveTheWholeTextsIndex) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"records", R"({"a":[{"x":1,"y":[2,{"z":3}]},{"x":"}\"{"},7,"t"],"b":{"c":[1,2]},"d":"x\\"})"},
        {"escapes before quotes", R"({"k":["a\\\"b\\\\","\\\\\\\"]\"",{"q":"\\"}]})"},
        {"a refused number deep", R"({"a":[{"n":1e300}],"sequence":99999999999999999999})"},
        {"a refused number outside", R"({"n":1e300,"a":[1]})"},
        {"a string never closed", R"({"a":[{"x":"open}]})"},
        {"a closing bracket too many", R"({"a":[1]}]],"b":{}})"},
        {"text after the root", R"({"a":[1]} {"b":2})"},
        {"not an object", R"([{"a":1},{"b":[2,3]}])"},
        {"a control character in a string", std::string("{\"a\":[\"x\ty\"]}")},
        {"not UTF-8", std::string("{\"a\":[\"\xC3\x28\"]}")},
        {"blank", "   "},
        {"scalars at the cut", R"({"a":[12345,true,null,-0.5e3,"x"],"b":123456})"},
    };
    // Size 1 asks for a cut after every byte, and 4096 is longer than all of these texts. With
    // size 3 the number 12345 spans pieces and must still give one place, at its first digit.
    for (const auto &[what, text] : cases)
        for (std::size_t pieceSize : {1, 3, 7, 64, 4096}) expectSameIndex(text, pieceSize, what);
}

// The seed documents and random changes of them: quotes, backslashes and brackets put in or taken out move
// where strings open and close across the cuts.
TEST(OuterIndex, ChangedSeedsGiveTheWholeTextsIndex) {
    // The fixed seed repeats the same changes on each run, so a failure can be reproduced.
    std::mt19937 random(58);
    const std::string inserts = "\"\\{}[],:1e999 ";
    for (const std::string &seed : seedTexts()) {
        for (std::size_t pieceSize : {5, 61, 997}) expectSameIndex(seed, pieceSize, "seed");
        for (int round = 0; round < 40; ++round) {
            std::string text = seed;
            const int changes = 1 + int(random() % 4);
            // Erasing can use up a very short text, and the remainder by its size below needs at
            // least one character.
            for (int c = 0; c < changes && !text.empty(); ++c) {
                const std::size_t at = random() % text.size();
                if (random() % 3 == 0)
                    text.erase(at, 1);
                else
                    text.insert(at, 1, inserts[random() % inserts.size()]);
            }
            // Piece sizes run from 17 to 316, so the cuts fall differently from round to round.
            expectSameIndex(text, 17 + random() % 300, "changed seed");
        }
    }
}
