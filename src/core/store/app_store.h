#pragma once

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cloud/cloud_types.h"
#include "core/persistence/kept_texts.h"
#include "core/persistence/state_apart.h"
#include "core/persistence/state_write.h"
#include "core/persistence/store_change.h"
#include "core/persistence/store_state.h"
#include "core/records/local_date_time.h"
#include "core/store/store_face.h"

template <class T>
class QPromise;
enum class UserPermission;
struct CloudConfig;
struct CloudLocalChanges;
class CloudSyncEngine;
class CloudSyncService;
class LocalDataService;

// The one store of the whole business state and the only object that changes it. Views connect
// to changed() and read the lists directly through its face (store_face.h); they change records only
// through its operations, which each area declares as free functions in its own app_store_<area>.h.
class AppStore : public StoreFace {
    Q_OBJECT

public:
    explicit AppStore(QObject *parent = nullptr);
    // A store whose cloud client talks to the given backend (tests, the local server).
    AppStore(CloudConfig cloudConfig, QObject *parent = nullptr);
    ~AppStore() override;

    // ---- Services
    LocalDataService &_localDataService();
    CloudSyncService &cloudSyncService();
    const CloudSyncService &cloudSyncService() const;

    // ---- Core: notification, identifiers, saving
    // Announces one batch of changes to the views and schedules the save (350 ms) and, while connected and for
    // a change of records or settings, the synchronisation (3 s). Inside a ChangeBatch only the announcement
    // waits for the batch's end.
    void notifyListeners(const StoreChange &change = StoreChange::everything());
    // Saves and shares a change whose announcement to the views its editor makes later (once its dialog has
    // gone): a window closed meanwhile still finds it unsaved and writes it.
    void saveChange(const StoreChange &change);
    // Announces to the views only: no save, no synchronisation.
    void notifyViews(const StoreChange &change = StoreChange::everything(), ChangeOrigin origin = ChangeOrigin::local);
    // Collects the announcements of nested operations into one, sent when the outermost batch ends.
    class ChangeBatch {
    public:
        explicit ChangeBatch(AppStore &store) : store_(store) { ++store_.batchDepth_; }
        ~ChangeBatch() { store_.endBatch(); }
        ChangeBatch(const ChangeBatch &) = delete;
        ChangeBatch &operator=(const ChangeBatch &) = delete;

    private:
        AppStore &store_;
    };
    QCoro::Task<> _persistNow(bool force = false);
    // Stores a text of the state taken at `generation` and keeps the save status; never fails, answers
    // whether the text was stored.
    QCoro::Task<bool> _saveStateText(std::shared_ptr<std::string> text, std::uint64_t generation,
                                     StateWrite write = StateWrite::always);
    std::uint64_t changeGeneration() const { return changeGeneration_; }
    QCoro::Task<> flush();
    // Why the last save failed, as the user reads it ("Disk dolu", "Yazma izni yok" or the system's
    // reason); none once a save succeeded. A failed save is tried again every few seconds and at the
    // next change; saveStatusChanged() tells of every change of this.
    const std::optional<QString> &lastSaveError() const { return lastSaveError_; }
    // A change not yet written by a save that succeeded (scheduled, under way or failed).
    bool hasUnsavedChanges() const { return changeGeneration_ != savedGeneration_; }
    bool saveRetryActive() const { return saveRetryTimer_.isActive(); }
    void setSaveRetryIntervalForTesting(int ms) { saveRetryTimer_.setInterval(ms); }
    // The text of a save failure for the user.
    static QString _saveFailureText(std::exception_ptr error);
    void _reportSaveFailure(std::exception_ptr failure);
    // Set by the start-up when stored data could not be read: what happened and where its copy was
    // kept. Shown to the user until he closes it (dismissUnreadableDataNotice).
    std::optional<QString> unreadableDataNotice;
    void dismissUnreadableDataNotice() { unreadableDataNotice.reset(); }
    // Drops a scheduled save; for callers that save at once themselves.
    void _cancelScheduledSave() { saveTimer_.stop(); }
    void _scheduleSave() {
        if (isInitialized && !disposed_) saveTimer_.start();
    }
    // While set, a whole state is being read in: changes are neither saved nor synchronised.
    void _setLoading(bool loading) { _loading = loading; }
    // Cancels the timers, ends the cloud's requests, and once the operations still going have ended makes a last
    // forced save and closes the database after it; does not wait.
    void dispose();
    bool isDisposed() const { return disposed_; }
    // Completes when the operations, the save and the close that dispose() waits for are done.
    QCoro::Task<> waitForDisposal();

    // ---- Start-up and reset
    QCoro::Task<> initialize();
    // Starts opening the database and reading its row on the worker before the window is made;
    // `initialize` goes on from what it finds (and starts it itself when nobody did).
    void beginReadingStoredState();
    void _resetSettingsToDefaults();
    void _clearState();

    // ---- Startup
    // The sample clinic of a first start; appends to empty lists, draws no ids, neither notifies nor saves.
    void _seed();

    // The records the cloud shares, keyed "collection/id", with "settings/settings" first; each value is
    // the record's JSON text as the state document holds it. The collections the login's cloud context lets it
    // read take part (all of them without a context or for the owner), each with every record that has an id.
    using CloudRecordMap = std::vector<std::pair<QString, std::string>>;
    CloudRecordMap _localCloudRecords();
    // The same records as their kept texts, with their checksums: nothing is written or hashed again.
    using KeptCloudRecords = ::KeptCloudRecords;
    KeptCloudRecords _keptCloudRecords();
    // One shared record by its key; null when this device holds none under it (or may not share it).
    KeptRecordPtr _keptCloudRecord(const QString &key);
    // The shared records among the given changes (those of changed collections, the named keys, the
    // settings), in the cloud record order.
    CloudRecordMap _localCloudRecordsOf(const CloudLocalChanges &changes);
    KeptCloudRecords _keptCloudRecordsOf(const CloudLocalChanges &changes);
    // The keys of _localCloudRecords without building the records.
    QSet<QString> _localCloudRecordKeys() const;

    // ---- State document
    // The whole document, every record serialised afresh; a buffer of an earlier document may be passed in to
    // be written over.
    std::string _stateJson(std::string buffer = {}) const;
    // The document's head: "{", the schema, the sequence and the settings object (no closing brace).
    std::string _stateHeadJson() const;

    // ---- Kept record texts (kept_texts.h)
    // The collection's kept texts in list order, made where missing.
    std::shared_ptr<const KeptList> _keptTextsOf(Collection collection);
    // The kept text of one record; null when the collection lists no record with that id.
    KeptRecordPtr _keptRecord(Collection collection, const QString &id);
    // The document in parts, taken at once; the parts are joined on any thread. With `storedStays`, a
    // collection whose stored rows hold it as it is has no list (its texts are not made).
    KeptDocument _keptDocument(bool storedStays = false);
    // Every change of a record passes here (the batches do): its kept text is made again when asked.
    void _dropKeptTexts(const StoreChange &change) { keptTexts_.drop(change); }
    void _dropAllKeptTexts() { keptTexts_.dropAll(); }
    const KeptTexts &_keptTexts() const { return keptTexts_; }
    // Completes once the shared collections' texts are taken from the stored rows (after a start that read
    // them as they stand, in the background); at once when none are being taken. The cloud's first
    // comparison awaits it rather than make every text while the window waits.
    QCoro::Task<> _storedTextsTaken();
    // Makes the texts a large collection lacks a slice at a time, the window's events handled between slices, so
    // that a save or a run asking for them next finds them made. With `storedStays`, not those of collections a
    // save leaves as stored.
    QCoro::Task<> _keptTextsMade(bool storedStays = false);
    // Reads without copying when the text has simdjson's padding spare (see paddedText).
    void _loadStateJson(const std::string &text);
    // The same, freeing the text once it is parsed: a large restore does not hold it while the records are built.
    void _loadStateJson(std::string &&text);
    // Moves a state read apart from the listed records in (state_apart.h) with its kept texts; an id drawn
    // meanwhile is never drawn again. Nobody is signed in afterwards; neither notifies nor saves.
    void _takeStateApart(StateApart &apart, const ListedState &listed);
    // The reader keeps its parser's buffers (about twice the document) for the next whole read; the
    // start-up, which reads once, gives them back.
    void _releaseStateReader() { stateParser_.reset(); }

    // ---- Cloud (whether it is configured and connected are the face's)
    // One synchronisation run; answers nothing when it ended ready (or another run is going on),
    // else the Turkish status text.
    QCoro::Task<std::optional<QString>> syncCloud(bool forceDownload = false, bool forceUpload = false);
    // The synchronisation engine: its runs, timers and the state it keeps between them (cloud/cloud_sync_engine.h);
    // it reaches the store through store_cloud_host.h.
    CloudSyncEngine &cloudEngine() { return *cloudEngine_; }
    const CloudSyncEngine &cloudEngine() const { return *cloudEngine_; }
    void _setCloudStatus(CloudSyncPhase phase, const QString &message);
    // Scoping by the cloud user's rights (every collection and record while no context is held).
    bool _cloudEntityAllowed(const QString &collection, bool write = false) const;
    bool _cloudRecordAllowed(const QString &collection, const std::string *record, bool write = false) const;
    static QString _recordChecksum(std::string_view recordText) { return recordChecksum(recordText); }
    // Writes the current state as a backup under the prefix, keeping the retention count of that prefix.
    QCoro::Task<QString> _writeSafetyBackup(QString prefix);
    QCoro::Task<> _refreshBookingGuardQuietly();

    // ---- Access (the queries are the face's)
    static std::optional<UserPermission> _permissionByName(const QString &name);
    // Reader: every user's set replaced by its normalised form for the user's role.
    void _normalizeAllUserPermissions();

    // The client's own verified user context while it holds a backend session; none otherwise.
    std::optional<CloudUserContext> _cloudClientUserContext() const;
    void setCloudClientContextForTesting(std::optional<CloudUserContext> context) {
        cloudClientContextForTesting_ = std::move(context);
    }
    std::optional<CloudUserContext> cloudClientContextForTesting_;

    // ---- Stock and cash defaults
    void _ensureDefaultCashCategories();
    void _ensureDefaultBranchStockBalances();

    // Timer intervals, shortened by tests.
    void setTimerIntervalsForTesting(int saveMs, int syncMs, int pollMs);
    bool saveTimerActive() const { return saveTimer_.isActive(); }
    bool syncTimerActive() const;

    // Counts the store's asynchronous operations in flight; the store is not destroyed under them.
    struct OperationGuard {
        explicit OperationGuard(AppStore *store) : store_(store) { ++store_->activeOperations_; }
        ~OperationGuard() {
            if (--store_->activeOperations_ == 0) Q_EMIT store_->operationsIdle();
        }
        OperationGuard(const OperationGuard &) = delete;
        OperationGuard &operator=(const OperationGuard &) = delete;

    private:
        AppStore *store_;
    };
    int activeOperations() const { return activeOperations_; }

Q_SIGNALS:
    void disposalFinished();
    void operationsIdle();
    // lastSaveError() changed.
    void saveStatusChanged();

private:
    // Stores the state as a text or, when `rows` is given, as the rows of the kept texts; given neither, the
    // database row holds the state already and only the mirror is brought to it.
    QCoro::Task<bool> storeState(std::shared_ptr<const std::string> text, std::shared_ptr<const StateRows> rows,
                                 std::uint64_t generation, StateWrite write);
    void loadStateJson(const std::string &text, std::string *releasedAfterParse);
    // ---- Start-up steps, in the order initialize() takes them (app_store_startup.cpp)
    struct StartupRead;
    QCoro::Task<> openDatabaseForStart(StartupRead &read);
    QCoro::Task<> loadStoredCandidates(StartupRead &read);
    // A stored text read into the store, parsed on a worker; answers true when it did not load and its text was
    // freed meanwhile (read again for the copy kept of it).
    QCoro::Task<bool> tryStartupCandidate(std::shared_ptr<std::string> candidate, StartupRead &read);
    // Throws as the reader throws; the store is left as it was then.
    QCoro::Task<> loadStateOnWorker(std::shared_ptr<std::string> text);
    QCoro::Task<> loadNewestValidBackup(StartupRead &read);
    QCoro::Task<> startInEmergency(StartupRead &read);
    void loadSampleState();
    void loadSampleStateOrStop();
    [[noreturn]] void stopStartup(std::exception_ptr error);
    void noteDamagedDatabase(const StartupRead &read);
    void showLoadedState();
    QCoro::Task<bool> saveStartedState(const StartupRead &read, std::uint64_t generation, std::string &documentStart);
    QCoro::Task<bool> keepUnreadTodaysBackup(const StartupRead &read);
    QCoro::Task<> runStartupBackup(bool saved, std::uint64_t generation, std::string documentStart);
    void noteRefusedNumbers(int count);
    void announce(const StoreChange &change, ChangeOrigin origin);
    // The save (and, for records or settings, the synchronisation) a change schedules.
    void scheduleSave(const StoreChange &change);
    void endBatch();
    void announceSessionIfChanged();

    int batchDepth_ = 0;
    StoreChange pendingChange_;
    QString announcedSession_;
    QCoro::Task<> disposeAsync();

    KeptTexts keptTexts_;
    // The kept texts taken from the stored rows: expected after a start that read the rows as they stand,
    // begun once the rows are known to hold the state (readable) and the cloud needs them (wanted).
    struct StoredTexts;
    // Lists the shared records (ids and objects) right after the read, when no change can have come yet: the
    // cloud's known keys are made from it on a worker, and the stored texts are taken for it.
    void listCloudRecordsAtStart();
    // The shared records as the start-up's worker read them, listed there: taken by listCloudRecordsAtStart for
    // each list that still holds exactly those objects in that order, instead of walking every record here.
    std::array<std::shared_ptr<const std::vector<ListedRecord>>, kCollectionCount> listedAtRead_;
    QCoro::Task<> takeStoredTexts();
    void beginTakingStoredTexts();
    void endTakingStoredTexts();
    std::shared_ptr<std::vector<StoredTexts>> storedListing_;
    std::shared_ptr<QPromise<void>> storedTexts_;
    bool storedTextsReadable_ = false;
    bool storedTextsWanted_ = false;
    // Each collection's drops when the start-up's read ended: one named since is no longer as stored.
    std::array<std::uint64_t, kCollectionCount> dropsAtRead_{};
    // Kept between reads: a fresh parser's buffers for a 100 MB document cost more than the parse.
    std::shared_ptr<void> stateParser_;
    mutable std::size_t lastStateSize_ = 1 << 16;  // the writer reserves this much and a little more
    bool lastReadAsStored_ = false;                // the last read's state is what its text stands for
    bool _loading = false;
    bool disposed_ = false;
    bool disposalDone_ = false;
    std::unique_ptr<LocalDataService> localDataService_;
    std::unique_ptr<CloudSyncService> cloudSyncService_;
    std::unique_ptr<CloudSyncEngine> cloudEngine_;
    QTimer saveTimer_;
    QTimer saveRetryTimer_;
    std::optional<QString> lastSaveError_;
    std::uint64_t changeGeneration_ = 0;  // counts the changes that call for a save
    std::uint64_t savedGeneration_ = 0;   // the generation the last successful save wrote
    int activeOperations_ = 0;
};
