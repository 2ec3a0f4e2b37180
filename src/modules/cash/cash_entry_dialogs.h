#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/records/finance.h"

class AppStore;
class QWidget;

// The detail of one cash book entry (read only); completes once it has closed and settled.
QCoro::Task<> showCashEntryDetailDialog(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> entry);

// Adds a manual entry (no `existing`) or changes one. Completes after the result was handled: the store
// notified of an added entry and the snack bar shown; answers whether it saved.
QCoro::Task<bool> showCashEntryEditor(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> existing);

// Asks, then deletes a manual entry; the store's refusal or "Kasa kaydı silindi." in a snack bar.
QCoro::Task<> confirmDeleteCashEntry(QWidget *context, AppStore &store, std::shared_ptr<CashEntry> entry);
