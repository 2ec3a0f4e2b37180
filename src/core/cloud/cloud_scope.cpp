// Which records take part in synchronisation and which of them the signed-in cloud user may read
// and write, from the role, the permission names and the linked staff member of his cloud context.

#include "core/cloud/cloud_scope.h"

#include <QHash>
#include <algorithm>
#include <vector>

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

// Whether the login may read (or write) the collection at all: the answer for every record of it but the record test.
bool collectionAllowed(const std::optional<CloudUserContext> &held, const QString &collection, bool write) {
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

// Whether the record rights of the login are those of whole collections.
bool rightsUnscoped(const CloudUserContext &context) {
    return context.role == roles::owner || context.permissions.contains(QLatin1String("staffManage"));
}

// A blank link is no link: it names no staff member's records.
std::optional<QString> linkedStaffOf(const CloudUserContext &context) {
    std::optional<QString> linkedStaff = context.linkedStaffId;
    if (linkedStaff && linkedStaff->trimmed().isEmpty()) linkedStaff.reset();
    return linkedStaff;
}

// An appointment as the record test reads it.
struct AppointmentScope {
    QString branchId;
    QString staffId;
};

// The record test past the collection's: `lookup` finds the branches of the login (branches()), a customer's
// branch (customerBranch(id), none without such a customer) and an appointment (appointment(id), likewise).
template <class Lookup>
bool recordAllowedWith(const std::optional<CloudUserContext> &held, const QString &collection,
                       const std::string *record, std::shared_ptr<void> &parserSlot, const Lookup &lookup) {
    if (!held) return true;
    const CloudUserContext &context = *held;
    if (rightsUnscoped(context)) return true;
    if (!record) return false;
    const CloudScopeRule *rule = cloudScopeByKey(collection);
    const RecordScope scope = rule ? rule->recordScope : RecordScope::none;
    if (scope == RecordScope::wholeCollection) return true;
    if (scope == RecordScope::none) return false;

    if (!parserSlot) parserSlot = std::make_shared<simdjson::dom::parser>();
    auto &parser = *static_cast<simdjson::dom::parser *>(parserSlot.get());
    const std::optional<ScopeFields> fields = scopeFields(parser, *record);
    if (!fields) return false;

    const std::optional<QString> linkedStaff = linkedStaffOf(context);
    const bool allStaff = context.permissions.contains(QLatin1String("appointmentsAllStaff"));
    const QStringList branches = lookup.branches();
    auto branchAllowed = [&](const std::optional<QString> &value) {
        QString branchId = value.value_or(QString()).trimmed();
        if (branchId.isEmpty()) branchId = QStringLiteral("branch-main");
        return branches.contains(branchId);
    };
    auto ownStaff = [&](const std::optional<QString> &staffId) {
        return linkedStaff && *linkedStaff == staffId.value_or(QString());
    };
    auto customerAllowed = [&](const std::optional<QString> &value) {
        const std::optional<QString> branch = lookup.customerBranch(value.value_or(QString()));
        return branch && branchAllowed(*branch);
    };
    auto appointmentAllowed = [&](const std::optional<QString> &value) {
        const std::optional<AppointmentScope> appointment = lookup.appointment(value.value_or(QString()));
        return appointment && branchAllowed(appointment->branchId) &&
               (allStaff || (linkedStaff && *linkedStaff == appointment->staffId));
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

// The backend's list when the context names it, so that both sides read the same records; else the linked staff
// member's branches as this device knows them.
QStringList loginBranches(const CloudUserContext &context, const StoreState &store) {
    return context.branchIds ? *context.branchIds : linkedStaffBranchIds(store, linkedStaffOf(context));
}

// The host's records read where they stand (the first record of an id, as the lists hold them).
struct LiveLookup {
    const CloudUserContext &context;
    const StoreState &store;
    QStringList branches() const { return loginBranches(context, store); }
    std::optional<QString> customerBranch(const QString &id) const {
        for (const auto &customer : store.customers)
            if (customer->id == id) return customer->branchId;
        return std::nullopt;
    }
    std::optional<AppointmentScope> appointment(const QString &id) const {
        for (const auto &appointment : store.appointments)
            if (appointment->id == id) return AppointmentScope{appointment->branchId, appointment->staffId};
        return std::nullopt;
    }
};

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
    return collectionAllowed(userContext(), collection, write);
}

bool CloudSyncHost::recordAllowed(const QString &collection, const std::string *record, bool write) const {
    if (!entityAllowed(collection, write)) return false;
    const std::optional<CloudUserContext> &held = userContext();
    if (!held) return true;
    return recordAllowedWith(held, collection, record, recordParser_, LiveLookup{*held, records()});
}

// ---- The rights as a value

// What the record test reads of other records, copied in list order.
struct CloudRights::Records {
    QStringList branches;
    std::vector<std::pair<QString, QString>> customers;  // id, branch
    std::vector<std::pair<QString, AppointmentScope>> appointments;
};

namespace {

// The copied records by id (the first of an id, as a walk of the list finds it), made by the thread that asks.
struct CopiedIndexes {
    QHash<QString, qsizetype> customers;
    QHash<QString, qsizetype> appointments;
};

struct CopiedLookup {
    const CloudRights::Records &records;
    const CopiedIndexes &indexes;
    QStringList branches() const { return records.branches; }
    std::optional<QString> customerBranch(const QString &id) const {
        const auto at = indexes.customers.constFind(id);
        if (at == indexes.customers.cend()) return std::nullopt;
        return records.customers[std::size_t(*at)].second;
    }
    std::optional<AppointmentScope> appointment(const QString &id) const {
        const auto at = indexes.appointments.constFind(id);
        if (at == indexes.appointments.cend()) return std::nullopt;
        return records.appointments[std::size_t(*at)].second;
    }
};

template <class Entry>
QHash<QString, qsizetype> firstById(const std::vector<Entry> &entries) {
    QHash<QString, qsizetype> index;
    index.reserve(qsizetype(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!index.contains(entries[i].first)) index.insert(entries[i].first, qsizetype(i));
    return index;
}

}  // namespace

CloudRights cloudRightsOf(const CloudSyncHost &host) {
    CloudRights rights;
    rights.context_ = host.userContext();
    if (!rights.context_ || rightsUnscoped(*rights.context_)) return rights;
    const StoreState &store = host.records();
    auto records = std::make_shared<CloudRights::Records>();
    records->branches = loginBranches(*rights.context_, store);
    records->customers.reserve(store.customers.size());
    for (const auto &customer : store.customers) records->customers.emplace_back(customer->id, customer->branchId);
    records->appointments.reserve(store.appointments.size());
    for (const auto &appointment : store.appointments)
        records->appointments.emplace_back(appointment->id,
                                           AppointmentScope{appointment->branchId, appointment->staffId});
    rights.records_ = std::move(records);
    return rights;
}

bool CloudRights::entityAllowed(const QString &collection, bool write) const {
    return collectionAllowed(context_, collection, write);
}

bool CloudRights::recordAllowed(const QString &collection, const std::string *record, bool write) const {
    if (!entityAllowed(collection, write)) return false;
    // No copied records: no context, or rights of whole collections.
    if (!records_) return true;
    if (!scratch_.indexes)
        scratch_.indexes = std::make_shared<CopiedIndexes>(
            CopiedIndexes{firstById(records_->customers), firstById(records_->appointments)});
    const auto &indexes = *static_cast<const CopiedIndexes *>(scratch_.indexes.get());
    return recordAllowedWith(context_, collection, record, scratch_.parser, CopiedLookup{*records_, indexes});
}
