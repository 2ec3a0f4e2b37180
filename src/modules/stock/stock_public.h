#pragma once

// What the other areas may call of the stock area.

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

class AppStore;
class QWidget;
struct StockItem;
struct SupplierAccount;

// A card for an item of the supplier's invoice: the supplier fixed, an opening count of 0, the name (or, for four
// or more digits, the barcode) from `initialQuery`. The card made, or none.
QCoro::Task<std::shared_ptr<StockItem>> showPurchaseStockCardDialog(QWidget *context, AppStore &store,
                                                                    std::shared_ptr<SupplierAccount> supplier,
                                                                    QString initialQuery);
