#pragma once

// What the other areas may call of the customers area.

#include <qcoro/qcorotask.h>

#include <memory>

class AppStore;
class QWidget;
struct Customer;

// "Yeni müşteri hızlı kayıt" of the new appointment: name, phone and group; the source is
// "Hızlı randevu kaydı". Completes with the new customer, or null.
QCoro::Task<std::shared_ptr<Customer>> showQuickCustomerDialog(QWidget *context, AppStore &store);
