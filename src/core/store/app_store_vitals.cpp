/*
 * Gives the shared clinical templates what they need to add, edit and archive hand-entered vital
 * records, and builds a pet's vital history. VitalKind carries the list, permission, texts, checks
 * and field writes; the public functions add the rules that belong to vitals alone, above all that
 * a record from a hospital stay can be neither edited nor archived. The history joins the stored
 * records with temporary ones that fromCareEntry makes on each call, so changes to those readings
 * have to be made on the stay's care entries.
 */
#include "core/store/app_store_vitals.h"

#include <algorithm>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/permissions.h"
#include "core/rules/record_ids.h"
#include "core/rules/vital_rules.h"
#include "core/store/app_store_clinical.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_veterinary.h"

namespace {

// The same sentence stands in VitalKind::texts.notFound; change both together to keep the wording
// alike.
const QString kManualOnlyEdit = QStringLiteral("Yalnız manuel vital ölçüm kayıtları düzenlenebilir.");
const QString kManualOnlyArchive = QStringLiteral("Yalnız manuel vital ölçüm kayıtları arşivlenebilir.");

// Takes only the four measured values; the time of recording goes to the rule separately and the
// notes are not checked.
VitalReadings readingsOf(const VitalForm &form) {
    return {.temperatureC = form.temperatureC,
            .heartRateBpm = form.heartRateBpm,
            .respiratoryRateBpm = form.respiratoryRateBpm,
            .weightKg = form.weightKg};
}

// The compile-time description of this kind: addClinicalRecord, updateClinicalRecord and
// setClinicalRecordArchived are instantiated with it, and the static_assert below stops the build
// when a required member is missing.
struct VitalKind {
    using Record = VeterinaryVitalRecord;
    using Form = VitalForm;
    static constexpr Collection collection = Collection::veterinaryVitalRecords;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-vital";
    static constexpr ClinicalTexts texts{
        .addRight = "Vital ölçüm kaydı oluşturma yetkiniz yok.",
        .updateRight = "Vital ölçüm kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Vital ölçüm kaydını arşivleme yetkiniz yok.",
        .notFound = "Yalnız manuel vital ölçüm kayıtları düzenlenebilir.",
        .mismatch = "Vital ölçüm kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu vital ölçüm kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için vital ölçüm kaydı oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için vital ölçüm kaydını düzenleme yetkiniz yok.",
    };

    static RecordList<Record> &list(AppStore &store) { return store.veterinaryVitalRecords; }

    // The form has no staff field, so the signed-in user alone decides whose record it becomes.
    static QString staffIdOf(const StoreFace &store, const Form &) { return _effectiveVeterinaryVitalStaffId(store); }

    static std::optional<QString> fieldRefusal(const StoreFace &, const Customer &, const CustomerLinkedProfile &,
                                               const Form &form, const Record *) {
        // The stored record is not consulted, so an edit has to pass the same measurement check as
        // a new entry.
        return vitalMeasurementRefusal(form.recordedAt, LocalDateTime::now(), readingsOf(form));
    }

    static void write(AppStore &, Record &record, const Form &form, bool isNew, StoreChange &) {
        record.recordedAt = form.recordedAt;
        record.temperatureC = form.temperatureC;
        record.heartRateBpm = form.heartRateBpm;
        record.respiratoryRateBpm = form.respiratoryRateBpm;
        record.weightKg = form.weightKg;
        record.notes = form.notes.trimmed();
        // The origin is set once, at creation. An edit arrives here only after
        // updateVeterinaryVitalRecord has found the source to be manual, so there is nothing to
        // rewrite.
        if (!isNew) return;
        record.source = VeterinaryVitalSource::manual;
        record.sourceRecordId.clear();
    }
};
static_assert(ClinicalKind<VitalKind>);

// A hospital record made from a care entry that holds a reading.
std::shared_ptr<VeterinaryVitalRecord> fromCareEntry(const VeterinaryHospitalization &stay,
                                                     const VeterinaryHospitalizationCareEntry &entry) {
    auto r = std::make_shared<VeterinaryVitalRecord>();
    // Derived from the entry's id, so the same entry has the same record id in every history
    // although the object is new each time: entry "e7" gives "hospitalization-vital-e7".
    r->id = QStringLiteral("hospitalization-vital-") + entry.id;
    r->businessId = stay.businessId;
    r->branchId = stay.branchId;
    r->customerId = stay.customerId;
    r->petProfileId = stay.petProfileId;
    // An entry without a staff member counts for the one of the stay. Trimming serves the test
    // only; an id that is not blank is copied as it stands.
    r->staffId = entry.staffId.trimmed().isEmpty() ? stay.staffId : entry.staffId;
    r->recordedAt = entry.recordedAt;
    r->temperatureC = entry.temperatureC;
    r->heartRateBpm = entry.heartRateBpm;
    r->respiratoryRateBpm = entry.respiratoryRateBpm;
    r->weightKg = entry.weightKg;
    r->notes = entry.note;
    r->source = VeterinaryVitalSource::hospitalization;
    r->sourceRecordId = stay.id;
    r->isArchived = stay.isArchived;
    r->createdByUserId = entry.createdByUserId;
    r->createdByName = entry.createdByName;
    r->createdAt = entry.createdAt;
    // Taken from the stay, so all records made from one stay share this time while their createdAt
    // may differ.
    r->updatedAt = stay.updatedAt;
    return r;
}

}  // namespace

// An empty result means "no staff member": nobody signed in, no user, or a role other than staff.
QString _effectiveVeterinaryVitalStaffId(const StoreFace &store) {
    if (!store.isAuthenticated()) return {};
    const auto user = store.currentUser();
    if (!user || user->role != roles::staff) return {};
    // A link the backend gave that trims to a path step names no staff member: no record of ours carries it.
    const QString linked = user->linkedStaffId.value_or(QString()).trimmed();
    return trimsToPathStep(linked) ? QString() : linked;
}

std::optional<QString> _validateVeterinaryVitalStaff(const StoreFace &store, const QString &staffId,
                                                     const QString &action) {
    // The action is set into the middle of the sentence: "vital ölçüm kaydı oluşturma" gives the
    // same text as VitalKind::texts.staffOnAdd.
    return _validateClinicalStaff(store, staffId,
                                  QStringLiteral("Bu personel için ") + action + QStringLiteral(" yetkiniz yok."));
}

std::optional<QString> addVeterinaryVitalRecord(AppStore &store, const Customer &owner,
                                                const CustomerLinkedProfile &pet, const VitalForm &form) {
    return addClinicalRecord<VitalKind>(store, owner, pet, form);
}

std::optional<QString> updateVeterinaryVitalRecord(AppStore &store, VeterinaryVitalRecord &record,
                                                   const Customer &owner, const CustomerLinkedProfile &pet,
                                                   const VitalForm &form, OpenedRecord<VeterinaryVitalRecord> *edit) {
    // Asked before the source, so a user without the right reads about the right even when the
    // record comes from a hospital stay.
    if (!store.hasPermission(VitalKind::permission)) return QString::fromUtf8(VitalKind::texts.updateRight);
    // A hospital record of the history is no record of the list.
    if (record.source != VeterinaryVitalSource::manual) return kManualOnlyEdit;
    return updateClinicalRecord<VitalKind>(store, record, owner, pet, form, edit);
}

std::optional<QString> setVeterinaryVitalRecordArchived(AppStore &store, VeterinaryVitalRecord &record, bool archived) {
    if (!store.hasPermission(VitalKind::permission)) return QString::fromUtf8(VitalKind::texts.archiveRight);
    // A manual record that is not in the store's list gets the same answer as a hospital one.
    if (record.source != VeterinaryVitalSource::manual || !AppStore::isListed(store.veterinaryVitalRecords, record))
        return kManualOnlyArchive;
    return setClinicalRecordArchived<VitalKind>(store, record, archived);
}

RecordList<VeterinaryVitalRecord> veterinaryVitalHistoryForPet(const StoreFace &store, const Customer &owner,
                                                               const CustomerLinkedProfile &pet) {
    const auto &profiles = owner.linkedProfiles;
    // The pet is looked up by id among the owner's own profiles, and that profile has to be a pet.
    // Any other combination of owner and pet gives an empty history below.
    const bool petOfOwner = std::any_of(profiles.begin(), profiles.end(),
                                        [&pet](const CustomerLinkedProfile &p) { return p.id == pet.id && p.isPet(); });
    if (owner.businessId != AppStore::kBusinessId || owner.branchId != store.currentBranchId || !petOfOwner ||
        !clinicalBranchOpenToUser(store, owner.branchId))
        return {};
    auto history = clinicalRecordsForBranch<VeterinaryVitalRecord>(store, owner.branchId, {owner.id, pet.id});
    const auto stays = clinicalRecordsForBranch<VeterinaryHospitalization>(store, owner.branchId, {owner.id, pet.id});
    for (const auto &stay : stays)
        for (const auto &entry : stay->careEntries) {
            const VitalReadings readings{.temperatureC = entry.temperatureC,
                                         .heartRateBpm = entry.heartRateBpm,
                                         .respiratoryRateBpm = entry.respiratoryRateBpm,
                                         .weightKg = entry.weightKg};
            // An entry that holds only a note adds no row.
            if (readings.any()) history.push_back(fromCareEntry(*stay, entry));
        }
    // Stable, so records of the same moment keep the order in which they were gathered: stored
    // ones before those of the stays.
    std::stable_sort(history.begin(), history.end(),
                     [](const auto &a, const auto &b) { return b->recordedAt < a->recordedAt; });
    return history;
}
