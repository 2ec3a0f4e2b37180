#pragma once

// What the stock page and its dialogs list, without widgets.

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/stock.h"
#include "core/store/store_face.h"

// Every item's quantity and minimum in one branch, read in one pass over the balances: the page asks for each
// item several times (figures, order, export), which one scan of the balances per question would make slow.
class BranchLevels {
public:
    BranchLevels(const StoreFace &store, const QString &branchId);
    double quantity(const StockItem &item) const;
    double minimum(const StockItem &item) const;  // the item's own without a balance
    bool isLow(const StockItem &item) const;
    bool isOut(const StockItem &item) const;

private:
    QHash<QString, std::pair<double, double>> byItem_;
};

// "Tükendi", "Azaldı" or "Yeterli" in the branch.
QString stockStatusText(const StoreFace &store, const StockItem &item, const QString &branchId);
QColor stockStatusColour(const StoreFace &store, const StockItem &item, const QString &branchId);

// The search dialog's rows: active cards (all with `includeInactive`) whose name, barcode, category, brand or
// supplier contains the trimmed, lower-cased query; by name, character code by character code.
std::vector<std::shared_ptr<StockItem>> stockSearchRows(const StoreFace &store, const QString &query,
                                                        bool includeInactive);
// The first row whose trimmed barcode is the trimmed text exactly; none for a blank text.
std::shared_ptr<StockItem> stockRowByBarcode(const std::vector<std::shared_ptr<StockItem>> &rows, const QString &text);

enum class StockHistoryKind { all, in, out, adjustment };
struct StockHistoryRange {
    LocalDateTime start;  // days; the whole end day counts
    LocalDateTime end;
};
// The item's movements in the branch, newest first, of the kind and within the days.
std::vector<std::shared_ptr<StockMovement>> stockHistoryRows(const StoreFace &store, const QString &stockItemId,
                                                             const QString &branchId, StockHistoryKind kind,
                                                             const std::optional<StockHistoryRange> &range);
// An issue or a negative count correction.
bool stockMovementIsOutgoing(const StockMovement &movement);
// "+3 adet", "-2 kg".
QString stockMovementQuantityText(const StockMovement &movement, StockUnit unit);
