/*
 * Words supplier balances and purchase taxes, averages purchase costs and turns a flat ledger into
 * invoice rows. buildSupplierHistoryRows first gathers purchases into groups, then ties payments
 * to them, and finally gives each payment left over a row of its own. The totals, tax and open
 * state of a row are worked out from its entries on each call, so they follow the shared entries
 * if those change.
 */
#include "core/rules/supplier_rules.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/records/stock.h"
#include "core/rules/catalogue_texts.h"
#include "core/rules/formatters.h"

QString supplierBalanceLabel(double balance) {
    // A positive balance is debt to the supplier, a negative one credit. A leftover of 0.004 from
    // rounding falls between the two limits and reads as closed.
    if (balance > kSupplierMoneyTolerance) return QStringLiteral("Borç: ") + money(balance);
    if (balance < -kSupplierMoneyTolerance) return QStringLiteral("Alacak / avans: ") + money(std::abs(balance));
    return QStringLiteral("Hesap kapalı · 0 TL");
}

// With 10 held at 5 and 30 received at 9, the result is (50 + 270) / 40 = 8. With -4 held, only
// the 30 received count and the result is 9.
double weightedAverageCost(double held, double heldCost, double quantity, double cost) {
    const double counted = std::max(0.0, held);
    const double total = counted + quantity;
    // Without any quantity there is nothing to average, and the division below would be by zero.
    // The negated test also catches a total that is not a number.
    if (!(total > 0)) return cost;
    return (heldCost * counted + quantity * cost) / total;
}

QString purchaseTaxLabel(const TaxSpec &spec) {
    switch (spec.treatment()) {
        case TaxTreatment::unspecified:
            return QStringLiteral("KDV belirtilmemiş");
        case TaxTreatment::zeroRated:
            return QStringLiteral("KDV %0");
        case TaxTreatment::exempt:
            return QStringLiteral("KDV istisna");
        case TaxTreatment::taxable:
            break;
    }
    // Only taxable lines get this far; they alone carry a rate and a price mode in their text.
    QString mode = QStringLiteral("fiyat türü belirtilmemiş");
    if (spec.priceMode() == TaxPriceMode::inclusive) mode = QStringLiteral("dahil");
    if (spec.priceMode() == TaxPriceMode::exclusive) mode = QStringLiteral("hariç");
    return QStringLiteral("KDV %") + plainRateText(spec.rate()) + QLatin1Char(' ') + mode;
}

bool purchaseTaxComplete(const TaxSpec &spec) {
    if (spec.treatment() == TaxTreatment::unspecified) return false;
    return spec.treatment() != TaxTreatment::taxable || spec.priceMode() != TaxPriceMode::unspecified;
}

double SupplierHistoryRow::purchaseTotal() const {
    double total = 0;
    for (const auto &entry : purchases) total += entry->amount;
    return total;
}

double SupplierHistoryRow::paidTotal() const {
    double total = 0;
    for (const auto &entry : payments) total += entry->amount;
    return total;
}

double SupplierHistoryRow::remainingTotal() const { return std::max(0.0, purchaseTotal() - paidTotal()); }

// The first entry speaks for the whole row. The id is handed out as stored, untrimmed, unlike the
// one used for grouping.
std::optional<QString> SupplierHistoryRow::purchaseBatchId() const {
    if (!purchases.empty()) return purchases.front()->purchaseBatchId;
    if (!payments.empty()) return payments.front()->purchaseBatchId;
    return std::nullopt;
}

TaxTotals SupplierHistoryRow::taxTotals() const {
    std::vector<TaxBreakdown> lines;
    for (const auto &entry : purchases) {
        try {
            lines.push_back(TaxCalculator::calculateLine(entry->taxSpec, entry->quantity, entry->unitCost));
        } catch (const TaxArgumentError &) {
            // a damaged stored line adds nothing
        }
    }
    return TaxCalculator::sum(lines);
}

bool SupplierHistoryRow::hasCompleteTax() const {
    // all_of is true for an empty list, so a row holding only a payment has to be turned away
    // first.
    if (purchases.empty()) return false;
    return std::all_of(purchases.begin(), purchases.end(),
                       [](const auto &entry) { return entry->quantity > 0 && purchaseTaxComplete(entry->taxSpec); });
}

namespace {

bool sameDay(const LocalDateTime &a, const LocalDateTime &b) { return a.dateOnly() == b.dateOnly(); }

// Purchases without a batch id belong together when day and description agree, under a key such as
// "legacy:2026-3-5:" plus the description. The description is appended after the arg calls, so a
// "%1" inside it is not taken for a placeholder.
QString groupKey(const SupplierLedgerEntry &entry) {
    const QString batch = entry.purchaseBatchId.value_or(QString()).trimmed();
    if (!batch.isEmpty()) return batch;
    return QStringLiteral("legacy:%1-%2-%3:").arg(entry.date.year()).arg(entry.date.month()).arg(entry.date.day()) +
           entry.description;
}

}  // namespace

std::vector<SupplierHistoryRow> buildSupplierHistoryRows(
    const std::vector<std::shared_ptr<SupplierLedgerEntry>> &entries) {
    std::vector<std::shared_ptr<SupplierLedgerEntry>> payments;
    // A vector of pairs rather than a map: groups stay in the order their first purchase appears,
    // at the price of a linear search for each entry.
    std::vector<std::pair<QString, std::vector<std::shared_ptr<SupplierLedgerEntry>>>> groups;
    for (const auto &entry : entries) {
        if (entry->type == SupplierLedgerType::payment) {
            payments.push_back(entry);
            continue;
        }
        const QString key = groupKey(*entry);
        auto group = std::find_if(groups.begin(), groups.end(), [&key](const auto &g) { return g.first == key; });
        if (group == groups.end()) {
            groups.emplace_back(key, std::vector<std::shared_ptr<SupplierLedgerEntry>>{});
            group = std::prev(groups.end());
        }
        group->second.push_back(entry);
    }

    std::vector<SupplierHistoryRow> rows;
    QSet<QString> used;
    for (auto &[key, purchases] : groups) {
        // The lowest id, compared as text, becomes the first entry, which supplies the row's date,
        // description and batch id. The outcome so does not depend on the order of the ledger for
        // distinct ids.
        std::stable_sort(purchases.begin(), purchases.end(),
                         [](const auto &a, const auto &b) { return a->id < b->id; });
        const SupplierLedgerEntry &first = *purchases.front();
        const QString batch = first.purchaseBatchId.value_or(QString()).trimmed();
        SupplierHistoryRow row;
        // Only a purchase with a batch id can have payments tied to it. Payments of the other
        // groups end up as rows of their own below.
        if (!batch.isEmpty()) {
            for (const auto &payment : payments)
                if (!used.contains(payment->id) && payment->purchaseBatchId == batch) row.payments.push_back(payment);
            if (row.payments.empty()) {
                // Payments booked before batch ids were written on them: the one made with the purchase.
                const QString described = QStringLiteral("Alış sırasında ödeme · ") + first.description;
                // One payment at most is taken this way: same day, exact description and not yet
                // tied to an earlier row. Without the used check, two alike purchases on one day
                // would both claim the same payment.
                for (const auto &payment : payments) {
                    if (used.contains(payment->id) || !sameDay(payment->date, first.date) ||
                        payment->description != described)
                        continue;
                    row.payments.push_back(payment);
                    break;
                }
            }
        }
        // Marking happens before the next group is looked at, so a payment counts towards one
        // invoice and is skipped when the leftovers are collected.
        for (const auto &payment : row.payments) used.insert(payment->id);
        // The first non-blank invoice number wins, with purchases asked before payments.
        for (const auto &list : {purchases, row.payments}) {
            for (const auto &entry : list) {
                if (!row.invoiceNumber.isEmpty()) break;
                row.invoiceNumber = entry->invoiceNumber.trimmed();
            }
        }
        row.key = key;
        row.date = first.date;
        row.description = first.description;
        row.purchases = purchases;
        rows.push_back(std::move(row));
    }
    for (const auto &payment : payments) {
        if (used.contains(payment->id)) continue;
        SupplierHistoryRow row;
        row.key = payment->id;
        row.date = payment->date;
        row.invoiceNumber = payment->invoiceNumber.trimmed();
        row.description = payment->description;
        row.payments = {payment};
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SupplierHistoryRow &a, const SupplierHistoryRow &b) {
        // The operands are swapped to sort in descending order. The key settles equal dates, which
        // keeps the list the same from one call to the next.
        if (a.date != b.date) return b.date < a.date;
        return b.key < a.key;
    });
    return rows;
}
