#include "cloud_support.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "core/store/app_store_signin.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"

namespace {

struct TicketsSync : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
    }
    static std::optional<QString> sync(Device &device) { return runTask(device->syncCloud()); }
    static double cashOf(const AppStore &store, const QString &ticketId) {
        double sum = 0;
        for (const auto &entry : store.cashEntries)
            if (entry->description.startsWith(ticketCashPrefix(ticketId))) sum += entry->amount;
        return sum;
    }
};

}  // namespace

// A collection and a deletion reach the other device whole: the ticket, its cash entries and its stock.
TEST_F(TicketsSync, ACollectedAndDeletedTicketTravelsWithItsCashAndStock) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    const auto customer = addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
    StockItemForm form;
    form.name = QStringLiteral("Mama");
    form.quantity = 10;
    form.unitCost = 8;
    form.salePrice = 20;
    form.saleTaxSpec = TaxSpec{20, TaxPriceMode::inclusive, TaxTreatment::taxable};
    ASSERT_EQ(addStockItem(*a, form), std::nullopt);
    const auto item = a->stockItems.back();
    auto ticket = createWalkInTicket(*a, *customer);
    ASSERT_EQ(addProductToTicket(*a, *item, std::nullopt, *ticket, 3, 0, 20), std::nullopt);
    ASSERT_EQ(collectTicketPayment(*a, *ticket, 60, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    ASSERT_FALSE(sync(a).has_value());

    Device b(config);
    signIn(b, email);
    const auto seen = byId(b->salesTickets, ticket->id);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, TicketStatus::paid);
    EXPECT_DOUBLE_EQ(cashOf(*b, ticket->id), 60);
    EXPECT_DOUBLE_EQ(byId(b->stockItems, item->id)->quantity, 7);
    EXPECT_EQ(byId(b->customers, customer->id)->loyaltyPoints, 6);

    ASSERT_EQ(deleteClosedTicket(*a, *ticket), std::nullopt);
    ASSERT_FALSE(sync(a).has_value());
    ASSERT_FALSE(sync(b).has_value());
    const auto deleted = byId(b->salesTickets, ticket->id);
    EXPECT_EQ(deleted->status, TicketStatus::cancelled);
    EXPECT_TRUE(deleted->deletedAt);
    EXPECT_DOUBLE_EQ(cashOf(*b, ticket->id), 0);
    EXPECT_DOUBLE_EQ(byId(b->stockItems, item->id)->quantity, 10);
    EXPECT_DOUBLE_EQ(stockQuantityForBranch(*b, *byId(b->stockItems, item->id), deleted->branchId), 10);
}
