#pragma once

// The state document: the whole persisted state as one JSON object, written from a StoreState and read back
// into one, following the reading order step by step with the repairs and migrations at their places.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/persistence/collection_registry.h"

struct AppUser;
struct StoreState;
class JsonTextWriter;
class JsonValue;

// The whole document, every record serialised afresh, into the buffer given (written over) with room for
// `expectedSize` and a little more.
std::string writeStateDocument(const StoreState &state, std::string buffer, std::size_t expectedSize);
// The document's head: "{", the schema, the sequence and the settings object (no closing brace).
std::string writeStateHead(const StoreState &state);

// The value of one shared setting as the state document holds it (its key not included).
void writeSharedSetting(JsonTextWriter &w, const StoreState &state, SharedSetting setting);
// Reads one shared setting with its fallback and limits.
void readSharedSetting(StoreState &state, SharedSetting setting, const JsonValue &value);

// What the reader leaves to its caller, at the points of the read where it happens.
struct StateReadSteps {
    // Numbers past the bound were read as null (before the document is parsed).
    std::function<void(int count)> numbersRefused;
    // The document parsed: the caller's own state beside the lists is cleared.
    std::function<void()> cleared;
    // The lists are read and settled: the caller's own state follows them (before the records of the
    // previous state are matched by id).
    std::function<void()> settled;
};

// The reader's parser and the document it fills, kept between whole reads: a fresh parser's buffers for a
// 100 MB document cost more than the parse.
struct StateParser;
std::shared_ptr<StateParser> newStateParser();

// Replaces the state's lists, settings and sequence by the document's. A record whose id was listed before
// keeps its object, with the new values moved in; a read that fails puts the previous records back and throws
// StateReadError (or the error of a record that cannot be read). `releasedAfterParse`, when given, is the text
// itself: it is freed once parsed, and so are the parser's working buffers (a read that is not repeated soon).
// `documentSize` takes the size of the text read once it is parsed. Answers whether the state is what the text
// stands for: read again, the same text gives the same state (no migration, repair of the text, id made up,
// date taken from the moment or record added). Such a state need not be written back.
bool readStateDocument(StoreState &state, StateParser &parser, const std::string &text, std::string *releasedAfterParse,
                       const StateReadSteps &steps, std::size_t &documentSize);
