#pragma once

#include <optional>
#include <string>

class AppStore;

// The state a document gives at the first start and at the second: the text written after reading
// `text`, and the text written after reading that one, each without its "sequence" value (the only
// part a read may move on). None when the first read refuses the text.
struct TwoReads {
    std::string first;
    std::string second;
};
std::optional<TwoReads> readTwice(AppStore &store, const std::string &text);

// The document with the number after "sequence": taken out.
std::string withoutSequence(std::string text);
