/*
 * Computes the cash book's category order, the source of an entry and the money of an account from
 * the arguments alone, with nothing kept between calls. The built-in categories number income
 * below 100 and expenses above it, and nextCashCategorySortOrder continues from those same
 * starting points. The source of an entry is recognised by the wording of its description, so the
 * separators and fixed texts matched here must agree with the text that entries are booked with.
 */
#include "core/rules/cash_rules.h"

#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/text_folding.h"

namespace {

// The name is decoded as UTF-8 because the names hold Turkish letters, which Latin-1 decoding
// would garble; the ids are plain ASCII.
CashCategoryDefinition systemCategory(const char *id, const char *name, CashType type, CashCategory legacy,
                                      int sortOrder) {
    CashCategoryDefinition definition;
    definition.id = QString::fromLatin1(id);
    definition.businessId = QStringLiteral("vudi-vevev");
    definition.name = QString::fromUtf8(name);
    definition.type = type;
    definition.legacyCategory = legacy;
    definition.isActive = true;
    definition.isSystem = true;
    definition.sortOrder = sortOrder;
    return definition;
}

}  // namespace

std::vector<CashCategoryDefinition> defaultCashCategoryDefinitions() {
    using T = CashType;
    using L = CashCategory;
    // Nine expense categories share shopExpense, so the legacy value cannot lead back to one
    // category; only the id can.
    return {
        systemCategory("income_service", "Hizmet geliri", T::income, L::serviceIncome, 10),
        systemCategory("income_product", "Ürün satışı", T::income, L::productIncome, 20),
        systemCategory("income_other", "Diğer gelir", T::income, L::otherIncome, 90),
        systemCategory("expense_supplier_purchase", "Toptancı / Malzeme alımı", T::expense, L::shopExpense, 110),
        systemCategory("expense_rent", "Kira", T::expense, L::shopExpense, 120),
        systemCategory("expense_utilities", "Faturalar", T::expense, L::shopExpense, 130),
        systemCategory("expense_cleaning", "Temizlik", T::expense, L::shopExpense, 140),
        systemCategory("expense_meals", "Yemek / İkram", T::expense, L::shopExpense, 150),
        systemCategory("expense_staff", "Personel", T::expense, L::staffExpense, 160),
        systemCategory("expense_marketing", "Reklam / Pazarlama", T::expense, L::shopExpense, 170),
        systemCategory("expense_maintenance", "Bakım / Tamir", T::expense, L::shopExpense, 180),
        systemCategory("expense_tax", "Vergi / Harç", T::expense, L::shopExpense, 190),
        systemCategory("expense_business", "Diğer işletme gideri", T::expense, L::shopExpense, 200),
        systemCategory("expense_other", "Diğer gider", T::expense, L::otherExpense, 290),
    };
}

bool cashCategoryOrderedBefore(const CashCategoryDefinition &a, const CashCategoryDefinition &b) {
    // Categories equal in both sort order and lower-cased name count as equivalent, which keeps
    // this usable as a std::sort comparison.
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return simpleLower(a.name) < simpleLower(b.name);
}

bool cashCategoryListedBefore(const CashCategoryDefinition &a, const CashCategoryDefinition &b) {
    // Sort orders are compared only within one type, so an income category at 300 still comes
    // before an expense at 110.
    if (a.type != b.type) return a.type == CashType::income;
    return cashCategoryOrderedBefore(a, b);
}

// The caller must pass the orders of this type only. With the built-in categories the next income
// order is 90 + 10 = 100 and the next expense order 290 + 10 = 300; an empty list gives 10 or 110.
int nextCashCategorySortOrder(CashType type, const std::vector<int> &sortOrdersOfType) {
    int highest = type == CashType::income ? 0 : 100;
    for (int order : sortOrdersOfType) highest = std::max(highest, order);
    return highest + 10;
}

QString cashCategoryNameKey(const QString &name) { return simpleLower(name.trimmed()); }

// The first match wins, in the order ticket, appointment, stock sale, supplier, so a ticket's
// description that also mentions an appointment id reads as the ticket.
std::optional<QString> cashLinkedSource(const QString &description,
                                        const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                                        const std::vector<std::shared_ptr<Appointment>> &appointments,
                                        const std::vector<std::shared_ptr<SupplierAccount>> &suppliers) {
    static const QString bullet = QStringLiteral(" • ");
    for (const auto &ticket : tickets) {
        // The bullet belongs to the prefix, so a ticket "t-1" does not claim a description that
        // starts with "t-12 • ".
        if (!description.startsWith(ticket->id + bullet)) continue;
        return ticket->origin == TicketOrigin::directSale ? QStringLiteral("Direkt Satış") : QStringLiteral("Adisyon");
    }
    // An appointment id may stand anywhere in the text. Empty ids are skipped because every string
    // contains the empty string.
    for (const auto &appointment : appointments)
        if (!appointment->id.isEmpty() && description.contains(appointment->id)) return QStringLiteral("Randevu");
    if (description.startsWith(QStringLiteral("Stok satışı • "))) return QStringLiteral("Stok satışı");
    for (const auto &supplier : suppliers) {
        const QString name = supplier->name.trimmed();
        // Suppliers are followed by the middle dot "·", not the bullet "•" used above. Without the
        // empty check, a blank name would match a description starting with " · ".
        if (!name.isEmpty() && description.startsWith(name + QStringLiteral(" · "))) return QStringLiteral("Toptancı");
    }
    return std::nullopt;
}

double financialAccountBalanceOf(const QString &accountId, double openingBalance,
                                 const std::vector<std::shared_ptr<CashEntry>> &entries,
                                 const std::vector<std::shared_ptr<FinancialTransfer>> &transfers) {
    double balance = openingBalance;
    for (const auto &entry : entries) {
        // Transfers are added from their own list below; counting their entries here as well would
        // book the same money twice.
        if (entry->isInternalTransfer || entry->financialAccountId != accountId) continue;
        // The type gives the sign, so amounts are expected to be positive. Opening 100, income 50,
        // expense 30 and a transfer in of 20 end at 140.
        balance += entry->type == CashType::income ? entry->amount : -entry->amount;
    }
    for (const auto &transfer : transfers) {
        // Two separate tests rather than an else, so a transfer from an account to itself cancels
        // out.
        if (transfer->toAccountId == accountId) balance += transfer->amount;
        if (transfer->fromAccountId == accountId) balance -= transfer->amount;
    }
    return balance;
}

double financialAccountAvailableOf(FinancialAccountType type, double balance, double creditLimit) {
    const bool hasLimit = type == FinancialAccountType::creditCard || type == FinancialAccountType::overdraft;
    // A credit card at -300 with a limit of 1000 has 700 available. For the other types the limit
    // is ignored, and a negative balance is returned as it is, not raised to zero.
    return hasLimit ? balance + creditLimit : balance;
}
