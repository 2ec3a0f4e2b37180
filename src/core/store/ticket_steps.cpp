/*
 * Carries out the effects of a ticket on stock, cash, staff commissions and loyalty points, and
 * takes them back. A collection is first tested by collectionRefusal; applyCollection then takes
 * the stock out, books each payment, and, once the balance is settled, awards points and writes
 * commissions. For a correction, the removing steps can park the old cash and commission records
 * in a Rebooking, from which the booking steps take them again. The steps share the store's lists
 * and one Changes batch, and the steps that change records rely on their caller for the checks.
 */
#include "core/store/ticket_steps.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/persistence/stock_repairs.h"
#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/rules/stock_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"
#include "core/store/dashboard_figures.h"

namespace ticketsteps {

namespace {

// The appointment's recipe taken out of its branch where the branch holds enough; shortages become warnings.
void consumeAppointmentCost(AppStore &store, Changes &changes, Appointment &appointment) {
    // The service may be gone. The appointment then gets no cost lines and zero costs, but is
    // still marked as calculated, so finalize does not cost it again.
    const auto service = serviceByIdOrNull(store, appointment.serviceId);
    QStringList warnings;
    // The lines are rebuilt from nothing, so lines left from before cannot mix with the present
    // recipe.
    appointment.costLines.clear();
    double material = 0;
    if (service) {
        for (const auto &row : service->recipe) {
            const auto item = stockItemByIdOrNull(store, row.stockItemId);
            if (!item) {
                warnings << QStringLiteral("Silinmiş stok kartı");
                continue;
            }
            // The line records the item's name, unit and cost as they are now, and it is written
            // even when the stock falls short: the cost describes what the recipe calls for, not
            // what could be taken out.
            appointment.costLines.push_back(
                {item->id, item->name, stockUnitLabel(item->unit), row.quantity, item->unitCost});
            // A row is taken whole or not at all. With a need of 3, a branch holding exactly 3
            // gives them, while one holding 2.5 gives nothing and a warning is added.
            if (stockQuantityForBranch(store, *item, appointment.branchId) >= row.quantity)
                moveStock(store, changes, *item, appointment.branchId, StockMovementType::stockOut, row.quantity,
                          appointmentConsumptionReason(appointment.id), LocalDateTime::now());
            else
                warnings << item->name + QStringLiteral(": stok yetersiz");
            // This runs for short rows too: 2 units at a cost of 5 add 10 to the material cost
            // whether or not they left the stock. Only a row whose stock card is gone adds
            // nothing.
            material += row.quantity * item->unitCost;
        }
    }
    appointment.materialCost = material;
    appointment.laborCost = service ? service->laborCost : 0;
    appointment.costCalculated = true;
    appointment.costWarning = warnings.join(QStringLiteral(" • "));
    appointment.updatedAt = LocalDateTime::now();
}

// Gives the points for a fully paid ticket once. The mark that they were given lives on the linked
// appointments, so a single marked one blocks the award for the whole ticket. A guest ticket
// returns before any appointment is marked.
void awardTicketLoyalty(AppStore &store, Changes &changes, const SalesTicket &ticket) {
    if (isAnonymousTicket(ticket)) return;
    const auto linked = _linkedAppointmentsForTicket(store, ticket);
    const bool awarded = std::any_of(linked.begin(), linked.end(), [](const auto &a) { return a->loyaltyAwarded; });
    if (!awarded) {
        const int points = loyaltyPointsFor(ticket.grossAfterDiscount(), store.loyaltySpendPerPoint);
        const auto customer = customerByIdOrNull(store, ticket.customerId);
        if (points > 0 && customer) {
            std::optional<QString> appointmentId;
            // The transaction can name one appointment only, so the first linked one stands for
            // the ticket. A ticket with no appointment still earns points, with this left empty.
            if (!linked.empty()) appointmentId = linked.front()->id;
            adjustLoyaltyPoints(store, *customer, points, QStringLiteral("Adisyon alışveriş kazancı"),
                                LoyaltyTransactionType::earn, appointmentId, false);
            changes.add(Collection::customers, customer->id);
            // Reads the new transaction's id from the head of the list, so it depends on
            // adjustLoyaltyPoints inserting there; with another position the batch would name the
            // wrong record.
            changes.add(Collection::loyaltyTransactions, store.loyaltyTransactions.front()->id);
        }
    }
    // All linked appointments are marked, even when the points came to zero or the customer was
    // not found, so a later award does not count this ticket again.
    for (const auto &appointment : linked) {
        appointment->loyaltyAwarded = true;
        changes.add(Collection::appointments, appointment->id);
    }
}

}  // namespace

// One stock movement of a ticket or appointment at the head of the list, its balance and total updated.
void moveStock(AppStore &store, Changes &changes, StockItem &item, const QString &branchId, StockMovementType type,
               double quantity, const QString &reason, const LocalDateTime &at, const QString &id) {
    // The balance is changed first because the item's total is worked out again from the store
    // afterwards. There is no check for enough stock here: finalizeRefusal and
    // consumeAppointmentCost make it before they let stock go out.
    const auto balance = _branchStockBalanceOrCreate(store, item, branchId);
    balance->quantity += stockMovementChange(type, quantity);
    balance->updatedAt = LocalDateTime::now();
    _recalculateStockItemTotal(store, item);
    const auto movement = _newStockMovement(store, branchId, item, type, quantity, reason, at, id);
    changes.add(Collection::stockItems, item.id);
    changes.add(Collection::branchStockBalances, balance->id);
    changes.add(Collection::stockMovements, movement->id);
}

std::shared_ptr<CashEntry> Rebooking::takeCash(const QString &paymentId, CashCategory category) {
    // The description ends with a blank and the payment id; the category tells the part.
    const QString ending = QLatin1Char(' ') + paymentId;
    // The blank in front of the id keeps one id from matching the tail of another: for payment 5
    // the ending is " 5", which a description ending in " 15" does not have.
    const auto found = std::find_if(cash.begin(), cash.end(), [&](const auto &entry) {
        return entry->type == CashType::income && entry->category == category && entry->description.endsWith(ending);
    });
    if (found == cash.end()) return nullptr;
    auto entry = *found;
    // The entry leaves the list as it is handed out, so two bookings cannot take over the same id.
    // What is left at the end was not booked again.
    cash.erase(found);
    return entry;
}

std::shared_ptr<StaffLedgerEntry> Rebooking::takeCommission(const QString &lineId) {
    // The type is tested as well as the line, since the ledger can hold entries of other types and
    // their ids must not be taken over by a commission.
    const auto found = std::find_if(commissions.begin(), commissions.end(), [&](const auto &entry) {
        return entry->type == StaffLedgerType::commission && entry->ticketLineId == lineId;
    });
    if (found == commissions.end()) return nullptr;
    auto entry = *found;
    commissions.erase(found);
    return entry;
}

// Writes one income entry for each part that ticketPaymentParts makes of the payment. Without a
// Rebooking, or when it holds no entry for the part, the entry gets a new id and counts as a new
// record.
void bookPayment(AppStore &store, Changes &changes, const TicketPayment &payment, const SalesTicket &ticket,
                 Rebooking *removed) {
    const auto customer = customerByIdOrNull(store, ticket.customerId);
    const QString customerName = customer ? customer->name : QString();
    double serviceGross = 0;
    double productGross = 0;
    // Every line that is not a service counts as product. Service lines of 200 and 100 with a
    // product line of 50 give 300 and 50, and the payment is divided with these two sums, not line
    // by line.
    for (const auto &line : ticket.lines)
        (line.type == TicketLineType::service ? serviceGross : productGross) += line.grossTotal();
    for (const auto &part : ticketPaymentParts(payment.amount, serviceGross, productGross)) {
        const auto reused = removed ? removed->takeCash(payment.id, part.category) : nullptr;
        // The id must be copied before the entry is reset below, which wipes it along with the
        // other fields.
        const QString id = reused ? reused->id : store.nextId("cash");
        // The kept object is written afresh: a page holding it sees the entry as booked now.
        auto entry = reused ? reused : std::make_shared<CashEntry>();
        *entry = CashEntry{};
        entry->id = id;
        entry->businessId = AppStore::kBusinessId;
        entry->branchId = ticket.branchId;
        // The description is also the key for finding the entry again: removeTicketCashEntries
        // matches its start and takeCash its end. A change to either end of this text must be made
        // in those places too.
        entry->description = ticketCashPrefix(ticket.id) + customerName + QStringLiteral(" • ") + part.label +
                             QLatin1Char(' ') + payment.id;
        entry->amount = part.amount;
        entry->type = CashType::income;
        entry->category = part.category;
        entry->categoryId = cashCategoryIdForLegacy(part.category);
        entry->paymentMethod = payment.paymentMethod;
        entry->date = payment.paidAt;
        entry->financialAccountId = payment.financialAccountId;
        store.cashEntries.push_back(entry);
        changes.add(Collection::cashEntries, entry->id);
    }
}

// Tests the verified session, not just the id: currentUserId may still hold a value when the
// session does not pass, and records written then carry no author.
std::optional<QString> signedInUserId(const StoreFace &store) {
    if (!store.isAuthenticated()) return std::nullopt;
    return store.currentUserId;
}

void ensureBalances(AppStore &store, Changes &changes) {
    // The helper's result says only that something changed, not which balances, so single ids
    // cannot be noted.
    if (ensureDefaultBranchStockBalances(store)) changes.addAll(Collection::branchStockBalances);
}

// Returns the first reason against the collection as text for the user, or nothing when it may go
// ahead. The cheap tests of the ticket and payments come before the stock check. Its success is
// what lets applyCollection do without checks of its own.
std::optional<QString> collectionRefusal(const StoreFace &store, const SalesTicket &ticket,
                                         const std::vector<TicketPayment> &payments) {
    if (ticket.status != TicketStatus::open) return kTicketNotOpen;
    if (ticket.lines.empty()) return kTicketWithoutLines;
    if (payments.empty()) return QStringLiteral("En az bir tahsilat ekleyin.");
    double sum = 0;
    for (const auto &payment : payments) {
        if (!isPositiveNumber(payment.amount)) return QStringLiteral("Tahsilat tutarı sıfırdan büyük olmalıdır.");
        if (auto refusal = amountRefusal(payment.amount)) return refusal;
        // The payment method gets the same fallback to cash as in applyCollection, so the account
        // is tested against the method that will really be stored.
        if (auto refusal = validateFinancialAccountForPayment(store, CashType::income, payment.financialAccountId,
                                                              paymentMethodOrCash(payment.paymentMethod),
                                                              QStringLiteral("Tahsilat hesabı")))
            return refusal;
        sum += payment.amount;
    }
    // The sum is compared, not the single payments: 60 and 50 each fit a balance of 100, but
    // together they make 110. The tolerance keeps rounding in the doubles from refusing an exact
    // payment.
    if (sum > ticket.balance() + kMoneyTolerance) return QStringLiteral("Tahsilat toplamı kalan borcu aşamaz.");
    return finalizeRefusal(store, ticket);
}

void applyCollection(AppStore &store, Changes &changes, SalesTicket &ticket, const std::vector<TicketPayment> &payments,
                     bool keepGivenDates) {
    const LocalDateTime now = LocalDateTime::now();
    changes.add(Collection::salesTickets, ticket.id);
    // Stock goes out with the first collection, even a partial one. Later collections on the same
    // ticket pass through finalize without effect, because stockApplied is set by then.
    finalize(store, changes, ticket, now);
    for (const auto &given : payments) {
        TicketPayment payment;
        // The payment gets its id here, whatever the caller gave, and before bookPayment, which
        // writes it into the cash descriptions.
        payment.id = store.nextId("payment");
        payment.amount = given.amount;
        payment.paymentMethod = paymentMethodOrCash(given.paymentMethod);
        payment.paidAt = keepGivenDates && given.paidAt != LocalDateTime() ? given.paidAt : now;
        payment.note = given.note.trimmed();
        payment.createdByUserId = signedInUserId(store);
        payment.financialAccountId = given.financialAccountId;
        ticket.payments.push_back(payment);
        bookPayment(store, changes, ticket.payments.back(), ticket);
    }
    // The ticket shows the method of the last payment. This needs at least one payment, which
    // collectionRefusal demands; back() on an empty list would be undefined behaviour.
    ticket.paymentMethod = ticket.payments.back().paymentMethod;
    ticket.updatedAt = now;
    // A partial payment leaves the ticket open, without points or commissions. A remainder within
    // the tolerance counts as settled, so rounding cannot hold a ticket open.
    if (ticket.balance() <= kMoneyTolerance) {
        ticket.status = TicketStatus::paid;
        // Must be set before the commissions are generated, since they take closedAt as their
        // date.
        ticket.closedAt = now;
        awardTicketLoyalty(store, changes, ticket);
        generateTicketCommissions(store, changes, ticket);
    }
}

std::optional<QString> finalizeRefusal(const StoreFace &store, const SalesTicket &ticket) {
    // The stock has already gone out for this ticket, so testing the branch again would refuse a
    // second instalment for goods that have left.
    if (ticket.stockApplied) return std::nullopt;
    for (const auto &[itemId, quantity] : ticketStockNeeds(ticket.lines)) {
        const auto item = stockItemByIdOrNull(store, itemId);
        if (!item) return QStringLiteral("Adisyondaki ürün stok kartı bulunamadı.");
        if (stockQuantityForBranch(store, *item, ticket.branchId) < quantity)
            return item->name + QStringLiteral(" için bu mağazada yeterli stok yok.");
    }
    return std::nullopt;
}

// Expects a ticket that finalizeRefusal let pass: the stock item is dereferenced without a test. A
// shortage in an appointment's recipe is not part of that test and ends as a warning on the
// appointment instead.
void finalize(AppStore &store, Changes &changes, SalesTicket &ticket, const LocalDateTime &at) {
    if (ticket.stockApplied) return;
    ensureBalances(store, changes);
    for (const auto &[itemId, quantity] : ticketStockNeeds(ticket.lines))
        moveStock(store, changes, *stockItemById(store, itemId), ticket.branchId, StockMovementType::stockOut, quantity,
                  ticketSaleReason(ticket.id), at);
    for (const auto &appointment : _linkedAppointmentsForTicket(store, ticket)) {
        appointment->status = AppointmentStatus::completed;
        appointment->updatedAt = LocalDateTime::now();
        changes.add(Collection::appointments, appointment->id);
        const bool billed = std::any_of(ticket.lines.begin(), ticket.lines.end(), [&](const TicketLine &line) {
            return line.type == TicketLineType::service && line.appointmentId == appointment->id;
        });
        // An appointment can be linked without a service line on this ticket; it is completed but
        // not costed. The costCalculated test keeps the recipe from being taken out of stock a
        // second time.
        if (billed && !appointment->costCalculated) consumeAppointmentCost(store, changes, *appointment);
    }
    // Set last, after both the products and the recipes have been handled; from here on a repeated
    // call returns at the top.
    ticket.stockApplied = true;
    changes.add(Collection::salesTickets, ticket.id);
}

void reverseTicketProductStock(AppStore &store, Changes &changes, SalesTicket &ticket, const LocalDateTime &at,
                               const QString &suffix, const QString &sourceLabel, const QString &onceId) {
    ensureBalances(store, changes);
    for (const auto &[itemId, quantity] : ticketProductStockCredits(store, ticket)) {
        const auto item = stockItemByIdOrNull(store, itemId);
        // A stock card deleted since the sale has no balance to credit, so its quantity is passed
        // over and the other items still come back.
        if (!item) continue;
        // With onceId "d1" and item "s7" the id is "movement-d1-s7", the same wherever it is made.
        // Both values go into one arg call, so a percent sign in the first is not read as a place
        // for the second.
        const QString id = onceId.isEmpty() ? QString() : QStringLiteral("movement-%1-%2").arg(onceId, itemId);
        moveStock(store, changes, *item, ticket.branchId, StockMovementType::stockIn, quantity,
                  ticketReturnReason(ticket.id, sourceLabel, suffix), at, id);
    }
    ticket.stockApplied = false;
}

void removeTicketCashEntries(AppStore &store, Changes &changes, const SalesTicket &ticket, Rebooking *removed) {
    const QString prefix = ticketCashPrefix(ticket.id);
    // The entries are noted and parked inside the predicate because they are gone from the list
    // afterwards. An entry booked again under its old id is not named twice, as Changes::add skips
    // a known id.
    std::erase_if(store.cashEntries, [&](const auto &entry) {
        if (!entry->description.startsWith(prefix)) return false;
        changes.add(Collection::cashEntries, entry->id);
        if (removed) removed->cash.push_back(entry);
        return true;
    });
}

void removeTicketCommissions(AppStore &store, Changes &changes, const SalesTicket &ticket, Rebooking *removed) {
    // Removes the entries of whatever type that carry the ticket's id. Of those parked,
    // generateTicketCommissions takes back only commissions.
    std::erase_if(store.staffLedgerEntries, [&](const auto &entry) {
        if (entry->ticketId != ticket.id) return false;
        changes.add(Collection::staffLedgerEntries, entry->id);
        if (removed) removed->commissions.push_back(entry);
        return true;
    });
}

void insertLedgerEntry(AppStore &store, Changes &changes, std::string_view idPrefix, const SalesTicket &ticket,
                       const QString &staffId, StaffLedgerType type, double amount, const QString &description,
                       const LocalDateTime &at, const std::optional<QString> &lineId,
                       std::shared_ptr<StaffLedgerEntry> reused) {
    // Read before the move on the next line, which leaves reused empty, and before the reset that
    // clears the id.
    const QString id = reused ? reused->id : store.nextId(idPrefix);
    auto entry = reused ? std::move(reused) : std::make_shared<StaffLedgerEntry>();
    *entry = StaffLedgerEntry{};
    entry->id = id;
    entry->businessId = AppStore::kBusinessId;
    entry->branchId = ticket.branchId;
    entry->staffId = staffId;
    entry->type = type;
    entry->amount = amount;
    entry->description = description;
    entry->createdAt = at;
    entry->ticketId = ticket.id;
    entry->ticketLineId = lineId;
    entry->createdByUserId = signedInUserId(store);
    store.staffLedgerEntries.insert(store.staffLedgerEntries.begin(), entry);
    changes.add(Collection::staffLedgerEntries, entry->id);
}

// Writes the missing commissions and leaves existing ones alone, so it can be repeated. To apply a
// changed rate or amount, the old entries must first be removed with removeTicketCommissions;
// otherwise their lines count as done.
void generateTicketCommissions(AppStore &store, Changes &changes, const SalesTicket &ticket, Rebooking *removed) {
    for (const auto &line : ticket.lines) {
        if (!line.staffId || line.staffId->isEmpty()) continue;
        // The line id alone decides, across the whole ledger: an entry of another type that names
        // the line also stops the commission.
        const bool written = std::any_of(store.staffLedgerEntries.begin(), store.staffLedgerEntries.end(),
                                         [&line](const auto &entry) { return entry->ticketLineId == line.id; });
        if (written) continue;
        const auto member = staffByIdOrNull(store, *line.staffId);
        if (!member) continue;
        const double rate =
            line.type == TicketLineType::service ? member->serviceCommissionPercent : member->productCommissionPercent;
        const double amount = lineCommission(line, rate);
        // Written as a negation so that a result that is not a number is dropped along with zero
        // and negative amounts.
        if (!(amount > 0)) continue;
        insertLedgerEntry(store, changes, "ledger", ticket, member->id, StaffLedgerType::commission, amount,
                          commissionDescription(line.name, rate),
                          ticket.closedAt ? *ticket.closedAt : LocalDateTime::now(), line.id,
                          removed ? removed->takeCommission(line.id) : nullptr);
    }
}

// Brings the points in line with a changed ticket by booking the difference. The caller must pass
// wasAwarded and previousTotal as they were before the change, because the ticket and its
// appointments no longer show them.
void applyTicketLoyaltyCorrection(AppStore &store, Changes &changes, const QString &description, bool awardNow,
                                  const LocalDateTime &at, const SalesTicket &ticket, bool wasAwarded,
                                  double previousTotal, const QString &onceId) {
    const auto linked = _linkedAppointmentsForTicket(store, ticket);
    // The award is marked on appointments, so without one there is nothing that could record the
    // corrected state.
    if (linked.empty()) return;
    const int before = wasAwarded ? loyaltyPointsFor(previousTotal, store.loyaltySpendPerPoint) : 0;
    const int after = awardNow ? loyaltyPointsFor(ticket.grossAfterDiscount(), store.loyaltySpendPerPoint) : 0;
    // A guest has no card to hold points.
    const auto customer = isAnonymousTicket(ticket) ? nullptr : customerByIdOrNull(store, ticket.customerId);
    if (before != after && customer) {
        // If the old total was worth 12 points and the new one 8, the customer gets -4, and the
        // transaction shows the same -4. Withdrawing the award makes after zero, which takes back
        // all 12.
        customer->loyaltyPoints += after - before;
        customer->updatedAt = LocalDateTime::now();
        auto transaction = std::make_shared<LoyaltyTransaction>();
        transaction->id = onceId.isEmpty() ? store.nextId("loyalty") : QStringLiteral("loyalty-") + onceId;
        transaction->businessId = AppStore::kBusinessId;
        transaction->customerId = customer->id;
        transaction->points = after - before;
        transaction->description = description + QStringLiteral(" • ") + ticket.id;
        transaction->createdAt = at;
        transaction->type = LoyaltyTransactionType::adjustment;
        transaction->appointmentId = linked.front()->id;
        transaction->createdByUserId = signedInUserId(store);
        store.loyaltyTransactions.insert(store.loyaltyTransactions.begin(), transaction);
        changes.add(Collection::customers, customer->id);
        changes.add(Collection::loyaltyTransactions, transaction->id);
    }
    // The marks are set even when no points moved or the customer is a guest, so that the next
    // correction starts from the right state.
    for (const auto &appointment : linked) {
        appointment->loyaltyAwarded = awardNow;
        appointment->updatedAt = LocalDateTime::now();
        changes.add(Collection::appointments, appointment->id);
    }
}

bool ticketLoyaltyAwarded(const StoreFace &store, const SalesTicket &ticket) {
    const auto linked = _linkedAppointmentsForTicket(store, ticket);
    // One marked appointment is enough, the same test as in awardTicketLoyalty. Ask before
    // applyTicketLoyaltyCorrection runs, since that overwrites the marks.
    return std::any_of(linked.begin(), linked.end(), [](const auto &a) { return a->loyaltyAwarded; });
}

}  // namespace ticketsteps
