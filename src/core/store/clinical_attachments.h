#pragma once

// Adding and removing an attachment entry of a saved lab or imaging record. The managed file itself is the
// caller's: it is copied in before the entry is added and deleted after the entry is removed (the kinds' "take
// imported" operations delete a refused one's copy themselves).

#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/rules/clinical_attachment_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_clinical.h"

// The texts of one record kind's files.
struct AttachmentTexts {
    const char *addRight;
    const char *removeRight;
    const char *recordNotFound;
    const char *notOfBranch;
    const char *addToArchived;
    const char *changeArchived;
    const char *invalid;
    const char *tooLarge;
    const char *tooMany;
    const char *alreadyAttached;
    const char *notFound;
};

struct AttachmentLimits {
    std::int64_t maxBytes;
    std::size_t maxFiles;
};

namespace clinicalfiles {

// The checks before an attachment change: permission, listed, of the current branch and open to the user, not
// archived.
template <class Record>
std::optional<QString> recordRefusal(const StoreFace &store, const RecordList<Record> &list, const Record &record,
                                     const char *right, const char *archived, const AttachmentTexts &texts) {
    if (!store.hasPermission(UserPermission::appointmentsManage)) return QString::fromUtf8(right);
    if (!AppStore::isListed(list, record)) return QString::fromUtf8(texts.recordNotFound);
    if (!clinicalRecordOfCurrentBranch(store, record)) return QString::fromUtf8(texts.notOfBranch);
    if (record.isArchived) return QString::fromUtf8(archived);
    return std::nullopt;
}

template <class Attachment>
std::optional<QString> fileRefusal(const Attachment &attachment, const AttachmentLimits &limits,
                                   const AttachmentTexts &texts) {
    if (!attachmentDescribesFile(attachment)) return QString::fromUtf8(texts.invalid);
    if (attachment.sizeBytes > limits.maxBytes) return QString::fromUtf8(texts.tooLarge);
    return std::nullopt;
}

// The checks of the entry against the record's files: the file itself, the count and no digest twice.
template <class Record, class Attachment>
std::optional<QString> entryRefusal(const Record &record, const Attachment &attachment, const AttachmentLimits &limits,
                                    const AttachmentTexts &texts) {
    if (auto refusal = fileRefusal(attachment, limits, texts)) return refusal;
    if (record.attachments.size() >= limits.maxFiles) return QString::fromUtf8(texts.tooMany);
    const QString digest = attachmentDigestKey(attachment.sha256);
    if (std::any_of(record.attachments.begin(), record.attachments.end(),
                    [&digest](const Attachment &a) { return attachmentDigestKey(a.sha256) == digest; }))
        return QString::fromUtf8(texts.alreadyAttached);
    return std::nullopt;
}

}  // namespace clinicalfiles

// Whether the record can take one more file: asked before the user picks one.
template <class Record>
std::optional<QString> clinicalAttachmentRoomRefusal(const Record &record, const AttachmentLimits &limits,
                                                     const AttachmentTexts &texts) {
    if (record.attachments.size() >= limits.maxFiles) return QString::fromUtf8(texts.tooMany);
    return std::nullopt;
}

// Appends the entry to a record an editor has not saved yet: the entry's checks only, no announcement.
template <class Record, class Attachment>
std::optional<QString> addDraftClinicalAttachment(Record &draft, const Attachment &attachment,
                                                  const AttachmentLimits &limits, const AttachmentTexts &texts) {
    if (auto refusal = clinicalfiles::entryRefusal(draft, attachment, limits, texts)) return refusal;
    draft.attachments.push_back(attachment);
    draft.updatedAt = LocalDateTime::now();
    return std::nullopt;
}

// Appends the very entry given to the record's attachments.
template <class Record, class Attachment>
std::optional<QString> addClinicalAttachment(AppStore &store, const RecordList<Record> &list, Collection collection,
                                             Record &record, const Attachment &attachment,
                                             const AttachmentLimits &limits, const AttachmentTexts &texts) {
    if (auto refusal = clinicalfiles::recordRefusal(store, list, record, texts.addRight, texts.addToArchived, texts))
        return refusal;
    if (auto refusal = clinicalfiles::entryRefusal(record, attachment, limits, texts)) return refusal;
    record.attachments.push_back(attachment);
    record.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(collection, record.id));
    return std::nullopt;
}

// Why this very entry of the record may not be removed now (one of another record is not found); none when it may.
template <class Record, class Attachment>
std::optional<QString> clinicalAttachmentRemovalRefusal(const StoreFace &store, const RecordList<Record> &list,
                                                        const Record &record, const Attachment &attachment,
                                                        const AttachmentTexts &texts) {
    if (auto refusal =
            clinicalfiles::recordRefusal(store, list, record, texts.removeRight, texts.changeArchived, texts))
        return refusal;
    if (std::none_of(record.attachments.begin(), record.attachments.end(),
                     [&attachment](const Attachment &a) { return &a == &attachment; }))
        return QString::fromUtf8(texts.notFound);
    return std::nullopt;
}

// Removes this very entry of the record's attachments after the checks above.
template <class Record, class Attachment>
std::optional<QString> removeClinicalAttachment(AppStore &store, const RecordList<Record> &list, Collection collection,
                                                Record &record, const Attachment &attachment,
                                                const AttachmentTexts &texts) {
    if (auto refusal = clinicalAttachmentRemovalRefusal(store, list, record, attachment, texts)) return refusal;
    std::erase_if(record.attachments, [&attachment](const Attachment &a) { return &a == &attachment; });
    record.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(collection, record.id));
    return std::nullopt;
}
