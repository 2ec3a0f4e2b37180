/*
 * Opens sales tickets, fills and prices their lines, collects payments, and corrects or deletes
 * tickets that were already collected. Plain edits need an open ticket with no payments and no
 * stock applied. Past that point, a change is made on an unlisted draft, which
 * applyClosedTicketCorrection brings back by undoing the ticket's stock, cash entries and
 * commissions and booking them again from the new lines. Refusals come back as a message or as
 * false. Operations that reach several records gather them in a Changes and announce it once at
 * the end; those that touch the ticket alone notify for it directly.
 */
#include "core/store/app_store_tickets.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/app_store_services.h"
#include "core/store/app_store_stock.h"
#include "core/store/ticket_steps.h"

using namespace ticketsteps;

namespace {

// Compares calendar dates and ignores the clock: 23:59 and 00:01 are different days although two
// minutes apart.
bool sameDay(const LocalDateTime &a, const LocalDateTime &b) {
    return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

// Lines may be added, edited and removed only before anything was collected.
bool takesPlainEdits(const SalesTicket &ticket) {
    // The status alone is not enough, since a partly paid ticket is still open.
    return ticket.status == TicketStatus::open && !ticketHasFinancialActivity(ticket);
}

// Holds a discount between 0 and the gross: with a gross of 100, 120 becomes 100 and -5 becomes 0.
// NaN and infinity become 0 as well, so an unusable number gives no discount rather than a full
// one.
double clampDiscount(double discount, double gross) {
    if (!std::isfinite(discount) || discount < 0) return 0;
    // A negative gross counts as 0 here; without the inner max the smaller value would be a
    // negative discount, which raises the total.
    return std::min(discount, std::max(gross, 0.0));
}

// The ticket is only built here: the caller still has to put it in the store's list and notify.
// The given time goes into updatedAt too, so a ticket made for an earlier date carries that date
// in both fields.
std::shared_ptr<SalesTicket> newTicket(AppStore &store, const QString &customerId, const QString &branchId,
                                       const LocalDateTime &createdAt) {
    auto ticket = std::make_shared<SalesTicket>();
    ticket->id = store.nextId("ticket");
    ticket->businessId = AppStore::kBusinessId;
    ticket->branchId = branchId;
    ticket->customerId = customerId;
    ticket->createdAt = createdAt;
    ticket->updatedAt = createdAt;
    ticket->createdByUserId = signedInUserId(store);
    return ticket;
}

// Writes the price to the first appointment with this id and notes it in the changes, leaving the
// announcement to the caller. An id the store does not hold changes nothing and is not reported.
void setAppointmentPrice(AppStore &store, Changes &changes, const QString &appointmentId, double price,
                         const QString &source) {
    for (const auto &appointment : store.appointments)
        if (appointment->id == appointmentId) {
            appointment->price = price;
            appointment->priceSource = source;
            appointment->updatedAt = LocalDateTime::now();
            changes.add(Collection::appointments, appointment->id);
            return;
        }
}

// Compares addresses, not ids: the line must be a reference into this ticket's own vector, and a
// copy with equal fields is not found.
bool hasLine(const SalesTicket &ticket, const TicketLine &line) {
    return std::any_of(ticket.lines.begin(), ticket.lines.end(), [&line](const TicketLine &l) { return &l == &line; });
}

// An appointment's costing undone: the material it still holds out goes back to its branch (net of earlier
// returns) and its price and costs become 0.
void reverseAppointmentCost(AppStore &store, Changes &changes, Appointment &appointment, const LocalDateTime &at) {
    ensureBalances(store, changes);
    // Only a costed appointment has material to give back. The flag is cleared below, so a second
    // reversal of the same appointment resets its figures but moves no stock again.
    if (appointment.costCalculated) {
        for (const auto &[itemId, quantity] :
             appointmentMaterialOutstandingOf(appointment.id, appointment.branchId, store.stockMovements)) {
            const auto item = stockItemByIdOrNull(store, itemId);
            // Material whose stock card no longer exists is skipped, and the remaining items still
            // go back.
            if (!item) continue;
            moveStock(store, changes, *item, appointment.branchId, StockMovementType::stockIn, quantity,
                      appointmentReturnReason(appointment.id), at);
        }
    }
    appointment.price = 0;
    appointment.materialCost = 0;
    appointment.laborCost = 0;
    appointment.priceSource = QStringLiteral("Kapanmış adisyondan hizmet kaldırıldı");
    appointment.costCalculated = false;
    appointment.costWarning.clear();
    appointment.costLines.clear();
    appointment.updatedAt = LocalDateTime::now();
    changes.add(Collection::appointments, appointment.id);
}

// True for an open ticket with a part payment as well as for a paid one; an untouched open ticket
// or one cancelled before collection gives false. Correction and deletion start from this test,
// plain edits from its opposite side.
bool collectedOrClosed(const SalesTicket &ticket) {
    // The paid status is tested by itself because a discount equal to the whole total can close a
    // ticket that has no payment.
    return ticket.status == TicketStatus::paid || ticketHasFinancialActivity(ticket);
}

}  // namespace

// ---- Lookups

PriceResult calculatePrice(const StoreFace &store, const Customer &customer, const ServiceItem &service) {
    // The plan is kept in a local so that the raw pointer handed on stays valid for the whole
    // price calculation.
    const auto plan = activeMembershipForCustomer(store, customer);
    return priceForCustomer(customer, service, plan.get());
}

bool isAnonymousTicket(const SalesTicket &ticket) { return isAnonymousCustomerId(ticket.customerId); }

// Either sign is enough: a ticket without payments whose stock was applied is already closed to
// plain edits.
bool ticketHasFinancialActivity(const SalesTicket &ticket) { return !ticket.payments.empty() || ticket.stockApplied; }

// Ids from the ticket and from its lines meet in one set, so an appointment named in both places
// comes back once. The result follows the store's order, and ids without a stored appointment are
// left out.
RecordList<Appointment> _linkedAppointmentsForTicket(const StoreFace &store, const SalesTicket &ticket) {
    std::set<QString> ids;
    if (ticket.appointmentId) ids.insert(*ticket.appointmentId);
    for (const auto &line : ticket.lines)
        if (line.appointmentId) ids.insert(*line.appointmentId);
    RecordList<Appointment> linked;
    if (ids.empty()) return linked;
    for (const auto &appointment : store.appointments)
        if (ids.count(appointment->id)) linked.push_back(appointment);
    return linked;
}

// ---- Opening

std::shared_ptr<SalesTicket> openTicketForCustomer(const StoreFace &store, const QString &customerId,
                                                   const LocalDateTime &day, const std::optional<QString> &branchId) {
    // Without a branch the search is for the store's current one; a ticket of another branch is
    // not reused even for the same customer and day.
    const QString branch = branchId ? *branchId : store.currentBranchId;
    // A ticket can be reused only while it still takes plain edits. The first match wins, and as
    // new tickets are inserted at the front of the list, the one added last is tried first.
    for (const auto &ticket : store.salesTickets)
        if (ticket->customerId == customerId && ticket->status == TicketStatus::open && ticket->branchId == branch &&
            ticket->payments.empty() && !ticket->stockApplied && sameDay(ticket->createdAt, day))
            return ticket;
    return nullptr;
}

// Calling this again for the same appointment returns the ticket that already carries it, so the
// service is not billed twice. Otherwise the line joins the customer's open ticket for the
// appointment's day and branch, or starts a new ticket.
std::shared_ptr<SalesTicket> openTicketForAppointment(AppStore &store, const Appointment &appointment) {
    if (auto existing = ticketForAppointment(store, appointment.id)) return existing;
    const auto service = serviceById(store, appointment.serviceId);
    TicketLine line;
    line.id = store.nextId("ticket-line");
    line.type = TicketLineType::service;
    line.referenceId = service->id;
    line.name = service->name;
    line.quantity = 1;
    // The price is the one stored on the appointment, not a fresh calculation, so an amount set
    // there carries over. The cost, in contrast, is worked out from the service now.
    line.unitPrice = appointment.price;
    line.costPrice = serviceTotalCost(store, *service);
    line.taxSpec = service->taxSpec;
    line.staffId = appointment.staffId;
    line.appointmentId = appointment.id;
    auto ticket = openTicketForCustomer(store, appointment.customerId, appointment.startAt, appointment.branchId);
    if (ticket) {
        ticket->lines.push_back(line);
        ticket->updatedAt = LocalDateTime::now();
    } else {
        // A new ticket is dated now, not at the appointment's start, and names the appointment
        // itself. When an existing ticket takes the line, only the line names it, which is why
        // lookups must read the lines too.
        ticket = newTicket(store, appointment.customerId, appointment.branchId, LocalDateTime::now());
        ticket->appointmentId = appointment.id;
        ticket->lines.push_back(line);
        store.salesTickets.insert(store.salesTickets.begin(), ticket);
    }
    store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket->id));
    return ticket;
}

// Gives back the customer's open ticket of today in the current branch if there is one, so
// repeated calls do not pile up empty tickets.
std::shared_ptr<SalesTicket> createWalkInTicket(AppStore &store, const Customer &customer) {
    const LocalDateTime now = LocalDateTime::now();
    if (auto open = openTicketForCustomer(store, customer.id, now)) return open;
    auto ticket = newTicket(store, customer.id, store.currentBranchId, now);
    store.salesTickets.insert(store.salesTickets.begin(), ticket);
    store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket->id));
    return ticket;
}

// Makes a new ticket on each call without looking for an open one, since two guests cannot be told
// to be the same person. A given date becomes the creation time.
std::shared_ptr<SalesTicket> createAnonymousWalkInTicket(AppStore &store, const QString &name, const QString &phone,
                                                         const std::optional<LocalDateTime> &date) {
    const LocalDateTime createdAt = date ? *date : LocalDateTime::now();
    // The ticket's id is drawn before the guest id, whose time part makes every guest distinct.
    auto ticket = newTicket(store, QString(), store.currentBranchId, createdAt);
    ticket->customerId = buildAnonymousWalkInCustomerId(name, phone);
    store.salesTickets.insert(store.salesTickets.begin(), ticket);
    store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket->id));
    return ticket;
}

// Removes a guest ticket that was opened and left empty; anything with a line, a payment, a known
// customer or another status is kept and gives false. After true the caller must not use the
// reference unless it holds the ticket itself, because the list may have owned it.
bool discardEmptyAnonymousWalkInTicket(AppStore &store, const SalesTicket &ticket) {
    if (!isAnonymousTicket(ticket) || ticket.status != TicketStatus::open || !ticket.lines.empty() ||
        !ticket.payments.empty())
        return false;
    const QString id = ticket.id;  // the ticket may be one of those removed
    std::erase_if(store.salesTickets, [&id](const auto &t) { return t->id == id; });
    store.notifyListeners(StoreChange::record(Collection::salesTickets, id));
    return true;
}

// ---- Lines

bool addServiceToTicket(AppStore &store, const StaffMember &staff, const ServiceItem &service, SalesTicket &ticket,
                        bool financialCorrectionDraft) {
    // A correction draft carries the payments of its ticket, so the plain check would refuse it;
    // the flag lets it through.
    if (!financialCorrectionDraft && !takesPlainEdits(ticket)) return false;
    // A customer gone from this device prices like a guest.
    auto customer = customerByIdOrNull(store, ticket.customerId);
    if (!customer) customer = std::make_shared<Customer>();
    TicketLine line;
    line.id = store.nextId("ticket-line");
    line.type = TicketLineType::service;
    line.referenceId = service.id;
    line.name = service.name;
    line.quantity = 1;
    line.unitPrice = calculatePrice(store, *customer, service).price;
    line.costPrice = serviceTotalCost(store, service);
    line.taxSpec = service.taxSpec;
    line.staffId = staff.id;
    // Services are not merged as products are: each call adds a line of quantity 1, which keeps
    // its own staff member and price.
    ticket.lines.push_back(line);
    ticket.updatedAt = LocalDateTime::now();
    // A draft is not in the store's list, so its lines are announced only when the correction is
    // applied.
    if (AppStore::isListed(store.salesTickets, ticket))
        store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket.id));
    return true;
}

std::optional<QString> addProductToTicket(AppStore &store, const StockItem &item, const std::optional<QString> &staffId,
                                          SalesTicket &ticket, double quantity, double stockCredit, double unitPrice,
                                          bool financialCorrectionDraft) {
    if (!financialCorrectionDraft) {
        if (ticket.status != TicketStatus::open) return QStringLiteral("Kapalı adisyona ürün eklenemez.");
        if (ticketHasFinancialActivity(ticket))
            return QStringLiteral(
                "Finansal işlem başlamış adisyona normal ekrandan ürün eklenemez. Yetkili düzeltme ekranını "
                "kullanın.");
    }
    if (!item.isActive) return QStringLiteral("Pasif stok kartı adisyona eklenemez.");
    if (!isPositiveNumber(unitPrice)) return QStringLiteral("Ürün için sıfırdan büyük bir satış fiyatı girin.");
    if (!isPositiveNumber(quantity)) return QStringLiteral("Satış miktarı sıfırdan büyük olmalıdır.");
    // The product is checked along with its factors, because a price and a quantity that pass
    // separately can still multiply to an amount that does not.
    if (auto refusal = amountRefusal({unitPrice, quantity, unitPrice * quantity})) return refusal;
    // The item may sit on several lines with different prices or staff, so the stock has to cover
    // the sum of them all plus the new quantity.
    double onTicket = 0;
    for (const auto &line : ticket.lines)
        if (line.type == TicketLineType::product && line.referenceId == item.id) onTicket += line.quantity;
    // The credit is what the ticket being corrected has already taken out and would give back.
    // With 2 in stock, a credit of 3 and 4 on the ticket, adding 1 passes (5 against 5) and adding
    // 2 is refused (5 against 6). A credit that is not finite counts as 0.
    const double credit = std::isfinite(stockCredit) ? stockCredit : 0.0;
    if (item.quantity + credit < onTicket + quantity) return item.name + QStringLiteral(" için yeterli stok yok.");

    const QString staffKey = staffId.value_or(QString());
    // A line grows only if price, cost, staff and tax all agree: one more at the same price turns
    // 2 into 3, while another price starts a second line. Lines with a source or with stock
    // handled elsewhere stay apart, since their quantity belongs to another record. Prices are
    // compared with a tolerance because they are floating-point numbers.
    auto merges = [&](const TicketLine &line) {
        return line.type == TicketLineType::product && line.referenceId == item.id &&
               std::abs(line.unitPrice - unitPrice) < kTicketQuantityTolerance &&
               std::abs(line.costPrice - item.unitCost) < kTicketQuantityTolerance &&
               line.staffId.value_or(QString()) == staffKey && line.taxSpec == item.saleTaxSpec &&
               line.sourceType.trimmed().isEmpty() && line.sourceId.trimmed().isEmpty() && !line.stockHandledExternally;
    };
    const auto match = std::find_if(ticket.lines.begin(), ticket.lines.end(), merges);
    if (match != ticket.lines.end()) {
        match->quantity += quantity;
    } else {
        TicketLine line;
        line.id = store.nextId("ticket-line");
        line.type = TicketLineType::product;
        line.referenceId = item.id;
        line.name = item.name;
        line.quantity = quantity;
        line.unitPrice = unitPrice;
        line.costPrice = item.unitCost;
        line.taxSpec = item.saleTaxSpec;
        line.staffId = staffId;
        line.appointmentId.reset();
        ticket.lines.push_back(line);
    }
    ticket.updatedAt = LocalDateTime::now();
    if (AppStore::isListed(store.salesTickets, ticket))
        store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket.id));
    return std::nullopt;
}

// ---- Edits before collection

bool updateTicket(AppStore &store, SalesTicket &ticket, const LocalDateTime &date, const QString &notes,
                  double discount, OpenedRecord<SalesTicket> *edit) {
    if (!takesPlainEdits(ticket)) return false;
    // The lines are the ticket's as it stands: the discount is held within what they add up to.
    const double gross = ticket.grossSubtotal();
    const auto write = [&](SalesTicket &written) {
        written.discountAmount = clampDiscount(discount, gross);
        written.notes = notes.trimmed();
        written.createdAt = date;
        written.updatedAt = LocalDateTime::now();
    };
    // When putEdit reports a result, the function stops here: nothing is announced and the
    // appointments keep their prices.
    if (putEdit(ticket, edit, write)) return false;
    Changes changes;
    changes.add(Collection::salesTickets, ticket.id);
    // Runs on each successful save, not just after a price change, so linked appointments follow
    // the line prices and their source text is rewritten even if only the notes were edited.
    for (const auto &line : ticket.lines)
        if (line.type == TicketLineType::service && line.appointmentId)
            setAppointmentPrice(store, changes, *line.appointmentId, line.unitPrice,
                                QStringLiteral("Adisyonda değiştirildi"));
    changes.announce(store);
    return true;
}

std::optional<QString> updateTicketLinePrice(AppStore &store, SalesTicket &ticket, TicketLine &line, double price,
                                             bool updateLinkedAppointment, bool financialCorrectionDraft) {
    if (!store.hasPermission(UserPermission::ticketsManage)) return QStringLiteral("Adisyon düzenleme yetkiniz yok.");
    if (!financialCorrectionDraft) {
        if (ticket.status != TicketStatus::open)
            return QStringLiteral("Kapanmış adisyonun fiyatı bu ekrandan değiştirilemez.");
        if (ticketHasFinancialActivity(ticket))
            return QStringLiteral("Finansal işlem başlamış adisyonda fiyat normal ekrandan değiştirilemez.");
    }
    // The price is written through the reference, so it must point into this ticket; a line from a
    // copy would take the price without the ticket changing.
    if (!hasLine(ticket, line)) return QStringLiteral("Adisyon satırı bulunamadı.");
    if (auto refusal = amountRefusal({price, price * line.quantity})) return refusal;
    // Zero is accepted, unlike in addProductToTicket, so a line can be given free of charge.
    if (price < 0) return QStringLiteral("Fiyat negatif olamaz.");
    Changes changes;
    // A correction draft is a copy the store does not list: only the appointment is the store's.
    if (AppStore::isListed(store.salesTickets, ticket)) changes.add(Collection::salesTickets, ticket.id);
    line.unitPrice = price;
    // With the flag set the stored appointment changes at once, even when the ticket is a draft
    // that has not been applied yet.
    if (updateLinkedAppointment && line.type == TicketLineType::service && line.appointmentId)
        setAppointmentPrice(store, changes, *line.appointmentId, price, QStringLiteral("Adisyonda değiştirildi"));
    ticket.updatedAt = LocalDateTime::now();
    changes.announce(store);
    return std::nullopt;
}

// Finds the line by its address, so it must come from this ticket. After true the reference no
// longer names that line, as the erase moves the later ones forward. A linked appointment keeps
// its price.
bool removeTicketLine(AppStore &store, SalesTicket &ticket, const TicketLine &line) {
    if (!takesPlainEdits(ticket)) return false;
    const auto at =
        std::find_if(ticket.lines.begin(), ticket.lines.end(), [&line](const TicketLine &l) { return &l == &line; });
    if (at == ticket.lines.end()) return false;
    ticket.lines.erase(at);
    ticket.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket.id));
    return true;
}

// Changing the status is enough because no payment and no stock movement has to be undone at this
// stage. The ticket stays in the list with its lines.
bool cancelTicket(AppStore &store, SalesTicket &ticket) {
    if (!takesPlainEdits(ticket)) return false;
    ticket.status = TicketStatus::cancelled;
    ticket.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::salesTickets, ticket.id));
    return true;
}

// Unlike updateTicket, this accepts an open ticket with part payments. If the discount leaves
// nothing to pay, the ticket is closed here, with the stock, commission and loyalty steps that go
// with it.
std::optional<QString> applyTicketDiscountBeforeCollection(AppStore &store, SalesTicket &ticket, double discount) {
    if (!store.hasPermission(UserPermission::ticketsManage)) return QStringLiteral("Adisyon tahsilat yetkiniz yok.");
    if (!AppStore::isListed(store.salesTickets, ticket)) return AppStore::kRecordNoLongerListed;
    if (ticket.status != TicketStatus::open) return kTicketNotOpen;
    if (ticket.lines.empty()) return kTicketWithoutLines;
    if (auto refusal = amountRefusal(discount)) return refusal;
    if (discount < 0) return QStringLiteral("İndirim negatif olamaz.");
    const double gross = ticket.grossSubtotal();
    // The discount may only use up what is still unpaid: with a gross of 100 and 60 paid, 40 is
    // allowed and 50 is refused.
    if (discount > std::max(gross - ticket.paidAmount(), 0.0) + kMoneyTolerance)
        return QStringLiteral("İndirim sonrası net toplam daha önce tahsil edilen tutarın altına düşemez.");

    const LocalDateTime now = LocalDateTime::now();
    // Read before the discount changes: the loyalty correction needs the earlier total and award,
    // and a refused closing needs the earlier discount.
    const double previousTotal = ticket.grossAfterDiscount();
    const double previousDiscount = ticket.discountAmount;
    const bool wasAwarded = ticketLoyaltyAwarded(store, ticket);
    Changes changes;
    changes.add(Collection::salesTickets, ticket.id);
    ticket.discountAmount = clampDiscount(discount, gross);
    // With a gross of 100 and 60 paid, a discount of 40 leaves 0 and closes the ticket, while 30
    // leaves 10 and keeps it open.
    const bool closes = ticket.balance() <= kMoneyTolerance;
    if (closes) {
        ensureBalances(store, changes);
        // The new discount is already on the ticket when closing is checked, so a refusal must put
        // the old one back before returning.
        if (auto refusal = finalizeRefusal(store, ticket)) {
            ticket.discountAmount = previousDiscount;
            return refusal;
        }
    }
    ticket.updatedAt = now;
    if (closes) {
        finalize(store, changes, ticket, now);
        ticket.status = TicketStatus::paid;
        ticket.closedAt = now;
        // Commissions are removed before they are generated, so none is booked twice, and the
        // removed ones are handed over so that those for the same line keep their ids.
        Rebooking removed;
        removeTicketCommissions(store, changes, ticket, &removed);
        generateTicketCommissions(store, changes, ticket, &removed);
        applyTicketLoyaltyCorrection(store, changes, QStringLiteral("Tahsilatta indirim"), true, now, ticket,
                                     wasAwarded, previousTotal);
    }
    changes.announce(store);
    return std::nullopt;
}

// ---- Collection and closing

std::optional<QString> collectTicketPayments(AppStore &store, SalesTicket &ticket,
                                             const std::vector<TicketPayment> &payments) {
    if (!AppStore::isListed(store.salesTickets, ticket)) return AppStore::kRecordNoLongerListed;
    Changes changes;
    ensureBalances(store, changes);
    // The whole batch is checked before applyCollection runs, so one refused payment means that
    // none of them is booked.
    if (auto refusal = collectionRefusal(store, ticket, payments)) return refusal;
    applyCollection(store, changes, ticket, payments, true);
    changes.announce(store);
    return std::nullopt;
}

// A batch of one, paid now: it passes the same checks and booking as collectTicketPayments.
std::optional<QString> collectTicketPayment(AppStore &store, SalesTicket &ticket, double amount,
                                            const QString &paymentMethod, const QString &note,
                                            const std::optional<QString> &financialAccountId) {
    TicketPayment payment;
    payment.amount = amount;
    payment.paymentMethod = paymentMethod;
    payment.note = note;
    payment.financialAccountId = financialAccountId;
    payment.paidAt = LocalDateTime::now();
    return collectTicketPayments(store, ticket, {payment});
}

// The gathered changes are dropped, so the commissions are generated without an announcement.
void _generateTicketCommissions(AppStore &store, const SalesTicket &ticket) {
    Changes ignored;
    generateTicketCommissions(store, ignored, ticket);
}

// ---- Correction and deletion

SalesTicket createClosedTicketCorrectionDraft(const SalesTicket &ticket) {
    // Fields are copied one by one so that the marks of applied stock, refunds, correction and
    // deletion stay at their defaults. The id is the original's, yet the draft is a separate
    // object and edits to it leave the ticket alone.
    SalesTicket draft;
    draft.id = ticket.id;
    draft.businessId = ticket.businessId;
    draft.branchId = ticket.branchId;
    draft.customerId = ticket.customerId;
    draft.appointmentId = ticket.appointmentId;
    draft.origin = ticket.origin;
    draft.paymentMethod = ticket.paymentMethod;
    draft.discountAmount = ticket.discountAmount;
    draft.notes = ticket.notes;
    draft.createdAt = ticket.createdAt;
    draft.updatedAt = ticket.updatedAt;
    draft.closedAt = ticket.closedAt;
    draft.createdByUserId = ticket.createdByUserId;
    // Open whatever the original's status, while the payments come along so that the draft's
    // balance counts what was collected.
    draft.status = TicketStatus::open;
    draft.lines = ticket.lines;
    draft.payments = ticket.payments;
    return draft;
}

ItemQuantities ticketProductStockCredits(const StoreFace &store, const SalesTicket &ticket) {
    return ticketStockCreditsOf(ticket.id, ticket.branchId, store.stockMovements);
}

// Everything that can refuse comes before the first write. Then the old bookings are undone, the
// draft's lines take over, and stock, cash, commissions and loyalty are settled again, in that
// order.
std::optional<QString> applyClosedTicketCorrection(AppStore &store, SalesTicket &ticket, const SalesTicket &draft,
                                                   const QString &notes, double discount, bool paymentsChanged) {
    if (!store.canEditClosedTickets()) return QStringLiteral("Tahsilat yapılmış adisyon düzenleme yetkiniz yok.");
    if (!AppStore::isListed(store.salesTickets, ticket)) return AppStore::kRecordNoLongerListed;
    if (!collectedOrClosed(ticket) || ticket.deletedAt)
        return QStringLiteral("Yalnızca tahsilat başlamış veya kapanmış adisyon düzenlenebilir.");
    // A refund has put the products back and booked the money out: the sale is final.
    if (!ticket.refunds.empty()) return kRefundedSaleNotCorrectable;
    if (draft.lines.empty()) return kTicketWithoutLines;
    const double draftGross = draft.grossSubtotal();
    // A draft gross of 80 with a discount of 100 gives a discount of 80 and a total of 0, and the
    // payments are measured against that total.
    const double correctedDiscount = clampDiscount(discount, draftGross);
    const double correctedTotal = std::max(draftGross - correctedDiscount, 0.0);
    // Only replaced payments are checked one by one; kept ones are just compared with the new
    // total further down.
    if (paymentsChanged) {
        double sum = 0;
        for (const auto &payment : draft.payments) {
            if (!isPositiveNumber(payment.amount))
                return QStringLiteral("Tahsilat tutarları sıfırdan büyük olmalıdır.");
            if (auto refusal = amountRefusal(payment.amount)) return refusal;
            sum += payment.amount;
        }
        if (sum > correctedTotal + kMoneyTolerance)
            return QStringLiteral("Tahsilat toplamı adisyonun düzeltilmiş net toplamını aşamaz.");
        for (const auto &payment : draft.payments)
            if (auto refusal = validateFinancialAccountForPayment(store, CashType::income, payment.financialAccountId,
                                                                  paymentMethodOrCash(payment.paymentMethod),
                                                                  QStringLiteral("Tahsilat hesabı")))
                return refusal;
    }
    // What remains is each appointment on the old lines that the draft no longer has: with A and B
    // before and B in the draft, A is left and its costing is undone.
    std::set<QString> removedAppointments;
    for (const auto &line : ticket.lines)
        if (line.appointmentId) removedAppointments.insert(*line.appointmentId);
    for (const auto &line : draft.lines)
        if (line.appointmentId) removedAppointments.erase(*line.appointmentId);
    const ItemQuantities credits = ticketProductStockCredits(store, ticket);
    const ItemQuantities needs = ticketStockNeeds(draft.lines);
    // What the ticket took out earlier counts as available: with 1 in stock and a credit of 2, a
    // need of 3 passes and 4 is refused.
    for (const auto &[itemId, quantity] : needs) {
        const auto item = stockItemByIdOrNull(store, itemId);
        if (!item) return QStringLiteral("Adisyondaki ürün stok kartı bulunamadı.");
        if (item->quantity + quantityOf(credits, itemId) + kTicketQuantityTolerance < quantity)
            return item->name + QStringLiteral(" için yeterli stok yok.");
    }
    // The stock-out below takes from the ticket's own branch: what it holds plus what this ticket returns there
    // must cover the new lines, or the correction would stop half-way.
    for (const auto &[itemId, quantity] : needs) {
        const auto item = stockItemById(store, itemId);
        if (stockQuantityForBranch(store, *item, ticket.branchId) + quantityOf(credits, itemId) < quantity)
            return item->name + QStringLiteral(" için bu mağazada yeterli stok yok.");
    }
    // With 100 collected, unchanged payments and a new total of 80, the ticket would be overpaid,
    // so the correction is refused before anything is undone.
    if (!paymentsChanged && ticket.paidAmount() > correctedTotal + kMoneyTolerance)
        return QStringLiteral(
            "Yeni adisyon toplamı mevcut tahsilat toplamının altına düşemez. Önce fazla tahsilatı iade/düzeltin.");

    const LocalDateTime now = LocalDateTime::now();
    // The old total and award have to be read before lines and discount are replaced, because the
    // loyalty step at the end compares against them.
    const double previousTotal = ticket.grossAfterDiscount();
    const bool wasAwarded = ticketLoyaltyAwarded(store, ticket);
    Changes changes;
    changes.add(Collection::salesTickets, ticket.id);
    for (const auto &appointment : store.appointments)
        if (removedAppointments.count(appointment->id)) reverseAppointmentCost(store, changes, *appointment, now);
    // The old products go back before finalize takes out the new ones. Correcting 3 sold to 2
    // returns 3 and takes 2, so the branch ends up with one more.
    reverseTicketProductStock(store, changes, ticket, now, QStringLiteral("düzeltme iadesi"));
    // What is booked again below for the same payment part or line keeps its id.
    Rebooking removed;
    removeTicketCashEntries(store, changes, ticket, &removed);
    removeTicketCommissions(store, changes, ticket, &removed);
    ticket.lines = draft.lines;
    ticket.discountAmount = clampDiscount(correctedDiscount, ticket.grossSubtotal());
    ticket.notes = notes.trimmed();
    ticket.updatedAt = now;
    ticket.correctedAt = now;
    ticket.correctedByUserId = signedInUserId(store);
    for (const auto &line : ticket.lines)
        if (line.type == TicketLineType::service && line.appointmentId)
            setAppointmentPrice(store, changes, *line.appointmentId, line.unitPrice,
                                QStringLiteral("Kapanmış adisyonda düzeltildi"));
    finalize(store, changes, ticket, now);
    // The new payments must be in place before the booking loop, which reads them from the ticket.
    // The ticket's method follows the last payment, and an empty list leaves it as it was.
    if (paymentsChanged) {
        ticket.payments = draft.payments;
        if (!ticket.payments.empty()) ticket.paymentMethod = ticket.payments.back().paymentMethod;
    }
    // Every payment is booked again with the new split between service and product income.
    for (const auto &payment : ticket.payments) bookPayment(store, changes, payment, ticket, &removed);
    // A correction can reopen a ticket: raising the total from 100 to 120 with 100 paid leaves 20,
    // so it becomes open without a closing time or commissions. A ticket that stays paid keeps its
    // first closing time.
    if (ticket.balance() <= kMoneyTolerance) {
        ticket.status = TicketStatus::paid;
        if (!ticket.closedAt) ticket.closedAt = now;
        generateTicketCommissions(store, changes, ticket, &removed);
    } else {
        ticket.status = TicketStatus::open;
        ticket.closedAt.reset();
    }
    // Runs after the status is settled, since the award is passed as standing only if the ticket
    // is still paid and had been awarded before.
    applyTicketLoyaltyCorrection(store, changes, QStringLiteral("Kapanmış adisyon düzeltmesi"),
                                 ticket.status == TicketStatus::paid && wasAwarded, now, ticket, wasAwarded,
                                 previousTotal);
    changes.announce(store);
    return std::nullopt;
}

// The ticket is not taken out of the list: it stays as cancelled with the time and user of the
// deletion, and its lines and payments remain readable.
std::optional<QString> deleteClosedTicket(AppStore &store, SalesTicket &ticket) {
    if (!store.canDeleteClosedTickets()) return QStringLiteral("Tahsilat yapılmış adisyon silme yetkiniz yok.");
    if (!AppStore::isListed(store.salesTickets, ticket)) return AppStore::kRecordNoLongerListed;
    // A deleted ticket still holds its payments and would pass the first test, so deletedAt is
    // what stops a second deletion from returning the stock again.
    if (!collectedOrClosed(ticket) || ticket.deletedAt)
        return QStringLiteral("Yalnızca tahsilat başlamış veya kapanmış adisyon silinebilir.");
    if (!ticket.refunds.empty()) return kRefundedSaleNotDeletable;
    const LocalDateTime now = LocalDateTime::now();
    const double previousTotal = ticket.grossAfterDiscount();
    const bool wasAwarded = ticketLoyaltyAwarded(store, ticket);
    Changes changes;
    changes.add(Collection::salesTickets, ticket.id);
    // A ticket is deleted once, on whichever desks: what its deletion books is named after it.
    const QString onceId = ticket.id + QStringLiteral("-deleted");
    reverseTicketProductStock(store, changes, ticket, now, QStringLiteral("silme iadesi"),
                              QStringLiteral("kapalı adisyon"), onceId);
    // No Rebooking is passed here, unlike in a correction, because nothing is booked again that
    // would need the old ids.
    removeTicketCashEntries(store, changes, ticket);
    removeTicketCommissions(store, changes, ticket);
    applyTicketLoyaltyCorrection(store, changes, QStringLiteral("Silinen kapanmış adisyon düzeltmesi"), false, now,
                                 ticket, wasAwarded, previousTotal, onceId);
    ticket.status = TicketStatus::cancelled;
    ticket.updatedAt = now;
    ticket.deletedAt = now;
    ticket.deletedByUserId = signedInUserId(store);
    changes.announce(store);
    return std::nullopt;
}
