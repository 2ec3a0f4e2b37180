#include "core/persistence/veterinary_repairs.h"

#include <optional>

#include "core/persistence/json_value.h"
#include "core/persistence/store_state.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"

namespace {

// A stored field as the record reader sees it: the last of repeated keys counts.
JsonValue storedField(const JsonValue &element, std::string_view key) {
    JsonValue found;
    if (element.isObject())
        for (auto field : element.object())
            if (field.key == key) found = JsonValue(field.value);
    return found;
}

}  // namespace

namespace {

void makeOwnerKey(std::string &key, std::string_view customerId, std::string_view branchId, std::string_view petId) {
    key.assign(customerId);
    key.push_back('\0');
    key.append(branchId);
    key.push_back('\0');
    key.append(petId);
}

}  // namespace

ClinicalRecordOwners::ClinicalRecordOwners(const StoreState &store) {
    for (const auto &customer : store.customers) {
        const std::string id = customer->id.toStdString();
        const std::string branchId = customer->branchId.toStdString();
        for (const CustomerLinkedProfile &profile : customer->linkedProfiles) {
            if (profile.profileType != QLatin1String("pet")) continue;
            std::string key;
            makeOwnerKey(key, id, branchId, profile.id.toStdString());
            pets_.insert(std::move(key));
        }
    }
}

namespace {

// The owner fields of a stored clinical record, in one pass over its keys; the last of repeated keys counts, as
// for the reader. None without a pet.
struct StoredOwner {
    std::string_view petProfileId, customerId, branchId = "branch-main";
};
std::optional<StoredOwner> storedOwner(const JsonValue &element) {
    if (!element.isObject()) return std::nullopt;  // reads as an empty object: no pet
    StoredOwner owner;
    for (auto field : element.object()) {
        const JsonValue value(field.value);
        if (field.key == "petProfileId")
            owner.petProfileId = value.isString() ? value.stringView() : std::string_view();
        else if (field.key == "customerId")
            owner.customerId = value.isString() ? value.stringView() : std::string_view();
        else if (field.key == "branchId")
            owner.branchId = value.isString() ? value.stringView() : std::string_view("branch-main");
    }
    if (owner.petProfileId.empty()) return std::nullopt;
    return owner;
}

}  // namespace

bool ClinicalRecordOwners::hasOwner(const JsonValue &element) const {
    thread_local std::string key;  // one buffer per reading thread: a lookup allocates nothing
    return ownerKey(element, key) && pets_.contains(key);
}

bool ClinicalRecordOwners::ownerKey(const JsonValue &element, std::string &key) {
    const std::optional<StoredOwner> owner = storedOwner(element);
    if (!owner) return false;
    makeOwnerKey(key, owner->customerId, owner->branchId, owner->petProfileId);
    return true;
}

bool clinicalRecordHasOwner(const StoreState &store, const JsonValue &element) {
    const std::optional<StoredOwner> owner = storedOwner(element);
    if (!owner) return false;
    // A few records against the customers: one pass, no index.
    auto text = [](std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); };
    const QString customerId = text(owner->customerId);
    const QString branchId = text(owner->branchId);
    const QString petId = text(owner->petProfileId);
    for (const auto &customer : store.customers) {
        if (customer->id != customerId || customer->branchId != branchId) continue;
        for (const CustomerLinkedProfile &profile : customer->linkedProfiles)
            if (profile.profileType == QLatin1String("pet") && profile.id == petId) return true;
    }
    return false;
}

bool isDerivedVitalRecord(const JsonValue &element) {
    return jsonread::enumValue(storedField(element, "source"), VeterinaryVitalSource::manual) ==
           VeterinaryVitalSource::hospitalization;
}
