// Amounts and quantities reach the store operations without a form as well: each refuses one beyond the bound, so
// that no total of stored records can overflow.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_direct_sales.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/app_store_services.h"
#include "core/store/app_store_staff.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_stock_transfers.h"
#include "core/store/app_store_suppliers.h"
#include "core/ticket_support.h"

namespace {

// The store is a reference into the clinic, so the clinic has to stay declared before it. The
// clinic supplies the ready records, such as the food item, nurse, exam and customer, that the
// operations work on.
struct AmountBound : ::testing::Test {
    tickettest::Clinic clinic;
    AppStore &store = clinic.store;
    std::shared_ptr<SupplierAccount> supplier;

    void SetUp() override {
        ensureDefaultCashCategories(store);
        ASSERT_EQ(addSupplier(store, {.name = QStringLiteral("Anka Ecza")}), std::nullopt);
        supplier = store.suppliers.back();
    }
    // How many records the money and stock collections hold: a refusal leaves them as they were.
    std::vector<std::size_t> counts() const {
        // Sizes show added or removed records but not a value changed inside an existing one;
        // operations that edit in place need their own check after the loop. A new collection that
        // an operation writes to should be added here.
        return {store.cashEntries.size(),           store.financialAccounts.size(),
                store.financialTransfers.size(),    store.stockItems.size(),
                store.stockMovements.size(),        store.stockTransfers.size(),
                store.supplierLedgerEntries.size(), store.staff.size(),
                store.staffLedgerEntries.size(),    store.services.size(),
                store.salesTickets.size()};
    }
};

}  // namespace

// Each operation puts the oversized number in one place and keeps the rest of its input plausible,
// so that the size is what gets refused. A new store operation that takes an amount or quantity
// belongs in this table.
TEST_F(AmountBound, EveryStoreOperationRefusesAmountsBeyondTheBound) {
    // One ticket with a single line at 100 serves all the ticket cases; this works because refused
    // calls leave it as it was.
    const auto ticket = clinic.ticket({clinic.service(100)});
    // The opening balance case passes the amount negated, since a balance may be below zero and
    // the bound has to hold for the magnitude. The same name can be used again because no refused
    // account is stored.
    auto account = [&](double opening, double limit) {
        FinancialAccountForm form;
        form.name = QStringLiteral("Yeni");
        form.openingBalance = opening;
        form.creditLimit = limit;
        return addFinancialAccount(store, form);
    };
    // The operations capture the locals by reference, so they may only be called while this test's
    // scope is alive, as the loop below does.
    const struct {
        const char *what;
        std::function<std::optional<QString>(double)> apply;
    } operations[] = {
        {"cash entry",
         [&](double v) {
             return addCashEntry(store, {.type = CashType::expense,
                                         .amount = v,
                                         .description = QStringLiteral("x"),
                                         .paymentMethod = QStringLiteral("Nakit")});
         }},
        {"account opening", [&](double v) { return account(-v, 0); }},
        {"account limit", [&](double v) { return account(0, v); }},
        {"transfer",
         [&](double v) { return addFinancialTransfer(store, {.amount = v, .toAccountId = clinic.bank->id}); }},
        {"stock card cost",
         [&](double v) {
             StockItemForm form;
             form.name = QStringLiteral("Yeni");
             form.unitCost = v;
             return addStockItem(store, form);
         }},
        {"stock movement",
         [&](double v) {
             // Here the large number is a quantity, not money; stock quantities fall under the
             // same bound and the same text, as in the stock transfer case.
             return addStockMovement(store, *clinic.food, StockMovementType::stockIn, v, {}, LocalDateTime::now());
         }},
        {"stock sale price",
         [&](double v) {
             return addDirectStockSale(store, *clinic.food,
                                       {.quantity = 1, .unitPrice = v, .paymentMethod = QStringLiteral("Nakit")});
         }},
        {"stock transfer",
         [&](double v) {
             return requestStockTransfer(store, {.fromBranchId = QStringLiteral("branch-main"),
                                                 .toBranchId = QStringLiteral("branch-2"),
                                                 .quantities = {{clinic.food->id, v}}});
         }},
        {"purchase cost",
         [&](double v) {
             SupplierPurchase purchase;
             purchase.lines = {{clinic.food, 1, v, clinic.food->purchaseTaxSpec}};
             return addSupplierPurchaseBatch(store, *supplier, purchase);
         }},
        {"purchase quantity times cost",
         [&](double v) {
             // Checks the product rather than the factors. For 1.5e12 each factor is about 2.45
             // million, yet quantity times cost is 4 * 1.5e12 = 6e12. For 1e308 the product would
             // be 4e308, more than a double holds, so it becomes infinity and must still be
             // refused.
             SupplierPurchase purchase;
             purchase.lines = {{clinic.food, std::sqrt(v) * 2, std::sqrt(v) * 2, clinic.food->purchaseTaxSpec}};
             return addSupplierPurchaseBatch(store, *supplier, purchase);
         }},
        {"purchase paid",
         [&](double v) {
             // The line is worth only 1 * 10, so the payment is also far more than the purchase;
             // the size text is still the one expected.
             SupplierPurchase purchase;
             purchase.lines = {{clinic.food, 1, 10, clinic.food->purchaseTaxSpec}};
             purchase.paidAmount = v;
             return addSupplierPurchaseBatch(store, *supplier, purchase);
         }},
        {"supplier payment",
         [&](double v) {
             return addSupplierPayment(store, *supplier, {.amount = v, .paymentMethod = QStringLiteral("Nakit")});
         }},
        {"staff ledger",
         [&](double v) {
             return addStaffLedgerEntry(store, *clinic.nurse, StaffLedgerType::bonus, v, LocalDateTime::now(), {});
         }},
        {"staff salary",
         [&](double v) {
             return addStaff(
                 store, {.name = QStringLiteral("Yeni"), .title = QStringLiteral("Teknisyen"), .monthlySalary = v});
         }},
        {"service price",
         [&](double v) {
             return addService(store, {.name = QStringLiteral("Yeni"), .durationMinutes = 30, .standardPrice = v});
         }},
        {"service labour", [&](double v) { return updateServiceCosting(store, *clinic.exam, {}, v); }},
        {"ticket product",
         [&](double v) { return addProductToTicket(store, *clinic.food, std::nullopt, *ticket, 1, 0, v); }},
        {"ticket line price",
         [&](double v) { return updateTicketLinePrice(store, *ticket, ticket->lines.front(), v); }},
        {"ticket payment",
         [&](double v) { return collectTicketPayment(store, *ticket, v, QStringLiteral("Nakit"), {}, std::nullopt); }},
        {"customer price",
         [&](double v) { return setCustomerCustomPrice(store, *clinic.customer, clinic.exam->id, v); }},
        {"loyalty point value", [&](double v) { return updateLoyaltySettings(store, 100, 0, v); }},
    };
    // Read beforehand because the loyalty settings are not part of the counts and the starting
    // value is not fixed by this test.
    const double pointValue = store.loyaltyPointValue;
    for (const auto &operation : operations) {
        // The first amount is one that a slip in typing could produce. The second is close to the
        // largest double, about 1.8e308, so adding two of them would already give infinity.
        for (const double amount : {1.5e12, 1e308}) {
            const auto before = counts();
            // An accepted call returns std::nullopt, which differs from the text, so both
            // acceptance and a refusal for another reason fail here.
            EXPECT_EQ(operation.apply(amount), kAmountTooLargeText) << operation.what << " " << amount;
            EXPECT_EQ(counts(), before) << operation.what;
        }
    }
    // These operations change a field of an existing record, which the counts cannot show, so the
    // old values are compared directly: labour, line price, point value and customer prices.
    EXPECT_DOUBLE_EQ(clinic.exam->laborCost, 15);
    EXPECT_DOUBLE_EQ(ticket->lines.front().unitPrice, 100);
    EXPECT_DOUBLE_EQ(store.loyaltyPointValue, pointValue);
    EXPECT_TRUE(clinic.customer->customPrices.empty());

    // The bound itself is taken.
    ASSERT_EQ(addCashEntry(store, {.type = CashType::income,
                                   .amount = kMaxAmount,
                                   .description = QStringLiteral("Büyük"),
                                   .paymentMethod = QStringLiteral("Nakit")}),
              std::nullopt);
    // Compared exactly, so the amount must be stored without rounding. The assertion before it
    // ends the test on a refusal, which makes sure the last entry is the one just added.
    EXPECT_EQ(store.cashEntries.back()->amount, kMaxAmount);
}
