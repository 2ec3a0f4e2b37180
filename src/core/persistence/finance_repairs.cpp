/*
 * Converts sales and cash records of older forms in place on a StoreState. The payment, income and
 * expense passes pick their records by what the old form left behind, a paid ticket without
 * payments or an "other" category, and a converted record no longer matches, so a repeated pass
 * leaves it alone. Splitting income weighs a ticket's lines, not its payments, and finds the
 * ticket through legacyIncomeTicketId. The default categories are completed and sorted separately,
 * by id.
 */
#include "core/persistence/finance_repairs.h"

#include <QHash>
#include <QSet>
#include <array>

#include "core/persistence/store_state.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/cash_rules.h"
#include "core/rules/text_folding.h"

namespace {

// Gross sums up to this count as no share at all, which keeps rounding remainders from producing a
// product entry of next to nothing.
constexpr double kShareEpsilon = 0.0001;

const QString kTicketSeparator = QStringLiteral(" • ");

}  // namespace

void addLegacyTicketPayments(StoreState &store) {
    for (const auto &ticket : store.salesTickets) {
        if (ticket->status != TicketStatus::paid || !ticket->payments.empty()) continue;
        const double total = ticket->total();
        // Written as a negation so that a NaN total is skipped too, along with zero and negative
        // ones.
        if (!(total > 0.0)) continue;
        TicketPayment payment;
        payment.id = store.nextId("payment");
        payment.amount = total;
        payment.paymentMethod = ticket->paymentMethod;
        payment.paidAt = ticket->closedAt.value_or(ticket->updatedAt);
        payment.note = QStringLiteral("Eski sürüm tahsilatı");
        ticket->payments.push_back(std::move(payment));
        ticket->stockApplied = true;
    }
}

std::optional<QString> legacyIncomeTicketId(const CashEntry &entry) {
    if (entry.type != CashType::income || entry.category != CashCategory::otherIncome) return std::nullopt;
    // "T1 • Ayşe" gives "T1"; without a separator the whole trimmed description is taken as the
    // id, and the caller's ticket lookup decides whether it names one.
    const qsizetype separator = entry.description.indexOf(kTicketSeparator);
    return (separator < 0 ? entry.description : entry.description.left(separator)).trimmed();
}

void splitLegacyTicketIncome(StoreState &store) {
    QHash<QString, const SalesTicket *> ticketsById;  // the first ticket of an id, as every lookup finds it
    QSet<QString> entryIds;
    bool indexed = false;
    // Collected apart and appended after the loop: growing store.cashEntries while it is being
    // walked could invalidate the iterators.
    RecordList<CashEntry> productEntries;

    for (const auto &entry : store.cashEntries) {
        const std::optional<QString> ticketId = legacyIncomeTicketId(*entry);
        if (!ticketId) continue;
        // The indexes are built at the first candidate, so a store without "other income" entries
        // pays only for the walk.
        if (!indexed) {
            indexed = true;
            ticketsById.reserve(static_cast<qsizetype>(store.salesTickets.size()));
            for (const auto &ticket : store.salesTickets)
                if (!ticketsById.contains(ticket->id)) ticketsById.insert(ticket->id, ticket.get());
            for (const auto &other : store.cashEntries) entryIds.insert(other->id);
        }
        const SalesTicket *ticket = ticketsById.value(*ticketId);
        if (!ticket) continue;

        double serviceGross = 0.0;
        double productGross = 0.0;
        for (const TicketLine &line : ticket->lines)
            (line.type == TicketLineType::service ? serviceGross : productGross) += line.grossTotal();
        // Nothing to weigh the shares by, and the division below would be by about zero; the entry
        // stays "other income".
        if (serviceGross + productGross <= kShareEpsilon) continue;

        if (serviceGross > kShareEpsilon && productGross > kShareEpsilon) {
            const double formerAmount = entry->amount;
            // With 90 collected on a ticket of 200 in services and 100 in products, the entry
            // keeps 90 * 200 / 300 = 60. The collected amount is split, not the gross, so the two
            // may differ.
            entry->amount = formerAmount * serviceGross / (serviceGross + productGross);
            entry->category = CashCategory::serviceIncome;
            const QString productId = entry->id + QStringLiteral("-product");
            if (entryIds.contains(productId)) continue;
            auto product = std::make_shared<CashEntry>();
            product->id = productId;
            product->businessId = entry->businessId;
            // The product share was collected in the same branch and on the same account.
            product->branchId = entry->branchId;
            product->financialAccountId = entry->financialAccountId;
            product->description = entry->description + QStringLiteral(" • Ürün payı");
            // The remainder rather than a second proportion, 90 - 60 = 30 in the example, so that
            // both entries add up to the former amount.
            product->amount = formerAmount - entry->amount;
            product->type = CashType::income;
            product->category = CashCategory::productIncome;
            product->categoryId = cashCategoryIdForLegacy(CashCategory::productIncome);
            product->paymentMethod = entry->paymentMethod;
            product->date = entry->date;
            productEntries.push_back(std::move(product));
        } else if (serviceGross > kShareEpsilon) {
            // A ticket with one kind of line needs no split: the entry keeps its whole amount and
            // changes only its category.
            entry->category = CashCategory::serviceIncome;
        } else {
            entry->category = CashCategory::productIncome;
        }
    }
    for (auto &product : productEntries) store.cashEntries.push_back(std::move(product));
}

void recategoriseLegacyExpenses(StoreState &store) {
    static const std::array<QString, 5> staffKeywords = {QStringLiteral("maaş"), QStringLiteral("personel"),
                                                         QStringLiteral("eleman"), QStringLiteral("avans"),
                                                         QStringLiteral("ücret ödemesi")};
    static const std::array<QString, 9> shopKeywords = {
        QStringLiteral("kira"),     QStringLiteral("elektrik"), QStringLiteral("su faturası"),
        QStringLiteral("doğalgaz"), QStringLiteral("internet"), QStringLiteral("temizlik"),
        QStringLiteral("malzeme"),  QStringLiteral("toptancı"), QStringLiteral("tedarik")};
    // Finds keywords anywhere in the text, even inside longer words. They are spelled in lower
    // case, so the text must be folded beforehand.
    const auto containsAny = [](const QString &text, const auto &keywords) {
        for (const QString &keyword : keywords)
            if (text.contains(keyword)) return true;
        return false;
    };

    QStringList supplierNames;
    bool namesTaken = false;
    for (const auto &entry : store.cashEntries) {
        if (entry->type != CashType::expense || entry->category != CashCategory::otherExpense) continue;
        if (!namesTaken) {
            namesTaken = true;
            // A blank name would be a prefix of every description.
            for (const auto &supplier : store.suppliers) {
                // Folded the same way as the descriptions, since startsWith compares exactly.
                const QString name = simpleLower(supplier->name.trimmed());
                if (!name.isEmpty()) supplierNames.append(name);
            }
        }
        const QString description = simpleLower(entry->description);
        // Staff words win over suppliers and shop words: "personel malzeme" holds one of each and
        // becomes a staff expense.
        if (containsAny(description, staffKeywords)) {
            entry->category = CashCategory::staffExpense;
            continue;
        }
        bool fromSupplier = false;
        for (const QString &name : supplierNames)
            if (description.startsWith(name)) {
                fromSupplier = true;
                break;
            }
        // An expense that matches neither a supplier nor a keyword stays "other expense".
        if (fromSupplier || containsAny(description, shopKeywords)) entry->category = CashCategory::shopExpense;
    }
}

bool ensureDefaultCashCategories(StoreState &store) {
    auto &list = store.cashCategories;
    bool added = false;
    for (CashCategoryDefinition &definition : defaultCashCategoryDefinitions()) {
        // Matched by id alone, so a stored category with a default's id is kept as it is, whatever
        // else differs.
        const bool present =
            std::any_of(list.begin(), list.end(), [&definition](const auto &c) { return c->id == definition.id; });
        if (present) continue;
        // The definition is moved from here, which is why the loop takes it by non-const reference
        // and compares its id first.
        list.push_back(std::make_shared<CashCategoryDefinition>(std::move(definition)));
        added = true;
    }
    // Sorts even when nothing was added, so the list may change order while the answer is false;
    // categories that compare equal keep their order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return cashCategoryListedBefore(*a, *b); });
    return added;
}
