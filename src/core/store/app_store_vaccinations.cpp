/*
 * Gives the shared clinical templates what is particular to vaccination and parasite records: the
 * list, the permission, the refusal texts, the field check and the copy from form to record. The
 * three public functions hold no logic of their own; each picks the template for its operation and
 * passes VaccinationKind as the type argument. A rule for these records therefore belongs in
 * VaccinationKind, while a change to the flow itself touches the shared templates.
 */
#include "core/store/app_store_vaccinations.h"

#include <algorithm>

#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
#include "core/store/app_store_clinical.h"

namespace {

// Used only as a type argument: every member is static, so no object of it is made and it keeps no
// state between calls.
struct VaccinationKind {
    using Record = VeterinaryVaccination;
    using Form = VaccinationForm;
    static constexpr Collection collection = Collection::veterinaryVaccinations;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-vaccine";
    static constexpr ClinicalTexts texts{
        .addRight = "Aşı / parazit kaydı ekleme yetkiniz yok.",
        .updateRight = "Aşı / parazit kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Aşı / parazit kaydını arşivleme yetkiniz yok.",
        .notFound = "Aşı / parazit kaydı bulunamadı.",
        .mismatch = "Aşı / parazit kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu aşı / parazit kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için aşı / parazit kaydı oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için aşı / parazit kaydı düzenleme yetkiniz yok.",
    };

    static RecordList<Record> &list(AppStore &store) { return store.veterinaryVaccinations; }

    // The answer depends on the form alone; store, owner, pet and record are left unnamed. The
    // name is the one required field: "   " is refused like an empty one, while a next date before
    // the applied date or a negative interval passes.
    static std::optional<QString> fieldRefusal(const StoreFace &, const Customer &, const CustomerLinkedProfile &,
                                               const Form &form, const Record *) {
        if (form.vaccineName.trimmed().isEmpty()) return QStringLiteral("Aşı / ürün adını girin.");
        return std::nullopt;
    }

    // Copies the form's fields over those of the record, for a new record and an edited one alike.
    // The form's staffId is not among them, so nothing here changes whose record it is.
    static void write(AppStore &, Record &record, const Form &form, bool isNew, StoreChange &) {
        record.careType = form.careType;
        record.vaccineName = form.vaccineName.trimmed();
        record.appliedAt = form.appliedAt;
        record.nextDueAt = form.nextDueAt;
        // Clamped rather than refused: -30 is stored as 0, 365 stays 365.
        record.repeatIntervalDays = std::max(form.repeatIntervalDays, 0);
        record.lotNumber = form.lotNumber.trimmed();
        record.manufacturer = form.manufacturer.trimmed();
        record.notes = form.notes.trimmed();
        // Only a new record starts as waiting; doing this on an edit too would throw away a visit
        // status set from the agenda.
        if (isNew) record.agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;
    }
};
// Makes a missing or misshapen member fail here, by the kind's name, instead of deep inside a
// template.
static_assert(ClinicalKind<VaccinationKind>);

}  // namespace

std::optional<QString> addVeterinaryVaccination(AppStore &store, const Customer &owner,
                                                const CustomerLinkedProfile &pet, const VaccinationForm &form) {
    return addClinicalRecord<VaccinationKind>(store, owner, pet, form);
}

std::optional<QString> updateVeterinaryVaccination(AppStore &store, VeterinaryVaccination &vaccination,
                                                   const Customer &owner, const CustomerLinkedProfile &pet,
                                                   const VaccinationForm &form,
                                                   OpenedRecord<VeterinaryVaccination> *edit) {
    return updateClinicalRecord<VaccinationKind>(store, vaccination, owner, pet, form, edit);
}

std::optional<QString> setVeterinaryVaccinationArchived(AppStore &store, VeterinaryVaccination &vaccination,
                                                        bool archived) {
    return setClinicalRecordArchived<VaccinationKind>(store, vaccination, archived);
}
