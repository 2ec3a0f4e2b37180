#pragma once

// How the service and stock views write rates, quantities and tax settings.

#include <QString>
#include <vector>

#include "core/records/stock.h"
#include "core/records/tax.h"

// Whole numbers without decimals, others with two after a point: 20, 8.50 (rates and quantities in labels).
QString plainRateText(double value);
// The services' tax text: "Belirtilmemiş", "%20 · Dahil", "%0", "İstisna / muaf".
QString serviceTaxLabel(const TaxSpec &spec);
// The stock views' tax text: "Belirtilmemiş", "%20 dahil", "%0", "İstisna / muaf".
QString stockTaxLabel(const TaxSpec &spec);
// The rates a rate drop-down offers: 1, 10, 20 and the current one, ascending, without repeats.
std::vector<double> taxRateChoices(double current);

// "adet", "kutu", "g", "kg", "ml", "lt": the short unit names.
QString stockUnitLabel(StockUnit unit);
// "Adet", "Kutu", "Gram", … (the short ones: stockUnitLabel).
QString stockUnitLongLabel(StockUnit unit);
// "12 adet", "2.50 kg".
QString stockQuantityText(double quantity, StockUnit unit);
