#include <QFile>
#include <QLabel>
#include <nlohmann/json.hpp>

#include "cloud_support.h"
#include "core/account/cloud_accounts.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/store/app_store.h"
#include "modules/auth/login_page.h"
#include "modules/settings/cloud_sync_card.h"
#include "tcp_proxy.h"

namespace {

class CloudSync : public ::testing::Test {
protected:
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    void signIn(Device &device, const QString &email, const QString &password = kPassword) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, password));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
        ASSERT_TRUE(device->isAuthenticated());
    }
    static std::optional<QString> sync(Device &device, bool forceDownload = false, bool forceUpload = false) {
        return runTask(device->syncCloud(forceDownload, forceUpload));
    }
    // A "Personel" login of the owner's business with these rights; answers its address.
    static QString addStaffLogin(Device &owner, const nlohmann::ordered_json &permissions) {
        const QString email =
            QStringLiteral("staff-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        const nlohmann::ordered_json payload = {{"action", "create"},
                                                {"appUserId", "user-staff"},
                                                {"authUserId", ""},
                                                {"email", email.toStdString()},
                                                {"temporaryPassword", kPassword.toStdString()},
                                                {"displayName", "Personel"},
                                                {"role", "Personel"},
                                                {"permissions", permissions},
                                                {"linkedStaffId", nullptr},
                                                {"isActive", true}};
        runTask(owner->cloudSyncService().manageBusinessUser(payload.dump()));
        return email;
    }
    static void restart(Device &device, const CloudConfig &config) { device.restart(config); }
    // The status line of a cloud card built after the run.
    static QString cardMessage(Device &device) {
        CloudSyncCard card(*device);
        const auto *label = card.findChild<QLabel *>(QStringLiteral("cloudStatusMessage"));
        return label ? label->text() : QString();
    }
};

TEST_F(CloudSync, SignedInDevicesExchangeTheirChangesAndKeepTheSession) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::ready);
    EXPECT_EQ(a->cloudMessage, QStringLiteral("Bulut hesabı ve yetkiler doğrulandı."));
    ASSERT_TRUE(a->currentUser());
    EXPECT_EQ(a->currentUser()->role, QStringLiteral("İşletme sahibi"));

    addCustomer(*a, QStringLiteral("cust-a"), QStringLiteral("Ayşe"));
    EXPECT_FALSE(sync(a).has_value());
    EXPECT_EQ(a->cloudMessage,
              QStringLiteral("Tüm kayıtlar, kullanıcı yetkileri, tahlil ve görüntüleme dosyaları güncel."));

    signIn(b, email);
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-a")));

    // Different records on each device meet on both.
    addCustomer(*b, QStringLiteral("cust-b"), QStringLiteral("Barış"));
    customerNamed(*a, QStringLiteral("cust-a"))->phone = QStringLiteral("0555 000 00 00");
    a->notifyListeners();
    EXPECT_FALSE(sync(a).has_value());
    EXPECT_FALSE(sync(b).has_value());
    EXPECT_FALSE(sync(a).has_value());
    for (Device *device : {&a, &b}) {
        ASSERT_TRUE(customerNamed(**device, QStringLiteral("cust-b")));
        EXPECT_EQ(customerNamed(**device, QStringLiteral("cust-a"))->phone, QStringLiteral("0555 000 00 00"));
    }
    EXPECT_TRUE(a->cloudEngine().conflicts().isEmpty());

    // A restart finds the stored session and signs the same user in again.
    const QString userId = a->currentUserId;
    restart(a, config);
    EXPECT_TRUE(a->isAuthenticated());
    EXPECT_EQ(a->currentUserId, userId);
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::ready);
}

TEST_F(CloudSync, ARecordChangedOnBothSidesGoesToTheLaterChangeOrBecomesAConflict) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("İlk"));
    addCustomer(*a, QStringLiteral("cust-2"), QStringLiteral("İkinci"));
    auto entry = std::make_shared<CashEntry>();
    entry->id = QStringLiteral("cash-1");
    entry->description = QStringLiteral("Kasa");
    entry->amount = 10;
    a->cashEntries.push_back(entry);
    a->notifyListeners();
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);

    // The server's change time of a's upload is now; a local edit stamped far later wins over it,
    // one stamped earlier loses to it.
    auto edit = [](Device &device, const QString &id, const QString &name, const QString &time) {
        auto customer = customerNamed(*device, id);
        customer->name = name;
        customer->updatedAt = *LocalDateTime::parse(time);
        device->notifyListeners();
    };
    edit(a, QStringLiteral("cust-1"), QStringLiteral("A'nın adı"), QStringLiteral("2026-03-07T10:00:00"));
    edit(a, QStringLiteral("cust-2"), QStringLiteral("A'nın ikincisi"), QStringLiteral("2026-03-07T10:00:00"));
    a->cashEntries.front()->amount = 20;
    a->notifyListeners();
    ASSERT_FALSE(sync(a).has_value());
    edit(b, QStringLiteral("cust-1"), QStringLiteral("B'nin adı"), QStringLiteral("2000-01-01T00:00:00"));
    edit(b, QStringLiteral("cust-2"), QStringLiteral("B'nin ikincisi"), QStringLiteral("2099-01-01T00:00:00"));
    b->cashEntries.front()->amount = 30;  // cash entries carry no change time: undecidable
    b->notifyListeners();

    const std::optional<QString> answer = sync(b);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::conflict);
    EXPECT_EQ(b->cloudEngine().conflicts(), QStringList{QStringLiteral("cashEntries/cash-1")});
    EXPECT_TRUE(answer->startsWith(QStringLiteral("1 kayıtta aynı anda değişiklik yapıldı.")));
    EXPECT_EQ(b->cloudMessage, *answer);
    EXPECT_EQ(cardMessage(b), *answer);
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-1"))->name, QStringLiteral("A'nın adı"));
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-2"))->name, QStringLiteral("B'nin ikincisi"));
    EXPECT_DOUBLE_EQ(b->cashEntries.front()->amount, 30);  // the clash changes nothing here

    EXPECT_FALSE(sync(a).has_value());
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-2"))->name, QStringLiteral("B'nin ikincisi"));
    EXPECT_DOUBLE_EQ(a->cashEntries.front()->amount, 20);

    // Downloading the cloud copy settles the clash.
    EXPECT_FALSE(sync(b, true).has_value());
    EXPECT_DOUBLE_EQ(b->cashEntries.front()->amount, 20);
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::ready);
}

TEST_F(CloudSync, DeletionsTravelButAMassDeletionIsBlockedWithABackup) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    for (int i = 1; i <= 7; ++i) addCustomer(*a, QStringLiteral("cust-%1").arg(i), QStringLiteral("Müşteri %1").arg(i));
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);
    ASSERT_EQ(b->customers.size(), 7u);

    std::erase_if(a->customers, [](const auto &c) { return c->id == QLatin1String("cust-1"); });
    a->notifyListeners();
    ASSERT_FALSE(sync(a).has_value());
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_FALSE(customerNamed(*b, QStringLiteral("cust-1")));
    EXPECT_EQ(b->customers.size(), 6u);

    // Five at once: nothing is sent, a safety backup is written and the run stops in conflict.
    std::erase_if(a->customers, [](const auto &c) { return c->id != QLatin1String("cust-7"); });
    a->notifyListeners();
    const std::optional<QString> answer = sync(a);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringLiteral("Güvenlik koruması aynı anda 5 bulut kaydının silinmesini engelledi. Buluttaki "
                                      "kayıtlar korunmuştur. Uygulamayı yeniden açın; sorun sürerse Buluttaki "
                                      "kopyayı indir seçeneğini kullanın."));
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::conflict);
    EXPECT_EQ(cardMessage(a), *answer);
    EXPECT_EQ(backupsWithPrefix(a.backupFolder(), QStringLiteral("sync_silme_guvenlik_bloku")), 1);
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_EQ(b->customers.size(), 6u);
}

// Between a's read and its upload, b writes the same record: the backend refuses a's version as a clash, which is no
// conflict to settle by hand; a compares the record again at its next run and the later change stands.
TEST_F(CloudSync, ARecordWrittenElsewhereBeforeItsUploadIsComparedAgainWhileTheOthersSynchronise) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Bir"));
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);

    customerNamed(*a, QStringLiteral("cust-1"))->name = QStringLiteral("A");
    addCustomer(*a, QStringLiteral("cust-2"), QStringLiteral("İki"));
    // Between a's read and its upload, b writes the same record: the server refuses a's version.
    customerNamed(*b, QStringLiteral("cust-1"))->name = QStringLiteral("B");
    b->notifyListeners();
    Device *other = &b;
    a->cloudEngine().setBeforePushForTesting([other](QString key) -> QCoro::Task<> {
        if (key == QLatin1String("customers/cust-1")) co_await (*other)->syncCloud();
    });
    const std::optional<QString> answer = sync(a);
    a->cloudEngine().setBeforePushForTesting(nullptr);
    ASSERT_FALSE(answer.has_value()) << answer->toStdString();
    EXPECT_TRUE(a->cloudEngine().conflicts().isEmpty());
    // Read again, the record is b's: compared once more by the next run, which is due.
    EXPECT_TRUE(a->cloudChangesPending);
    ASSERT_FALSE(sync(a).has_value()) << a->cloudMessage.toStdString();
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-1"))->name, QStringLiteral("B"));
    EXPECT_TRUE(a->cloudMessage.contains(QStringLiteral("yerine geçti: Müşteri “A”"))) << a->cloudMessage.toStdString();
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_TRUE(customerNamed(*b, QStringLiteral("cust-2")));
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-1"))->name, QStringLiteral("B"));
}

// One record the server cannot take (here a blank id from an old document) is named and left out;
// the run goes on, keeps the session, and does not send the same content again.
TEST_F(CloudSync, ARecordTheServerRefusesIsNamedWhileTheOthersReachTheCloud) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
    addCustomer(*a, QStringLiteral("  "), QStringLiteral("Kimliksiz Müşteri"));
    // Pasted text with U+0000 in it: the cloud's database refuses that character in any text.
    addCustomer(*a, QStringLiteral("cust-2"), QStringLiteral("Ali") + QChar(0) + QStringLiteral(" Veli"));

    int refusedPushes = 0;
    a->cloudEngine().setBeforePushForTesting([&refusedPushes](QString key) -> QCoro::Task<> {
        if (key == QLatin1String("customers/  ")) ++refusedPushes;
        co_return;
    });
    EXPECT_FALSE(sync(a).has_value());
    const QString refusal = QStringLiteral(
        "Sunucunun kabul etmediği 1 kayıt buluta gönderilmedi: Müşteri “Kimliksiz Müşteri”. Kayıt cihazda duruyor; "
        "düzeltilip kaydedildiğinde yeniden gönderilir.");
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::ready);
    EXPECT_EQ(a->cloudMessage, refusal + QStringLiteral(" Diğer kayıtlar eşitlendi."));
    EXPECT_TRUE(a->isAuthenticated());
    EXPECT_FALSE(a->cloudChangesPending);  // set aside, nothing waits to go up
    EXPECT_EQ(refusedPushes, 1);

    // The next run names it again without sending it.
    addCustomer(*a, QStringLiteral("cust-3"), QStringLiteral("Can"));
    EXPECT_FALSE(sync(a).has_value());
    EXPECT_EQ(a->cloudMessage, refusal + QStringLiteral(" Diğer kayıtlar eşitlendi."));
    EXPECT_EQ(refusedPushes, 1);
    a->cloudEngine().setBeforePushForTesting(nullptr);

    Device b(config);
    signIn(b, email);
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-1")));
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-3")));
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-2")));
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-2"))->name, QStringLiteral("Ali Veli"));
    EXPECT_FALSE(customerNamed(*b, QStringLiteral("  ")));
}

TEST_F(CloudSync, AConnectionLostInTheMiddleOfARunLosesNothing) {
    const QString email = registerBusiness(config);
    TcpProxy proxy(static_cast<quint16>(QUrl(config.projectUrl).port()));
    CloudConfig viaProxy = config;
    viaProxy.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    Device a(viaProxy);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Bir"));
    addCustomer(*a, QStringLiteral("cust-2"), QStringLiteral("İki"));
    const auto statesBefore = a->cloudSyncService().localMeta.recordStates;

    TcpProxy *line = &proxy;
    a->cloudEngine().setBeforePushForTesting([line](QString key) -> QCoro::Task<> {
        if (key == QLatin1String("customers/cust-2")) line->cut();
        co_return;
    });
    const std::optional<QString> answer = sync(a);
    a->cloudEngine().setBeforePushForTesting(nullptr);
    EXPECT_EQ(answer,
              QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek."));
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::error);
    EXPECT_EQ(cardMessage(a), answer.value_or(QString()));
    EXPECT_FALSE(a->isAuthenticated());
    EXPECT_EQ(a->customers.size(), 2u);
    EXPECT_EQ(a->cloudSyncService().localMeta.recordStates, statesBefore);  // kept as the last complete run left them

    proxy.restore();
    signIn(a, email);
    EXPECT_FALSE(sync(a).has_value());
    Device b(config);
    signIn(b, email);
    EXPECT_TRUE(customerNamed(*b, QStringLiteral("cust-1")));
    EXPECT_TRUE(customerNamed(*b, QStringLiteral("cust-2")));
}

// After the network failed the device waits on the login page with its session kept, says so, and once the backend
// answers again takes the session up by itself and sends what waited; a start during the outage does the same.
TEST_F(CloudSync, AfterALostConnectionTheKeptSessionGoesOnByItself) {
    const QString email = registerBusiness(config);
    ProxiedBackend line(config);
    TcpProxy &proxy = line.proxy;
    const CloudConfig &viaProxy = line.config;
    Device a(viaProxy);
    signIn(a, email);
    const QString noConnection =
        QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek.");
    auto expectWaiting = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(a->isAuthenticated());
        EXPECT_TRUE(a->cloudEngine().waitingForConnection());
        EXPECT_EQ(a->cloudMessage, noConnection);
        LoginPage page(*a);
        ASSERT_TRUE(page.errorText().has_value());
        EXPECT_TRUE(page.errorText()->startsWith(noConnection));
        EXPECT_TRUE(page.errorText()->contains(QStringLiteral("kendiliğinden"))) << page.errorText()->toStdString();
    };
    // The poll tries the session again; it finds the backend once the line is back.
    auto resumeOnceBack = [&](const char *when) {
        SCOPED_TRACE(when);
        a->setTimerIntervalsForTesting(350, 100000000, 10);
        proxy.restore();
        ASSERT_TRUE(waitUntil([&] { return a->isAuthenticated() && !a->cloudEngine().syncInProgress(); }));
        a->setTimerIntervalsForTesting(350, 100000000, 100000000);
        a.waitIdle();
        EXPECT_FALSE(a->cloudEngine().waitingForConnection());
    };

    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Kesintide yazıldı"));
    proxy.cut();
    EXPECT_EQ(sync(a), noConnection);
    expectWaiting("a run failed");
    resumeOnceBack("after the run");
    EXPECT_FALSE(sync(a).has_value());

    addCustomer(*a, QStringLiteral("cust-2"), QStringLiteral("Başlangıçta bekledi"));
    proxy.cut();
    restart(a, viaProxy);
    expectWaiting("a start during the outage");
    resumeOnceBack("after the start");

    Device b(config);
    signIn(b, email);
    EXPECT_TRUE(customerNamed(*b, QStringLiteral("cust-1")));
    EXPECT_TRUE(customerNamed(*b, QStringLiteral("cust-2")));
}

// An upload whose answer is cut before its headers end (a new record, a change, a deletion) reached the cloud all
// the same: the run reads the record again and goes on, and no run asks the user to choose a side for its own write.
TEST_F(CloudSync, AnUploadWhoseAnswerWasCutIsNoConflict) {
    const QString email = registerBusiness(config);
    ProxiedBackend line(config);
    TcpProxy &proxy = line.proxy;
    Device a(line.config);
    signIn(a, email);
    const QString upsert = QStringLiteral("/rest/v1/rpc/upsert_salon_record");
    int cuts = 0;
    for (const int bytes : {0, 12, 150}) {
        SCOPED_TRACE(bytes);
        const QString id = QStringLiteral("cust-%1").arg(bytes);
        const QString key = QStringLiteral("customers/") + id;
        const std::function<void()> changes[] = {
            [&] { addCustomer(*a, id, QStringLiteral("Yeni")); },
            [&] {
                const auto customer = customerNamed(*a, id);
                customer->phone = QStringLiteral("0555 000 00 00");
                customer->updatedAt = LocalDateTime::now();
                a->notifyListeners(StoreChange::record(Collection::customers, id));
            },
            [&] {
                std::erase_if(a->customers, [&](const auto &customer) { return customer->id == id; });
                a->notifyListeners(StoreChange::record(Collection::customers, id));
            },
        };
        for (const auto &change : changes) {
            change();
            proxy.cutNextAnswer(upsert, bytes);
            const std::optional<QString> answer = sync(a);
            ASSERT_EQ(proxy.answersCut(), ++cuts);
            EXPECT_NE(a->cloudPhase, CloudSyncPhase::conflict) << answer.value_or(QString()).toStdString();
            if (!a->isAuthenticated()) signIn(a, email);
            const std::optional<QString> next = sync(a);
            EXPECT_FALSE(next.has_value()) << next->toStdString();
            EXPECT_TRUE(a->cloudEngine().conflicts().isEmpty());
            EXPECT_EQ(a->cloudMessage, cloudAllCurrentText());
            const std::vector<CloudRecord> rows = runTask(a->cloudSyncService().fetchRecordsByKeys({key}));
            ASSERT_EQ(rows.size(), 1u);
            const auto held = customerNamed(*a, id);
            EXPECT_EQ(rows.front().deleted, !held);
            if (held) {
                EXPECT_EQ(rows.front().checksum, a->cloudSyncService().localMeta.recordStates->value(key).checksum);
            }
        }
    }
}

// A second desk's sign-in, with nothing of its own to send, leaves nothing waiting; a change of a shared record does.
TEST_F(CloudSync, ASignInWithNothingToSendLeavesNothingWaiting) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Bir"));
    ASSERT_FALSE(sync(a).has_value());
    Device b(config);
    signIn(b, email);
    EXPECT_FALSE(b->cloudChangesPending);
    addCustomer(*b, QStringLiteral("cust-2"), QStringLiteral("İki"));
    EXPECT_TRUE(b->cloudChangesPending);
}

TEST_F(CloudSync, AUserWithoutTheReadRightNeverReceivesTheCollection) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Gizli"));
    auto service = std::make_shared<ServiceItem>();
    service->id = QStringLiteral("service-1");
    service->name = QStringLiteral("Muayene");
    a->services.push_back(service);
    a->notifyListeners();
    ASSERT_FALSE(sync(a).has_value());

    const QString staffEmail = addStaffLogin(a, {"appointmentsView", "servicesView"});

    Device b(config);
    signIn(b, staffEmail);
    EXPECT_EQ(b->currentUser()->role, QStringLiteral("Personel"));
    EXPECT_TRUE(b->customers.empty());
    ASSERT_EQ(b->services.size(), 1u);
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_TRUE(b->customers.empty());
    EXPECT_FALSE(b->cloudSyncService().localMeta.recordStates->contains(QStringLiteral("customers/cust-1")));

    // A deactivated login cannot sign in; the device keeps the business it had.
    const nlohmann::ordered_json payload = {
        {"action", "toggle"}, {"authUserId", b->currentUser()->cloudAuthUserId.toStdString()}, {"isActive", false}};
    runTask(a->cloudSyncService().manageBusinessUser(payload.dump()));
    Device c(config);
    EXPECT_EQ(runTask(loginCloudUser(*c, staffEmail, kPassword)), QStringLiteral("Bu kullanıcı hesabı pasif durumda."));
    EXPECT_EQ(c->cloudPhase, CloudSyncPhase::disconnected);
    EXPECT_FALSE(c->cloudSyncService().hasSession());
    EXPECT_TRUE(c->cloudSyncService().localMeta.businessId.isEmpty());
}

// A record this login may only read, changed here anyway, takes the cloud's record back, and the notice says so in
// its own words: no other device changed it.
TEST_F(CloudSync, AChangeThisLoginMayNotWriteIsToldWhenTheCloudsRecordReplacesIt) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    auto service = std::make_shared<ServiceItem>();
    service->id = QStringLiteral("service-1");
    service->name = QStringLiteral("Muayene");
    a->services.push_back(service);
    a->notifyListeners();
    ASSERT_FALSE(sync(a).has_value());
    Device b(config);
    signIn(b, addStaffLogin(a, {"appointmentsView", "servicesView"}));
    ASSERT_EQ(b->services.size(), 1u);

    b->services.front()->name = QStringLiteral("Muayene (indirimli)");
    b->notifyListeners(StoreChange::record(Collection::services, QStringLiteral("service-1")));
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_EQ(b->services.front()->name, QStringLiteral("Muayene"));
    const std::optional<QString> notice = b->cloudSyncService().takeReplacementNotice();
    ASSERT_TRUE(notice.has_value()) << b->cloudMessage.toStdString();
    EXPECT_TRUE(notice->startsWith(QStringLiteral(
        "Bu kullanıcının değiştirme yetkisi olmadığı için bu cihazdaki değişikliğin yerine buluttaki kayıt alındı: "
        "Hizmet “Muayene (indirimli)”. Değişiklikten önceki")))
        << notice->toStdString();
    EXPECT_FALSE(notice->contains(QStringLiteral("Başka bir cihaz")));
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_FALSE(b->cloudSyncService().takeReplacementNotice().has_value());
}

TEST_F(CloudSync, ASignInThatEmptiesTheStateHasTheDefaultBranchAtOnceAndUploadsWhatTheUserWrites) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    const QString staffEmail = addStaffLogin(a, {"customersView", "customersManage"});

    // The cloud holds nothing he may read: the sample clinic leaves and nothing comes down.
    Device b(config);
    signIn(b, staffEmail);
    ASSERT_EQ(b->branches.size(), 1u);
    EXPECT_EQ(b->branches.front()->id, QStringLiteral("branch-main"));
    EXPECT_EQ(b->currentBranchId, QStringLiteral("branch-main"));

    addCustomer(*b, QStringLiteral("cust-staff"), QStringLiteral("Personelin müşterisi"));
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_TRUE(b->cloudSyncService().localMeta.recordStates->contains(QStringLiteral("customers/cust-staff")));
    ASSERT_FALSE(sync(a).has_value());
    EXPECT_TRUE(customerNamed(*a, QStringLiteral("cust-staff")));
}

TEST_F(CloudSync, SignInRefusalsSpeakTheUsersLanguage) {
    const QString email = registerBusiness(config);
    Device a(config);
    EXPECT_EQ(runTask(loginCloudUser(*a, QStringLiteral("  ") + email.toUpper() + QStringLiteral(" "),
                                     QStringLiteral("yanlis-sifre"))),
              QStringLiteral("E-posta adresi veya şifre hatalı."));
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::error);
    EXPECT_EQ(runTask(loginCloudUser(*a, email, QStringLiteral("1234567"))),
              QStringLiteral("Geçerli e-posta ve en az 8 karakterli şifre girin."));

    CloudConfig nowhere = config;
    nowhere.projectUrl = QStringLiteral("http://127.0.0.1:9");
    Device offline(nowhere);
    EXPECT_EQ(runTask(loginCloudUser(*offline, email, kPassword)),
              QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek."));
}

}  // namespace

namespace {

TEST_F(CloudSync, RemoteSettingsChangeOnlyTheSharedKeysAndAFailedLaterStepStaysInItsStep) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);
    b->currentBranchId = QStringLiteral("branch-main");
    b->lastBackupPath = QStringLiteral("/yedekler/son.qzbackup");

    // Another program writes a settings record that also carries device-only settings.
    CloudSyncService &cloud = a->cloudSyncService();
    const CloudRecordMeta state = cloud.localMeta.recordStates->value(QStringLiteral("settings/settings"));
    const std::string payload =
        R"({"loyaltySpendPerPoint":25.0,"currentBranchId":"branch-other","lastBackupPath":"C:/x.qzbackup"})";
    const CloudRecordPushResult pushed =
        runTask(cloud.pushRecord(AppStore::_recordChecksum(payload), false, QStringLiteral("settings"), state.version,
                                 payload, QStringLiteral("settings")));
    ASSERT_TRUE(pushed.ok);

    // The online booking step fails: the records still synchronise and the status names the step.
    b->cloudEngine().setSyncStepFailureForTesting(QStringLiteral("booking"));
    EXPECT_FALSE(sync(b).has_value());
    EXPECT_EQ(b->cloudPhase, CloudSyncPhase::ready);
    EXPECT_TRUE(b->cloudMessage.contains(QStringLiteral("Tamamlanamayan adım: online randevu talepleri")));
    EXPECT_TRUE(b->isAuthenticated());
    EXPECT_DOUBLE_EQ(b->loyaltySpendPerPoint, 25.0);
    EXPECT_EQ(b->currentBranchId, QStringLiteral("branch-main"));
    EXPECT_EQ(b->lastBackupPath, QStringLiteral("/yedekler/son.qzbackup"));
}

TEST_F(CloudSync, AnIdlePollReadsNoRowsAndAChangeArrivesThroughTheChangedRowsOnly) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    for (int i = 1; i <= 5; ++i) addCustomer(*a, QStringLiteral("cust-%1").arg(i), QStringLiteral("Müşteri %1").arg(i));
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-5")));
    // Each reads the other's uploads (b's first run sends its main branch) once; then both are settled.
    ASSERT_FALSE(sync(a).has_value());
    ASSERT_FALSE(sync(b).has_value());
    ASSERT_FALSE(sync(a).has_value());

    auto rowsRead = [&a, before = a->cloudSyncService().recordRowsFetched()] {
        return a->cloudSyncService().recordRowsFetched() - before;
    };
    const qint64 bytesBefore = a->cloudSyncService()._client()->bytesReceived();
    ASSERT_FALSE(sync(a).has_value());
    ASSERT_FALSE(sync(a).has_value());
    EXPECT_EQ(rowsRead(), 0);
    EXPECT_LT(a->cloudSyncService()._client()->bytesReceived() - bytesBefore, 2 * 8192);
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::ready);

    // One record changed on b comes to a as the one changed row.
    customerNamed(*b, QStringLiteral("cust-3"))->phone = QStringLiteral("0555 111 22 33");
    b->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-3")));
    ASSERT_FALSE(sync(b).has_value());
    const std::int64_t beforeChange = rowsRead();
    ASSERT_FALSE(sync(a).has_value());
    EXPECT_EQ(rowsRead() - beforeChange, 1);
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-3"))->phone, QStringLiteral("0555 111 22 33"));
    EXPECT_TRUE(a->cloudEngine().conflicts().isEmpty());

    // A change made here goes up, and b receives it too.
    customerNamed(*a, QStringLiteral("cust-1"))->name = QStringLiteral("Yeni Ad");
    a->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-1")));
    ASSERT_FALSE(sync(a).has_value());
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-1"))->name, QStringLiteral("Yeni Ad"));

    // A restart reads only the rows changed while the program was closed and the ones its own records
    // changed before it closed, and misses none of them.
    customerNamed(*a, QStringLiteral("cust-2"))->name = QStringLiteral("Kapanmadan önce");
    a->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-2")));
    a.waitIdle();
    customerNamed(*b, QStringLiteral("cust-4"))->phone = QStringLiteral("0555 444 44 44");
    b->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-4")));
    addCustomer(*b, QStringLiteral("cust-6"), QStringLiteral("Kapalıyken eklendi"));
    ASSERT_FALSE(sync(b).has_value());
    restart(a, config);
    EXPECT_EQ(a->cloudPhase, CloudSyncPhase::ready);
    EXPECT_LE(a->cloudSyncService().recordRowsFetched(), 4);  // cust-4 and cust-6, cust-2 and the settings
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-4"))->phone, QStringLiteral("0555 444 44 44"));
    EXPECT_TRUE(customerNamed(*a, QStringLiteral("cust-6")));
    ASSERT_FALSE(sync(b).has_value());
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-2"))->name, QStringLiteral("Kapanmadan önce"));

    // A forced download reads every row again.
    const std::int64_t beforeDownload = rowsRead();
    ASSERT_FALSE(sync(a, true).has_value());
    EXPECT_GE(rowsRead() - beforeDownload, 5);
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-1"))->name, QStringLiteral("Yeni Ad"));
}

// A device started again and again over its kept folder, with its session restored, while another device edits
// between the starts and this one now and then before it closes, and the day's backup now and then still to write:
// every start's first run ends synchronised with both devices' changes (once such a start crashed now and then).
TEST_F(CloudSync, ManyStartsWithARestoredSessionEachEndSynchronised) {
    const QString email = registerBusiness(config);
    Device a(config);
    Device b(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-a"), QStringLiteral("A"));
    ASSERT_FALSE(sync(a).has_value());
    signIn(b, email);
    for (int round = 0; round < 40; ++round) {
        const QString phone = QStringLiteral("0555 000 %1").arg(round, 4, 10, QChar('0'));
        customerNamed(*a, QStringLiteral("cust-a"))->phone = phone;
        a->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-a")));
        ASSERT_FALSE(sync(a).has_value());
        const QString mine = QStringLiteral("cust-b-%1").arg(round);
        if (round % 3 == 0) {
            addCustomer(*b, mine, QStringLiteral("B"));
            b.waitIdle();
        }
        // Every other start finds no backup of the day: writing one makes every record's text before the run asks.
        if (round % 2 == 0)
            for (const QString &name : QDir(b.backupFolder()).entryList({QStringLiteral("otomatik_yedek_*")}))
                QFile::remove(QDir(b.backupFolder()).filePath(name));
        restart(b, config);
        ASSERT_EQ(b->cloudPhase, CloudSyncPhase::ready) << "start " << round << ": " << b->cloudMessage.toStdString();
        ASSERT_EQ(customerNamed(*b, QStringLiteral("cust-a"))->phone, phone) << "start " << round;
        if (round % 3 == 0) {
            ASSERT_FALSE(sync(a).has_value());
            ASSERT_TRUE(customerNamed(*a, mine)) << "start " << round;
        }
    }
}

// A record changed here whose row the backend lost meanwhile (taken out by its operator) stops no run: with no cloud
// side to weigh the change against it waits as a conflict, kept here, while the other records synchronise.
TEST_F(CloudSync, AChangedRecordWhoseRowTheBackendLostIsAConflictAndStopsNothingElse) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-lost"), QStringLiteral("Kaybolan"));
    addCustomer(*a, QStringLiteral("cust-kept"), QStringLiteral("Kalan"));
    ASSERT_FALSE(sync(a).has_value());
    const int deleted = requestAsService(
        QStringLiteral("salon_records?business_id=eq.%1&entity_type=eq.customers&record_id=eq.cust-lost")
            .arg(a->cloudSyncService().localMeta.businessId),
        std::nullopt);
    ASSERT_TRUE(deleted >= 200 && deleted < 300) << deleted;

    customerNamed(*a, QStringLiteral("cust-lost"))->name = QStringLiteral("Yerelde değişti");
    a->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-lost")));
    customerNamed(*a, QStringLiteral("cust-kept"))->phone = QStringLiteral("0555 000 11 22");
    a->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-kept")));
    sync(a);
    EXPECT_EQ(a->cloudEngine().conflicts(), QStringList{QStringLiteral("customers/cust-lost")});
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-lost"))->name, QStringLiteral("Yerelde değişti"));
    Device b(config);
    signIn(b, email);
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-kept")));
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-kept"))->phone, QStringLiteral("0555 000 11 22"));
}

}  // namespace

namespace {

// A record only this device holds is kept by a download of the cloud copy and reaches the cloud at the next
// normal run, whether the download was asked for or came with the first connection.
TEST_F(CloudSync, ARecordOnlyThisDeviceHoldsReachesTheCloudAtTheNextRunAfterADownload) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    EXPECT_FALSE(sync(a).has_value());

    addCustomer(*a, QStringLiteral("cust-kept"), QStringLiteral("Yalnız burada"));
    EXPECT_FALSE(sync(a, true).has_value());
    ASSERT_TRUE(customerNamed(*a, QStringLiteral("cust-kept")));
    EXPECT_FALSE(sync(a).has_value());

    Device b(config);
    b->customers.clear();
    addCustomer(*b, QStringLiteral("cust-first"), QStringLiteral("İlk bağlantı"));
    ASSERT_EQ(runTask(connectCloudAccount(*b, email, kPassword)), std::nullopt);
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-kept")));
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-first")));
    EXPECT_FALSE(sync(b).has_value());

    Device c(config);
    signIn(c, email);
    EXPECT_TRUE(customerNamed(*c, QStringLiteral("cust-kept")));
    EXPECT_TRUE(customerNamed(*c, QStringLiteral("cust-first")));
}

}  // namespace
