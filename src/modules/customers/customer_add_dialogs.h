#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/customer.h"
#include "modules/customers/customers_public.h"

class AppStore;
class QWidget;
struct Customer;

// "Yeni müşteri": name, phone, e-mail, group, source and a first note (kept as the customer's notes).
// Completes with the new customer, or null when the dialog was closed without saving.
QCoro::Task<std::shared_ptr<Customer>> showAddCustomerDialog(QWidget *context, AppStore &store);
