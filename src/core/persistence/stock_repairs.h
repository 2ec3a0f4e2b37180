#pragma once

#include <cstdint>

struct StoreState;

// Gives every stock item without a "branch-main" balance one with the item's minimum level, holding the item's
// quantity when it has no balance anywhere, else what its other balances do not hold. Existing balances stay as
// they are. Answers whether it added any.
bool ensureDefaultBranchStockBalances(StoreState &store);

// Documents before per-branch stock (or without any stored balance) get the default balances right after the
// stored balances are read.
void addLegacyDefaultBranchStockBalances(StoreState &store, std::int64_t schemaVersion);

// Items that only name their supplier as text get the id of the first supplier of that name (trimmed, case
// ignored). Items with a supplier id, the empty one included, are left alone.
void linkStockItemsToSuppliersByName(StoreState &store);
