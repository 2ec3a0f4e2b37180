#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/cloud/cloud_local_meta.h"

// The files of the cloud metadata ("cloud_meta.json") and of the device identity ("device_id.txt").
// Their disk work runs on one worker thread, one job after another in the order of the calls, so
// writes never overlap and the file always ends with the newest payload; the UI thread never waits
// on the disk. The agreed texts' file has a worker of its own, in the same way.
class CloudMetaStore {
public:
    using RenameFunction = std::function<std::error_code(const QString &from, const QString &to)>;
    using SleepFunction = std::function<void(int milliseconds)>;

    CloudMetaStore();
    ~CloudMetaStore();
    CloudMetaStore(const CloudMetaStore &) = delete;
    CloudMetaStore &operator=(const CloudMetaStore &) = delete;

    void setPaths(QString metaFile, QString deviceIdentityFile);
    const QString &metaFile() const { return metaFile_; }
    const QString &deviceIdentityFile() const { return deviceIdentityFile_; }
    std::int64_t writeSequence() const { return writeSequence_; }

    // Takes the metadata as it is now, then encodes and writes it on the worker behind every earlier
    // write (whether that one failed or not). Fails when this write fails.
    QCoro::Task<> save(const CloudLocalMeta &meta);
    // The same save, which nobody waits for: a run's record states go behind it while the window and the next
    // run go on. Skipped when a later save is queued before the worker reaches it (the file ends the same). The
    // failure of such a write is kept for takeBackgroundFailure.
    void saveInBackground(const CloudLocalMeta &meta);
    // The failure of the last background write that ended, handed out once; none when it succeeded.
    std::exception_ptr takeBackgroundFailure();
    // The metadata to hold after reading the file: the file's, or `current` when there is no file
    // (then written) or the file holds some other JSON value; a fresh one (written) when the file
    // cannot be read, after a copy of the old file is kept beside it. A file that can neither be read
    // nor copied is never written over: a fresh one is held and the saves of this run write nothing.
    QCoro::Task<CloudLocalMeta> load(CloudLocalMeta current);
    // Settles the device id (machine id, else identity file, else the stored id, else a new random
    // one), saves the metadata when the id changed and rewrites the identity file.
    QCoro::Task<CloudLocalMeta> stabilizeDeviceIdentity(CloudLocalMeta current);
    // Completes when every job queued before it, on either worker, has ended.
    QCoro::Task<> flushWrites();

    // The agreed texts ("cloud_agreed.json" beside the metadata), those whose text still has its checksum; none
    // from a file that is missing or does not read.
    QCoro::Task<CloudAgreedTexts> loadAgreedTexts();
    // Queues a write of the texts on their worker, behind the agreed-text jobs queued before (never behind a
    // metadata write); writes queued meanwhile are one write of the newest texts. The caller never waits.
    void saveAgreedTexts(CloudAgreedTexts texts);
    // Completes when the queued agreed-text writes ended; throws the failure of the last.
    QCoro::Task<> agreedTextsSaved();
    const QString &agreedFile() const { return agreedFile_; }
    static std::string agreedTextsJson(const CloudAgreedTexts &texts);
    static CloudAgreedTexts agreedTextsFromJson(std::string_view text);

    // "win-" and 32 hex digits derived from the machine, or empty. Blocking (it may start a process).
    static QString machineDeviceId();
    static QString deviceIdFromMachineGuid(const QString &guid);
    static QString deviceIdFromComputer(const QString &domain, const QString &computerName);

    // Test seams for the replacing rename and the waits between its tries; empty restores the real ones.
    // They run on the worker thread.
    void setRenameForTesting(RenameFunction rename) { rename_ = std::move(rename); }
    void setSleepForTesting(SleepFunction sleep) { sleep_ = std::move(sleep); }

    // Writes one payload: a temporary file beside the target, flushed to disk, renamed over the target
    // (up to 6 tries, 80 ms × try between them), else written directly; the temporary file is removed
    // in every case.
    static void writeMetaPayload(const QString &metaFile, const std::string &payload, std::int64_t sequence,
                                 const RenameFunction &rename, const SleepFunction &sleep);

private:
    // Queues a write of the metadata behind every earlier one; answers its failure.
    QFuture<std::exception_ptr> queueWrite(const CloudLocalMeta &meta, bool background);

    QString metaFile_;
    std::atomic<std::int64_t> latestWrite_{0};  // the sequence of the last write queued
    std::mutex metaMutex_;                      // guards backgroundFailure_ between the worker and the UI thread
    std::exception_ptr backgroundFailure_;
    QString deviceIdentityFile_;
    QString agreedFile_;
    std::mutex agreedMutex_;                         // guards agreedPending_ between the UI thread and the worker
    std::optional<CloudAgreedTexts> agreedPending_;  // the newest texts not yet taken by a queued write
    std::optional<QFuture<std::exception_ptr>> agreedWrite_;  // the last queued write
    std::int64_t writeSequence_ = 0;
    bool keepsUnreadableFile_ = false;  // a file that could neither be read nor copied is never replaced
    RenameFunction rename_;
    SleepFunction sleep_;
    QThreadPool pool_;  // last: its destruction waits for the queued jobs
    // The agreed texts' file on a worker of its own: a run that waits for them never waits behind the record
    // states, which take their number to write. Last too, for the same reason.
    QThreadPool agreedPool_;
};
