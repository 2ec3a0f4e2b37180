#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/records/business.h"

// The four known roles. Role texts are compared exactly: no trimming, case-sensitive.
namespace roles {
inline const QString owner = QStringLiteral("İşletme sahibi");
inline const QString manager = QStringLiteral("Yönetici");
inline const QString reception = QStringLiteral("Resepsiyon");
inline const QString staff = QStringLiteral("Personel");
}  // namespace roles

// Does the set grant the permission, by holding it or one that implies it (one step only).
bool permissionGranted(const UserPermissionSet &set, UserPermission permission);

// The set a user of the role really holds: implied View permissions added, the owner's full set, the
// manager's fixed additions. The argument is not changed.
UserPermissionSet normalizePermissions(const UserPermissionSet &set, const QString &role);

// The template of a role; any unknown role gets the staff template.
UserPermissionSet defaultPermissionsForRole(const QString &role);

// The set after one switch of a permission editor: switching a View off takes its dependants with it.
UserPermissionSet permissionsAfterToggle(const UserPermissionSet &set, UserPermission permission, bool enabled,
                                         const QString &role);

// A stored or received permission name, trimmed and compared exactly.
std::optional<UserPermission> permissionByName(const QString &name);

// The Turkish title of a permission's checkbox in the account dialogs.
QString permissionLabel(UserPermission permission);

struct PermissionGroup {
    QString title;
    std::vector<UserPermission> permissions;  // in declaration order
};
// The account dialogs' headings: the groups in the order of their first permissions, built afresh each call.
std::vector<PermissionGroup> permissionGroups();
