/*
 * Pins the Turkish display texts of rates, stock quantities and tax settings, with a comma before
 * decimals and a dot between thousands. A whole rate drops its decimals, any other is rounded to
 * two, so 12.3456 reads 12,35.
 */
#include "core/rules/catalogue_texts.h"

#include <gtest/gtest.h>

#include "core/records/stock.h"

TEST(CatalogueTexts, RatesQuantitiesAndTaxLabels) {
    EXPECT_EQ(plainRateText(20), QStringLiteral("20"));
    EXPECT_EQ(plainRateText(8.5), QStringLiteral("8,50"));
    EXPECT_EQ(plainRateText(12.3456), QStringLiteral("12,35"));
    EXPECT_EQ(stockQuantityText(12, StockUnit::piece), QStringLiteral("12 adet"));
    EXPECT_EQ(stockQuantityText(0.25, StockUnit::kilogram), QStringLiteral("0,25 kg"));
    EXPECT_EQ(stockQuantityText(1000, StockUnit::milliliter), QStringLiteral("1.000 ml"));
    // A rate outside the standard choices is merged in at its sorted place, so an old 18 can still
    // be selected; 20 is already there and isn't listed twice.
    EXPECT_EQ(taxRateChoices(18), (std::vector<double>{1, 10, 18, 20}));
    EXPECT_EQ(taxRateChoices(20), (std::vector<double>{1, 10, 20}));

    const TaxSpec taxable(8.5, TaxPriceMode::inclusive, TaxTreatment::taxable);
    const TaxSpec exclusive(20, TaxPriceMode::exclusive, TaxTreatment::taxable);
    const TaxSpec noMode(10, TaxPriceMode::unspecified, TaxTreatment::taxable);
    EXPECT_EQ(serviceTaxLabel(taxable), QStringLiteral("%8,50 · Dahil"));
    EXPECT_EQ(serviceTaxLabel(exclusive), QStringLiteral("%20 · Hariç"));
    EXPECT_EQ(serviceTaxLabel(TaxSpec()), QStringLiteral("Belirtilmemiş"));
    // With zero-rated or exempt treatment the price mode is left out of the label.
    EXPECT_EQ(serviceTaxLabel(TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::zeroRated)), QStringLiteral("%0"));
    EXPECT_EQ(serviceTaxLabel(TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::exempt)),
              QStringLiteral("İstisna / muaf"));
    EXPECT_EQ(stockTaxLabel(exclusive), QStringLiteral("%20 hariç"));
    // An unspecified price mode reads as inclusive in the stock label.
    EXPECT_EQ(stockTaxLabel(noMode), QStringLiteral("%10 dahil"));
    EXPECT_EQ(stockTaxLabel(TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::exempt)),
              QStringLiteral("İstisna / muaf"));
}
