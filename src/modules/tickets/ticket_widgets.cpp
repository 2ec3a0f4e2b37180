#include "modules/tickets/ticket_widgets.h"

#include "core/records/finance.h"

namespace ticketui {

const theme::Tone &ticketTone(const SalesTicket &ticket) {
    if (ticket.isPartiallyPaid()) return theme::ticketPartialTone;
    switch (ticket.status) {
        case TicketStatus::open:
            return theme::ticketOpenTone;
        case TicketStatus::paid:
            return theme::ticketPaidTone;
        case TicketStatus::cancelled:
            return theme::ticketCancelledTone;
    }
    return theme::ticketOpenTone;
}

QString ticketStatusText(const SalesTicket &ticket) {
    if (ticket.isPartiallyPaid()) return QStringLiteral("Kısmi tahsilat");
    switch (ticket.status) {
        case TicketStatus::open:
            return QStringLiteral("Açık");
        case TicketStatus::paid:
            return QStringLiteral("Ödendi");
        case TicketStatus::cancelled:
            return QStringLiteral("İptal");
    }
    return {};
}

StatusPill::StatusPill(const SalesTicket &ticket, QWidget *parent) : QLabel(ticketStatusText(ticket), parent) {
    setObjectName(QStringLiteral("ticketStatusPill"));
    const QColor colour = ticketTone(ticket).text;
    setFont(theme::font(11, QFont::Bold));
    setStyleSheet(QStringLiteral("QLabel#ticketStatusPill { color: %1; background: %2; border: 1px solid %3;"
                                 " border-radius: 2px; padding: 3px 8px; }")
                      .arg(theme::rgba(colour), theme::rgba(colour, 0.11), theme::rgba(colour, 0.38)));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

}  // namespace ticketui
