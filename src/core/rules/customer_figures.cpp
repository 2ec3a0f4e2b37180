#include "core/rules/customer_figures.h"

#include <QSet>
#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/finance.h"

namespace {

bool ticketCountsForValue(const SalesTicket &ticket) {
    if (ticket.deletedAt || ticket.status == TicketStatus::cancelled) return false;
    return ticket.status == TicketStatus::paid || !ticket.payments.empty();
}

bool ticketCountsForBalance(const SalesTicket &ticket) {
    if (ticket.status == TicketStatus::cancelled) return false;
    return ticket.status == TicketStatus::paid || !ticket.payments.empty() || ticket.stockApplied;
}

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
    if (!figures.lastVisit || *figures.lastVisit < appointment.startAt) figures.lastVisit = appointment.startAt;
}

QString pairKey(const QString &customerId, const QString &appointmentId) {
    return customerId + QChar(0x1f) + appointmentId;
}

}  // namespace

CustomerFigures customerFigures(const QString &customerId, const AppointmentRecords &appointments,
                                const TicketRecords &tickets) {
    CustomerFigures figures;
    QSet<QString> linked;
    for (const auto &ticket : tickets) {
        if (ticket->customerId != customerId) continue;
        forEachLinkedAppointment(*ticket, [&](const QString &id) { linked.insert(id); });
        if (ticketCountsForValue(*ticket)) figures.lifetimeValue += ticket->total();
        if (ticketCountsForBalance(*ticket)) figures.balance += ticket->balance();
    }
    for (const auto &appointment : appointments) {
        if (appointment->customerId != customerId) continue;
        countAppointment(figures, *appointment);
        if (appointment->status == AppointmentStatus::completed && !linked.contains(appointment->id))
            figures.lifetimeValue += appointment->price;
    }
    return figures;
}

QHash<QString, CustomerFigures> customerFiguresByCustomer(const AppointmentRecords &appointments,
                                                          const TicketRecords &tickets, const QSet<QString> *only) {
    QHash<QString, CustomerFigures> all;
    QSet<QString> linked;
    for (const auto &ticket : tickets) {
        if (only && !only->contains(ticket->customerId)) continue;
        forEachLinkedAppointment(*ticket, [&](const QString &id) { linked.insert(pairKey(ticket->customerId, id)); });
        const bool value = ticketCountsForValue(*ticket);
        const bool balance = ticketCountsForBalance(*ticket);
        if (!value && !balance) continue;
        CustomerFigures &figures = all[ticket->customerId];
        if (value) figures.lifetimeValue += ticket->total();
        if (balance) figures.balance += ticket->balance();
    }
    for (const auto &appointment : appointments) {
        if (only && !only->contains(appointment->customerId)) continue;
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
        if (!trimmed.isEmpty() && !clean.contains(trimmed)) clean.append(trimmed);
    }
    return clean;
}

QStringList splitTagText(const QString &text) { return cleanTagSet(text.split(QLatin1Char(','))); }
