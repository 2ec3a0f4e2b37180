#include "core/persistence/veterinary_repairs.h"

#include "core/persistence/json_value.h"
#include "core/store/app_store.h"

namespace {

// A stored field as the record reader sees it: the last of repeated keys counts.
JsonValue storedField(const JsonValue &element, std::string_view key) {
    JsonValue found;
    if (element.isObject())
        for (auto field : element.object())
            if (field.key == key) found = JsonValue(field.value);
    return found;
}

QString storedText(const JsonValue &element, std::string_view key, const QString &fallback) {
    return jsonread::stringValue(storedField(element, key), fallback);
}

}  // namespace

ClinicalRecordOwners::ClinicalRecordOwners(const AppStore &store) {
    firstByIdAndBranch_.reserve(static_cast<qsizetype>(store.customers.size()));
    for (const auto &customer : store.customers) {
        const auto key = std::pair(customer->id, customer->branchId);
        if (!firstByIdAndBranch_.contains(key)) firstByIdAndBranch_.insert(key, customer.get());
    }
}

bool ClinicalRecordOwners::hasOwner(const JsonValue &element) const {
    if (!element.isObject()) return false;  // reads as an empty object: no pet
    const QString petProfileId = storedText(element, "petProfileId", QString());
    if (petProfileId.isEmpty()) return false;
    const QString branchId = storedText(element, "branchId", QStringLiteral("branch-main"));
    const QString customerId = storedText(element, "customerId", QString());
    const Customer *customer = firstByIdAndBranch_.value(std::pair(customerId, branchId));
    if (!customer) return false;
    for (const CustomerLinkedProfile &profile : customer->linkedProfiles)
        if (profile.id == petProfileId && profile.profileType == QLatin1String("pet")) return true;
    return false;
}

bool clinicalRecordHasOwner(const AppStore &store, const JsonValue &element) {
    return ClinicalRecordOwners(store).hasOwner(element);
}

bool isDerivedVitalRecord(const JsonValue &element) {
    return jsonread::enumValue(storedField(element, "source"), VeterinaryVitalSource::manual) ==
           VeterinaryVitalSource::hospitalization;
}
