// The backup files of LocalDataService: writing, listing, rotation, the manual export, and the copies
// kept of stored texts that could not be loaded.

#include <qcoro/qcorofuture.h>
#include <simdjson.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/persistence/local_data_service.h"
#include "core/persistence/product_config.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"

namespace fs = std::filesystem;

namespace {

// The service's methods copy the folder, fault hook and other members they need before posting a
// job to `worker_`, so the disk work runs on the worker and does not read the service's members
// there. The automatic variants differ in where the envelope's bytes come from and meet in
// `writeAutomaticBackup`, which writes through `atomicWrite` and then rotates. File names tie the
// parts together: listing goes by the extension, rotation by prefix and `_yedek_`, and the
// zero-padded stamp breaks ties between equal file times. Copies of unreadable texts go into the
// root folder instead, out of reach of listing and rotation.
const QString kBackupExtension = QStringLiteral(".qzbackup");

// Goes through UTF-16 both ways, so letters outside ASCII do not depend on the platform's narrow
// encoding.
fs::path toPath(const QString &path) { return fs::path(path.toStdU16String()); }
QString fromPath(const fs::path &path) { return QString::fromStdU16String(path.u16string()); }

LocalDateTime modificationTime(const fs::file_time_type &time) {
    // The file clock's epoch is left to the implementation, so the time is moved to the system
    // clock before microseconds are counted.
    const auto system = std::chrono::file_clock::to_sys(time);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(system.time_since_epoch()).count();
    return LocalDateTime::fromEpochMicros(micros);
}

std::vector<BackupFileInfo> listBackupFiles(const QString &folder) {
    const fs::path directory = toPath(folder);
    // A missing folder counts as one without backups; the iterator below would throw on it.
    if (folder.isEmpty() || !fs::exists(directory)) return {};
    struct Found {
        BackupFileInfo info;
        // The unrounded file time, kept for sorting because `info` holds it cut to microseconds.
        fs::file_time_type modified;
    };
    std::vector<Found> found;
    // The iterator throws on a walking error, which ends the walk and goes to the caller.
    for (const fs::directory_entry &entry : fs::directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        const QString path = fromPath(entry.path());
        // This also passes over a backup still being written, whose name ends in `.qzbackup.tmp`.
        if (!path.endsWith(kBackupExtension, Qt::CaseSensitive)) continue;
        const fs::file_time_type modified = entry.last_write_time();
        found.push_back({{path, fromPath(entry.path().filename()), modificationTime(modified),
                          static_cast<qint64>(entry.file_size())},
                         modified});
    }
    // Newest first; the stamp in the name orders files written within the same clock tick.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.info.fileName > b.info.fileName;
    });
    std::vector<BackupFileInfo> files;
    files.reserve(found.size());
    for (Found &f : found) files.push_back(std::move(f.info));
    return files;
}

// Counts only files of the given prefix, so backups of one kind do not push out those of another.
void rotateBackupFiles(const QString &folder, int keep, const QString &prefix) {
    // Zero or less turns rotation off; it does not mean that every backup goes.
    if (keep <= 0) return;
    const QString start = prefix + QStringLiteral("_yedek_");
    int seen = 0;
    for (const BackupFileInfo &file : listBackupFiles(folder)) {
        if (!file.fileName.startsWith(start)) continue;
        // The list is newest first: with `keep` 3 and five matching files, `seen` reaches 4 and 5
        // on the two oldest, and those are removed.
        if (++seen <= keep) continue;
        std::error_code ignored;  // a file already gone is no failure
        fs::remove(toPath(file.path), ignored);
    }
}

}  // namespace

QString LocalDataService::_dateStamp(const LocalDateTime &time) {
    // The padding matters: as text, `2024-03-05` sorts before `2024-03-12`, while an unpadded
    // `2024-3-5` would sort after `2024-3-12`.
    return QString::asprintf("%04d-%02d-%02d", time.year(), time.month(), time.day());
}

QString LocalDataService::_dateTimeStamp(const LocalDateTime &time) {
    return _dateStamp(time) + QString::asprintf("_%02d-%02d-%02d", time.hour(), time.minute(), time.second());
}

QString LocalDataService::manualBackupFileName(const LocalDateTime &time) {
    return QStringLiteral("dorsa_salon_yedek_") + _dateTimeStamp(time) + kBackupExtension;
}

namespace {

// Runs on the worker and gives back the path written. A failure in any step throws and reaches
// whoever awaits the job.
QString writeAutomaticBackup(const QString &folder, int retention, const QString &prefix,
                             const LocalDataService::FaultHook &hook,
                             const std::function<void(const LocalDataService::ByteSink &)> &writeEnvelope) {
    if (folder.isEmpty()) throw AppError(QStringLiteral("Yedek klasörü belirlenmedi."));
    if (!QDir().mkpath(folder)) throw AppError(QStringLiteral("Yedek klasörü oluşturulamadı: %1").arg(folder));
    const LocalDateTime now = LocalDateTime::now();
    // `otomatik` backups are stamped by day, so a second one on the same day replaces the first
    // and `retention` counts days that have a backup. Other prefixes carry the time too, so two of
    // them share a file only within the same second.
    const QString stamp =
        prefix == QLatin1String("otomatik") ? LocalDataService::_dateStamp(now) : LocalDataService::_dateTimeStamp(now);
    const QString path = QDir(folder).filePath(prefix + QStringLiteral("_yedek_") + stamp + kBackupExtension);
    // Renamed over the old file in one step: today's backup is never missing while it is replaced.
    LocalDataService::atomicWrite(path, writeEnvelope, hook);
    // Comes after the write, so a backup that fails removes no older one.
    rotateBackupFiles(folder, retention, prefix);
    return path;
}

}  // namespace

QCoro::Task<QString> LocalDataService::createAutomaticBackup(std::shared_ptr<const std::string> envelope, int retention,
                                                             QString prefix) {
    const QString folder = backupDirectory_;
    const FaultHook hook = faultHook_;
    auto job = [envelope, retention, prefix, folder, hook](SqliteConnection &) {
        // The envelope goes out in one piece, so the hook's `duringTemporaryFile` stage comes
        // after all its bytes are written.
        const auto whole = [&envelope](const ByteSink &sink) { sink(*envelope); };
        return writeAutomaticBackup(folder, retention, prefix, hook, whole);
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<QString> LocalDataService::createAutomaticBackup(std::function<void(const ByteSink &)> writeEnvelope,
                                                             int retention, QString prefix) {
    const QString folder = backupDirectory_;
    const FaultHook hook = faultHook_;
    // The producer is called on the worker, so whatever it captured must be usable there and last
    // until the job ends.
    auto job = [writeEnvelope = std::move(writeEnvelope), retention, prefix, folder, hook](SqliteConnection &) {
        return writeAutomaticBackup(folder, retention, prefix, hook, writeEnvelope);
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<QString> LocalDataService::createAutomaticBackupFromRow(
    std::function<void(const ByteSource &, const ByteSink &)> writeEnvelope, std::string documentStart, int retention,
    QString prefix) {
    const QString folder = backupDirectory_;
    const FaultHook hook = faultHook_;
    auto job = [writeEnvelope = std::move(writeEnvelope), documentStart = std::move(documentStart), retention, prefix,
                folder, hook](SqliteConnection &c) {
        // Throws when no state is stored, before a file is touched. If both texts agree up to the
        // sequence number, the payload takes its start and number from `documentStart` and the
        // rest from the rows: with 41 stored and 57 in `documentStart`, the backup says 57.
        // Otherwise the rows are taken unchanged. The source refers to `c`, so it must be used up
        // within this job.
        const ByteSource payload = storedStateSource(c, documentStart);
        const auto fromRow = [&writeEnvelope, &payload](const ByteSink &sink) { writeEnvelope(payload, sink); };
        return writeAutomaticBackup(folder, retention, prefix, hook, fromRow);
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<> LocalDataService::_rotateBackups(int keep, QString prefix) {
    const QString folder = backupDirectory_;
    auto job = [folder, keep, prefix](SqliteConnection &) { rotateBackupFiles(folder, keep, prefix); };
    co_await worker_->post(std::move(job));
}

QCoro::Task<std::vector<BackupFileInfo>> LocalDataService::listAutomaticBackups() {
    const QString folder = backupDirectory_;
    auto job = [folder](SqliteConnection &) { return listBackupFiles(folder); };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<std::optional<std::string>> LocalDataService::pickBackupText(std::optional<QString> chosenPath) {
    // No choice gives none, while a chosen file that does not exist throws from `readBackupFile`.
    if (!chosenPath || chosenPath->isEmpty()) co_return std::nullopt;
    co_return co_await readBackupFile(*chosenPath);
}

QCoro::Task<QString> LocalDataService::exportManualBackup(std::shared_ptr<const std::string> envelope,
                                                          ManualBackupTarget target) {
    // An empty path tells the caller that nothing was written.
    if (target.kind == ManualBackupTarget::Kind::cancelled) co_return QString();
    QString path = target.path;
    // Without a working dialog the export still goes somewhere: downloads, else documents, else
    // home. `atomicWrite` makes the subfolder if needed.
    if (target.kind == ManualBackupTarget::Kind::dialogFailed) {
        QString base = platform::downloadsDirectory();
        if (base.isEmpty()) base = platform::documentsDirectory();
        if (base.isEmpty()) base = QDir::homePath();
        path = QDir(QDir(base).filePath(ProductConfig::backupDirectory()))
                   .filePath(manualBackupFileName(LocalDateTime::now()));
    }
    const FaultHook hook = faultHook_;
    // The chosen path is written like every other backup file: an existing file there is either
    // kept whole or replaced whole.
    auto job = [envelope, path, hook](SqliteConnection &) { atomicWrite(path, *envelope, hook); };
    co_await worker_->post(std::move(job));
    co_return path;
}

QCoro::Task<std::vector<std::pair<QString, QString>>> LocalDataService::keepUnreadableCopies(
    std::vector<UnreadableState> unreadable) {
    const QString root = rootDirectory_;
    const QString mirror = mirrorFile_;
    const bool databaseOpen = open_;
    auto job = [root, mirror, databaseOpen, unreadable = std::move(unreadable)](SqliteConnection &c) {
        std::vector<std::pair<QString, QString>> kept;
        const QString stamp = _dateTimeStamp(LocalDateTime::now());
        // Stored texts are matched by their full bytes, so a row or mirror that has changed since
        // it was found unreadable is not kept under an old reason.
        auto reasonFor = [&unreadable](std::string_view text) -> std::optional<QString> {
            for (const UnreadableState &state : unreadable)
                if (*state.text == text) return state.reason;
            return std::nullopt;
        };
        auto keep = [&](const char *kind, std::string_view text, const QString &reason) {
            const QString path =
                QDir(root).filePath(QStringLiteral("unreadable_%1_%2.json").arg(QLatin1String(kind), stamp));
            atomicWrite(path, text);
            kept.emplace_back(path, reason);
        };
        // `open_` was read when the call was made; the connection is asked again because jobs
        // queued earlier may have closed it.
        if (databaseOpen && c.isOpen()) {
            if (const std::shared_ptr<std::string> text = storedStateText(c))
                if (const auto reason = reasonFor(*text)) keep("row", *text, *reason);
        }
        if (const std::optional<std::string> text = readFileIfPresent(mirror); text && !isBlankText(*text)) {
            if (const auto reason = reasonFor(*text))
                keep("mirror", *text, *reason);
            else if (!simdjson::validate_utf8(text->data(), text->size()))
                keep("mirror", *text, QStringLiteral("UTF-8 metni değil."));
        }
        return kept;
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<QString> LocalDataService::keepUnreadableBackupCopy(QString path) {
    const QString root = rootDirectory_;
    auto job = [root, path](SqliteConnection &) {
        const std::optional<std::string> bytes = readFileIfPresent(path);
        if (!bytes) throw AppError(QStringLiteral("%1 bulunamadı.").arg(path));
        // Keeps the bytes as they are, with the backup extension, so the copy can be opened as a
        // backup again.
        const QString copy = QDir(root).filePath(QStringLiteral("unreadable_backup_") +
                                                 _dateTimeStamp(LocalDateTime::now()) + kBackupExtension);
        atomicWrite(copy, *bytes);
        return copy;
    };
    co_return co_await worker_->post(std::move(job));
}
