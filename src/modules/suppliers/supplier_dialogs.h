#pragma once

// The supplier views' dialogs: the supplier editor and the quick supplier, payments with their split parts,
// a supplier's history and the detail of one of its rows, and the invoices of all suppliers.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/stock.h"
#include "core/rules/supplier_rules.h"
#include "core/store/app_store_suppliers.h"
#include "core/store/store_face.h"

class QToolButton;
class QWidget;

// A list row's delete button; `remove` runs once the click is handled, so it may rebuild the rows.
QToolButton *queuedRemoveButton(const char *objectName, const QString &toolTip, std::function<void()> remove);

// Creates a supplier (none given) or edits one; the store's refusals stay in the dialog.
QCoro::Task<> showSupplierEditor(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier);

// A payment on account, or against the invoice given; one payment or several parts.
QCoro::Task<> showSupplierPaymentDialog(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier,
                                        std::optional<SupplierHistoryRow> invoice);

// The split of a payment. With `purchaseTotal` it is a purchase's (the total and what remains of it shown,
// the sum checked on applying); else a payment's, limited by `limit` when finite. The parts, or none when left.
struct PaymentSplitOptions {
    std::optional<double> purchaseTotal{};
    double limit = std::numeric_limits<double>::infinity();
};
QCoro::Task<std::optional<std::vector<SupplierPaymentPart>>> showPaymentSplitDialog(
    QWidget *context, AppStore &store, std::vector<SupplierPaymentPart> parts, PaymentSplitOptions options);

// A supplier's rows with their figures and a date filter; "Öde" for a manager of an active supplier.
QCoro::Task<> showSupplierHistoryDialog(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier);
// One row: its lines, payments and tax; an open invoice can be paid from here.
QCoro::Task<> showSupplierHistoryDetail(QWidget *context, AppStore &store, std::shared_ptr<SupplierAccount> supplier,
                                        SupplierHistoryRow row);

// One row of the invoices view: a supplier's history row.
struct SupplierInvoiceRow {
    std::shared_ptr<SupplierAccount> supplier;
    SupplierHistoryRow row;

    bool isIncoming() const { return !row.purchases.empty(); }
    bool isOpen() const { return isIncoming() && row.remainingTotal() > kSupplierMoneyTolerance; }
    QString status() const;  // "Açık" or "Kapalı"
    bool canPay() const { return isOpen() && supplier->isActive; }
    QString documentNumber() const;  // "—" when blank
    QString searchText() const;
};
struct SupplierInvoiceFilter {
    QString search{};
    std::optional<LocalDateTime> start{};
    std::optional<LocalDateTime> end{};
    QString status = QStringLiteral("Tümü");
};
// Every supplier's rows, newest first, kept by the filter.
std::vector<SupplierInvoiceRow> supplierInvoiceRows(const StoreFace &store, const SupplierInvoiceFilter &filter);

QCoro::Task<> showSupplierInvoicesDialog(QWidget *context, AppStore &store);
// Only the number and the description; nothing for a row without a batch or a user without suppliersManage.
QCoro::Task<> showSupplierInvoiceEditor(QWidget *context, AppStore &store, SupplierInvoiceRow invoice);
// Adds a supplier without announcing it (the caller does once it closes); the new supplier, or none. The
// suppliers area offers it as `AreaActions::addQuickSupplier`.
QCoro::Task<std::shared_ptr<SupplierAccount>> showQuickSupplierDialog(QWidget *context, AppStore &store);
