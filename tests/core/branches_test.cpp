/*
 * Checks the branch rules of the store: which branch is the default, which one is current, who may
 * add, edit or select a branch, and which staff members, appointments and stock transfers a user
 * gets to see. A test fills its own store through the accesstest helpers, calls a rule with it and
 * reads the outcome from the return value and the store's fields. Operations that can refuse
 * return a message, with std::nullopt for success. A counter on the store's changed signal shows
 * which calls announce themselves. The steps of a test build on the state left by the earlier
 * ones, so their order matters.
 */
#include <gtest/gtest.h>

#include "core/access_support.h"
#include "core/platform/app_error.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "support/test_environment.h"

using P = UserPermission;
using accesstest::addBranch;
using accesstest::addStaff;
using accesstest::addUser;
using accesstest::signIn;

namespace {

// Keeps the order of the list, so a comparison with this result checks the order as well as the
// members.
QStringList idsOf(const std::vector<std::shared_ptr<BusinessBranch>> &branches) {
    QStringList ids;
    for (const auto &branch : branches) ids.append(branch->id);
    return ids;
}

// Collects every flagged branch instead of stopping at the first, so comparing with a one-element
// list fails both when no default exists and when two do.
QStringList defaultIds(const AppStore &store) {
    QStringList ids;
    for (const auto &branch : store.branches)
        if (branch->isDefault) ids.append(branch->id);
    return ids;
}

// kMain is the id that the foundation gives the branch it creates, and the one it prefers as
// default; the other two are ordinary branches.
const QString kMain = QStringLiteral("branch-main");
const QString kNorth = QStringLiteral("branch-north");
const QString kSouth = QStringLiteral("branch-south");

}  // namespace

// The environment is declared before the store, so it is set up first and torn down last.
class BranchAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a context object the lambda runs directly when the signal is emitted, so the
        // count is current as soon as a store call returns. The connection ends with the store,
        // which lives in the same object as the counter.
        QObject::connect(&store, &AppStore::changed, [this] { ++notifications; });
    }

    TestEnvironment env;
    AppStore store;
    int notifications = 0;
};

TEST_F(BranchAccess, FoundationOnAnEmptyList) {
    // The current id names a branch that is not listed, so the foundation has to replace it as
    // well as create the main branch.
    store.currentBranchId = kNorth;
    auto member = addStaff(store, QStringLiteral("staff-1"), {});
    _ensureBranchFoundation(store);
    ASSERT_EQ(store.branches.size(), 1u);
    const BusinessBranch &main = *store.branches[0];
    EXPECT_EQ(main.id, kMain);
    EXPECT_EQ(main.name, QStringLiteral("Ana Mağaza"));
    EXPECT_EQ(main.businessId, QStringLiteral("vudi-vevev"));
    EXPECT_TRUE(main.isDefault && main.isActive);
    EXPECT_TRUE(main.address.isEmpty() && main.phone.isEmpty());
    // Equality with a later call of now() holds only while the test's clock does not advance
    // between the two calls.
    EXPECT_EQ(main.createdAt, LocalDateTime::now());
    EXPECT_EQ(store.currentBranchId, kMain);
    EXPECT_EQ(member->branchIds, QStringList{kMain});
    // The foundation works silently: it has added a branch, moved the current id and assigned a
    // member, yet emitted no signal.
    EXPECT_EQ(notifications, 0);
}

// The default is chosen in steps: the main branch if listed, else the first flagged branch, else
// the first of the list. The other flags are cleared. The current branch is judged separately: it
// stays if it is listed and active, otherwise it becomes the default. In the second case kMain
// takes the flag from kNorth, while kNorth, being active, stays current.
TEST_F(BranchAccess, FoundationChoosesOneDefault) {
    const struct {
        const char *label;
        std::vector<std::tuple<QString, bool, bool>> branches;  // id, active, flagged default
        QString current;
        QString expectedDefault;
        QString expectedCurrent;
    } cases[] = {
        {"first flagged of two",
         {{kNorth, true, false}, {kSouth, true, true}, {QStringLiteral("b3"), true, true}},
         kSouth,
         kSouth,
         kSouth},
        {"main wins, even listed last",
         {{kNorth, true, true}, {kSouth, true, false}, {kMain, true, false}},
         kNorth,
         kMain,
         kNorth},
        {"none flagged: the first", {{kNorth, true, false}, {kSouth, true, false}}, kMain, kNorth, kNorth},
        {"inactive current moves to the default", {{kMain, true, false}, {kNorth, false, true}}, kNorth, kMain, kMain},
        {"even to an inactive default",
         {{kNorth, false, true}, {kSouth, true, false}},
         QStringLiteral("gone"),
         kNorth,
         kNorth},
    };
    for (const auto &c : cases) {
        // All cases share one store, so the branches of the previous case have to go first. Those
        // of the last case stay for the staff checks below.
        store.branches.clear();
        for (const auto &[id, active, flagged] : c.branches) addBranch(store, id, active, flagged);
        store.currentBranchId = c.current;
        _ensureBranchFoundation(store);
        EXPECT_EQ(defaultIds(store), QStringList{c.expectedDefault}) << c.label;
        EXPECT_EQ(store.currentBranchId, c.expectedCurrent) << c.label;
    }
    // Staff members without branches work in the default one; the others keep theirs.
    auto without = addStaff(store, QStringLiteral("staff-1"), {});
    auto with = addStaff(store, QStringLiteral("staff-2"), {kSouth});
    // The last case left kNorth as default and no kMain in the list, which is why the member
    // without branches gets kNorth here.
    _ensureBranchFoundation(store);
    EXPECT_EQ(without->branchIds, QStringList{kNorth});
    EXPECT_EQ(with->branchIds, QStringList{kSouth});
}

// Walks through the refusals, then one success. The name is trimmed before it is judged: " K "
// shrinks to a single character and counts as missing.
TEST_F(BranchAccess, AddBranch) {
    // Creates "Ana Mağaza", the name that the duplicate check below runs into.
    _ensureBranchFoundation(store);
    EXPECT_EQ(addBranch(store, {.address = {}, .name = QStringLiteral("Kuzey"), .phone = {}}),
              QStringLiteral("Mağaza yönetimi yetkiniz yok."));  // nobody signed in
    // The staffManage permission is enough to add branches; the role need not be owner.
    addUser(store, QStringLiteral("user-1"), roles::staff, {P::staffManage});
    signIn(store, QStringLiteral("user-1"));
    EXPECT_EQ(addBranch(store, {.address = {}, .name = QStringLiteral(" K "), .phone = {}}),
              QStringLiteral("Mağaza adını girin."));
    // Duplicates are found without regard to outer spaces and case, so " ana mağaza " collides
    // with "Ana Mağaza".
    EXPECT_EQ(addBranch(store, {.address = {}, .name = QStringLiteral(" ana mağaza "), .phone = {}}),
              QStringLiteral("Bu mağaza adı zaten kullanılıyor."));
    EXPECT_EQ(store.branches.size(), 1u);
    // Neither the foundation nor a refused call may emit the signal.
    EXPECT_EQ(notifications, 0);

    EXPECT_EQ(addBranch(store, {.address = QStringLiteral(" Cadde 1 "),
                                .name = QStringLiteral(" Kuzey "),
                                .phone = QStringLiteral(" 0555 ")}),
              std::nullopt);
    ASSERT_EQ(store.branches.size(), 2u);
    const BusinessBranch &added = *store.branches[1];
    // Only the prefix is checked, since the rest of the id is generated.
    EXPECT_TRUE(added.id.startsWith(QStringLiteral("branch-")));
    EXPECT_EQ(added.name, QStringLiteral("Kuzey"));
    EXPECT_EQ(added.address, QStringLiteral("Cadde 1"));
    EXPECT_EQ(added.phone, QStringLiteral("0555"));
    EXPECT_TRUE(added.isActive);
    // A new branch starts active but leaves the default where it was.
    EXPECT_FALSE(added.isDefault);
    EXPECT_EQ(added.businessId, QStringLiteral("vudi-vevev"));
    EXPECT_EQ(notifications, 1);
}

TEST_F(BranchAccess, UpdateBranch) {
    // The helper returns the stored record, so the name can be set on it afterwards. The duplicate
    // check below needs both names.
    addBranch(store, kMain, true, true)->name = QStringLiteral("Ana Mağaza");
    addBranch(store, kNorth)->name = QStringLiteral("Kuzey");
    addUser(store, QStringLiteral("user-owner"), roles::owner, UserPermissionSet::all());
    signIn(store, QStringLiteral("user-owner"));
    store.currentBranchId = kNorth;
    auto form = [](const char *name) {
        return BranchForm{.address = {}, .name = QString::fromUtf8(name), .phone = {}};
    };
    EXPECT_EQ(updateBranch(store, QStringLiteral("branch-x"), form("Yeni"), true),
              QStringLiteral("Mağaza bulunamadı."));
    EXPECT_EQ(updateBranch(store, kNorth, form(" K"), true), QStringLiteral("Mağaza adını girin."));
    // The form repeats the branch's present name, so the active flag is the one thing left to
    // refuse.
    EXPECT_EQ(updateBranch(store, kMain, form("Ana Mağaza"), false), QStringLiteral("Ana Mağaza pasif yapılamaz."));
    EXPECT_EQ(updateBranch(store, kNorth, form("ANA MAĞAZA"), true),
              QStringLiteral("Bu mağaza adı zaten kullanılıyor."));
    EXPECT_EQ(notifications, 0);

    // A branch is left out of its own duplicate check; otherwise changing "Kuzey" to "KUZEY" would
    // be refused as a name in use.
    EXPECT_EQ(updateBranch(store, kNorth, form(" KUZEY "), true), std::nullopt);  // its own name
    EXPECT_EQ(store.branches[1]->name, QStringLiteral("KUZEY"));
    EXPECT_EQ(store.currentBranchId, kNorth);
    // Deactivating the current branch hands over to the default branch.
    EXPECT_EQ(updateBranch(store, kNorth, form("Kuzey"), false), std::nullopt);
    EXPECT_FALSE(store.branches[1]->isActive);
    EXPECT_EQ(store.currentBranchId, kMain);
    // Two accepted updates make two signals: the move of the current branch to the default adds
    // none of its own.
    EXPECT_EQ(notifications, 2);

    // The owner's record is still in the list, so the refusal comes from the session and not from
    // a missing user.
    store.signedIn = false;
    EXPECT_EQ(updateBranch(store, kNorth, form("Kuzey"), true), QStringLiteral("Mağaza yönetimi yetkiniz yok."));
}

// An owner or a staff manager reaches the active branches, a linked login those of its member's
// list that are active, and a login without a link just the main one.
TEST_F(BranchAccess, AccessibleBranchesPerUser) {
    addBranch(store, kMain, true, true);
    addBranch(store, kNorth);
    // The third argument adds this branch as inactive, so it must drop out of each result below,
    // even where a member's list names it.
    addBranch(store, kSouth, false);
    addBranch(store, QStringLiteral("branch-east"));
    addStaff(store, QStringLiteral("staff-north"), {kNorth, kSouth});
    addStaff(store, QStringLiteral("staff-south"), {kSouth});
    // An empty result and {kMain} are different answers. A link that leads to no active branch or
    // to no member grants nothing, while a missing or blank link, or a member with an empty list,
    // falls back to the main branch.
    const struct {
        const char *label;
        QString role;
        UserPermissionSet permissions;
        std::optional<QString> link;
        QStringList expected;
    } cases[] = {
        {"owner", roles::owner, {}, std::nullopt, {kMain, kNorth, QStringLiteral("branch-east")}},
        {"staff manager", roles::staff, {P::staffManage}, std::nullopt, {kMain, kNorth, QStringLiteral("branch-east")}},
        {"linked to north and an inactive branch", roles::staff, {}, QStringLiteral("staff-north"), {kNorth}},
        // Never the main branch by default for a login with a staff member.
        {"linked only to an inactive branch", roles::staff, {}, QStringLiteral("staff-south"), {}},
        {"link to nobody", roles::staff, {}, QStringLiteral("staff-gone"), {}},
        {"no link", roles::reception, {}, std::nullopt, {kMain}},
        {"blank link", roles::staff, {}, QStringLiteral(" "), {kMain}},
        {"linked to a member with no branch list", roles::staff, {}, QStringLiteral("staff-listless"), {kMain}},
    };
    // The table holds only ids, and the link is looked up inside the loop, so adding this member
    // after the table is early enough.
    addStaff(store, QStringLiteral("staff-listless"), {});
    for (const auto &c : cases) {
        store.users.clear();
        addUser(store, QStringLiteral("user-1"), c.role, c.permissions, c.link);
        signIn(store, QStringLiteral("user-1"));
        EXPECT_EQ(idsOf(accessibleBranches(store)), c.expected) << c.label;
    }

    // The session's own list, when the backend names it, wins over the staff member as this device knows it.
    store.users.clear();
    // This member's only branch is inactive, so a branch found below must come from the session's
    // list.
    addUser(store, QStringLiteral("user-1"), roles::staff, {}, QStringLiteral("staff-south"));
    signIn(store, QStringLiteral("user-1"));
    // The session's list is filtered too: of the two branches named, the inactive kSouth drops
    // out.
    store._cloudUserContext->branchIds = QStringList{QStringLiteral("branch-east"), kSouth};
    EXPECT_EQ(idsOf(accessibleBranches(store)), QStringList{QStringLiteral("branch-east")});
    store._cloudUserContext->branchIds = QStringList{};
    EXPECT_TRUE(accessibleBranches(store).empty());
    // Another login's session says nothing of this user.
    store._cloudUserContext->appUserId = QStringLiteral("user-2");
    // kNorth is active, so it would show up here if the list of the other login were used.
    store._cloudUserContext->branchIds = QStringList{kNorth};
    EXPECT_TRUE(accessibleBranches(store).empty());
    // The member's list of kNorth and kSouth decides now, which leaves kNorth.
    store.users.front()->linkedStaffId = QStringLiteral("staff-north");
    EXPECT_EQ(idsOf(accessibleBranches(store)), QStringList{kNorth});
    // activeBranches does not depend on the user. The parentheses keep the macro from splitting
    // the braced list at its commas.
    EXPECT_EQ(idsOf(activeBranches(store)), (QStringList{kMain, kNorth, QStringLiteral("branch-east")}));

    // Nobody signed in, or a session naming no user: the active default branch only.
    store.currentUserId = QStringLiteral("user-gone");
    EXPECT_EQ(idsOf(accessibleBranches(store)), QStringList{kMain});
    store.signedIn = false;
    EXPECT_EQ(idsOf(accessibleBranches(store)), QStringList{kMain});
    // The fallback takes the default branch only while it is active and does not move on to
    // another one, though kNorth is still active.
    store.branches[0]->isActive = false;
    EXPECT_TRUE(accessibleBranches(store).empty());
}

TEST_F(BranchAccess, SelectAndKeepTheCurrentBranch) {
    addBranch(store, kMain, true, true);
    addBranch(store, kNorth);
    addBranch(store, kSouth);
    addStaff(store, QStringLiteral("staff-1"), {kNorth});
    addUser(store, QStringLiteral("user-1"), roles::staff, {}, QStringLiteral("staff-1"));

    _ensureCurrentBranchAccess(store);  // not signed in: nothing
    EXPECT_EQ(store.currentBranchId, kMain);
    signIn(store, QStringLiteral("user-1"));
    _ensureCurrentBranchAccess(store);
    // kMain is not in the member's list, so the current branch moves to kNorth, the one branch the
    // user can reach.
    EXPECT_EQ(store.currentBranchId, kNorth);
    // This correction is silent, unlike a selection made by the user.
    EXPECT_EQ(notifications, 0);

    EXPECT_EQ(selectBranch(store, kSouth), QStringLiteral("Bu mağazada işlem yapma yetkiniz yok."));
    EXPECT_EQ(store.currentBranchId, kNorth);
    // The id is trimmed before it is looked up.
    EXPECT_EQ(selectBranch(store, QStringLiteral(" branch-north ")), std::nullopt);
    EXPECT_EQ(notifications, 0);  // already current

    // Rights are read from the user record at each call, so the new role counts without another
    // sign-in.
    store.users[0]->role = roles::owner;
    EXPECT_EQ(selectBranch(store, kSouth), std::nullopt);
    EXPECT_EQ(store.currentBranchId, kSouth);
    EXPECT_EQ(notifications, 1);

    // No accessible branch at all: back to the main branch id.
    for (const auto &branch : store.branches) branch->isActive = false;
    _ensureCurrentBranchAccess(store);
    // kMain is inactive too by now, so the current id can name a branch that the user cannot
    // reach.
    EXPECT_EQ(store.currentBranchId, kMain);
}

// With two records of the same id the first wins, which the comparison of pointers shows. An
// unknown id throws, so callers get no null to test for.
TEST_F(BranchAccess, BranchByIdFailsForUnknownIds) {
    auto north = addBranch(store, kNorth);
    addBranch(store, kNorth);
    EXPECT_EQ(branchById(store, kNorth), north);
    EXPECT_THROW(branchById(store, kSouth), AppError);
}

// An appointment is visible when three things hold: the user may view appointments, its branch is
// accessible, and its staff member is the user's own or the user may see all staff. The steps
// below take these away in turn.
TEST_F(BranchAccess, StaffAndAppointmentVisibility) {
    addBranch(store, kMain, true, true);
    addBranch(store, kNorth);
    addBranch(store, kSouth);
    auto own = addStaff(store, QStringLiteral("staff-1"), {kMain, kNorth});
    auto colleague = addStaff(store, QStringLiteral("staff-2"), {kMain});
    auto elsewhere = addStaff(store, QStringLiteral("staff-3"), {kSouth});
    StaffMember unassigned;
    unassigned.id = QStringLiteral("staff-4");
    // Emptied by hand so that the check does not depend on what a new member starts with. The
    // member is not added to the store; the rule works on the record it is given.
    unassigned.branchIds.clear();
    EXPECT_TRUE(staffAssignedToBranch(store, unassigned));  // an empty list means the main branch
    auto appointment = [](const QString &branchId, const QString &staffId) {
        Appointment a;
        a.branchId = branchId;
        a.staffId = staffId;
        return a;
    };
    const Appointment ownMain = appointment(kMain, own->id);
    const Appointment colleagueMain = appointment(kMain, colleague->id);
    const Appointment southAppointment = appointment(kSouth, elsewhere->id);

    EXPECT_FALSE(appointmentVisibleToCurrentUser(store, ownMain));  // nobody signed in
    auto user = addUser(store, QStringLiteral("user-1"), roles::staff, {P::appointmentsView}, own->id);
    signIn(store, user->id);
    EXPECT_TRUE(staffAvailableToCurrentUser(store, *own));
    EXPECT_FALSE(staffAvailableToCurrentUser(store, *colleague));
    EXPECT_TRUE(appointmentVisibleToCurrentUser(store, ownMain));
    EXPECT_FALSE(appointmentVisibleToCurrentUser(store, colleagueMain));

    user->permissions = {P::appointmentsAllStaff};  // implies appointmentsView
    EXPECT_TRUE(staffAvailableToCurrentUser(store, *colleague));
    EXPECT_FALSE(staffAvailableToCurrentUser(store, *elsewhere));  // not in the current branch
    EXPECT_TRUE(appointmentVisibleToCurrentUser(store, colleagueMain));
    // The permission for all staff widens the staff rule only: the user is linked to kMain and
    // kNorth, so kSouth stays closed.
    EXPECT_FALSE(appointmentVisibleToCurrentUser(store, southAppointment));  // branch not accessible

    user->permissions = {P::appointmentsView};
    user->linkedStaffId.reset();
    // Without a link the main branch is still accessible, so this refusal comes from the staff
    // rule: no member counts as the user's own.
    EXPECT_FALSE(appointmentVisibleToCurrentUser(store, ownMain));
    EXPECT_FALSE(staffAvailableToCurrentUser(store, *own));

    user->permissions = {P::dashboardView};
    user->linkedStaffId = own->id;
    // The link is back, and only the permission is missing.
    EXPECT_FALSE(appointmentVisibleToCurrentUser(store, ownMain));

    // A session naming no user acts for no staff member.
    user->permissions = {P::appointmentsView};
    store.currentUserId = QStringLiteral("user-gone");
    EXPECT_FALSE(staffAvailableToCurrentUser(store, *own));
    EXPECT_FALSE(appointmentVisibleToCurrentUser(store, ownMain));
}

// One accessible end is enough to show a transfer, provided that the user may see stock or reaches
// all branches as owner or staff manager.
TEST_F(BranchAccess, StockTransferVisibility) {
    addBranch(store, kMain, true, true);
    addBranch(store, kNorth);
    addBranch(store, kSouth);
    auto transfer = [](const QString &from, const QString &to) {
        StockTransfer t;
        t.fromBranchId = from;
        t.toBranchId = to;
        return t;
    };
    const StockTransfer southToNorth = transfer(kSouth, kNorth);
    const StockTransfer southToMain = transfer(kSouth, kMain);
    // Without a session this transfer shows, while an appointment is hidden in the same situation.
    EXPECT_TRUE(stockTransferVisibleToCurrentUser(store, southToNorth));  // nobody signed in

    // The user has no staff link and so reaches only kMain. The first refusal is due to the
    // permission, since kMain is one end of that transfer.
    auto user = addUser(store, QStringLiteral("user-1"), roles::reception, {P::dashboardView});
    signIn(store, user->id);
    EXPECT_FALSE(stockTransferVisibleToCurrentUser(store, southToMain));
    user->permissions = {P::stockView};
    EXPECT_TRUE(stockTransferVisibleToCurrentUser(store, southToMain));
    // Neither end is kMain, so the stock permission does not help.
    EXPECT_FALSE(stockTransferVisibleToCurrentUser(store, southToNorth));
    user->permissions = {P::staffManage};
    EXPECT_TRUE(stockTransferVisibleToCurrentUser(store, southToNorth));
    user->permissions = {};
    user->role = roles::owner;
    EXPECT_TRUE(stockTransferVisibleToCurrentUser(store, southToNorth));
    store.currentUserId = QStringLiteral("user-gone");
    // The session still counts as signed in, so this is not the open case from the start of the
    // test. Without a user record there is no permission to rely on.
    EXPECT_FALSE(stockTransferVisibleToCurrentUser(store, southToMain));
}
