#pragma once

// Supplier balances, the purchase average cost and the grouping of a supplier's ledger into invoices.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/stock.h"
#include "core/records/tax.h"

// Below this a balance or a remaining amount counts as settled.
inline constexpr double kSupplierMoneyTolerance = 0.009;

// "Borç: …", "Hesap kapalı · 0 TL" or "Alacak / avans: …".
QString supplierBalanceLabel(double balance);

// The unit cost after receiving `quantity` at `cost` on top of `held` at `heldCost`. Stock held below zero
// counts as none, so the new cost stays between the old and the received one.
double weightedAverageCost(double held, double heldCost, double quantity, double cost);

// The tax text of a purchase line: "KDV belirtilmemiş", "KDV %0", "KDV istisna", "KDV %20 dahil", …
QString purchaseTaxLabel(const TaxSpec &spec);
// Whether the line's tax can be split into net and tax: a treatment, and for a taxable one a price mode.
bool purchaseTaxComplete(const TaxSpec &spec);

// One invoice of a supplier (its purchase entries with the payments tied to it) or one payment of its own.
struct SupplierHistoryRow {
    QString key;
    LocalDateTime date;
    QString invoiceNumber;
    QString description;
    std::vector<std::shared_ptr<SupplierLedgerEntry>> purchases;  // by entry id
    std::vector<std::shared_ptr<SupplierLedgerEntry>> payments;

    double purchaseTotal() const;
    double paidTotal() const;
    // Never below 0: an overpaid invoice shows 0, the surplus is credit in the balance.
    double remainingTotal() const;
    std::optional<QString> purchaseBatchId() const;
    TaxTotals taxTotals() const;
    bool hasCompleteTax() const;
    bool isOpen() const { return !purchases.empty() && remainingTotal() > kSupplierMoneyTolerance; }
};

// The rows of one supplier's entries, newest first (equal dates by key, descending).
std::vector<SupplierHistoryRow> buildSupplierHistoryRows(
    const std::vector<std::shared_ptr<SupplierLedgerEntry>> &entries);
