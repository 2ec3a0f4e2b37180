// Fuzzes the state reader. Every input that reads must give a fix point: the text written after
// the first read, read and written again, gives the same text apart from "sequence" (a start never
// changes, let alone shrinks, what the previous start saved). A valid document (one the program
// wrote, told with its fields in another order or its records moved) must also come through whole:
// every record and field it holds is written back with the same value.
//
// The inputs are mostly the seed documents with values changed inside them (see mutateValue), so
// that the reader's rules and repairs are tried and not only the parser; a share has its syntax broken.
// Built with libFuzzer (clang, -DVORLA_LIBFUZZER=ON) the engine drives LLVMFuzzerTestOneInput through
// the same changes (LLVMFuzzerCustomMutator). Otherwise main() runs a deterministic loop over the seeds:
//   state_reader_fuzz <seed folder> [--runs N] [--seed S]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/store/app_store.h"
#include "support/state_fix_point.h"
#include "support/test_environment.h"

namespace {

struct Harness {
    Harness() {
        static int argc = 1;
        static char name[] = "state_reader_fuzz";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        env = std::make_unique<TestEnvironment>();
        store = std::make_unique<AppStore>();
    }
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<AppStore> store;
};

Harness &harness() {
    static Harness h;
    return h;
}

std::string printable(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

enum class Outcome { refused, fixPoint, failed };

// failed, with the input and both texts on stderr, when the input reads but is no fix point.
Outcome checkOne(const std::string &input) {
    const std::optional<TwoReads> reads = readTwice(*harness().store, input);
    if (!reads) return Outcome::refused;
    if (reads->first == reads->second) return Outcome::fixPoint;
    std::fprintf(stderr, "not a fix point\ninput:  %s\nfirst:  %s\nsecond: %s\n", printable(input).c_str(),
                 reads->first.c_str(), reads->second.c_str());
    return Outcome::failed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (checkOne(std::string(reinterpret_cast<const char *>(data), size)) == Outcome::failed) std::abort();
    return 0;
}

namespace {

using Json = nlohmann::ordered_json;
using Random = std::mt19937_64;

std::size_t below(Random &random, std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); }

template <class T, std::size_t N>
const T &pick(Random &random, const T (&items)[N]) {
    return items[below(random, N)];
}

// A valid document whose values are changed in place. What the tree cannot hold (an escape of U+0000
// or of a lone surrogate, a number beyond a double, a repeated key) goes in as a marker that the
// written text replaces.
class Document {
public:
    explicit Document(Json tree) : tree_(std::move(tree)) {}

    Json &tree() { return tree_; }
    // A marker standing for a whole value, a piece of a text or a key.
    std::string valueMarker(std::string json) { return add("V", std::move(json), true); }
    std::string textMarker(std::string escapes) { return add("T", std::move(escapes), false); }
    std::string keyMarker(const std::string &key) { return add("K", Json(key).dump(), true); }

    std::string text() const {
        std::string out = tree_.dump();
        for (const auto &[marker, replacement] : markers_)
            for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at))
                out.replace(at, marker.size(), replacement), at += replacement.size();
        return out;
    }

private:
    std::string add(const char *kind, std::string replacement, bool quoted) {
        const std::string name = std::string("@@") + kind + std::to_string(markers_.size()) + "@@";
        markers_.emplace_back(quoted ? "\"" + name + "\"" : name, std::move(replacement));
        return name;
    }

    Json tree_;
    std::vector<std::pair<std::string, std::string>> markers_;
};

// Every value of the tree with where it stands.
struct Slot {
    Json *value;
    Json *parent;  // null for the root
    std::size_t index;
    std::string key;
};

void collect(Json &value, Json *parent, std::size_t index, const std::string &key, std::vector<Slot> &out) {
    out.push_back({&value, parent, index, key});
    if (value.is_object()) {
        for (auto &[k, v] : value.items()) collect(v, &value, 0, k, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) collect(value[i], &value, i, {}, out);
    }
}

// A place in a UTF-8 text that does not cut a character.
std::size_t characterBoundary(const std::string &text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

const char *const kEscapes[] = {"\\u0000",        "\\u0000\\u0000",        "\\ud83d",        "\\udc08",
                                "\\udbff\\u0041", "\\ud83d\\ud83d\\udc08", "\\udc08\\ud83d", "\\ud83d\\u0000\\udc08"};
const char *const kNumbers[] = {"1e308",
                                "-1e308",
                                "1e400",
                                "-1e400",
                                "1e-400",
                                "-0.0",
                                "0",
                                "-1",
                                "-250.75",
                                "2.5",
                                "9223372036854775807",
                                "-9223372036854775808",
                                "18446744073709551615",
                                "4503599627370497.5",
                                "1e15"};
const char *const kTexts[] = {"",
                              "   ",
                              "NaN",
                              "Infinity",
                              "-1e400",
                              "12.5",
                              "-3",
                              "true",
                              "null",
                              "2026-02-30T25:61:00",
                              "2026-03-07T09:05:59.123456",
                              "branch-main",
                              "branch-2",
                              "owner",
                              "İşletme sahibi",
                              "Yönetici",
                              "Personel",
                              "pet",
                              "paid",
                              "open",
                              "cancelled",
                              "Nakit",
                              "product",
                              "service",
                              "c1",
                              "p1",
                              "user-owner"};
const char *const kValues[] = {"null",   "true",          "false", "{}", "[]",       "[{}]",
                               "[null]", "{\"id\":null}", "\"\"",  "0",  "[\"x\",7]"};

// One change of a value inside the document: a text with U+0000 or a lone surrogate in it, empty or
// oversize texts, huge, negative and non-finite numbers, a value of another kind, a missing field, a
// repeated record or key, another record's id, fields in another order.
void mutateValue(Document &doc, Random &random) {
    std::vector<Slot> slots;
    collect(doc.tree(), nullptr, 0, {}, slots);
    const Slot slot = slots[below(random, slots.size())];
    Json &value = *slot.value;
    switch (below(random, 10)) {
        case 0:  // an escape inside a text
            if (value.is_string()) {
                std::string text = value.get<std::string>();
                const std::size_t at = characterBoundary(text, below(random, text.size() + 1));
                text.insert(at, doc.textMarker(pick(random, kEscapes)));
                value = text;
                return;
            }
            [[fallthrough]];
        case 1:  // a number at or past the ends of its kind
            value = doc.valueMarker(pick(random, kNumbers));
            return;
        case 2:  // a text the rules read specially, empty or oversize
            if (below(random, 6) == 0) {
                std::string text = value.is_string() ? value.get<std::string>() : std::string("Ayşe ");
                if (text.empty()) text = "ş";
                while (text.size() < 70000) text += text;
                value = text;
            } else {
                value = pick(random, kTexts);
            }
            return;
        case 3:  // a value of another kind
            value = doc.valueMarker(pick(random, kValues));
            return;
        case 4:  // a missing field or element
            if (slot.parent && slot.parent->is_object()) {
                slot.parent->erase(slot.key);
                return;
            }
            if (slot.parent) {
                slot.parent->erase(slot.index);
                return;
            }
            return;
        case 5:  // a repeated record, or a repeated key holding another value
            if (slot.parent && slot.parent->is_array()) {
                const Json copy = value;
                slot.parent->insert(
                    slot.parent->begin() + static_cast<std::ptrdiff_t>(below(random, slot.parent->size() + 1)), copy);
                return;
            }
            if (slot.parent) {
                (*slot.parent)[doc.keyMarker(slot.key)] = doc.valueMarker(pick(random, kValues));
                return;
            }
            return;
        case 6: {  // another record's id, or another value of the document
            std::vector<const Json *> ids;
            for (const Slot &s : slots)
                if (s.key == "id" && s.value->is_string()) ids.push_back(s.value);
            if (slot.key == "id" && !ids.empty()) {
                value = *ids[below(random, ids.size())];
                return;
            }
            const Json other = *slots[below(random, slots.size())].value;
            value = other;
            return;
        }
        case 7:  // the same fields in another order: read by name, not by place
            if (value.is_object() && value.size() > 1) {
                std::vector<std::pair<std::string, Json>> fields;
                for (auto &[k, v] : value.items()) fields.emplace_back(k, v);
                std::swap(fields[below(random, fields.size())], fields[below(random, fields.size())]);
                Json reordered = Json::object();
                for (auto &[k, v] : fields) reordered[k] = std::move(v);
                value = std::move(reordered);
                return;
            }
            [[fallthrough]];
        default:  // the sign or size of a number, or a field's value in a neighbouring record
            if (value.is_number()) {
                const double d = value.get<double>();
                const double changed[] = {-d, d * 1e6, d / 3, std::trunc(d) + 0.5, d - 1};
                value = pick(random, changed);
                return;
            }
            if (value.is_string() && value.get<std::string>().empty()) {
                value = doc.textMarker(pick(random, kEscapes));
                return;
            }
            value = doc.valueMarker(pick(random, kValues));
            return;
    }
}

// Pieces that break the syntax, for the parser's share of the inputs.
const char *const kTokens[] = {"null", "{}", "[]", "\"\"",   "0",    "-1",      "1e309",   "\"x\"",
                               "true", ",",  ":",  "\"id\"", "[{}]", "\\u0000", "\\ud800", "\""};

std::string mutateBytes(std::string text, const std::vector<std::string> &seeds, Random &random) {
    const int steps = 1 + static_cast<int>(below(random, 3));
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = below(random, text.size() + 1);
        switch (below(random, 4)) {
            case 0:  // flip a byte
                if (!text.empty()) text[below(random, text.size())] = static_cast<char>(random());
                break;
            case 1:  // drop a span
                if (!text.empty()) text.erase(below(random, text.size()), 1 + below(random, 16));
                break;
            case 2:  // put in a token
                text.insert(at, kTokens[below(random, std::size(kTokens))]);
                break;
            default: {  // splice in a part of another seed
                const std::string &other = seeds[below(random, seeds.size())];
                if (other.empty()) break;
                text.insert(at, other.substr(below(random, other.size()), 1 + below(random, 64)));
                break;
            }
        }
    }
    return text;
}

// One input from a seed: mostly values changed inside the valid document, so that the reader's rules
// and repairs are what is tried; one in eight with its syntax broken.
std::string mutate(const Json &tree, const std::string &text, const std::vector<std::string> &seeds, Random &random) {
    if (below(random, 8) == 0 || tree.is_discarded()) return mutateBytes(text, seeds, random);
    Document doc(tree);
    const int steps = 1 + static_cast<int>(below(random, 4));
    for (int i = 0; i < steps; ++i) mutateValue(doc, random);
    return doc.text();
}

// Where `written` lost or changed something of `valid`: every record (by its id, else by its place) and
// every field of the valid document must come back with the same value; numbers compare as numbers
// (10 and 10.0 are one value). Empty when all of it survived.
std::string lostPart(const Json &valid, const Json &written, const std::string &where) {
    if (valid.is_number() && written.is_number())
        return valid.get<double>() == written.get<double>() ? std::string() : where + ": " + written.dump();
    if (valid.is_object()) {
        if (!written.is_object()) return where + ": no longer an object";
        for (const auto &[key, value] : valid.items()) {
            if (key == "sequence") continue;  // the one number a read moves on
            if (!written.contains(key)) return where + "." + key + ": dropped";
            std::string lost = lostPart(value, written[key], where + "." + key);
            if (!lost.empty()) return lost;
        }
        return {};
    }
    if (valid.is_array()) {
        if (!written.is_array()) return where + ": no longer a list";
        for (std::size_t i = 0; i < valid.size(); ++i) {
            const Json &element = valid[i];
            const Json *match = i < written.size() ? &written[i] : nullptr;
            if (element.is_object() && element.contains("id")) {
                match = nullptr;
                for (const Json &candidate : written)
                    if (candidate.is_object() && candidate.contains("id") && candidate["id"] == element["id"])
                        match = &candidate;
            }
            const std::string here =
                where + "[" +
                (element.is_object() && element.contains("id") ? element["id"].dump() : std::to_string(i)) + "]";
            if (!match) return here + ": dropped";
            std::string lost = lostPart(element, *match, here);
            // A list the reader keeps in its own order (rights, say) holds the element elsewhere.
            if (!lost.empty() && !(element.is_object() && element.contains("id")))
                for (const Json &candidate : written)
                    if (lostPart(element, candidate, here).empty()) lost.clear();
            if (!lost.empty()) return lost;
        }
        return {};
    }
    return valid == written ? std::string() : where + ": " + valid.dump() + " became " + written.dump();
}

// A written text as `readTwice` gives it (its "sequence" number taken out) as a tree.
Json writtenTree(std::string text) {
    constexpr std::string_view kKey = "\"sequence\":";
    const std::size_t at = text.find(kKey);
    if (at != std::string::npos) text.insert(at + kKey.size(), "0");
    return Json::parse(text);
}

// failed when a valid document does not read, or loses a record or a field on the way through.
Outcome checkSurvives(const std::string &valid) {
    const std::optional<TwoReads> reads = readTwice(*harness().store, valid);
    if (!reads) {
        std::fprintf(stderr, "a valid document did not read\ninput: %s\n", printable(valid).c_str());
        return Outcome::failed;
    }
    const std::string lost = lostPart(Json::parse(valid), writtenTree(reads->first), "document");
    if (lost.empty()) return Outcome::fixPoint;
    std::fprintf(stderr, "a valid document lost part of itself: %s\n", lost.c_str());
    return Outcome::failed;
}

// A valid document told another way: the fields of some of its objects in another order, and records
// moved within their lists. What it holds stays valid, so every part of it must survive.
std::string validVariant(const Json &tree, Random &random) {
    Json doc = tree;
    std::vector<Slot> slots;
    collect(doc, nullptr, 0, {}, slots);
    const int steps = 1 + static_cast<int>(below(random, 6));
    for (int i = 0; i < steps; ++i) {
        Json &value = *slots[below(random, slots.size())].value;
        if (value.is_object() && value.size() > 1) {
            std::vector<std::pair<std::string, Json>> fields;
            for (auto &[k, v] : value.items()) fields.emplace_back(k, v);
            std::shuffle(fields.begin(), fields.end(), random);
            Json reordered = Json::object();
            for (auto &[k, v] : fields) reordered[k] = std::move(v);
            value = std::move(reordered);
            slots.clear();
            collect(doc, nullptr, 0, {}, slots);
        } else if (value.is_array() && value.size() > 1) {
            std::swap(value[below(random, value.size())], value[below(random, value.size())]);
        }
    }
    return doc.dump();
}

}  // namespace

#ifdef VORLA_LIBFUZZER

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t maxSize);

// libFuzzer changes values inside documents that parse, and bytes otherwise.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const Json tree = Json::parse(text, nullptr, false);
    if (tree.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);
    Random random(seed);
    const std::string out = mutate(tree, text, {text}, random);
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

#else

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder> [--runs N] [--seed S]\n", argv[0]);
        return 2;
    }
    long runs = 2000;
    std::uint64_t seedValue = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = std::strtol(argv[i + 1], nullptr, 10);
        else if (option == "--seed")
            seedValue = std::strtoull(argv[i + 1], nullptr, 10);
    }
    harness();
    std::vector<std::string> seeds;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        seeds.push_back(file.readAll().toStdString());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seed documents in %s\n", argv[1]);
        return 2;
    }
    std::vector<Json> trees;
    for (const std::string &seed : seeds) trees.push_back(Json::parse(seed, nullptr, false));
    int failures = 0;
    for (const std::string &seed : seeds)
        if (checkOne(seed) != Outcome::fixPoint) ++failures;  // every seed reads
    // Every other input comes from the largest seed: it holds every collection and reads fastest (its
    // users are hashed already, where a legacy seed hashes a password at each read).
    std::size_t largest = 0;
    for (std::size_t i = 1; i < seeds.size(); ++i)
        if (seeds[i].size() > seeds[largest].size()) largest = i;
    // What the program writes is valid by its making: the written form of every seed, and the current
    // seeds themselves, must come through a read and a write whole.
    std::vector<Json> valid;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::optional<TwoReads> reads = readTwice(*harness().store, seeds[i]);
        if (!reads) continue;
        valid.push_back(writtenTree(reads->first));
        if (trees[i].is_object() && trees[i].contains("schemaVersion") &&
            trees[i]["schemaVersion"] == valid.back()["schemaVersion"] && checkSurvives(seeds[i]) == Outcome::failed)
            ++failures;
    }
    Random random(seedValue);
    long read = 0;
    long lost = 0;
    for (long run = 0; run < runs && failures < 5; ++run) {
        if (run % 8 == 7 && !valid.empty()) {
            if (checkSurvives(validVariant(valid[below(random, valid.size())], random)) == Outcome::failed) {
                ++failures;
                ++lost;
            }
            continue;
        }
        const std::size_t which = run % 2 == 0 ? largest : static_cast<std::size_t>(run / 2) % seeds.size();
        const Outcome outcome = checkOne(mutate(trees[which], seeds[which], seeds, random));
        if (outcome == Outcome::failed) ++failures;
        if (outcome == Outcome::fixPoint) ++read;
    }
    std::printf("%ld inputs, %ld read (%.1f %%), %d failed (%ld valid documents that lost a part)\n", runs, read,
                runs > 0 ? 100.0 * static_cast<double>(read) / static_cast<double>(runs) : 0.0, failures, lost);
    return failures == 0 ? 0 : 1;
}

#endif
