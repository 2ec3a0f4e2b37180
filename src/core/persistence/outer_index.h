#pragma once

// The outer levels of a JSON text's structure, indexed on several threads at once: the text is cut into pieces
// at structural characters outside any string, and the parser's first stage indexes each piece on its own.
// Only the JSON code includes this header.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace simdjson::internal {
class dom_parser_implementation;
}

struct OuterIndex {
    // The places of the structural characters and values (as the parser's first stage finds them) that stand
    // at a nesting depth of at most `levels`, before or after them: the outer levels' brackets, keys, colons,
    // commas and values, and the brackets that open and close each value one level further in.
    std::unique_ptr<std::uint32_t[]> places;
    // The character at each place (the text itself is read again only where a value's text is taken).
    std::unique_ptr<char[]> characters;
    std::size_t count = 0;
    // Whether a number left out of `places` (one further in) may be refused (jsonnumbers::refusedNumberAt).
    bool deepNumberRefused = false;
};

class OuterIndexer {
public:
    // Pieces of about `pieceSize` bytes; a smaller text is indexed on the calling thread alone.
    explicit OuterIndexer(std::size_t pieceSize = std::size_t(1) << 20);
    ~OuterIndexer();
    OuterIndexer(const OuterIndexer &) = delete;
    OuterIndexer &operator=(const OuterIndexer &) = delete;

    // None when the parser's first stage refuses the text (not UTF-8, a string not closed, a control character
    // in a string, too large) or when a closing bracket closes more than was opened: what no parse of the
    // whole text would take. The places are those of the first stage over the whole text.
    std::optional<OuterIndex> index(std::string_view text, std::int32_t levels);

    // Gives back the first stage's buffers (a read that is not repeated soon).
    void release();

private:
    using Stage = simdjson::internal::dom_parser_implementation;
    struct Piece;
    std::unique_ptr<Stage> acquire(std::size_t size);
    void giveBack(std::unique_ptr<Stage> stage);
    bool indexPiece(std::string_view text, Piece &piece, bool emit, std::int32_t levels);

    std::size_t pieceSize_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Stage>> stages_;
};
