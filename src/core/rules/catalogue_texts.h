#pragma once

// How the service and stock views write rates, prices, quantities and tax settings, and read typed prices.

#include <QString>
#include <optional>
#include <vector>

#include "core/records/stock.h"
#include "core/rules/tax.h"

// Whole numbers without decimals, others with two after a point: 20, 8.50 (rates, quantities in fields).
QString plainRateText(double value);
// A price for editing: a whole amount as a plain integer (1250), any other with two decimals and a comma (99,90).
QString plainPriceText(double amount);
// A typed price: blanks dropped; with a comma, points group thousands and the comma is the decimal mark; without
// one, points that group exactly three digits are thousands (2.345), any other point is decimal. None when
// empty or not a number.
std::optional<double> parseTypedPrice(const QString &text);
// The services' tax text: "Belirtilmemiş", "%20 · Dahil", "%0", "İstisna / muaf".
QString serviceTaxLabel(const TaxSpec &spec);
// The stock views' tax text: "Belirtilmemiş", "%20 dahil", "%0", "İstisna / muaf".
QString stockTaxLabel(const TaxSpec &spec);
// The rates a rate drop-down offers: 1, 10, 20 and the current one, ascending, without repeats.
std::vector<double> taxRateChoices(double current);

// "Adet", "Kutu", "Gram", … (the short ones: stockUnitLabel of dashboard_figures.h).
QString stockUnitLongLabel(StockUnit unit);
// "12 adet", "2.50 kg".
QString stockQuantityText(double quantity, StockUnit unit);
