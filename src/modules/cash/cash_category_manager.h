#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/records/finance.h"

class AppStore;
class StoreFace;
class QWidget;

// The income and expense categories: add, rename, switch active and delete. Opens on the expense side;
// completes once it has closed and settled.
QCoro::Task<> showCashCategoryManager(QWidget *context, AppStore &store);

// Asks for a category name of the type (the present name when `existing`); the trimmed name, or none when
// cancelled. Names shorter than 2 characters and names the type already has are refused inside the dialog.
QCoro::Task<std::optional<QString>> promptCashCategoryName(QWidget *context, AppStore &store, CashType type,
                                                           std::shared_ptr<CashCategoryDefinition> existing);
