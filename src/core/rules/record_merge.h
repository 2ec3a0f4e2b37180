#pragma once

// The merge of one record changed on two devices since the state both agreed on. Fields are compared
// one by one against that state: a field changed on one side only takes that change. Lists of entries
// with ids (care entries, ticket lines and payments, measurements, attachments, …) are merged entry by
// entry, so an entry added on either side stays and an entry removed on one side stays removed. Only two
// different changes of the same field or entry are settled by the time rule: the later change wins.

#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RecordMergeResult {
    // False when the sides cannot be merged: a text is not a JSON object, or the same field or entry
    // changed differently on both sides without a later change to prefer.
    bool merged = false;
    std::string text;  // the merged record (compact JSON, the local side's key order first)
    // Where a change made on this device gave way to the other side's later one: "notes",
    // "careEntries[vet-hosp-care-2]", "lines[l1].quantity".
    QStringList localReplaced;
    // Whether a change of the other side gave way to a later one made here.
    bool remoteReplaced = false;
};

struct RecordMergeInput {
    std::string_view base;    // the record as both devices last agreed on it
    std::string_view local;   // this device's record
    std::string_view remote;  // the other side's record
    // Whether this device's change is the later one; none when the times are equal or unknown.
    std::optional<bool> localLater;
    // Top-level fields the caller sets itself afterwards (a quantity that follows other records): they
    // take the local value and never count as a clash.
    std::vector<std::string> derivedFields;
};

RecordMergeResult mergeRecordChanges(const RecordMergeInput &input);

// Whether two record texts hold the same values apart from their change times (at any depth) and the named
// top-level fields: a record changed alike on both sides, whatever its times say.
bool sameApartFromChangeTimes(std::string_view a, std::string_view b,
                              const std::vector<std::string> &ignoredFields = {});
