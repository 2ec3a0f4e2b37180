#pragma once

#include <cstdint>

class AppStore;

// Gives every stock item without a "branch-main" balance one holding the item's own quantity and minimum level.
// Existing balances stay as they are.
void ensureDefaultBranchStockBalances(AppStore &store);

// Documents before per-branch stock (or without any stored balance) get the default balances right after the
// stored balances are read.
void addLegacyDefaultBranchStockBalances(AppStore &store, std::int64_t schemaVersion);

// Items that only name their supplier as text get the id of the first supplier of that name (trimmed, case
// ignored). Items with a supplier id, the empty one included, are left alone.
void linkStockItemsToSuppliersByName(AppStore &store);
