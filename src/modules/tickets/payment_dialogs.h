#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/records/finance.h"

class AppStore;
class StoreFace;
class QWidget;

// Collects one payment on an open ticket, after the discount typed here; true after a discount that closed
// the ticket, a payment, or a split payment.
QCoro::Task<bool> showPaymentCollectionDialog(QWidget *context, QString customerName, AppStore &store,
                                              std::shared_ptr<SalesTicket> ticket);
// Collects what is left after `discount` (TL) in several payments at once; true after a successful save.
QCoro::Task<bool> showSplitPaymentDialog(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                         double discount);
// Edits one unsaved payment (a new one when `payment` is none); nothing when cancelled.
QCoro::Task<std::optional<TicketPayment>> showTicketPaymentDraftEditor(
    QWidget *context, AppStore &store, double suggestedAmount, std::optional<TicketPayment> payment = std::nullopt);
