/*
 * Reads a state text into a store, writes it out, then reads and writes that output once more, so
 * that a caller can compare both outputs and see whether a read changes anything.
 */
#include "support/state_fix_point.h"

#include <string_view>

#include "core/persistence/local_data_service.h"
#include "core/store/app_store.h"

namespace {

// One start: the settings from their defaults, then the stored text.
std::optional<std::string> readAndWrite(AppStore &store, const std::string &text) {
    try {
        // Reset before each read, so that settings left by the read before it do not carry over
        // into this one.
        store._resetSettingsToDefaults();
        store._loadStateJson(paddedText(text.data(), text.size()));
    } catch (...) {
        return std::nullopt;
    }
    return store._stateJson();
}

}  // namespace

std::optional<TwoReads> readTwice(AppStore &store, const std::string &text) {
    std::optional<std::string> first = readAndWrite(store, text);
    if (!first) return std::nullopt;
    std::optional<std::string> second = readAndWrite(store, *first);
    // A text the program wrote itself must always read back.
    if (!second) return TwoReads{withoutSequence(std::move(*first)), "<the written text did not read back>"};
    return TwoReads{withoutSequence(std::move(*first)), withoutSequence(std::move(*second))};
}

std::string withoutSequence(std::string text) {
    static constexpr std::string_view kKey = "\"sequence\":";
    const std::size_t start = text.find(kKey);
    if (start == std::string::npos) return text;
    std::size_t end = start + kKey.size();
    while (end < text.size() && (text[end] == '-' || (text[end] >= '0' && text[end] <= '9'))) ++end;
    // The key and colon stay: {"sequence":42,"a":1} becomes {"sequence":,"a":1}, which can be
    // compared but is no longer JSON.
    text.erase(start + kKey.size(), end - start - kKey.size());
    return text;
}
