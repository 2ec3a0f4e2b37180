/*
 * Checks and writes the hospital stays of pets, from admission through care notes to discharge and
 * archiving. Admitting, editing and archiving hand HospitalizationKind to the shared clinical
 * templates, which take the field rules, texts and writes from it. Care entries and discharge are
 * written out here instead: each runs its refusals first, then changes the stay, stamps updatedAt
 * and notifies the listeners. An empty optional means success, and a filled one is the text to
 * show. The ongoing() test ties the parts together, since it decides whether a pet may be
 * admitted, a note added, or a stay discharged or archived.
 */
#include "core/store/app_store_hospitalizations.h"

#include <algorithm>

#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/rules/record_ids.h"
#include "core/rules/surgery_rules.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_clinical.h"
#include "core/store/app_store_veterinary.h"

namespace {

// Both fields have to agree: a stay whose status is still admitted but which carries a discharge
// time counts as over.
bool ongoing(const VeterinaryHospitalization &stay) {
    return stay.status == VeterinaryHospitalizationStatus::admitted && !stay.dischargedAt;
}

// Holds no state; the shared templates reach the rules through its static members, so their names
// and signatures must fit the ClinicalKind concept.
struct HospitalizationKind {
    using Record = VeterinaryHospitalization;
    using Form = HospitalizationForm;
    static constexpr Collection collection = Collection::veterinaryHospitalizations;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-hosp";
    static constexpr ClinicalTexts texts{
        .addRight = "Yatış kaydı oluşturma yetkiniz yok.",
        .updateRight = "Yatış kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Yatış kaydını arşivleme yetkiniz yok.",
        .notFound = "Yatış kaydı bulunamadı.",
        .mismatch = "Yatış kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu yatış kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için yatış kaydı oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için yatış kaydı düzenleme yetkiniz yok.",
    };

    static RecordList<Record> &list(AppStore &store) { return store.veterinaryHospitalizations; }
    // A blank staff choice is resolved here, so a stay follows the same fallback as a care entry.
    static QString staffIdOf(const StoreFace &store, const Form &form) {
        return _effectiveVeterinaryHospitalizationStaffId(store, form.staffId);
    }

    // A null `existing` means a new stay. The search for another ongoing stay is left out for an
    // edit, because an ongoing stay would find itself and could not be edited.
    static std::optional<QString> fieldRefusal(const StoreFace &store, const Customer &owner,
                                               const CustomerLinkedProfile &pet, const Form &form,
                                               const Record *existing) {
        if (form.admissionReason.trimmed().isEmpty()) return QStringLiteral("Yatış nedenini girin.");
        if (existing) {
            // With a discharge at 10:00, moving the admission to 10:01 is refused, while 10:00
            // itself passes.
            if (existing->dischargedAt && *existing->dischargedAt < form.admittedAt)
                return QStringLiteral("Yatış tarihi taburcu tarihinden sonra olamaz.");
            return std::nullopt;
        }
        const auto &stays = store.veterinaryHospitalizations;
        // A match needs the same business, branch, owner and pet, so an ongoing stay in another
        // branch does not block the admission. Archived stays are passed over too.
        const bool lying = std::any_of(stays.begin(), stays.end(), [&](const auto &stay) {
            return stay->businessId == AppStore::kBusinessId && stay->branchId == store.currentBranchId &&
                   stay->customerId == owner.id && stay->petProfileId == pet.id && ongoing(*stay) && !stay->isArchived;
        });
        if (lying) return kOngoingStayText;
        return std::nullopt;
    }

    // Serves adding and editing alike, so it must leave status, discharge and care entries alone;
    // setting them here would reopen or empty a stay on edit. The unnamed parameters are not
    // needed, as nothing depends on whether the stay is new.
    static void write(AppStore &, Record &stay, const Form &form, bool, StoreChange &) {
        stay.admittedAt = form.admittedAt;
        stay.ward = form.ward.trimmed();
        stay.cageNumber = form.cageNumber.trimmed();
        stay.admissionReason = form.admissionReason.trimmed();
        stay.diagnosis = form.diagnosis.trimmed();
        stay.carePlan = form.carePlan.trimmed();
        stay.dietPlan = form.dietPlan.trimmed();
        stay.notes = form.notes.trimmed();
    }

    // Restoring passes at once. Archiving an ongoing stay would hide it from the search in
    // fieldRefusal, and the pet could then be admitted a second time.
    static std::optional<QString> archiveRefusal(const Record &stay, bool archived) {
        if (archived && ongoing(stay))
            return QStringLiteral("Aktif yatan hasta kaydı arşivlenemez. Önce taburcu edin.");
        return std::nullopt;
    }
};
// Makes a missing or misfitting member fail here at compile time.
static_assert(ClinicalKind<HospitalizationKind>);

// The first checks of the care entry and discharge: the stay is listed and of the current branch.
std::optional<QString> stayOfCurrentBranchRefusal(AppStore &store, const VeterinaryHospitalization &stay) {
    if (!AppStore::isListed(store.veterinaryHospitalizations, stay)) return QStringLiteral("Yatış kaydı bulunamadı.");
    if (!clinicalRecordOfCurrentBranch(store, stay)) return QStringLiteral("Bu yatış kaydı seçili mağazaya ait değil.");
    return std::nullopt;
}

}  // namespace

// For example, " s1 " gives "s1" whoever is signed in; a blank id gives a staff user's linked id,
// and an empty string for a user of another role.
QString _effectiveVeterinaryHospitalizationStaffId(const StoreFace &store, const QString &staffId) {
    const QString given = staffId.trimmed();
    // The given id is returned unchecked; whether the user may act for that staff member is for
    // the caller to ask.
    if (!given.isEmpty()) return given;
    if (!store.isAuthenticated()) return {};
    const auto user = store.currentUser();
    if (!user || user->role != roles::staff) return {};
    // A link the backend gave that trims to a path step names no staff member: no record of ours carries it.
    const QString linked = user->linkedStaffId.value_or(QString()).trimmed();
    return trimsToPathStep(linked) ? QString() : linked;
}

std::optional<QString> addVeterinaryHospitalization(AppStore &store, const Customer &owner,
                                                    const CustomerLinkedProfile &pet, const HospitalizationForm &form) {
    return addClinicalRecord<HospitalizationKind>(store, owner, pet, form);
}

std::optional<QString> updateVeterinaryHospitalization(AppStore &store, VeterinaryHospitalization &stay,
                                                       const Customer &owner, const CustomerLinkedProfile &pet,
                                                       const HospitalizationForm &form,
                                                       OpenedRecord<VeterinaryHospitalization> *edit) {
    return updateClinicalRecord<HospitalizationKind>(store, stay, owner, pet, form, edit);
}

std::optional<QString> setVeterinaryHospitalizationArchived(AppStore &store, VeterinaryHospitalization &stay,
                                                            bool archived) {
    return setClinicalRecordArchived<HospitalizationKind>(store, stay, archived);
}

// Every refusal comes before the first write, so a refused note leaves the stay as it was.
std::optional<QString> addVeterinaryHospitalizationCareEntry(AppStore &store, VeterinaryHospitalization &stay,
                                                             const HospitalizationCareForm &form) {
    if (!store.hasPermission(UserPermission::appointmentsManage))
        return QStringLiteral("Yatan hasta takip notu ekleme yetkiniz yok.");
    if (auto refusal = stayOfCurrentBranchRefusal(store, stay)) return refusal;
    if (!ongoing(stay)) return QStringLiteral("Taburcu edilmiş yatış kaydına yeni takip notu eklenemez.");
    // A note taken at the very moment of admission is accepted.
    if (form.recordedAt < stay.admittedAt) return QStringLiteral("Takip zamanı yatış tarihinden önce olamaz.");
    const QString note = form.note.trimmed();
    if (note.isEmpty()) return QStringLiteral("Takip açıklamasını girin.");
    if (auto refusal = hospitalizationCareVitalsRefusal(form.temperatureC, form.heartRateBpm, form.respiratoryRateBpm,
                                                        form.weightKg))
        return refusal;
    // The id is resolved before it is validated, so the linked staff member goes through the same
    // check as one chosen in the form.
    const QString staffId = _effectiveVeterinaryHospitalizationStaffId(store, form.staffId);
    if (auto refusal =
            _validateClinicalStaff(store, staffId, QStringLiteral("Bu personel için takip notu ekleme yetkiniz yok.")))
        return refusal;

    VeterinaryHospitalizationCareEntry entry;
    entry.id = store.nextId("vet-hosp-care");
    entry.recordedAt = form.recordedAt;
    entry.staffId = staffId;
    entry.type = form.type;
    entry.note = note;
    entry.temperatureC = form.temperatureC;
    entry.heartRateBpm = form.heartRateBpm;
    entry.respiratoryRateBpm = form.respiratoryRateBpm;
    entry.weightKg = form.weightKg;
    // The stay's creator rule, applied to the entry.
    VeterinaryClinicalRecord creator;
    // The helper fills a clinical record, not a care entry, so a local one receives the creator
    // and only its id and name are copied over.
    setClinicalCreator(store, creator);
    entry.createdByUserId = creator.createdByUserId;
    entry.createdByName = creator.createdByName;
    entry.createdAt = LocalDateTime::now();
    stay.careEntries.push_back(entry);
    // Newest first: a 10:00 note appended to 12:00 and 09:00 moves between them. The sort is
    // stable, so of two notes with equal times the one entered later stands behind.
    std::stable_sort(stay.careEntries.begin(), stay.careEntries.end(),
                     [](const auto &a, const auto &b) { return b.recordedAt < a.recordedAt; });
    stay.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::veterinaryHospitalizations, stay.id));
    return std::nullopt;
}

// Ends the stay for good as far as this code goes: afterwards ongoing() is false, so a second
// discharge and further care notes are refused, while archiving becomes possible.
std::optional<QString> dischargeVeterinaryHospitalization(AppStore &store, VeterinaryHospitalization &stay,
                                                          const LocalDateTime &dischargedAt,
                                                          const QString &dischargeSummary) {
    if (!store.hasPermission(UserPermission::appointmentsManage))
        return QStringLiteral("Hastayı taburcu etme yetkiniz yok.");
    if (auto refusal = stayOfCurrentBranchRefusal(store, stay)) return refusal;
    if (!ongoing(stay)) return QStringLiteral("Hasta zaten taburcu edilmiş.");
    if (dischargedAt < stay.admittedAt) return QStringLiteral("Taburcu tarihi yatış tarihinden önce olamaz.");
    const QString summary = dischargeSummary.trimmed();
    if (summary.isEmpty()) return QStringLiteral("Taburcu özetini girin.");

    // Status and time are set together, since ongoing() reads both and the edit check compares the
    // admission with dischargedAt.
    stay.status = VeterinaryHospitalizationStatus::discharged;
    stay.dischargedAt = dischargedAt;
    stay.dischargeSummary = summary;
    stay.updatedAt = LocalDateTime::now();
    // Sent last, so listeners find the discharge complete.
    store.notifyListeners(StoreChange::record(Collection::veterinaryHospitalizations, stay.id));
    return std::nullopt;
}
