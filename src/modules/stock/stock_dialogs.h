#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/records/stock.h"
#include "core/store/store_face.h"

class AreaRegistry;
class QDialog;
struct SupplierAccount;
class QWidget;

// Finds a card by text or barcode (typed and confirmed with Enter, or read with the camera); the card picked,
// or none. Lists inactive cards only with `includeInactive`.
QCoro::Task<std::shared_ptr<StockItem>> showStockSearchDialog(QWidget *context, AppStore &store, QString query,
                                                              bool includeInactive, QString title);
// The card's movements in the branch, by kind and days.
QCoro::Task<> showStockHistoryDialog(QWidget *context, AppStore &store, std::shared_ptr<StockItem> item,
                                     QString branchId);
// Creates a card (no item) or edits one; the store's refusals stay in the dialog.
QCoro::Task<> showStockItemDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                  std::shared_ptr<StockItem> item);
// A card for an item of the supplier's invoice: the supplier fixed, an opening count of 0, the name (or, for four
// or more digits, the barcode) from `initialQuery`. The card made, or none. (The stock area offers it as
// `AreaActions::addPurchaseStockCard`.)
QCoro::Task<std::shared_ptr<StockItem>> showPurchaseStockCardDialog(QWidget *context, AppStore &store,
                                                                    AreaRegistry &areas,
                                                                    std::shared_ptr<SupplierAccount> supplier,
                                                                    QString initialQuery);
// A sale over the counter or a count correction of the card in the current branch.
QCoro::Task<> showStockMovementDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                      std::shared_ptr<StockItem> item);
