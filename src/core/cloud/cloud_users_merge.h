#pragma once

// The business's cloud users as they meet the local ones: the merge itself is the engine's (refreshUsers,
// cloud_users_merge.cpp); these find a cloud identity's local user and read a profile's rights.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/records/business.h"

// The first local user with the cloud identity's app user id or, when the e-mail is not empty, its cloud e-mail
// (compared without regard to case); null when none.
std::shared_ptr<AppUser> localUserForCloud(const std::vector<std::shared_ptr<AppUser>> &users, const QString &appUserId,
                                           const QString &email);
// The permission names a cloud profile holds, unknown names dropped, normalised for the role.
UserPermissionSet permissionsFromCloud(const QStringList &names, const QString &role);
