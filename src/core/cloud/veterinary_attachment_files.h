#pragma once

// The managed copies of the laboratory and imaging attachments on this device, and their traffic with the
// backend's storage buckets. The two kinds differ only in the constants of their kind struct.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "core/cloud/cloud_sync_service.h"
#include "core/records/veterinary_diagnostics.h"

class CloudSyncService;

// A failure of the file system (or of a path that may not reach it), with a Turkish text.
class AttachmentFileError : public std::runtime_error {
public:
    explicit AttachmentFileError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A picked file the kind does not take (type, emptiness, size); the text is shown as it is.
class AttachmentImportRejection : public std::runtime_error {
public:
    explicit AttachmentImportRejection(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The attachments whose files could not go up, by id, with the Turkish reason.
using AttachmentUploadProblems = std::vector<std::pair<QString, QString>>;

namespace vetfiles {

struct LabKind {
    using Record = VeterinaryLabResult;
    using Attachment = VeterinaryLabAttachment;
    static constexpr const char *folder = "VeterinaryLabFiles";
    static constexpr const char *collection = "veterinaryLabResults";
    static constexpr const char *bucket = "veterinary-lab-files";
    static constexpr const char *idPrefix = "vet-lab-file-";
    static constexpr const char *fallbackName = "tahlil_dosyasi";
    static constexpr qint64 maxBytes = 25LL * 1048576;
    static const char *const extensions[];
    static const QString unsafePath, missingFile, badExtension, tooLarge, sizeChanged, digestWrong, downloadedSizeWrong,
        downloadedDigestWrong;
};

struct ImagingKind {
    using Record = VeterinaryImagingRecord;
    using Attachment = VeterinaryImagingAttachment;
    static constexpr const char *folder = "VeterinaryImagingFiles";
    static constexpr const char *collection = "veterinaryImagingRecords";
    static constexpr const char *bucket = "veterinary-imaging-files";
    static constexpr const char *idPrefix = "vet-imaging-file-";
    static constexpr const char *fallbackName = "goruntuleme_dosyasi";
    static constexpr qint64 maxBytes = 50LL * 1048576;
    static const char *const extensions[];
    static const QString unsafePath, missingFile, badExtension, tooLarge, sizeChanged, digestWrong, downloadedSizeWrong,
        downloadedDigestWrong;
};

// Trimmed; every run of characters outside A-Z, a-z, 0-9, ".", "_", "-" becomes one "_", runs of "_"
// collapse; "unknown" when nothing is left, "_" for what would be "." or "..". Object keys and local folders use it
// alike.
QString safeSegment(const QString &text);
// The lower-cased extension with its dot ("" when the name has none; a leading dot alone is none).
QString fileExtension(const QString &fileName);
// The lower-case hexadecimal SHA-256 of the bytes.
QString sha256Hex(const QByteArray &bytes);
// "DorsaSalon" under the application-support folder: the kinds' folders lie in it.
QString attachmentsFolder();
// Makes an existing attachments folder the owner's only (0700), like the data folder: folders that older
// versions made readable by everyone close with it.
void protectAttachmentsFolder();

}  // namespace vetfiles

// The managed folder of one kind: importing, reading, finding and removing the device's copies.
template <class Kind>
class VeterinaryAttachmentFiles {
public:
    using Record = typename Kind::Record;
    using Attachment = typename Kind::Attachment;

    // The application-support folder, "DorsaSalon", then the kind's folder.
    static QString managedRoot();
    // The stored path as it is checked and resolved: trimmed, "\\" written as "/". Checking one text and opening
    // another would let a path through that the check never saw.
    static QString canonicalRelativePath(const QString &relativePath);
    // The records' test on the canonical path; anything else never reaches the file system.
    static bool isSafeRelativePath(const QString &relativePath) {
        return isSafeRelativeAttachmentPath(canonicalRelativePath(relativePath));
    }
    // The managed file's path (not checked for existence); AttachmentFileError for an unsafe path or one
    // that would leave the managed folder.
    static QString resolveManagedFile(const QString &relativePath);
    static QString mimeTypeFor(const QString &extension);
    // The name offered when saving elsewhere: the characters no file system takes become "_".
    static QString safeSuggestedFileName(const QString &fileName);
    // Copies the file into the managed folder for the record and answers its new entry (not added to the
    // record). AttachmentImportRejection for a type, an empty or a too large file; AttachmentFileError
    // when it cannot be read or written. `fileName` is the name to keep (the path's own name when blank).
    static Attachment importFile(const QString &sourcePath, const Record &record, const QString &addedByName,
                                 const std::optional<QString> &addedByUserId, QString fileName = {});
    static QByteArray readBytes(const Attachment &attachment);
    static bool exists(const Attachment &attachment);
    // A missing file or an unsafe path is no failure.
    static void deleteLocal(const Attachment &attachment);
};

// The storage object of each attachment: its key, the upload of pending files and the fetch of missing ones.
template <class Kind>
class VeterinaryFileCloudSync {
public:
    using Record = typename Kind::Record;
    using Attachment = typename Kind::Attachment;
    using Records = std::vector<std::shared_ptr<Record>>;

    // Business id, branch id, record id, then the attachment id with its extension, each segment cleaned.
    static QString buildObjectKey(const Attachment &attachment, const QString &businessId, const Record &record);
    // Whether the key has the one shape `buildObjectKey` gives this attachment of this record: four segments of
    // the safe characters, none starting with a dot, the last the attachment's id with an extension or none.
    static bool isOwnObjectKey(const QString &key, const Attachment &attachment, const QString &businessId,
                               const Record &record);
    // Why the file may not travel between this device and the cloud, in Turkish; none when it may. Anyone who
    // may write the record writes these fields: its key, local path, size and type are checked before any
    // request is made of them.
    static std::optional<QString> transferProblem(const Attachment &attachment, const QString &businessId,
                                                  const Record &record);
    // The local paths (as checked) that more than one attachment of the records names.
    static QSet<QString> sharedLocalPaths(const Records &records);
    // Gives every attachment with a blank key its key, in place; answers whether any was given.
    static bool prepareObjectKeys(const QString &businessId, const Records &records);
    // Uploads every keyed, unsynchronised attachment whose file is on the device, marking it synchronised.
    // A changed, damaged or unreadable local file is skipped and stays pending: its id and why go to
    // `problems`, and the other files go up. So does any attachment with a `transferProblem` or a local path
    // in `sharedPaths`, synchronised or not: it is never uploaded. A failure of the backend stops the step.
    // Answers whether any was uploaded.
    static QCoro::Task<bool> uploadPending(CloudSyncService &cloud, Records records,
                                           AttachmentUploadProblems *problems = nullptr,
                                           QSet<QString> sharedPaths = {});
    // True when the file is on the device afterwards; a download is written only after its checks.
    // AttachmentFileError, with nothing asked of the cloud, for an attachment with a `transferProblem`.
    static QCoro::Task<bool> ensureLocal(Attachment attachment, const Record &record, CloudSyncService &cloud);
    // Removes the object of a synchronised attachment; nothing for another (nor, in the cloud, for one with a
    // `transferProblem`: its key is no object of this record).
    static QCoro::Task<> deleteCloud(Attachment attachment, const Record &record, CloudSyncService &cloud);
};

using VeterinaryLabAttachmentService = VeterinaryAttachmentFiles<vetfiles::LabKind>;
using VeterinaryImagingAttachmentService = VeterinaryAttachmentFiles<vetfiles::ImagingKind>;
using VeterinaryLabFileCloudSync = VeterinaryFileCloudSync<vetfiles::LabKind>;
using VeterinaryImagingFileCloudSync = VeterinaryFileCloudSync<vetfiles::ImagingKind>;

// The clinical kinds whose records hold files: the cloud run's passes over the attachments walk them in this order.
using AttachmentFileKinds = std::tuple<vetfiles::LabKind, vetfiles::ImagingKind>;

// The size text of the attachment rows: "512 B", "1,0 KB", "100 KB", "1,00 MB", "25,0 MB".
QString formatVeterinaryImagingFileSize(qint64 bytes);
