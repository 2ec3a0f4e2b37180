/*
 * Turns the store's cards, balances and movements into the levels, rows and texts that stock
 * screens show, without touching a widget. BranchLevels copies one branch's balances into a hash
 * when it is made and answers from that copy afterwards, so it has to be made again once the
 * balances change. The free status functions go back to the store on each call instead. The row
 * functions collect shared pointers to the store's own records in a new vector, so filtering and
 * sorting leave the store's order alone.
 */
#include "modules/stock/stock_lists.h"

#include <algorithm>
#include <cmath>

#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/stock_rules.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store_stock.h"
#include "kit/theme.h"

BranchLevels::BranchLevels(const StoreFace &store, const QString &branchId) {
    // The first balance met for an item wins; a second one for the same branch and item is
    // skipped.
    for (const auto &balance : store.branchStockBalances)
        if (balance->branchId == branchId && !byItem_.contains(balance->stockItemId))
            byItem_.insert(balance->stockItemId, {balance->quantity, balance->minimumLevel});
}

// A card without a balance in the branch counts as 0 here, while its minimum falls back to the
// card's own.
double BranchLevels::quantity(const StockItem &item) const {
    const auto it = byItem_.constFind(item.id);
    return it == byItem_.cend() ? 0.0 : it->first;
}

double BranchLevels::minimum(const StockItem &item) const {
    const auto it = byItem_.constFind(item.id);
    return it == byItem_.cend() ? item.minimumLevel : it->second;
}

bool BranchLevels::isLow(const StockItem &item) const { return stockIsLow(quantity(item), minimum(item)); }
bool BranchLevels::isOut(const StockItem &item) const { return stockIsOut(quantity(item)); }

QString stockStatusText(const StoreFace &store, const StockItem &item, const QString &branchId) {
    // The order decides: a card that passes both tests reads "Tükendi".
    if (stockIsOutForBranch(store, item, branchId)) return QStringLiteral("Tükendi");
    if (stockIsLowForBranch(store, item, branchId)) return QStringLiteral("Azaldı");
    return QStringLiteral("Yeterli");
}

QColor stockStatusColour(const StoreFace &store, const StockItem &item, const QString &branchId) {
    if (stockIsOutForBranch(store, item, branchId)) return theme::stockEmpty;
    if (stockIsLowForBranch(store, item, branchId)) return theme::stockLow;
    return theme::stockEnough;
}

std::vector<std::shared_ptr<StockItem>> stockSearchRows(const StoreFace &store, const QString &query,
                                                        bool includeInactive) {
    const QString q = simpleLower(query.trimmed());
    std::vector<std::shared_ptr<StockItem>> rows;
    for (const auto &item : store.stockItems) {
        if (!includeInactive && !item->isActive) continue;
        if (!q.isEmpty() && !simpleLower(item->name).contains(q) && !simpleLower(item->barcode).contains(q) &&
            !simpleLower(item->category).contains(q) && !simpleLower(item->brand).contains(q) &&
            !simpleLower(item->supplier).contains(q))
            continue;
        rows.push_back(item);
    }
    // Stable, so cards with the same name keep the store's order between them.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return rows;
}

std::shared_ptr<StockItem> stockRowByBarcode(const std::vector<std::shared_ptr<StockItem>> &rows, const QString &text) {
    const QString code = text.trimmed();
    if (code.isEmpty()) return nullptr;
    for (const auto &item : rows) {
        const QString barcode = item->barcode.trimmed();
        if (!barcode.isEmpty() && barcode == code) return item;
    }
    return nullptr;
}

std::vector<std::shared_ptr<StockMovement>> stockHistoryRows(const StoreFace &store, const QString &stockItemId,
                                                             const QString &branchId, StockHistoryKind kind,
                                                             const std::optional<StockHistoryRange> &range) {
    std::vector<std::shared_ptr<StockMovement>> rows;
    const auto from = range ? range->start.dateOnly() : LocalDateTime();
    // The end is exclusive and one day on: with an end of 5 March, `until` is the start of 6
    // March, so a movement at 23:59 on the 5th stays in and one at midnight is out.
    const auto until = range ? range->end.dateOnly().addDays(1) : LocalDateTime();
    for (const auto &movement : movementsForStock(store, stockItemId)) {
        if (movement->branchId != branchId) continue;
        if ((kind == StockHistoryKind::in && movement->type != StockMovementType::stockIn) ||
            (kind == StockHistoryKind::out && movement->type != StockMovementType::stockOut) ||
            (kind == StockHistoryKind::adjustment && movement->type != StockMovementType::adjustment))
            continue;
        if (range && (movement->createdAt < from || !(movement->createdAt < until))) continue;
        rows.push_back(movement);
    }
    return rows;
}

bool stockMovementIsOutgoing(const StockMovement &movement) {
    return movement.type == StockMovementType::stockOut ||
           (movement.type == StockMovementType::adjustment && movement.quantity < 0);
}

QString stockMovementQuantityText(const StockMovement &movement, StockUnit unit) {
    const bool plus = movement.type == StockMovementType::stockIn ||
                      (movement.type == StockMovementType::adjustment && movement.quantity > 0);
    // The sign comes from the kind, so the number goes in without its own: a correction of -2
    // gives "-" and the text for 2, not two minus signs.
    return (plus ? QStringLiteral("+") : QStringLiteral("-")) + stockQuantityText(std::abs(movement.quantity), unit);
}
