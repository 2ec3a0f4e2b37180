/*
 * Fills gaps in a state's stock data: missing "branch-main" balances and missing links from items
 * to suppliers. Both repairs first index one list in a hash, then walk the stock items once and
 * change the state in place. Balances and supplier ids already there are kept, so a second run
 * over the same state changes nothing.
 */
#include "core/persistence/stock_repairs.h"

#include <QHash>
#include <QSet>

#include "core/persistence/store_state.h"
#include "core/records/stock.h"
#include "core/rules/stock_rules.h"
#include "core/rules/text_folding.h"

namespace {

const QString kMainBranchId = QStringLiteral("branch-main");

}  // namespace

bool ensureDefaultBranchStockBalances(StoreState &store) {
    QSet<QString> covered;
    QHash<QString, double> heldElsewhere;  // items with a balance in another branch only
    for (const auto &balance : store.branchStockBalances) {
        if (balance->branchId == kMainBranchId)
            covered.insert(balance->stockItemId);
        else
            heldElsewhere[balance->stockItemId] += balance->quantity;
    }
    bool added = false;
    for (const auto &item : store.stockItems) {
        if (covered.contains(item->id)) continue;
        auto balance = std::make_shared<BranchStockBalance>();
        // Built from the item id alone, so an item gets the same balance id whenever this runs.
        balance->id = QStringLiteral("branch-stock-") + kMainBranchId + QLatin1Char('-') + item->id;
        balance->businessId = item->businessId;
        balance->branchId = kMainBranchId;
        balance->stockItemId = item->id;
        // An item added while another branch was current already holds its stock there.
        const auto elsewhere = heldElsewhere.constFind(item->id);
        // Balances of 3 and 4 in two other branches go in as true and 7.0. An item with none goes
        // in as false and 0.0, which keeps "no balance" apart from balances that add up to zero.
        balance->quantity = defaultMainBranchQuantity(item->quantity, elsewhere != heldElsewhere.constEnd(),
                                                      elsewhere != heldElsewhere.constEnd() ? *elsewhere : 0.0);
        balance->minimumLevel = item->minimumLevel;
        balance->updatedAt = item->updatedAt;
        store.branchStockBalances.push_back(std::move(balance));
        covered.insert(item->id);  // an item id stored twice gets one balance
        added = true;
    }
    return added;
}

void addLegacyDefaultBranchStockBalances(StoreState &store, std::int64_t schemaVersion) {
    // From version 18 on, a single stored balance is enough to skip this, even if other items have
    // none.
    if (schemaVersion < 18 || store.branchStockBalances.empty()) ensureDefaultBranchStockBalances(store);
}

void linkStockItemsToSuppliersByName(StoreState &store) {
    QHash<QString, QString> supplierIdByName;  // the first supplier of a name wins
    for (const auto &supplier : store.suppliers) {
        const QString key = simpleLower(supplier->name.trimmed());
        if (!supplierIdByName.contains(key)) supplierIdByName.insert(key, supplier->id);
    }
    for (const auto &item : store.stockItems) {
        if (item->supplierId) continue;
        const QString key = simpleLower(item->supplier.trimmed());
        // Without this, an item with no supplier text would be linked to a supplier whose name is
        // blank.
        if (key.isEmpty()) continue;
        const auto found = supplierIdByName.constFind(key);
        if (found != supplierIdByName.constEnd()) item->supplierId = *found;
    }
}
