#pragma once

#include <cstddef>
#include <cstdint>

class AppStore;

// Fills the store's 29 lists and its settings with the records of a veterinary clinic of three
// branches over four years: about totalRecords records in all, most of them appointments, tickets,
// cash entries, stock movements and the clinical records of pets, with few branches, users,
// services, staff members and suppliers. Texts are Turkish and of realistic length; the result is
// the same for the same arguments.
//
// With everyOptionalSet every optional field holds a value and every nested list and map has
// entries. Without it every optional field is absent and nested lists and maps are empty, except
// what a record needs to survive a read: the pets of customers that clinical records name, and one
// reading (the weight) of each vital record.
//
// Either way the records are as reading their written text gives them back: nothing a reading
// rule would drop, repair or reorder (lists already in the reader's sorted order, cash entries
// whose category and category id agree, stock transfers whose dates agree with their status,
// users with a password hash and salt and the permissions of their role, ...). The store's
// sequence ends past every id used.
void fillRealisticState(AppStore &store, int totalRecords, bool everyOptionalSet, std::uint64_t seed = 20260307);

// How many records the store's 29 lists hold (nested records not counted).
std::size_t storedRecordCount(const AppStore &store);
