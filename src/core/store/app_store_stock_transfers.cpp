/*
 * Moves stock between two branches through a document that goes from requested to in transit to
 * received, or from requested to cancelled. The plain functions work on the store alone: shipping
 * takes the quantities out of the source and receiving adds them to the target, so in between they
 * are in neither balance. The functions ending in Safely wrap these steps for a store with a cloud
 * backend: they synchronise first, look the transfer up again, apply the step locally and then ask
 * the backend to accept it. If it does not, the local step is taken back. As in the other stock
 * operations, no returned text means success.
 */
#include "core/store/app_store_stock_transfers.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/persistence/stock_repairs.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/rules/permissions.h"
#include "core/rules/stock_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"

namespace {

const QString kTransferGone = QStringLiteral("Stok talep belgesi artık bulunmuyor.");

std::optional<QString> signedInUserId(const StoreFace &store) {
    if (!store.isAuthenticated()) return std::nullopt;
    return store.currentUserId;
}

// The owner and staff managers act for every branch; the others only for their own.
bool waivesBranchRule(const StoreFace &store) {
    // Without a signed-in user no branch rule applies.
    if (!store.isAuthenticated()) return true;
    const auto user = store.currentUser();
    return (user && user->role == roles::owner) || store.hasPermission(UserPermission::staffManage);
}

bool branchOpenToUser(const StoreFace &store, const QString &branchId) {
    return waivesBranchRule(store) || branchAvailableToCurrentUser(store, branchId);
}

// A missing permission counts only for a signed-in user; a store used without sign-in is not held
// back.
bool lacksStockManage(const StoreFace &store) {
    return store.isAuthenticated() && !store.hasPermission(UserPermission::stockManage);
}

std::shared_ptr<BusinessBranch> branchOrNull(const StoreFace &store, const QString &id) {
    for (const auto &branch : store.branches)
        if (branch->id == id) return branch;
    return nullptr;
}

// The id follows from the step, the transfer and the item, as in "stock-transfer-out:T1:S7". The
// backend step and the undo rebuild it to find the movement again, so the pattern has to stay the
// same for all of them. One item gives one id per step, which is why the lines are merged first.
QString movementId(bool ship, const QString &transferId, const QString &itemId) {
    return (ship ? QStringLiteral("stock-transfer-out:") : QStringLiteral("stock-transfer-in:")) + transferId +
           QLatin1Char(':') + itemId;
}

// One line per item in the order first named, with the quantities of all its lines: a transfer that names an
// item twice (a document from elsewhere) moves and checks the item's whole quantity, under one movement id.
std::vector<StockTransferLine> linesPerItem(const std::vector<StockTransferLine> &lines) {
    std::vector<StockTransferLine> merged;
    for (const StockTransferLine &line : lines) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&line](const StockTransferLine &m) {
            return m.stockItemId == line.stockItemId;
        });
        // The first line of an item also supplies the unit cost snapshot; later lines add just
        // their quantity. Lines of 2 and 3 for one item become a single line of 5.
        if (same == merged.end())
            merged.push_back(line);
        else
            same->quantity += line.quantity;
    }
    return merged;
}

// The first item the source holds too little of.
std::optional<QString> shortageRefusal(const StoreFace &store, const StockTransfer &transfer) {
    for (const StockTransferLine &line : linesPerItem(transfer.lines)) {
        const auto item = stockItemByIdOrNull(store, line.stockItemId);
        if (!item) return QStringLiteral("Talep edilen stok kartı bulunamadı.");
        // Compares the merged quantity, so two lines of 3 against a stock of 5 are refused as 6,
        // although each would pass alone. The tolerance lets a difference of rounding size
        // through.
        if (stockQuantityForBranch(store, *item, transfer.fromBranchId) + kStockTolerance < line.quantity)
            return item->name + QStringLiteral(" için kaynak mağazada yeterli stok yok.");
    }
    return std::nullopt;
}

// Moves every line's quantity in or out of the branch with the step's movements; one stamp for the step.
void moveLines(AppStore &store, const StockTransfer &transfer, bool ship, const LocalDateTime &at,
               StoreChange &change) {
    const QString branchId = ship ? transfer.fromBranchId : transfer.toBranchId;
    for (const StockTransferLine &line : linesPerItem(transfer.lines)) {
        // Throws for an unknown item, which would stop the step after earlier lines have already
        // moved. Callers therefore check that every item exists before they call this.
        const auto item = stockItemById(store, line.stockItemId);
        // The receiving branch may not have held the item before; its balance is then made here,
        // starting from 0.
        const auto balance = _branchStockBalanceOrCreate(store, *item, branchId);
        balance->quantity += ship ? -line.quantity : line.quantity;
        // The balance gets the step's own stamp, the same as the transfer's shippedAt or
        // receivedAt. The undo compares against it to tell whether the balance was changed again
        // afterwards.
        balance->updatedAt = at;
        // The total falls with the shipment and rises with the receipt. With 10 in the source and
        // none in the target, shipping 4 makes the total 6, and receiving them makes it 10 again.
        _recalculateStockItemTotal(store, *item);
        auto movement = std::make_shared<StockMovement>();
        movement->id = movementId(ship, transfer.id, item->id);
        movement->businessId = AppStore::kBusinessId;
        movement->branchId = branchId;
        movement->stockItemId = item->id;
        movement->type = ship ? StockMovementType::stockOut : StockMovementType::stockIn;
        movement->quantity = line.quantity;
        movement->reason = transfer.id + (ship ? QStringLiteral(" stok talebi sevk çıkışı")
                                               : QStringLiteral(" stok talebi teslim girişi"));
        movement->createdAt = at;
        movement->createdByUserId = signedInUserId(store);
        // The cost comes from the transfer's line as it was noted at the request, not from the
        // card as it stands now.
        movement->unitCostSnapshot = line.unitCostSnapshot;
        store.stockMovements.insert(store.stockMovements.begin(), movement);
        change.merge(StoreChange::record(Collection::stockItems, item->id));
        change.merge(StoreChange::record(Collection::branchStockBalances, balance->id));
        change.merge(StoreChange::record(Collection::stockMovements, movement->id));
    }
}

void announce(AppStore &store, const QString &transferId, const StoreChange &stock, bool balancesRepaired) {
    AppStore::ChangeBatch batch(store);
    store.notifyListeners(StoreChange::record(Collection::stockTransfers, transferId));
    // Requests and cancellations move no stock and pass an empty change, which is not sent.
    if (stock.collections.any()) store.notifyListeners(stock);
    if (balancesRepaired) store.notifyListeners(StoreChange::of({Collection::branchStockBalances}));
}

}  // namespace

std::shared_ptr<StockTransfer> stockTransferByIdOrNull(const StoreFace &store, const QString &id) {
    for (const auto &transfer : store.stockTransfers)
        if (transfer->id == id) return transfer;
    return nullptr;
}

// Makes the document and moves nothing: the quantities stay in the source and are not reserved, so
// shipping checks them again. The user must be allowed to act for the requesting branch; the
// source branch may be one he has no access to.
std::optional<QString> requestStockTransfer(AppStore &store, const StockTransferRequest &request) {
    if (lacksStockManage(store)) return QStringLiteral("Stok talebi oluşturma yetkiniz yok.");
    const bool balancesRepaired = ensureDefaultBranchStockBalances(store);
    // The balance repair has already changed the store and stays after a refusal, so its change is
    // announced before the text is returned.
    auto refuse = [&](QString text) -> std::optional<QString> {
        if (balancesRepaired) store.notifyListeners(StoreChange::of({Collection::branchStockBalances}));
        return text;
    };
    if (request.fromBranchId == request.toBranchId)
        return refuse(QStringLiteral("Kaynak ve talep eden mağaza farklı olmalıdır."));
    const auto from = branchOrNull(store, request.fromBranchId);
    const auto to = branchOrNull(store, request.toBranchId);
    if (!from || !to) return refuse(QStringLiteral("Kaynak veya hedef mağaza bulunamadı."));
    if (!from->isActive || !to->isActive) return refuse(QStringLiteral("Pasif mağazadan stok istenemez."));
    if (!branchOpenToUser(store, request.toBranchId))
        return refuse(QStringLiteral("Yalnızca yetkili olduğunuz mağaza adına stok isteyebilirsiniz."));
    std::vector<StockTransferLine> lines;
    for (const auto &[itemId, quantity] : request.quantities) {
        // Infinite and not-a-number quantities are caught first; a not-a-number value would pass
        // the `<= 0` comparison.
        if (!std::isfinite(quantity) || quantity <= 0)
            return refuse(QStringLiteral("Talep miktarı sıfırdan büyük olmalıdır."));
        if (quantity > kMaxAmount) return refuse(kAmountTooLargeText);
        const auto item = stockItemByIdOrNull(store, itemId);
        if (!item) return refuse(QStringLiteral("Talep edilen stok kartı bulunamadı."));
        if (!item->isActive) return refuse(item->name + QStringLiteral(" pasif stok kartıdır."));
        // An item named twice is one line of both quantities, checked against the source as a whole.
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&itemId](const StockTransferLine &line) { return line.stockItemId == itemId; });
        // With 5 in the source, an item named with 3 and again with 3 passes the first time and is
        // refused the second time, because the total is then 6.
        const double total = quantity + (same == lines.end() ? 0.0 : same->quantity);
        if (stockQuantityForBranch(store, *item, request.fromBranchId) + kStockTolerance < total)
            return refuse(item->name + QStringLiteral(" için kaynak mağazada yeterli stok yok."));
        // The unit cost is noted when the item's line is first made; shipping and receiving later
        // copy it onto their movements.
        if (same != lines.end())
            same->quantity = total;
        else
            lines.push_back({.stockItemId = itemId, .quantity = quantity, .unitCostSnapshot = item->unitCost});
    }
    if (lines.empty()) return refuse(QStringLiteral("Talep için en az bir ürün seçin."));
    auto transfer = std::make_shared<StockTransfer>();
    transfer->id = store.nextId("stock-transfer");
    transfer->businessId = AppStore::kBusinessId;
    transfer->fromBranchId = request.fromBranchId;
    transfer->toBranchId = request.toBranchId;
    transfer->lines = std::move(lines);
    transfer->status = StockTransferStatus::requested;
    transfer->note = request.note.trimmed();
    transfer->createdAt = LocalDateTime::now();
    transfer->createdByUserId = signedInUserId(store);
    store.stockTransfers.insert(store.stockTransfers.begin(), transfer);
    announce(store, transfer->id, {}, balancesRepaired);
    return std::nullopt;
}

// The step belongs to the source branch, so the access check is on that side. The status check
// comes before anything moves and keeps a shipment from being booked twice.
std::optional<QString> shipStockTransfer(AppStore &store, StockTransfer &transfer) {
    if (!AppStore::isListed(store.stockTransfers, transfer)) return AppStore::kRecordNoLongerListed;
    if (transfer.status != StockTransferStatus::requested)
        return QStringLiteral("Yalnızca bekleyen stok talebi sevk edilebilir.");
    if (lacksStockManage(store)) return QStringLiteral("Stok sevk etme yetkiniz yok.");
    if (!branchOpenToUser(store, transfer.fromBranchId))
        return QStringLiteral("Bu talebin kaynak mağazasında sevk yetkiniz yok.");
    const bool balancesRepaired = ensureDefaultBranchStockBalances(store);
    // Stock may have been sold or moved since the request, so the source is checked again here.
    // This also refuses a missing item, so moveLines finds every item it looks up.
    if (auto refusal = shortageRefusal(store, transfer)) {
        if (balancesRepaired) store.notifyListeners(StoreChange::of({Collection::branchStockBalances}));
        return refusal;
    }
    // One time for the balances, the movements and the transfer; moveSafely later reads it back
    // from shippedAt.
    const LocalDateTime at = LocalDateTime::now();
    StoreChange stock;
    moveLines(store, transfer, true, at, stock);
    transfer.status = StockTransferStatus::inTransit;
    transfer.shippedAt = at;
    transfer.shippedByUserId = signedInUserId(store);
    announce(store, transfer.id, stock, balancesRepaired);
    return std::nullopt;
}

// The counterpart of shipping, checked against the target branch. It needs no check of quantities,
// because the stock left the source when the transfer was shipped.
std::optional<QString> receiveStockTransfer(AppStore &store, StockTransfer &transfer) {
    if (!AppStore::isListed(store.stockTransfers, transfer)) return AppStore::kRecordNoLongerListed;
    if (transfer.status != StockTransferStatus::inTransit)
        return QStringLiteral("Yalnızca yoldaki stok sevki teslim alınabilir.");
    if (lacksStockManage(store)) return QStringLiteral("Stok teslim alma yetkiniz yok.");
    if (!branchOpenToUser(store, transfer.toBranchId))
        return QStringLiteral("Bu sevkin hedef mağazasında teslim alma yetkiniz yok.");
    // All items are looked up before the first balance changes, because moveLines would throw in
    // the middle of the step for a missing one.
    for (const StockTransferLine &line : transfer.lines)
        if (!stockItemByIdOrNull(store, line.stockItemId)) return QStringLiteral("Talep edilen stok kartı bulunamadı.");
    const LocalDateTime at = LocalDateTime::now();
    StoreChange stock;
    moveLines(store, transfer, false, at, stock);
    transfer.status = StockTransferStatus::received;
    transfer.receivedAt = at;
    // Receiving also closes the document: completedAt gets the same time, while the status is set
    // to received and not to completed.
    transfer.completedAt = at;
    transfer.receivedByUserId = signedInUserId(store);
    announce(store, transfer.id, stock, false);
    return std::nullopt;
}

std::optional<QString> cancelStockTransferRequest(AppStore &store, StockTransfer &transfer) {
    if (!AppStore::isListed(store.stockTransfers, transfer)) return AppStore::kRecordNoLongerListed;
    if (transfer.status != StockTransferStatus::requested)
        return QStringLiteral("Yalnızca bekleyen stok talebi iptal edilebilir.");
    if (lacksStockManage(store)) return QStringLiteral("Stok talebi iptal etme yetkiniz yok.");
    // Access to either side is enough: the source can turn a request down and the requesting
    // branch can withdraw it. No stock has moved at this point, so there is nothing to put back.
    if (!branchOpenToUser(store, transfer.fromBranchId) && !branchOpenToUser(store, transfer.toBranchId))
        return QStringLiteral("Bu stok talebini iptal etme yetkiniz yok.");
    transfer.status = StockTransferStatus::cancelled;
    transfer.cancelledAt = LocalDateTime::now();
    transfer.cancelledByUserId = signedInUserId(store);
    announce(store, transfer.id, {}, false);
    return std::nullopt;
}

QString stockTransferUserName(const StoreFace &store, const std::optional<QString> &userId) {
    const QString id = userId ? userId->trimmed() : QString();
    if (id.isEmpty()) return QStringLiteral("Bilinmiyor");
    for (const auto &user : store.users)
        if (user->id == id) return user->name;
    // A user who is no longer in the list is shown by his id, so the document still tells who
    // acted.
    return id;
}

QString stockTransferStatusLabel(StockTransferStatus status) {
    switch (status) {
        case StockTransferStatus::draft:
            return QStringLiteral("Taslak");
        case StockTransferStatus::requested:
            return QStringLiteral("Talep edildi");
        case StockTransferStatus::inTransit:
            return QStringLiteral("Sevk edildi / Yolda");
        case StockTransferStatus::received:
            return QStringLiteral("Teslim alındı");
        case StockTransferStatus::completed:
            return QStringLiteral("Tamamlandı");
        case StockTransferStatus::cancelled:
            return QStringLiteral("İptal");
    }
    // Reached by a value outside the enumerators, which is shown as a draft. The switch has no
    // default, so a compiler can still warn about an enumerator without a case.
    return QStringLiteral("Taslak");
}

QString stockTransferDocumentNumber(const QString &transferId) {
    // Takes what follows the last dash: "stock-transfer-ab12" gives "AB12". Without a dash
    // lastIndexOf returns -1, the start becomes 0 and the whole id is used.
    return transferId.mid(transferId.lastIndexOf(QLatin1Char('-')) + 1).toUpper();
}

// Notes the balance and the item's total and stamp for each line before a step changes them. It
// has to run ahead of the step, since the undo reads from it whether the branch had a balance at
// all. Throws for an item that is not listed.
StockBalanceSnapshots _captureStockBalanceSnapshots(const StoreFace &store, const QString &branchId,
                                                    const std::vector<StockTransferLine> &lines) {
    StockBalanceSnapshots snapshots;
    for (const StockTransferLine &line : lines) {
        const auto item = stockItemById(store, line.stockItemId);
        StockBalanceSnapshot snapshot;
        if (const auto balance = branchStockBalance(store, item->id, branchId)) {
            snapshot.exists = true;
            snapshot.id = balance->id;
            snapshot.quantity = balance->quantity;
            snapshot.minimumLevel = balance->minimumLevel;
            snapshot.updatedAt = balance->updatedAt;
        }
        snapshot.itemQuantity = item->quantity;
        snapshot.itemUpdatedAt = item->updatedAt;
        snapshots[item->id] = snapshot;
    }
    return snapshots;
}

// Takes back a step's quantities instead of restoring the old ones, so changes made in the
// meantime survive. `change` is the step's direction, -1 for shipping and 1 for receiving. If
// shipping 4 took a balance from 10 to 6 and a sale of 1 left 5, the undo gives 5 + 4 = 9.
void _undoStockTransferBalances(AppStore &store, const QString &branchId, const std::vector<StockTransferLine> &lines,
                                double change, const StockBalanceSnapshots &before,
                                const std::map<QString, LocalDateTime> &itemStampsOfStep, const LocalDateTime &stepAt) {
    for (const StockTransferLine &line : lines) {
        const auto snapshot = before.find(line.stockItemId);
        if (snapshot == before.end()) continue;
        if (const auto balance = branchStockBalance(store, line.stockItemId, branchId)) {
            balance->quantity -= change * line.quantity;
            // Equal to the step's stamp means nothing has written the balance since; the old stamp
            // may then come back. Otherwise the newer one stays.
            const bool untouched = balance->updatedAt == stepAt;
            // A balance the step itself created is removed when it is back at about 0 and nothing
            // else used it. Receiving 4 in a branch without a balance makes one of 4; the undo
            // brings it to 0 and erases it.
            if (!snapshot->second.exists && untouched && std::abs(balance->quantity) <= kStockTolerance) {
                std::erase(store.branchStockBalances, balance);
            } else if (untouched && snapshot->second.updatedAt) {
                balance->updatedAt = *snapshot->second.updatedAt;
            }
        }
        if (const auto item = stockItemByIdOrNull(store, line.stockItemId)) {
            const auto stamp = itemStampsOfStep.find(item->id);
            // Has to be read before the recalculation below, which stamps the item with the
            // current time.
            const bool untouched = stamp != itemStampsOfStep.end() && item->updatedAt == stamp->second;
            _recalculateStockItemTotal(store, *item);
            // The total is summed anew rather than taken from the snapshot, so other changes stay
            // counted; just the stamp is put back.
            if (untouched) item->updatedAt = snapshot->second.itemUpdatedAt;
        }
    }
}

// ---- Server-guarded steps

namespace {

enum class Step { request, ship, receive, cancel };

QString offlineText(Step step) {
    switch (step) {
        case Step::request:
            return QStringLiteral("Mağazalar arası stok talebi için internet ve bulut bağlantısı gereklidir.");
        case Step::ship:
            return QStringLiteral("Mağazalar arası stok sevki için internet ve bulut bağlantısı gereklidir.");
        case Step::receive:
            return QStringLiteral("Mağazalar arası stok teslimi için internet ve bulut bağlantısı gereklidir.");
        case Step::cancel:
            return QStringLiteral("Stok talebi iptali için internet ve bulut bağlantısı gereklidir.");
    }
    return {};
}

// Keeps the timers from starting a run while a guarded step waits on the backend.
class SyncHold {
public:
    explicit SyncHold(AppStore &store) : store_(&store) { store.cloudEngine().hold(); }
    ~SyncHold() { release(); }
    SyncHold(const SyncHold &) = delete;
    SyncHold &operator=(const SyncHold &) = delete;
    void release() {
        // The exchange empties the pointer, so the engine's hold is released once even when
        // release() is called by hand and the destructor runs later. Early returns rely on the
        // destructor.
        if (AppStore *store = std::exchange(store_, nullptr)) store->cloudEngine().releaseHold();
    }

private:
    AppStore *store_;
};

// The first synchronisation returns at once while another run goes on; the step waits for that run to end,
// so it does not upload the step's records on its own.
QCoro::Task<std::optional<QString>> startOnline(AppStore &store) {
    if (auto answer = co_await store.syncCloud()) co_return answer;
    // Waits at most 50 times 100 milliseconds, about 5 seconds, and then tells the user to try
    // again.
    for (int i = 0; i < 50 && store.cloudEngine().syncInProgress(); ++i)
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (store.cloudEngine().syncInProgress())
        co_return QStringLiteral("Bulut senkronizasyonu halen devam ediyor. Lütfen tekrar deneyin.");
    co_return std::nullopt;
}

// Gives nothing when the store keeps no record under the key; comparing that with a checksum is
// simply unequal.
std::optional<QString> uploadedChecksum(AppStore &store, const QString &key) {
    if (const KeptRecordPtr kept = store._keptCloudRecord(key)) return kept->checksum;
    return std::nullopt;
}

// What a ship or receive through the backend works over: the transfer, the branch whose stock moves and the
// lines, one per item.
struct TransferMove {
    // True for shipping, false for receiving. It selects the action, the movement ids and the
    // direction of the undo.
    bool ship;
    QString transferId;
    QString transferKey;
    QString branchId;
    // A copy made before the step, so the undo works with the same quantities whatever happens to
    // the transfer while the backend is asked.
    std::vector<StockTransferLine> lines;
};

// The keys of the records the step writes, with each item's change time before it.
CloudLocalChanges keysWrittenBy(AppStore &store, const TransferMove &move,
                                std::map<QString, LocalDateTime> &itemStamps) {
    // To be called after the local step: each balance is dereferenced without a check, and
    // receiving may have only just created it.
    CloudLocalChanges written;
    written.keys.insert(move.transferKey);
    for (const StockTransferLine &line : move.lines) {
        const auto item = stockItemById(store, line.stockItemId);
        // At this point the step has already stamped the item, so this is the stamp the undo looks
        // for to see whether the item was touched again. It is kept per item, because each
        // recalculation takes its own time.
        itemStamps[item->id] = item->updatedAt;
        written.keys.insert(QStringLiteral("branchStockBalances/") +
                            branchStockBalance(store, item->id, move.branchId)->id);
        written.keys.insert(QStringLiteral("stockMovements/") + movementId(move.ship, move.transferId, item->id));
        written.keys.insert(QStringLiteral("stockItems/") + item->id);
    }
    return written;
}

// The step as the backend applies it in one go: the transfer's text at the version known here, with the
// balances, movements and items it changes. The transfer text's checksum is noted as soon as it is known.
CloudStockTransferStep cloudTransferStep(AppStore &store, const TransferMove &move, const CloudLocalChanges &written,
                                         std::int64_t expectedVersion, QString &transferChecksum) {
    // The texts are made from the records as the local step left them, so the backend receives the
    // state after the step.
    const AppStore::CloudRecordMap records = store._localCloudRecordsOf(written);
    CloudStockTransferStep change;
    change.action = move.ship ? QStringLiteral("ship") : QStringLiteral("receive");
    change.transferId = move.transferId;
    change.expectedTransferVersion = expectedVersion;
    for (const auto &[key, text] : records)
        if (key == move.transferKey) change.transferPayload = text;
    // Without the transfer's text there is nothing to send. moveSafely catches the exception and
    // takes the local step back.
    if (change.transferPayload.empty())
        throw CloudStateError(QStringLiteral("Bulut kayıt içeriği hazırlanamadı: ") + move.transferKey);
    // Also handed out through the reference, so moveSafely still has it when the call to the
    // backend fails and no answer comes back.
    change.transferChecksum = transferChecksum = AppStore::_recordChecksum(change.transferPayload);
    for (const StockTransferLine &line : move.lines) {
        const QString balanceId = branchStockBalance(store, line.stockItemId, move.branchId)->id;
        change.balanceChanges.push_back(
            store.cloudEngine().changeDescriptor(QStringLiteral("branchStockBalances/") + balanceId, records));
        change.movementChanges.push_back(store.cloudEngine().changeDescriptor(
            QStringLiteral("stockMovements/") + movementId(move.ship, move.transferId, line.stockItemId), records));
        change.stockItemChanges.push_back(
            store.cloudEngine().changeDescriptor(QStringLiteral("stockItems/") + line.stockItemId, records));
    }
    return change;
}

// Undo by the step's own quantities: whatever else changed while the backend was asked stays.
void undoTransferStep(AppStore &store, const TransferMove &move, StockTransfer &transfer,
                      const StockTransfer &remembered, const StockBalanceSnapshots &before,
                      const std::map<QString, LocalDateTime> &itemStamps, const LocalDateTime &stepAt) {
    StoreChange undone = StoreChange::record(Collection::stockTransfers, move.transferId);
    // The balance ids are collected before the undo, because it may erase a balance and its id
    // could then not be looked up any more.
    for (const StockTransferLine &line : move.lines)
        if (const auto balance = branchStockBalance(store, line.stockItemId, move.branchId))
            undone.merge(StoreChange::record(Collection::branchStockBalances, balance->id));
    // The direction is that of the step, not of the undo, which subtracts it: -1 for a shipment
    // puts the quantity back.
    _undoStockTransferBalances(store, move.branchId, move.lines, move.ship ? -1.0 : 1.0, before, itemStamps, stepAt);
    // The movements are removed by the ids the step gave them, so other movements of the same
    // items stay.
    QSet<QString> movementIds;
    for (const StockTransferLine &line : move.lines) {
        movementIds.insert(movementId(move.ship, move.transferId, line.stockItemId));
        undone.merge(StoreChange::record(Collection::stockItems, line.stockItemId));
    }
    std::erase_if(store.stockMovements, [&movementIds, &undone](const auto &m) {
        if (!movementIds.contains(m->id)) return false;
        undone.merge(StoreChange::record(Collection::stockMovements, m->id));
        return true;
    });
    // The transfer may have left the list while the backend was asked; its fields are then left
    // alone. Otherwise just the fields this step wrote return to their old values, and other edits
    // of the document stay.
    if (AppStore::isListed(store.stockTransfers, transfer)) {
        transfer.status = remembered.status;
        if (move.ship) {
            transfer.shippedAt = remembered.shippedAt;
            transfer.shippedByUserId = remembered.shippedByUserId;
        } else {
            transfer.receivedAt = remembered.receivedAt;
            transfer.completedAt = remembered.completedAt;
            transfer.receivedByUserId = remembered.receivedByUserId;
        }
    }
    store.notifyListeners(undone);
}

// Runs a shipment or a receipt in one of three ways. With a cloud that is set up but not connected
// it refuses; with none set up it does the plain local step; when connected it applies the step
// locally, sends it and undoes it unless the backend accepts. The id is taken by value because a
// coroutine keeps its parameters across suspensions, and a reference could outlive what it refers
// to.
QCoro::Task<std::optional<QString>> moveSafely(AppStore &store, QString transferId, bool ship) {
    const AppStore::OperationGuard guard(&store);
    const Step step = ship ? Step::ship : Step::receive;
    if (store.cloudConfigured() && !store.cloudConnected()) co_return offlineText(step);
    if (!store.cloudConnected()) {
        const auto transfer = stockTransferByIdOrNull(store, transferId);
        if (!transfer) co_return kTransferGone;
        co_return ship ? shipStockTransfer(store, *transfer) : receiveStockTransfer(store, *transfer);
    }
    if (auto answer = co_await startOnline(store)) co_return answer;
    // Looked up after the synchronisation, which may have changed or removed the transfer; a
    // pointer taken earlier could be to an outdated record.
    const auto transfer = stockTransferByIdOrNull(store, transferId);
    if (!transfer) co_return kTransferGone;

    SyncHold hold(store);
    const QString transferKey = QStringLiteral("stockTransfers/") + transferId;
    const CloudRecordStates &states = *store.cloudSyncService().localMeta.recordStates;
    const auto state = states.constFind(transferKey);
    // The version is read before the local step and sent as the one the step builds on. A transfer
    // without a known state is sent with 0.
    const std::int64_t expectedVersion = state == states.cend() ? 0 : state->version;
    const QString branchId = ship ? transfer->fromBranchId : transfer->toBranchId;
    // Has to come before the snapshots, which throw for a missing item.
    for (const StockTransferLine &line : transfer->lines)
        if (!stockItemByIdOrNull(store, line.stockItemId))
            co_return QStringLiteral("Talep edilen stok kartı bulunamadı.");
    // The lines are merged as in moveLines. With a doubled line the undo would otherwise match
    // neither the movement ids nor the one quantity per item.
    const TransferMove move{ship, transferId, transferKey, branchId, linesPerItem(transfer->lines)};
    const StockBalanceSnapshots before = _captureStockBalanceSnapshots(store, branchId, move.lines);
    // A full copy, since the local step overwrites the status, the times and the user on the
    // transfer itself.
    const StockTransfer remembered = *transfer;

    // A refusal here means no quantity was moved, so there is nothing to undo; the hold ends with
    // the function.
    if (auto refusal = ship ? shipStockTransfer(store, *transfer) : receiveStockTransfer(store, *transfer))
        co_return refusal;
    // The step succeeded, so its time is set and can be dereferenced.
    const LocalDateTime stepAt = ship ? *transfer->shippedAt : *transfer->receivedAt;
    std::map<QString, LocalDateTime> itemStamps;
    const CloudLocalChanges written = keysWrittenBy(store, move, itemStamps);

    std::optional<QString> failure;
    QString transferChecksum;
    bool applied = false;
    try {
        CloudStockTransferStep change = cloudTransferStep(store, move, written, expectedVersion, transferChecksum);
        const CloudStockTransferAnswer answer =
            co_await store.cloudSyncService().applyStockTransferTransition(std::move(change));
        applied = answer.ok;
        if (!applied)
            failure = answer.message ? *answer.message
                                     : (ship ? QStringLiteral("Stok sevki bulutta atomik olarak tamamlanamadı.")
                                             : QStringLiteral("Stok teslimi bulutta atomik olarak tamamlanamadı."));
    } catch (...) {
        // The failure is only noted here, because C++ does not allow co_await inside a catch
        // handler and the way back needs it.
        failure = friendlyCloudError(std::current_exception());
    }
    if (applied) {
        hold.release();
        // The step has been accepted by now, so the result of this run does not change the answer.
        co_await store.syncCloud();
        co_return std::nullopt;
    }

    // Undone before the state is persisted and synchronised, so those two work with the store as
    // it was without the step.
    undoTransferStep(store, move, *transfer, remembered, before, itemStamps, stepAt);
    hold.release();
    co_await store._persistNow(true);
    co_await store.syncCloud();
    // The backend may have applied the step though its answer was lost: the run brought it back.
    if (!transferChecksum.isEmpty() && uploadedChecksum(store, transferKey) == transferChecksum) co_return std::nullopt;
    co_return failure;
}

}  // namespace

QCoro::Task<std::optional<QString>> shipStockTransferSafely(AppStore &store, QString transferId) {
    co_return co_await moveSafely(store, std::move(transferId), true);
}

QCoro::Task<std::optional<QString>> receiveStockTransferSafely(AppStore &store, QString transferId) {
    co_return co_await moveSafely(store, std::move(transferId), false);
}

// Makes the request locally, then has that one record synchronised and withdraws it if this gives
// an answer text. No balances need an undo, as a request moves no stock.
QCoro::Task<std::optional<QString>> requestStockTransferSafely(AppStore &store, StockTransferRequest request) {
    const AppStore::OperationGuard guard(&store);
    if (store.cloudConfigured() && !store.cloudConnected()) co_return offlineText(Step::request);
    const bool online = store.cloudConnected();
    if (online) {
        if (auto answer = co_await startOnline(store)) co_return answer;
    }
    // requestStockTransfer returns a refusal text but not the new id, so the transfer is found as
    // the one whose id was not there before. Nothing suspends between the two loops, so no other
    // work on this thread can add one in between.
    QSet<QString> known;
    for (const auto &transfer : store.stockTransfers) known.insert(transfer->id);
    if (auto refusal = requestStockTransfer(store, request)) co_return refusal;
    if (!online) co_return std::nullopt;
    std::shared_ptr<StockTransfer> made;
    for (const auto &transfer : store.stockTransfers)
        if (!known.contains(transfer->id)) made = transfer;
    if (!made) co_return std::nullopt;
    const QString key = QStringLiteral("stockTransfers/") + made->id;
    const std::optional<QString> answer = co_await store.cloudEngine().syncCriticalChange(key);
    if (!answer) co_return std::nullopt;
    // The request was not there before this call, so withdrawing it means removing it from the
    // list, unlike a cancellation, whose old fields are restored.
    std::erase(store.stockTransfers, made);
    store.notifyListeners(StoreChange::record(Collection::stockTransfers, made->id));
    co_await store._persistNow(true);
    co_return answer;
}

// Cancels locally, then has the record synchronised. A failure puts the old status back unless the
// closing run shows the cancelled text under the transfer's key.
QCoro::Task<std::optional<QString>> cancelStockTransferRequestSafely(AppStore &store, QString transferId) {
    const AppStore::OperationGuard guard(&store);
    if (store.cloudConfigured() && !store.cloudConnected()) co_return offlineText(Step::cancel);
    const bool online = store.cloudConnected();
    if (online) {
        if (auto answer = co_await startOnline(store)) co_return answer;
    }
    const auto transfer = stockTransferByIdOrNull(store, transferId);
    if (!transfer) co_return kTransferGone;
    // Copied before the cancellation, which overwrites the three fields restored below.
    const StockTransfer remembered = *transfer;
    if (auto refusal = cancelStockTransferRequest(store, *transfer)) co_return refusal;
    if (!online) co_return std::nullopt;
    const QString key = QStringLiteral("stockTransfers/") + transferId;
    // Without a kept record there is no checksum to compare at the end, and the failure text is
    // returned.
    const std::optional<QString> cancelledChecksum = uploadedChecksum(store, key);
    const std::optional<QString> answer = co_await store.cloudEngine().syncCriticalChange(key);
    if (!answer) co_return std::nullopt;
    // The coroutine was suspended during the synchronisation, so the transfer may have left the
    // list; a record no longer listed is not written to.
    if (AppStore::isListed(store.stockTransfers, *transfer)) {
        transfer->status = remembered.status;
        transfer->cancelledAt = remembered.cancelledAt;
        transfer->cancelledByUserId = remembered.cancelledByUserId;
    }
    store.notifyListeners(StoreChange::record(Collection::stockTransfers, transferId));
    co_await store._persistNow(true);
    co_await store.syncCloud();
    // Equal checksums mean the cancelled text is the one kept after the run, so the cancellation
    // counts as done despite the earlier failure text.
    if (cancelledChecksum && uploadedChecksum(store, key) == cancelledChecksum) co_return std::nullopt;
    co_return answer;
}
