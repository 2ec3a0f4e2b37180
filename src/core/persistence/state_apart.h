#pragma once

// A whole state read from a document apart from the live one, on a worker, with each record's kept text made
// there too, and then moved into the live state on the UI thread: the lists change hands (a move per list), and
// a record whose id the live list held when the read began keeps its object, as a reload keeps it. The UI thread
// does no parse, no record building and no serialising.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/persistence/kept_texts.h"
#include "core/persistence/store_state.h"

// The live lists' records (ids and objects) when the read began, per collection in list order.
using ListedState = std::array<std::vector<ListedRecord>, kCollectionCount>;

struct StateApart {
    StoreState state;
    // Numbers past the bound read as null.
    int refusedNumbers = 0;
    std::size_t documentSize = 0;
    // Per collection: (index in the fresh list, index in the listed one) of the records whose object is kept.
    std::array<std::vector<std::pair<std::size_t, std::size_t>>, kCollectionCount> kept;
    // Each collection's texts as they will stand once moved in (made for the object each record ends in).
    std::array<KeptCollection, kCollectionCount> texts;
};

// Reads the document into a state of its own, on any thread; throws as the reader throws.
std::unique_ptr<StateApart> readStateApart(std::string text, const ListedState &listed);

// Moves the state read apart into the live one: lists, settings, sequence. The live lists must still be those
// listed (nothing changed since); a list that is not keeps identities by id and its texts are not taken
// (answered false for that collection). The previous lists are left in `apart.state` to be freed elsewhere.
std::array<bool, kCollectionCount> takeStateApart(StoreState &state, StateApart &apart, const ListedState &listed);
