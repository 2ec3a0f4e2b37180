#pragma once

// The one way the clinical record kinds (examinations, prescriptions, vaccinations, vital records, lab results,
// imaging, hospital stays, surgeries) are added, updated and archived. The checks run in the same order for
// every kind: permission, listed, the record's business, branch, owner and pet, the patient scope, the kind's
// field rules, the staff member and then the kind's rules that follow the staff; the first refusal wins and
// nothing changes. A change is announced once. A kind gives only its own rules and texts (see ClinicalKind).

#include <QString>
#include <concepts>
#include <optional>
#include <string_view>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/edit_merge.h"
#include "core/records/local_date_time.h"
#include "core/records/veterinary.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"

// The patient scope every clinical add and update runs: an owner of this business and of the branch the
// operation works in (none: the current branch), which must be the current one and open to the user, and an
// active pet of that owner.
std::optional<QString> _validateVeterinaryPatientScope(const StoreFace &store, const Customer &owner,
                                                       const CustomerLinkedProfile &pet,
                                                       const std::optional<QString> &expectedBranchId = std::nullopt);
// The staff member chosen for a clinical record: a blank id passes; the member must exist, be active in the
// current branch and be one the user may work for (else `notForUser`).
std::optional<QString> _validateClinicalStaff(const StoreFace &store, const QString &staffId,
                                              const QString &notForUser);
// A record of this business and of the current branch, open to the signed-in user; the first checks of the
// archive operation.
bool clinicalRecordOfCurrentBranch(const StoreFace &store, const VeterinaryClinicalRecord &record);
// The signed-in user as a clinical record names its creator: his trimmed name, else his username; empty when
// nobody is signed in.
QString clinicalCreatorName(const StoreFace &store);
// The creator fields of a new clinical record: the signed-in user's id and trimmed name, else his username.
void setClinicalCreator(const StoreFace &store, VeterinaryClinicalRecord &record);

// The texts a kind refuses with; the patient scope and the staff member's state have shared texts.
struct ClinicalTexts {
    const char *addRight;      // no permission to add
    const char *updateRight;   // … to update
    const char *archiveRight;  // … to archive or restore
    const char *notFound;      // the record is not listed
    const char *mismatch;      // the record is not of this business, branch, owner and pet
    const char *notOfBranch;   // archive: the record is not of the current branch
    const char *staffOnAdd;    // the chosen staff member is not one the user may work for
    const char *staffOnUpdate;
};

// What a kind gives. Optional members, used when present:
//   static QString staffIdOf(const StoreFace &, const Form &): the staff id to check and store (default: the
//     form's staffId, trimmed);
//   static std::optional<QString> afterStaffRefusal(const StoreFace &, const Customer &, const CustomerLinkedProfile &,
//     const Form &, const Record *existing): rules checked after the staff member;
//   static std::optional<QString> archiveRefusal(const Record &, bool archived): a state that may not be archived.
template <class K>
concept ClinicalKind = requires(AppStore &store, const StoreFace &cstore, const Customer &owner,
                                const CustomerLinkedProfile &pet, const typename K::Form &form,
                                typename K::Record &record, StoreChange &change) {
    { K::collection } -> std::convertible_to<Collection>;
    { K::permission } -> std::convertible_to<UserPermission>;
    { K::idPrefix } -> std::convertible_to<std::string_view>;
    { K::texts } -> std::convertible_to<ClinicalTexts>;
    { K::list(store) } -> std::same_as<RecordList<typename K::Record> &>;
    // Field rules, after the patient scope and before the staff member; `existing` is null when adding.
    { K::fieldRefusal(cstore, owner, pet, form, &record) } -> std::same_as<std::optional<QString>>;
    // Writes the form's own fields (the shared code writes scope, staff, creator and times); a step that changes
    // other records names them in `change`.
    K::write(store, record, form, /*isNew*/ true, change);
};

namespace clinical {

template <ClinicalKind K>
QString staffIdOf(const StoreFace &store, const typename K::Form &form) {
    if constexpr (requires { K::staffIdOf(store, form); })
        return K::staffIdOf(store, form);
    else
        return form.staffId.trimmed();
}

template <ClinicalKind K>
std::optional<QString> staffAndLaterRefusal(const StoreFace &store, const Customer &owner,
                                            const CustomerLinkedProfile &pet, const typename K::Form &form,
                                            const typename K::Record *existing, const QString &staffId) {
    const char *notForUser = existing ? K::texts.staffOnUpdate : K::texts.staffOnAdd;
    if (auto refusal = _validateClinicalStaff(store, staffId, QString::fromUtf8(notForUser))) return refusal;
    if constexpr (requires { K::afterStaffRefusal(store, owner, pet, form, existing); })
        return K::afterStaffRefusal(store, owner, pet, form, existing);
    return std::nullopt;
}

}  // namespace clinical

template <ClinicalKind K>
std::optional<QString> addClinicalRecord(AppStore &store, const Customer &owner, const CustomerLinkedProfile &pet,
                                         const typename K::Form &form) {
    if (!store.hasPermission(K::permission)) return QString::fromUtf8(K::texts.addRight);
    if (auto refusal = _validateVeterinaryPatientScope(store, owner, pet)) return refusal;
    if (auto refusal = K::fieldRefusal(store, owner, pet, form, nullptr)) return refusal;
    const QString staffId = clinical::staffIdOf<K>(store, form);
    if (auto refusal = clinical::staffAndLaterRefusal<K>(store, owner, pet, form, nullptr, staffId)) return refusal;

    auto record = std::make_shared<typename K::Record>();
    record->id = store.nextId(K::idPrefix);
    record->businessId = AppStore::kBusinessId;
    record->branchId = store.currentBranchId;
    record->customerId = owner.id;
    record->petProfileId = pet.id;
    record->staffId = staffId;
    record->isArchived = false;
    setClinicalCreator(store, *record);
    record->createdAt = record->updatedAt = LocalDateTime::now();
    StoreChange change = StoreChange::record(K::collection, record->id);
    K::write(store, *record, form, true, change);
    K::list(store).push_back(record);
    store.notifyListeners(change);
    return std::nullopt;
}

// With `edit` (the record as its editor opened it), only what the form changed is put onto the record as it
// stands; a field another desk changed meanwhile refuses with kEditConflictText until the user agreed to replace
// it. A kind whose write moves other records (a surgery's stock) is one field as a whole.
template <ClinicalKind K>
std::optional<QString> updateClinicalRecord(AppStore &store, typename K::Record &record, const Customer &owner,
                                            const CustomerLinkedProfile &pet, const typename K::Form &form,
                                            OpenedRecord<typename K::Record> *edit = nullptr) {
    if (!store.hasPermission(K::permission)) return QString::fromUtf8(K::texts.updateRight);
    if (!AppStore::isListed(K::list(store), record)) return QString::fromUtf8(K::texts.notFound);
    if (record.businessId != AppStore::kBusinessId || record.branchId != store.currentBranchId ||
        record.customerId != owner.id || record.petProfileId != pet.id)
        return QString::fromUtf8(K::texts.mismatch);
    if (auto refusal = _validateVeterinaryPatientScope(store, owner, pet, record.branchId)) return refusal;
    if (auto refusal = K::fieldRefusal(store, owner, pet, form, &record)) return refusal;
    const QString staffId = clinical::staffIdOf<K>(store, form);
    if (auto refusal = clinical::staffAndLaterRefusal<K>(store, owner, pet, form, &record, staffId)) return refusal;

    StoreChange change = StoreChange::record(K::collection, record.id);
    const auto write = [&](typename K::Record &written) {
        K::write(store, written, form, false, change);
        written.staffId = staffId;
        written.updatedAt = LocalDateTime::now();
    };
    if constexpr (requires { K::writesOtherRecords; }) {
        if (edit && !edit->agreed.contains(kWholeRecord) && !editmerge::sameValue(edit->opened, record)) {
            edit->conflicts = {kWholeRecord};
            return kEditConflictText;
        }
        write(record);
    } else if (auto refusal = putEdit(record, edit, write)) {
        return refusal;
    }
    store.notifyListeners(change);
    return std::nullopt;
}

// Archives (true) or restores (false) the record; setting the flag it already has is no error.
template <ClinicalKind K>
std::optional<QString> setClinicalRecordArchived(AppStore &store, typename K::Record &record, bool archived) {
    if (!store.hasPermission(K::permission)) return QString::fromUtf8(K::texts.archiveRight);
    if (!AppStore::isListed(K::list(store), record)) return QString::fromUtf8(K::texts.notFound);
    if (!clinicalRecordOfCurrentBranch(store, record)) return QString::fromUtf8(K::texts.notOfBranch);
    if constexpr (requires { K::archiveRefusal(record, archived); })
        if (auto refusal = K::archiveRefusal(record, archived)) return refusal;

    record.isArchived = archived;
    record.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(K::collection, record.id));
    return std::nullopt;
}
