/*
 * Keeps the laboratory results of a pet: their records, their attached files and the search for an
 * earlier result to compare with. Adding, editing and archiving run through the shared clinical
 * templates, which get the lab-specific part from the one kind struct below. Attachment calls go
 * to shared helpers in the same way, with the list, the limits and the texts handed over. The
 * functions that can refuse answer the text to show, or nothing on success. The comparison search
 * only reads the store, and it judges results by measurement keys, a normalised test name and a
 * single time per result.
 */
#include "core/store/app_store_lab_results.h"

#include <algorithm>
#include <set>

#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/customer.h"
#include "core/rules/lab_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_clinical.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/clinical_attachments.h"

namespace {

// Both the check and the write of a form go through these copies, so measurements are validated in
// the form in which they are stored. The form's own list stays as the editor left it.
std::vector<VeterinaryLabMeasurement> copiesOf(const std::vector<VeterinaryLabMeasurement> &measurements) {
    std::vector<VeterinaryLabMeasurement> copies;
    copies.reserve(measurements.size());
    for (const auto &m : measurements) copies.push_back(_copyVeterinaryLabMeasurement(m));
    return copies;
}

// What the shared clinical templates need to know about lab results: record and form types,
// collection, permission, id prefix, refusal texts, and the functions that check and write the
// fields. It has static members only and holds no state, so it is passed as a template argument
// and never as an object.
struct LabResultKind {
    using Record = VeterinaryLabResult;
    using Form = LabResultForm;
    static constexpr Collection collection = Collection::veterinaryLabResults;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-lab";
    static constexpr ClinicalTexts texts{
        .addRight = "Tahlil kaydı ekleme yetkiniz yok.",
        .updateRight = "Tahlil kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Tahlil kaydını arşivleme yetkiniz yok.",
        .notFound = "Tahlil kaydı bulunamadı.",
        .mismatch = "Tahlil kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu tahlil kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için tahlil kaydı oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için tahlil kaydı düzenleme yetkiniz yok.",
    };

    static RecordList<Record> &list(AppStore &store) { return store.veterinaryLabResults; }

    // Answers the first refusal found: the test name is checked before the measurements, so a form
    // with both wrong reports the name. A name of blanks only counts as empty. The unnamed
    // parameters belong to the shared shape; the rules here depend on the form alone.
    static std::optional<QString> fieldRefusal(const StoreFace &, const Customer &, const CustomerLinkedProfile &,
                                               const Form &form, const Record *) {
        if (form.testName.trimmed().isEmpty()) return QStringLiteral("Tahlil / test adını girin.");
        return _validateVeterinaryLabMeasurements(copiesOf(form.measurements));
    }

    // Overwrites each field it names, so a text cleared in the form is cleared in the record too.
    // The form's staff id is not written here, and attachments and the archive flag are left as
    // they are.
    static void write(AppStore &, Record &record, const Form &form, bool, StoreChange &) {
        record.testName = form.testName.trimmed();
        record.requestedAt = form.requestedAt;
        record.resultAt = form.resultAt;
        record.sampleType = form.sampleType.trimmed();
        record.laboratoryName = form.laboratoryName.trimmed();
        record.resultText = form.resultText.trimmed();
        record.referenceText = form.referenceText.trimmed();
        record.interpretation = form.interpretation.trimmed();
        record.notes = form.notes.trimmed();
        // The list is replaced as a whole, not merged: a measurement missing from the form
        // disappears from the record.
        record.measurements = copiesOf(form.measurements);
    }
};
// Checks the struct against the concept right here, so a missing or misshapen member is reported
// at this line instead of inside a template.
static_assert(ClinicalKind<LabResultKind>);

// 26214400 is 25 * 1024 * 1024. The texts below spell out 25 MB and 12 files, so a changed limit
// needs a changed text as well.
constexpr AttachmentLimits kLabFileLimits{.maxBytes = 26214400, .maxFiles = 12};
constexpr AttachmentTexts kLabFileTexts{
    .addRight = "Tahlil dosyası ekleme yetkiniz yok.",
    .removeRight = "Tahlil dosyasını silme yetkiniz yok.",
    .recordNotFound = "Tahlil kaydı bulunamadı.",
    .notOfBranch = "Bu tahlil kaydı seçili mağazaya ait değil.",
    .addToArchived = "Arşivlenmiş tahlile dosya eklenemez.",
    .changeArchived = "Arşivlenmiş tahlilin dosyaları değiştirilemez.",
    .invalid = "Tahlil dosyası bilgileri geçersiz.",
    .tooLarge = "Tahlil dosyası en fazla 25 MB olabilir.",
    .tooMany = "Bir tahlil kaydına en fazla 12 dosya eklenebilir.",
    .alreadyAttached = "Bu dosya tahlil kaydına daha önce eklenmiş.",
    .notFound = "Tahlil dosyası bulunamadı.",
};

// When a result was made: its result time, else its request time.
const LocalDateTime &comparisonTime(const VeterinaryLabResult &result) {
    // Requested on 1 May with a result on 3 May counts as 3 May; without a result time it counts
    // as 1 May. The answer refers into the record itself, so it must not be used after the record
    // is gone or its times are changed.
    return result.resultAt ? *result.resultAt : result.requestedAt;
}

}  // namespace

std::optional<QString> addVeterinaryLabResult(AppStore &store, const Customer &owner, const CustomerLinkedProfile &pet,
                                              const LabResultForm &form) {
    return addClinicalRecord<LabResultKind>(store, owner, pet, form);
}

std::optional<QString> updateVeterinaryLabResult(AppStore &store, VeterinaryLabResult &result, const Customer &owner,
                                                 const CustomerLinkedProfile &pet, const LabResultForm &form,
                                                 OpenedRecord<VeterinaryLabResult> *edit) {
    return updateClinicalRecord<LabResultKind>(store, result, owner, pet, form, edit);
}

std::optional<QString> setVeterinaryLabResultArchived(AppStore &store, VeterinaryLabResult &result, bool archived) {
    return setClinicalRecordArchived<LabResultKind>(store, result, archived);
}

std::optional<QString> addVeterinaryLabAttachment(AppStore &store, VeterinaryLabResult &result,
                                                  const VeterinaryLabAttachment &attachment) {
    return addClinicalAttachment(store, store.veterinaryLabResults, Collection::veterinaryLabResults, result,
                                 attachment, kLabFileLimits, kLabFileTexts);
}

std::optional<QString> takeImportedLabAttachment(AppStore &store, VeterinaryLabResult &result,
                                                 const VeterinaryLabAttachment &imported) {
    std::optional<QString> refusal = addVeterinaryLabAttachment(store, result, imported);
    // Only a refused file loses its local copy. After a success the copy has to stay, because the
    // record's new entry stands for it. The refusal is passed on unchanged, so the caller has just
    // the message left to show.
    if (refusal) VeterinaryLabAttachmentService::deleteLocal(imported);
    return refusal;
}

std::optional<QString> removeVeterinaryLabAttachment(AppStore &store, VeterinaryLabResult &result,
                                                     const VeterinaryLabAttachment &attachment) {
    // Takes no limits, unlike adding: removing a file cannot break a maximum size or count.
    return removeClinicalAttachment(store, store.veterinaryLabResults, Collection::veterinaryLabResults, result,
                                    attachment, kLabFileTexts);
}

// Walks the whole list once, drops candidates by the cheaper tests first and keeps the latest of
// those that remain. The answer shares ownership of the stored record; it is not a copy.
std::shared_ptr<VeterinaryLabResult> previousComparableVeterinaryLabResult(const StoreFace &store,
                                                                           const VeterinaryLabResult &result) {
    if (!AppStore::isListed(store.veterinaryLabResults, result) || result.measurements.empty()) return nullptr;
    // The keys are gathered once, so each candidate's measurements need only a lookup and not a
    // pass over this result's list.
    std::set<QString> keys;
    for (const auto &m : result.measurements) keys.insert(_labMeasurementKey(m));
    const QString testKey = labComparisonText(result.testName);
    const LocalDateTime &time = comparisonTime(result);
    // Built once for the whole search. Results of staff outside this scope are skipped as if they
    // did not exist, so an older visible one may be answered instead.
    const ClinicalStaffScope scope(store);
    std::shared_ptr<VeterinaryLabResult> latest;
    for (const auto &candidate : store.veterinaryLabResults) {
        if (candidate->id == result.id || candidate->isArchived) continue;
        // All four ids have to agree; a result of the same pet recorded in another branch is not a
        // match.
        if (candidate->businessId != result.businessId || candidate->branchId != result.branchId ||
            candidate->customerId != result.customerId || candidate->petProfileId != result.petProfileId)
            continue;
        if (labComparisonText(candidate->testName) != testKey || !scope.admits(candidate->staffId)) continue;
        // Strictly earlier: a result with the same time is passed over, so two results of one
        // moment never count as each other's predecessor.
        if (!(comparisonTime(*candidate) < time)) continue;
        const auto &ms = candidate->measurements;
        // One shared key is enough. With keys A and B here, a candidate with B and C qualifies,
        // while one with only C does not.
        if (std::none_of(ms.begin(), ms.end(), [&keys](const auto &m) { return keys.contains(_labMeasurementKey(m)); }))
            continue;
        // The list order does not matter: for candidates of 1, 5 and 3 May the choice goes from 1
        // to 5 May and stays there. On equal times the one listed first is kept.
        if (!latest || comparisonTime(*latest) < comparisonTime(*candidate)) latest = candidate;
    }
    return latest;
}

std::optional<QString> veterinaryLabAttachmentRemovalRefusal(const StoreFace &store, const VeterinaryLabResult &result,
                                                             const VeterinaryLabAttachment &attachment) {
    // Uses the same list and texts as the removal, so a refusal reads the same whether it comes
    // from asking first or from removing.
    return clinicalAttachmentRemovalRefusal(store, store.veterinaryLabResults, result, attachment, kLabFileTexts);
}
