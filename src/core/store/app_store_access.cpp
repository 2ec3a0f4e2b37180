/*
 * Decides whether a session counts as signed in and what its user may do. The capability queries
 * all pass through isAuthenticated(), which needs the signedIn flag and a cloud context that
 * agrees with the client's own. The user is then looked up by currentUserId in the store's list,
 * and the answer comes from his role, his permission set or both. The rules on permission sets are
 * free functions to which the static members forward.
 */
#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"

bool AppStore::isAuthenticated() const { return signedIn && hasVerifiedVeterinaryAccess(); }

// Needs both contexts, naming the same business. When either is missing the answer is false, and
// isAuthenticated() turns false with it even while signedIn is still set.
bool AppStore::hasVerifiedVeterinaryAccess() const {
    if (!_cloudUserContext) return false;
    const std::optional<CloudUserContext> client = _cloudClientUserContext();
    return client && client->business.id == _cloudUserContext->business.id;
}

// Does not look at the session itself: callers check isAuthenticated() separately and must expect
// null when the id matches no listed user.
std::shared_ptr<AppUser> AppStore::currentUser() const {
    for (const auto &user : users)
        if (user->id == currentUserId) return user;
    // No stand-in: another user's permissions must never apply to this session.
    return nullptr;
}

bool AppStore::hasPermission(UserPermission permission) const {
    if (!isAuthenticated()) return false;
    const auto user = currentUser();
    return user && ::permissionGranted(user->permissions, permission);
}

bool AppStore::permissionGranted(const UserPermissionSet &set, UserPermission permission) {
    // The leading :: is needed: a plain permissionGranted would find this member first and call
    // itself without end. The same holds for the three forwarders below.
    return ::permissionGranted(set, permission);
}

UserPermissionSet AppStore::normalizePermissions(const UserPermissionSet &set, const QString &role) {
    return ::normalizePermissions(set, role);
}

UserPermissionSet AppStore::defaultPermissionsForRole(const QString &role) { return ::defaultPermissionsForRole(role); }

UserPermissionSet AppStore::permissionsAfterToggle(const UserPermissionSet &set, UserPermission permission,
                                                   bool enabled, const QString &role) {
    return ::permissionsAfterToggle(set, permission, enabled, role);
}

std::optional<UserPermission> AppStore::_permissionByName(const QString &name) { return permissionByName(name); }

namespace {

// The role itself, or holding the permission directly (no implication), grants the capability.
bool roleOrOwnPermission(const std::shared_ptr<AppUser> &user, UserPermission permission) {
    return user &&
           (user->role == roles::owner || user->role == roles::manager || user->permissions.contains(permission));
}

}  // namespace

bool AppStore::canAccessAllStaffAppointments() const { return hasPermission(UserPermission::appointmentsAllStaff); }

bool AppStore::canEditClosedTickets() const {
    return isAuthenticated() && roleOrOwnPermission(currentUser(), UserPermission::ticketsClosedEdit);
}

bool AppStore::canDeleteClosedTickets() const {
    return isAuthenticated() && roleOrOwnPermission(currentUser(), UserPermission::ticketsClosedDelete);
}

bool AppStore::canChangeCompletedAppointments() const {
    return isAuthenticated() && roleOrOwnPermission(currentUser(), UserPermission::appointmentsCompletedEdit);
}

bool AppStore::canCreateDirectSale() const { return hasPermission(UserPermission::ticketsManage); }

namespace {

// The owner passes whatever his set holds. Other users, managers included, need the permission
// granted through hasPermission(), unlike roleOrOwnPermission(), which lets a manager pass by
// role.
bool ownerOr(const AppStore &store, UserPermission permission) {
    if (!store.isAuthenticated()) return false;
    const auto user = store.currentUser();
    return user && (user->role == roles::owner || store.hasPermission(permission));
}

}  // namespace

bool AppStore::canChooseDirectSaleStaff() const { return ownerOr(*this, UserPermission::staffManage); }

bool AppStore::canManageBranches() const { return ownerOr(*this, UserPermission::staffManage); }

bool AppStore::canManageCustomerProfileSector() const { return ownerOr(*this, UserPermission::customersManage); }

bool AppStore::canViewOnlineBookingSettings() const {
    // Both halves must hold, and the owner's shortcut covers only the second: even an owner needs
    // appointmentsManage granted by his set.
    return hasPermission(UserPermission::appointmentsManage) && ownerOr(*this, UserPermission::appointmentsAllStaff);
}

bool AppStore::canManageOnlineBookingSettings() const { return canViewOnlineBookingSettings(); }

void AppStore::_normalizeAllUserPermissions() {
    for (const auto &user : users) user->permissions = ::normalizePermissions(user->permissions, user->role);
}
