#pragma once

// Sales tickets: prices, opening, lines, edits before collection, payment collection and closing, the
// correction and deletion of a ticket on which money was collected. An operation that moves money, stock, cash
// entries, commissions and loyalty points checks everything first and then applies it whole, announcing one
// batch; a refusal changes nothing. No permission is checked unless said: the ticket dialog offers the
// operations only to users who may manage tickets.

#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/record_edit.h"
#include "core/records/stock.h"
#include "core/rules/ticket_rules.h"
#include "core/store/store_face.h"

// ---- Lookups
// The price of one unit of the service for the customer (a custom price, the group's price, a membership
// discount) and the rule that gave it.
PriceResult calculatePrice(const StoreFace &store, const Customer &customer, const ServiceItem &service);
// A walk-in, guest or blank customer id.
bool isAnonymousTicket(const SalesTicket &ticket);
// Payments taken or stock applied: the ticket is past the plain edits.
bool ticketHasFinancialActivity(const SalesTicket &ticket);
// The appointments, in the store's order, that the ticket or one of its lines names.
RecordList<Appointment> _linkedAppointmentsForTicket(const StoreFace &store, const SalesTicket &ticket);

// ---- Opening
// The customer's open ticket of that calendar day in the branch (none: the current branch) with nothing
// collected and no stock applied.
std::shared_ptr<SalesTicket> openTicketForCustomer(const StoreFace &store, const QString &customerId,
                                                   const LocalDateTime &day,
                                                   const std::optional<QString> &branchId = std::nullopt);
// The appointment's ticket; else its service line on the customer's open ticket of the appointment's day, or
// on a new ticket. Announces only when it added a line.
std::shared_ptr<SalesTicket> openTicketForAppointment(AppStore &store, const Appointment &appointment);
// The customer's open ticket of today in the current branch, or a new empty one.
std::shared_ptr<SalesTicket> createWalkInTicket(AppStore &store, const Customer &customer);
// Always a new empty ticket for a guest without a customer card, dated `date` (none: now).
std::shared_ptr<SalesTicket> createAnonymousWalkInTicket(AppStore &store, const QString &name, const QString &phone,
                                                         const std::optional<LocalDateTime> &date = std::nullopt);
// Removes a guest's ticket that is open with no lines and no payments; answers whether it did.
bool discardEmptyAnonymousWalkInTicket(AppStore &store, const SalesTicket &ticket);

// ---- Lines (on an open ticket with nothing collected, or on a correction draft)
// Adds one service line priced for the ticket's customer; answers false (nothing added) on a ticket that may
// not take lines.
bool addServiceToTicket(AppStore &store, const StaffMember &staff, const ServiceItem &service, SalesTicket &ticket,
                        bool financialCorrectionDraft = false);
// Adds or merges a product line. The stock credit is what the ticket already holds out of stock (a draft's).
std::optional<QString> addProductToTicket(AppStore &store, const StockItem &item, const std::optional<QString> &staffId,
                                          SalesTicket &ticket, double quantity, double stockCredit, double unitPrice,
                                          bool financialCorrectionDraft = false);

// ---- Edits before collection
// Writes the service lines' prices into their appointments, the discount (clamped to the lines' gross), the
// notes and the date. Answers false and changes nothing unless the ticket is open with nothing collected. With
// `edit` (the ticket as its dialog opened it) only what the dialog changed of those three is put on; while one
// another desk changed meanwhile is not agreed to, it answers false too and `edit->conflicts` names it.
bool updateTicket(AppStore &store, SalesTicket &ticket, const LocalDateTime &date, const QString &notes,
                  double discount, OpenedRecord<SalesTicket> *edit = nullptr);
// Needs ticketsManage. `line` must be one of the ticket's lines.
std::optional<QString> updateTicketLinePrice(AppStore &store, SalesTicket &ticket, TicketLine &line, double price,
                                             bool updateLinkedAppointment = true,
                                             bool financialCorrectionDraft = false);
// Answers false and changes nothing unless the ticket is open with nothing collected.
bool removeTicketLine(AppStore &store, SalesTicket &ticket, const TicketLine &line);
// The same: a ticket with payments or applied stock is deleted by deleteClosedTicket, never cancelled.
bool cancelTicket(AppStore &store, SalesTicket &ticket);
// Needs ticketsManage. Sets the discount entered in a payment dialog; when it covers what is still owed the
// ticket is closed (stock, appointments, commissions, loyalty) without a payment.
std::optional<QString> applyTicketDiscountBeforeCollection(AppStore &store, SalesTicket &ticket, double discount);

// ---- Collection and closing
// Only amount, method, note, account and date of each payment are read; a payment without a date (the
// default) is paid now. Its cash entries carry its date.
std::optional<QString> collectTicketPayments(AppStore &store, SalesTicket &ticket,
                                             const std::vector<TicketPayment> &payments);
std::optional<QString> collectTicketPayment(AppStore &store, SalesTicket &ticket, double amount,
                                            const QString &paymentMethod, const QString &note,
                                            const std::optional<QString> &financialAccountId);
// Writes the commissions of the ticket's lines that have none yet; does not announce (the caller names
// staffLedgerEntries). For an appointment whose staff member changed on a paid ticket.
void _generateTicketCommissions(AppStore &store, const SalesTicket &ticket);

// ---- Correction and deletion of a ticket on which money was collected
// An open copy with the same ids, lines and payments; the stored ticket is not changed.
SalesTicket createClosedTicketCorrectionDraft(const SalesTicket &ticket);
// What the ticket's sales took out of its branch and its corrections or deletion did not put back, per item.
ItemQuantities ticketProductStockCredits(const StoreFace &store, const SalesTicket &ticket);
// Needs canEditClosedTickets. Undoes what the ticket booked, writes the draft's lines (and payments when they
// changed), books everything again, reopens or closes it by its balance and corrects the loyalty points.
std::optional<QString> applyClosedTicketCorrection(AppStore &store, SalesTicket &ticket, const SalesTicket &draft,
                                                   const QString &notes, double discount, bool paymentsChanged);
// Needs canDeleteClosedTickets. Returns the products, removes the cash entries and commissions, takes back
// the loyalty points and leaves the ticket cancelled with its deletion stamp.
std::optional<QString> deleteClosedTicket(AppStore &store, SalesTicket &ticket);

inline const QString kTicketNotOpen = QStringLiteral("Bu adisyon açık değil.");
inline const QString kTicketWithoutLines = QStringLiteral("Adisyonda en az bir hizmet veya ürün olmalıdır.");
inline const QString kRefundedSaleNotCorrectable =
    QStringLiteral("İadesi yapılmış satış düzenlenemez; iade satışı kesinleştirir.");
inline const QString kRefundedSaleNotDeletable =
    QStringLiteral("İadesi yapılmış satış silinemez; iade satışı kesinleştirir.");
