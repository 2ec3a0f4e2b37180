/*
 * Builds user records that hold a salt and a hash in place of the password. Rebuilding an old-form
 * user and creating the default owner both fill a NewUser and go through _newUser, so each gets a
 * fresh salt and has to change the password.
 */
#include "core/persistence/user_records.h"

#include "core/rules/password_hash.h"
#include "core/rules/permissions.h"

// QStringLiteral takes only a string literal, so the macro must expand to one.
QString initialLocalPassword() { return QStringLiteral(VORLA_INITIAL_LOCAL_PASSWORD); }

AppUser _newUser(const NewUser &fields) {
    AppUser user;
    user.id = fields.id;
    user.businessId = StoreState::kBusinessId;
    user.name = fields.name;
    user.username = fields.username;
    user.passwordSalt = _newPasswordSalt();
    // The salt has to be set before this line, because the hash is made with the stored one.
    user.passwordHash = _hashPassword(fields.password, user.passwordSalt);
    user.role = fields.role;
    user.linkedStaffId = fields.linkedStaffId;
    user.cloudEmail = fields.cloudEmail;
    user.cloudAuthUserId = fields.cloudAuthUserId;
    user.cloudProvisioned = fields.cloudProvisioned;
    user.mustChangePassword = fields.mustChangePassword;
    user.permissions = fields.permissions;
    user.isActive = fields.isActive;
    return user;
}

QString _hashPassword(const QString &password, const QString &salt) { return passwordhash::hash(password, salt); }

QString _newPasswordSalt() { return passwordhash::newSalt(); }

// The old values are copied into the NewUser before the assignment replaces the whole user. A
// field not listed here falls back to its AppUser default, and the business id becomes
// kBusinessId, so a new field that must survive has to pass through NewUser and _newUser too.
void _rebuildLegacyUser(AppUser &user, const std::optional<QString> &storedPassword) {
    user = _newUser({.id = user.id,
                     .mustChangePassword = true,
                     .name = user.name,
                     .password = storedPassword.value_or(initialLocalPassword()),
                     .permissions = user.permissions,
                     .role = user.role,
                     .username = user.username,
                     .cloudAuthUserId = user.cloudAuthUserId,
                     .cloudEmail = user.cloudEmail,
                     .cloudProvisioned = user.cloudProvisioned,
                     .isActive = user.isActive,
                     .linkedStaffId = user.linkedStaffId});
}

void _ensureDefaultOwner(StoreState &store) {
    // One user is enough to stop this, even an inactive one or one who is not an owner.
    if (!store.users.empty()) return;
    store.users.push_back(std::make_shared<AppUser>(_newUser({.id = QStringLiteral("user-owner"),
                                                              .mustChangePassword = true,
                                                              .name = QStringLiteral("İşletme Sahibi"),
                                                              .password = initialLocalPassword(),
                                                              .permissions = UserPermissionSet::all(),
                                                              .role = roles::owner,
                                                              .username = QStringLiteral("yonetici")})));
}
