#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "support/worker_threads.h"

// A clinic's machine with one core: the program's workers have one thread. The program starts twice over a folder
// that holds a business, a second desk signs in, and each desk's run receives a customer made on the other.
TEST(OneWorker, StartsOverASavedBusinessSignsASecondDeskInAndReceivesChanges) {
    const WorkerThreads oneCore(1);
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    const QString email = registerBusiness(config);
    Device first(config);
    ASSERT_FALSE(runTask(loginCloudUser(*first, email, kPassword)).has_value());
    // Enough records that the start-up reads the state in several parts.
    constexpr int kCustomers = 2500;
    for (int i = 0; i < kCustomers; ++i) {
        auto customer = std::make_shared<Customer>();
        customer->id = QStringLiteral("c-%1").arg(i);
        customer->name = QStringLiteral("Müşteri %1").arg(i);
        customer->createdAt = *LocalDateTime::parse(QStringLiteral("2026-03-01T09:00:00"));
        customer->updatedAt = customer->createdAt;
        first->customers.push_back(std::move(customer));
    }
    first->notifyListeners(StoreChange::of({Collection::customers}));
    ASSERT_FALSE(runTask(first->syncCloud()).has_value());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        first.restart(config);
        ASSERT_TRUE(first->isAuthenticated());
        ASSERT_EQ(first->customers.size(), std::size_t(kCustomers));
    }

    Device second(config);
    ASSERT_FALSE(runTask(loginCloudUser(*second, email, kPassword)).has_value());
    ASSERT_EQ(second->customers.size(), std::size_t(kCustomers));
    addCustomer(*second, QStringLiteral("from-second"), QStringLiteral("İkinci masadan"));
    ASSERT_FALSE(runTask(second->syncCloud()).has_value());
    ASSERT_FALSE(runTask(first->syncCloud()).has_value());
    EXPECT_TRUE(customerNamed(*first, QStringLiteral("from-second")));
    customerNamed(*first, QStringLiteral("c-7"))->name = QStringLiteral("Yeni ad");
    first->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("c-7")));
    ASSERT_FALSE(runTask(first->syncCloud()).has_value());
    ASSERT_FALSE(runTask(second->syncCloud()).has_value());
    EXPECT_EQ(customerNamed(*second, QStringLiteral("c-7"))->name, QStringLiteral("Yeni ad"));
}
