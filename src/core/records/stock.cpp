/*
 * Patches a read stock transfer, signs supplier ledger amounts and hands purchase lines to
 * TaxCalculator; a completed transfer lacking both times keeps receivedAt empty.
 */
#include "core/records/stock.h"

void StockTransfer::afterRead(recordjson::ReadContext &) {
    if (!receivedAt && status == StockTransferStatus::completed) receivedAt = completedAt;
}

double SupplierLedgerEntry::signedAmount() const { return type == SupplierLedgerType::payment ? -amount : amount; }

TaxBreakdown SupplierPurchaseLine::taxBreakdown() const {
    return TaxCalculator::calculateLine(taxSpec, quantity, unitCost);
}

double SupplierPurchaseLine::grossTotal() const { return taxBreakdown().gross(); }
