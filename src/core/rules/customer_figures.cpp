/*
 * Adds up tickets and appointments into the figures of one customer or of many, and tidies the
 * free fields and tags of a customer. Tickets have to be read before appointments: they yield the
 * set of linked appointment ids, which keeps a visit's price from being added on top of the ticket
 * that billed it. The single and the grouped calculation share the same counting helpers, and a
 * rule changed in one loop must be changed in the other for the list and the card to agree.
 */
#include "core/rules/customer_figures.h"

#include <QSet>
#include <algorithm>

#include "core/platform/kept_in_order.h"
#include "core/records/appointment.h"
#include "core/records/finance.h"

namespace {

// An open ticket counts as soon as it has one payment, and then with its whole total, not just the
// part paid.
bool ticketCountsForValue(const SalesTicket &ticket) {
    if (ticket.deletedAt || ticket.status == TicketStatus::cancelled) return false;
    return ticket.status == TicketStatus::paid || !ticket.payments.empty();
}

// Applied stock alone is enough here, though not for the lifetime value: goods handed out leave a
// debt before anything is paid.
bool ticketCountsForBalance(const SalesTicket &ticket) {
    if (ticket.status == TicketStatus::cancelled) return false;
    return ticket.status == TicketStatus::paid || !ticket.payments.empty() || ticket.stockApplied;
}

// The same id can be passed more than once, by the ticket and by several of its lines; the callers
// collect into a set, so repeats do no harm.
template <class F>
void forEachLinkedAppointment(const SalesTicket &ticket, F f) {
    if (ticket.appointmentId) f(*ticket.appointmentId);
    for (const auto &line : ticket.lines)
        if (line.appointmentId) f(*line.appointmentId);
}

void countAppointment(CustomerFigures &figures, const Appointment &appointment) {
    if (appointment.status == AppointmentStatus::noShow) ++figures.noShows;
    if (appointment.status != AppointmentStatus::completed) return;
    ++figures.visits;
    // Keeps the latest start whatever the order of the list. Only completed appointments get this
    // far, so a missed one never moves the last visit.
    if (!figures.lastVisit || *figures.lastVisit < appointment.startAt) figures.lastVisit = appointment.startAt;
}

// The separator keeps different pairs apart: without it, customer "a1" with appointment "2" and
// customer "a" with "12" would both give "a12".
QString pairKey(const QString &customerId, const QString &appointmentId) {
    return customerId + QChar(0x1f) + appointmentId;
}

// Every record of the list, or only those of the customers in `only`, in the list's order.
template <class Record>
std::vector<const Record *> recordsFor(const std::vector<std::shared_ptr<Record>> &list, const QSet<QString> *only) {
    // The pointers are borrowed from the list, which must outlive the result. A null `only` means
    // every customer, while an empty set means none.
    std::vector<const Record *> all;
    if (!only) {
        all.reserve(list.size());
        for (const auto &record : list) all.push_back(record.get());
        return all;
    }
    // Few are kept from a long list: it is looked through on the worker threads.
    for (const auto &record :
         platform::keptInOrder(list, [only](const Record &r) { return only->contains(r.customerId); }))
        all.push_back(record.get());
    return all;
}

}  // namespace

CustomerFigures customerFigures(const QString &customerId, const AppointmentRecords &appointments,
                                const TicketRecords &tickets) {
    CustomerFigures figures;
    QSet<QString> linked;
    for (const auto &ticket : tickets) {
        if (ticket->customerId != customerId) continue;
        // Links are collected before the ticket is tested, so even a cancelled ticket keeps its
        // appointment's price out of the lifetime value.
        forEachLinkedAppointment(*ticket, [&](const QString &id) { linked.insert(id); });
        if (ticketCountsForValue(*ticket)) figures.lifetimeValue += ticket->total();
        if (ticketCountsForBalance(*ticket)) figures.balance += ticket->balance();
    }
    for (const auto &appointment : appointments) {
        if (appointment->customerId != customerId) continue;
        countAppointment(figures, *appointment);
        // A completed appointment priced 450 and linked to a paid ticket of 500 adds nothing more:
        // the value stays 500, though the visit is still counted.
        if (appointment->status == AppointmentStatus::completed && !linked.contains(appointment->id))
            figures.lifetimeValue += appointment->price;
    }
    return figures;
}

QHash<QString, CustomerFigures> customerFiguresByCustomer(const AppointmentRecords &appointments,
                                                          const TicketRecords &tickets, const QSet<QString> *only) {
    QHash<QString, CustomerFigures> all;
    QSet<QString> linked;
    for (const SalesTicket *ticket : recordsFor(tickets, only)) {
        // One set serves all customers, so the key includes the customer; a link on another
        // customer's ticket does not suppress the price, just as in customerFigures.
        forEachLinkedAppointment(*ticket, [&](const QString &id) { linked.insert(pairKey(ticket->customerId, id)); });
        const bool value = ticketCountsForValue(*ticket);
        const bool balance = ticketCountsForBalance(*ticket);
        // Leaves before all[...] is touched, since that operator would insert an empty entry for
        // the customer.
        if (!value && !balance) continue;
        CustomerFigures &figures = all[ticket->customerId];
        if (value) figures.lifetimeValue += ticket->total();
        if (balance) figures.balance += ticket->balance();
    }
    for (const Appointment *appointment : recordsFor(appointments, only)) {
        // Any appointment creates the customer's entry, even one that changes no figure. A
        // customer with no appointment and no counting ticket is absent from the result, so
        // lookups must allow for that.
        CustomerFigures &figures = all[appointment->customerId];
        countAppointment(figures, *appointment);
        if (appointment->status == AppointmentStatus::completed &&
            !linked.contains(pairKey(appointment->customerId, appointment->id)))
            figures.lifetimeValue += appointment->price;
    }
    return all;
}

OrderedTextMap cleanFieldMap(const OrderedTextMap &fields) {
    OrderedTextMap clean;
    for (const auto &[rawKey, rawValue] : fields) {
        const QString key = rawKey.trimmed();
        const QString value = rawValue.trimmed();
        if (key.isEmpty() || value.isEmpty()) continue;
        // Keys are compared after trimming: "Color" = "red", "Size" = "M", " Color " = "blue" ends
        // as Color = blue, Size = M. A later blank value is skipped above and does not erase an
        // earlier one.
        auto same = std::find_if(clean.begin(), clean.end(), [&key](const auto &entry) { return entry.first == key; });
        if (same != clean.end())
            same->second = value;
        else
            clean.emplace_back(key, value);
    }
    return clean;
}

QStringList cleanTagSet(const QStringList &tags) {
    QStringList clean;
    for (const QString &tag : tags) {
        const QString trimmed = tag.trimmed();
        // The comparison is case-sensitive, so "VIP" and "vip" both stay.
        if (!trimmed.isEmpty() && !clean.contains(trimmed)) clean.append(trimmed);
    }
    return clean;
}

// Blank pieces and repeats fall away in cleanTagSet: "a, ,b,a" gives "a" and "b".
QStringList splitTagText(const QString &text) { return cleanTagSet(text.split(QLatin1Char(','))); }
