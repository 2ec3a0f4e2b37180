/*
 * Supplies what is particular to prescriptions and leaves the adding, editing and archiving to the
 * templates shared by the clinical kinds. PrescriptionKind bundles the record and form types, the
 * permission, the texts, the checks and the copying of fields; the public functions only pass it
 * to those templates. The checks return a refusal text or nothing and change nothing, while write
 * fills the record from the form.
 */
#include "core/store/app_store_prescriptions.h"

#include <algorithm>

#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
#include "core/store/app_store_clinical.h"

namespace {

// Used as a type only: its members are static or constexpr, so it holds no state and is handed
// over as a template argument. Its member names and signatures are the contract with the shared
// templates, so renaming one breaks the ClinicalKind assertion or the templates.
struct PrescriptionKind {
    using Record = VeterinaryPrescription;
    using Form = PrescriptionForm;
    static constexpr Collection collection = Collection::veterinaryPrescriptions;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-rx";
    static constexpr ClinicalTexts texts{
        .addRight = "Reçete oluşturma yetkiniz yok.",
        .updateRight = "Reçeteyi düzenleme yetkiniz yok.",
        .archiveRight = "Reçeteyi arşivleme yetkiniz yok.",
        .notFound = "Reçete kaydı bulunamadı.",
        .mismatch = "Reçete seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu reçete seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için reçete oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için reçete düzenleme yetkiniz yok.",
    };

    // Answers the store's own list by reference, so a change made through it is a change of the
    // store.
    static RecordList<Record> &list(AppStore &store) { return store.veterinaryPrescriptions; }

    // The medicine lines are checked before the clinician, so a form with neither reports the
    // lines first. The unnamed parameters belong to the shared signature and are not needed here.
    static std::optional<QString> fieldRefusal(const StoreFace &, const Customer &, const CustomerLinkedProfile &,
                                               const Form &form, const Record *) {
        if (auto refusal = _validateVeterinaryPrescriptionItems(form.items)) return refusal;
        if (form.staffId.trimmed().isEmpty()) return QStringLiteral("Personel / hekim seçin.");
        return std::nullopt;
    }

    // The linked examination: an active one of this owner and pet in the current branch.
    static std::optional<QString> afterStaffRefusal(const StoreFace &store, const Customer &owner,
                                                    const CustomerLinkedProfile &pet, const Form &form,
                                                    const Record *) {
        // A blank id, or one of spaces only, means an independent prescription and passes without
        // a lookup.
        const QString id = form.examinationId.trimmed();
        if (id.isEmpty()) return std::nullopt;
        const auto &exams = store.veterinaryExaminations;
        // All conditions must hold for the same examination. The prescription's earlier state is
        // not consulted, so keeping a link while editing passes the same test: if the examination
        // has been archived since, the form is refused until the link is blanked or changed.
        const bool linkable = std::any_of(exams.begin(), exams.end(), [&](const auto &exam) {
            return exam->id == id && exam->businessId == AppStore::kBusinessId &&
                   exam->branchId == store.currentBranchId && exam->customerId == owner.id &&
                   exam->petProfileId == pet.id && !exam->isArchived;
        });
        if (!linkable) return QStringLiteral("Bağlı muayene seçili hasta/mağaza ile eşleşmiyor.");
        return std::nullopt;
    }

    // Texts are stored trimmed, so the trimmed examination id is the same value that was checked
    // above. The clinician is not written here, although the form carries one.
    static void write(AppStore &store, Record &record, const Form &form, bool, StoreChange &) {
        record.examinationId = form.examinationId.trimmed();
        record.prescribedAt = form.prescribedAt;
        record.diagnosis = form.diagnosis.trimmed();
        record.notes = form.notes.trimmed();
        // The lines are rebuilt from the form, not merged: a row missing from the form is gone
        // from the record, and the form's order becomes the record's.
        record.items.clear();
        for (const auto &given : form.items) {
            VeterinaryPrescriptionItem item;
            const QString id = given.id.trimmed();
            // A row that brings an id keeps it through an edit; only a row with a blank one draws
            // a new id from the store.
            item.id = id.isEmpty() ? store.nextId("vet-rx-item") : given.id;
            item.medicineName = given.medicineName.trimmed();
            item.dose = given.dose.trimmed();
            item.frequency = given.frequency.trimmed();
            item.duration = given.duration.trimmed();
            item.route = given.route.trimmed();
            item.instructions = given.instructions.trimmed();
            record.items.push_back(std::move(item));
        }
    }
};
// Checks the kind against the concept at compile time, so a missing or wrongly shaped member is
// reported here and not deep inside a template.
static_assert(ClinicalKind<PrescriptionKind>);

}  // namespace

// Stops at the first bad line and names it counting from 1: index 0 gives "1. ilaç satırında …". A
// name of spaces only counts as missing; dose, frequency and the other fields may stay blank.
std::optional<QString> _validateVeterinaryPrescriptionItems(const std::vector<VeterinaryPrescriptionItem> &items) {
    if (items.empty()) return QStringLiteral("En az bir ilaç satırı ekleyin.");
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].medicineName.trimmed().isEmpty())
            return QString::number(i + 1) + QStringLiteral(". ilaç satırında ilaç adını girin.");
    return std::nullopt;
}

std::optional<QString> addVeterinaryPrescription(AppStore &store, const Customer &owner,
                                                 const CustomerLinkedProfile &pet, const PrescriptionForm &form) {
    return addClinicalRecord<PrescriptionKind>(store, owner, pet, form);
}

// The optional edit pointer is passed on as it came, null included when the caller leaves it out.
std::optional<QString> updateVeterinaryPrescription(AppStore &store, VeterinaryPrescription &prescription,
                                                    const Customer &owner, const CustomerLinkedProfile &pet,
                                                    const PrescriptionForm &form,
                                                    OpenedRecord<VeterinaryPrescription> *edit) {
    return updateClinicalRecord<PrescriptionKind>(store, prescription, owner, pet, form, edit);
}

// One function for both directions: true archives the prescription, false brings it back.
std::optional<QString> setVeterinaryPrescriptionArchived(AppStore &store, VeterinaryPrescription &prescription,
                                                         bool archived) {
    return setClinicalRecordArchived<PrescriptionKind>(store, prescription, archived);
}
