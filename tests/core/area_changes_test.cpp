#include <gtest/gtest.h>

#include <functional>

#include "core/access_support.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_backups.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_users.h"
#include "support/test_environment.h"

namespace {

// The sample clinic signed in as its owner, with every batch the store announces collected.
struct AreaChanges : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    std::vector<StoreChange> announced;

    void SetUp() override {
        store._seed();
        _ensureBranchFoundation(store);
        accesstest::signIn(store, QStringLiteral("user-owner"));
        QObject::connect(&store, &AppStore::stateChanged,
                         [this](const StoreChange &change) { announced.push_back(change); });
    }

    struct Case {
        const char *what;
        std::function<void()> run;
        std::function<StoreChange()> expected;
    };
    // Runs each case in turn: it announces exactly one batch, the expected one.
    template <std::size_t N>
    void expectBatches(const Case (&cases)[N]) {
        for (const auto &c : cases) {
            announced.clear();
            c.run();
            ASSERT_EQ(announced.size(), 1u) << c.what;
            const StoreChange expected = c.expected();
            EXPECT_EQ(announced[0].collections, expected.collections) << c.what;
            EXPECT_EQ(announced[0].ids, expected.ids) << c.what;
            EXPECT_EQ(announced[0].settings, expected.settings) << c.what;
            EXPECT_EQ(announced[0].currentBranch, expected.currentBranch) << c.what;
        }
    }
};

BranchForm branchForm(const char *name) { return {.address = {}, .name = QString::fromUtf8(name), .phone = {}}; }

}  // namespace

TEST_F(AreaChanges, EachOperationAnnouncesWhatItChanged) {
    const QString main = QStringLiteral("branch-main");
    const QString appointmentId = store.appointments.front()->id;
    const auto other = accesstest::addUser(store, QStringLiteral("user-2"), roles::staff);
    QString added;
    auto alsoCurrentBranch = [](StoreChange change) {
        change.currentBranch = true;
        return change;
    };
    const Case cases[] = {
        {"add a branch",
         [&] {
             EXPECT_EQ(addBranch(store, branchForm("Kuzey")), std::nullopt);
             added = store.branches.back()->id;
         },
         [&] { return StoreChange::record(Collection::branches, added); }},
        {"select it", [&] { selectBranch(store, added); }, [] { return StoreChange::ofCurrentBranch(); }},
        {"rename a branch that is not the current one",
         [&] { EXPECT_EQ(updateBranch(store, main, branchForm("Merkez"), true), std::nullopt); },
         [&] { return StoreChange::record(Collection::branches, main); }},
        {"deactivate the current branch",
         [&] { EXPECT_EQ(updateBranch(store, added, branchForm("Kuzey"), false), std::nullopt); },
         [&] { return alsoCurrentBranch(StoreChange::record(Collection::branches, added)); }},
        {"appointment notes",
         [&] { updateAppointmentNotes(store, *store.appointments.front(), QStringLiteral("Not")); },
         [&] { return StoreChange::record(Collection::appointments, appointmentId); }},
        {"toggle a user", [&] { EXPECT_EQ(toggleUserActive(store, *other), std::nullopt); },
         [] { return StoreChange::record(Collection::users, QStringLiteral("user-2")); }},
        {"mark an announcement seen", [&] { markAnnouncementSeen(store, QStringLiteral("announcement-1")); },
         [] { return StoreChange::ofSettings(); }},
        {"backup settings", [&] { runTask(updateBackupSettings(store, false, 5)); },
         [] { return StoreChange::ofSettings(); }},
    };
    expectBatches(cases);
}

TEST_F(AreaChanges, CustomerOperationsAnnounceTheirCustomer) {
    std::shared_ptr<Customer> added;
    QString addedId;
    const auto customerChange = [&] { return StoreChange::record(Collection::customers, addedId); };
    const Case cases[] = {
        {"add",
         [&] {
             added = addCustomer(store, QStringLiteral("Yeni"), QStringLiteral("1"), CustomerGroup::standard, {});
             addedId = added->id;
         },
         customerChange},
        {"update", [&] { EXPECT_EQ(updateCustomerDetails(store, *added, {}), std::nullopt); }, customerChange},
        {"archive", [&] { archiveCustomer(store, *added); }, customerChange},
        {"restore", [&] { restoreCustomer(store, *added); }, customerChange},
        {"note", [&] { addCustomerNote(store, *added, QStringLiteral("n"), false); }, customerChange},
        {"photo", [&] { addCustomerPhoto(store, *added, {}, {}, ClientPhotoCategory::after); }, customerChange},
        {"remove photo", [&] { removeCustomerPhoto(store, *added, added->photos.front().id); }, customerChange},
        {"custom price", [&] { setCustomerCustomPrice(store, *added, QStringLiteral("s"), 5); }, customerChange},
        {"add pet",
         [&] { EXPECT_EQ(addCustomerLinkedProfile(store, *added, {}, QStringLiteral("Pamuk"), {}), std::nullopt); },
         customerChange},
        {"edit pet",
         [&] {
             EXPECT_EQ(updateCustomerLinkedProfile(store, *added, {}, QStringLiteral("Pamuk"), {},
                                                   added->linkedProfiles.front().id),
                       std::nullopt);
         },
         customerChange},
        {"archive pet",
         [&] {
             EXPECT_EQ(setCustomerLinkedProfileArchived(store, true, *added, added->linkedProfiles.front().id),
                       std::nullopt);
         },
         customerChange},
        {"sector", [&] { EXPECT_EQ(setCustomerProfileSector(store, CustomerProfileSector::veterinary), std::nullopt); },
         [] { return StoreChange::ofSettings(); }},
        {"delete", [&] { EXPECT_EQ(deleteCustomerPermanently(store, *added), std::nullopt); }, customerChange},
    };
    expectBatches(cases);
}
