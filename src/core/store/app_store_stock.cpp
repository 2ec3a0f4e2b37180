/*
 * Keeps the stock count of each item per branch and writes the movement and cash records that
 * explain a change in it. The operations that change stock return an optional text: none means
 * done, and a text is the refusal to show the user. They check first, then write the current
 * branch's balance, sum the balances into the item's total, record a movement where a quantity
 * changed, and notify last. That order matters, because the total is read from the balances and
 * listeners should find finished records. The lookups and the balance, total and movement helpers
 * send no notification, so other stock operations can build on them and announce their own
 * changes.
 */
#include "core/store/app_store_stock.h"

#include <algorithm>

#include "core/persistence/stock_repairs.h"
#include "core/platform/app_error.h"
#include "core/records/business.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/rules/stock_rules.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"

namespace {

// Without a signed-in user the records made here carry no author id.
std::optional<QString> signedInUserId(const StoreFace &store) {
    if (!store.isAuthenticated()) return std::nullopt;
    return store.currentUserId;
}

// Only a missing id falls back to the current branch; an empty string counts as given and is
// looked up as it is.
QString branchOrCurrent(const StoreFace &store, const std::optional<QString> &branchId) {
    return branchId ? *branchId : store.currentBranchId;
}

bool isActiveBranch(const StoreFace &store, const QString &branchId) {
    return std::any_of(store.branches.begin(), store.branches.end(),
                       [&branchId](const auto &b) { return b->isActive && b->id == branchId; });
}

// The branch the operation works in, after the branch repairs; a refusal when it is not active or, for a
// signed-in user, not his.
std::optional<QString> workingBranchRefusal(AppStore &store, QString &branchId, const QString &noAccessText) {
    _ensureBranchFoundation(store);
    // Written through the reference before the checks, so the caller's branchId is filled even
    // when a refusal follows.
    branchId = store.currentBranchId.trimmed();
    if (!isActiveBranch(store, branchId)) return QStringLiteral("Aktif mağaza bulunamadı.");
    if (store.isAuthenticated() && !branchAvailableToCurrentUser(store, branchId)) return noAccessText;
    return std::nullopt;
}

// The start of an operation on an item's stock: the item still listed, the branch and default-balance
// repairs (they stay even when the operation refuses), and the working branch.
struct StockWork {
    QString branchId;
    // Set when the default-balance repair changed something; the operation passes it on to
    // announceStock so those balances are notified along with its own records.
    bool balancesRepaired = false;
};

std::optional<QString> beginStockWork(AppStore &store, const StockItem &item, const QString &noAccessText,
                                      StockWork &work) {
    // The caller's reference may be to an item that has left the list, for instance while an
    // editor stood open. Writing to such an item would change an object the store no longer lists.
    if (!AppStore::isListed(store.stockItems, item)) return AppStore::kRecordNoLongerListed;
    _ensureBranchFoundation(store);
    work.balancesRepaired = ensureDefaultBranchStockBalances(store);
    return workingBranchRefusal(store, work.branchId, noAccessText);
}

// Checks the form against the rules and the other cards without changing anything; the first
// broken rule gives the text. `editing` is null for a new card, and otherwise names the card that
// is left out of the duplicate checks.
std::optional<QString> itemFormRefusal(const StoreFace &store, const StockItemForm &form, const StockItem *editing) {
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Stok adı zorunludur.");
    // Archived cards do not count as others, so their name and barcode can be taken by a new card.
    // The comparison is by id, so the edited card does not collide with itself.
    auto isOther = [editing](const StockItem &item) { return item.isActive && (!editing || item.id != editing->id); };
    const QString barcode = form.barcode.trimmed();
    // An empty barcode is not compared, so several cards can go without one.
    if (!barcode.isEmpty()) {
        for (const auto &item : store.stockItems)
            if (isOther(*item) && item->barcode.trimmed() == barcode)
                return QStringLiteral("Bu barkod başka bir stok kartında kullanılıyor.");
    }
    // An edit does not read the form's quantity, so whatever stands in that field must not refuse
    // the edit.
    const double opening = editing ? 0.0 : form.quantity;
    if (auto refusal = amountRefusal({opening, form.minimumLevel, form.unitCost, form.salePrice})) return refusal;
    if (opening < 0 || form.minimumLevel < 0 || form.unitCost < 0 || form.salePrice < 0)
        return editing ? QStringLiteral("Minimum seviye ve fiyatlar negatif olamaz.")
                       : QStringLiteral("Miktar, minimum seviye ve fiyatlar negatif olamaz.");
    // Written as a negated comparison so that a price that is not a number is refused too;
    // `salePrice <= 0` would be false for it.
    if (form.isRetailProduct && !(form.salePrice > 0))
        return QStringLiteral("Satılabilir ürün için satış fiyatı girin.");
    // Both names go through simpleLower, so names that differ only in what it folds count as the
    // same.
    const QString key = simpleLower(name);
    for (const auto &item : store.stockItems)
        if (isOther(*item) && simpleLower(item->name) == key)
            return editing ? QStringLiteral("Bu stok adı başka bir kayıtta kullanılıyor.")
                           : QStringLiteral("Bu stok adı zaten kayıtlı.");
    return std::nullopt;
}

// Shared by adding and editing, so it writes just the fields the form owns in both cases. The id,
// brand, quantity and active flag are left alone; copying form.quantity here would let an edit
// change the count without a movement.
void writeItem(StockItem &item, const StockItemForm &form) {
    item.name = form.name.trimmed();
    const QString category = form.category.trimmed();
    // A blank category is stored under the general one, so a card saved here does not end up
    // without a category.
    item.category = category.isEmpty() ? QStringLiteral("Genel") : category;
    item.barcode = form.barcode.trimmed();
    item.unit = form.unit;
    item.minimumLevel = form.minimumLevel;
    item.unitCost = form.unitCost;
    item.salePrice = form.salePrice;
    item.purchaseTaxSpec = form.purchaseTaxSpec;
    item.saleTaxSpec = form.saleTaxSpec;
    // An item with a sale price is always sellable.
    item.isRetailProduct = form.isRetailProduct || form.salePrice > 0;
    item.supplier = form.supplier.trimmed();
    item.supplierId = form.supplierId;
    item.notes = form.notes.trimmed();
    item.updatedAt = LocalDateTime::now();
}

// The stock records an operation changed, in one batch; the default balances put back count too.
void announceStock(AppStore &store, bool balancesRepaired, const QString &itemId, const QString &balanceId,
                   const QString &movementId = {}, const QString &cashEntryId = {}) {
    // The batch lasts until the function returns and so spans the notifications below. An empty
    // movement or cash id means the operation made no such record.
    AppStore::ChangeBatch batch(store);
    store.notifyListeners(StoreChange::record(Collection::stockItems, itemId));
    store.notifyListeners(StoreChange::record(Collection::branchStockBalances, balanceId));
    if (!movementId.isEmpty()) store.notifyListeners(StoreChange::record(Collection::stockMovements, movementId));
    if (!cashEntryId.isEmpty()) store.notifyListeners(StoreChange::record(Collection::cashEntries, cashEntryId));
    if (balancesRepaired) store.notifyListeners(StoreChange::of({Collection::branchStockBalances}));
}

}  // namespace

std::shared_ptr<StockMovement> _newStockMovement(AppStore &store, const QString &branchId, const StockItem &item,
                                                 StockMovementType type, double quantity, const QString &reason,
                                                 const LocalDateTime &at, const QString &id) {
    auto movement = std::make_shared<StockMovement>();
    // An id is drawn from the store only when the caller gives none.
    movement->id = id.isEmpty() ? store.nextId("movement") : id;
    movement->businessId = AppStore::kBusinessId;
    movement->branchId = branchId;
    movement->stockItemId = item.id;
    movement->type = type;
    movement->quantity = quantity;
    movement->reason = reason;
    movement->createdAt = at;
    movement->createdByUserId = signedInUserId(store);
    // The cost is copied at the time of the movement, so a later change of the card's unit cost
    // leaves the history as it was.
    movement->unitCostSnapshot = item.unitCost;
    store.stockMovements.insert(store.stockMovements.begin(), movement);
    return movement;
}

// Both refusals come before an id is drawn or a record is made. For an opening count of 12 the new
// balance holds 12, the total becomes 12 and one stockIn movement of 12 is written. With a count
// of 0 the card and its balance are made without a movement.
std::optional<QString> addStockItem(AppStore &store, const StockItemForm &form) {
    QString branchId;
    if (auto refusal =
            workingBranchRefusal(store, branchId, QStringLiteral("Bu mağazada stok işlemi yapma yetkiniz yok.")))
        return refusal;
    if (auto refusal = itemFormRefusal(store, form, nullptr)) return refusal;

    auto item = std::make_shared<StockItem>();
    item->id = store.nextId("stock");
    item->businessId = AppStore::kBusinessId;
    writeItem(*item, form);
    item->brand.clear();
    item->quantity = form.quantity;
    item->isActive = true;
    store.stockItems.push_back(item);
    // The item is new, so this normally makes its first balance, holding 0, which the next lines
    // fill. The total is summed only after that; summed earlier, it would miss the opening count.
    const auto balance = _branchStockBalanceOrCreate(store, *item, branchId);
    balance->quantity = form.quantity;
    balance->minimumLevel = form.minimumLevel;
    balance->updatedAt = LocalDateTime::now();
    _recalculateStockItemTotal(store, *item);
    QString movementId;
    if (form.quantity > 0)
        movementId = _newStockMovement(store, branchId, *item, StockMovementType::stockIn, form.quantity,
                                       QStringLiteral("Açılış stoğu"), LocalDateTime::now())
                         ->id;
    announceStock(store, false, item->id, balance->id, movementId);
    return std::nullopt;
}

std::optional<QString> updateStockItem(AppStore &store, StockItem &item, const StockItemForm &form,
                                       OpenedRecord<StockItem> *edit) {
    StockWork work;
    if (auto refusal =
            beginStockWork(store, item, QStringLiteral("Bu mağazada stok kartı düzenleme yetkiniz yok."), work))
        return refusal;
    if (auto refusal = itemFormRefusal(store, form, &item)) return refusal;
    // A price makes the item sellable, and the supplier's name goes with its id.
    static const editmerge::FieldGroups together = {{"salePrice", "isRetailProduct"}, {"supplier", "supplierId"}};
    // The edit is put in before the balance is touched, so a refused edit leaves the branch
    // minimum unchanged too.
    if (auto refusal = putEdit(
            item, edit, [&form](StockItem &written) { writeItem(written, form); }, together))
        return refusal;
    const auto balance = _branchStockBalanceOrCreate(store, item, work.branchId);
    // Other branches keep the minimum in their own balance. With the card's minimum changed from 3
    // to 5, a second branch whose balance says 3 still reads 3, while a branch without a balance
    // reads the card's 5.
    balance->minimumLevel = form.minimumLevel;
    balance->updatedAt = LocalDateTime::now();
    announceStock(store, work.balancesRepaired, item.id, balance->id);
    return std::nullopt;
}

std::optional<QString> toggleStockItemActive(AppStore &store, StockItem &item) {
    if (!AppStore::isListed(store.stockItems, item)) return AppStore::kRecordNoLongerListed;
    // Only the flag and the stamp change; the item's total still counts its balances while it is
    // archived.
    item.isActive = !item.isActive;
    item.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::stockItems, item.id));
    return std::nullopt;
}

std::shared_ptr<StockItem> stockItemByIdOrNull(const StoreFace &store, const QString &id) {
    for (const auto &item : store.stockItems)
        if (item->id == id) return item;
    return nullptr;
}

// For callers that cannot go on without the item; the ones that turn a missing item into a refusal
// use stockItemByIdOrNull.
std::shared_ptr<StockItem> stockItemById(const StoreFace &store, const QString &id) {
    if (auto item = stockItemByIdOrNull(store, id)) return item;
    throw AppError(QStringLiteral("Stok kartı bulunamadı."));
}

std::shared_ptr<BranchStockBalance> branchStockBalance(const StoreFace &store, const QString &stockItemId,
                                                       const std::optional<QString> &branchId) {
    const QString branch = branchOrCurrent(store, branchId);
    for (const auto &balance : store.branchStockBalances)
        if (balance->stockItemId == stockItemId && balance->branchId == branch) return balance;
    return nullptr;
}

std::shared_ptr<BranchStockBalance> _branchStockBalanceOrCreate(AppStore &store, const StockItem &item,
                                                                const QString &branchId) {
    if (auto balance = branchStockBalance(store, item.id, branchId)) return balance;
    auto balance = std::make_shared<BranchStockBalance>();
    // The id is built from the branch and the item instead of being drawn, so the same pair gives
    // the same id wherever the balance is made: branch B1 and item S7 give "branch-stock-B1-S7".
    balance->id = QStringLiteral("branch-stock-") + branchId + QLatin1Char('-') + item.id;
    balance->businessId = item.businessId;
    balance->branchId = branchId;
    balance->stockItemId = item.id;
    balance->quantity = 0;
    // The card's minimum is what stockMinimumForBranch reads while the balance is missing, so
    // creating it with this value and a quantity of 0 changes neither reading.
    balance->minimumLevel = item.minimumLevel;
    balance->updatedAt = LocalDateTime::now();
    store.branchStockBalances.push_back(balance);
    return balance;
}

double stockQuantityForBranch(const StoreFace &store, const StockItem &item, const std::optional<QString> &branchId) {
    const auto balance = branchStockBalance(store, item.id, branchId);
    return balance ? balance->quantity : 0.0;
}

double stockMinimumForBranch(const StoreFace &store, const StockItem &item, const std::optional<QString> &branchId) {
    const auto balance = branchStockBalance(store, item.id, branchId);
    return balance ? balance->minimumLevel : item.minimumLevel;
}

bool stockIsLowForBranch(const StoreFace &store, const StockItem &item, const std::optional<QString> &branchId) {
    return stockIsLow(stockQuantityForBranch(store, item, branchId), stockMinimumForBranch(store, item, branchId));
}

bool stockIsOutForBranch(const StoreFace &store, const StockItem &item, const std::optional<QString> &branchId) {
    return stockIsOut(stockQuantityForBranch(store, item, branchId));
}

// Sums the balances of every branch, inactive ones included: 4 in one and 6 in another give 10.
// Without a balance the total becomes 0, so a balance has to be written before this call. The item
// is stamped even when the sum stays the same.
void _recalculateStockItemTotal(AppStore &store, StockItem &item) {
    double total = 0.0;
    for (const auto &balance : store.branchStockBalances)
        if (balance->stockItemId == item.id) total += balance->quantity;
    item.quantity = total;
    item.updatedAt = LocalDateTime::now();
}

std::vector<std::shared_ptr<BusinessBranch>> stockOverviewBranches(const StoreFace &store) {
    // Without a signed-in user there are no permissions to narrow the list, so the active branches
    // are offered.
    if (store.isAuthenticated() && !store.hasPermission(UserPermission::stockManage)) return accessibleBranches(store);
    return activeBranches(store);
}

// Moves the current branch's balance by the signed change, then the total, then writes the
// movement. From a balance of 5, an adjustment of -2 leaves 3, and an issue of 6 is refused
// because it would leave -1.
std::optional<QString> addStockMovement(AppStore &store, StockItem &item, StockMovementType type, double quantity,
                                        const QString &reason, const LocalDateTime &at) {
    StockWork work;
    if (auto refusal = beginStockWork(store, item, QStringLiteral("Bu mağazada stok işlemi yapma yetkiniz yok."), work))
        return refusal;
    const QString &branchId = work.branchId;
    if (auto refusal = amountRefusal(quantity)) return refusal;
    if (quantity == 0) return QStringLiteral("Miktar sıfır olamaz.");
    // Receipts and issues take their direction from the type, so a sign on them would contradict
    // it; an adjustment has just its sign to tell the direction.
    if (type != StockMovementType::adjustment && quantity < 0)
        return QStringLiteral("Giriş ve çıkış miktarı pozitif olmalıdır.");
    const double change = stockMovementChange(type, quantity);
    // A balance made here stays even when the next check refuses: it holds 0, as the missing one read.
    const auto balance = _branchStockBalanceOrCreate(store, item, branchId);
    if (balance->quantity + change < 0) return QStringLiteral("Stok miktarı sıfırın altına düşemez.");
    balance->quantity += change;
    balance->updatedAt = LocalDateTime::now();
    _recalculateStockItemTotal(store, item);
    // The movement stores the quantity as entered and not the signed change: an issue of 3 is kept
    // as 3 with type stockOut.
    const auto movement =
        _newStockMovement(store, branchId, item, type, quantity, stockMovementReason(type, reason), at);
    announceStock(store, work.balancesRepaired, item.id, balance->id, movement->id);
    return std::nullopt;
}

// Everything that can refuse, the tax calculation included, runs before the first write to the
// stock, so a refused sale leaves no half-made records.
std::optional<QString> addDirectStockSale(AppStore &store, StockItem &item, const DirectStockSale &sale) {
    StockWork work;
    if (auto refusal = beginStockWork(store, item, QStringLiteral("Bu mağazada satış yapma yetkiniz yok."), work))
        return refusal;
    const QString &branchId = work.branchId;
    if (!(sale.quantity > 0)) return QStringLiteral("Satış miktarı sıfırdan büyük olmalıdır.");
    if (sale.unitPrice < 0) return QStringLiteral("Satış fiyatı negatif olamaz.");
    // The product is checked as well, since two factors within the bound can still multiply to an
    // amount beyond it.
    if (auto refusal = amountRefusal({sale.quantity, sale.unitPrice, sale.quantity * sale.unitPrice})) return refusal;
    if (auto refusal = validateFinancialAccountForPayment(store, CashType::income, sale.financialAccountId,
                                                          sale.paymentMethod, QStringLiteral("Tahsilat hesabı")))
        return refusal;
    // The quantity is read without creating a balance, so a refusal here adds none. The tolerance
    // absorbs rounding: after selling 0.1 of 0.3 the double holds slightly less than 0.2, and an
    // exact comparison would refuse the remaining 0.2.
    if (stockQuantityForBranch(store, item, branchId) - sale.quantity < -kStockTolerance)
        return QStringLiteral("Bu mağazada yeterli stok yok.");
    // Declared outside the try block because both the check for income and the cash entry below
    // read it.
    std::optional<TaxBreakdown> price;
    try {
        price = TaxCalculator::calculateLine(item.saleTaxSpec, sale.quantity, sale.unitPrice);
    } catch (const TaxArgumentError &) {
        return kInvalidNumberText;  // a damaged tax rate on the card
    }

    const auto balance = _branchStockBalanceOrCreate(store, item, branchId);
    balance->quantity -= sale.quantity;
    balance->updatedAt = LocalDateTime::now();
    _recalculateStockItemTotal(store, item);
    // The last price sold at becomes the card's sale price.
    if (sale.unitPrice > 0) {
        item.salePrice = sale.unitPrice;
        item.isRetailProduct = true;
    }
    const QString note = sale.note.trimmed();
    const auto movement =
        _newStockMovement(store, branchId, item, StockMovementType::stockOut, sale.quantity,
                          note.isEmpty() ? QStringLiteral("Doğrudan ürün satışı") : note, sale.soldAt);
    QString cashEntryId;
    // A sale with a gross amount of 0 still takes the stock out but books no income; cashEntryId
    // then stays empty and announceStock leaves the cash entries out.
    if (price->gross() > 0) {
        auto entry = std::make_shared<CashEntry>();
        // The id is kept in its own variable because the entry pointer is moved into the list
        // below.
        entry->id = cashEntryId = store.nextId("cash");
        entry->businessId = AppStore::kBusinessId;
        entry->branchId = branchId;
        entry->description = QStringLiteral("Stok satışı • ") + item.id + QStringLiteral(" • ") + item.name;
        if (!note.isEmpty()) entry->description += QStringLiteral(" • ") + note;
        entry->amount = price->gross();
        entry->type = CashType::income;
        entry->category = CashCategory::productIncome;
        entry->categoryId = cashCategoryIdForLegacy(CashCategory::productIncome);
        const QString method = sale.paymentMethod.trimmed();
        entry->paymentMethod = method.isEmpty() ? QStringLiteral("Nakit") : method;
        entry->date = sale.soldAt;
        entry->financialAccountId = sale.financialAccountId;
        // The tax rule and the net and tax amounts are copied onto the entry, so later edits of
        // the card do not alter what was booked.
        entry->taxSpec = item.saleTaxSpec;
        entry->taxNetAmount = price->net();
        entry->taxAmount = price->tax();
        store.cashEntries.push_back(std::move(entry));
    }
    announceStock(store, work.balancesRepaired, item.id, balance->id, movement->id, cashEntryId);
    return std::nullopt;
}

std::vector<std::shared_ptr<StockMovement>> movementsForStock(const StoreFace &store, const QString &stockItemId) {
    std::vector<std::shared_ptr<StockMovement>> movements;
    for (const auto &movement : store.stockMovements)
        if (movement->stockItemId == stockItemId) movements.push_back(movement);
    // The sort is stable, so movements with the same time keep the order of the list, where
    // _newStockMovement puts the latest recorded one first.
    std::stable_sort(movements.begin(), movements.end(),
                     [](const auto &a, const auto &b) { return b->createdAt < a->createdAt; });
    return movements;
}
