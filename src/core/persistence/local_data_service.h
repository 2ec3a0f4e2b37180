#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/persistence/sqlite_worker.h"
#include "core/persistence/state_write.h"
#include "core/records/local_date_time.h"

// One file of the backup folder.
struct BackupFileInfo {
    QString path;
    QString fileName;
    LocalDateTime modifiedAt;
    qint64 sizeBytes = 0;
};

// What the save dialog of a manual backup answered: a path, a cancel, or a failure of the dialog itself.
struct ManualBackupTarget {
    enum class Kind { chosen, cancelled, dialogFailed };
    Kind kind = Kind::cancelled;
    QString path;

    static ManualBackupTarget chosen(QString path) { return {Kind::chosen, std::move(path)}; }
    static ManualBackupTarget cancelled() { return {Kind::cancelled, {}}; }
    static ManualBackupTarget dialogFailed() { return {Kind::dialogFailed, {}}; }
};

// A stored state text that could not be loaded, with the reason.
struct UnreadableState {
    std::shared_ptr<const std::string> text;
    QString reason;
};

// Keeps the state document in rows of a SQLite table (their texts joined in the order of their ids; a
// database of an earlier version holds it whole in row 1) and, after every save, in a mirror file beside
// the database. All disk work runs on the database's worker thread, one request at a time, so saves never
// overlap and the last save posted is the last one written.
// A text with spare capacity after its end, so the JSON reader can use it in place.
std::string paddedText(const char *data, std::size_t size);
// The whole file as padded text, or none when it does not exist; a file that cannot be read throws.
std::optional<std::string> readFileIfPresent(const QString &path);
// What stopped a file write or read, as the user reads it: from the system's error number, else (a
// write) from the room left on the disk, as a short write sets no number.
QString fileFailureReason(int errorNumber, qint64 bytesAvailable, bool writing);
// Only white space (or nothing).
bool isBlankText(std::string_view text);
// Makes a rename or a new file in the folder durable (nothing on Windows).
void syncDirectory(const QString &directory);
// The stored state holds customers' data and password hashes: its folders are the owner's only
// (0700) and its files too (0600). The folder is created when missing; false when that failed.
bool makeOwnerOnlyFolder(const QString &path);
// The same for `path` and every folder between it and `top` (a folder above it), `top` included.
bool makeOwnerOnlyFolders(const QString &top, const QString &path);
// Restricts an existing file to its owner; a missing file is left alone.
void makeOwnerOnlyFile(const QString &path);

class LocalDataService {
public:
    // Points of a save where tests cut it short, as a crash would.
    enum class SaveStage { beforeCommit, afterCommit, duringTemporaryFile, beforeRename };
    using FaultHook = std::function<void(SaveStage)>;
    using ByteSink = std::function<void(std::string_view)>;
    // Hands a text to the sink piece by piece, from its start, as often as it is called.
    using ByteSource = std::function<void(const ByteSink &)>;

    LocalDataService();
    ~LocalDataService();

    // Opens the folders and the database; removes the temporaries of backups cut short.
    QCoro::Task<> initialize();
    // The start-up's first step, taken before the window is made: the opening and the read of the row's
    // text are queued on the worker at once, so that neither waits for this thread. `initialize` and the
    // next `loadRowCandidate` then answer what they found. Queued once.
    void beginOpeningAndReadingRow();
    // Closes the database and renames its file (with its journals) to "hasarli_veritabani_<stamp>.db" in
    // the data folder, so that `initialize` makes a new one; answers the new name.
    QCoro::Task<QString> moveDamagedDatabaseAside();
    bool isOpen() const { return open_; }
    QString databasePath() const;
    QString rootDirectory() const { return rootDirectory_; }
    QString backupDirectory() const { return backupDirectory_; }
    QString mirrorFile() const { return mirrorFile_; }

    // The rows' text first, then the mirror's when it is not blank and differs; best first.
    QCoro::Task<std::vector<std::string>> loadStateCandidates();
    // The two candidates one at a time, so start-up reads the mirror only when the row did not load;
    // each is read once into a padded text and handed over shared (a future's result is copied).
    // The row's text, when the row holds one that is not blank; else null.
    QCoro::Task<std::shared_ptr<std::string>> loadRowCandidate();
    // The mirror's text when it is not blank and differs from the row's text (no row: null); else
    // null. With a row to fall back on, an unreadable mirror is no candidate; without one it throws.
    QCoro::Task<std::shared_ptr<std::string>> loadMirrorCandidate(std::shared_ptr<const std::string> rowText);

    // `unlessStored`: the start-up's save, which usually writes back the very document it read. Row
    // and mirror are then compared with it first (on the worker, read in pieces; the running
    // "sequence" number apart) and nothing is written when both hold it; a leftover temporary
    // mirror file is removed either way.
    using Write = StateWrite;
    // The text in one row (replacing every row) in one transaction, then the mirror.
    QCoro::Task<> saveState(std::shared_ptr<const std::string> text, Write write = Write::always);
    // The document in rows, in one transaction: only the rows that are not those of the last document written
    // (after a start or a failed save: not those stored) are written, and rows of other ids are removed; then
    // the mirror, written from the rows.
    QCoro::Task<> saveState(std::shared_ptr<const StateRows> rows);
    // The cloud deletions still to go as the last save of rows left them (StateRows::unsentCloudDeletions); empty
    // when none was written or the database is not open.
    QCoro::Task<std::string> unsentCloudDeletions();
    // The start-up's save of a state the database row holds as it was read: nothing is written but the mirror,
    // when it does not hold the row's text (copied from the row in pieces); a leftover temporary mirror file is
    // removed. Answers the keys of the stored rows.
    QCoro::Task<std::vector<std::int64_t>> keepStoredState();
    // The texts of the stored rows whose keys lie in each range (from, to), in key order: what the rows of
    // the collections laid out there hold, read while the store goes on (shared: a future's result is copied).
    using RowRange = std::pair<std::int64_t, std::int64_t>;
    using RowTexts = std::vector<std::vector<std::string>>;
    QCoro::Task<std::shared_ptr<RowTexts>> storedRows(std::vector<RowRange> ranges);
    // Whether the file, from `offset` on, holds exactly these bytes; read in pieces, never held whole.
    static bool fileHolds(const QString &path, std::string_view bytes, std::size_t offset = 0);
    QCoro::Task<std::string> readBackupFile(const QString &path);
    QCoro::Task<> close();

    // Writes to "<target>.tmp", flushes it to disk and renames it over the target, so the target
    // is always either the old or the new file. Runs on the calling thread.
    static void atomicWrite(const QString &target, std::string_view bytes, const FaultHook &hook = {});
    // The same with the bytes handed to the sink by `produce`, in as many pieces as it likes.
    static void atomicWrite(const QString &target, const std::function<void(const ByteSink &)> &produce,
                            const FaultHook &hook = {});
    QCoro::Task<> _atomicWrite(const QString &target, std::shared_ptr<const std::string> bytes);

    // ---- Backups (the file work runs on the worker thread, after the saves posted before it)
    static QString _dateStamp(const LocalDateTime &time);      // 2026-03-07
    static QString _dateTimeStamp(const LocalDateTime &time);  // 2026-03-07_09-05-03
    // The name a manual backup is offered under: "dorsa_salon_yedek_<date-time stamp>.qzbackup".
    static QString manualBackupFileName(const LocalDateTime &time);
    // Filters of the file dialogs.
    static QString backupOpenFilter() { return QStringLiteral("Vorla İşletme yedeği (*.qzbackup *.json)"); }
    static QString backupSaveFilter() { return QStringLiteral("Vorla İşletme yedeği (*.qzbackup)"); }
    // Writes "<prefix>_yedek_<stamp>.qzbackup" into the backup folder (the same day's or second's file
    // is replaced), rotates that prefix to the retention count and answers the path.
    QCoro::Task<QString> createAutomaticBackup(std::shared_ptr<const std::string> envelope, int retention,
                                               QString prefix = QStringLiteral("otomatik"));
    // The same, with the envelope written on the worker thread by `writeEnvelope`, piece by piece:
    // hashing and escaping a large state never hold up the window, nor hold its escaped copy whole.
    QCoro::Task<QString> createAutomaticBackup(std::function<void(const ByteSink &)> writeEnvelope, int retention,
                                               QString prefix);
    // The same, with `writeEnvelope` given the state as the database row holds it, read again piece by
    // piece on each pass over it: the caller holds no text of the state meanwhile. `documentStart` is
    // the start of the document the row holds: its "sequence" number stands for the row's, which a
    // start-up that wrote nothing leaves behind the one in memory.
    QCoro::Task<QString> createAutomaticBackupFromRow(
        std::function<void(const ByteSource &, const ByteSink &)> writeEnvelope, std::string documentStart,
        int retention, QString prefix);
    // Keeps the newest `keep` files of the prefix and deletes the older ones; other files stay.
    QCoro::Task<> _rotateBackups(int keep, QString prefix);
    // Every ".qzbackup" file of the backup folder, newest first; empty when the folder is missing.
    QCoro::Task<std::vector<BackupFileInfo>> listAutomaticBackups();
    // The text of the file the user picked, or none when he picked nothing.
    QCoro::Task<std::optional<std::string>> pickBackupText(std::optional<QString> chosenPath);
    // Writes the envelope where the user chose; the empty text when he cancelled. When the dialog
    // itself failed, the file goes to the backup folder of the downloads (or documents) folder.
    QCoro::Task<QString> exportManualBackup(std::shared_ptr<const std::string> envelope, ManualBackupTarget target);
    // Before a save replaces stored texts that could not be loaded, copies the row and the mirror
    // that hold one of them (or a mirror that is not UTF-8 text) to dated files in the data folder.
    // Answers the copies written, each with the reason its text was unreadable.
    QCoro::Task<std::vector<std::pair<QString, QString>>> keepUnreadableCopies(std::vector<UnreadableState> unreadable);
    // Copies a backup file that could not be loaded to "unreadable_backup_<stamp>.qzbackup" in the data
    // folder, before a backup of the same name replaces it; answers the copy's path.
    QCoro::Task<QString> keepUnreadableBackupCopy(QString path);

    void setFaultHookForTesting(FaultHook hook) { faultHook_ = std::move(hook); }
    SqliteWorker &worker() { return *worker_; }

private:
    // Sets the folders' paths and queues their making and the database's opening as one job.
    QFuture<void> postOpening();
    // The row's text as a source, its start through the "sequence" number taken from `documentStart`
    // when the two agree up to the number; throws when there is no row.
    static ByteSource storedStateSource(SqliteConnection &c, std::string documentStart);
    // The stored state's text (with the JSON reader's padding spare), or null when no row holds any.
    static std::shared_ptr<std::string> storedStateText(SqliteConnection &c);
    // What only the worker touches: the last document whose rows were committed.
    struct WorkerState {
        std::shared_ptr<const StateRows> written;
    };

    std::unique_ptr<SqliteWorker> worker_;
    QString rootDirectory_;
    QString backupDirectory_;
    QString mirrorFile_;
    bool open_ = false;
    // Queued by `beginOpeningAndReadingRow`, each taken once.
    std::optional<QFuture<void>> opening_;
    std::optional<QFuture<std::shared_ptr<std::string>>> rowRead_;
    FaultHook faultHook_;
    std::shared_ptr<WorkerState> workerState_;
};
