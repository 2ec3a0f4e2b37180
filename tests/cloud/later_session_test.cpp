#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/store/app_store.h"

namespace {

std::optional<QString> sync(Device &device) { return runTask(device->syncCloud()); }

// A later session lists the shared records once its state is read; from that listing its workers make the keys the
// cloud knows this device holds, and its kept texts are taken from the stored rows. A change made after the listing,
// before either is in (the first turn of the event loop after the read), is this session's own: the edited record
// goes up and is saved as edited, the removed one is removed in the cloud rather than taken back from it.
TEST(LaterSession, ChangesMadeWhileTheStartsWorkersListItsRecordsAreSynchronisedAndSaved) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    const QString email = registerBusiness(config);
    Device a(config);
    ASSERT_FALSE(runTask(loginCloudUser(*a, email, kPassword)).has_value());
    for (const char *id : {"cust-edited", "cust-removed", "cust-kept"})
        addCustomer(*a, QString::fromLatin1(id), QStringLiteral("Müşteri"));
    ASSERT_FALSE(sync(a).has_value());
    Device b(config);
    ASSERT_FALSE(runTask(loginCloudUser(*b, email, kPassword)).has_value());
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-removed")));

    a.waitIdle();
    runTask(a->waitForDisposal());
    platform::setFolderRootForTesting(a.dir.path());
    a.store = std::make_unique<AppStore>(config);
    a->setTimerIntervalsForTesting(350, 100000000, 100000000);
    AppStore *later = a.store.get();
    bool changed = false;
    QObject::connect(later, &AppStore::stateChanged, later, [later, &changed] {
        if (!later->isInitialized || std::exchange(changed, true)) return;
        // The start's own announcement comes before the listing: the change follows it.
        QMetaObject::invokeMethod(
            later,
            [later] {
                const std::shared_ptr<Customer> edited = customerNamed(*later, QStringLiteral("cust-edited"));
                edited->phone = QStringLiteral("0555 111 22 33");
                edited->updatedAt = LocalDateTime::now();
                later->notifyListeners(StoreChange::record(Collection::customers, edited->id));
                std::erase_if(later->customers,
                              [](const auto &customer) { return customer->id == QStringLiteral("cust-removed"); });
                later->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("cust-removed")));
            },
            Qt::QueuedConnection);
    });
    runTask(a->initialize());
    a.waitIdle();
    ASSERT_TRUE(changed);
    ASSERT_FALSE(sync(a).has_value());
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-edited"))->phone, QStringLiteral("0555 111 22 33"));
    EXPECT_FALSE(customerNamed(*a, QStringLiteral("cust-removed")));

    ASSERT_FALSE(sync(b).has_value());
    ASSERT_TRUE(customerNamed(*b, QStringLiteral("cust-edited")));
    EXPECT_EQ(customerNamed(*b, QStringLiteral("cust-edited"))->phone, QStringLiteral("0555 111 22 33"));
    EXPECT_FALSE(customerNamed(*b, QStringLiteral("cust-removed")));
    EXPECT_TRUE(customerNamed(*b, QStringLiteral("cust-kept")));

    // What the session saved holds the edit too.
    a.restart(config);
    ASSERT_TRUE(customerNamed(*a, QStringLiteral("cust-edited")));
    EXPECT_EQ(customerNamed(*a, QStringLiteral("cust-edited"))->phone, QStringLiteral("0555 111 22 33"));
    EXPECT_FALSE(customerNamed(*a, QStringLiteral("cust-removed")));
}

}  // namespace
