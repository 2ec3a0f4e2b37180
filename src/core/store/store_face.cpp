/*
 * Answers who is signed in and what that user may do, from the session fields and the user list in
 * the store. The capability checks build on each other: the session must be verified, then the
 * user is looked up by id, then the role or the permission set decides, and a failure at an
 * earlier step gives false. No answer is cached here, so a changed role or session counts at the
 * next call.
 */
#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"

const StoreFace &faceOf(const AppStore &store) { return store; }

QString newRecordId(AppStore &store, std::string_view prefix) { return store.nextId(prefix); }

bool StoreFace::isAuthenticated() const { return signedIn && hasVerifiedVeterinaryAccess(); }

// Both contexts must exist and name the same business. If the store holds business A while the
// client's context is for B, the session is not verified, and the permission checks refuse even
// though signedIn is still true.
bool StoreFace::hasVerifiedVeterinaryAccess() const {
    if (!_cloudUserContext) return false;
    const std::optional<CloudUserContext> client = static_cast<const AppStore &>(*this)._cloudClientUserContext();
    return client && client->business.id == _cloudUserContext->business.id;
}

std::shared_ptr<AppUser> StoreFace::currentUser() const {
    for (const auto &user : users)
        if (user->id == currentUserId) return user;
    // No stand-in: another user's permissions must never apply to this session.
    return nullptr;
}

bool StoreFace::hasPermission(UserPermission permission) const {
    if (!isAuthenticated()) return false;
    const auto user = currentUser();
    return user && ::permissionGranted(user->permissions, permission);
}

// The leading :: picks the free function; without it the name would resolve to this method, which
// would call itself without end.
bool StoreFace::permissionGranted(const UserPermissionSet &set, UserPermission permission) {
    return ::permissionGranted(set, permission);
}

UserPermissionSet StoreFace::normalizePermissions(const UserPermissionSet &set, const QString &role) {
    return ::normalizePermissions(set, role);
}

UserPermissionSet StoreFace::defaultPermissionsForRole(const QString &role) {
    return ::defaultPermissionsForRole(role);
}

UserPermissionSet StoreFace::permissionsAfterToggle(const UserPermissionSet &set, UserPermission permission,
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

bool StoreFace::canAccessAllStaffAppointments() const { return hasPermission(UserPermission::appointmentsAllStaff); }

bool StoreFace::canEditClosedTickets() const {
    return isAuthenticated() && roleOrOwnPermission(currentUser(), UserPermission::ticketsClosedEdit);
}

bool StoreFace::canDeleteClosedTickets() const {
    return isAuthenticated() && roleOrOwnPermission(currentUser(), UserPermission::ticketsClosedDelete);
}

bool StoreFace::canChangeCompletedAppointments() const {
    return isAuthenticated() && roleOrOwnPermission(currentUser(), UserPermission::appointmentsCompletedEdit);
}

bool StoreFace::canCreateDirectSale() const { return hasPermission(UserPermission::ticketsManage); }

namespace {

// Unlike in roleOrOwnPermission, the manager role alone does not pass here, and the permission
// goes through hasPermission with its shared granting rule instead of a plain lookup in the set.
bool ownerOr(const StoreFace &store, UserPermission permission) {
    if (!store.isAuthenticated()) return false;
    const auto user = store.currentUser();
    return user && (user->role == roles::owner || store.hasPermission(permission));
}

}  // namespace

bool StoreFace::canChooseDirectSaleStaff() const { return ownerOr(*this, UserPermission::staffManage); }

bool StoreFace::canManageBranches() const { return ownerOr(*this, UserPermission::staffManage); }

bool StoreFace::canManageCustomerProfileSector() const { return ownerOr(*this, UserPermission::customersManage); }

// Both halves must hold: an owner passes the second by role but still needs appointmentsManage to
// be granted for the first.
bool StoreFace::canViewOnlineBookingSettings() const {
    return hasPermission(UserPermission::appointmentsManage) && ownerOr(*this, UserPermission::appointmentsAllStaff);
}

bool StoreFace::canManageOnlineBookingSettings() const { return canViewOnlineBookingSettings(); }

// The role is an input of the result, so a set normalised for one role has to be normalised again
// when the role changes.
void AppStore::_normalizeAllUserPermissions() {
    for (const auto &user : users) user->permissions = ::normalizePermissions(user->permissions, user->role);
}
