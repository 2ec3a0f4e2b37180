/*
 * Checks the permission rules first as plain functions on sets, then through a store with a
 * signed-in user. The first group covers what one permission grants, the role templates,
 * normalisation, toggling and reading names. The AccessSession tests put users and matching
 * session contexts into a store with the accesstest helpers, then disturb one part at a time and
 * read the outcome through hasPermission() and the capability getters. Many expectations are lists
 * rather than sets, so the order in which permissions were added is part of what is tested.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/field_rules.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "support/test_environment.h"

using P = UserPermission;

namespace {

// Comparing the result as a vector makes order count: a set with the right members in another
// order fails.
std::vector<P> listOf(const UserPermissionSet &set) { return {set.begin(), set.end()}; }

// Used for failure messages only; the blank after each name also separates the last one from the
// text that follows.
std::string describe(const UserPermissionSet &set) {
    std::string text;
    for (P p : set) text += std::string(enumName(p)) + " ";
    return text;
}

std::vector<P> allPermissions() { return listOf(UserPermissionSet::all()); }

}  // namespace

// The table is written out in full, without relying on chains: ticketsClosedEdit stands under
// ticketsManage and also under ticketsView. A new implication in the rules therefore needs an
// entry for each permission it reaches, directly or through another.
TEST(AccessPermissions, GrantedByHoldingOrByOneImplyingPermission) {
    // What may stand in for each permission; every other pair must not grant.
    const std::map<P, std::set<P>> impliedBy = {
        {P::appointmentsView, {P::appointmentsManage, P::appointmentsAllStaff, P::appointmentsCompletedEdit}},
        {P::appointmentsManage, {P::appointmentsCompletedEdit}},
        {P::customersView, {P::customersManage}},
        {P::servicesView, {P::servicesManage}},
        {P::staffView, {P::staffManage, P::staffFinanceView, P::staffFinanceManage}},
        {P::cashView, {P::cashManage}},
        {P::engagementView, {P::engagementManage}},
        {P::stockView, {P::stockManage}},
        {P::costView, {P::costManage}},
        {P::ticketsView, {P::ticketsManage, P::ticketsClosedEdit, P::ticketsClosedDelete}},
        {P::ticketsManage, {P::ticketsClosedEdit, P::ticketsClosedDelete}},
        {P::staffFinanceView, {P::staffFinanceManage}},
        {P::suppliersView, {P::suppliersManage}},
    };
    for (P asked : allPermissions()) {
        EXPECT_TRUE(permissionGranted({asked}, asked));
        // A permission without an entry, such as usersManage, is expected to be granted by nothing
        // but itself.
        const auto entry = impliedBy.find(asked);
        for (P held : allPermissions()) {
            if (held == asked) continue;
            const bool expected = entry != impliedBy.end() && entry->second.contains(held);
            // Sets of a single permission show which one does the granting; with more in the set,
            // a wrong implication could hide behind a right one.
            EXPECT_EQ(permissionGranted({held}, asked), expected) << enumName(held) << " -> " << enumName(asked);
        }
    }
    // The loop above holds one permission at a time. This takes the opposite end: everything
    // except dashboardView together still must not grant it, since nothing implies it.
    UserPermissionSet allButDashboard = UserPermissionSet::all();
    allButDashboard.erase(P::dashboardView);
    EXPECT_FALSE(permissionGranted(allButDashboard, P::dashboardView));
    EXPECT_FALSE(permissionGranted({}, P::dashboardView));
}

// A role text that matches none of the known ones falls back to the staff template, the smallest
// of the four, so a misspelt role gains nothing. The expected lists also fix the order of each
// template.
TEST(AccessPermissions, RoleTemplates) {
    const std::vector<P> manager = {P::dashboardView,
                                    P::appointmentsView,
                                    P::appointmentsManage,
                                    P::appointmentsAllStaff,
                                    P::appointmentsCompletedEdit,
                                    P::customersView,
                                    P::customersManage,
                                    P::servicesView,
                                    P::servicesManage,
                                    P::staffView,
                                    P::staffManage,
                                    P::cashView,
                                    P::cashManage,
                                    P::reportsView,
                                    P::engagementView,
                                    P::engagementManage,
                                    P::stockView,
                                    P::stockManage,
                                    P::costView,
                                    P::costManage,
                                    P::ticketsView,
                                    P::ticketsManage,
                                    P::ticketsClosedEdit,
                                    P::ticketsClosedDelete,
                                    P::staffFinanceView,
                                    P::staffFinanceManage,
                                    P::suppliersView,
                                    P::suppliersManage};
    // Reception handles cash and open tickets, but gets stockView without stockManage and neither
    // of the closed-ticket permissions.
    const std::vector<P> reception = {
        P::dashboardView, P::appointmentsView, P::appointmentsManage, P::appointmentsAllStaff,
        P::customersView, P::customersManage,  P::cashView,           P::cashManage,
        P::stockView,     P::ticketsView,      P::ticketsManage,      P::suppliersView};
    const std::vector<P> staff = {P::dashboardView, P::appointmentsView, P::appointmentsManage, P::customersView};
    const struct {
        QString role;
        std::vector<P> expected;
    } cases[] = {
        {QStringLiteral("İşletme sahibi"), allPermissions()},
        {QStringLiteral("Yönetici"), manager},
        {QStringLiteral("Resepsiyon"), reception},
        {QStringLiteral("Personel"), staff},
        {QStringLiteral("Yönetici "), staff},  // role texts are compared exactly
        {QStringLiteral("işletme sahibi"), staff},
        {QStringLiteral("Muhasebe"), staff},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listOf(defaultPermissionsForRole(c.role)), c.expected) << c.role.toStdString();
}

// Normalisation keeps the input's members first, in their order, and appends what is missing.
// Implications are applied both before and after the role's additions: a manager holding
// appointmentsCompletedEdit gets appointmentsManage and appointmentsView first, then the two
// closed-ticket permissions, then ticketsManage and ticketsView. From an empty set the ticket
// implications come before the appointment ones, because nothing was there for the first round to
// work on. The owner's row expects exactly the list of all(), whatever the input held.
TEST(AccessPermissions, NormalisationAddsInStepOrder) {
    const QString manager = QStringLiteral("Yönetici");
    const QString reception = QStringLiteral("Resepsiyon");
    const QString staff = QStringLiteral("Personel");
    const struct {
        UserPermissionSet input;
        QString role;
        std::vector<P> expected;
    } cases[] = {
        // What the role adds brings its own implications, so a second normalisation adds nothing.
        {{},
         manager,
         {P::appointmentsCompletedEdit, P::ticketsClosedEdit, P::ticketsClosedDelete, P::ticketsManage, P::ticketsView,
          P::appointmentsManage, P::appointmentsView}},
        {{P::appointmentsCompletedEdit},
         manager,
         {P::appointmentsCompletedEdit, P::appointmentsManage, P::appointmentsView, P::ticketsClosedEdit,
          P::ticketsClosedDelete, P::ticketsManage, P::ticketsView}},
        {{P::appointmentsAllStaff}, QStringLiteral("Yönetici "), {P::appointmentsAllStaff, P::appointmentsView}},
        // staffView comes from step 7 before staffFinanceView from step 15.
        {{P::staffFinanceManage}, staff, {P::staffFinanceManage, P::staffView, P::staffFinanceView}},
        {{P::ticketsClosedDelete, P::appointmentsCompletedEdit},
         reception,
         {P::ticketsClosedDelete, P::appointmentsCompletedEdit, P::appointmentsManage, P::appointmentsView,
          P::ticketsManage, P::ticketsView}},
        {{P::suppliersManage, P::costManage, P::stockManage, P::engagementManage, P::cashManage, P::servicesManage,
          P::customersManage},
         staff,
         {P::suppliersManage, P::costManage, P::stockManage, P::engagementManage, P::cashManage, P::servicesManage,
          P::customersManage, P::customersView, P::servicesView, P::cashView, P::engagementView, P::stockView,
          P::costView, P::suppliersView}},
        {{P::staffManage, P::reportsView}, staff, {P::staffManage, P::reportsView, P::staffView}},
        {{P::cashView, P::dashboardView}, staff, {P::cashView, P::dashboardView}},
        {{P::reportsView}, QStringLiteral("İşletme sahibi"), allPermissions()},
    };
    for (const auto &c : cases) {
        // Copied before the call, so that a change to the argument would show in the comparison
        // below.
        const UserPermissionSet input = c.input;
        const UserPermissionSet normalised = normalizePermissions(c.input, c.role);
        EXPECT_EQ(listOf(normalised), c.expected) << describe(c.input) << "/ " << c.role.toStdString();
        EXPECT_EQ(c.input, input);  // the argument is left alone
        // The result must be stable, because a toggle normalises a set that may have been
        // normalised before.
        EXPECT_EQ(normalizePermissions(normalised, c.role), normalised) << describe(c.input);
    }
    // A manager's set may hold appointmentsCompletedEdit alone; the implications still grant the rest.
    const UserPermissionSet managerSet = normalizePermissions({}, manager);
    EXPECT_TRUE(permissionGranted(managerSet, P::appointmentsManage));
    EXPECT_TRUE(permissionGranted(managerSet, P::appointmentsView));
    // The role adds only its own few permissions here, not its whole template: a manager who
    // starts from nothing still lacks dashboardView.
    EXPECT_FALSE(permissionGranted(managerSet, P::dashboardView));
}

// Switching a permission off must also remove those that imply it, or the normalisation that
// follows would bring it straight back. Without appointmentsView, appointmentsManage and
// appointmentsAllStaff go as well, leaving dashboardView alone. Removal runs in that direction
// only: ticketsManage takes ticketsClosedEdit with it but leaves ticketsView. Permissions that
// belong to the role cannot be switched off for good: the manager's ticketsClosedDelete returns,
// now last in the set, and the owner ends with everything even from an empty set.
TEST(AccessPermissions, ToggleTakesDependantsAndRenormalises) {
    const QString manager = QStringLiteral("Yönetici");
    const QString reception = QStringLiteral("Resepsiyon");
    const QString staff = QStringLiteral("Personel");
    const struct {
        UserPermissionSet input;
        P permission;
        bool on;
        QString role;
        std::vector<P> expected;
    } cases[] = {
        // The role's own permissions come back at the end of the set.
        {normalizePermissions({P::dashboardView}, manager),
         P::ticketsClosedDelete,
         false,
         manager,
         {P::dashboardView, P::appointmentsCompletedEdit, P::ticketsClosedEdit, P::ticketsManage, P::ticketsView,
          P::appointmentsManage, P::appointmentsView, P::ticketsClosedDelete}},
        {{P::dashboardView, P::appointmentsView, P::appointmentsManage, P::appointmentsAllStaff},
         P::appointmentsView,
         false,
         reception,
         {P::dashboardView}},
        {{P::ticketsView, P::ticketsManage, P::ticketsClosedEdit, P::cashView},
         P::ticketsManage,
         false,
         reception,
         {P::ticketsView, P::cashView}},
        {{P::staffView, P::staffFinanceView, P::staffFinanceManage}, P::staffFinanceView, false, staff, {P::staffView}},
        {{P::dashboardView, P::customersView}, P::dashboardView, false, staff, {P::customersView}},
        {{}, P::customersManage, true, staff, {P::customersManage, P::customersView}},
        {{P::cashView}, P::cashView, true, staff, {P::cashView}},
        {{}, P::usersManage, false, QStringLiteral("İşletme sahibi"), allPermissions()},
    };
    // The row that switches on an already held cashView expects it once, so a toggle adds no
    // duplicate.
    for (const auto &c : cases)
        EXPECT_EQ(listOf(permissionsAfterToggle(c.input, c.permission, c.on, c.role)), c.expected)
            << enumName(c.permission) << (c.on ? " on" : " off");
}

// Surrounding white space is dropped, but case matters: CashView is no permission. Unknown and
// empty names give nullopt rather than some default. The store's own reader is held to the same
// trimming, here with a tab and a line break.
TEST(AccessPermissions, ReadsNamesTrimmedAndExact) {
    EXPECT_EQ(permissionByName(QStringLiteral(" cashView ")), P::cashView);
    EXPECT_EQ(permissionByName(QStringLiteral("suppliersManage")), P::suppliersManage);
    EXPECT_EQ(permissionByName(QStringLiteral("CashView")), std::nullopt);
    EXPECT_EQ(permissionByName(QString()), std::nullopt);
    EXPECT_EQ(AppStore::_permissionByName(QStringLiteral("\tdashboardView\n")), P::dashboardView);
}

class AccessSession : public ::testing::Test {
protected:
    // Every capability getter, in a fixed order, for table comparisons.
    std::vector<bool> capabilities() const {
        // The expected vectors below are matched by position, and the all-false and all-true ones
        // count ten entries. Adding, removing or moving a getter means changing each of them.
        return {store.canAccessAllStaffAppointments(),
                store.canEditClosedTickets(),
                store.canDeleteClosedTickets(),
                store.canChangeCompletedAppointments(),
                store.canCreateDirectSale(),
                store.canChooseDirectSaleStaff(),
                store.canManageBranches(),
                store.canManageCustomerProfileSector(),
                store.canViewOnlineBookingSettings(),
                store.canManageOnlineBookingSettings()};
    }
    bool anyPermission() const {
        // Asks the store rather than the user's set, so the state of the session counts as well.
        for (P p : allPermissions())
            if (store.hasPermission(p)) return true;
        return false;
    }

    // Declared before the store so that the environment is set up first and outlives it.
    TestEnvironment env;
    AppStore store;
};

// Starts from a session that passes, then breaks one condition at a time and restores it before
// the next, so that each refusal has a single cause.
TEST_F(AccessSession, SignedInNeedsTheFlagAndMatchingContexts) {
    accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner, UserPermissionSet::all());
    accesstest::signIn(store, QStringLiteral("user-owner"));
    EXPECT_TRUE(store.hasVerifiedVeterinaryAccess());
    EXPECT_TRUE(store.isAuthenticated());
    EXPECT_TRUE(store.hasPermission(P::usersManage));

    store.signedIn = false;
    EXPECT_FALSE(store.isAuthenticated());
    // Verified access depends on the contexts and not on the flag, so it holds even while the
    // store counts as signed out.
    EXPECT_TRUE(store.hasVerifiedVeterinaryAccess());
    store.signedIn = true;

    CloudUserContext other = *store._cloudUserContext;
    // Both sides still hold a context and name the same user; the differing business id alone ends
    // the session.
    other.business.id = QStringLiteral("business-2");
    store.setCloudClientContextForTesting(other);
    EXPECT_FALSE(store.isAuthenticated());

    store.setCloudClientContextForTesting(store._cloudUserContext);
    EXPECT_TRUE(store.isAuthenticated());
    // Now the client's side has a context and the store's has none, the reverse of what the next
    // test sets up.
    store._cloudUserContext.reset();
    EXPECT_FALSE(store.isAuthenticated());
}

TEST_F(AccessSession, FlagWithoutCloudSessionGrantsNothing) {
    accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner, UserPermissionSet::all());
    accesstest::signIn(store, QStringLiteral("user-owner"));
    // Must come after signIn(), which sets the client's context. The flag, the user with full
    // permissions and the store's own context all remain, and still nothing may be granted.
    store.setCloudClientContextForTesting(std::nullopt);  // the client holds no session
    EXPECT_FALSE(store.isAuthenticated());
    EXPECT_FALSE(anyPermission());
    EXPECT_EQ(capabilities(), std::vector<bool>(10, false));
}

TEST_F(AccessSession, AnUnknownCurrentUserIdIsNobody) {
    // The first user is the owner: standing in for the missing user would grant everything.
    accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner, UserPermissionSet::all());
    accesstest::addUser(store, QStringLiteral("user-2"), roles::manager, defaultPermissionsForRole(roles::manager));
    // Both contexts carry this same id, so the session itself passes; only the user list has no
    // such user. That separates being authenticated from being somebody with permissions.
    accesstest::signIn(store, QStringLiteral("user-removed"));
    ASSERT_TRUE(store.isAuthenticated());
    EXPECT_EQ(store.currentUser(), nullptr);
    EXPECT_FALSE(anyPermission());
    EXPECT_EQ(capabilities(), std::vector<bool>(10, false));

    // Only the current id changes, while the contexts keep user-removed: the user is looked up by
    // currentUserId. The manager's permissions, here staffManage, then apply at once.
    store.currentUserId = QStringLiteral("user-2");
    EXPECT_EQ(store.currentUser(), store.users[1]);
    EXPECT_TRUE(store.hasPermission(P::staffManage));
}

// Shows which capabilities follow the role and which the set. An owner with an empty set fails
// four of them: access to appointments of all staff, direct sale and the two booking settings.
// Comparing rows tells the rest: reception has customersManage without staffManage and gets the
// profile sector, but neither branches nor the choice of staff. The manager's own set includes
// appointmentsManage but not appointmentsAllStaff, and the booking settings stay closed; the staff
// row that holds appointmentsAllStaff opens them.
TEST_F(AccessSession, CapabilitiesFollowRoleAndPermissions) {
    const struct {
        const char *label;
        QString role;
        UserPermissionSet permissions;
        std::vector<bool> expected;  // order of capabilities()
    } cases[] = {
        {"owner", roles::owner, UserPermissionSet::all(), std::vector<bool>(10, true)},
        // The owner's role passes the role tests even with a set that was never normalised.
        {"owner with empty set", roles::owner, {}, {false, true, true, true, false, true, true, true, false, false}},
        {"manager, the role's own set only",
         roles::manager,
         normalizePermissions({}, roles::manager),
         {false, true, true, true, true, false, false, false, false, false}},
        {"manager with empty set",
         roles::manager,
         {},
         {false, true, true, true, false, false, false, false, false, false}},
        {"manager template",
         roles::manager,
         defaultPermissionsForRole(roles::manager),
         {true, true, true, true, true, true, true, true, true, true}},
        {"reception template",
         roles::reception,
         defaultPermissionsForRole(roles::reception),
         {true, false, false, false, true, false, false, true, true, true}},
        // Own-set tests look at the set itself; ticketsClosedEdit grants ticketsManage by implication.
        {"staff with closed-ticket edit",
         roles::staff,
         {P::ticketsClosedEdit},
         {false, true, false, false, true, false, false, false, false, false}},
        {"staff with appointmentsCompletedEdit",
         roles::staff,
         {P::appointmentsCompletedEdit, P::appointmentsAllStaff},
         {true, false, false, true, false, false, false, false, true, true}},
        {"staff manager permission",
         roles::staff,
         {P::staffManage, P::customersManage},
         {false, false, false, false, false, true, true, true, false, false}},
    };
    for (const auto &c : cases) {
        // The rows share one store and one user id, so the user of the row before has to go first.
        store.users.clear();
        accesstest::addUser(store, QStringLiteral("user-1"), c.role, c.permissions);
        accesstest::signIn(store, QStringLiteral("user-1"));
        EXPECT_EQ(capabilities(), c.expected) << c.label;
    }
}

// The users' sets are changed in place, each by its own role: the owner's single cashView becomes
// the full set, while the staff member only gains the cashView that cashManage implies, placed
// after it.
TEST_F(AccessSession, NormalisesEveryUsersSet) {
    accesstest::addUser(store, QStringLiteral("a"), roles::owner, {P::cashView});
    accesstest::addUser(store, QStringLiteral("b"), roles::staff, {P::cashManage});
    store._normalizeAllUserPermissions();
    EXPECT_EQ(store.users[0]->permissions, UserPermissionSet::all());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(listOf(store.users[1]->permissions), (std::vector<P>{P::cashManage, P::cashView}));
}
