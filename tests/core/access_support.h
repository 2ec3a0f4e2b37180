#pragma once

// Small helpers for the session, user and branch tests: users added straight to the list and a
// session that passes the verified-session test.

#include <memory>
#include <optional>

#include "core/records/business.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"

namespace accesstest {

inline std::shared_ptr<AppUser> addUser(AppStore &store, const QString &id, const QString &role,
                                        UserPermissionSet permissions = {},
                                        std::optional<QString> linkedStaffId = std::nullopt) {
    auto user = std::make_shared<AppUser>();
    user->id = id;
    user->name = id;
    user->username = id;
    user->role = role;
    user->permissions = std::move(permissions);
    user->linkedStaffId = std::move(linkedStaffId);
    store.users.push_back(user);
    return user;
}

// Signed in as the user with this id: the flag, the id and matching contexts on both sides.
inline void signIn(AppStore &store, const QString &userId) {
    store.signedIn = true;
    store.currentUserId = userId;
    CloudUserContext context;
    context.business.id = QStringLiteral("business-1");
    context.appUserId = userId;
    store._cloudUserContext = context;
    store.setCloudClientContextForTesting(context);
}

inline std::shared_ptr<StaffMember> addStaff(AppStore &store, const QString &id, QStringList branchIds) {
    auto member = std::make_shared<StaffMember>();
    member->id = id;
    member->branchIds = std::move(branchIds);
    store.staff.push_back(member);
    return member;
}

inline std::shared_ptr<BusinessBranch> addBranch(AppStore &store, const QString &id, bool isActive = true,
                                                 bool isDefault = false) {
    auto branch = std::make_shared<BusinessBranch>();
    branch->id = id;
    branch->name = id;
    branch->isActive = isActive;
    branch->isDefault = isDefault;
    store.branches.push_back(branch);
    return branch;
}

// The sample clinic with its branches, its owner signed in past the first sign-in's change of password.
inline void signInToSampleClinic(AppStore &store) {
    store._seed();
    _ensureBranchFoundation(store);
    for (const auto &user : store.users) user->mustChangePassword = false;
    signIn(store, QStringLiteral("user-owner"));
}

}  // namespace accesstest
