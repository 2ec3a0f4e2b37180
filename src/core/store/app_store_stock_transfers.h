#pragma once

// Stock transfers between branches: a request moves nothing, shipping takes the stock out of the source,
// receiving puts it into the requesting branch. The "…Safely" forms are what the views call: with a backend
// they work only online, and shipping and receiving are confirmed by the backend as one step or undone.

#include <qcoro/qcorotask.h>

#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/records/stock.h"
#include "core/store/store_face.h"

struct StockTransferRequest {
    QString fromBranchId{};  // the source that gives the stock
    QString toBranchId{};    // the requesting branch that receives it
    // (stock item id, quantity) in the order entered; an item at most once.
    std::vector<std::pair<QString, double>> quantities{};
    QString note{};
};

std::optional<QString> requestStockTransfer(AppStore &store, const StockTransferRequest &request);
std::optional<QString> shipStockTransfer(AppStore &store, StockTransfer &transfer);
std::optional<QString> receiveStockTransfer(AppStore &store, StockTransfer &transfer);
std::optional<QString> cancelStockTransferRequest(AppStore &store, StockTransfer &transfer);

// The transfer is named by id: it is looked up again after the first synchronisation, which may replace it.
QCoro::Task<std::optional<QString>> requestStockTransferSafely(AppStore &store, StockTransferRequest request);
QCoro::Task<std::optional<QString>> shipStockTransferSafely(AppStore &store, QString transferId);
QCoro::Task<std::optional<QString>> receiveStockTransferSafely(AppStore &store, QString transferId);
QCoro::Task<std::optional<QString>> cancelStockTransferRequestSafely(AppStore &store, QString transferId);

// The name of a step's user for the audit lines: "Bilinmiyor" for none, the id itself for a user now gone.
QString stockTransferUserName(const StoreFace &store, const std::optional<QString> &userId);
std::shared_ptr<StockTransfer> stockTransferByIdOrNull(const StoreFace &store, const QString &id);

// What one item's balance in the step's branch and the item held before a guarded ship or receive.
struct StockBalanceSnapshot {
    bool exists = false;
    QString id{};
    double quantity = 0.0;
    double minimumLevel = 0.0;
    std::optional<LocalDateTime> updatedAt{};
    double itemQuantity = 0.0;
    LocalDateTime itemUpdatedAt{};
};
using StockBalanceSnapshots = std::map<QString, StockBalanceSnapshot>;  // by stock item id

StockBalanceSnapshots _captureStockBalanceSnapshots(const StoreFace &store, const QString &branchId,
                                                    const std::vector<StockTransferLine> &lines);
// Undoes a ship (`change` -1) or receive (+1) of the lines in the branch by its own quantities, so changes made
// meanwhile stay: a balance the step created goes when it holds nothing again, change times go back only where
// nothing else wrote since `stepAt`, and item totals are summed from the balances. No notification.
void _undoStockTransferBalances(AppStore &store, const QString &branchId, const std::vector<StockTransferLine> &lines,
                                double change, const StockBalanceSnapshots &before,
                                const std::map<QString, LocalDateTime> &itemStampsOfStep, const LocalDateTime &stepAt);

// Texts the views show.
QString stockTransferStatusLabel(StockTransferStatus status);
// The part of the id after its last "-", upper-cased.
QString stockTransferDocumentNumber(const QString &transferId);
