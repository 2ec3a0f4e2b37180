#pragma once

// A supplier's purchase invoice: stock cards matched line by line, the tax summary, what is paid at once (in one
// payment or split) and the rest owed; booked in one call when saved.

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

#include "core/records/stock.h"
#include "core/store/store_face.h"

class AreaRegistry;
class QWidget;

QCoro::Task<> showSupplierPurchaseDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                         std::shared_ptr<SupplierAccount> supplier);
// Finds a card among the candidates by name, category, brand or barcode (typed, confirmed with Enter, or read
// with the camera); with no match it offers a new card for the supplier. The card chosen or made, or none.
QCoro::Task<std::shared_ptr<StockItem>> showPurchaseStockPicker(QWidget *context, AppStore &store, AreaRegistry &areas,
                                                                std::vector<std::shared_ptr<StockItem>> candidates,
                                                                std::shared_ptr<SupplierAccount> supplier);
// The active cards by name (plain character order), as the purchase dialog offers them.
std::vector<std::shared_ptr<StockItem>> purchaseCandidates(const StoreFace &store);
