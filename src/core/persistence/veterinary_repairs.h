#pragma once

#include <QString>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/records/customer.h"

struct StoreState;
class JsonValue;
struct Customer;

// Which stored clinical records belong to a known pet. A clinical record is kept only when a
// customer with its customerId and branchId (the customers being read already) has a linked profile
// of type "pet" with its non-empty petProfileId, archived profiles included. Any of the customers
// that share an id counts, not only the first: a legacy read moves them all into the branches their
// records name, and a record kept with one owner must be kept again at the next read. The check looks
// at the raw element before anything of the record is read, so a dropped record draws no id.
// Built once after the customers are read and kept for the eight clinical lists: it indexes the
// customers, which must not change while it is used.
// Read from several threads at once: nothing in it changes after it is made.
class ClinicalRecordOwners {
public:
    explicit ClinicalRecordOwners(const StoreState &store);
    bool hasOwner(const JsonValue &element) const;
    // The same check in two steps, for a record parsed before the customers are read: its owner's key
    // (false for a record without a pet), then whether a pet has that key.
    static bool ownerKey(const JsonValue &element, std::string &key);
    bool hasOwnerKey(const std::string &key) const { return pets_.contains(key); }

private:
    // The pets, keyed by the UTF-8 customer id, the branch id and the pet's id (NUL between), so a
    // lookup makes no QString.
    std::unordered_set<std::string> pets_;
};

// The same check for one element, without an index: one pass over the customers.
bool clinicalRecordHasOwner(const StoreState &store, const JsonValue &element);

// A stored vital record of source "hospitalization" is a derived copy of a care entry and is
// dropped before any of its fields is read.
bool isDerivedVitalRecord(const JsonValue &element);
