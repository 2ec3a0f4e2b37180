#include "cloud_support.h"
#include "core/account/cloud_accounts.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/business.h"
#include "core/store/app_store.h"

namespace {

// Records taken from the cloud while the user goes on working on the device that takes them.
class TakenWhileWorking : public ::testing::Test {
protected:
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
        device.waitIdle();
    }
    static void sync(Device &device) {
        const std::optional<QString> answer = runTask(device->syncCloud());
        ASSERT_FALSE(answer.has_value()) << answer->toStdString();
        device.waitIdle();
    }
    static std::shared_ptr<ServiceItem> addService(AppStore &store, const QString &id, const QString &name) {
        auto service = std::make_shared<ServiceItem>();
        service->id = id;
        service->name = name;
        store.services.push_back(service);
        store.notifyListeners(StoreChange::record(Collection::services, id));
        return service;
    }
    static void rename(AppStore &store, const QString &serviceId, const QString &name) {
        const auto service = byId(store.services, serviceId);
        ASSERT_TRUE(service);
        service->name = name;
        store.notifyListeners(StoreChange::record(Collection::services, serviceId));
    }
};

}  // namespace

// A new device connects while its user keeps working: the clinic's records are built apart, a change made here
// meanwhile overtakes that build, and the state moved in holds both the cloud's records and the change, which
// then reaches the cloud.
TEST_F(TakenWhileWorking, AChangeMadeWhileTheTakenRecordsAreBuiltApartIsKeptAndUploaded) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    addCustomer(*a, QStringLiteral("cust-cloud"), QStringLiteral("Buluttan"));
    sync(a);

    Device b(config);
    b->customers.clear();
    addCustomer(*b, QStringLiteral("cust-here"), QStringLiteral("Burada"));
    int builds = 0;
    b->cloudEngine().setWhileBuildingApartForTesting([&] {
        if (builds++ > 0) return;
        customerNamed(*b, QStringLiteral("cust-here"))->name = QStringLiteral("Derlenirken değişti");
        b->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-here")));
        addCustomer(*b, QStringLiteral("cust-during"), QStringLiteral("Derlenirken eklendi"));
    });
    ASSERT_EQ(runTask(connectCloudAccount(*b, email, kPassword)), std::nullopt);
    b.waitIdle();
    b->cloudEngine().setWhileBuildingApartForTesting(nullptr);
    EXPECT_GE(builds, 2);  // the overtaken build was made again

    for (Device *device : {&b, &a}) {
        if (device == &a) {
            sync(b);
            sync(a);
        }
        SCOPED_TRACE(device == &a ? "the other device" : "the device that connected");
        ASSERT_TRUE(customerNamed(**device, QStringLiteral("cust-cloud")));
        ASSERT_TRUE(customerNamed(**device, QStringLiteral("cust-here")));
        EXPECT_EQ(customerNamed(**device, QStringLiteral("cust-here"))->name.toStdString(), "Derlenirken değişti");
        ASSERT_TRUE(customerNamed(**device, QStringLiteral("cust-during")));
    }
}

// A record edited here just after the cloud's version of it went in (while the save of the taken records is
// awaited) is this device's change: it goes up at the next run rather than being held as the cloud's version, for
// a new device's first comparison (the state built apart) and for a later run (the record put in where it stands).
TEST_F(TakenWhileWorking, AnEditMadeRightAfterTheRecordsWentInReachesTheCloud) {
    for (const bool firstComparison : {true, false}) {
        SCOPED_TRACE(firstComparison ? "a new device's first comparison" : "a later run");
        const QString email = registerBusiness(config);
        Device a(config);
        signIn(a, email);
        addService(*a, QStringLiteral("service-1"), QStringLiteral("Muayene"));
        sync(a);

        Device b(config);
        if (!firstComparison) {
            signIn(b, email);
            rename(*a, QStringLiteral("service-1"), QStringLiteral("Muayene (bulutta)"));
            sync(a);
        }
        bool edited = false;
        b->cloudEngine().setAfterRecordsInForTesting([&] {
            if (edited || !byId(b->services, QStringLiteral("service-1"))) return;
            edited = true;
            rename(*b, QStringLiteral("service-1"), QStringLiteral("Muayene (burada)"));
        });
        if (firstComparison)
            signIn(b, email);
        else
            sync(b);
        b->cloudEngine().setAfterRecordsInForTesting(nullptr);
        ASSERT_TRUE(edited);

        sync(b);
        sync(a);
        for (Device *device : {&a, &b})
            EXPECT_EQ(byId((*device)->services, QStringLiteral("service-1"))->name.toStdString(), "Muayene (burada)");
    }
}

// The poll after a new device took the clinic has every record it took among its candidates: it still sends only
// what changed here since, takes what changed in the cloud, and carries a deletion made on either side, whether
// the deletion here was named or came with its whole list. A few rounds: the candidates are found on a worker.
TEST_F(TakenWhileWorking, ANewDevicesNextPollExchangesOnlyWhatChangedOnEitherSide) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString email = registerBusiness(config);
        Device a(config);
        signIn(a, email);
        for (int i = 1; i <= 6; ++i)
            addService(*a, QStringLiteral("service-%1").arg(i), QStringLiteral("Hizmet %1").arg(i));
        sync(a);

        Device b(config);
        signIn(b, email);
        ASSERT_TRUE(byId(b->services, QStringLiteral("service-6")));
        rename(*b, QStringLiteral("service-1"), QStringLiteral("Burada değişti"));
        std::erase_if(b->services, [](const auto &s) { return s->id == QLatin1String("service-2"); });
        if (round == 1)
            b->notifyListeners(StoreChange::of({Collection::services}));
        else
            b->notifyListeners(StoreChange::record(Collection::services, QStringLiteral("service-2")));
        rename(*a, QStringLiteral("service-3"), QStringLiteral("Bulutta değişti"));
        std::erase_if(a->services, [](const auto &s) { return s->id == QLatin1String("service-4"); });
        a->notifyListeners(StoreChange::record(Collection::services, QStringLiteral("service-4")));
        sync(a);

        sync(b);
        sync(a);
        for (Device *device : {&a, &b}) {
            SCOPED_TRACE(device == &a ? "the device that had the clinic" : "the new device");
            const auto named = [&](const char *id) { return byId((*device)->services, QString::fromLatin1(id)); };
            ASSERT_TRUE(named("service-1") && named("service-3") && named("service-5") && named("service-6"));
            EXPECT_EQ(named("service-1")->name.toStdString(), "Burada değişti");
            EXPECT_EQ(named("service-3")->name.toStdString(), "Bulutta değişti");
            EXPECT_EQ(named("service-5")->name.toStdString(), "Hizmet 5");
            EXPECT_FALSE(named("service-2"));
            EXPECT_FALSE(named("service-4"));
            EXPECT_EQ((*device)->cloudPhase, CloudSyncPhase::ready);
        }
    }
}

// The backend shows a new device every record of the clinic, but the login's rights admit fewer: whether its rights
// are asked record by record (a branch scope) or collection by collection (the staff manager), the first comparison
// takes only what they admit, and keeps no state of the rest.
TEST_F(TakenWhileWorking, ANewDeviceTakesOnlyWhatTheLoginsRightsAdmitWhateverTheBackendShows) {
    struct Case {
        const char *name;
        QStringList permissions;
        QStringList customers;
    };
    const Case cases[] = {
        {"rights read record by record", {"customersView", "customersManage"}, {"c-2"}},
        {"rights read collection by collection", {"customersView", "staffManage"}, {"c-2", "c-main"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = registerBusiness(config);
        Device a(config);
        signIn(a, email);
        auto branch = std::make_shared<BusinessBranch>();
        branch->id = QStringLiteral("branch-2");
        branch->name = QStringLiteral("Şube 2");
        branch->createdAt = branch->updatedAt = LocalDateTime::now();
        a->branches.push_back(branch);
        addCustomer(*a, QStringLiteral("c-2"), QStringLiteral("İkinci şube"))->branchId = QStringLiteral("branch-2");
        addCustomer(*a, QStringLiteral("c-main"), QStringLiteral("Ana şube"))->branchId = QStringLiteral("branch-main");
        addService(*a, QStringLiteral("service-1"), QStringLiteral("Muayene"));
        sync(a);

        Device b(config);
        b->cloudEngine().setContextForTesting([&c](CloudUserContext &context) {
            context.role = QStringLiteral("Personel");
            context.permissions = c.permissions;
            context.linkedStaffId.reset();
            context.branchIds = QStringList{QStringLiteral("branch-2")};
        });
        signIn(b, email);
        QStringList customers;
        for (const auto &customer : b->customers) customers.append(customer->id);
        customers.sort();
        EXPECT_EQ(customers, c.customers);
        EXPECT_FALSE(byId(b->services, QStringLiteral("service-1")));
        const CloudRecordStates &states = *b->cloudSyncService().localMeta.recordStates;
        EXPECT_TRUE(states.contains(QStringLiteral("customers/c-2")));
        EXPECT_EQ(states.contains(QStringLiteral("customers/c-main")), c.customers.contains(QStringLiteral("c-main")));
        EXPECT_FALSE(states.contains(QStringLiteral("services/service-1")));
        b->cloudEngine().setContextForTesting(nullptr);
    }
}
