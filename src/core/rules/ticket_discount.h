#pragma once

// The ticket dialogs' discount field, totals preview and tax texts; no store needed.

#include <QString>

#include "core/records/finance.h"
#include "core/records/tax.h"
#include "core/rules/number_input.h"

// The number typed in a discount field: 0 when blank, not a number (so never valid) when refused.
double parsedDiscountInput(const QString &text);
// The discount in TL: 0 for a typed value not above 0; in percent mode that share of the gross subtotal.
double calculatedDiscount(double typed, bool percent, double grossSubtotal);
// Not negative, at most 100 in percent mode, and the amount at most `limit` + the money tolerance.
bool discountIsValid(double typed, bool percent, double amount, double limit);
// The amount as a money field shows it (amountFieldText); empty for exactly 0.
QString discountText(double amount);
// The field's text after a switch of mode, keeping the amount in TL.
QString switchedDiscountText(double amount, bool toPercent, double grossSubtotal);
// The totals after a discount (the stored one when the amount is not finite), clamped to the gross subtotal.
TaxTotals previewTicketTotals(const SalesTicket &ticket, double amount);
// The line has a treatment, and a taxable line a price mode.
bool ticketLineTaxComplete(const TicketLine &line);
// The ticket has lines and each is complete.
bool ticketTaxComplete(const SalesTicket &ticket);
// "KDV %20 dahil", "KDV %8.50 hariç", "KDV %0", "KDV istisna/muaf", "KDV belirtilmemiş" and so on.
QString ticketLineTaxLabel(const TicketLine &line);
