// Fuzzes the state reader. Every input that reads must give a fix point: the text written after
// the first read, read and written again, gives the same text apart from "sequence" (a start never
// changes, let alone shrinks, what the previous start saved).
//
// Built with libFuzzer (clang, -DVORLA_LIBFUZZER=ON) the engine drives LLVMFuzzerTestOneInput.
// Otherwise main() runs a deterministic mutation loop over the seed documents:
//   state_reader_fuzz <seed folder> [--runs N] [--seed S]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

#ifndef VORLA_LIBFUZZER

namespace {

// Pieces that change what a document means rather than only breaking its syntax.
const char *const kTokens[] = {"null",
                               "{}",
                               "[]",
                               "\"\"",
                               "0",
                               "-1",
                               "1e309",
                               "\"x\"",
                               "true",
                               ",",
                               ":",
                               "\"id\"",
                               "[{}]",
                               "9223372036854775807",
                               "\"branch-main\"",
                               "\"pet\"",
                               "\"Yönetici\"",
                               "\"c1\"",
                               "\"p1\"",
                               "\"branch-2\""};

std::string mutate(const std::string &seed, const std::vector<std::string> &seeds, std::mt19937_64 &random) {
    std::string text = seed;
    auto below = [&random](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    const int steps = 1 + static_cast<int>(below(4));
    for (int i = 0; i < steps; ++i) {
        const std::size_t at = below(text.size() + 1);
        switch (below(6)) {
            case 0:  // flip a byte
                if (!text.empty()) text[below(text.size())] = static_cast<char>(random());
                break;
            case 1:  // drop a span
                if (!text.empty()) text.erase(below(text.size()), 1 + below(16));
                break;
            case 2:  // repeat a span
                if (!text.empty()) {
                    const std::size_t from = below(text.size());
                    text.insert(at, text.substr(from, 1 + below(32)));
                }
                break;
            case 3:  // put in a token
                text.insert(at, kTokens[below(std::size(kTokens))]);
                break;
            case 4: {  // replace a value-sized span with a token
                if (text.empty()) break;
                const std::size_t from = below(text.size());
                text.replace(from, std::min<std::size_t>(1 + below(8), text.size() - from),
                             kTokens[below(std::size(kTokens))]);
                break;
            }
            default: {  // splice in a part of another seed
                const std::string &other = seeds[below(seeds.size())];
                if (other.empty()) break;
                const std::size_t from = below(other.size());
                text.insert(at, other.substr(from, 1 + below(64)));
                break;
            }
        }
    }
    return text;
}

}  // namespace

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
    int failures = 0;
    for (const std::string &seed : seeds)
        if (checkOne(seed) != Outcome::fixPoint) ++failures;  // every seed reads
    std::mt19937_64 random(seedValue);
    long read = 0;
    for (long run = 0; run < runs && failures < 5; ++run) {
        const std::string input = mutate(seeds[static_cast<std::size_t>(run) % seeds.size()], seeds, random);
        const Outcome outcome = checkOne(input);
        if (outcome == Outcome::failed) ++failures;
        if (outcome == Outcome::fixPoint) ++read;
    }
    std::printf("%ld inputs, %ld read, %d not a fix point\n", runs, read, failures);
    return failures == 0 ? 0 : 1;
}

#endif
