#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "shared/theme.h"

struct SalesTicket;
class AppStore;

// Small views of a ticket's state and money, shared by the tickets page and the ticket dialogs.
namespace ticketui {

// The tone of a ticket: partly paid first, whatever its status; then its status.
const theme::Tone &ticketTone(const SalesTicket &ticket);
// "Kısmi tahsilat", "Açık", "Ödendi" or "İptal".
QString ticketStatusText(const SalesTicket &ticket);

// The ticket's status as a small bordered label in its tone.
class StatusPill : public QLabel {
public:
    explicit StatusPill(const SalesTicket &ticket, QWidget *parent = nullptr);
};

}  // namespace ticketui
