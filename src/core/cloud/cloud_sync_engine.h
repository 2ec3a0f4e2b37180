#pragma once

// The record-by-record synchronisation with the backend: the run and its steps, its timers, and the state it
// keeps between runs (what changed here, the keys listed at the last run, refusals, conflicts, the attachment
// files still to go up). The store owns one and hands it its changes; the records stay the store's, reached
// through the host (cloud_sync_host.h).

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cloud/cloud_local_meta.h"
#include "core/cloud/cloud_sync_host.h"
#include "core/persistence/clinical_kinds.h"

class CloudSyncService;
struct CloudMerge;
struct CloudRecordSides;
struct CloudSyncRun;
struct RecordSyncFacts;

class CloudSyncEngine {
public:
    CloudSyncEngine(std::unique_ptr<CloudSyncHost> host, CloudSyncService &cloud);
    CloudSyncEngine(const CloudSyncEngine &) = delete;
    CloudSyncEngine &operator=(const CloudSyncEngine &) = delete;

    // The store as the engine reaches it; its cut into shared records and the login's rights over them.
    CloudSyncHost &host() { return *host_; }
    const CloudSyncHost &host() const { return *host_; }

    // One synchronisation run; answers nothing when it ended ready (or another run is going on), else the
    // Turkish status text.
    QCoro::Task<std::optional<QString>> sync(bool forceDownload = false, bool forceUpload = false);
    // The session's first run after the local state was read: the session checked, then a run and polling.
    QCoro::Task<> initializeAfterLocal();
    // After the network failed (at the start or in a run) the kept session waits: the poll takes it up again, as a
    // start does, once the backend answers, and what waited is sent.
    bool waitingForConnection() const { return waitingForConnection_; }
    // Synchronises at once after a change the server guards; a text means the caller must undo it.
    QCoro::Task<std::optional<QString>> syncCriticalChange(std::optional<QString> expectedKey = std::nullopt);
    // Whether the record under the key is in the cloud as this device holds it.
    bool recordMatchesLocal(const QString &key);
    // {"recordId","expectedVersion","payload","checksum"} of a key of the given records; throws when absent.
    std::string changeDescriptor(const QString &key, const std::vector<std::pair<QString, std::string>> &records) const;

    // A change made here that calls for a run: one starts after the usual pause while connected.
    void scheduleAfterChange(const StoreChange &change);
    void startPolling();
    void stopTimers();
    void setTimerIntervals(int syncMs, int pollMs);
    bool syncTimerActive() const { return syncTimer_.isActive(); }

    // Server-guarded steps under way: neither timer starts a run until the last one ends, so no run uploads
    // half of a step the backend is still to confirm.
    void hold() { ++holds_; }
    void releaseHold();
    bool syncInProgress() const { return syncInProgress_; }

    // Why the last run could not upload an attachment's file (changed, damaged or gone on this device); the file
    // stays pending and the records synchronise without it. None for a file that went up or was never tried.
    std::optional<QString> attachmentUploadProblem(const QString &attachmentId) const;
    // The warning of files newly found unsendable by the last run, handed out once (the shell shows it).
    std::optional<QString> takeAttachmentUploadWarning() { return std::exchange(attachmentUploadWarning_, {}); }

    // ---- What the store tells the engine
    // Every change the store announces, once, with its origin. The lab and imaging records it names are looked
    // at by the next run. For a local one the text agreed with the cloud is kept (for the merge of a change made
    // on both sides), the store's kept texts it names are dropped, and it is noted for the next run; the first and
    // the last not while cloud records are going in. A reload's or the cloud's names no change made here.
    void takeChange(const StoreChange &change, ChangeOrigin origin);
    // While one is alive, the state is being replaced by records (from the cloud, or as read at the start):
    // nothing it changes is a change made here and no run is scheduled. Scopes nest.
    class ApplyingRecordsScope {
    public:
        explicit ApplyingRecordsScope(CloudSyncEngine &engine)
            : engine_(engine), before_(std::exchange(engine.applyingRecords_, true)) {}
        ~ApplyingRecordsScope() { engine_.applyingRecords_ = before_; }
        ApplyingRecordsScope(const ApplyingRecordsScope &) = delete;
        ApplyingRecordsScope &operator=(const ApplyingRecordsScope &) = delete;

    private:
        CloudSyncEngine &engine_;
        bool before_;
    };
    // The same, where putting the records in begins in one step of the store and ends in another.
    void beginApplyingRecords() { applyingRecords_ = true; }
    void endApplyingRecords() { applyingRecords_ = false; }
    // Puts remote records into the state after a safety backup (cloud_apply.cpp): where they stand when the state
    // reader would do nothing else with them (records_in_place.h), else through the reader. After the backup's
    // wait, only the records `stillToApply` admits go in (all without it).
    QCoro::Task<> applyRecords(std::vector<std::pair<QString, CloudRecord>> records,
                               std::function<bool(const QString &key)> stillToApply = {});
    // The state replaced by the one-piece payload of an earlier version, after a safety backup.
    QCoro::Task<> applyLegacyPayload(std::string payload);
    // The business's cloud users merged into the local users; no notification, no save (cloud_users_merge.cpp).
    QCoro::Task<> refreshUsers();
    // While one is alive, a change does not schedule a run (a sign-in's steps). Scopes nest.
    class SyncSuppressedScope {
    public:
        explicit SyncSuppressedScope(CloudSyncEngine &engine)
            : engine_(engine), before_(std::exchange(engine.suppressSync_, true)) {}
        ~SyncSuppressedScope() { engine_.suppressSync_ = before_; }
        SyncSuppressedScope(const SyncSuppressedScope &) = delete;
        SyncSuppressedScope &operator=(const SyncSuppressedScope &) = delete;

    private:
        CloudSyncEngine &engine_;
        bool before_;
    };

    // The keys the last run left in conflict.
    const QStringList &conflicts() const { return conflictKeys_; }
    // Another business's state replaces this one: its conflicts and the deletions it did not send are no longer
    // this device's.
    void clearConflicts();
    void setConflictsForTesting(QStringList keys) { conflictKeys_ = std::move(keys); }

    // The keys of the shared records as they stood at the last run's end (the deletion guard counts only those).
    const QSet<QString> &knownKeys() const { return knownRecordKeys_; }
    // Brings the known keys to the keys of now, given every change since: only the named keys and the
    // collections changed as a whole are looked at.
    void updateKnownRecordKeys(const CloudLocalChanges &changes);
    using KnownRecordKeys = std::shared_ptr<QSet<QString>>;
    // The keys as the store listed them at one moment, made on a worker: taken in when they are made (an
    // operation of the host is held meanwhile), and awaited by a run before it reads them. Changes made after the
    // listing are the next run's, as after any run's end.
    void takeKnownRecordKeys(QFuture<KnownRecordKeys> keys);
    // Replaces the keys at once (a state put in whole, which stands as it is: the deletions not yet sent are
    // forgotten); keys still being made are let go.
    void setKnownRecordKeys(QSet<QString> keys);
    // Completes when no keys are being made.
    QCoro::Task<> knownRecordKeysReady();
    // The deletions made here that are still to go, with the state each was made against, as the next save keeps
    // them beside the state in the database (StateRows::unsentCloudDeletions); null when there is nothing to write.
    std::shared_ptr<const std::string> unsentDeletionsNote();
    // The next run reads the changes made here from the kept checksums, as after a failed run.
    void readLocalChangesFromChecksums() { localChangesKnown_ = false; }

    // The users whose saved change is on its way to the cloud (holdUserForCloudStep); shared with the holds, which
    // may outlive the engine. The merge of the cloud users leaves such a user alone.
    struct UserHolds {
        QMap<QString, int> held;             // user id → holds in force
        QMap<QString, std::uint64_t> letGo;  // user id → tick at which its last hold ended
        std::uint64_t tick = 0;
        // Whether a merge whose profiles were asked for at tick `readAt` must leave the user alone: its change is
        // on the way, or reached the cloud after that read began.
        bool keeps(const QString &userId, std::uint64_t readAt) const {
            return held.contains(userId) || letGo.value(userId, 0) > readAt;
        }
    };
    const std::shared_ptr<UserHolds> &userHolds() const { return userHolds_; }

    void setSyncStepFailureForTesting(QString step) { syncStepFailureForTesting_ = std::move(step); }
    // Runs before each record upload of a run (tests race another device against it).
    void setBeforePushForTesting(std::function<QCoro::Task<>(QString key)> hook) { beforePush_ = std::move(hook); }
    // Runs while the state with the records taken from the cloud is built apart on the workers.
    void setWhileBuildingApartForTesting(std::function<void()> hook) { whileBuildingApart_ = std::move(hook); }
    void whileBuildingApart() const {
        if (whileBuildingApart_) whileBuildingApart_();
    }
    // Runs when the records taken from the cloud are in, before they are compared with this device's texts.
    void setAfterRecordsInForTesting(std::function<void()> hook) { afterRecordsIn_ = std::move(hook); }
    // Applied to the login's verified context at a run's start (tests give a login fewer rights than the backend).
    void setContextForTesting(std::function<void(CloudUserContext &)> hook) { contextForTesting_ = std::move(hook); }

    // Record contents the backend refused, for one business, set aside: a normal run does not send the same
    // content again (a changed one, yes; a forced run sends it), every run names them in its status text, and
    // they are kept in the cloud metadata over restarts.
    struct Refusals {
        using Refusal = CloudSetAside;
        QString businessId;
        CloudSetAsideRecords records;  // by record key
    };
    // The notice of records newly set aside by the last run, handed out once (the shell shows it).
    std::optional<QString> takeSetAsideNotice() { return std::exchange(setAsideNotice_, {}); }
    // Attachment files of the last upload step that could not go up (by attachment id: the file name and why).
    struct AttachmentUploadProblem {
        QString fileName;
        QString reason;
        Collection collection;
        QString recordId;
        bool operator==(const AttachmentUploadProblem &) const = default;
    };
    // The lab and imaging records whose files a run looks at: those the changes named since a run last found
    // nothing left to do for them. Every record at a session's start, after a list changed as a whole and for
    // another login or business.
    struct AttachmentRecordsToVisit {
        bool all = true;
        QString context;
        // The kinds with files, by their place in the clinical kinds' table.
        std::array<QSet<QString>, kClinicalKindCount> ids;
        void note(const StoreChange &change);
    };
    // The lab and imaging records the next pass over the files looks at.
    const AttachmentRecordsToVisit &attachmentRecordsToVisit() const { return attachmentRecordsToVisit_; }

private:
    // The steps of a run, in order; the working sets go from one to the next in the run.
    QCoro::Task<bool> runSteps(CloudSyncRun &run);
    // The verified context, the refusals and files of this business and rights, and the files' keys.
    QCoro::Task<> beginRun(CloudSyncRun &run);
    // Full comparison or only what changed since the kept mark.
    QCoro::Task<> decideComparison(CloudSyncRun &run);
    // Every key compared (decided, merged, pushed or taken); refusals kept or dropped.
    QCoro::Task<> exchangeRecords(CloudSyncRun &run);
    QCoro::Task<> exchangeRecord(CloudSyncRun &run, QString key);
    QCoro::Task<> settleMerged(CloudSyncRun &run, const CloudRecordSides &sides, const RecordSyncFacts &facts,
                               const CloudMerge &merged);
    QCoro::Task<> pushRecord(CloudSyncRun &run, QString key, QString collection, const std::string &payload,
                             QString checksum, bool deleted, std::int64_t expected);
    // The cash entries and commissions of a ticket whose deletion met a change on the other side follow the ticket,
    // deleted on both sides; the change that gave way is named.
    QCoro::Task<> followDeletedTickets(CloudSyncRun &run);
    QCoro::Task<> endWithTicket(CloudSyncRun &run, QString key, const QHash<QString, bool> &followed,
                                const QHash<QString, std::size_t> &taken);
    // The taken records put into the state, but for those changed here while the run went on.
    QCoro::Task<> applyDownloads(CloudSyncRun &run);
    QCoro::Task<QSet<QString>> putTakenRecordsIn(CloudSyncRun &run);
    QCoro::Task<> keepReadChecksums(CloudSyncRun &run, QStringList applied, QStringList collections,
                                    QSet<QString> changedMeanwhile);
    bool localRecordAsCompared(const CloudSyncRun &run, const QString &key);
    QCoro::Task<> syncFilesAndBookings(CloudSyncRun &run);
    // The agreed states and the change mark saved, the keys of this run kept.
    QCoro::Task<> saveAgreedStates(CloudSyncRun &run);
    QCoro::Task<> keepListedKeys(CloudSyncRun &run);
    // The status the run ends in; answers whether it ended ready.
    bool finishRun(CloudSyncRun &run);

    // Steps of a run after the record exchange; each failure stays within its step (cloud_files_bookings.cpp).
    QCoro::Task<bool> prepareAttachmentObjectKeys();
    QCoro::Task<bool> uploadPendingAttachmentFiles();
    QCoro::Task<int> importOnlineBookingRequests();
    // The problems a pass found over the records it `looked` at; those of the others stand.
    void takeAttachmentUploadProblems(QMap<QString, AttachmentUploadProblem> problems,
                                      const AttachmentRecordsToVisit &looked);
    // The end of a run that failed: the session is dropped and the error told.
    void failRun(std::exception_ptr failure);
    // The kept session checked and taken up: the user signed in, a run, polling.
    QCoro::Task<> takeUpSession();
    // A network failure with a session kept: the poll tries it again.
    void waitForConnection(std::exception_ptr failure);
    QCoro::Task<> resumeSession();

    // Putting records in (cloud_apply.cpp). The reload with cloud records that the reader must read whole: the
    // state is built apart on the worker threads from the current document with the records put in, then moved in
    // at once; built again when a change here came meanwhile (the records `stillToApply` admits asked again).
    QCoro::Task<> reloadWithRecordsApart(std::vector<std::pair<QString, CloudRecord>> records,
                                         std::function<bool(const QString &key)> stillToApply);
    // The document built from the current one replaces the state after a safety backup (none with an empty
    // prefix: the caller wrote it); on a failure the current state comes back (saved when asked) and the error
    // goes on.
    QCoro::Task<> reloadFromCloud(QString backupPrefix, std::function<std::string(const std::string &)> build,
                                  const char *rollbackFailure, bool saveAfterRollback);
    // Replaces the whole state by the document with the flags of putting records in set (the caller clears them),
    // and afterwards keeps the session only for a still active user and a verified cloud access.
    void reloadStateForCloud(const std::string &document);
    void finishCloudReload(const std::optional<QString> &signedInUser);

    std::unique_ptr<CloudSyncHost> host_;
    CloudSyncService &cloud_;
    QTimer syncTimer_;
    QTimer pollTimer_;
    int syncIntervalMs_ = 3000;
    bool syncInProgress_ = false;
    bool waitingForConnection_ = false;
    bool resuming_ = false;
    int holds_ = 0;
    Refusals refusals_;
    QMap<QString, AttachmentUploadProblem> attachmentUploadProblems_;
    AttachmentRecordsToVisit attachmentRecordsToVisit_;
    std::optional<QString> attachmentUploadWarning_;
    std::optional<QString> setAsideNotice_;
    QString syncStepFailureForTesting_;
    std::function<QCoro::Task<>(QString key)> beforePush_;
    std::function<void()> whileBuildingApart_;
    std::function<void()> afterRecordsIn_;
    std::function<void(CloudUserContext &)> contextForTesting_;
    QSet<QString> knownRecordKeys_;
    // Whether localChanges_ holds every change here since the kept change mark: from the end of a clean run to
    // the start of the next one. Otherwise a run reads them from the kept checksums.
    bool localChangesKnown_ = false;
    CloudLocalChanges localChanges_;
    QStringList conflictKeys_;
    // The keys the last run found written in the cloud by another device between its read and its push.
    QSet<QString> overtaken_;
    bool applyingRecords_ = false;
    // The run's own branch correction and a sign-in's steps schedule no run.
    bool suppressSync_ = false;
    std::shared_ptr<UserHolds> userHolds_ = std::make_shared<UserHolds>();
    // The keys being made for knownRecordKeys; the generation tells a later replacement.
    std::optional<QFuture<KnownRecordKeys>> knownKeysPending_;
    std::uint64_t knownKeysGeneration_ = 0;
    void landKnownRecordKeys(std::uint64_t generation, const QFuture<KnownRecordKeys> &keys);
    QCoro::Task<> awaitKnownRecordKeys(std::uint64_t generation, QFuture<KnownRecordKeys> keys);
    // The record keys this device's own operations named (not a reload, not records applied from the cloud) since
    // a run last reached its end: a deletion among them is no mass deletion. Kept over a blocked or failed run.
    QSet<QString> keysNamedHere_;
    // The changes made here from the start of putting a run's records in until their texts are compared: such a
    // record's text is this device's change, never the cloud's version as read here.
    std::optional<CloudLocalChanges> changedWhileApplying_;
    // The keys of the records this device's operations deleted (by name) that the cloud still holds alive as far as
    // this device knows: kept in the cloud metadata, so a restart neither forgets them nor lets a run take the
    // records back. They count as known keys and as named here (no mass deletion) until a run settles them.
    QSet<QString> unsentDeletions_;
    // The states the deletions were made against as the database kept them: what a run compares them with when the
    // cloud metadata no longer holds them (removed, damaged).
    CloudRecordStates storedDeletionStates_;
    QString storedDeletionsBusiness_;  // the business they were made in
    // Puts them back into the record states where these lack them; drops them once another business is verified.
    void takeStoredDeletionStates();
    // Whether the database may hold deletions still to go: an empty set is then written over them.
    bool deletionsNoteStored_ = false;
    bool storedDeletionsTaken_ = false;  // the database's note was read
    // The named keys among a change's that are gone here, noted; those held again, let go.
    void noteDeletions(const QSet<QString> &keys);
    // Those kept in the database beside the state (`stored`, its note) and in the metadata, once both are read.
    void takeKeptUnsentDeletions(const std::string &stored);
    // Kept in the metadata, and beside the state by the next save.
    void keepUnsentDeletions();
    // Those a run settled (sent, taken back, or no longer in the cloud) let go, against the states it kept.
    void pruneUnsentDeletions();
    // The changes made here after the running run took its own: they wait for the next run, unless this one
    // happened to send them as they stand.
    // A change made here, noted for the next run.
    void noteLocalChange(const StoreChange &change);
    std::optional<CloudLocalChanges> changedDuringRun_;
    bool changesLeftWaiting() const;
};
