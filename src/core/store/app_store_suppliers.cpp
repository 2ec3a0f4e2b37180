/*
 * Keeps supplier accounts, their purchase and payment ledger, and what a purchase or payment does
 * to stock and the cash book. The public functions that change something first run their checks
 * and answer a refusal text, or nothing on success; after the checks they write to the store's
 * lists and report each touched record. Balances are not stored here but summed from the ledger
 * entries when asked for. A purchase gives its entries one shared batch id, by which its branch,
 * invoice details and payments are found again. A payment entry and its cash expense hold no id of
 * each other, so they are paired by supplier name, text, amount, date and branch.
 */
#include "core/store/app_store_suppliers.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/persistence/stock_repairs.h"
#include "core/records/business.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/rules/supplier_rules.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"
#include "core/store/ticket_steps.h"

namespace {

const QString kAccountLabel = QStringLiteral("Ödeme hesabı");
// Part of the text by which paymentCashEntries pairs payments with cash entries. With another
// separator, cash entries already stored would no longer match.
const QString kSeparator = QStringLiteral(" · ");

bool isActiveBranch(const StoreFace &store, const QString &branchId) {
    return std::any_of(store.branches.begin(), store.branches.end(),
                       [&branchId](const auto &b) { return b->isActive && b->id == branchId; });
}

// The access check applies only with a signed-in user; without one, an active branch is enough.
// The caller supplies the access text because it names the refused action.
std::optional<QString> branchRefusal(const StoreFace &store, const QString &branchId, const QString &noAccessText) {
    if (!isActiveBranch(store, branchId)) return QStringLiteral("Aktif mağaza bulunamadı.");
    if (store.isAuthenticated() && !branchAvailableToCurrentUser(store, branchId)) return noAccessText;
    return std::nullopt;
}

// Another active supplier (not `except`) already has the name, trimmed and case ignored.
bool activeNameTaken(const StoreFace &store, const QString &name, const QString &except = {}) {
    const QString key = simpleLower(name.trimmed());
    return std::any_of(store.suppliers.begin(), store.suppliers.end(), [&](const auto &s) {
        return s->isActive && s->id != except && simpleLower(s->name.trimmed()) == key;
    });
}

// Copies the form without checking it, so callers test for an empty or taken name first. The new
// `updatedAt` is used further: addSupplier takes it as the creation time, updateSupplier stamps
// the linked stock cards with it.
void writeSupplier(SupplierAccount &supplier, const SupplierForm &form) {
    supplier.name = form.name.trimmed();
    supplier.phone = form.phone.trimmed();
    supplier.address = form.address.trimmed();
    supplier.taxOffice = form.taxOffice.trimmed();
    supplier.taxNumber = form.taxNumber.trimmed();
    supplier.notes = form.notes.trimmed();
    supplier.updatedAt = LocalDateTime::now();
}

// Appends a payment entry and its cash expense; no checks, no notification. Answers both ids.
std::pair<QString, QString> bookPayment(AppStore &store, const SupplierAccount &supplier, const QString &branchId,
                                        const SupplierPayment &payment) {
    auto entry = std::make_shared<SupplierLedgerEntry>();
    entry->id = store.nextId("supplier-entry");
    entry->businessId = AppStore::kBusinessId;
    entry->branchId = branchId;
    entry->supplierId = supplier.id;
    entry->type = SupplierLedgerType::payment;
    entry->amount = payment.amount;
    entry->description = payment.description;
    entry->date = payment.date;
    entry->paymentMethod = payment.paymentMethod;
    entry->purchaseBatchId = payment.purchaseBatchId;
    entry->invoiceNumber = payment.invoiceNumber.trimmed();
    entry->createdByUserId = ticketsteps::signedInUserId(store);
    entry->financialAccountId = payment.financialAccountId;

    auto cash = std::make_shared<CashEntry>();
    cash->id = store.nextId("cash");
    cash->businessId = AppStore::kBusinessId;
    cash->branchId = branchId;
    // Name, separator and payment text together are what paymentCashEntries rebuilds to find this
    // entry again, so both places must compose it in the same way.
    cash->description = supplier.name + kSeparator + payment.description;
    cash->amount = payment.amount;
    cash->type = CashType::expense;
    cash->category = CashCategory::shopExpense;
    cash->categoryId = QStringLiteral("expense_supplier_purchase");
    cash->paymentMethod = payment.paymentMethod;
    cash->date = payment.date;
    cash->financialAccountId = payment.financialAccountId;
    // The ids are copied out before the pointers are moved into the store's lists, since `entry`
    // and `cash` are empty after the moves.
    std::pair<QString, QString> ids{entry->id, cash->id};
    store.supplierLedgerEntries.push_back(std::move(entry));
    store.cashEntries.push_back(std::move(cash));
    return ids;
}

// The cash entries booked for the supplier's payments under its current name, one per payment.
std::vector<std::shared_ptr<CashEntry>> paymentCashEntries(const StoreFace &store, const SupplierAccount &supplier) {
    std::vector<std::shared_ptr<CashEntry>> found;
    // Cash entries already paired. Two payments of 100 with the same text, date and branch match
    // the same two cash entries; the set makes the first payment take one and the second the
    // other.
    QSet<QString> taken;
    for (const auto &payment : store.supplierLedgerEntries) {
        if (payment->supplierId != supplier.id || payment->type != SupplierLedgerType::payment) continue;
        const QString description = supplier.name + kSeparator + payment->description;
        for (const auto &cash : store.cashEntries) {
            // Amounts are compared exactly, without a tolerance, because bookPayment copies the
            // same value into both records. The name in the description is the supplier's present
            // one, so this must run before a rename is written.
            if (taken.contains(cash->id) || cash->type != CashType::expense || cash->description != description ||
                cash->amount != payment->amount || cash->date != payment->date || cash->branchId != payment->branchId)
                continue;
            taken.insert(cash->id);
            found.push_back(cash);
            break;
        }
    }
    return found;
}

}  // namespace

std::optional<QString> addSupplier(AppStore &store, const SupplierForm &form, bool notify) {
    if (form.name.trimmed().isEmpty()) return QStringLiteral("Toptancı adı zorunludur.");
    if (activeNameTaken(store, form.name)) return QStringLiteral("Bu toptancı zaten kayıtlı.");
    auto supplier = std::make_shared<SupplierAccount>();
    supplier->id = store.nextId("supplier");
    supplier->businessId = AppStore::kBusinessId;
    writeSupplier(*supplier, form);
    supplier->isActive = true;
    // Takes the time writeSupplier has just set, so a new record has identical creation and change
    // times; a second call to now() could differ.
    supplier->createdAt = supplier->updatedAt;
    const QString id = supplier->id;
    store.suppliers.push_back(std::move(supplier));
    // Without `notify` the new record goes to saveChange instead of notifyListeners; the record
    // added is the same either way.
    if (notify)
        store.notifyListeners(StoreChange::record(Collection::suppliers, id));
    else
        store.saveChange(StoreChange::record(Collection::suppliers, id));
    return std::nullopt;
}

std::optional<QString> updateSupplier(AppStore &store, SupplierAccount &supplier, const SupplierForm &form,
                                      OpenedRecord<SupplierAccount> *edit) {
    if (!AppStore::isListed(store.suppliers, supplier)) return AppStore::kRecordNoLongerListed;
    if (form.name.trimmed().isEmpty()) return QStringLiteral("Toptancı adı zorunludur.");
    // The supplier's own id is excepted, so saving the form with an unchanged name is not refused
    // as a duplicate.
    if (activeNameTaken(store, form.name, supplier.id))
        return QStringLiteral("Bu toptancı adı başka bir kayıtta kullanılıyor.");
    // The old name and the matching cash entries must be collected before putEdit, which may
    // change `supplier.name`. Searched afterwards, the rebuilt descriptions would start with the
    // new name and find none of the old entries.
    const QString oldName = supplier.name;
    const auto linkedCash = paymentCashEntries(store, supplier);
    if (auto refusal = putEdit(supplier, edit, [&form](SupplierAccount &written) { writeSupplier(written, form); }))
        return refusal;

    // Opened before the first notification and alive until the function returns, so the supplier,
    // its stock cards and its cash entries are all reported within one batch.
    AppStore::ChangeBatch batch(store);
    store.notifyListeners(StoreChange::record(Collection::suppliers, supplier.id));
    // Stock cards carry a copy of the supplier's name beside its id. The copy is refreshed on each
    // successful edit, even one that leaves the name alone, and takes the supplier's change time.
    for (const auto &item : store.stockItems) {
        if (item->supplierId != supplier.id) continue;
        item->supplier = supplier.name;
        item->updatedAt = supplier.updatedAt;
        store.notifyListeners(StoreChange::record(Collection::stockItems, item->id));
    }
    // The cash book tells a supplier payment by the name in front of " · ": keep it the current one, or a
    // rename would let old payments be edited there.
    if (supplier.name != oldName) {
        for (const auto &cash : linkedCash) {
            // Only the leading name is replaced. Renaming "Toros" to "Toros Gıda" turns "Toros ·
            // un" into "Toros Gıda · un": mid(5) keeps " · un". This relies on linkedCash holding
            // only descriptions that begin with the old name.
            cash->description = supplier.name + cash->description.mid(oldName.size());
            store.notifyListeners(StoreChange::record(Collection::cashEntries, cash->id));
        }
    }
    return std::nullopt;
}

// Flips the flag and leaves ledger, stock cards and cash entries as they are. An inactive supplier
// drops out of activeSuppliers and of the debt and credit totals, while supplierBalance still
// answers for its id.
std::optional<QString> toggleSupplierActive(AppStore &store, SupplierAccount &supplier) {
    if (!AppStore::isListed(store.suppliers, supplier)) return AppStore::kRecordNoLongerListed;
    supplier.isActive = !supplier.isActive;
    supplier.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::suppliers, supplier.id));
    return std::nullopt;
}

std::shared_ptr<SupplierAccount> supplierByIdOrNull(const StoreFace &store, const QString &id) {
    for (const auto &supplier : store.suppliers)
        if (supplier->id == id) return supplier;
    return nullptr;
}

std::vector<std::shared_ptr<SupplierAccount>> activeSuppliers(const StoreFace &store) {
    std::vector<std::shared_ptr<SupplierAccount>> active;
    for (const auto &supplier : store.suppliers)
        if (supplier->isActive) active.push_back(supplier);
    // QString's `<` compares character codes, not the rules of a language, so capitals sort before
    // small letters. Suppliers with equal names keep their order in the store.
    std::stable_sort(active.begin(), active.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    return active;
}

// Sums the signed amounts over all branches; an unknown id or one without entries gives 0.
// supplierDebtAndCredit reads a positive balance as debt and a negative one as credit.
double supplierBalance(const StoreFace &store, const QString &supplierId) {
    double balance = 0;
    for (const auto &entry : store.supplierLedgerEntries)
        if (entry->supplierId == supplierId) balance += entry->signedAmount();
    return balance;
}

namespace {
// Adds the plain `amount`, not signedAmount(), so the total of one entry type does not depend on
// the sign that type has in the balance.
double supplierSum(const StoreFace &store, const QString &supplierId, SupplierLedgerType type) {
    double sum = 0;
    for (const auto &entry : store.supplierLedgerEntries)
        if (entry->supplierId == supplierId && entry->type == type) sum += entry->amount;
    return sum;
}
}  // namespace

double supplierPurchases(const StoreFace &store, const QString &supplierId) {
    return supplierSum(store, supplierId, SupplierLedgerType::purchase);
}

double supplierPayments(const StoreFace &store, const QString &supplierId) {
    return supplierSum(store, supplierId, SupplierLedgerType::payment);
}

std::vector<std::shared_ptr<SupplierLedgerEntry>> supplierEntries(const StoreFace &store, const QString &supplierId) {
    std::vector<std::shared_ptr<SupplierLedgerEntry>> entries;
    for (const auto &entry : store.supplierLedgerEntries)
        if (entry->supplierId == supplierId) entries.push_back(entry);
    // Newest first by swapping the operands. The sort is stable, so entries of one purchase, which
    // share its date, stay in the order they were booked: the purchase entries, then what was paid
    // at once.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return b->date < a->date; });
    return entries;
}

// Walks the whole ledger on each call, as does totalSupplierCredit. A caller that needs both
// figures can compute supplierTotals once and pass it to supplierDebtAndCredit.
double totalSupplierDebt(const StoreFace &store) { return supplierDebtAndCredit(store, supplierTotals(store)).debt; }

double totalSupplierCredit(const StoreFace &store) {
    return supplierDebtAndCredit(store, supplierTotals(store)).credit;
}

// Gathers the sums of all suppliers in one pass over the ledger instead of one pass for each
// supplier. A supplier without entries gets no key, so readers should use value(), which then
// answers a default SupplierTotals.
QHash<QString, SupplierTotals> supplierTotals(const StoreFace &store) {
    QHash<QString, SupplierTotals> totals;
    totals.reserve(qsizetype(store.suppliers.size()));
    for (const auto &entry : store.supplierLedgerEntries) {
        SupplierTotals &sums = totals[entry->supplierId];
        if (entry->type == SupplierLedgerType::purchase) sums.purchases += entry->amount;
        if (entry->type == SupplierLedgerType::payment) sums.payments += entry->amount;
        sums.balance += entry->signedAmount();
    }
    return totals;
}

// Debts and credits are not netted across suppliers: balances of 500 and -200 give a debt of 500
// and a credit of 200, not a debt of 300. Inactive suppliers are left out, and `totals` must come
// from the same store's ledger.
SupplierDebtAndCredit supplierDebtAndCredit(const StoreFace &store, const QHash<QString, SupplierTotals> &totals) {
    SupplierDebtAndCredit sums;
    for (const auto &supplier : store.suppliers) {
        if (!supplier->isActive) continue;
        const double balance = totals.value(supplier->id).balance;
        if (balance > 0) sums.debt += balance;
        if (balance < 0) sums.credit += -balance;
    }
    return sums;
}

namespace {

// Each line's stock card must still be listed, with a quantity above zero and a cost not below it.
std::optional<QString> purchaseLinesRefusal(const StoreFace &store, const std::vector<SupplierPurchaseLine> &lines) {
    // Must run before readPurchaseAmounts and purchaseDescription, which dereference `stockItem`
    // without testing it. The first line that fails decides the answer.
    for (const auto &line : lines) {
        if (!line.stockItem || !AppStore::isListed(store.stockItems, *line.stockItem))
            return AppStore::kRecordNoLongerListed;
        if (auto refusal = amountRefusal({line.quantity, line.unitCost})) return refusal;
        // Written as a negated comparison so that a quantity that is not a number is refused too;
        // `quantity <= 0` would be false for it.
        if (!(line.quantity > 0)) return line.stockItem->name + QStringLiteral(" için miktarı sıfırdan büyük girin.");
        if (line.unitCost < 0) return line.stockItem->name + QStringLiteral(" için birim maliyet negatif olamaz.");
    }
    return std::nullopt;
}

// The amounts booked: each line at its effective cost (the card's when typed as 0), and the invoice's total,
// the lines' or, without lines, the one typed.
struct PurchaseAmounts {
    double invoiceTotal = 0;
    // Parallel to the purchase's lines: the amount at index i belongs to line i.
    std::vector<double> lines;
};

// Expects lines that passed purchaseLinesRefusal. On a refusal `amounts` may be partly filled and
// must not be used.
std::optional<QString> readPurchaseAmounts(const SupplierPurchase &purchase, PurchaseAmounts &amounts) {
    try {
        for (const auto &line : purchase.lines) {
            amounts.invoiceTotal += line.grossTotal();
            // A cost of 0 means "as on the card": 5 units typed at 0 for a card costing 12 are
            // reckoned at 12 each, plus whatever tax the line's spec gives. receivePurchaseLine
            // repeats this choice for the cost it stores.
            const double cost = line.unitCost > 0 ? line.unitCost : line.stockItem->unitCost;
            amounts.lines.push_back(TaxCalculator::calculateLine(line.taxSpec, line.quantity, cost).gross());
        }
    } catch (const TaxArgumentError &) {
        return kInvalidNumberText;
    }
    // With lines, a typed total is ignored. Without lines, `total` must hold a value, which
    // addSupplierPurchaseBatch has ensured by refusing such a purchase unless its total is above
    // zero.
    if (purchase.lines.empty()) amounts.invoiceTotal = *purchase.total;
    if (auto refusal = amountRefusal(amounts.invoiceTotal)) return refusal;
    if (!(amounts.invoiceTotal > 0)) return QStringLiteral("Alış toplamı sıfırdan büyük olmalıdır.");
    return std::nullopt;
}

// What is paid at once: no more than the invoice, each part above zero, from an account that fits its method.
std::optional<QString> firstPaymentRefusal(const StoreFace &store, const SupplierPurchase &purchase,
                                           double invoiceTotal) {
    if (auto refusal = amountRefusal(purchase.paidAmount)) return refusal;
    if (purchase.paidAmount < 0) return QStringLiteral("Ödenen tutar negatif olamaz.");
    const auto &parts = purchase.paymentParts;
    // Parts replace `paidAmount` rather than add to it: parts of 60 and 40 beside a paidAmount of
    // 100 make 100, not 200. bookFirstPayments makes the same choice, and the two must agree or
    // something other than the checked sum would be booked.
    double paidNow = parts.empty() ? purchase.paidAmount : 0.0;
    for (const auto &part : parts) {
        if (auto refusal = amountRefusal(part.amount)) return refusal;
        if (!(part.amount > 0)) return QStringLiteral("Bölünmüş ödeme tutarları sıfırdan büyük olmalıdır.");
        paidNow += part.amount;
    }
    // The tolerance absorbs floating-point residue: parts of 0.1 and 0.2 add up to slightly more
    // than 0.3 and would otherwise be refused for an invoice of 0.3.
    if (paidNow > invoiceTotal + kSupplierMoneyTolerance)
        return QStringLiteral("İlk ödeme alış toplamından büyük olamaz.");
    for (const auto &part : parts)
        if (auto refusal = validateFinancialAccountForPayment(store, CashType::expense, part.financialAccountId,
                                                              part.paymentMethod, kAccountLabel))
            return refusal;
    // An account is needed only when something is paid; a purchase left wholly on credit passes
    // without one.
    if (parts.empty() && purchase.paidAmount > 0)
        if (auto refusal = validateFinancialAccountForPayment(store, CashType::expense, purchase.financialAccountId,
                                                              purchase.paymentMethod, kAccountLabel))
            return refusal;
    return std::nullopt;
}

// What the entries of one purchase share.
struct PurchaseBooking {
    AppStore &store;
    SupplierAccount &supplier;
    const SupplierPurchase &purchase;
    QString branchId;
    QString batchId;
    QString description;
    QString invoiceNumber;

    std::shared_ptr<SupplierLedgerEntry> newEntry(double amount) const {
        auto entry = std::make_shared<SupplierLedgerEntry>();
        entry->id = store.nextId("supplier-entry");
        entry->businessId = AppStore::kBusinessId;
        entry->branchId = branchId;
        entry->supplierId = supplier.id;
        entry->type = SupplierLedgerType::purchase;
        entry->amount = amount;
        entry->description = description;
        entry->date = purchase.date;
        entry->purchaseBatchId = batchId;
        entry->invoiceNumber = invoiceNumber;
        entry->createdByUserId = ticketsteps::signedInUserId(store);
        // The ledger and the caller share this object, so the stock fields receivePurchaseLine
        // sets on the returned entry land in the stored one.
        store.supplierLedgerEntries.push_back(entry);
        store.notifyListeners(StoreChange::record(Collection::supplierLedgerEntries, entry->id));
        return entry;
    }
};

// A blank text is replaced by one made from the lines: a single line gives the card's name and "
// alışı", three lines give "3 kalem ürün alışı".
QString purchaseDescription(const SupplierPurchase &purchase) {
    QString description = purchase.description.trimmed();
    if (description.isEmpty())
        description = purchase.lines.size() == 1
                          ? purchase.lines.front().stockItem->name + QStringLiteral(" alışı")
                          : QString::number(purchase.lines.size()) + QStringLiteral(" kalem ürün alışı");
    return description;
}

// A line's entry, and its stock in the branch at the new weighted cost with a stock-in movement.
void receivePurchaseLine(const PurchaseBooking &booking, const SupplierPurchaseLine &line, double amount) {
    AppStore &store = booking.store;
    const SupplierAccount &supplier = booking.supplier;
    StockItem &item = *line.stockItem;
    // Read before `item.unitCost` is overwritten below; afterwards a line typed at 0 would take
    // the new average instead of the card's cost.
    const double cost = line.unitCost > 0 ? line.unitCost : item.unitCost;
    const auto entry = booking.newEntry(amount);
    entry->stockItemId = item.id;
    entry->quantity = line.quantity;
    entry->unitCost = cost;
    entry->taxSpec = line.taxSpec;
    // Quantity and cost are kept from before the balance grows. With 10 held and 10 bought,
    // reading the quantity after the recalculation would give 20, and the bought units would weigh
    // in the average twice.
    const double heldBefore = item.quantity;
    const double costBefore = item.unitCost;
    const auto balance = _branchStockBalanceOrCreate(store, item, booking.branchId);
    balance->quantity += line.quantity;
    balance->updatedAt = LocalDateTime::now();
    _recalculateStockItemTotal(store, item);
    item.unitCost = weightedAverageCost(heldBefore, costBefore, line.quantity, cost);
    // The card takes over the supplier of its latest purchase. The id is the link by which
    // updateSupplier later finds the cards to rename.
    item.supplier = supplier.name;
    item.supplierId = supplier.id;
    const auto movement = _newStockMovement(store, booking.branchId, item, StockMovementType::stockIn, line.quantity,
                                            supplier.name + kSeparator + booking.description, booking.purchase.date);
    // The movement keeps the cost of this purchase, not the averaged cost the card now has.
    movement->unitCostSnapshot = cost;
    store.notifyListeners(StoreChange::record(Collection::stockItems, item.id));
    store.notifyListeners(StoreChange::record(Collection::branchStockBalances, balance->id));
    store.notifyListeners(StoreChange::record(Collection::stockMovements, movement->id));
}

// What is paid at once, each part as a payment entry with its cash expense.
void bookFirstPayments(const PurchaseBooking &booking) {
    const SupplierPurchase &purchase = booking.purchase;
    std::vector<SupplierPaymentPart> payments = purchase.paymentParts;
    // A single paid amount becomes one part, so split and unsplit payments are booked by the same
    // loop. With nothing paid the list stays empty and no entry is made.
    if (purchase.paymentParts.empty() && purchase.paidAmount > 0)
        payments.push_back({purchase.paidAmount, purchase.financialAccountId, purchase.paymentMethod});
    for (const auto &part : payments) {
        // The batch id and invoice number go onto each payment, so updateSupplierInvoiceInfo
        // reaches the payments together with the purchase entries.
        const auto [entryId, cashId] =
            bookPayment(booking.store, booking.supplier, booking.branchId,
                        {.amount = part.amount,
                         .date = purchase.date,
                         .description = QStringLiteral("Alış sırasında ödeme · ") + booking.description,
                         .paymentMethod = part.paymentMethod,
                         .financialAccountId = part.financialAccountId,
                         .invoiceNumber = booking.invoiceNumber,
                         .purchaseBatchId = booking.batchId});
        booking.store.notifyListeners(StoreChange::record(Collection::supplierLedgerEntries, entryId));
        booking.store.notifyListeners(StoreChange::record(Collection::cashEntries, cashId));
    }
}

}  // namespace

// Books the invoice, stock and first payments together. The purchase's own refusals all come
// before its first entry, so a refused purchase leaves no ledger entry, stock receipt or payment
// behind; a new check belongs above the ChangeBatch.
std::optional<QString> addSupplierPurchaseBatch(AppStore &store, SupplierAccount &supplier,
                                                const SupplierPurchase &purchase) {
    if (!AppStore::isListed(store.suppliers, supplier)) return AppStore::kRecordNoLongerListed;
    _ensureBranchFoundation(store);
    const bool balancesRepaired = ensureDefaultBranchStockBalances(store);

    // A purchase that names no branch goes to the current one. The branch is settled once here and
    // used for the entries, the stock and the payments alike.
    const QString branchId = purchase.branchId.value_or(store.currentBranchId).trimmed();
    if (auto refusal = branchRefusal(store, branchId, QStringLiteral("Bu mağazada alış işlemi yapma yetkiniz yok.")))
        return refusal;
    const auto &lines = purchase.lines;
    if (lines.empty() && !(purchase.total.value_or(0.0) > 0))
        return QStringLiteral("En az bir ürün ekleyin veya geçerli bir alış toplamı girin.");
    // The order of these three checks matters: the amounts read the cards the first one has
    // verified, and the payment check needs the invoice total the second one works out.
    if (auto refusal = purchaseLinesRefusal(store, lines)) return refusal;
    PurchaseAmounts amounts;
    if (auto refusal = readPurchaseAmounts(purchase, amounts)) return refusal;
    if (auto refusal = firstPaymentRefusal(store, purchase, amounts.invoiceTotal)) return refusal;

    AppStore::ChangeBatch changes(store);
    if (balancesRepaired) store.notifyListeners(StoreChange::of({Collection::branchStockBalances}));
    QString batchId = store.nextId("supplier-purchase");
    const PurchaseBooking booking{store,
                                  supplier,
                                  purchase,
                                  branchId,
                                  std::move(batchId),
                                  purchaseDescription(purchase),
                                  purchase.invoiceNumber.trimmed()};
    for (std::size_t i = 0; i < lines.size(); ++i) receivePurchaseLine(booking, lines[i], amounts.lines[i]);
    // A purchase without lines is a bare invoice: one entry over the typed total, with no stock
    // card, balance or movement touched.
    if (lines.empty()) booking.newEntry(amounts.invoiceTotal);
    bookFirstPayments(booking);
    return std::nullopt;
}

// Turns a purchase of one item into a batch of one line, so the supplier, branch, quantity and
// payment checks are those of addSupplierPurchaseBatch. It names no branch, so the stock goes to
// the current one.
std::optional<QString> addSupplierPurchase(AppStore &store, SupplierAccount &supplier, StockItem &item,
                                           const SupplierStockPurchase &purchase) {
    if (!AppStore::isListed(store.stockItems, item)) return AppStore::kRecordNoLongerListed;
    double cost = purchase.unitCost;
    // Without a unit cost above zero, it is derived from the total: 120 for 8 units gives 15. A
    // quantity of 0 falls back to the card's cost, which avoids the division; the batch then
    // refuses that quantity.
    if (!(cost > 0)) cost = purchase.quantity > 0 ? purchase.totalCost / purchase.quantity : item.unitCost;
    SupplierPurchase batch;
    batch.date = purchase.date;
    batch.description = purchase.description;
    batch.invoiceNumber = purchase.invoiceNumber;
    batch.paidAmount = purchase.paidAmount;
    batch.paymentMethod = purchase.paymentMethod;
    batch.financialAccountId = purchase.financialAccountId;
    // The line needs the shared pointer from the store's list, which the plain reference cannot
    // supply, hence the lookup by id.
    batch.lines.push_back({.stockItem = stockItemById(store, item.id),
                           .quantity = purchase.quantity,
                           .unitCost = cost,
                           .taxSpec = item.purchaseTaxSpec});
    return addSupplierPurchaseBatch(store, supplier, batch);
}

std::optional<QString> supplierPurchaseBranchId(const StoreFace &store, const std::optional<QString> &batchId) {
    const QString batch = batchId.value_or(QString()).trimmed();
    // A blank id must stop here: entries without a batch also read as an empty text below, and the
    // first such purchase would wrongly match.
    if (batch.isEmpty()) return std::nullopt;
    // Payments carry batch ids too, so only purchase entries are asked. The first is enough, as
    // the entries of one batch are booked in one branch.
    for (const auto &entry : store.supplierLedgerEntries)
        if (entry->type == SupplierLedgerType::purchase &&
            entry->purchaseBatchId.value_or(QString()).trimmed() == batch)
            return entry->branchId;
    return std::nullopt;
}

std::optional<QString> addSupplierPayment(AppStore &store, SupplierAccount &supplier, const SupplierPayment &payment) {
    if (!AppStore::isListed(store.suppliers, supplier)) return AppStore::kRecordNoLongerListed;
    _ensureBranchFoundation(store);
    // A payment for a known purchase is booked in that purchase's branch, whichever branch is
    // current, and the access check below applies to that branch. Without a matching batch the
    // current branch is used.
    const QString branchId =
        supplierPurchaseBranchId(store, payment.purchaseBatchId).value_or(store.currentBranchId).trimmed();
    if (auto refusal =
            branchRefusal(store, branchId, QStringLiteral("Bu mağazada toptancı ödemesi yapma yetkiniz yok.")))
        return refusal;
    if (auto refusal = amountRefusal(payment.amount)) return refusal;
    if (!(payment.amount > 0)) return QStringLiteral("Ödeme tutarı sıfırdan büyük olmalıdır.");
    if (auto refusal = validateFinancialAccountForPayment(store, CashType::expense, payment.financialAccountId,
                                                          payment.paymentMethod, kAccountLabel))
        return refusal;
    // Works on a copy because the default text must be in place before booking: bookPayment puts
    // the same description in the ledger entry and the cash entry, and paymentCashEntries relies
    // on the two agreeing.
    SupplierPayment booked = payment;
    booked.description = payment.description.trimmed();
    if (booked.description.isEmpty()) booked.description = QStringLiteral("Toptancı ödemesi");
    const auto [entryId, cashId] = bookPayment(store, supplier, branchId, booked);
    AppStore::ChangeBatch batch(store);
    store.notifyListeners(StoreChange::record(Collection::supplierLedgerEntries, entryId));
    store.notifyListeners(StoreChange::record(Collection::cashEntries, cashId));
    return std::nullopt;
}

std::optional<QString> updateSupplierInvoiceInfo(AppStore &store, SupplierAccount &supplier, const QString &batchId,
                                                 const QString &invoiceNumber, const QString &description) {
    if (!store.hasPermission(UserPermission::suppliersManage))
        return QStringLiteral("Toptancı faturalarını düzenleme yetkiniz bulunmuyor.");
    if (!AppStore::isListed(store.suppliers, supplier)) return AppStore::kRecordNoLongerListed;
    const QString batch = batchId.trimmed();
    if (batch.isEmpty()) return QStringLiteral("Fatura bağlantısı bulunamadı.");
    std::vector<std::shared_ptr<SupplierLedgerEntry>> invoice;
    const QString number = invoiceNumber.trimmed();
    const QString numberKey = simpleLower(number);
    bool numberTaken = false;
    // One pass collects the invoice's own entries and looks for the number elsewhere. The `else`
    // keeps the invoice from clashing with itself, so its number can be saved unchanged. Only this
    // supplier's entries count, "a-12" equals "A-12", and a blank number is never a duplicate.
    for (const auto &entry : store.supplierLedgerEntries) {
        if (entry->supplierId != supplier.id) continue;
        if (entry->purchaseBatchId.value_or(QString()).trimmed() == batch)
            invoice.push_back(entry);
        else if (!number.isEmpty() && simpleLower(entry->invoiceNumber.trimmed()) == numberKey)
            numberTaken = true;
    }
    if (invoice.empty()) return QStringLiteral("Fatura kaydı bulunamadı.");
    if (numberTaken) return QStringLiteral("Bu toptancı için aynı fatura / belge numarası zaten kayıtlı.");
    QString text = description.trimmed();
    if (text.isEmpty()) text = QStringLiteral("Toptancı alış faturası");
    AppStore::ChangeBatch changes(store);
    for (const auto &entry : invoice) {
        entry->invoiceNumber = number;
        // The number goes to the payments too, but the text only to purchase entries. A payment's
        // description must keep matching its cash entry, or paymentCashEntries would miss it at
        // the next rename of the supplier.
        if (entry->type == SupplierLedgerType::purchase) entry->description = text;
        store.notifyListeners(StoreChange::record(Collection::supplierLedgerEntries, entry->id));
    }
    return std::nullopt;
}
