#include "core/persistence/veterinary_repairs.h"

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

bool ClinicalRecordOwners::hasOwner(const JsonValue &element) const {
    if (!element.isObject()) return false;  // reads as an empty object: no pet
    // One pass over the stored keys; the last of repeated keys counts, as for the reader.
    std::string_view petProfileId, customerId, branchId = "branch-main";
    for (auto field : element.object()) {
        const JsonValue value(field.value);
        if (field.key == "petProfileId")
            petProfileId = value.isString() ? value.stringView() : std::string_view();
        else if (field.key == "customerId")
            customerId = value.isString() ? value.stringView() : std::string_view();
        else if (field.key == "branchId")
            branchId = value.isString() ? value.stringView() : std::string_view("branch-main");
    }
    if (petProfileId.empty()) return false;
    thread_local std::string key;  // one buffer per reading thread: a lookup allocates nothing
    makeOwnerKey(key, customerId, branchId, petProfileId);
    return pets_.contains(key);
}

bool clinicalRecordHasOwner(const StoreState &store, const JsonValue &element) {
    return ClinicalRecordOwners(store).hasOwner(element);
}

bool isDerivedVitalRecord(const JsonValue &element) {
    return jsonread::enumValue(storedField(element, "source"), VeterinaryVitalSource::manual) ==
           VeterinaryVitalSource::hospitalization;
}
