#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/customer.h"

class AppStore;
class StoreFace;
class QWidget;
struct Customer;

// "Yeni müşteri": name, phone, e-mail, group, source and a first note (kept as the customer's notes).
// Completes with the new customer, or null when the dialog was closed without saving.
QCoro::Task<std::shared_ptr<Customer>> showAddCustomerDialog(QWidget *context, AppStore &store);
// "Yeni müşteri hızlı kayıt" of the new appointment: name, phone and group; the source is
// "Hızlı randevu kaydı". Completes with the new customer, or null. The customers area offers it as
// `AreaActions::addQuickCustomer`.
QCoro::Task<std::shared_ptr<Customer>> showQuickCustomerDialog(QWidget *context, AppStore &store);
