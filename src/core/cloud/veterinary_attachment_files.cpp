/*
 * Keeps the files attached to veterinary lab and imaging records, in an owner-only folder on the
 * device and as objects in cloud storage. An import checks extension and size, writes a copy and
 * returns an attachment holding its size and SHA-256; uploads and downloads are later compared
 * with those two values. Keys have to be filled in before an upload pass, which skips attachments
 * without one. Uploads and downloads share one test of key, path, size and type, because the
 * entries themselves may come from elsewhere. The logic is written as templates over a kind, which
 * supplies the limits, folder, bucket and messages.
 */
#include "core/cloud/veterinary_attachment_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/platform.h"
#include "core/records/local_date_time.h"
#include "core/rules/formatters.h"

namespace vetfiles {

// Entries are lower case with their dot, the form `fileExtension` gives, and the closing nullptr
// ends the loops that walk the list. An extension added here also needs a line in `mimeTypeFor`,
// or its files are stored as "application/octet-stream".
const char *const LabKind::extensions[] = {".pdf", ".png", ".jpg",  ".jpeg", ".webp",
                                           ".csv", ".xls", ".xlsx", ".txt",  nullptr};
const QString LabKind::unsafePath = QStringLiteral("Tahlil dosyası yolu geçersiz.");
const QString LabKind::missingFile = QStringLiteral("Tahlil dosyası bu cihazda bulunamadı.");
const QString LabKind::badExtension =
    QStringLiteral("Desteklenen tahlil dosyaları: PDF, JPG, PNG, WEBP, CSV, XLS, XLSX ve TXT.");
const QString LabKind::tooLarge = QStringLiteral("Tahlil dosyası en fazla 25 MB olabilir.");
// Ends in ": " because `uploadPending` appends the file's name; the same goes for `digestWrong`.
// The texts for downloads are whole sentences and stand alone.
const QString LabKind::sizeChanged = QStringLiteral("Tahlil dosyası boyutu değişmiş: ");
const QString LabKind::digestWrong = QStringLiteral("Tahlil dosyası bütünlük kontrolü başarısız: ");
const QString LabKind::downloadedSizeWrong =
    QStringLiteral("Buluttan indirilen tahlil dosyasının boyutu beklenenle eşleşmiyor.");
const QString LabKind::downloadedDigestWrong =
    QStringLiteral("Buluttan indirilen tahlil dosyasının bütünlük kontrolü başarısız.");

// Besides what an import accepts, this list decides which MIME types `transferProblem` lets
// through.
const char *const ImagingKind::extensions[] = {".pdf", ".png", ".jpg", ".jpeg", ".webp", ".dcm", ".dicom", nullptr};
const QString ImagingKind::unsafePath = QStringLiteral("Görüntüleme dosyası yolu geçersiz.");
const QString ImagingKind::missingFile = QStringLiteral("Görüntüleme dosyası bu cihazda bulunamadı.");
const QString ImagingKind::badExtension =
    QStringLiteral("Desteklenen görüntüleme dosyaları: PDF, JPG, PNG, WEBP ve DICOM.");
const QString ImagingKind::tooLarge = QStringLiteral("Görüntüleme dosyası en fazla 50 MB olabilir.");
const QString ImagingKind::sizeChanged = QStringLiteral("Görüntüleme dosyası boyutu değişmiş: ");
const QString ImagingKind::digestWrong = QStringLiteral("Görüntüleme dosyası bütünlük kontrolü başarısız: ");
const QString ImagingKind::downloadedSizeWrong =
    QStringLiteral("Buluttan indirilen görüntüleme dosyasının boyutu beklenenle eşleşmiyor.");
const QString ImagingKind::downloadedDigestWrong =
    QStringLiteral("Buluttan indirilen görüntüleme dosyasının bütünlük kontrolü başarısız.");

// Makes any text fit as one segment of a path or key: " Şube 1/A " becomes "_ube_1_A". Different
// texts can give the same segment ("a b" and "a/b" both give "a_b"). `isOwnObjectKey` compares
// stored keys with this result, so a change of these rules would make existing keys count as
// foreign.
QString safeSegment(const QString &text) {
    static const QRegularExpression kOutside(QStringLiteral("[^A-Za-z0-9._-]+"));
    static const QRegularExpression kUnderscores(QStringLiteral("_+"));
    QString cleaned = text.trimmed();
    cleaned.replace(kOutside, QStringLiteral("_"));
    // A replaced character may stand beside an underscore already there: "a_ /b" is first "a__b",
    // then "a_b".
    cleaned.replace(kUnderscores, QStringLiteral("_"));
    // An empty segment would put two slashes side by side in a key, and `isPlainKeySegment`
    // refuses that.
    if (cleaned.isEmpty()) return QStringLiteral("unknown");
    // An id trimmed to a path step ("\u00a0..") would climb out of its folder: no key or path takes it.
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) return QStringLiteral("_");
    return cleaned;
}

// Takes the part from the last dot on, in lower case: "Scan.Final.PDF" gives ".pdf".
QString fileExtension(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers -1, a name without a dot, and 0, a name whose only dot is its first character: ".pdf"
    // alone has no extension.
    if (dot <= 0) return {};
    return fileName.mid(dot).toLower();
}

// Gives 64 lower-case hex digits, so a stored digest is put in lower case before it is compared
// with this.
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Both kinds keep their folders below this one, and `writeWhole` makes everything from here down
// owner-only.
QString attachmentsFolder() {
    return QDir(platform::applicationSupportDirectory()).filePath(QStringLiteral("DorsaSalon"));
}

// Leaves a missing folder missing: it is created by the first file written, not here.
void protectAttachmentsFolder() {
    const QString folder = attachmentsFolder();
    if (QFileInfo(folder).isDir()) makeOwnerOnlyFolder(folder);
}

}  // namespace vetfiles

namespace {

// Compares exactly, so the extension must already be in lower case. An empty one matches nothing,
// which is how a file without an extension is refused.
bool accepted(const char *const *extensions, const QString &extension) {
    for (const char *const *it = extensions; *it; ++it)
        if (extension == QLatin1String(*it)) return true;
    return false;
}

// Replaces the file whole, flushed, creating its folders first. Clinical files are as private as the data
// folder: every folder from "DorsaSalon" down is the owner's only, and so is the file, from its first byte.
void writeWhole(const QString &path, const QByteArray &bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    // The folders must exist before the file is opened: QSaveFile puts its temporary copy beside
    // the target.
    if (!makeOwnerOnlyFolders(vetfiles::attachmentsFolder(), folder))
        throw AttachmentFileError(QStringLiteral("Klasör oluşturulamadı: ") + folder);
    QSaveFile file(path);
    // The order matters, and the chain stops at the first step that fails. The permissions are set
    // on the temporary copy while it is still empty, and only `commit` puts it in the target's
    // place.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        // Nothing half written stays: the temporary copy goes, and the target keeps what it had.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw AttachmentFileError(QStringLiteral("Dosya yazılamadı: ") + reason);
    }
}

// Fails with AttachmentFileError, the one type `uploadPending` catches, so an unreadable file
// costs that pass one attachment and not the rest.
QByteArray readWhole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AttachmentFileError(QStringLiteral("Dosya okunamadı: ") + file.errorString());
    QByteArray bytes = platform::readAllInPieces(file);
    // A read cut short is never taken for the whole file.
    if (file.error() != QFileDevice::NoError)
        throw AttachmentFileError(QStringLiteral("Dosya okunamadı: ") + file.errorString());
    return bytes;
}

}  // namespace

// The attachments' `localRelativePath` values are relative to this folder, one for each kind.
template <class Kind>
QString VeterinaryAttachmentFiles<Kind>::managedRoot() {
    return QDir(vetfiles::attachmentsFolder()).filePath(QLatin1String(Kind::folder));
}

// Brings a stored path to one spelling: "b1\s2\x.pdf" becomes "b1/s2/x.pdf". It judges nothing;
// `resolveManagedFile` does that. `sharedLocalPaths` and `uploadPending` compare paths in this
// form, so they have to go on using the same function.
template <class Kind>
QString VeterinaryAttachmentFiles<Kind>::canonicalRelativePath(const QString &relativePath) {
    QString path = relativePath.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// The way from a stored relative path to a path on disk: reading, writing and deleting go through
// it. It throws on an unsafe path but does not look whether the file exists.
template <class Kind>
QString VeterinaryAttachmentFiles<Kind>::resolveManagedFile(const QString &relativePath) {
    const QString canonical = canonicalRelativePath(relativePath);
    if (!isSafeRelativeAttachmentPath(canonical)) throw AttachmentFileError(Kind::unsafePath);
    const QString root = QDir::cleanPath(managedRoot());
    // `cleanPath` folds "." and ".." steps, so the test below sees where the path really ends. The
    // slash that test adds to the root matters too: without it, a sibling folder "labs" would pass
    // as lying below "lab".
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + canonical);
    // The path test already keeps it below the root; this holds whatever that test lets through later.
    if (!path.startsWith(root + QLatin1Char('/'))) throw AttachmentFileError(Kind::unsafePath);
    return path;
}

// Goes by the extension alone, in lower case with its dot; the file's content is not looked at.
template <class Kind>
QString VeterinaryAttachmentFiles<Kind>::mimeTypeFor(const QString &extension) {
    static const std::pair<const char *, const char *> kTypes[] = {
        {".pdf", "application/pdf"}, {".png", "image/png"},   {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},     {".webp", "image/webp"},
    };
    for (const auto &[ext, type] : kTypes)
        if (extension == QLatin1String(ext)) return QString::fromLatin1(type);
    // Chosen when the template is compiled: ".csv" is known for lab files only, and the other
    // branch, with the DICOM types, serves any kind that is not LabKind.
    if constexpr (std::is_same_v<Kind, vetfiles::LabKind>) {
        if (extension == QLatin1String(".csv")) return QStringLiteral("text/csv");
        if (extension == QLatin1String(".xls")) return QStringLiteral("application/vnd.ms-excel");
        if (extension == QLatin1String(".xlsx"))
            return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        if (extension == QLatin1String(".txt")) return QStringLiteral("text/plain");
    } else {
        if (extension == QLatin1String(".dcm") || extension == QLatin1String(".dicom"))
            return QStringLiteral("application/dicom");
    }
    // Extensions an import accepts have their type above, so this answers only for others.
    return QStringLiteral("application/octet-stream");
}

// Replaces only what file names commonly forbid, and keeps spaces and Turkish letters, unlike
// `safeSegment`: "CT: 12/03?.pdf" becomes "CT_ 12_03_.pdf". A blank name gets the kind's fallback.
template <class Kind>
QString VeterinaryAttachmentFiles<Kind>::safeSuggestedFileName(const QString &fileName) {
    static const QRegularExpression kForbidden(QStringLiteral(R"([\\/:*?"<>|]+)"));
    QString name = fileName.trimmed();
    name.replace(kForbidden, QStringLiteral("_"));
    return name.isEmpty() ? QString::fromLatin1(Kind::fallbackName) : name;
}

// Copies the source into the managed folder and describes the copy. The cheap tests of name and
// size come first, so a refused file is not read at all. A choice the user can correct raises
// AttachmentImportRejection; a failed read or write raises AttachmentFileError.
template <class Kind>
typename Kind::Attachment VeterinaryAttachmentFiles<Kind>::importFile(const QString &sourcePath, const Record &record,
                                                                      const QString &addedByName,
                                                                      const std::optional<QString> &addedByUserId,
                                                                      QString fileName) {
    fileName = fileName.trimmed();
    if (fileName.isEmpty()) fileName = QFileInfo(sourcePath).fileName();
    // Taken from the given name, which need not match the source path's own ending.
    const QString extension = vetfiles::fileExtension(fileName);
    if (!accepted(Kind::extensions, extension)) throw AttachmentImportRejection(Kind::badExtension);
    // QFileInfo gives 0 for a file that does not exist, so a vanished source is refused as empty.
    const qint64 size = QFileInfo(sourcePath).size();
    if (size <= 0) throw AttachmentImportRejection(QStringLiteral("Seçilen dosya boş."));
    if (size > Kind::maxBytes) throw AttachmentImportRejection(Kind::tooLarge);
    const QByteArray bytes = readWhole(sourcePath);
    // The file may have changed between the size test and the read, so the limits are applied
    // again to the bytes in hand; size and digest are recorded from these same bytes.
    if (bytes.isEmpty()) throw AttachmentImportRejection(QStringLiteral("Seçilen dosya boş."));
    if (bytes.size() > Kind::maxBytes) throw AttachmentImportRejection(Kind::tooLarge);
    const QString digest = vetfiles::sha256Hex(bytes);
    // Prefix, microseconds, a dash and the first 8 hex digits of the digest, as in
    // "1700000000000000-ab12cd34" after the prefix. The time tells apart two imports of the same
    // content.
    const QString fileId =
        QLatin1String(Kind::idPrefix) + QString::number(platform::nowMicros()) + QLatin1Char('-') + digest.left(8);
    // Business, branch, record and file make four segments, the same layout `buildObjectKey` uses:
    // "b1/s_2/r3/" and then the id with its extension, for a branch "s 2".
    const QString relative =
        QStringList{vetfiles::safeSegment(record.businessId), vetfiles::safeSegment(record.branchId),
                    vetfiles::safeSegment(record.id), fileId + extension}
            .join(QLatin1Char('/'));
    // Written before the attachment is built: if this throws, no entry is left naming a file that
    // was not stored.
    writeWhole(resolveManagedFile(relative), bytes);
    // The storage key is not set here; `prepareObjectKeys` fills it in.
    Attachment attachment;
    attachment.id = fileId;
    attachment.fileName = fileName;
    attachment.mimeType = mimeTypeFor(extension);
    attachment.sizeBytes = bytes.size();
    attachment.sha256 = digest;
    attachment.localRelativePath = relative;
    attachment.addedByName = addedByName.trimmed();
    attachment.addedByUserId = addedByUserId;
    attachment.addedAt = LocalDateTime::now();
    return attachment;
}

// Hands back what the disk holds; size and digest are compared only when a file is uploaded or
// downloaded.
template <class Kind>
QByteArray VeterinaryAttachmentFiles<Kind>::readBytes(const Attachment &attachment) {
    const QString path = resolveManagedFile(attachment.localRelativePath);
    if (!QFileInfo::exists(path)) throw AttachmentFileError(Kind::missingFile);
    return readWhole(path);
}

// Answers false for an unsafe path, tested first because `resolveManagedFile` would throw on it. A
// folder at that path does not count as the file.
template <class Kind>
bool VeterinaryAttachmentFiles<Kind>::exists(const Attachment &attachment) {
    if (!isSafeRelativePath(attachment.localRelativePath)) return false;
    return QFileInfo(resolveManagedFile(attachment.localRelativePath)).isFile();
}

// A file already gone, or a path that is unsafe, counts as done; only a removal that fails throws.
// The emptied folders stay.
template <class Kind>
void VeterinaryAttachmentFiles<Kind>::deleteLocal(const Attachment &attachment) {
    if (!exists(attachment)) return;
    QFile file(resolveManagedFile(attachment.localRelativePath));
    if (!file.remove()) throw AttachmentFileError(QStringLiteral("Dosya silinemedi: ") + file.errorString());
}

namespace {

const QString kForeignKey =
    QStringLiteral("Dosyanın bulut anahtarı bu kayda ait değil; dosya buluta gönderilmiyor ve buluttan alınmıyor.");
const QString kBadType = QStringLiteral("Dosyanın türü bu kayıt için geçersiz; dosya buluta gönderilmiyor.");
const QString kBadSize = QStringLiteral("Dosyanın boyutu geçersiz; dosya buluta gönderilmiyor.");
// Reported by `uploadPending` and not by `transferProblem`, which sees one attachment at a time
// and cannot know of another with the same path.
const QString kSharedPath =
    QStringLiteral("Dosyanın bu cihazdaki yolu başka bir dosyayla aynı; dosya buluta gönderilmiyor.");

// The key-segment texts `safeSegment` gives, but none starting with a dot (so never "." or "..").
bool isPlainKeySegment(const QString &segment) {
    // One first character and up to 199 more: a segment has 1 to 200 characters.
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}$"));
    return kPlain.match(segment).hasMatch();
}

// The extension a key may end with.
bool isKeyExtension(const QString &extension) {
    // A dot and 1 to 8 lower-case letters or digits: ".pdf" passes, "." and ".backup-old" do not.
    static const QRegularExpression kExtension(QStringLiteral("^\\.[a-z0-9]{1,8}$"));
    return kExtension.match(extension).hasMatch();
}

}  // namespace

// Builds "business/branch/record/file", the shape `isOwnObjectKey` later checks; the two must
// change together. An extension that does not fit a key is dropped, not refused: "scan.backup-old"
// gets a key ending in the bare id.
template <class Kind>
QString VeterinaryFileCloudSync<Kind>::buildObjectKey(const Attachment &attachment, const QString &businessId,
                                                      const Record &record) {
    QString extension = vetfiles::fileExtension(attachment.fileName);
    if (!isKeyExtension(extension)) extension.clear();
    return QStringList{vetfiles::safeSegment(businessId), vetfiles::safeSegment(record.branchId),
                       vetfiles::safeSegment(record.id), vetfiles::safeSegment(attachment.id) + extension}
        .join(QLatin1Char('/'));
}

// Rebuilds the expected segments from the record and compares, so a key that points into another
// business, branch, record or file is turned down.
template <class Kind>
bool VeterinaryFileCloudSync<Kind>::isOwnObjectKey(const QString &key, const Attachment &attachment,
                                                   const QString &businessId, const Record &record) {
    const QStringList segments = key.split(QLatin1Char('/'));
    // The count is tested first; the indexes below rely on there being four segments.
    if (segments.size() != 4 || !std::all_of(segments.begin(), segments.end(), isPlainKeySegment)) return false;
    if (segments[0] != vetfiles::safeSegment(businessId) || segments[1] != vetfiles::safeSegment(record.branchId) ||
        segments[2] != vetfiles::safeSegment(record.id))
        return false;
    const QString fileId = vetfiles::safeSegment(attachment.id);
    if (!segments[3].startsWith(fileId)) return false;
    // What follows the id must be nothing or an extension. For the id "f1", "f1.pdf" leaves ".pdf"
    // and passes, while "f12.pdf" leaves "2.pdf" and is refused. The extension is not compared
    // with the file's name, so a renamed file keeps its key.
    const QString extension = segments[3].mid(fileId.size());
    return extension.isEmpty() || isKeyExtension(extension);
}

// Gives the first reason against a transfer, or none. Uploads and downloads both ask it before any
// bytes move.
template <class Kind>
std::optional<QString> VeterinaryFileCloudSync<Kind>::transferProblem(const Attachment &attachment,
                                                                      const QString &businessId, const Record &record) {
    const QString key = attachment.storageObjectKey.trimmed();
    // A blank key is no problem here: the attachment has simply not been given one yet.
    if (!key.isEmpty() && !isOwnObjectKey(key, attachment, businessId, record)) return kForeignKey;
    if (!VeterinaryAttachmentFiles<Kind>::isSafeRelativePath(attachment.localRelativePath)) return Kind::unsafePath;
    if (attachment.sizeBytes <= 0) return kBadSize;
    if (attachment.sizeBytes > Kind::maxBytes) return Kind::tooLarge;
    // A type never stored reads as "application/octet-stream": no page renders it.
    bool knownType = attachment.mimeType == QLatin1String("application/octet-stream");
    // The allowed types are worked out from the extension list through `mimeTypeFor`, the function
    // an import uses, so there is no second list to keep in step.
    for (const char *const *it = Kind::extensions; *it; ++it)
        if (attachment.mimeType == VeterinaryAttachmentFiles<Kind>::mimeTypeFor(QLatin1String(*it))) knownType = true;
    if (!knownType) return kBadType;
    return std::nullopt;
}

// Finds local paths named by attachments with different ids: "B1/a.pdf" for one and "b1/A.pdf" for
// another yield "b1/a.pdf". The same id met twice is not a clash. The set holds canonical,
// lower-case paths, so a lookup must use that form.
template <class Kind>
QSet<QString> VeterinaryFileCloudSync<Kind>::sharedLocalPaths(const Records &records) {
    // Case aside: on a file system that ignores it, two spellings are one file.
    QHash<QString, QString> owner;  // path → the first attachment id naming it
    QSet<QString> shared;
    for (const auto &record : records)
        for (const Attachment &attachment : record->attachments) {
            const QString path =
                VeterinaryAttachmentFiles<Kind>::canonicalRelativePath(attachment.localRelativePath).toLower();
            const auto first = owner.constFind(path);
            if (first == owner.cend())
                owner.insert(path, attachment.id);
            else if (*first != attachment.id)
                shared.insert(path);
        }
    return shared;
}

// Fills blank keys in the records themselves and answers whether it filled any. A key already
// there is kept even when it is foreign; `transferProblem` judges it later.
template <class Kind>
bool VeterinaryFileCloudSync<Kind>::prepareObjectKeys(const QString &businessId, const Records &records) {
    bool changed = false;
    for (const auto &record : records)
        for (Attachment &attachment : record->attachments)
            if (attachment.storageObjectKey.trimmed().isEmpty()) {
                attachment.storageObjectKey = buildObjectKey(attachment, businessId, *record);
                changed = true;
            }
    return changed;
}

// Uploads what is pending, one file after another, and answers true once at least one went up.
// Trouble with a local file goes into `problems`, which may be null, and the pass goes on. What
// the upload call throws is not caught here and ends the pass; files already marked as synced keep
// their mark.
template <class Kind>
QCoro::Task<bool> VeterinaryFileCloudSync<Kind>::uploadPending(CloudSyncService &cloud, Records records,
                                                               AttachmentUploadProblems *problems,
                                                               QSet<QString> sharedPaths) {
    using Files = VeterinaryAttachmentFiles<Kind>;
    // Copied once, so the whole pass judges keys against one business even if the service's data
    // changes while an upload waits.
    const QString businessId = cloud.localMeta.businessId;
    // Adds the clashes within these records to those the caller already knows of.
    sharedPaths.unite(sharedLocalPaths(records));
    bool changed = false;
    for (const auto &record : records) {
        // The list may change while an upload waits: walk it by position and take each entry afresh.
        for (std::size_t i = 0; i < record->attachments.size(); ++i) {
            // A copy, not a reference: if the list changes during the upload below, a reference
            // into it could dangle.
            const Attachment attachment = record->attachments[i];
            // An entry another member wrote may name any key, path, size or type: what fails stays here, told.
            std::optional<QString> problem = transferProblem(attachment, businessId, *record);
            if (!problem && sharedPaths.contains(Files::canonicalRelativePath(attachment.localRelativePath).toLower()))
                problem = kSharedPath;
            if (problem) {
                if (problems) problems->emplace_back(attachment.id, *problem);
                continue;
            }
            // Stands after the checks, so an attachment that is already synced still has its
            // problem reported.
            if (attachment.storageSynced) continue;
            const QString key = attachment.storageObjectKey.trimmed();
            if (key.isEmpty()) continue;
            // One bad file on this device must not hold back the others nor the records: it is reported and
            // stays pending until it is repaired or removed.
            QByteArray bytes;
            try {
                const QString path = Files::resolveManagedFile(attachment.localRelativePath);
                // A file that is not on this device is passed over without a report, and its entry
                // stays pending.
                if (!QFileInfo(path).isFile()) continue;
                bytes = readWhole(path);
                // Size is compared first since it costs nothing; the digest then catches changed
                // content of equal length.
                if (bytes.size() != attachment.sizeBytes)
                    throw AttachmentFileError(Kind::sizeChanged + attachment.fileName);
                if (vetfiles::sha256Hex(bytes) != attachment.sha256.trimmed().toLower())
                    throw AttachmentFileError(Kind::digestWrong + attachment.fileName);
            } catch (const AttachmentFileError &error) {
                if (problems) problems->emplace_back(attachment.id, error.message());
                continue;
            }
            const QString bucket = QLatin1String(Kind::bucket);
            co_await cloud.uploadStorageObject(bucket, bytes, attachment.mimeType, key);
            // The entry is looked up again after the wait, by id and key: one removed or given
            // another key in the meantime is not marked.
            for (Attachment &live : record->attachments)
                if (live.id == attachment.id && live.storageObjectKey.trimmed() == key) live.storageSynced = true;
            changed = true;
        }
    }
    co_return changed;
}

// Answers true when the file is on the device, fetched if need be, and false when it was not
// uploaded yet and so cannot be fetched. `attachment` is taken by value because it is used after
// the wait; `record` is read only before it.
template <class Kind>
QCoro::Task<bool> VeterinaryFileCloudSync<Kind>::ensureLocal(Attachment attachment, const Record &record,
                                                             CloudSyncService &cloud) {
    const QString path = VeterinaryAttachmentFiles<Kind>::resolveManagedFile(attachment.localRelativePath);
    // A file already in place is taken as it is, without comparing its size or digest.
    if (QFileInfo(path).isFile()) co_return true;
    const QString key = attachment.storageObjectKey.trimmed();
    if (!attachment.storageSynced || key.isEmpty()) co_return false;
    if (const std::optional<QString> problem = transferProblem(attachment, cloud.localMeta.businessId, record))
        throw AttachmentFileError(*problem);
    const QString bucket = QLatin1String(Kind::bucket);
    const QByteArray bytes = co_await cloud.downloadStorageObject(bucket, key);
    // Both comparisons come before the write, so a download that does not match never reaches the
    // managed folder.
    if (bytes.size() != attachment.sizeBytes) throw AttachmentFileError(Kind::downloadedSizeWrong);
    if (vetfiles::sha256Hex(bytes) != attachment.sha256.trimmed().toLower())
        throw AttachmentFileError(Kind::downloadedDigestWrong);
    writeWhole(path, bytes);
    co_return true;
}

// Removes only the cloud object; the local copy is `deleteLocal`'s concern. An attachment that was
// not uploaded needs nothing.
template <class Kind>
QCoro::Task<> VeterinaryFileCloudSync<Kind>::deleteCloud(Attachment attachment, const Record &record,
                                                         CloudSyncService &cloud) {
    const QString key = attachment.storageObjectKey.trimmed();
    if (!attachment.storageSynced || key.isEmpty()) co_return;
    // Without this, an entry carrying another record's key would delete that record's file. Only
    // the key is tested, not the whole of `transferProblem`: a bad local path or size is no reason
    // to keep the object.
    if (!isOwnObjectKey(key, attachment, cloud.localMeta.businessId, record)) co_return;
    const QString bucket = QLatin1String(Kind::bucket);
    co_await cloud.deleteStorageObject(bucket, key);
}

// The template bodies live in this source file, so other sources can link only against the kinds
// named here. A new kind needs a line for each of the two templates.
template class VeterinaryAttachmentFiles<vetfiles::LabKind>;
template class VeterinaryAttachmentFiles<vetfiles::ImagingKind>;
template class VeterinaryFileCloudSync<vetfiles::LabKind>;
template class VeterinaryFileCloudSync<vetfiles::ImagingKind>;

// Steps at 1024 and shows fewer decimals as the number grows: 1536 bytes are 1.5 KB with one
// decimal, 204800 are 200 KB with none, 2621440 are 2.5 MB with two, and from 10 MB on there is
// one. MB is the largest unit.
QString formatVeterinaryImagingFileSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    const double kilobytes = static_cast<double>(bytes) / 1024.0;
    if (kilobytes < 1024.0) return formatDecimal(kilobytes, kilobytes < 100.0 ? 1 : 0) + QStringLiteral(" KB");
    const double megabytes = kilobytes / 1024.0;
    return formatDecimal(megabytes, megabytes < 10.0 ? 2 : 1) + QStringLiteral(" MB");
}
