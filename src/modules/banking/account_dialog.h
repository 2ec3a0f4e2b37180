#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/finance.h"

class AppStore;
class StoreFace;
class QWidget;

// Adds a bank or card account (no `account`) or edits one; an existing one can also be switched between
// active and inactive from here, at once. Completes once the dialog has closed and settled.
QCoro::Task<> showFinancialAccountDialog(QWidget *context, AppStore &store, std::shared_ptr<FinancialAccount> account);
