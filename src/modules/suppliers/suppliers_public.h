#pragma once

// What the other areas may call of the suppliers area.

#include <qcoro/qcorotask.h>

#include <memory>

class AppStore;
class QWidget;
struct SupplierAccount;

// Adds a supplier without announcing it (the caller does once it closes); the new supplier, or none.
QCoro::Task<std::shared_ptr<SupplierAccount>> showQuickSupplierDialog(QWidget *context, AppStore &store);
