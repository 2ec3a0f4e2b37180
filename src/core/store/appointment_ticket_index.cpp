/*
 * Keeps a hash from appointment id to ticket and rebuilds it as a whole. A change of the tickets
 * only marks it stale; bring() does the work, called by ticketOf() or by the one queued build that
 * keepReady() asks for.
 */
#include "core/store/appointment_ticket_index.h"

#include "core/records/finance.h"
#include "core/store/app_store.h"

AppointmentTicketIndex::AppointmentTicketIndex(AppStore &store) : QObject(&store), store_(store) {
    setObjectName(QStringLiteral("appointmentTicketIndex"));
    connect(&store_, &AppStore::stateChanged, this, [this](const StoreChange &change) {
        if (!change.touches(Collection::salesTickets)) return;
        stale_ = true;
        queueBuild();
    });
}

AppointmentTicketIndex &AppointmentTicketIndex::of(AppStore &store) {
    // The constructor makes the index a child of the store, so later calls find it here and it is
    // deleted with the store.
    if (auto *kept = store.findChild<AppointmentTicketIndex *>(QString(), Qt::FindDirectChildrenOnly)) return *kept;
    return *new AppointmentTicketIndex(store);
}

std::shared_ptr<SalesTicket> AppointmentTicketIndex::ticketOf(const QString &appointmentId) {
    bring();
    return byAppointment_.value(appointmentId);
}

void AppointmentTicketIndex::keepReady() {
    keepReady_ = true;
    queueBuild();
}

// Comparing the sizes notices unannounced additions or removals; a change that keeps the number
// has to come through stateChanged.
bool AppointmentTicketIndex::isReady() const { return !stale_ && builtOver_ == store_.salesTickets.size(); }

void AppointmentTicketIndex::queueBuild() {
    // Several changes before the event loop's next turn share one build.
    if (!keepReady_ || buildQueued_) return;
    buildQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            buildQueued_ = false;
            bring();
            // Built once ahead; a later change of the tickets is brought when a view asks.
            keepReady_ = false;
        },
        Qt::QueuedConnection);
}

void AppointmentTicketIndex::bring() {
    if (isReady()) return;
    byAppointment_.clear();
    const auto take = [this](const std::optional<QString> &id, const std::shared_ptr<SalesTicket> &ticket) {
        // The first ticket keeps the appointment, even if it names it only on a line and a later
        // ticket names it on itself.
        if (id && !byAppointment_.contains(*id)) byAppointment_.insert(*id, ticket);
    };
    for (const auto &ticket : store_.salesTickets) {
        if (ticket->status == TicketStatus::cancelled) continue;
        take(ticket->appointmentId, ticket);
        for (const TicketLine &line : ticket->lines) take(line.appointmentId, ticket);
    }
    builtOver_ = store_.salesTickets.size();
    stale_ = false;
}
