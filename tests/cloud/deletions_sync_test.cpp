#include <QDirIterator>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_record_names.h"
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
    // A new business that desk a opens with the customers (id, name), and with what `more` adds there, and sends;
    // desk b signs in after.
    void onTwoDesks(Device &a, Device &b, const std::vector<std::pair<QString, QString>> &customers,
                    const std::function<void()> &more = {}) {
        email = registerBusiness(config);
        signIn(a, email);
        for (const auto &[id, name] : customers) addCustomer(*a, id, name);
        if (more) more();
        EXPECT_FALSE(sync(a).has_value());
        signIn(b, email);
    }
    QString email;  // the owner's, of the business onTwoDesks opened
    // Customer "cust-1" pays a ticket of 300 TL of services and a product of 160 TL on desk a (onTwoDesks). Answers
    // the ticket.
    std::shared_ptr<SalesTicket> paidOnTwoDesks(Device &a, Device &b) {
        std::shared_ptr<SalesTicket> ticket;
        onTwoDesks(a, b, {{QStringLiteral("cust-1"), QStringLiteral("Ayşe")}},
                   [&] { ticket = paidTicket(*a, QStringLiteral("cust-1"), 300, 160); });
        return ticket;
    }
    // Customers "cust-gone" and "cust-paying", who pays a ticket of 800 TL, on desk a (onTwoDesks). Answers the
    // ticket's id.
    QString toDeleteOnTwoDesks(Device &a, Device &b) {
        QString ticketId;
        onTwoDesks(a, b,
                   {{QStringLiteral("cust-gone"), QStringLiteral("Silinecek")},
                    {QStringLiteral("cust-paying"), QStringLiteral("Ödeyen")}},
                   [&] { ticketId = paidTicket(*a, QStringLiteral("cust-paying"), 800, 0)->id; });
        return ticketId;
    }
    // With the time fixed, the two desks make different ids only from a random part that moves.
    static void movingIds() {
        platform::setRandomForTesting(
            [n = 0u](std::uint32_t bound) mutable { return bound > 0 ? (++n * 2654435761u) % bound : 0u; });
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
    Device a(config);
    Device b(config);
    const QString ticketId = toDeleteOnTwoDesks(a, b);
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

// Desk B sends a paid ticket's deletion, then deletes a customer and is closed before it sends that; its cloud
// metadata is then removed, cut in half, overwritten with other bytes or emptied to "{}". Started again, B still
// sends the deletion: the customer comes back on neither desk, and the ticket's deletion, sent before, is named as
// nothing.
TEST_F(DeletionsSync, AnUnsentDeletionOutlivesTheLossOfTheCloudMetadata) {
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> damages{
        {"removed", [](const QString &path) { QFile::remove(path); }},
        {"cut in half",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(file.size() / 2));
         }},
        {"other bytes",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             QByteArray bytes;
             for (int i = 0; i < 4096; ++i) bytes.append(char((i * 7919 + 13) % 256));
             file.write(bytes);
         }},
        {"emptied", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("{}");
         }}};
    for (const auto &[what, damage] : damages) {
        SCOPED_TRACE(what);
        Device a(config);
        Device b(config);
        const QString ticketId = toDeleteOnTwoDesks(a, b);
        ASSERT_EQ(deleteClosedTicket(*b, *byId(b->salesTickets, ticketId)), std::nullopt);
        ASSERT_FALSE(sync(b).has_value()) << b->cloudMessage.toStdString();

        ASSERT_EQ(deleteCustomerPermanently(*b, *customerNamed(*b, QStringLiteral("cust-gone"))), std::nullopt);
        b.restart(CloudConfig{});
        QString meta;
        for (QDirIterator it(b.dir.path(), {QStringLiteral("cloud_meta.json")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            meta = it.next();
        ASSERT_FALSE(meta.isEmpty());
        damage(meta);

        b.restart(config);
        ASSERT_TRUE(b->isAuthenticated()) << b->cloudMessage.toStdString();
        ASSERT_FALSE(sync(b).has_value()) << b->cloudMessage.toStdString();
        EXPECT_FALSE(customerNamed(*b, QStringLiteral("cust-gone")));
        EXPECT_FALSE(b->cloudMessage.contains(QStringLiteral("silinen adisyon"))) << b->cloudMessage.toStdString();
        EXPECT_FALSE(b->cloudSyncService().replacementNotice.has_value());
        ASSERT_FALSE(sync(a).has_value()) << a->cloudMessage.toStdString();
        EXPECT_FALSE(customerNamed(*a, QStringLiteral("cust-gone")));
        EXPECT_TRUE(customerNamed(*a, QStringLiteral("cust-paying")));
        EXPECT_TRUE(byId(a->salesTickets, ticketId)->deletedAt);
    }
}

// An edit on one desk against a deletion on the other is decided, never left to the user: the edited record stands
// on both desks, and each is told by name which stood. Either the edit reaches the cloud first (desk B's deletion,
// kept over a restart, gives way) or the deletion does (desk A's edit brings the record back, and B, whose deletion
// was sent, is told that the record came back); automatic synchronisation goes on.
TEST_F(DeletionsSync, AnEditAgainstADeletionKeepsTheEditAndTellsBothDesks) {
    for (const bool editFirst : {true, false}) {
        SCOPED_TRACE(editFirst ? "the edit is sent first" : "the deletion is sent first");
        Device a(config);
        Device b(config);
        onTwoDesks(a, b, {{QStringLiteral("cust-1"), QStringLiteral("Ayşe")}});
        ASSERT_EQ(deleteCustomerPermanently(*b, *customerNamed(*b, QStringLiteral("cust-1"))), std::nullopt);
        b.restart(CloudConfig{});

        const auto edited = customerNamed(*a, QStringLiteral("cust-1"));
        edited->phone = QStringLiteral("0555 111 22 33");
        edited->updatedAt = LocalDateTime::now();
        a->notifyListeners(StoreChange::record(Collection::customers, edited->id));
        if (editFirst) {
            ASSERT_FALSE(sync(a).has_value());
        }

        b.restart(config);
        EXPECT_NE(b->cloudPhase, CloudSyncPhase::conflict) << b->cloudMessage.toStdString();
        if (!editFirst) {
            ASSERT_FALSE(sync(a).has_value()) << a->cloudMessage.toStdString();
            const QString kept = a->cloudMessage;
            EXPECT_TRUE(kept.contains(QStringLiteral("başka bir cihazda silinmişti; değişiklik korundu")))
                << kept.toStdString();
            EXPECT_TRUE(kept.contains(QStringLiteral("Müşteri “Ayşe”"))) << kept.toStdString();
            EXPECT_TRUE(a->cloudSyncService().replacementNotice.has_value());
            EXPECT_TRUE(b->cloudSyncService().replacementNotice.value_or(QString()).isEmpty());
            sync(b);
        }
        const QString told = b->cloudSyncService().replacementNotice.value_or(QString());
        EXPECT_TRUE(told.contains(
            editFirst ? QStringLiteral("Bu cihazda silinen kayıt başka bir cihazda değiştirildiği için silinmedi")
                      : QStringLiteral("Silinen kayıt başka bir cihazda değiştirildiği için geri geldi")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Müşteri “Ayşe”"))) << told.toStdString();
        for (Device *device : {&a, &b}) {
            ASSERT_FALSE(sync(*device).has_value()) << (*device)->cloudMessage.toStdString();
            EXPECT_TRUE((*device)->cloudEngine().conflicts().isEmpty());
            const auto held = customerNamed(**device, QStringLiteral("cust-1"));
            ASSERT_TRUE(held);
            EXPECT_EQ(held->phone, QStringLiteral("0555 111 22 33"));
        }
        // Deleted again, the deletion goes through.
        ASSERT_EQ(deleteCustomerPermanently(*b, *customerNamed(*b, QStringLiteral("cust-1"))), std::nullopt);
        ASSERT_FALSE(sync(b).has_value()) << b->cloudMessage.toStdString();
        ASSERT_FALSE(sync(a).has_value()) << a->cloudMessage.toStdString();
        EXPECT_FALSE(customerNamed(*a, QStringLiteral("cust-1")));
    }
}

// Left in conflict for another reason, this device's copy sent by the settings card carries its deletions out.
TEST_F(DeletionsSync, SendingThisDevicesCopyCarriesItsDeletionsOut) {
    Device a(config);
    Device b(config);
    onTwoDesks(a, b,
               {{QStringLiteral("cust-1"), QStringLiteral("Ayşe")}, {QStringLiteral("cust-2"), QStringLiteral("Ali")}});
    ASSERT_EQ(deleteCustomerPermanently(*b, *customerNamed(*b, QStringLiteral("cust-1"))), std::nullopt);
    ASSERT_FALSE(runTask(b->syncCloud(false, true)).has_value()) << b->cloudMessage.toStdString();
    ASSERT_FALSE(sync(a).has_value());
    EXPECT_FALSE(customerNamed(*a, QStringLiteral("cust-1")));
    EXPECT_TRUE(customerNamed(*a, QStringLiteral("cust-2")));
}

// A pays 460 TL (a service and a product, each with the vet's commission) and corrects the ticket with a discount of
// 100, taking 360; B deletes the same ticket. Whichever desk sends first, the ticket ends deleted on both with its
// money and commissions gone on both, the stock back, no conflict left for a later run, and the desk that settles it
// names the correction that gave way.
TEST_F(DeletionsSync, ATicketCorrectedOnOneDeskAndDeletedOnTheOtherEndsDeletedWithItsMoney) {
    for (const bool correctionFirst : {true, false}) {
        SCOPED_TRACE(correctionFirst ? "the correction is sent first" : "the deletion is sent first");
        Device a(config);
        Device b(config);
        const auto ticket = paidOnTwoDesks(a, b);
        ASSERT_DOUBLE_EQ(ticketCash(*b, ticket->id), 460);
        ASSERT_EQ(ticketCommissions(*b, ticket->id), 2);
        movingIds();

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
        // The desk whose correction gave way is told, also when its correction reached the cloud first.
        const QString corrector = a->cloudSyncService().replacementNotice.value_or(QString());
        EXPECT_TRUE(
            corrector.contains(QStringLiteral("Bu cihazda değiştirilen adisyon başka bir cihazda silindiği için")))
            << corrector.toStdString();
    }
}

// A paid ticket with a product, deleted on both desks before either sends: whichever desk sends first, the product
// comes back to stock once on both desks and on a third one that signs in afterwards, the cloud holds one return
// movement, and neither desk is told its deletion gave way.
TEST_F(DeletionsSync, ATicketDeletedOnBothDesksReturnsItsStockOnce) {
    for (const bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "A sends first" : "B sends first");
        Device a(config);
        Device b(config);
        const auto ticket = paidOnTwoDesks(a, b);
        movingIds();
        for (Device *device : {&a, &b})
            ASSERT_EQ(deleteClosedTicket(**device, *byId((*device)->salesTickets, ticket->id)), std::nullopt);

        Device &first = aFirst ? a : b;
        Device &second = aFirst ? b : a;
        ASSERT_FALSE(sync(first).has_value()) << first->cloudMessage.toStdString();
        ASSERT_FALSE(sync(second).has_value()) << second->cloudMessage.toStdString();
        EXPECT_FALSE(second->cloudMessage.contains(QStringLiteral("yerine"))) << second->cloudMessage.toStdString();
        EXPECT_FALSE(second->cloudSyncService().replacementNotice.has_value());
        ASSERT_FALSE(sync(first).has_value()) << first->cloudMessage.toStdString();
        EXPECT_FALSE(first->cloudMessage.contains(QStringLiteral("yerine"))) << first->cloudMessage.toStdString();

        Device c(config);
        signIn(c, email);
        for (Device *device : {&a, &b, &c}) {
            const AppStore &store = **device;
            EXPECT_TRUE(store.cloudEngine().conflicts().isEmpty());
            EXPECT_TRUE(byId(store.salesTickets, ticket->id)->deletedAt);
            for (const auto &item : store.stockItems) {
                if (item->name != QStringLiteral("Mama")) continue;
                EXPECT_DOUBLE_EQ(item->quantity, 10);
                for (const auto &balance : store.branchStockBalances) {
                    if (balance->stockItemId == item->id) {
                        EXPECT_DOUBLE_EQ(balance->quantity, 10);
                    }
                }
            }
            EXPECT_EQ(std::count_if(store.stockMovements.cbegin(), store.stockMovements.cend(),
                                    [](const auto &movement) {
                                        return movement->reason.contains(QStringLiteral("silme iadesi"));
                                    }),
                      1);
        }
    }
}

// The same correction made on both desks is one change: whichever desk sends second is told of nothing, and both hold
// the corrected ticket with its money once.
TEST_F(DeletionsSync, TheSameCorrectionOnBothDesksIsNamedAsNothing) {
    Device a(config);
    Device b(config);
    const auto ticket = paidOnTwoDesks(a, b);
    // Made a moment apart, each with ids of its own.
    platform::setClockForTesting([micros = platform::nowMicros()]() mutable { return micros += 1'000'000; });
    movingIds();
    for (Device *device : {&a, &b}) {
        const auto held = byId((*device)->salesTickets, ticket->id);
        auto draft = createClosedTicketCorrectionDraft(*held);
        draft.payments[0].amount = 360;
        ASSERT_EQ(applyClosedTicketCorrection(**device, *held, draft, {}, 100, true), std::nullopt);
    }
    ASSERT_FALSE(sync(a).has_value()) << a->cloudMessage.toStdString();
    ASSERT_FALSE(sync(b).has_value()) << b->cloudMessage.toStdString();
    ASSERT_FALSE(sync(a).has_value()) << a->cloudMessage.toStdString();
    for (Device *device : {&a, &b}) {
        EXPECT_FALSE((*device)->cloudSyncService().replacementNotice.has_value())
            << (*device)->cloudMessage.toStdString();
        EXPECT_EQ((*device)->cloudMessage, cloudAllCurrentText());
        EXPECT_DOUBLE_EQ(ticketCash(**device, ticket->id), 360);
    }
}
