#pragma once

// Records of other devices put into the state where they stand, with the result the whole read of the document
// with them put in would give: the listed record with the id is taken out and, unless deleted, the record read
// from its text is added at the end, its list's order and its collection's filter apply, and a record whose id
// was listed keeps its object (with the new values moved in). Its cost follows the records put in, not the
// state's size.
//
// Only where the reader's later steps do nothing else with such a record: no collection that a repair, a default
// or a filter of another collection reads (branches, customers, staff, suppliers, stock items and balances, cash
// categories, users, surgeries, the settings), no record that a repair would change or that would need an id made
// up. For anything else the caller reads the whole document again.

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/persistence/collections.h"

struct StoreState;

struct RecordToPut {
    std::string_view collectionKey;  // the collection's key in the state document
    QString id;
    bool deleted = false;
    std::string_view payload;  // the record's JSON text; unread when deleted
};

// Each collection and id the records named, in the order given (an id once).
using RecordsPut = std::vector<std::pair<Collection, QString>>;

// Whether records of the collection (its key in the state document) may go in where they stand at all.
bool mayPutInPlace(std::string_view collectionKey);

// Puts the records in, in order, and answers what they named; none, with the state as it was, where the whole
// read is needed. A record that cannot be read throws its error, the state as it was.
std::optional<RecordsPut> putRecordsInPlace(StoreState &state, const std::vector<RecordToPut> &records);

// The state document with the records put in, for the whole read: a "settings" record's shared settings set over
// the document's (unless deleted); in a collection's list every element with the record's id taken out and the
// record's text added at the end unless deleted (a later record of an id replacing an earlier one). A record whose
// text is not an object with that id as its "id" changes nothing.
std::string documentWithRecords(const std::string &document, const std::vector<RecordToPut> &records);

// Whether a record's text (a collection's key in the state document) holds only whole numbers its fields can hold:
// loyalty points of 1e15 would read as 2147483647. True for a text that is no record of a list.
bool recordNumbersFit(std::string_view collectionKey, std::string_view payload);
