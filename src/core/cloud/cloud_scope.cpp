// Which records take part in synchronisation and which of them the signed-in cloud user may read
// and write, from the role, the permission names and the linked staff member of his cloud context.

#include "core/cloud/cloud_scope.h"

#include <algorithm>

#include "core/cloud/cloud_sync_host.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/json_value.h"
#include "core/persistence/store_state.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"

namespace {

const QString kMainBranchId = QStringLiteral("branch-main");

bool holds(const QStringList &permissions, std::string_view name) {
    return permissions.contains(QLatin1StringView(name.data(), qsizetype(name.size())));
}

// The few fields of a record that the record test looks at.
struct ScopeFields {
    QString id;
    std::optional<QString> branchId, staffId, customerId, appointmentId, fromBranchId, toBranchId;
    std::optional<QStringList> branchIds;  // present only when "branchIds" is a list
};

std::optional<QString> textField(simdjson::dom::object object, const char *key) {
    simdjson::dom::element value;
    if (object.at_key(key).get(value) || value.is_null()) return std::nullopt;
    return jsonread::textForm(JsonValue(value));
}

std::optional<ScopeFields> scopeFields(simdjson::dom::parser &parser, const std::string &text) {
    simdjson::dom::element root;
    if (parser.parse(text).get(root) || !root.is_object()) return std::nullopt;
    const simdjson::dom::object object = root.get_object().value_unsafe();
    ScopeFields fields;
    fields.id = textField(object, "id").value_or(QString());
    fields.branchId = textField(object, "branchId");
    fields.staffId = textField(object, "staffId");
    fields.customerId = textField(object, "customerId");
    fields.appointmentId = textField(object, "appointmentId");
    fields.fromBranchId = textField(object, "fromBranchId");
    fields.toBranchId = textField(object, "toBranchId");
    simdjson::dom::element list;
    if (!object.at_key("branchIds").get(list) && list.is_array()) {
        QStringList ids;
        const simdjson::dom::array elements = list.get_array().value_unsafe();
        for (simdjson::dom::element element : elements) ids.append(jsonread::textForm(JsonValue(element)));
        fields.branchIds = ids;
    }
    return fields;
}

}  // namespace

QStringList linkedStaffBranchIds(const StoreState &store, const std::optional<QString> &linkedStaffId) {
    if (!linkedStaffId || linkedStaffId->trimmed().isEmpty()) return {kMainBranchId};
    for (const auto &member : store.staff)
        if (member->id == *linkedStaffId)
            return member->branchIds.isEmpty() ? QStringList{kMainBranchId} : member->branchIds;
    // A staff member deleted or never seen: no branch, never the main one by default.
    return {};
}

bool CloudSyncHost::entityAllowed(const QString &collection, bool write) const {
    const std::optional<CloudUserContext> &held = userContext();
    if (!held) return true;
    const CloudUserContext &context = *held;
    if (context.role == roles::owner) return true;
    const CloudScopeRule *rule = cloudScopeByKey(collection);
    if (!rule) return false;
    const QStringList &p = context.permissions;
    if (write) return !rule->writePermission.empty() && holds(p, rule->writePermission);
    return std::any_of(rule->readPermissions.begin(), rule->readPermissions.end(),
                       [&p](std::string_view name) { return holds(p, name); });
}

bool CloudSyncHost::recordAllowed(const QString &collection, const std::string *record, bool write) const {
    if (!entityAllowed(collection, write)) return false;
    const std::optional<CloudUserContext> &held = userContext();
    if (!held) return true;
    const CloudUserContext &context = *held;
    if (context.role == roles::owner || context.permissions.contains(QLatin1String("staffManage"))) return true;
    if (!record) return false;
    const CloudScopeRule *rule = cloudScopeByKey(collection);
    const RecordScope scope = rule ? rule->recordScope : RecordScope::none;
    if (scope == RecordScope::wholeCollection) return true;
    if (scope == RecordScope::none) return false;

    if (!recordParser_) recordParser_ = std::make_shared<simdjson::dom::parser>();
    auto &parser = *static_cast<simdjson::dom::parser *>(recordParser_.get());
    const std::optional<ScopeFields> fields = scopeFields(parser, *record);
    if (!fields) return false;

    // A blank link is no link: it names no staff member's records.
    std::optional<QString> linkedStaff = context.linkedStaffId;
    if (linkedStaff && linkedStaff->trimmed().isEmpty()) linkedStaff.reset();
    const bool allStaff = context.permissions.contains(QLatin1String("appointmentsAllStaff"));
    // The backend's list when the context names it, so that both sides read the same records; else the
    // linked staff member's branches as this device knows them.
    const QStringList branches = context.branchIds ? *context.branchIds : linkedStaffBranchIds(records(), linkedStaff);
    auto branchAllowed = [&](const std::optional<QString> &value) {
        QString branchId = value.value_or(QString()).trimmed();
        if (branchId.isEmpty()) branchId = QStringLiteral("branch-main");
        return branches.contains(branchId);
    };
    auto ownStaff = [&](const std::optional<QString> &staffId) {
        return linkedStaff && *linkedStaff == staffId.value_or(QString());
    };
    auto customerAllowed = [&](const std::optional<QString> &value) {
        const QString id = value.value_or(QString());
        for (const auto &customer : records().customers)
            if (customer->id == id) return branchAllowed(customer->branchId);
        return false;
    };
    auto appointmentAllowed = [&](const std::optional<QString> &value) {
        const QString id = value.value_or(QString());
        for (const auto &appointment : records().appointments)
            if (appointment->id == id)
                return branchAllowed(appointment->branchId) &&
                       (allStaff || (linkedStaff && *linkedStaff == appointment->staffId));
        return false;
    };

    switch (scope) {
        case RecordScope::branchItself:
            return branchAllowed(fields->id);
        case RecordScope::staffMember:
            if (linkedStaff && fields->id == *linkedStaff) return true;
            if (fields->branchIds && !fields->branchIds->isEmpty()) {
                for (const QString &id : *fields->branchIds)
                    if (branchAllowed(id)) return true;
                return false;
            }
            return branchAllowed(QStringLiteral("branch-main"));
        case RecordScope::branchField:
            return branchAllowed(fields->branchId);
        case RecordScope::veterinary:
            return branchAllowed(fields->branchId) && (allStaff || ownStaff(fields->staffId));
        case RecordScope::staffLedger:
            return branchAllowed(fields->branchId) && (context.role != roles::staff || ownStaff(fields->staffId));
        case RecordScope::viaCustomer:
            return customerAllowed(fields->customerId);
        case RecordScope::reminderLog:
            return appointmentAllowed(fields->appointmentId) || customerAllowed(fields->customerId);
        case RecordScope::stockTransfer:
            return branchAllowed(fields->fromBranchId) || branchAllowed(fields->toBranchId);
        case RecordScope::none:
        case RecordScope::wholeCollection:
            break;
    }
    return false;
}
