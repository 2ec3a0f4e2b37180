#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/persistence/sqlite_worker.h"

// Keeps the state document in one row of a SQLite table and, after every save, in a mirror file
// beside the database. All disk work runs on the database's worker thread, one request at a time,
// so saves never overlap and the last save posted is the last one written.
// A text with spare capacity after its end, so the JSON reader can use it in place.
std::string paddedText(const char *data, std::size_t size);

class LocalDataService {
public:
    // Points of a save where tests cut it short, as a crash would.
    enum class SaveStage { beforeCommit, afterCommit, duringTemporaryFile, beforeRename };
    using FaultHook = std::function<void(SaveStage)>;

    LocalDataService();
    ~LocalDataService();

    QCoro::Task<> initialize();
    bool isOpen() const { return open_; }
    QString databasePath() const;
    QString rootDirectory() const { return rootDirectory_; }
    QString backupDirectory() const { return backupDirectory_; }
    QString mirrorFile() const { return mirrorFile_; }

    // The row's text first, then the mirror's when it is not blank and differs; best first.
    QCoro::Task<std::vector<std::string>> loadStateCandidates();
    QCoro::Task<> saveState(std::shared_ptr<const std::string> text);
    QCoro::Task<std::string> readBackupFile(const QString &path);
    QCoro::Task<> close();

    // Writes to "<target>.tmp", flushes it to disk and renames it over the target, so the target
    // is always either the old or the new file. Runs on the calling thread.
    static void atomicWrite(const QString &target, std::string_view bytes, const FaultHook &hook = {});
    QCoro::Task<> _atomicWrite(const QString &target, std::shared_ptr<const std::string> bytes);

    void setFaultHookForTesting(FaultHook hook) { faultHook_ = std::move(hook); }
    SqliteWorker &worker() { return *worker_; }

private:
    std::unique_ptr<SqliteWorker> worker_;
    QString rootDirectory_;
    QString backupDirectory_;
    QString mirrorFile_;
    bool open_ = false;
    FaultHook faultHook_;
};
