/*
 * Checks which records a login tied to one staff member receives, sends and keeps. The fixture's
 * owner device builds a two-branch business and uploads it, then creates the login that the staff
 * device signs in with. The tests change data or rights on one device, synchronise it, then
 * synchronise the other and compare both stores with the backend's answers. That order matters,
 * since a device learns of the other's changes through its own run. Leaving the scope must never
 * look like a deletion, on the device or in the cloud.
 */
#include <QUuid>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"

namespace {

// A clinic with a second branch: a staff member in each, customers, appointments and loyalty lines in both,
// and a "Personel" login linked to the branch-2 member.
class ReadScope : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the environment outlives both
    // devices, and the configuration is there before they take it.
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    Device owner{config};
    Device staff{config};
    QString staffEmail;
    QString staffAuthId;

    const QString kBranch2 = QStringLiteral("branch-2");
    const QString kMain = QStringLiteral("branch-main");
    // The second test later takes both customer rights away and leaves the other three.
    const nlohmann::ordered_json kRights = {"customersView", "customersManage", "appointmentsView",
                                            "appointmentsManage", "engagementView"};

    // Answers nullopt when the run succeeds, otherwise the refusal text, so comparing with nullopt
    // prints the reason on failure.
    static std::optional<QString> sync(Device &device, bool forceDownload = false) {
        return runTask(device->syncCloud(forceDownload, false));
    }

    void SetUp() override {
        const QString ownerEmail = registerBusiness(config);
        ASSERT_EQ(runTask(loginCloudUser(*owner, ownerEmail, kPassword)), std::nullopt);
        AppStore &a = *owner;
        auto branch = std::make_shared<BusinessBranch>();
        branch->id = kBranch2;
        branch->name = QStringLiteral("Şube 2");
        branch->createdAt = branch->updatedAt = LocalDateTime::now();
        a.branches.push_back(branch);
        for (const auto &[id, branchId] : {std::pair{"staff-main", kMain}, std::pair{"staff-2", kBranch2}}) {
            auto member = std::make_shared<StaffMember>();
            member->id = QString::fromLatin1(id);
            member->name = member->id;
            member->branchIds = {branchId};
            a.staff.push_back(member);
        }
        for (int i = 1; i <= 6; ++i) customerIn(a, QStringLiteral("c-2-%1").arg(i), kBranch2);
        customerIn(a, QStringLiteral("c-main"), kMain);
        // The three appointments cross branch with staff member. The login belongs to staff-2 in
        // branch-2, so ap-2-own matches on both counts, ap-2-other fails on the staff member and
        // ap-main-own on the branch.
        appointment(a, QStringLiteral("ap-2-own"), kBranch2, QStringLiteral("staff-2"));
        appointment(a, QStringLiteral("ap-2-other"), kBranch2, QStringLiteral("staff-main"));
        appointment(a, QStringLiteral("ap-main-own"), kMain, QStringLiteral("staff-2"));
        // A loyalty line is given no branch here; it is in scope through its customer. The login
        // gets loy-2 because c-2-1 is in branch-2, and not loy-main.
        for (const auto &[id, customer] : {std::pair{"loy-2", "c-2-1"}, std::pair{"loy-main", "c-main"}}) {
            auto line = std::make_shared<LoyaltyTransaction>();
            line->id = QString::fromLatin1(id);
            line->customerId = QString::fromLatin1(customer);
            line->createdAt = LocalDateTime::now();
            a.loyaltyTransactions.push_back(line);
        }
        a.notifyListeners();
        ASSERT_EQ(sync(owner), std::nullopt);

        // The tests share one backend, so each set-up needs an address of its own; twelve hex
        // digits of a new UUID provide it.
        staffEmail = QStringLiteral("staff-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        runTask(owner->cloudSyncService().manageBusinessUser(profile("create", kRights).dump()));
        ASSERT_EQ(runTask(loginCloudUser(*staff, staffEmail, kPassword)), std::nullopt);
        ASSERT_EQ(sync(staff), std::nullopt);  // the loyalty lines follow the customers that came first
        // Known only after the sign-in: the "create" request above went out with this id empty,
        // and a later "update" carries it.
        staffAuthId = staff->currentUser()->cloudAuthUserId;
    }

    // Builds the request for creating or updating the login; staffEmail must be set first. The
    // action is compared as a string_view because two char pointers would compare addresses, not
    // text. An "update" sends an empty password.
    nlohmann::ordered_json profile(const char *action, const nlohmann::ordered_json &rights) const {
        return {{"action", action},
                {"appUserId", "user-staff"},
                {"authUserId", staffAuthId.toStdString()},
                {"email", staffEmail.toStdString()},
                {"temporaryPassword", action == std::string_view("create") ? kPassword.toStdString() : ""},
                {"displayName", "Personel"},
                {"role", "Personel"},
                {"permissions", rights},
                {"linkedStaffId", "staff-2"},
                {"isActive", true}};
    }

    // The id doubles as the name, so an unedited customer can be recognised later: c-2-3 is still
    // called "c-2-3".
    static void customerIn(AppStore &store, const QString &id, const QString &branchId) {
        addCustomer(store, id, id)->branchId = branchId;
    }
    // Every appointment is for c-main, even in branch-2, so a login can hold an appointment whose
    // customer it does not receive.
    static void appointment(AppStore &store, const QString &id, const QString &branchId, const QString &staffId) {
        auto record = std::make_shared<Appointment>();
        record->id = id;
        record->branchId = branchId;
        record->staffId = staffId;
        record->customerId = QStringLiteral("c-main");
        record->startAt = LocalDateTime(2026, 3, 20, 9, 0);
        store.appointments.push_back(record);
    }
    // Sorted, so the order in which records arrived does not matter; a record held twice still
    // shows as two ids.
    template <class Record>
    static QStringList idsOf(const RecordList<Record> &list) {
        QStringList ids;
        for (const auto &record : list) ids.append(record->id);
        ids.sort();
        return ids;
    }
    static QStringList keysOf(const std::vector<CloudRecord> &records) {
        QStringList keys;
        for (const CloudRecord &record : records) keys.append(record.key());
        keys.sort();
        return keys;
    }
    std::shared_ptr<Customer> ownerCustomer(const QString &id) const { return customerNamed(*owner, id); }
};

}  // namespace

TEST_F(ReadScope, AStaffLoginSynchronisesItsOwnScopeAndAgreesWithTheBackendOnEveryRecord) {
    AppStore &b = *staff;
    EXPECT_EQ(b.cloudPhase, CloudSyncPhase::ready);
    EXPECT_EQ(b._cloudUserContext->branchIds, QStringList{kBranch2});
    EXPECT_EQ(b.currentBranchId, kBranch2);
    EXPECT_EQ(idsOf(b.customers), (QStringList{"c-2-1", "c-2-2", "c-2-3", "c-2-4", "c-2-5", "c-2-6"}));
    EXPECT_EQ(idsOf(b.appointments), QStringList{"ap-2-own"});
    EXPECT_EQ(idsOf(b.loyaltyTransactions), QStringList{"loy-2"});

    // Every record of the business: the backend shows the login exactly those the program's scope admits.
    const std::vector<CloudRecord> all = runTask(owner->cloudSyncService().fetchRecords());
    // The owner's full list is filtered by the staff store's own rules, first by collection and
    // then by record. The backend's answer to the login must give the same keys, so neither side
    // admits a record the other withholds.
    std::vector<CloudRecord> admitted;
    for (const CloudRecord &record : all)
        if (b._cloudEntityAllowed(record.entityType) && b._cloudRecordAllowed(record.entityType, &record.payload))
            admitted.push_back(record);
    EXPECT_EQ(keysOf(runTask(b.cloudSyncService().fetchRecords())), keysOf(admitted));
    // Keeps the comparison above from passing with nothing filtered. c-main, ap-2-other,
    // ap-main-own and loy-main are four records outside the scope, and at least a fifth must be
    // hidden too.
    EXPECT_GT(all.size(), admitted.size() + 4);
    // Of the logins' profiles he reads his own.
    const std::vector<CloudBusinessUser> profiles = runTask(b.cloudSyncService().listBusinessUsers());
    // Stops the test here on an empty list, since front() below needs an element.
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles.front().email, staffEmail);

    // What he writes in his branch travels as before.
    customerNamed(b, QStringLiteral("c-2-1"))->name = QStringLiteral("Değişti");
    customerIn(b, QStringLiteral("c-2-new"), kBranch2);
    ASSERT_EQ(sync(staff), std::nullopt);
    EXPECT_TRUE(b.cloudEngine().conflicts().isEmpty());
    ASSERT_EQ(sync(owner), std::nullopt);
    EXPECT_EQ(ownerCustomer(QStringLiteral("c-2-1"))->name, QStringLiteral("Değişti"));
    EXPECT_TRUE(ownerCustomer(QStringLiteral("c-2-new")));
}

// Takes the login's scope away in four steps: its customers change branch, its customer rights go,
// its staff member changes branch, and that member is deleted. Each step starts from the state the
// previous one left, so their order cannot be changed freely.
TEST_F(ReadScope, RecordsThatLeaveTheLoginsScopeAreDeletedNowhereAndNotSentAgain) {
    AppStore &b = *staff;
    const QString guardBackups = QStringLiteral("sync_silme_guvenlik_bloku");

    // Every branch-2 customer moves to the main branch: the login no longer sees them, and the deletion guard
    // has nothing to count.
    for (int i = 1; i <= 6; ++i) ownerCustomer(QStringLiteral("c-2-%1").arg(i))->branchId = kMain;
    owner->notifyListeners();
    ASSERT_EQ(sync(owner), std::nullopt);
    ASSERT_EQ(sync(staff), std::nullopt);
    EXPECT_EQ(backupsWithPrefix(staff.backupFolder(), guardBackups), 0);
    // The device still holds all six customers while the backend's answer to this login, checked
    // next, has none: absence from that answer is not taken as a deletion.
    EXPECT_EQ(b.customers.size(), 6u);
    EXPECT_FALSE(keysOf(runTask(b.cloudSyncService().fetchRecords()))
                     .join(QLatin1Char(' '))
                     .contains(QStringLiteral("customers/")));

    // His change to one of them stays on the device, is not sent, and says so.
    customerNamed(b, QStringLiteral("c-2-3"))->name = QStringLiteral("Yerelde");
    b.notifyListeners();
    ASSERT_EQ(sync(staff), std::nullopt);
    EXPECT_EQ(b.cloudPhase, CloudSyncPhase::ready);
    EXPECT_TRUE(b.cloudMessage.endsWith(
        QStringLiteral(" Erişiminiz dışında kalan 1 kayıttaki değişiklik buluta gönderilmedi.")))
        << b.cloudMessage.toStdString();
    // A download of the cloud copy keeps them, and the next runs send nothing again.
    ASSERT_EQ(sync(staff, true), std::nullopt);
    // Two plain runs after the forced download: a change queued again by the download or by the
    // first run would have a chance to surface.
    ASSERT_EQ(sync(staff), std::nullopt);
    ASSERT_EQ(sync(staff), std::nullopt);
    EXPECT_TRUE(b.cloudEngine().conflicts().isEmpty());
    EXPECT_EQ(customerNamed(b, QStringLiteral("c-2-3"))->name, QStringLiteral("Yerelde"));
    ASSERT_EQ(sync(owner), std::nullopt);
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(ownerCustomer(QStringLiteral("c-2-%1").arg(i)));
    // The owner still sees the original name, so "Yerelde" never reached the cloud.
    EXPECT_EQ(ownerCustomer(QStringLiteral("c-2-3"))->name, QStringLiteral("c-2-3"));

    // A right taken away: the collection goes out of the run; nothing is deleted here or there.
    runTask(owner->cloudSyncService().manageBusinessUser(
        profile("update", {"appointmentsView", "appointmentsManage", "engagementView"}).dump()));
    ASSERT_EQ(sync(staff), std::nullopt);
    // Customers are now outside the login's rights, yet the six stay. loy-2 stays as well,
    // although the customer it hangs on is in a collection no longer synchronised.
    EXPECT_EQ(b.customers.size(), 6u);
    EXPECT_EQ(idsOf(b.loyaltyTransactions), QStringList{"loy-2"});

    // His staff member moves to the main branch: its records come, branch 2's stay as they were.
    for (const auto &member : owner->staff)
        if (member->id == QLatin1String("staff-2")) member->branchIds = {kMain};
    owner->notifyListeners();
    ASSERT_EQ(sync(owner), std::nullopt);
    ASSERT_EQ(sync(staff), std::nullopt);
    EXPECT_EQ(b._cloudUserContext->branchIds, QStringList{kMain});
    EXPECT_EQ(b.currentBranchId, kMain);
    // ap-main-own now matches on both branch and staff member, so it arrives. ap-2-own has dropped
    // out of scope and is kept from before.
    EXPECT_EQ(idsOf(b.appointments), (QStringList{"ap-2-own", "ap-main-own"}));

    // His staff member deleted: no branch at all, not the main one; the records on the device stay.
    std::erase_if(owner->staff, [](const auto &member) { return member->id == QLatin1String("staff-2"); });
    owner->notifyListeners();
    ASSERT_EQ(sync(owner), std::nullopt);
    ASSERT_EQ(sync(staff), std::nullopt);
    // An empty list has to mean no branch. Read as "no restriction" or replaced by the main
    // branch, it would widen the access of a login whose staff member is gone.
    EXPECT_EQ(b._cloudUserContext->branchIds, QStringList{});
    EXPECT_TRUE(accessibleBranches(b).empty());
    EXPECT_EQ(idsOf(b.appointments), (QStringList{"ap-2-own", "ap-main-own"}));
    EXPECT_EQ(b.customers.size(), 6u);
    EXPECT_EQ(backupsWithPrefix(staff.backupFolder(), guardBackups), 0);
    ASSERT_EQ(sync(owner), std::nullopt);
    // The owner synchronises last, so a deletion sent by the staff device would show here. All
    // three appointments remain, including ap-2-other, which the login never received.
    EXPECT_EQ(owner->appointments.size(), 3u);
}
