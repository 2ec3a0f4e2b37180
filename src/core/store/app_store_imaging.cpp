/*
 * Checks and writes imaging studies of pets and the files attached to them. Adding, editing and
 * archiving pass ImagingKind to the shared clinical templates, while the attachment functions pass
 * the store's imaging list, the limits and the texts to shared attachment helpers. Files reach a
 * study in two ways: together with a new record, from the form's draft, or one by one afterwards.
 * Both ways use the same limits. An empty optional means success, and a filled one is the refusal
 * to show.
 */
#include "core/store/app_store_imaging.h"

#include <algorithm>
#include <set>

#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_clinical.h"
#include "core/store/clinical_attachments.h"

namespace {

// 52428800 is 50 * 1024 * 1024, the 50 MB named in the tooLarge text, and 20 is the count named in
// tooMany. The texts hold the numbers as plain words, so a changed limit needs its text changed as
// well.
constexpr AttachmentLimits kImagingFileLimits{.maxBytes = 52428800, .maxFiles = 20};
constexpr AttachmentTexts kImagingFileTexts{
    .addRight = "Görüntüleme dosyası ekleme yetkiniz yok.",
    .removeRight = "Görüntüleme dosyasını silme yetkiniz yok.",
    .recordNotFound = "Görüntüleme kaydı bulunamadı.",
    .notOfBranch = "Bu görüntüleme kaydı seçili mağazaya ait değil.",
    .addToArchived = "Arşivlenmiş görüntüleme kaydına dosya eklenemez.",
    .changeArchived = "Arşivlenmiş görüntüleme kaydının dosyaları değiştirilemez.",
    .invalid = "Görüntüleme dosyası bilgileri geçersiz.",
    .tooLarge = "Görüntüleme dosyası en fazla 50 MB olabilir.",
    .tooMany = "Bir görüntüleme kaydına en fazla 20 dosya eklenebilir.",
    .alreadyAttached = "Bu dosya görüntüleme kaydına daha önce eklenmiş.",
    .notFound = "Görüntüleme dosyası bulunamadı.",
};

// Has the same role as the hospitalization kind, but with checks of the draft in
// afterStaffRefusal, and a write that treats new and existing records differently.
struct ImagingKind {
    using Record = VeterinaryImagingRecord;
    using Form = ImagingForm;
    static constexpr Collection collection = Collection::veterinaryImagingRecords;
    static constexpr UserPermission permission = UserPermission::appointmentsManage;
    static constexpr std::string_view idPrefix = "vet-imaging";
    static constexpr ClinicalTexts texts{
        .addRight = "Görüntüleme kaydı ekleme yetkiniz yok.",
        .updateRight = "Görüntüleme kaydını düzenleme yetkiniz yok.",
        .archiveRight = "Görüntüleme kaydını arşivleme yetkiniz yok.",
        .notFound = "Görüntüleme kaydı bulunamadı.",
        .mismatch = "Görüntüleme kaydı seçili mağaza/hasta ile eşleşmiyor.",
        .notOfBranch = "Bu görüntüleme kaydı seçili mağazaya ait değil.",
        .staffOnAdd = "Bu personel için görüntüleme kaydı oluşturma yetkiniz yok.",
        .staffOnUpdate = "Bu personel için görüntüleme kaydını düzenleme yetkiniz yok.",
    };

    static RecordList<Record> &list(AppStore &store) { return store.veterinaryImagingRecords; }

    // Needs neither the store nor the existing record, so adding and editing are held to the same
    // two rules.
    static std::optional<QString> fieldRefusal(const StoreFace &, const Customer &, const CustomerLinkedProfile &,
                                               const Form &form, const Record *) {
        if (form.studyName.trimmed().isEmpty()) return QStringLiteral("Görüntüleme / inceleme adını girin.");
        // A study requested at 10:00 may be performed at 10:00 but not at 09:59; one not yet
        // performed has no time to compare.
        if (form.performedAt && *form.performedAt < form.requestedAt)
            return QStringLiteral("Uygulama tarihi istem tarihinden önce olamaz.");
        return std::nullopt;
    }

    // Adding: the draft's id is free, and its files are valid and distinct.
    static std::optional<QString> afterStaffRefusal(const StoreFace &store, const Customer &,
                                                    const CustomerLinkedProfile &, const Form &form,
                                                    const Record *existing) {
        // An edit takes neither draft id nor files from the form, so there is nothing to check;
        // write stops at the same point.
        if (existing) return std::nullopt;
        // Trimmed just as write trims it, so the id checked is the id stored.
        const QString id = form.draftId.trimmed();
        const auto &records = store.veterinaryImagingRecords;
        // The whole list is searched, archived studies and other branches included, because an id
        // may stand for one record only. A blank id is not searched for, as write then leaves the
        // record's own id in place.
        if (!id.isEmpty() && std::any_of(records.begin(), records.end(), [&id](const auto &r) { return r->id == id; }))
            return QStringLiteral("Görüntüleme kayıt kimliği zaten kullanılıyor.");
        // Exactly 20 files pass and 21 are refused, before any single file is looked at.
        if (form.attachments.size() > kImagingFileLimits.maxFiles) return QString::fromUtf8(kImagingFileTexts.tooMany);
        std::set<QString> digests;
        for (const auto &attachment : form.attachments) {
            if (auto refusal = clinicalfiles::fileRefusal(attachment, kImagingFileLimits, kImagingFileTexts))
                return refusal;
            // insert answers false in `second` when the key is already in the set. The key comes
            // from the file's digest and not its name, so the same content attached under two
            // names is refused.
            if (!digests.insert(attachmentDigestKey(attachment.sha256)).second)
                return QStringLiteral("Aynı görüntüleme dosyası birden fazla kez eklenemez.");
        }
        return std::nullopt;
    }

    // The fields up to notes are replaced on adding and editing; attachments, id and change are
    // touched for a new record only.
    static void write(AppStore &, Record &record, const Form &form, bool isNew, StoreChange &change) {
        record.imagingType = form.imagingType;
        record.studyName = form.studyName.trimmed();
        record.requestedAt = form.requestedAt;
        record.performedAt = form.performedAt;
        record.bodyRegion = form.bodyRegion.trimmed();
        record.projections = form.projections.trimmed();
        record.findings = form.findings.trimmed();
        record.impression = form.impression.trimmed();
        record.notes = form.notes.trimmed();
        // Without this return an edit would replace the saved attachments with those of the form.
        if (!isNew) return;
        record.attachments = form.attachments;
        // The draft's files are filed under its id already, so the record keeps it.
        const QString draftId = form.draftId.trimmed();
        if (draftId.isEmpty()) return;
        // Relies on afterStaffRefusal having found the id free.
        record.id = draftId;
        // The change has to be made anew once the id is replaced, or it would not name the record
        // by the id it is stored under.
        change = StoreChange::record(collection, draftId);
    }
};
static_assert(ClinicalKind<ImagingKind>);

}  // namespace

std::optional<QString> addVeterinaryImagingRecord(AppStore &store, const Customer &owner,
                                                  const CustomerLinkedProfile &pet, const ImagingForm &form) {
    return addClinicalRecord<ImagingKind>(store, owner, pet, form);
}

std::optional<QString> updateVeterinaryImagingRecord(AppStore &store, VeterinaryImagingRecord &record,
                                                     const Customer &owner, const CustomerLinkedProfile &pet,
                                                     const ImagingForm &form,
                                                     OpenedRecord<VeterinaryImagingRecord> *edit) {
    return updateClinicalRecord<ImagingKind>(store, record, owner, pet, form, edit);
}

std::optional<QString> setVeterinaryImagingRecordArchived(AppStore &store, VeterinaryImagingRecord &record,
                                                          bool archived) {
    return setClinicalRecordArchived<ImagingKind>(store, record, archived);
}

std::optional<QString> addVeterinaryImagingAttachment(AppStore &store, VeterinaryImagingRecord &record,
                                                      const VeterinaryImagingAttachment &attachment) {
    return addClinicalAttachment(store, store.veterinaryImagingRecords, Collection::veterinaryImagingRecords, record,
                                 attachment, kImagingFileLimits, kImagingFileTexts);
}

// Takes no store, so it judges the record alone; permission and branch are left to the actual
// adding, which may still refuse.
std::optional<QString> veterinaryImagingAttachmentRoomRefusal(const VeterinaryImagingRecord &record) {
    return clinicalAttachmentRoomRefusal(record, kImagingFileLimits, kImagingFileTexts);
}

// The draft path does not touch the store, since an unsaved record is not in its list and would
// fail the checks for a saved one.
std::optional<QString> takeImportedImagingAttachment(AppStore &store, VeterinaryImagingRecord &record,
                                                     const VeterinaryImagingAttachment &imported, bool draft) {
    std::optional<QString> refusal =
        draft ? addDraftClinicalAttachment(record, imported, kImagingFileLimits, kImagingFileTexts)
              : addVeterinaryImagingAttachment(store, record, imported);
    // Once refused, no record takes up the imported copy, so it would stay on the disk unused. On
    // success the copy must remain, as the record now refers to it.
    if (refusal) VeterinaryImagingAttachmentService::deleteLocal(imported);
    return refusal;
}

// Passes the texts but no limits, because taking a file away cannot exceed them.
std::optional<QString> removeVeterinaryImagingAttachment(AppStore &store, VeterinaryImagingRecord &record,
                                                         const VeterinaryImagingAttachment &attachment) {
    return removeClinicalAttachment(store, store.veterinaryImagingRecords, Collection::veterinaryImagingRecords, record,
                                    attachment, kImagingFileTexts);
}

// Works on the same list and texts as the removal, but through const references, so asking leaves
// the record and its files as they are.
std::optional<QString> veterinaryImagingAttachmentRemovalRefusal(const StoreFace &store,
                                                                 const VeterinaryImagingRecord &record,
                                                                 const VeterinaryImagingAttachment &attachment) {
    return clinicalAttachmentRemovalRefusal(store, store.veterinaryImagingRecords, record, attachment,
                                            kImagingFileTexts);
}
