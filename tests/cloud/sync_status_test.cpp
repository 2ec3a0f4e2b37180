#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_tickets.h"
#include "modules/settings/cloud_sync_card.h"
#include "modules/tickets/ticket_dialog.h"

namespace {

// What the cloud status says, and when: two desks of one clinic.
struct SyncStatus : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
        device.waitIdle();
    }
    static std::optional<QString> sync(Device &device) {
        device.waitIdle();
        return runTask(device->syncCloud());
    }
    static void syncClean(Device &device) {
        const std::optional<QString> answer = sync(device);
        ASSERT_FALSE(answer.has_value()) << answer->toStdString();
    }
    // The status as the settings card shows it.
    static QString statusLabel(Device &device) {
        CloudSyncCard card(*device);
        const auto *label = card.findChild<QLabel *>(QStringLiteral("cloudStatusLabel"));
        return label ? label->text() : QString();
    }
    // A ticket of a service of 500, paid in cash: closed, with its cash entry.
    static std::shared_ptr<SalesTicket> paidTicket(Device &device) {
        AppStore &store = *device;
        const auto customer = addCustomer(store, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
        auto vet = std::make_shared<StaffMember>();
        vet->id = QStringLiteral("staff-vet");
        vet->name = QStringLiteral("Dr. Deniz");
        vet->branchIds = {store.currentBranchId};
        store.staff.push_back(vet);
        auto service = std::make_shared<ServiceItem>();
        service->id = QStringLiteral("service-exam");
        service->name = QStringLiteral("Muayene");
        service->standardPrice = service->loyalPrice = service->vipPrice = 500;
        store.services.push_back(service);
        store.notifyListeners();
        auto ticket = createWalkInTicket(store, *customer);
        EXPECT_TRUE(addServiceToTicket(store, *vet, *service, *ticket));
        EXPECT_EQ(collectTicketPayment(store, *ticket, 500, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
        EXPECT_EQ(ticket->status, TicketStatus::paid);
        return ticket;
    }
    static double paidOn(const AppStore &store, const QString &ticketId) {
        const auto ticket = byId(store.salesTickets, ticketId);
        return ticket && !ticket->payments.empty() ? ticket->payments.front().amount : 0;
    }
};

// The moments of a run at which a closed ticket is corrected.
enum class DuringRun { sendingAnotherRecord, puttingCloudRecordsIn };

}  // namespace

// A correction made while a run goes on, after the run took this device's changes, is not in the cloud when that
// run ends: the status says it waits and the next run is due; only once that run sent it does it say
// "Senkronize", and the other desk then holds it.
TEST_F(SyncStatus, AChangeMadeWhileARunGoesOnIsNeverShownAsSent) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    const auto ticket = paidTicket(a);
    syncClean(a);
    signIn(b, email);
    ASSERT_EQ(paidOn(*b, ticket->id), 500);
    int round = 0;
    double sent = 500;
    for (const DuringRun moment : {DuringRun::sendingAnotherRecord, DuringRun::puttingCloudRecordsIn,
                                   DuringRun::sendingAnotherRecord, DuringRun::puttingCloudRecordsIn}) {
        SCOPED_TRACE(round);
        const double amount = 490 - 10 * round++;
        // Something for the run to do: a phone changed here, or in the cloud.
        Device &changing = moment == DuringRun::sendingAnotherRecord ? a : b;
        customerNamed(*changing, QStringLiteral("cust-1"))->phone = QStringLiteral("0555 000 00 %1").arg(round);
        changing->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-1")));
        if (&changing == &b) syncClean(b);
        bool corrected = false;
        auto correct = [&] {
            if (std::exchange(corrected, true)) return;
            auto draft = createClosedTicketCorrectionDraft(*ticket);
            draft.payments[0].amount = amount;
            EXPECT_EQ(applyClosedTicketCorrection(*a, *ticket, draft, {}, 500 - amount, true), std::nullopt);
            // The run it called for came due while this one was busy, as a short pause would have it, and did nothing.
            a->cloudEngine().stopTimers();
        };
        if (moment == DuringRun::sendingAnotherRecord)
            a->cloudEngine().setBeforePushForTesting([&](QString) -> QCoro::Task<> {
                correct();
                co_return;
            });
        else
            a->cloudEngine().setAfterRecordsInForTesting(correct);
        syncClean(a);
        a->cloudEngine().setBeforePushForTesting(nullptr);
        a->cloudEngine().setAfterRecordsInForTesting(nullptr);
        ASSERT_TRUE(corrected);
        EXPECT_TRUE(a->cloudChangesPending);
        EXPECT_EQ(statusLabel(a), QStringLiteral("Gönderim bekliyor"));
        EXPECT_TRUE(a->syncTimerActive());
        syncClean(b);
        EXPECT_EQ(paidOn(*b, ticket->id), sent);

        syncClean(a);
        EXPECT_FALSE(a->cloudChangesPending);
        EXPECT_EQ(statusLabel(a), QStringLiteral("Senkronize"));
        syncClean(b);
        EXPECT_EQ(paidOn(*b, ticket->id), amount);
        sent = amount;
    }
}

// What names nothing the cloud holds leaves nothing waiting: a ticket dialog opened on a ticket just made (and sent
// meanwhile) and closed without a change, an empty batch, a switch of branch.
TEST_F(SyncStatus, NoChangeLeavesNothingWaiting) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    const auto customer = addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
    QWidget window;
    window.resize(1200, 860);
    window.show();
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"a ticket dialog closed as opened",
         [&] {
             const auto ticket = createWalkInTicket(*a, *customer);
             syncClean(a);
             a->cloudEngine().stopTimers();
             auto shown = showSalesTicketDialog(&window, *a, ticket, true);
             QWidget *dialog = nullptr;
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] {
                     for (QWidget *w : QApplication::topLevelWidgets())
                         if (w->objectName() == QLatin1String("salesTicketDialog") && w->isVisible()) dialog = w;
                     return dialog != nullptr;
                 },
                 5000));
             dialog->findChild<QToolButton *>(QStringLiteral("ticketCloseIcon"))->click();
             runTask(std::move(shown));
         }},
        {"an empty batch", [&] { a->notifyListeners(StoreChange{}); }},
        {"a switch of branch", [&] { a->notifyListeners(StoreChange::ofCurrentBranch()); }},
    };
    for (const auto &[name, act] : cases) {
        SCOPED_TRACE(name);
        syncClean(a);
        a->cloudEngine().stopTimers();
        ASSERT_EQ(statusLabel(a), QStringLiteral("Senkronize"));
        act();
        EXPECT_FALSE(a->cloudChangesPending);
        EXPECT_EQ(statusLabel(a), QStringLiteral("Senkronize"));
        EXPECT_FALSE(a->syncTimerActive());
    }
}

// One run meets a record changed alike on both desks, one whose change here gave way to a later one in the cloud,
// and a clash it cannot settle: only the record whose change was replaced is named.
TEST_F(SyncStatus, AChangeMadeAlikeOnBothDesksIsNotNamedAsReplaced) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    // Changed long ago here: the cloud's writes are later.
    const QString before = QStringLiteral("2020-01-01T09:00:00");
    for (const char *id : {"cust-alike", "cust-replaced"})
        addCustomer(*a, QString::fromLatin1(id), QStringLiteral("Eski"), before);
    CashEntryForm form;
    form.amount = 100;
    form.description = QStringLiteral("Kira");
    form.date = LocalDateTime::now();
    ASSERT_EQ(addCashEntry(*a, form), std::nullopt);
    const QString entryId = a->cashEntries.back()->id;
    a->notifyListeners(StoreChange::record(Collection::cashEntries, entryId));
    syncClean(a);
    signIn(b, email);

    auto edit = [&](Device &device, const QString &alike, const QString &other, double amount) {
        for (const auto &[id, name] : {std::pair{"cust-alike", alike}, std::pair{"cust-replaced", other}}) {
            const auto customer = customerNamed(*device, QString::fromLatin1(id));
            customer->name = name;
            customer->updatedAt = *LocalDateTime::parse(QStringLiteral("2020-01-02T09:00:00"));
            device->notifyListeners(StoreChange::record(Collection::customers, customer->id));
        }
        byId(device->cashEntries, entryId)->amount = amount;
        device->notifyListeners(StoreChange::record(Collection::cashEntries, entryId));
    };
    edit(b, QStringLiteral("Aynı"), QStringLiteral("Bulut"), 200);
    syncClean(b);
    edit(a, QStringLiteral("Aynı"), QStringLiteral("Yerel"), 300);
    const QString alikeKey = QStringLiteral("customers/cust-alike");
    ASSERT_EQ(a->_keptCloudRecord(alikeKey)->checksum, b->_keptCloudRecord(alikeKey)->checksum);

    ASSERT_TRUE(sync(a).has_value());
    EXPECT_EQ(a->cloudEngine().conflicts(), QStringList{QStringLiteral("cashEntries/") + entryId});
    const std::optional<QString> notice = a->cloudSyncService().takeReplacementNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(
        notice->startsWith(QStringLiteral("Başka bir cihazdan buluta daha sonra yazılan değişiklik bu "
                                          "cihazdakinin yerine geçti: Müşteri “Yerel”. ")))
        << notice->toStdString();
    EXPECT_FALSE(a->cloudMessage.contains(QStringLiteral("“Aynı”"))) << a->cloudMessage.toStdString();
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-replaced"))->name, QStringLiteral("Bulut"));
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-alike"))->name, QStringLiteral("Aynı"));
}
