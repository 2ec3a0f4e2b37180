#pragma once

// Stock cards, their balance in each branch, manual movements and the direct sale of stock over the counter.
// An item's quantity is the sum of its branch balances after every operation here.

#include <memory>
#include <optional>
#include <vector>

#include "core/records/business.h"
#include "core/records/record_edit.h"
#include "core/records/stock.h"
#include "core/store/store_face.h"

struct StockItemForm {
    QString name{};
    QString category{};
    QString barcode{};
    StockUnit unit = StockUnit::piece;
    double quantity = 0.0;  // the opening count; only adding reads it
    double minimumLevel = 0.0;
    double unitCost = 0.0;
    double salePrice = 0.0;
    TaxSpec purchaseTaxSpec{};
    TaxSpec saleTaxSpec{};
    bool isRetailProduct = false;
    QString supplier{};
    std::optional<QString> supplierId{};
    QString notes{};
};

// In the current branch, with an opening movement for an opening count above 0.
std::optional<QString> addStockItem(AppStore &store, const StockItemForm &form);
// Edits the card and the current branch's minimum; the quantity changes only by movements.
// With `edit` (the item as its editor opened it), only what the form changed is put onto the item as it stands; a
// field another desk changed meanwhile refuses with kEditConflictText until the user agreed to replace it.
std::optional<QString> updateStockItem(AppStore &store, StockItem &item, const StockItemForm &form,
                                       OpenedRecord<StockItem> *edit = nullptr);
// Archives or restores; balances and movements stay.
std::optional<QString> toggleStockItemActive(AppStore &store, StockItem &item);

// Throws AppError for an id of no item.
std::shared_ptr<StockItem> stockItemById(const StoreFace &store, const QString &id);
std::shared_ptr<StockItem> stockItemByIdOrNull(const StoreFace &store, const QString &id);
// The item's balance in the branch (none: the current branch); null when it has none there.
std::shared_ptr<BranchStockBalance> branchStockBalance(const StoreFace &store, const QString &stockItemId,
                                                       const std::optional<QString> &branchId = std::nullopt);
// The existing balance, else a new one holding 0 at the item's minimum level; no total, no notification.
std::shared_ptr<BranchStockBalance> _branchStockBalanceOrCreate(AppStore &store, const StockItem &item,
                                                                const QString &branchId);
// 0 in a branch without a balance.
double stockQuantityForBranch(const StoreFace &store, const StockItem &item,
                              const std::optional<QString> &branchId = std::nullopt);
// The item's own minimum in a branch without a balance.
double stockMinimumForBranch(const StoreFace &store, const StockItem &item,
                             const std::optional<QString> &branchId = std::nullopt);
bool stockIsLowForBranch(const StoreFace &store, const StockItem &item,
                         const std::optional<QString> &branchId = std::nullopt);
bool stockIsOutForBranch(const StoreFace &store, const StockItem &item,
                         const std::optional<QString> &branchId = std::nullopt);
// A movement at the head of the list, by the signed-in user at the item's unit cost, under `id` or a new one; the
// balances are the caller's. No notification.
std::shared_ptr<StockMovement> _newStockMovement(AppStore &store, const QString &branchId, const StockItem &item,
                                                 StockMovementType type, double quantity, const QString &reason,
                                                 const LocalDateTime &at, const QString &id = {});
// The item's quantity made the sum of its balances, stamped now; no notification.
void _recalculateStockItemTotal(AppStore &store, StockItem &item);
// The branches the stock views offer: the accessible ones for a signed-in user without stockManage, else all
// active branches.
std::vector<std::shared_ptr<BusinessBranch>> stockOverviewBranches(const StoreFace &store);

// A receipt, issue or count correction in the current branch; an adjustment carries the signed change.
std::optional<QString> addStockMovement(AppStore &store, StockItem &item, StockMovementType type, double quantity,
                                        const QString &reason, const LocalDateTime &at);

struct DirectStockSale {
    double quantity = 0.0;
    double unitPrice = 0.0;
    QString paymentMethod{};
    std::optional<QString> financialAccountId{};
    QString note{};
    LocalDateTime soldAt{};
};

// Takes the quantity out of the current branch with an issue movement and books the proceeds as income.
std::optional<QString> addDirectStockSale(AppStore &store, StockItem &item, const DirectStockSale &sale);
// The item's movements in every branch, newest first.
std::vector<std::shared_ptr<StockMovement>> movementsForStock(const StoreFace &store, const QString &stockItemId);
