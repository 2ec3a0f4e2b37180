#pragma once

// The steps the ticket, direct sale and refund operations share. Each step changes records and notes them in
// the batch the operation announces at its end; none of them checks or announces anything itself.

#include <optional>
#include <string_view>

#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store.h"

namespace ticketsteps {

// What an operation changed, named record by record, announced once.
struct Changes {
    StoreChange change;
    void add(Collection collection, const QString &id) {
        if (change.names(collection, id)) return;
        change.merge(StoreChange::record(collection, id));
    }
    void addAll(Collection collection) { change.merge(StoreChange::of({collection})); }
    void announce(AppStore &store) const {
        if (!change.isEmpty()) store.notifyListeners(change);
    }
};

std::optional<QString> signedInUserId(const StoreFace &store);
// The default branch balances; a repair is noted as a change of the whole collection.
void ensureBalances(AppStore &store, Changes &changes);

// Collection: the payment checks, then the stock check, before anything changes.
std::optional<QString> collectionRefusal(const StoreFace &store, const SalesTicket &ticket,
                                         const std::vector<TicketPayment> &payments);
// Applies a collection that passed collectionRefusal. With keepGivenDates a payment dated by its caller keeps
// that date (one left at the default is paid now).
void applyCollection(AppStore &store, Changes &changes, SalesTicket &ticket, const std::vector<TicketPayment> &payments,
                     bool keepGivenDates = false);
// Products out of the ticket's branch, linked appointments completed and costed (once per ticket).
std::optional<QString> finalizeRefusal(const StoreFace &store, const SalesTicket &ticket);
void finalize(AppStore &store, Changes &changes, SalesTicket &ticket, const LocalDateTime &at);

// One stock movement with its branch balance and the item's total; under `id` or a new one.
void moveStock(AppStore &store, Changes &changes, StockItem &item, const QString &branchId, StockMovementType type,
               double quantity, const QString &reason, const LocalDateTime &at, const QString &id = {});
// The cash entries and commissions an operation takes off a ticket to book them again at once. What it books
// again for the same payment part, or for the same ticket line, keeps the removed record's id: the cloud sees one
// record changed, not one deleted and one added. Only what is not booked again is deleted.
struct Rebooking {
    std::vector<std::shared_ptr<CashEntry>> cash;
    std::vector<std::shared_ptr<StaffLedgerEntry>> commissions;
    std::shared_ptr<CashEntry> takeCash(const QString &paymentId, CashCategory category);
    std::shared_ptr<StaffLedgerEntry> takeCommission(const QString &lineId);
};

// The payment's income entries, appended to the cash book: service and product parts, or other income.
void bookPayment(AppStore &store, Changes &changes, const TicketPayment &payment, const SalesTicket &ticket,
                 Rebooking *removed = nullptr);
// Puts back what the ticket still holds out of stock (ticketStockCreditsOf) and clears stockApplied. An effect
// a ticket has once whichever desk makes it (its deletion) names its records from `onceId`: two desks that both
// delete the ticket write the same movements, so the stock comes back once.
void reverseTicketProductStock(AppStore &store, Changes &changes, SalesTicket &ticket, const LocalDateTime &at,
                               const QString &suffix, const QString &sourceLabel = QStringLiteral("kapalı adisyon"),
                               const QString &onceId = {});
// Each removes the ticket's records; with `removed` they are kept there for the booking that follows.
void removeTicketCashEntries(AppStore &store, Changes &changes, const SalesTicket &ticket,
                             Rebooking *removed = nullptr);
void removeTicketCommissions(AppStore &store, Changes &changes, const SalesTicket &ticket,
                             Rebooking *removed = nullptr);
void generateTicketCommissions(AppStore &store, Changes &changes, const SalesTicket &ticket,
                               Rebooking *removed = nullptr);
// A staff ledger entry of the ticket at the head of the list.
void insertLedgerEntry(AppStore &store, Changes &changes, std::string_view idPrefix, const SalesTicket &ticket,
                       const QString &staffId, StaffLedgerType type, double amount, const QString &description,
                       const LocalDateTime &at, const std::optional<QString> &lineId,
                       std::shared_ptr<StaffLedgerEntry> reused = nullptr);
// `onceId`, where given, names its transaction as reverseTicketProductStock's does its movements.
void applyTicketLoyaltyCorrection(AppStore &store, Changes &changes, const QString &description, bool awardNow,
                                  const LocalDateTime &at, const SalesTicket &ticket, bool wasAwarded,
                                  double previousTotal, const QString &onceId = {});
// Whether a linked appointment of the ticket (with its present lines) has earned its points.
bool ticketLoyaltyAwarded(const StoreFace &store, const SalesTicket &ticket);

}  // namespace ticketsteps
