#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"

namespace {

// Deletions made on one desk of a clinic while the other works on: a restart in between, and a ticket deleted on
// one desk while the other corrects it.
struct DeletionsSync : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
        device.waitIdle();
    }
    static std::optional<QString> sync(Device &device) {
        std::optional<QString> answer = runTask(device->syncCloud());
        device.waitIdle();
        return answer;
    }
    static double ticketCash(const AppStore &store, const QString &ticketId) {
        double sum = 0;
        for (const auto &entry : store.cashEntries)
            if (entry->description.startsWith(ticketCashPrefix(ticketId))) sum += entry->amount;
        return sum;
    }
    static int ticketCommissions(const AppStore &store, const QString &ticketId) {
        return int(std::count_if(store.staffLedgerEntries.cbegin(), store.staffLedgerEntries.cend(),
                                 [&ticketId](const auto &entry) { return entry->ticketId == ticketId; }));
    }
    // A ticket of the vet's services (and a product of `productPrice` when above 0) for the customer, each line
    // with his commission, paid whole in cash.
    static std::shared_ptr<SalesTicket> paidTicket(AppStore &store, const QString &customerId, double servicePrice,
                                                   double productPrice) {
        auto vet = std::make_shared<StaffMember>();
        vet->id = QStringLiteral("staff-vet");
        vet->name = QStringLiteral("Dr. Deniz");
        vet->branchIds = {store.currentBranchId};
        vet->serviceCommissionPercent = 10;
        vet->productCommissionPercent = 5;
        store.staff.push_back(vet);
        auto service = std::make_shared<ServiceItem>();
        service->id = QStringLiteral("service-exam");
        service->name = QStringLiteral("Muayene");
        service->standardPrice = service->loyalPrice = service->vipPrice = servicePrice;
        store.services.push_back(service);
        store.notifyListeners();
        auto ticket = createWalkInTicket(store, *customerNamed(store, customerId));
        EXPECT_TRUE(addServiceToTicket(store, *vet, *service, *ticket));
        if (productPrice > 0) {
            StockItemForm form;
            form.name = QStringLiteral("Mama");
            form.quantity = 10;
            form.salePrice = productPrice;
            EXPECT_EQ(addStockItem(store, form), std::nullopt);
            EXPECT_EQ(addProductToTicket(store, *store.stockItems.back(), vet->id, *ticket, 1, 0, productPrice),
                      std::nullopt);
        }
        EXPECT_EQ(collectTicketPayment(store, *ticket, servicePrice + productPrice, QStringLiteral("Nakit"), {},
                                       std::nullopt),
                  std::nullopt);
        EXPECT_EQ(ticket->status, TicketStatus::paid);
        return ticket;
    }
};

}  // namespace

// A customer deleted for good and a paid ticket deleted on desk B, which is closed before its next run: opened
// without the cloud its saved state lacks both; started again with its session, its first run sends the deletions,
// so neither the customer nor the ticket's 800 TL comes back, here or on desk A.
TEST_F(DeletionsSync, DeletionsMadeBeforeARestartReachTheCloud) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-gone"), QStringLiteral("Silinecek"));
    addCustomer(*a, QStringLiteral("cust-paying"), QStringLiteral("Ödeyen"));
    const QString ticketId = paidTicket(*a, QStringLiteral("cust-paying"), 800, 0)->id;
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-gone")));
    ASSERT_DOUBLE_EQ(ticketCash(*b, ticketId), 800);
    ASSERT_EQ(ticketCommissions(*b, ticketId), 1);

    ASSERT_EQ(deleteCustomerPermanently(*b, *customerNamed(*b, QStringLiteral("cust-gone"))), std::nullopt);
    ASSERT_EQ(deleteClosedTicket(*b, *byId(b->salesTickets, ticketId)), std::nullopt);
    b.restart(CloudConfig{});
    EXPECT_FALSE(customerNamed(*b, QStringLiteral("cust-gone")));
    EXPECT_DOUBLE_EQ(ticketCash(*b, ticketId), 0);

    b.restart(config);  // its start-up runs with the session it kept
    ASSERT_TRUE(b->isAuthenticated());
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::ready) << b->cloudMessage.toStdString();
    ASSERT_FALSE(sync(a).has_value());
    for (Device *device : {&a, &b}) {
        const AppStore &store = **device;
        EXPECT_FALSE(customerNamed(store, QStringLiteral("cust-gone")));
        EXPECT_TRUE(customerNamed(store, QStringLiteral("cust-paying")));
        ASSERT_TRUE(byId(store.salesTickets, ticketId));
        EXPECT_TRUE(byId(store.salesTickets, ticketId)->deletedAt);
        EXPECT_DOUBLE_EQ(ticketCash(store, ticketId), 0);
        EXPECT_EQ(ticketCommissions(store, ticketId), 0);
    }
    // Sent: nothing of it is kept for a later start.
    EXPECT_TRUE(b->cloudSyncService().localMeta.unsentDeletions.isEmpty());
}

// A deletion kept over a restart that meets a change made meanwhile on the other desk is a conflict, told by the
// first run after the start and by every run after it until a copy is chosen; the customer is never taken back
// as one this desk never held.
TEST_F(DeletionsSync, AKeptDeletionThatMeetsAChangeStaysInConflict) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);
    ASSERT_EQ(deleteCustomerPermanently(*b, *customerNamed(*b, QStringLiteral("cust-1"))), std::nullopt);
    b.restart(CloudConfig{});

    const auto edited = customerNamed(*a, QStringLiteral("cust-1"));
    edited->phone = QStringLiteral("0555 111 22 33");
    edited->updatedAt = LocalDateTime::now();
    a->notifyListeners(StoreChange::record(Collection::customers, edited->id));
    ASSERT_FALSE(sync(a).has_value());

    b.restart(config);
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::conflict) << b->cloudMessage.toStdString();
    EXPECT_EQ(b->cloudEngine().conflicts(), QStringList{QStringLiteral("customers/cust-1")});
    for (int run = 0; run < 2; ++run) {
        const std::optional<QString> answer = sync(b);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->contains(QStringLiteral("çakışan kayıtların üzerine yazılmadı"))) << answer->toStdString();
        EXPECT_FALSE(customerNamed(*b, QStringLiteral("cust-1")));
    }
    b.restart(config);
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::conflict) << b->cloudMessage.toStdString();
    EXPECT_FALSE(customerNamed(*b, QStringLiteral("cust-1")));
    EXPECT_TRUE(customerNamed(*a, QStringLiteral("cust-1")));
}

// A pays 460 TL (a service and a product, each with the vet's commission) and corrects the ticket with a discount of
// 100, taking 360; B deletes the same ticket. Whichever desk sends first, the ticket ends deleted on both with its
// money and commissions gone on both, the stock back, no conflict left for a later run, and the desk that settles it
// names the correction that gave way.
TEST_F(DeletionsSync, ATicketCorrectedOnOneDeskAndDeletedOnTheOtherEndsDeletedWithItsMoney) {
    for (const bool correctionFirst : {true, false}) {
        SCOPED_TRACE(correctionFirst ? "the correction is sent first" : "the deletion is sent first");
        const QString email = registerBusiness(config);
        Device a(config);
        Device b(config);
        signIn(a, email);
        addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
        const auto ticket = paidTicket(*a, QStringLiteral("cust-1"), 300, 160);
        ASSERT_FALSE(sync(a).has_value());
        signIn(b, email);
        ASSERT_DOUBLE_EQ(ticketCash(*b, ticket->id), 460);
        ASSERT_EQ(ticketCommissions(*b, ticket->id), 2);
        // With the time fixed, the two desks make different ids only from a random part that moves.
        platform::setRandomForTesting(
            [n = 0u](std::uint32_t bound) mutable { return bound > 0 ? (++n * 2654435761u) % bound : 0u; });

        auto draft = createClosedTicketCorrectionDraft(*ticket);
        draft.payments[0].amount = 360;
        ASSERT_EQ(applyClosedTicketCorrection(*a, *ticket, draft, {}, 100, true), std::nullopt);
        ASSERT_DOUBLE_EQ(ticketCash(*a, ticket->id), 360);
        ASSERT_EQ(deleteClosedTicket(*b, *byId(b->salesTickets, ticket->id)), std::nullopt);

        Device &first = correctionFirst ? a : b;
        Device &second = correctionFirst ? b : a;
        const std::optional<QString> sent = sync(first);
        ASSERT_FALSE(sent.has_value()) << sent->toStdString();
        const std::optional<QString> settled = sync(second);
        ASSERT_FALSE(settled.has_value()) << settled->toStdString();
        // The ticket is named as the user knows it (its date), never by its id.
        EXPECT_TRUE(second->cloudMessage.contains(QStringLiteral(": Adisyon ("))) << second->cloudMessage.toStdString();
        EXPECT_FALSE(second->cloudMessage.contains(ticket->id)) << second->cloudMessage.toStdString();
        EXPECT_TRUE(second->cloudMessage.contains(QStringLiteral("silme geçti"))) << second->cloudMessage.toStdString();
        const std::optional<QString> notice = second->cloudSyncService().replacementNotice;
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->contains(QStringLiteral(": Adisyon ("))) << notice->toStdString();

        for (int round = 0; round < 2; ++round) {
            for (Device *device : {&first, &second}) {
                const std::optional<QString> answer = sync(*device);
                ASSERT_FALSE(answer.has_value()) << answer->toStdString();
                const AppStore &store = **device;
                EXPECT_EQ(store.cloudPhase, CloudSyncPhase::ready);
                EXPECT_TRUE(store.cloudEngine().conflicts().isEmpty());
                const auto held = byId(store.salesTickets, ticket->id);
                ASSERT_TRUE(held);
                EXPECT_TRUE(held->deletedAt);
                EXPECT_EQ(held->status, TicketStatus::cancelled);
                EXPECT_DOUBLE_EQ(ticketCash(store, ticket->id), 0);
                EXPECT_EQ(ticketCommissions(store, ticket->id), 0);
                for (const auto &item : store.stockItems) {
                    if (item->name == QStringLiteral("Mama")) {
                        EXPECT_DOUBLE_EQ(item->quantity, 10);
                    }
                }
            }
        }
    }
}
