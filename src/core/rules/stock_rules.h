#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/records/business.h"
#include "core/records/stock.h"

// Stock covers a request within this much, is out at or below it and low at its minimum plus it.
inline constexpr double kStockTolerance = 0.000001;

inline bool stockIsOut(double quantity) { return quantity <= kStockTolerance; }
inline bool stockIsLow(double quantity, double minimum) { return quantity <= minimum + kStockTolerance; }

// What an item's "branch-main" balance starts with when it has none there: its whole quantity when it has no
// balance at all (a document from before branch stock), else what its other balances do not hold, never below 0.
double defaultMainBranchQuantity(double itemQuantity, bool hasOtherBalance, double heldElsewhere);

// The reason of a manual movement: the trimmed text, or the type's own words when it is blank.
QString stockMovementReason(StockMovementType type, const QString &reason);
// The change a movement makes to its branch: minus the quantity for an issue, the quantity otherwise.
inline double stockMovementChange(StockMovementType type, double quantity) {
    return type == StockMovementType::stockOut ? -quantity : quantity;
}

// A recipe as the costing stores it: the rows whose quantity is above 0 (and finite), in the given order.
std::vector<ServiceStockUsage> serviceRecipeFrom(const std::vector<std::pair<QString, double>> &quantities);
// Sum of quantity times the item's unit cost; rows whose item the lookup does not find count 0.
double serviceMaterialCostOf(const std::vector<ServiceStockUsage> &recipe,
                             const std::function<std::optional<double>(const QString &)> &unitCostOf);
