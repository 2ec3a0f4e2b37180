#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/records/finance.h"
#include "core/records/local_date_time.h"
#include "core/rules/cash_book.h"

class AppStore;
class StoreFace;
class AreaRegistry;
class QWidget;

// The rows of the history: one account's, or those of every active account one after another.
std::vector<BankMovementRow> movementHistoryRows(const StoreFace &store,
                                                 const std::shared_ptr<FinancialAccount> &account);
// The rows whose day lies within the range (either end may be open), newest first.
std::vector<BankMovementRow> movementRowsInRange(std::vector<BankMovementRow> rows,
                                                 const std::optional<LocalDateTime> &start,
                                                 const std::optional<LocalDateTime> &end);

// "Hesap Hareketleri" of an account, or of all active accounts without one; completes once closed.
QCoro::Task<> showMovementHistoryDialog(QWidget *context, AppStore &store, AreaRegistry &areas,
                                        std::shared_ptr<FinancialAccount> account);
