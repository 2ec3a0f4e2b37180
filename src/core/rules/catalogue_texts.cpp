/*
 * Builds the Turkish label texts for tax settings, units and quantities. Rates and quantities both
 * go through plainRateText, so a change to its decimals shows in the tax labels and in the stock
 * amounts alike. The stock tax label differs from the service one only for taxable items and hands
 * the other treatments over to it.
 */
#include "core/rules/catalogue_texts.h"

#include <algorithm>
#include <cmath>

#include "core/records/stock.h"
#include "core/rules/formatters.h"

// The whole-number test looks at the unrounded value: 20 gets no decimals, while 8.5 and also
// 8.001 get two.
QString plainRateText(double value) { return formatDecimal(value, std::fmod(value, 1.0) == 0.0 ? 0 : 2); }

QString serviceTaxLabel(const TaxSpec &spec) {
    switch (spec.treatment()) {
        case TaxTreatment::unspecified:
            return QStringLiteral("Belirtilmemiş");
        case TaxTreatment::taxable:
            // Any price mode other than exclusive reads as included in the price.
            return QStringLiteral("%") + plainRateText(spec.rate()) + QStringLiteral(" · ") +
                   (spec.priceMode() == TaxPriceMode::exclusive ? QStringLiteral("Hariç") : QStringLiteral("Dahil"));
        case TaxTreatment::zeroRated:
            return QStringLiteral("%0");
        case TaxTreatment::exempt:
            return QStringLiteral("İstisna / muaf");
    }
    // Reached only by a value outside the listed cases. The switch has no default, so a compiler
    // can warn when a new treatment is not handled.
    return QStringLiteral("Belirtilmemiş");
}

QString stockTaxLabel(const TaxSpec &spec) {
    if (spec.treatment() != TaxTreatment::taxable) return serviceTaxLabel(spec);
    return QStringLiteral("%") + plainRateText(spec.rate()) +
           (spec.priceMode() == TaxPriceMode::exclusive ? QStringLiteral(" hariç") : QStringLiteral(" dahil"));
}

std::vector<double> taxRateChoices(double current) {
    // The current rate may repeat a fixed one. Sorting must come before std::unique, which drops
    // only neighbouring repeats: 20 gives 1, 10, 20, and 8 gives 1, 8, 10, 20.
    std::vector<double> rates{1, 10, 20, current};
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

QString stockUnitLongLabel(StockUnit unit) {
    switch (unit) {
        case StockUnit::piece:
            return QStringLiteral("Adet");
        case StockUnit::box:
            return QStringLiteral("Kutu");
        case StockUnit::gram:
            return QStringLiteral("Gram");
        case StockUnit::kilogram:
            return QStringLiteral("Kilogram");
        case StockUnit::milliliter:
            return QStringLiteral("Mililitre");
        case StockUnit::liter:
            return QStringLiteral("Litre");
    }
    return QStringLiteral("Adet");
}

QString stockQuantityText(double quantity, StockUnit unit) {
    return plainRateText(quantity) + QLatin1Char(' ') + stockUnitLabel(unit);
}

QString stockUnitLabel(StockUnit unit) {
    switch (unit) {
        case StockUnit::piece:
            return QStringLiteral("adet");
        case StockUnit::box:
            return QStringLiteral("kutu");
        case StockUnit::gram:
            return QStringLiteral("g");
        case StockUnit::kilogram:
            return QStringLiteral("kg");
        case StockUnit::milliliter:
            return QStringLiteral("ml");
        case StockUnit::liter:
            return QStringLiteral("lt");
    }
    return QStringLiteral("adet");
}
