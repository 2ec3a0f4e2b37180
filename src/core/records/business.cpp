#include "core/records/business.h"

#include "core/persistence/json_value.h"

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

namespace businessfields {

void readBranchIds(QStringList &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (value.isArray())
        for (auto element : value.array()) member.append(jsonread::textForm(JsonValue(element)));
    if (member.isEmpty()) member.append(QStringLiteral("branch-main"));
}

void readPermissions(UserPermissionSet &member, const JsonValue &value, recordjson::ReadContext &) {
    member.clear();
    if (!value.isArray()) return;
    for (auto element : value.array()) {
        const JsonValue entry(element);
        // Only a text can equal a name; the text form of anything else never does.
        if (!entry.isString()) continue;
        if (const auto permission = enumFromName<UserPermission>(entry.stringView())) member.insert(*permission);
    }
}

}  // namespace businessfields
