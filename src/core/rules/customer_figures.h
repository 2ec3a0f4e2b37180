#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/field_rules.h"
#include "core/records/finance.h"
#include "core/records/local_date_time.h"

// What the customer list and the customer card show of one customer, over every branch.
struct CustomerFigures {
    int visits = 0;   // completed appointments
    int noShows = 0;  // appointments marked noShow
    std::optional<LocalDateTime> lastVisit;
    // Qualifying tickets' totals plus the completed appointments that none of the customer's tickets links.
    double lifetimeValue = 0;
    // The remaining balances of the tickets that were collected on, paid or taken from stock.
    double balance = 0;
};

using AppointmentRecords = std::vector<std::shared_ptr<Appointment>>;
using TicketRecords = std::vector<std::shared_ptr<SalesTicket>>;

// One customer's figures: one pass over each list.
CustomerFigures customerFigures(const QString &customerId, const AppointmentRecords &appointments,
                                const TicketRecords &tickets);
// Every customer's figures at once, or only those of the given ids: one pass over each list for a whole
// page of customers (the list's rows, its export).
QHash<QString, CustomerFigures> customerFiguresByCustomer(const AppointmentRecords &appointments,
                                                          const TicketRecords &tickets,
                                                          const QSet<QString> *only = nullptr);

// Entries whose trimmed key and value are both non-empty, trimmed, in order; a repeated key keeps its
// first place and takes the later value.
OrderedTextMap cleanFieldMap(const OrderedTextMap &fields);
// The non-blank tags trimmed, each once, in the order first given.
QStringList cleanTagSet(const QStringList &tags);
// The pieces of a comma-separated tags text.
QStringList splitTagText(const QString &text);
