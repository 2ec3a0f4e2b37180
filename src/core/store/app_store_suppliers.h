#pragma once

// Supplier accounts and their ledger: purchases that raise the stock and the average cost, payments with their
// cash book entries, and the invoice number and description of a booked purchase. Balances are never stored:
// each figure is summed from the ledger when asked.

#include <QHash>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/record_edit.h"
#include "core/records/stock.h"
#include "core/store/store_face.h"

struct SupplierForm {
    QString name{};
    QString phone{};
    QString address{};
    QString taxOffice{};
    QString taxNumber{};
    QString notes{};
};

// Names are unique among active suppliers (trimmed, case ignored). Without `notify` it is saved and the caller
// announces.
std::optional<QString> addSupplier(AppStore &store, const SupplierForm &form, bool notify = true);
// A new name also goes to the linked stock cards and to the name prefix of the supplier's payment entries in
// the cash book, which is how the cash book knows them.
// With `edit` (the supplier as its editor opened it), only what the form changed is put on (putEdit).
std::optional<QString> updateSupplier(AppStore &store, SupplierAccount &supplier, const SupplierForm &form,
                                      OpenedRecord<SupplierAccount> *edit = nullptr);
std::optional<QString> toggleSupplierActive(AppStore &store, SupplierAccount &supplier);

std::shared_ptr<SupplierAccount> supplierByIdOrNull(const StoreFace &store, const QString &id);
// The active suppliers by name (plain character order).
std::vector<std::shared_ptr<SupplierAccount>> activeSuppliers(const StoreFace &store);
// Purchases minus payments, over every branch: above 0 the business owes the supplier.
double supplierBalance(const StoreFace &store, const QString &supplierId);
double supplierPurchases(const StoreFace &store, const QString &supplierId);
double supplierPayments(const StoreFace &store, const QString &supplierId);
// Newest date first.
std::vector<std::shared_ptr<SupplierLedgerEntry>> supplierEntries(const StoreFace &store, const QString &supplierId);
// Over the active suppliers: the balances above zero, and the sizes of those below.
double totalSupplierDebt(const StoreFace &store);
double totalSupplierCredit(const StoreFace &store);

// A supplier's sums over its ledger: purchases, payments and the balance (purchases minus payments).
struct SupplierTotals {
    double purchases = 0;
    double payments = 0;
    double balance = 0;
};
// Every supplier's sums in one pass over the ledger, by supplier id (none for a supplier without entries).
QHash<QString, SupplierTotals> supplierTotals(const StoreFace &store);
// The debt and the credit of the active suppliers from their sums.
struct SupplierDebtAndCredit {
    double debt = 0;
    double credit = 0;
};
SupplierDebtAndCredit supplierDebtAndCredit(const StoreFace &store, const QHash<QString, SupplierTotals> &totals);

struct SupplierPaymentPart {
    double amount = 0.0;
    std::optional<QString> financialAccountId{};
    QString paymentMethod{};
};

// One purchase invoice. What is paid at once is either `paidAmount` by `paymentMethod` from
// `financialAccountId`, or the `paymentParts` when there are any.
struct SupplierPurchase {
    std::optional<QString> branchId{};  // none: the current branch
    LocalDateTime date{};
    QString description{};  // blank: named after the single item or the number of lines
    QString invoiceNumber{};
    std::vector<SupplierPurchaseLine> lines{};
    std::optional<double> total{};  // only for a purchase without lines
    double paidAmount = 0.0;
    QString paymentMethod{};
    std::optional<QString> financialAccountId{};
    std::vector<SupplierPaymentPart> paymentParts{};
};

// Books the lines under one new batch id: ledger entries, stock in the branch with a stock-in movement each,
// the cards' average cost and supplier, and the payments made at once with their cash entries.
std::optional<QString> addSupplierPurchaseBatch(AppStore &store, SupplierAccount &supplier,
                                                const SupplierPurchase &purchase);

// One stock line in the current branch at the item's purchase tax. A unit cost not above 0 becomes the total
// cost per piece, or the card's cost without a quantity.
struct SupplierStockPurchase {
    double quantity = 0.0;
    double unitCost = 0.0;
    double totalCost = 0.0;
    LocalDateTime date{};
    QString description{};
    QString invoiceNumber{};
    double paidAmount = 0.0;
    QString paymentMethod{};
    std::optional<QString> financialAccountId{};
};
std::optional<QString> addSupplierPurchase(AppStore &store, SupplierAccount &supplier, StockItem &item,
                                           const SupplierStockPurchase &purchase);

struct SupplierPayment {
    double amount = 0.0;
    LocalDateTime date{};
    QString description{};  // blank: "Toptancı ödemesi"
    QString paymentMethod{};
    std::optional<QString> financialAccountId{};
    QString invoiceNumber{};
    std::optional<QString> purchaseBatchId{};  // booked in that purchase's branch, else the current one
};
// Not limited by the balance: paying more leaves the supplier in credit.
std::optional<QString> addSupplierPayment(AppStore &store, SupplierAccount &supplier, const SupplierPayment &payment);

// The branch of the batch's first purchase entry in the whole ledger; none for a blank or unknown batch.
std::optional<QString> supplierPurchaseBranchId(const StoreFace &store, const std::optional<QString> &batchId);

// Only the number (on every entry of the batch) and the description (on its purchase entries); needs
// suppliersManage. A number another invoice of the supplier has, case ignored, is refused.
std::optional<QString> updateSupplierInvoiceInfo(AppStore &store, SupplierAccount &supplier, const QString &batchId,
                                                 const QString &invoiceNumber, const QString &description);
