/*
 * Small calculations for stock balances, manual movements and the material cost of a service. They
 * hold no state and work on the values passed in; the cost lookup is the caller's function, so
 * nothing here reads the stock records itself.
 */
#include "core/rules/stock_rules.h"

#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/records/stock.h"

double defaultMainBranchQuantity(double itemQuantity, bool hasOtherBalance, double heldElsewhere) {
    if (!hasOtherBalance) return itemQuantity;
    // With 10 in total and 4 elsewhere the main branch starts with 6; with 12 elsewhere it starts
    // with 0.
    return std::max(0.0, itemQuantity - heldElsewhere);
}

QString stockMovementReason(StockMovementType type, const QString &reason) {
    const QString trimmed = reason.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    // An adjustment leaves the switch and gets the wording of the last return.
    switch (type) {
        case StockMovementType::stockIn:
            return QStringLiteral("Stok girişi");
        case StockMovementType::stockOut:
            return QStringLiteral("Stok çıkışı");
        case StockMovementType::adjustment:
            break;
    }
    return QStringLiteral("Sayım düzeltmesi");
}

std::vector<ServiceStockUsage> serviceRecipeFrom(const std::vector<std::pair<QString, double>> &quantities) {
    std::vector<ServiceStockUsage> recipe;
    // Infinity is above 0 and would otherwise pass and make every later cost infinite.
    for (const auto &[stockItemId, quantity] : quantities)
        if (std::isfinite(quantity) && quantity > 0) recipe.push_back({stockItemId, quantity});
    return recipe;
}

double serviceMaterialCostOf(const std::vector<ServiceStockUsage> &recipe,
                             const std::function<std::optional<double>(const QString &)> &unitCostOf) {
    double cost = 0.0;
    for (const ServiceStockUsage &row : recipe)
        if (const auto unitCost = unitCostOf(row.stockItemId)) cost += row.quantity * *unitCost;
    return cost;
}
