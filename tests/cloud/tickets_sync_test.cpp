#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/app_shell.h"
#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"
#include "kit/theme.h"
#include "modules/settings/cloud_sync_card.h"

namespace {

struct TicketsSync : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
    }
    static std::optional<QString> sync(Device &device) { return runTask(device->syncCloud()); }
    // What the status says, as the settings card shows it.
    static QString statusLabel(Device &device) {
        CloudSyncCard card(*device);
        const auto *label = card.findChild<QLabel *>(QStringLiteral("cloudStatusLabel"));
        return label ? label->text() : QString();
    }
    static QStringList cashIdsOf(const AppStore &store, const QString &ticketId) {
        QStringList ids;
        for (const auto &entry : store.cashEntries)
            if (entry->description.startsWith(ticketCashPrefix(ticketId))) ids << entry->id;
        ids.sort();
        return ids;
    }
    static QStringList commissionIdsOf(const AppStore &store, const QString &ticketId) {
        QStringList ids;
        for (const auto &entry : store.staffLedgerEntries)
            if (entry->ticketId == ticketId) ids << entry->id;
        ids.sort();
        return ids;
    }
    // The day's ticket: two services of 500 and 250 and a product of 200, each with the vet's commission, paid
    // 950 in cash: two cash entries and three commissions.
    static std::shared_ptr<SalesTicket> paidTicket(Device &device) {
        AppStore &store = *device;
        const auto customer = addCustomer(store, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
        auto vet = std::make_shared<StaffMember>();
        vet->id = QStringLiteral("staff-vet");
        vet->name = QStringLiteral("Dr. Deniz");
        vet->branchIds = {store.currentBranchId};
        vet->serviceCommissionPercent = 10;
        vet->productCommissionPercent = 5;
        store.staff.push_back(vet);
        std::vector<std::shared_ptr<ServiceItem>> services;
        for (const auto &[id, name, price] :
             {std::tuple{"service-exam", "Muayene", 500.0}, std::tuple{"service-vaccine", "Aşı", 250.0}}) {
            auto service = std::make_shared<ServiceItem>();
            service->id = QString::fromUtf8(id);
            service->name = QString::fromUtf8(name);
            service->standardPrice = service->loyalPrice = service->vipPrice = price;
            store.services.push_back(service);
            services.push_back(service);
        }
        store.notifyListeners();
        StockItemForm form;
        form.name = QStringLiteral("Mama");
        form.quantity = 10;
        form.salePrice = 200;
        EXPECT_EQ(addStockItem(store, form), std::nullopt);
        auto ticket = createWalkInTicket(store, *customer);
        for (const auto &service : services) EXPECT_TRUE(addServiceToTicket(store, *vet, *service, *ticket));
        EXPECT_EQ(addProductToTicket(store, *store.stockItems.back(), vet->id, *ticket, 1, 0, 200), std::nullopt);
        EXPECT_EQ(collectTicketPayment(store, *ticket, 950, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
        EXPECT_EQ(ticket->status, TicketStatus::paid);
        EXPECT_EQ(cashIdsOf(store, ticket->id).size(), 2);
        EXPECT_EQ(commissionIdsOf(store, ticket->id).size(), 3);
        return ticket;
    }
    // Five customers that reach the cloud, then leave this device with nothing naming them (as a state read back
    // from an old copy would): a mass deletion the guard holds back.
    static void addFiveCustomers(Device &device) {
        for (int i = 1; i <= 5; ++i)
            addCustomer(*device, QStringLiteral("cust-gone-%1").arg(i), QStringLiteral("Müşteri %1").arg(i));
    }
    static void loseFiveCustomers(Device &device) {
        std::erase_if(device->customers, [](const auto &c) { return c->id.startsWith(QLatin1String("cust-gone-")); });
        device->notifyListeners();
    }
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

// The closed-ticket correction of the day (a discount of 100 and the payment edited to 850) reaches the cloud
// whole: the other device holds the corrected ticket, its payment, its cash entries and commissions under the
// same ids, with no conflict; until it is sent, the status never says synchronised.
TEST_F(TicketsSync, AClosedTicketCorrectionReachesTheCloudWithItsPayments) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    const auto ticket = paidTicket(a);
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);
    ASSERT_TRUE(byId(b->salesTickets, ticket->id));
    EXPECT_DOUBLE_EQ(cashOf(*b, ticket->id), 950);
    const QStringList cashIds = cashIdsOf(*a, ticket->id);
    const QStringList commissionIds = commissionIdsOf(*a, ticket->id);

    auto draft = createClosedTicketCorrectionDraft(*ticket);
    draft.payments[0].amount = 850;
    ASSERT_EQ(applyClosedTicketCorrection(*a, *ticket, draft, {}, 100, true), std::nullopt);
    EXPECT_TRUE(a->cloudChangesPending);
    EXPECT_NE(statusLabel(a), QStringLiteral("Senkronize"));
    const std::optional<QString> answer = sync(a);
    ASSERT_FALSE(answer.has_value()) << answer->toStdString();
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::ready);
    EXPECT_TRUE(a->cloudEngine().conflicts().isEmpty());
    EXPECT_EQ(statusLabel(a), QStringLiteral("Senkronize"));

    ASSERT_FALSE(sync(b).has_value());
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::ready);
    const auto seen = byId(b->salesTickets, ticket->id);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->status, TicketStatus::paid);
    EXPECT_DOUBLE_EQ(seen->grossAfterDiscount(), 850);
    ASSERT_EQ(seen->payments.size(), 1u);
    EXPECT_DOUBLE_EQ(seen->payments[0].amount, 850);
    EXPECT_DOUBLE_EQ(cashOf(*b, ticket->id), 850);
    EXPECT_EQ(cashIdsOf(*b, ticket->id), cashIds);
    EXPECT_EQ(commissionIdsOf(*b, ticket->id), commissionIds);
    // 850 × 750 / 950 of it is service income, the rest product income.
    for (const auto &entry : b->cashEntries) {
        if (!entry->description.startsWith(ticketCashPrefix(ticket->id))) continue;
        EXPECT_NEAR(entry->amount,
                    entry->category == CashCategory::serviceIncome ? 850.0 * 750 / 950 : 850.0 * 200 / 950, 1e-9);
    }

    // Deleting the ticket takes its two cash entries and three commissions with it: one operation's own
    // deletions, named one by one, are no mass deletion.
    ASSERT_EQ(deleteClosedTicket(*a, *ticket), std::nullopt);
    const std::optional<QString> deleted = sync(a);
    ASSERT_FALSE(deleted.has_value()) << deleted->toStdString();
    EXPECT_TRUE(a->cloudEngine().conflicts().isEmpty());
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_TRUE(byId(b->salesTickets, ticket->id)->deletedAt);
    EXPECT_TRUE(cashIdsOf(*b, ticket->id).isEmpty());
    EXPECT_TRUE(commissionIdsOf(*b, ticket->id).isEmpty());
}

// A run that cannot send this device's changes (here five records gone that the guard holds back) leaves
// them unsent: a second run, a sign-out and sign-in, and a restart never show "Senkronize" meanwhile.
TEST_F(TicketsSync, UnsentChangesAreNeverShownAsSynchronised) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    addFiveCustomers(a);
    ASSERT_FALSE(sync(a).has_value());
    EXPECT_EQ(statusLabel(a), QStringLiteral("Senkronize"));

    loseFiveCustomers(a);
    ASSERT_TRUE(sync(a).has_value());
    EXPECT_NE(statusLabel(a), QStringLiteral("Senkronize"));
    ASSERT_TRUE(sync(a).has_value());
    EXPECT_NE(statusLabel(a), QStringLiteral("Senkronize"));
    runTask(logout(*a));
    signIn(a, email);
    EXPECT_NE(statusLabel(a), QStringLiteral("Senkronize")) << a->cloudMessage.toStdString();
}

// "Çıkış yap" with changes the cloud cannot take now asks first and says what becomes of them; "Vazgeç" keeps the
// session, "Yine de çıkış yap" signs out and the changes stay on this device.
TEST_F(TicketsSync, ASignOutWithUnsentChangesAsksFirst) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    addFiveCustomers(a);
    ASSERT_FALSE(sync(a).has_value());
    loseFiveCustomers(a);  // five deletions: the guard holds them back

    // Pictures are taken in the program's own look, set before anything is shown.
    if (qEnvironmentVariableIsSet("SHELL_SHOTS")) applyAppTheme(*qApp);
    AppShell shell(*a);
    shell.resize(1280, 800);
    shell.show();
    auto question = [&](int timeout = 60000) -> QDialog * {
        QDialog *found = nullptr;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (QDialog *d : shell.findChildren<QDialog *>(QStringLiteral("logoutUnsentChanges")))
                    if (d->isVisible()) found = d;
                return found != nullptr;
            },
            timeout));
        return found;
    };
    auto press = [](QDialog *dialog, const char *name) {
        auto *button = dialog->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_TRUE(button);
        button->click();
    };
    // The sidebar is built again on a refresh: its button is looked up at each press.
    auto pressLogout = [&] {
        auto *logout = shell.sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebarLogout"));
        ASSERT_TRUE(logout);
        logout->click();
    };
    pressLogout();
    QPointer<QDialog> asked = question();
    ASSERT_TRUE(asked);
    QStringList texts;
    for (const QLabel *label : asked->findChildren<QLabel *>()) texts << label->text();
    const QString shown = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Gönderilmemiş değişiklikler var"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Güvenlik koruması"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("bu cihazda kalır"))) << shown.toStdString();
    if (const QString folder = qEnvironmentVariable("SHELL_SHOTS"); !folder.isEmpty())
        asked->grab().save(folder + QStringLiteral("/logout_unsent.png"));
    press(asked, "confirmNo");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked || !asked->isVisible(); }, 5000));
    a.waitIdle();
    EXPECT_TRUE(a->isAuthenticated());

    // The first sign-out ends once its dialog has settled; a press before that is taken by it.
    asked = nullptr;
    for (int i = 0; i < 100 && !asked; ++i) {
        pressLogout();
        asked = question(600);
    }
    ASSERT_TRUE(asked);
    press(asked, "confirmYes");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a->isAuthenticated(); }, 20000));
    a.waitIdle();
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::disconnected);
    EXPECT_FALSE(customerNamed(*a, QStringLiteral("cust-gone-1")));
}
