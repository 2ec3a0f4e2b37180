#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

#include "core/records/finance.h"
#include "core/rules/ticket_rules.h"

class AppStore;
class StoreFace;
class QWidget;

// The sales ticket dialog: reads, edits while open, discounts, collects, cancels, corrects and deletes one
// ticket, and notifies the store's listeners once when it closes if anything changed. `initiallyChanged`: the
// caller created the ticket or added to it just before.
QCoro::Task<> showSalesTicketDialog(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                    bool initiallyChanged = false);

// Sets the unit price of the ticket's line `lineId`; true when the price was stored.
QCoro::Task<bool> showTicketLinePriceDialog(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                            QString lineId, bool financialCorrectionDraft = false,
                                            bool updateLinkedAppointment = true);
// Adds a stock item of the ticket's branch as a product line; `stockCredits` count as available beside the
// branch stock. True when a line was added.
QCoro::Task<bool> addProductLine(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                 ItemQuantities stockCredits = {}, bool financialCorrectionDraft = false);
// Adds an active service done by an active staff member; false at once when there is neither.
QCoro::Task<bool> addServiceLine(QWidget *context, AppStore &store, std::shared_ptr<SalesTicket> ticket,
                                 bool financialCorrectionDraft = false);
// The customer's other tickets; a ticket picked there opens in a further sales ticket dialog.
QCoro::Task<> showCustomerTicketHistory(QWidget *context, std::shared_ptr<SalesTicket> ticket, AppStore &store);
// Corrects a collected ticket through a detached draft; true when a correction was saved.
QCoro::Task<bool> showClosedTicketCorrectionDialog(QWidget *context, AppStore &store,
                                                   std::shared_ptr<SalesTicket> ticket);
