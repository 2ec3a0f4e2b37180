#include "core/persistence/outer_index.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/persistence/json_numbers.h"
#include "core/platform/pieces.h"
#include "core/platform/platform.h"

namespace {

// Whether the character at `at` follows an odd run of backslashes: escaped, as the first stage reads every
// backslash, inside a string or not.
bool escapedAt(std::string_view text, std::size_t at) {
    std::size_t run = 0;
    while (run < at && text[at - 1 - run] == '\\') ++run;
    return run % 2 == 1;
}

// The quotes that open or close a string in [begin, end): 16 bytes at a time where no backslash stands.
std::size_t quotesIn(std::string_view text, std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    std::size_t at = begin;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // A block right after a backslash may open with an escaped quote: it is read byte by byte.
    for (; at + 16 <= end; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
        const auto quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, quote)));
        const auto backslashes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, backslash)));
        if (backslashes == 0 && (at == 0 || text[at - 1] != '\\')) {
            count += std::size_t(__builtin_popcount(quotes));
            continue;
        }
        for (std::size_t i = at; i < at + 16; ++i)
            if (text[i] == '"' && !escapedAt(text, i)) ++count;
    }
#endif
    for (; at < end; ++at)
        if (text[at] == '"' && !escapedAt(text, at)) ++count;
    return count;
}

bool isStructural(char c) { return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':'; }

// The first structural character outside a string in [from, limit), `inString` telling where `from` stands;
// none when there is none.
std::optional<std::size_t> cutFrom(std::string_view text, std::size_t from, std::size_t limit, bool inString) {
    for (std::size_t at = from; at < limit; ++at) {
        const char c = text[at];
        if (c == '"') {
            if (!escapedAt(text, at)) inString = !inString;
        } else if (!inString && isStructural(c)) {
            return at;
        }
    }
    return std::nullopt;
}

int depthStep(char c) { return (c == '{' || c == '[') - (c == '}' || c == ']'); }

bool isNumberStart(char c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

struct OuterIndexer::Piece {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int32_t depth = 0;   // at its start (the second pass)
    std::int32_t net = 0;     // its brackets' opening minus closing
    std::int32_t lowest = 0;  // the lowest depth within it, from 0 at its start
    std::vector<std::uint32_t> places;
    std::vector<char> characters;
    std::size_t first = 0;  // where its places go in the whole index
    bool refused = false;
    bool failed = false;
};

OuterIndexer::OuterIndexer(std::size_t pieceSize) : pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}
OuterIndexer::~OuterIndexer() = default;

void OuterIndexer::release() {
    const std::lock_guard lock(mutex_);
    stages_.clear();
}

std::unique_ptr<OuterIndexer::Stage> OuterIndexer::acquire(std::size_t size) {
    std::unique_ptr<Stage> stage;
    {
        const std::lock_guard lock(mutex_);
        if (!stages_.empty()) {
            stage = std::move(stages_.back());
            stages_.pop_back();
        }
    }
    if (!stage || stage->capacity() < size) {
        stage.reset();
        // Room for a little more than a piece: the pieces' sizes vary around it.
        const std::size_t capacity = size < pieceSize_ ? std::max<std::size_t>(size, 64 * 1024) : size + size / 4;
        if (simdjson::get_active_implementation()->create_dom_parser_implementation(
                capacity, simdjson::DEFAULT_MAX_DEPTH, stage) != simdjson::SUCCESS)
            throw std::bad_alloc();
    }
    return stage;
}

void OuterIndexer::giveBack(std::unique_ptr<Stage> stage) {
    const std::lock_guard lock(mutex_);
    stages_.push_back(std::move(stage));
}

// The first stage over one piece: its depths (first pass), or the places at the outer levels and whether a
// number further in may be refused (second pass, the depth at its start known).
bool OuterIndexer::indexPiece(std::string_view text, Piece &piece, bool emit, std::int32_t levels) {
    const std::size_t size = piece.end - piece.begin;
    std::unique_ptr<Stage> stage = acquire(size);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data() + piece.begin);
    if (stage->stage1(bytes, size, simdjson::stage1_mode::regular) != simdjson::SUCCESS) {
        giveBack(std::move(stage));
        return false;
    }
    const std::uint32_t *found = stage->structural_indexes.get();
    const std::uint32_t count = stage->n_structural_indexes;
    const char *at = text.data() + piece.begin;
    std::int32_t depth = emit ? piece.depth : 0;
    if (!emit) {
        std::int32_t lowest = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            depth += depthStep(at[found[i]]);
            lowest = std::min(lowest, depth);
        }
        piece.net = depth;
        piece.lowest = lowest;
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            const char c = at[found[i]];
            const std::int32_t before = depth;
            depth += depthStep(c);
            if (std::min(before, depth) <= levels) {
                piece.places.push_back(std::uint32_t(piece.begin + found[i]));
                piece.characters.push_back(c);
            } else if (!piece.refused && isNumberStart(c) &&
                       jsonnumbers::refusedNumberAt(text, piece.begin + found[i])) {
                piece.refused = true;
            }
        }
    }
    giveBack(std::move(stage));
    return true;
}

std::optional<OuterIndex> OuterIndexer::index(std::string_view text, std::int32_t levels) {
    if (text.empty() || text.size() > simdjson::SIMDJSON_MAXSIZE_BYTES) return std::nullopt;
    // Where each piece begins: the first structural character outside a string after its nominal start, found
    // from how many quotes stand before it (a string never holds a raw quote, and the first stage reads the
    // text the same way).
    const std::size_t nominal = (text.size() + pieceSize_ - 1) / pieceSize_;
    std::vector<std::size_t> quotes(nominal);
    auto nominalStart = [&](std::size_t k) { return std::min(text.size(), k * pieceSize_); };
    auto forEach = [nominal](auto &items, auto &&work) {
        if (items.size() <= 1 || nominal <= 1) {
            for (auto &item : items) work(item);
        } else {
            platform::forEachInPieces(items, work);
        }
    };
    std::vector<std::size_t> numbers(nominal);
    for (std::size_t k = 0; k < nominal; ++k) numbers[k] = k;
    forEach(numbers, [&](std::size_t &k) { quotes[k] = quotesIn(text, nominalStart(k), nominalStart(k + 1)); });
    std::vector<Piece> pieces;
    pieces.push_back({});
    std::size_t quotesBefore = 0;
    for (std::size_t k = 1; k < nominal; ++k) {
        quotesBefore += quotes[k - 1];
        // A nominal piece without a cut (one long string) joins the one before.
        if (const std::optional<std::size_t> cut =
                cutFrom(text, nominalStart(k), nominalStart(k + 1), quotesBefore % 2 == 1)) {
            Piece piece;
            piece.begin = *cut;
            pieces.push_back(std::move(piece));
        }
    }
    for (std::size_t p = 0; p + 1 < pieces.size(); ++p) pieces[p].end = pieces[p + 1].begin;
    pieces.back().end = text.size();

    forEach(pieces, [&](Piece &piece) { piece.failed = !indexPiece(text, piece, false, levels); });
    std::int32_t depth = 0;
    for (Piece &piece : pieces) {
        // A closing bracket without its opening one: no JSON.
        if (piece.failed || depth + piece.lowest < 0) return std::nullopt;
        piece.depth = depth;
        depth += piece.net;
    }
    forEach(pieces, [&](Piece &piece) { piece.failed = !indexPiece(text, piece, true, levels); });

    OuterIndex index;
    std::size_t count = 0;
    for (Piece &piece : pieces) {
        if (piece.failed) return std::nullopt;
        piece.first = count;
        count += piece.places.size();
        index.deepNumberRefused = index.deepNumberRefused || piece.refused;
    }
    // Copied side by side: fresh memory, whose page faults are the most of it.
    index.places = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    index.characters = std::make_unique_for_overwrite<char[]>(count);
    index.count = count;
    forEach(pieces, [&index](Piece &piece) {
        std::copy(piece.places.begin(), piece.places.end(), index.places.get() + piece.first);
        std::copy(piece.characters.begin(), piece.characters.end(), index.characters.get() + piece.first);
        std::vector<std::uint32_t>().swap(piece.places);
        std::vector<char>().swap(piece.characters);
    });
    return index;
}
