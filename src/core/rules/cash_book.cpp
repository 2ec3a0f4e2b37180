/*
 * Turns cash entries, transfers and tickets into rows, titles and balances. An entry's link to its
 * ticket is read from the description, whose parts are split by bullets: for a ticket payment the
 * ticket id, the customer, then text that may hold a payment id. TicketIndex resolves the ticket
 * id and decides what counts as a ticket payment, and both collapseTicketCashEntries and
 * bankMovementRows wait for its answer before they read the parts. Both build new rows and leave
 * the given entries unchanged.
 */
#include "core/rules/cash_book.h"

#include <QRegularExpression>
#include <QSet>

#include "core/platform/kept_in_order.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"

namespace {

const QString kBullet = QStringLiteral(" • ");

QString typeName(CashType type) {
    return type == CashType::income ? QStringLiteral("income") : QStringLiteral("expense");
}

}  // namespace

// Empty pieces vanish and later ones move up, so a part's position depends on those before it
// being filled: "T1 •  • Ali" gives T1 and Ali. A blank description gives an empty list.
QStringList cashDescriptionParts(const QString &description) {
    QStringList parts;
    for (const QString &piece : description.split(QChar(0x2022))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) parts << trimmed;
    }
    return parts;
}

std::optional<QString> cashPaymentIdOf(const QString &description) {
    // "payment-" and at least one of [A-Za-z0-9-]; read by hand, as it runs for every entry of a long list.
    static const QString prefix = QStringLiteral("payment-");
    const auto idChar = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
    };
    // A bare "payment-" does not end the search; it goes on one character later. "T1 • Ali •
    // payment-a1 nakit" gives "payment-a1", prefix included.
    for (qsizetype at = description.indexOf(prefix); at >= 0; at = description.indexOf(prefix, at + 1)) {
        qsizetype end = at + prefix.size();
        while (end < description.size() && idChar(description[end])) ++end;
        if (end > at + prefix.size()) return description.mid(at, end - at);
    }
    return std::nullopt;
}

// The first part is left out, and a payment id is cut from either end of the third: "T1 • Ali •
// Nakit payment-7" becomes "Ali • Nakit". With fewer than three parts the description stays whole.
QString cashEntryTitle(const CashEntry &entry) {
    static const QRegularExpression trailingId(QStringLiteral("\\spayment-[A-Za-z0-9-]+$"));
    static const QRegularExpression leadingId(QStringLiteral("^payment-[A-Za-z0-9-]+\\s*"));
    const QStringList parts = cashDescriptionParts(entry.description);
    if (parts.size() < 3) return entry.description;
    const QString first = parts[1];
    QString second = QString(parts[2]).remove(trailingId).trimmed();
    // The trailing pattern needs a space before the id, so a part that is nothing but an id is
    // emptied here, and the title is then the second part alone.
    second = second.remove(leadingId).trimmed();
    if (second.startsWith(QStringLiteral("Adisyon tahsilatı"))) return first + QStringLiteral(" • Adisyon");
    if (!first.isEmpty() && !second.isEmpty()) return first + kBullet + second;
    if (!first.isEmpty()) return first;
    if (!second.isEmpty()) return second;
    return entry.description;
}

QString cashRangeLabel(const LocalDateTime &start, const LocalDateTime &end) {
    const QString from = formatDate(start);
    const QString to = formatDate(end);
    return from == to ? from : from + QStringLiteral(" - ") + to;
}

TicketIndex::TicketIndex(const std::vector<std::shared_ptr<SalesTicket>> &tickets) {
    byId_.reserve(qsizetype(tickets.size()));
    for (const auto &ticket : tickets)
        if (!byId_.contains(ticket->id)) byId_.insert(ticket->id, ticket);
}

// Indexes only tickets that these entries name, so a lookup for another description may find
// nothing even though its ticket is in the list. The id is cut exactly as in ticketOf; the two
// must stay alike.
TicketIndex::TicketIndex(const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                         const std::vector<std::shared_ptr<CashEntry>> &entries) {
    QSet<QString> named;
    for (const auto &entry : entries) {
        const qsizetype at = entry->description.indexOf(kBullet);
        if (at >= 0) named.insert(entry->description.left(at));
    }
    if (named.isEmpty()) return;
    for (const auto &ticket :
         platform::keptInOrder(tickets, [&named](const SalesTicket &t) { return named.contains(t.id); }))
        if (!byId_.contains(ticket->id)) byId_.insert(ticket->id, ticket);
}

std::shared_ptr<SalesTicket> TicketIndex::ticketOf(const QString &description) const {
    const qsizetype at = description.indexOf(kBullet);
    if (at < 0) return nullptr;
    // The id is everything before the first bullet; a ticket id never holds one.
    return byId_.value(description.left(at));
}

// True guarantees a payment id and at least two parts, so callers dereference cashPaymentIdOf and
// read parts[0] and parts[1] without a check.
bool TicketIndex::isTicketPayment(const CashEntry &entry) const {
    const auto ticket = ticketOf(entry.description);
    if (!ticket || ticket->origin == TicketOrigin::directSale) return false;
    return cashPaymentIdOf(entry.description) && cashDescriptionParts(entry.description).size() >= 2;
}

// The first pass sums each ticket's payments; the second writes one row where the group's first
// entry stood and passes other entries through as the same pointers.
std::vector<std::shared_ptr<CashEntry>> collapseTicketCashEntries(
    const std::vector<std::shared_ptr<CashEntry>> &entries, const TicketIndex &tickets) {
    struct Group {
        double sum = 0.0;
        // The first entry met, so it is the newest only when the list comes newest first.
        std::shared_ptr<CashEntry> newest;
        QString customerName;
        QSet<QString> paymentIds;
    };
    QHash<QString, Group> groups;
    QHash<const CashEntry *, QString> keyOf;
    for (const auto &entry : entries) {
        if (!tickets.isTicketPayment(*entry)) continue;
        const QStringList parts = cashDescriptionParts(entry->description);
        // Income and expense stay apart: receipts of 100 and 50 give one row of 150, while an
        // expense of 30 on the same ticket gets its own.
        const QString key = parts[0] + QLatin1Char('|') + typeName(entry->type);
        Group &group = groups[key];
        group.sum += entry->amount;
        if (!group.newest) {
            group.newest = entry;
            group.customerName = parts[1];
        }
        group.paymentIds.insert(*cashPaymentIdOf(entry->description));
        keyOf.insert(entry.get(), key);
    }
    if (keyOf.isEmpty()) return entries;

    std::vector<std::shared_ptr<CashEntry>> rows;
    rows.reserve(entries.size());
    QSet<QString> placed;
    for (const auto &entry : entries) {
        const auto key = keyOf.constFind(entry.get());
        if (key == keyOf.constEnd()) {
            rows.push_back(entry);
            continue;
        }
        if (placed.contains(*key)) continue;
        placed.insert(*key);
        const Group &group = groups[*key];
        auto merged = std::make_shared<CashEntry>();
        merged->id = group.newest->id;
        merged->businessId = group.newest->businessId;
        merged->branchId = group.newest->branchId;
        merged->date = group.newest->date;
        merged->type = group.newest->type;
        merged->category = group.newest->category;
        merged->categoryId = group.newest->categoryId;
        merged->isInternalTransfer = group.newest->isInternalTransfer;
        merged->description = cashDescriptionParts(group.newest->description)[0] + kBullet + group.customerName +
                              QStringLiteral(" • Adisyon tahsilatı");
        merged->amount = group.sum;
        // Several payments may differ in method and account, so the row shows their number, as in
        // "2 ödeme", and belongs to no account.
        if (group.paymentIds.size() > 1) {
            merged->paymentMethod = QString::number(group.paymentIds.size()) + QStringLiteral(" ödeme");
            merged->financialAccountId.reset();
        } else {
            merged->paymentMethod = group.newest->paymentMethod;
            merged->financialAccountId = group.newest->financialAccountId;
        }
        rows.push_back(std::move(merged));
    }
    return rows;
}

namespace {

QString sideName(const std::optional<QString> &id, const std::vector<std::shared_ptr<FinancialAccount>> &accounts) {
    if (!id || id->trimmed().isEmpty()) return QStringLiteral("Kasa");
    for (const auto &account : accounts)
        if (account->id == *id) return account->name;
    return QStringLiteral("Hesap");
}

}  // namespace

// Rows are not sorted by date: entries come first, then transfers, each in list order. Money in is
// positive, money out negative. Entries marked as internal transfers are skipped, as transfers are
// read from their own list.
std::vector<BankMovementRow> bankMovementRows(const FinancialAccount &account,
                                              const std::vector<std::shared_ptr<CashEntry>> &entries,
                                              const std::vector<std::shared_ptr<FinancialTransfer>> &transfers,
                                              const std::vector<std::shared_ptr<FinancialAccount>> &accounts,
                                              const TicketIndex &tickets) {
    std::vector<BankMovementRow> rows;
    // Holds positions, not pointers, because rows may move in memory as the vector grows.
    QHash<QString, std::size_t> paymentRows;
    for (const auto &entry : entries) {
        if (entry->isInternalTransfer || entry->financialAccountId != account.id) continue;
        const double signedAmount = entry->type == CashType::income ? entry->amount : -entry->amount;
        if (tickets.isTicketPayment(*entry)) {
            const QStringList parts = cashDescriptionParts(entry->description);
            // Finer than the grouping in collapseTicketCashEntries: two payments of one ticket
            // stay two rows, while 60 and 40 of the same payment, method and type become one row
            // of 100, which keeps the first entry's date.
            const QString key = QStringList{parts[0], *cashPaymentIdOf(entry->description), entry->paymentMethod,
                                            entry->financialAccountId.value_or(QString()), typeName(entry->type)}
                                    .join(QLatin1Char('|'));
            if (const auto found = paymentRows.constFind(key); found != paymentRows.constEnd()) {
                rows[*found].amount += signedAmount;
                continue;
            }
            // Must come before push_back: the size is then the index of the row about to be added.
            paymentRows.insert(key, rows.size());
            rows.push_back({entry->date, signedAmount,
                            QStringLiteral("Adisyon • ") + entry->paymentMethod + kBullet + account.name, parts[1],
                            entry, nullptr});
            continue;
        }
        rows.push_back(
            {entry->date, signedAmount,
             entry->type == CashType::income ? QStringLiteral("Hesaba giriş") : QStringLiteral("Hesaptan ödeme"),
             entry->description, entry, nullptr});
    }
    for (const auto &transfer : transfers) {
        if (transfer->fromAccountId == account.id)
            rows.push_back({transfer->date, -transfer->amount,
                            sideName(transfer->toAccountId, accounts) + QStringLiteral(" hesabına transfer"),
                            transfer->description, nullptr, transfer});
        // Not an else: a transfer from the account to itself gives two rows that cancel out.
        if (transfer->toAccountId == account.id)
            rows.push_back({transfer->date, transfer->amount,
                            sideName(transfer->fromAccountId, accounts) + QStringLiteral(" hesabından transfer"),
                            transfer->description, nullptr, transfer});
    }
    return rows;
}

// Opening 100, income 50, expense 20, 30 transferred in and 10 out give 150. An account without
// movements keeps its opening balance.
QHash<QString, double> financialAccountBalancesOf(const std::vector<std::shared_ptr<FinancialAccount>> &accounts,
                                                  const std::vector<std::shared_ptr<CashEntry>> &entries,
                                                  const std::vector<std::shared_ptr<FinancialTransfer>> &transfers) {
    QHash<QString, double> balances;
    for (const auto &account : accounts) balances.insert(account->id, account->openingBalance);
    for (const auto &entry : entries) {
        if (entry->isInternalTransfer || !entry->financialAccountId) continue;
        // Uses find, not operator[], which would add a balance for an account outside the list.
        const auto found = balances.find(*entry->financialAccountId);
        if (found != balances.end()) *found += entry->type == CashType::income ? entry->amount : -entry->amount;
    }
    for (const auto &transfer : transfers) {
        // Each side stands alone, so a transfer with one side unset or unknown changes only the
        // other account.
        if (transfer->toAccountId)
            if (const auto found = balances.find(*transfer->toAccountId); found != balances.end())
                *found += transfer->amount;
        if (transfer->fromAccountId)
            if (const auto found = balances.find(*transfer->fromAccountId); found != balances.end())
                *found -= transfer->amount;
    }
    return balances;
}
