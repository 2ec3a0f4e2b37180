#pragma once

// What the engine's steps share (cloud_sync_engine.cpp runs them; cloud_compare, cloud_exchange, cloud_download,
// cloud_files_bookings and cloud_agreed_states hold them): one run's working state, carried from step to step, and
// the helpers more than one step uses. Included by those files only.

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/cloud/cloud_merge.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/kept_cloud_lists.h"
#include "core/rules/sync_decision.h"

// One run's working state, carried from step to step.
struct CloudSyncRun {
    CloudSyncRun(CloudSyncEngine &engine, CloudSyncHost &host, CloudSyncService &cloud, bool forceDownload,
                 bool forceUpload)
        : engine(engine), host(host), cloud(cloud), forceDownload(forceDownload), forceUpload(forceUpload) {}

    CloudSyncEngine &engine;
    CloudSyncHost &host;
    CloudSyncService &cloud;
    const bool forceDownload;
    const bool forceUpload;
    bool forced() const { return forceDownload || forceUpload; }

    CloudUserContext context;  // the login's, verified at the start
    // Added to this device's change times to weigh them against the times the backend wrote (its clock): a device
    // whose clock runs a day ahead would otherwise win every clash with a change made after its own. Zero or less.
    std::int64_t clockCorrection = 0;
    QString fingerprint;       // who the run works for (contextFingerprint)
    QStringList skippedSteps;  // steps after the records that failed, named in the status text
    bool labFilesChanged = false;
    bool imagingFilesChanged = false;

    // What to compare: every record, or only what changed on either side since the kept mark.
    CloudLocalChanges localChanges;
    std::optional<std::int64_t> since;
    bool incremental = false;
    std::int64_t currentMark = 0;

    // The working sets of the comparison.
    std::vector<CloudRecord> remote;
    KeptCloudRecords local;                    // kept texts: nothing here is written or hashed again
    std::optional<KeptCloudLists> localLists;  // all of them, made into `local` by the worker that lines up
    QHash<QString, std::size_t> localIndex;
    QHash<QString, std::size_t> remoteIndex;
    QSet<QString> candidates;  // the keys an incremental run compares
    std::vector<QString> keys;
    QSet<QString> collectionsOfKeys;  // the collection names among the keys
    CloudRecordStates known;
    std::int64_t nextMark = 0;  // the mark this run has read every row up to
    bool recordsCompared = false;
    // The records a run would delete in the cloud on its own, per collection.
    std::map<QString, int> pendingPerCollection;
    QStringList pending;
    // The keys this device's operations named before the run began (CloudSyncEngine::keysNamedHere_).
    QSet<QString> namedHere;

    // What the exchange of records found.
    std::vector<std::pair<QString, CloudRecord>> toApply;
    QSet<QString> refusedNow;  // keys whose push the backend refused in this run, or before
    QStringList setAsideNow;   // the names of records the backend refused in this run and not before
    int unsentOutOfSight = 0;
    QMap<QString, QString> unreadableNow;         // key → the record's name
    QMap<QString, QString> unknownStatusNow;      // stock transfers whose status is none this program knows
    QMap<QString, std::string> misidentifiedNow;  // rows whose payload is not the record their key names
    // Changes made here that a record taken from the cloud replaces, in run order: by one written to the cloud
    // after them, or because this login may not change the record. Dropped where the taken record does not go in.
    struct LostHere {
        enum class Why {
            laterChange,       // a change written to the cloud after it
            notWritable,       // this login may not make it
            deletionUndone,    // deleted here, changed on another device: the changed record stands
            keptOverDeletion,  // changed here, deleted on another device: this change stands, the record with it
            cameBack,          // deleted, and back from another device that changed it
            ticketDeleted,     // a ticket corrected here and deleted on another device without that correction
        };
        QString key;
        QString name;
        Why why = Why::laterChange;
    };
    std::vector<LostHere> lostHere;
    QSet<QString> pushedAlive;  // cash entries and commissions this run wrote to the cloud (not as a deletion)
    // Tickets deleted on one side and changed on the other, which end deleted on both with their cash entries and
    // commissions: deleted here, and changed here (by name).
    QStringList ticketsDeletedHere;
    QStringList ticketsChangedHere;
    std::optional<StockMovementEffects> movementEffects;
    // Local records this run leaves differing from the agreed state (kept by a download, refused, not
    // written): the next run compares them again, as a full comparison would, even when it compares only
    // what changed.
    QStringList leftForNextRun;
    int imported = 0;
    // Changes made here while the run went on that it did not send: the next run is due.
    bool changedMeanwhile = false;
    // Pushes that found their record written in the cloud since the run read it: the next run compares them again.
    QSet<QString> overtaken;

    const std::string *localOf(const QString &key) const {
        const auto it = localIndex.constFind(key);
        return it == localIndex.cend() ? nullptr : &local[*it].second->text;
    }
    const CloudRecord *remoteOf(const QString &key) const {
        const auto it = remoteIndex.constFind(key);
        return it == remoteIndex.cend() ? nullptr : &remote[*it];
    }
};

// One record of the comparison as the run finds it on the three sides.
struct CloudRecordSides {
    QString key;
    QString collection;
    const std::string *local = nullptr;
    const CloudRecord *remote = nullptr;
    std::optional<CloudRecordMeta> known;
    QString localChecksum;
};

namespace enginesteps {

// The collection of a key, or none when the key takes no part ("/" missing or first).
inline std::optional<QString> collectionOf(const QString &key) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash <= 0) return std::nullopt;
    return key.left(slash);
}

inline QString idOf(const QString &key) { return key.mid(key.indexOf(QLatin1Char('/')) + 1); }

// The kept texts of one shared collection, as a run reads them on a worker.
struct KeptCollectionTexts {
    QString prefix;  // "collection/"
    std::shared_ptr<const KeptList> texts;
};

// The kept texts of the shared collections the login may read, in the cloud record order (once they are ready).
std::vector<KeptCollectionTexts> readableKeptTexts(CloudSyncHost &host);

// A step after the records that failed is named in the status text; the run goes on.
void skipStep(CloudSyncRun &run, const char *logPrefix, const QString &step);

// ---- Comparing (cloud_compare.cpp)

// Fetches and lines up the keys to compare, falling back to the full comparison where the incremental one
// cannot do.
QCoro::Task<> fetchAndLineUp(CloudSyncRun &run);
// Whether the deletion guard stops the run: it would delete many cloud records at once on its own.
QCoro::Task<bool> deletionGuardBlocks(CloudSyncRun &run);
// The three sides of a key, or none when the run leaves the key alone (out of rights, unreadable, out of sight).
std::optional<CloudRecordSides> sidesOf(CloudSyncRun &run, const QString &key);
// The facts the decision on a key reads.
RecordSyncFacts syncFacts(CloudSyncRun &run, const CloudRecordSides &sides);
// A closed ticket held here with a correction that the cloud holds deleted without that correction: the correction
// gave way to the other device's deletion.
bool correctionGaveWay(const CloudRecordSides &sides);

// What the login may do with a collection's records, asked on the UI thread once per collection: a worker
// settles a key only where the answer does not depend on the record.
struct CollectionRights {
    bool read = false;          // the collection at all
    bool readAny = false;       // any of its records
    bool writeAny = false;      // may change any of its records
    bool mayLoseSight = false;  // records may drop out of the login's sight
};

// The keys a worker settled: their states and the records to take, in key order; every other key is
// exchanged on the UI thread.
struct SettledKeys {
    std::vector<std::size_t> onUi;  // positions in run.keys
    CloudRecordStates known;        // the run's states with the settled keys' own
    std::vector<std::pair<QString, CloudRecord>> taken;
    std::vector<std::size_t> takenAt;  // each taken record's position in run.keys
    QStringList conflicts;
    QStringList leftForNextRun;
};

// Settles the keys whose outcome needs neither the network, a merge, a named loss, nor a right asked record by
// record: kept, taken, adopted, forgotten or left in conflict. Reads the run's working sets only, which nothing
// changes meanwhile.
SettledKeys settleOnWorker(const CloudSyncRun &run, const QHash<QString, CollectionRights> &rights,
                           const QSet<QString> &listedKeys, CloudRecordStates known);

}  // namespace enginesteps
