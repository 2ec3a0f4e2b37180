#include "core/records/business.h"

UserPermissionSet UserPermissionSet::all() {
    UserPermissionSet set;
    for (int i = 0; i < kUserPermissionCount; ++i) set.items_.push_back(static_cast<UserPermission>(i));
    return set;
}

static_assert(EnumNames<UserPermission>::names.size() == kUserPermissionCount);

void AppUser::afterRead(recordjson::ReadContext &) {
    _readInLegacyForm = passwordHash.isEmpty() || passwordSalt.isEmpty();
    if (!_readInLegacyForm) return;
    // The old form stored none of these; the rebuilt user starts from them.
    businessId = QStringLiteral("vudi-vevev");
    mustChangePassword = true;
    lastLoginAt.reset();
}
