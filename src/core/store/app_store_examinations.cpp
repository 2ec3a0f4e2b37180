#include "core/store/app_store_examinations.h"

#include <algorithm>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store_clinical.h"
#include "core/store/app_store_veterinary.h"

namespace {

struct ExaminationKind {
    using Record = VeterinaryExamination;
    using Form = ExaminationForm;
    static constexpr Collection collection = Collection::veterinaryExaminations;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-exam";
    static constexpr ClinicalTexts texts{
        .addRight = "Muayene kaydı ekleme yetkiniz yok.",
        .updateRight = "Muayene kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Muayene kaydını arşivleme yetkiniz yok.",
        .notFound = "Muayene kaydı bulunamadı.",
        .mismatch = "Muayene kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu muayene kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için kayıt oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için kayıt düzenleme yetkiniz yok.",
    };

    static RecordList<Record> &list(AppStore &store) { return store.veterinaryExaminations; }

    static std::optional<QString> fieldRefusal(const AppStore &store, const Customer &owner,
                                               const CustomerLinkedProfile &pet, const Form &form,
                                               const Record *existing) {
        if (existing) return std::nullopt;
        return _validateVeterinaryFollowUpSource(store, owner, pet, form.followUpSourceType, form.followUpSourceId);
    }

    static void write(AppStore &, Record &record, const Form &form, bool isNew, StoreChange &) {
        record.examinedAt = form.examinedAt;
        record.controlAt = form.controlAt;
        record.complaint = form.complaint.trimmed();
        record.anamnesis = form.anamnesis.trimmed();
        record.findings = form.findings.trimmed();
        record.diagnosisCategory = form.diagnosisCategory.trimmed();
        record.diagnosis = form.diagnosis.trimmed();
        record.treatment = form.treatment.trimmed();
        record.prescription = form.prescription.trimmed();
        record.notes = form.notes.trimmed();
        if (!isNew) return;
        record.followUpSourceType = form.followUpSourceType.trimmed();
        record.followUpSourceId = form.followUpSourceId.trimmed();
        record.agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;
    }
};
static_assert(ClinicalKind<ExaminationKind>);

// Whether the list holds a record of this owner and pet in the current branch with the id.
template <class T>
bool patientRecordExists(const AppStore &store, const RecordList<T> &records, const Customer &owner,
                         const CustomerLinkedProfile &pet, const QString &id) {
    return std::any_of(records.begin(), records.end(), [&](const auto &record) {
        return record->id == id && record->businessId == AppStore::kBusinessId &&
               record->branchId == store.currentBranchId && record->customerId == owner.id &&
               record->petProfileId == pet.id;
    });
}

}  // namespace

std::optional<QString> _validateVeterinaryFollowUpSource(const AppStore &store, const Customer &owner,
                                                         const CustomerLinkedProfile &pet, const QString &sourceType,
                                                         const QString &sourceId) {
    const QString type = sourceType.trimmed();
    const QString id = sourceId.trimmed();
    if (type.isEmpty() && id.isEmpty()) return std::nullopt;
    if (type.isEmpty() || id.isEmpty()) return QStringLiteral("Kontrol kaydı bağlantısı eksik.");
    bool found = false;
    if (type == kAgendaSourceExamination)
        found = patientRecordExists(store, store.veterinaryExaminations, owner, pet, id);
    else if (type == kAgendaSourceSurgery)
        found = patientRecordExists(store, store.veterinarySurgeryRecords, owner, pet, id);
    else
        return QStringLiteral("Kontrol kaydı kaynak türü geçersiz.");
    if (!found) return QStringLiteral("Kontrolün bağlı olduğu klinik kayıt bulunamadı.");
    const auto &exams = store.veterinaryExaminations;
    const bool followedUp = std::any_of(exams.begin(), exams.end(), [&](const auto &exam) {
        return exam->businessId == AppStore::kBusinessId && exam->branchId == store.currentBranchId &&
               exam->customerId == owner.id && exam->petProfileId == pet.id && exam->followUpSourceType == type &&
               exam->followUpSourceId == id;
    });
    if (followedUp) return QStringLiteral("Bu kontrol için klinik kayıt zaten oluşturulmuş.");
    return std::nullopt;
}

std::optional<QString> addVeterinaryExamination(AppStore &store, const Customer &owner,
                                                const CustomerLinkedProfile &pet, const ExaminationForm &form) {
    return addClinicalRecord<ExaminationKind>(store, owner, pet, form);
}

std::optional<QString> updateVeterinaryExamination(AppStore &store, VeterinaryExamination &examination,
                                                   const Customer &owner, const CustomerLinkedProfile &pet,
                                                   const ExaminationForm &form) {
    return updateClinicalRecord<ExaminationKind>(store, examination, owner, pet, form);
}

std::optional<QString> setVeterinaryExaminationArchived(AppStore &store, VeterinaryExamination &examination,
                                                        bool archived) {
    return setClinicalRecordArchived<ExaminationKind>(store, examination, archived);
}
