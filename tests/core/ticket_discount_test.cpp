/*
 * Checks how a typed discount becomes an amount on a sales ticket and how a line's tax is
 * labelled. Text is parsed to a number, turned into lira by mode and gross, and then judged for
 * validity as a separate step, so a bad entry still yields an amount to compare. The ticket tests
 * build their lines in memory and need no store.
 */
#include "core/rules/ticket_discount.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/records/finance.h"

namespace {

TicketLine lineWith(TaxSpec spec, double price = 100) {
    TicketLine line;
    line.unitPrice = price;
    line.taxSpec = spec;
    return line;
}

}  // namespace

TEST(TicketDiscount, TypedTextModeAndLimitDecideTheAmountAndItsValidity) {
    struct Case {
        const char *text;
        bool percent;
        double gross;
        double amount;
        bool valid;
    };
    // Both separators are read: 12,5 has a decimal comma, while in 1.250 the dot groups thousands
    // and gives 1250. The limit has a tolerance below one cent, so 250,005 on 250 passes and
    // 250.01 does not.
    const Case cases[] = {
        {"10", true, 250, 25, true},
        {"10", false, 250, 10, true},
        {"12,5", false, 250, 12.5, true},
        {"abc", false, 250, 0, false},  // said, not taken as no discount
        {"", false, 250, 0, true},
        {"-5", false, 250, 0, false},
        {"100", true, 250, 250, true},
        {"100.01", true, 250, 250.025, false},
        {"250,005", false, 250, 250.005, true},
        {"1.250", false, 2000, 1250, true},
        {"250.01", false, 250, 250.01, false},
        {"5", true, 0, 0, true},
    };
    for (const Case &c : cases) {
        const double typed = parsedDiscountInput(QString::fromUtf8(c.text));
        const double amount = calculatedDiscount(typed, c.percent, c.gross);
        EXPECT_NEAR(amount, c.amount, 1e-9) << c.text;
        EXPECT_EQ(discountIsValid(typed, c.percent, amount, c.gross), c.valid) << c.text;
    }
    EXPECT_FALSE(discountIsValid(INFINITY, false, INFINITY, 250));
}

TEST(TicketDiscount, SwitchingModesKeepsTheAmountInLira) {
    // 25 lira of 250 is 10 percent, so the text changes while the discount stays 25. With a gross
    // of 0 there is no percentage to work out and the text is blank.
    EXPECT_EQ(switchedDiscountText(25, true, 250), QStringLiteral("10,00"));
    EXPECT_EQ(switchedDiscountText(25, false, 250), QStringLiteral("25,00"));
    EXPECT_EQ(switchedDiscountText(25, true, 0), QString());
    EXPECT_EQ(switchedDiscountText(0, false, 250), QString());
    EXPECT_EQ(discountText(0), QString());
    EXPECT_EQ(discountText(12.5), QStringLiteral("12,50"));
}

TEST(TicketDiscount, PreviewClampsTheDiscountToTheLines) {
    SalesTicket ticket;
    ticket.lines = {lineWith({20, TaxPriceMode::inclusive, TaxTreatment::taxable}, 120)};
    // The previewed figure replaces the stored 12 instead of adding to it, and is held between 0
    // and the lines' 120.
    ticket.discountAmount = 12;
    EXPECT_DOUBLE_EQ(previewTicketTotals(ticket, 20).gross(), 100);
    EXPECT_DOUBLE_EQ(previewTicketTotals(ticket, 500).gross(), 0);
    EXPECT_DOUBLE_EQ(previewTicketTotals(ticket, -3).gross(), 120);
    EXPECT_DOUBLE_EQ(previewTicketTotals(ticket, NAN).gross(), 108);  // the stored discount
}

TEST(TicketDiscount, TaxLabelsAndCompleteness) {
    struct Case {
        TaxSpec spec;
        const char *label;
        bool complete;
    };
    // A missing price mode matters for taxable lines, not for zero-rated or exempt ones, which
    // have no tax to add or take out.
    const Case cases[] = {
        {{}, "KDV belirtilmemiş", false},
        {{0, TaxPriceMode::unspecified, TaxTreatment::zeroRated}, "KDV %0", true},
        {{0, TaxPriceMode::unspecified, TaxTreatment::exempt}, "KDV istisna/muaf", true},
        {{20, TaxPriceMode::inclusive, TaxTreatment::taxable}, "KDV %20 dahil", true},
        {{8.5, TaxPriceMode::exclusive, TaxTreatment::taxable}, "KDV %8,50 hariç", true},
        {{20, TaxPriceMode::unspecified, TaxTreatment::taxable}, "KDV %20 fiyat türü belirtilmemiş", false},
    };
    for (const Case &c : cases) {
        const TicketLine line = lineWith(c.spec);
        EXPECT_EQ(ticketLineTaxLabel(line), QString::fromUtf8(c.label));
        EXPECT_EQ(ticketLineTaxComplete(line), c.complete) << c.label;
    }
    SalesTicket ticket;
    EXPECT_FALSE(ticketTaxComplete(ticket));  // no lines
    // One complete line is not enough: the second, with no tax spec, keeps the whole ticket
    // incomplete until it is popped.
    ticket.lines = {lineWith({20, TaxPriceMode::inclusive, TaxTreatment::taxable}), lineWith({})};
    EXPECT_FALSE(ticketTaxComplete(ticket));
    ticket.lines.pop_back();
    EXPECT_TRUE(ticketTaxComplete(ticket));
}
