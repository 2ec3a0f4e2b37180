#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Whether a save writes the state always or only where the stored copy differs (LocalDataService::Write).
enum class StateWrite { always, unlessStored };

// The state document as rows of the database: their texts joined in the order of their keys are the
// document. A save rewrites only the rows that are not those of the last document it wrote, so an edit
// costs the rows it touches and the pages freed by one save serve the next. Read on the database worker
// while the store goes on: nothing in it changes.
class StateRows {
public:
    virtual ~StateRows() = default;
    // The rows, in the order of their keys (ascending).
    virtual std::size_t rowCount() const = 0;
    virtual std::int64_t rowKey(std::size_t row) const = 0;
    // Appends the row's text.
    virtual void appendRow(std::size_t row, std::string &out) const = 0;
    // Whether the row's text is that of the row of the same key in `earlier`, written from the same store.
    virtual bool rowUnchangedSince(std::size_t row, const StateRows &earlier) const = 0;
    // Whether the row stands for the stored rows from its key up to the next row's key, which hold its text
    // already: they stay as they are, and the mirror takes their stored texts. Such a row has no text here.
    virtual bool keepsStoredRows(std::size_t) const { return false; }

    // Written beside the document in the same transaction: the deletions made here that the cloud has not had
    // yet (a JSON text the cloud engine makes and reads), so that the state and what is still to go stand or fall
    // together. Null leaves what is stored.
    std::shared_ptr<const std::string> unsentCloudDeletions;
};
