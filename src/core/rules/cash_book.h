#pragma once

// The rows of the cash book and of an account's movement history, computed from plain lists.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/finance.h"
#include "core/records/local_date_time.h"

// The pieces of a description split at "•", trimmed, empty ones dropped.
QStringList cashDescriptionParts(const QString &description);
// The first "payment-…" id in a description.
std::optional<QString> cashPaymentIdOf(const QString &description);
// The title of a cash book row: a ticket payment reads as the customer's name and its part label, a merged
// ticket row as the name and " • Adisyon", a manual entry as its description.
QString cashEntryTitle(const CashEntry &entry);
// "dd.MM.yyyy", or "start - end" when the two days differ.
QString cashRangeLabel(const LocalDateTime &start, const LocalDateTime &end);

// The tickets by id, so a description's source is found without a scan of the ticket list per entry.
class TicketIndex {
public:
    explicit TicketIndex(const std::vector<std::shared_ptr<SalesTicket>> &tickets);
    // Only the tickets that the entries' descriptions can name: a page of entries reads a few of a long list.
    TicketIndex(const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                const std::vector<std::shared_ptr<CashEntry>> &entries);
    // The ticket whose id and " • " begin the description (the first of the list with that id).
    std::shared_ptr<SalesTicket> ticketOf(const QString &description) const;
    // Booked by a payment of a sales ticket (not a direct sale): its source is "Adisyon", it names a
    // payment and its description has at least two parts.
    bool isTicketPayment(const CashEntry &entry) const;

private:
    QHash<QString, std::shared_ptr<SalesTicket>> byId_;
};

// The entries (newest first) with the payments of one ticket of one type merged into one row standing where
// the newest of them stood: a new entry, never stored, whose description is the ticket id, the customer's
// name and "Adisyon tahsilatı", whose amount is the sum, and whose method is "N ödeme" when N payments met.
std::vector<std::shared_ptr<CashEntry>> collapseTicketCashEntries(
    const std::vector<std::shared_ptr<CashEntry>> &entries, const TicketIndex &tickets);

// One line of an account's movement history; exactly one of cashEntry and transfer is set.
struct BankMovementRow {
    LocalDateTime date;
    double amount = 0.0;  // into the account above zero
    QString title;
    QString detail;
    std::shared_ptr<CashEntry> cashEntry;
    std::shared_ptr<FinancialTransfer> transfer;
};

// The account's cash book entries (a ticket payment's shares merged per payment), then its transfers, in
// list order; `accounts` names the other side of a transfer.
std::vector<BankMovementRow> bankMovementRows(const FinancialAccount &account,
                                              const std::vector<std::shared_ptr<CashEntry>> &entries,
                                              const std::vector<std::shared_ptr<FinancialTransfer>> &transfers,
                                              const std::vector<std::shared_ptr<FinancialAccount>> &accounts,
                                              const TicketIndex &tickets);

// The balance of every account in one pass over the entries and transfers (as financialAccountBalanceOf).
QHash<QString, double> financialAccountBalancesOf(const std::vector<std::shared_ptr<FinancialAccount>> &accounts,
                                                  const std::vector<std::shared_ptr<CashEntry>> &entries,
                                                  const std::vector<std::shared_ptr<FinancialTransfer>> &transfers);
