// The business's cloud users merged into the local ones, through the host.

#include "core/cloud/cloud_users_merge.h"

#include <QByteArray>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/user_records.h"
#include "core/platform/platform.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"

namespace {

// A password nobody types: users made from cloud profiles sign in through the cloud.
QString placeholderPassword() {
    QByteArray bytes(18, Qt::Uninitialized);
    for (char &byte : bytes) byte = static_cast<char>(platform::secureRandomBelow(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding).left(8));
}

}  // namespace

std::shared_ptr<AppUser> localUserForCloud(const std::vector<std::shared_ptr<AppUser>> &users, const QString &appUserId,
                                           const QString &email) {
    const QString wanted = simpleLower(email);
    for (const auto &user : users)
        if (user->id == appUserId || (!wanted.isEmpty() && simpleLower(user->cloudEmail) == wanted)) return user;
    return nullptr;
}

UserPermissionSet permissionsFromCloud(const QStringList &names, const QString &role) {
    UserPermissionSet named;
    for (const QString &name : names)
        if (const auto permission = permissionByName(name)) named.insert(*permission);
    return normalizePermissions(named, role);
}

QCoro::Task<> CloudSyncEngine::refreshUsers() {
    CloudSyncHost &host = *host_;
    if (!host.connected()) co_return;
    const std::shared_ptr<const CloudSyncEngine::UserHolds> holds = userHolds();
    const std::uint64_t readAt = holds->tick;
    const std::vector<CloudBusinessUser> profiles = co_await cloud_.listBusinessUsers();
    std::vector<std::shared_ptr<AppUser>> &users = host.users();
    for (const CloudBusinessUser &profile : profiles) {
        std::shared_ptr<AppUser> user = localUserForCloud(users, profile.appUserId, profile.email);
        // The profile read may be older than what this device is sending or just sent for the user.
        if (user && holds->keeps(user->id, readAt)) continue;
        const bool created = !user;
        if (created) {
            NewUser fields;
            fields.id = profile.appUserId.isEmpty() ? host.nextId("user") : profile.appUserId;
            fields.name = profile.displayName.isEmpty() ? profile.email : profile.displayName;
            fields.username = profile.email.contains(QLatin1Char('@')) ? profile.email.section(QLatin1Char('@'), 0, 0)
                                                                       : profile.email;
            fields.password = placeholderPassword();
            fields.role = profile.role;
            fields.linkedStaffId = profile.linkedStaffId;
            fields.mustChangePassword = profile.mustChangePassword;
            fields.isActive = profile.isActive;
            user = std::make_shared<AppUser>(_newUser(fields));
        }
        if (!profile.displayName.isEmpty()) user->name = profile.displayName;
        user->role = profile.role;
        user->linkedStaffId = profile.linkedStaffId;
        user->cloudEmail = profile.email;
        user->cloudAuthUserId = profile.authUserId;
        user->cloudProvisioned = true;
        user->isActive = profile.isActive;
        user->mustChangePassword = profile.mustChangePassword;
        // The backend keeps no sign-in time of its own: an empty or older one never hides a sign-in that
        // this device saw.
        if (profile.lastLoginAt && (!user->lastLoginAt || *user->lastLoginAt < *profile.lastLoginAt))
            user->lastLoginAt = profile.lastLoginAt;
        user->permissions = permissionsFromCloud(profile.permissions, profile.role);
        if (created) users.push_back(user);
    }
    for (const auto &user : users)
        if (!user->cloudProvisioned && !holds->keeps(user->id, readAt)) user->isActive = false;
    // Changed in place without a batch: their texts are made again.
    host.dropKeptTexts(StoreChange::of({Collection::users}));
}
