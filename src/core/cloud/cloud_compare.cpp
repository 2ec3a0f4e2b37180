// Comparing: which records a run compares (all, or what changed on either side since the kept mark), the cloud's
// rows fetched and lined up with this device's records and the states last agreed on, the deletion guard, and the
// keys a worker settles before the rest are exchanged (cloud_exchange.cpp).

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <functional>
#include <utility>

#include "core/cloud/cloud_engine_steps.h"
#include "core/cloud/cloud_record_checks.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_scope.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/json_numbers.h"
#include "core/persistence/records_in_place.h"
#include "core/persistence/state_lists.h"
#include "core/platform/platform.h"
#include "core/rules/permissions.h"

using namespace enginesteps;

namespace {

// The keys whose local record differs from the state last agreed on, and the states of records this device
// no longer holds: what a run compares when it does not know what changed here since the kept mark (the
// first run of a session, a run after a failed one). Kept texts and states never change once made, so this
// runs on a worker while the store goes on.
QSet<QString> keysDifferingFromStates(const std::vector<KeptCollectionTexts> &collections,
                                      const CloudRecordStates &states) {
    QSet<QString> differing;
    for (const KeptCollectionTexts &collection : collections) {
        QSet<QString> present;
        present.reserve(qsizetype(collection.texts->size()));
        for (const KeptRecordPtr &kept : *collection.texts) {
            if (kept->id.isEmpty()) continue;
            QString key = collection.prefix + kept->id;
            const auto state = states.constFind(key);
            if (state == states.cend() || !state->heldAs(kept->checksum)) differing.insert(key);
            present.insert(std::move(key));
        }
        for (auto it = states.lowerBound(collection.prefix);
             it != states.cend() && it.key().startsWith(collection.prefix); ++it)
            if (!present.contains(it.key())) differing.insert(it.key());
    }
    return differing;
}

// Whether the record rights of the user are those of whole collections. Narrower rights depend on
// other records (a customer's branch, a staff member's branches): any change may move them.
bool recordRightsUnscoped(const CloudUserContext &context) {
    return context.role == roles::owner || context.permissions.contains(QLatin1String("staffManage"));
}

bool isStockTransferKey(const QString &key) { return key.startsWith(QLatin1String("stockTransfers/")); }

// The shared settings' one row has no id of its own; every other row's identity is its key's.
bool identityHolds(const QString &key, const CloudRecord &row) {
    return key == QLatin1String("settings/settings") || cloudRowIdentityHolds(idOf(key), row.payload, row.deleted);
}

// Whether a row's numbers read as its fields hold them: none past the bound (refused as the answer was read), no
// whole number beyond its field (loyalty points of 1e15 would show as 2147483647), and a ticket's money as the
// program writes it.
bool numbersRead(const QString &collection, const CloudRecord &row) {
    if (jsonnumbers::holdsRefusedNumber(row.payload)) return false;
    if (!row.deleted && collection == QLatin1String("salesTickets") && !ticketAmountsHold(row.payload)) return false;
    const QByteArray key = collection.toUtf8();
    return recordNumbersFit(std::string_view(key.constData(), std::size_t(key.size())), row.payload);
}

// The cloud's rows and the local records to compare: those changed since the mark, or all of them.
QCoro::Task<> fetchRecords(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    CloudSyncService &cloud = run.cloud;
    run.remote.clear();
    run.local.clear();
    run.localLists.reset();
    run.keys.clear();
    run.candidates.clear();
    if (run.incremental) {
        run.nextMark = run.currentMark;
        if (run.currentMark > *run.since) {
            run.remote = co_await cloud.fetchRecordsChangedSince(*run.since);
            // Rows are numbered in commit order within a business (see the backend's change marks): every
            // row up to the highest one read is in this answer.
            for (const CloudRecord &record : run.remote) run.nextMark = std::max(run.nextMark, record.changeSeq);
        }
        // The keys the cloud's changed rows name join the wanted ones and the candidates on a worker, grouped
        // there by collection too: after a reload they are a whole business's.
        struct Wanted {
            CloudLocalChanges changes;
            QSet<QString> candidates;
            QHash<QString, QStringList> ids;
        };
        auto gather = [&run,
                       wanted = std::make_shared<Wanted>(Wanted{run.localChanges, std::move(run.candidates), {}})] {
            for (const CloudRecord &record : run.remote) {
                const QString key = record.key();
                wanted->changes.keys.insert(key);
                wanted->candidates.insert(key);
            }
            wanted->ids = CloudSyncHost::idsByCollection(wanted->changes);
            return wanted;
        };
        QFuture<std::shared_ptr<Wanted>> gathering = QtConcurrent::run(&platform::workers(), std::move(gather));
        const std::shared_ptr<Wanted> wanted = co_await gathering;
        run.candidates = std::move(wanted->candidates);
        // Whole collections (every one after a reload) are put together on a worker from their kept texts: a
        // whole business's keys made here would hold the window.
        if (wanted->changes.collections.any() ||
            wanted->changes.keys.size() > CloudSyncHost::KeptRecordsPlan::kNamedFoundHere)
            co_await host.keptTextsReady();
        // The plan and the wanted keys are the worker's alone (its task is dropped there): freed here, a whole
        // business's ids and keys would hold the window as long as their making did.
        auto plan = std::make_shared<const CloudSyncHost::KeptRecordsPlan>(
            host.keptCloudRecordsPlan(wanted->changes, std::move(wanted->ids)));
        auto assemble = [plan = std::move(plan), keys = std::exchange(wanted->changes.keys, {})] {
            return std::make_shared<KeptCloudRecords>(plan->records());
        };
        QFuture<std::shared_ptr<KeptCloudRecords>> assembling =
            QtConcurrent::run(&platform::workers(), std::move(assemble));
        run.local = std::move(*co_await assembling);
        co_return;
    }
    run.remote = co_await cloud.fetchRecords();
    for (const CloudRecord &record : run.remote) run.nextMark = std::max(run.nextMark, record.changeSeq);
    if (run.remote.empty() && cloud.localMeta.recordStates->isEmpty() && run.forceDownload) {
        const std::optional<CloudSnapshot> snapshot = co_await cloud.fetchSnapshot();
        if (snapshot && !snapshot->payload.empty() && recordChecksum(snapshot->payload) == snapshot->checksum)
            co_await run.engine.applyLegacyPayload(snapshot->payload);
    }
    co_await host.keptTextsReady();
    run.localLists = host.keptCloudLists();
}

// Joins to an incremental run's candidates the local records that differ from the states last agreed on and the
// changed keys gone here; answers those whose rows the changed rows did not bring (past `most`, some more only).
// Reads the run's working sets and the given states alone, so it runs on a worker.
QStringList candidateRowsToRead(CloudSyncRun &run, const CloudRecordStates &states, qsizetype most) {
    QSet<QString> present;
    present.reserve(qsizetype(run.local.size()));
    for (const auto &[key, kept] : run.local) {
        present.insert(key);
        const auto state = states.constFind(key);
        if (state == states.cend() || !state->heldAs(kept->checksum)) run.candidates.insert(key);
    }
    for (const QString &key : run.localChanges.keys)
        if (!present.contains(key)) run.candidates.insert(key);
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        if (!run.localChanges.collections.test(c)) continue;
        const QString prefix = collectionInfo(Collection(c)).keyText() + QLatin1Char('/');
        for (auto it = states.lowerBound(prefix); it != states.cend() && it.key().startsWith(prefix); ++it)
            if (!present.contains(it.key())) run.candidates.insert(it.key());
    }
    // These rows do not move the mark: rows committed meanwhile below them were not read.
    QSet<QString> read;
    read.reserve(qsizetype(run.remote.size()));
    for (const CloudRecord &record : run.remote) read.insert(record.key());
    QStringList unread;
    for (const QString &key : std::as_const(run.candidates)) {
        if (read.contains(key)) continue;
        unread.append(key);
        if (unread.size() > most) break;
    }
    return unread;
}

// An incremental run's candidates: local records that differ from the state last agreed on and changed keys
// gone here, with their rows in the cloud where the changed rows did not bring them. False when so many rows
// are missing that one read of them all is sooner.
QCoro::Task<bool> fetchCandidateRows(CloudSyncRun &run) {
    // Found on a worker, whose walks' sets are freed there too: after a reload every record here is a candidate.
    // Rows are read by key a hundred a call: past a few thousand, one read of them all is sooner.
    constexpr qsizetype kMostRowsReadByKey = 5000;
    struct Unread {
        bool tooMany = false;
        QStringList keys;
    };
    auto find = [&run, agreed = run.cloud.localMeta.recordStates] {
        auto unread = std::make_shared<Unread>();
        unread->keys = candidateRowsToRead(run, *agreed, kMostRowsReadByKey);
        unread->tooMany = unread->keys.size() > kMostRowsReadByKey;
        if (unread->tooMany) unread->keys.clear();
        return unread;
    };
    QFuture<std::shared_ptr<Unread>> finding = QtConcurrent::run(&platform::workers(), std::move(find));
    const std::shared_ptr<Unread> unread = co_await finding;
    if (unread->tooMany) co_return false;
    const QStringList &keys = unread->keys;
    if (!keys.isEmpty()) {
        std::vector<CloudRecord> rows = co_await run.cloud.fetchRecordsByKeys(keys);
        std::move(rows.begin(), rows.end(), std::back_inserter(run.remote));
    }
    co_return true;
}

// The indexes of both sides, the states last agreed on and the keys to compare, in the cloud record order:
// local records, then remote ones, then those only known.
// Which collections the login may read, asked here for every one this program knows and the settings: a worker
// lines the keys up against the answers.
QHash<QString, bool> readableCollections(CloudSyncHost &host) {
    QHash<QString, bool> readable;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        const QString name = collectionInfo(Collection(c)).keyText();
        readable.insert(name, host.entityAllowed(name));
    }
    readable.insert(QStringLiteral("settings"), host.entityAllowed(QStringLiteral("settings")));
    return readable;
}

// Lines up the keys of both sides and the states of the readable collections. Reads the run's working sets and
// the saved states only, so it runs on a worker; a state of a collection `readable` does not name is left in
// `unnamed` for the UI thread to ask about.
void compareKeys(CloudSyncRun &run, const CloudRecordStates &states, const QHash<QString, bool> &readable,
                 std::vector<QString> &unnamed) {
    if (run.localLists) {
        run.local = run.localLists->records();
        run.localLists.reset();
    }
    run.localIndex.clear();
    run.localIndex.reserve(static_cast<qsizetype>(run.local.size()));
    for (std::size_t i = 0; i < run.local.size(); ++i) run.localIndex.insert(run.local[i].first, i);
    run.remoteIndex.clear();
    run.remoteIndex.reserve(static_cast<qsizetype>(run.remote.size()));
    for (std::size_t i = 0; i < run.remote.size(); ++i) run.remoteIndex.insert(run.remote[i].key(), i);

    run.known.clear();
    auto readableState = [&](const QString &key) {
        const std::optional<QString> collection = collectionOf(key);
        if (!collection) return false;
        const auto answer = readable.constFind(*collection);
        if (answer != readable.cend()) return *answer;
        unnamed.push_back(key);
        return false;
    };
    if (run.incremental) {
        // Only the states of the keys compared: the others stay as saved (merged back on a worker).
        for (const QString &key : run.candidates) {
            const auto state = states.constFind(key);
            if (state != states.cend() && readableState(key)) run.known.insert(key, *state);
        }
    } else {
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            if (readableState(it.key())) run.known.insert(run.known.cend(), it.key(), it.value());
    }

    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(run.local.size() + run.remote.size()));
    run.collectionsOfKeys.clear();
    auto add = [&](const QString &key) {
        if (seen.contains(key) || (run.incremental && !run.candidates.contains(key))) return;
        seen.insert(key);
        run.keys.push_back(key);
        if (const std::optional<QString> collection = collectionOf(key)) run.collectionsOfKeys.insert(*collection);
    };
    for (const auto &entry : run.local) add(entry.first);
    for (const CloudRecord &record : run.remote) add(record.key());
    if (run.incremental)
        for (const QString &key : run.candidates) add(key);
    else
        for (auto it = run.known.cbegin(); it != run.known.cend(); ++it) add(it.key());
}

// The above on a worker (a whole business's keys when every record came); the states of collections this program
// does not know asked here after it.
QCoro::Task<> compareKeysOnWorker(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    const std::shared_ptr<const CloudRecordStates> states = run.cloud.localMeta.recordStates;
    auto lineUp = [&run, states, readable = readableCollections(host)] {
        auto unnamed = std::make_shared<std::vector<QString>>();
        compareKeys(run, *states, readable, *unnamed);
        return unnamed;
    };
    QFuture<std::shared_ptr<std::vector<QString>>> liningUp =
        QtConcurrent::run(&platform::workers(), std::move(lineUp));
    const std::shared_ptr<std::vector<QString>> unnamed = co_await liningUp;
    for (const QString &key : *unnamed) {
        if (!host.entityAllowed(*collectionOf(key))) continue;
        run.known.insert(key, states->value(key));
        const bool listed = run.localIndex.contains(key) || run.remoteIndex.contains(key) ||
                            (run.incremental && run.candidates.contains(key));
        if (!listed && !run.incremental) {
            run.keys.push_back(key);
            run.collectionsOfKeys.insert(*collectionOf(key));
        }
    }
}

// The records the run would delete in the cloud on its own: gone here, listed at the last run, live there. Reads
// the run's working sets and values only (the rights and the keys as they stood when the count began), so it
// runs on a worker.
struct PendingDeletions {
    std::map<QString, int> perCollection;
    QStringList keys;
};

template <class Rights>
PendingDeletions pendingDeletions(const CloudSyncRun &run, const Rights &rights, const QSet<QString> &knownKeys) {
    PendingDeletions found;
    for (const QString &key : run.keys) {
        const std::optional<QString> collection = collectionOf(key);
        if (!collection || !rights.entityAllowed(*collection) || run.localOf(key)) continue;
        const auto state = run.known.constFind(key);
        if (state == run.known.cend() || state->deleted || !knownKeys.contains(key)) continue;
        const CloudRecord *r = run.remoteOf(key);
        if (!r || r->deleted || !rights.recordAllowed(*collection, &r->payload)) continue;
        found.keys.append(key);
        ++found.perCollection[*collection];
    }
    return found;
}

// The above for an incremental run's keys: here for a few (a copy of the rights would cost more), else on a
// worker with the rights and the known keys as they stand now.
QCoro::Task<> countPendingDeletions(CloudSyncRun &run) {
    constexpr std::size_t kCountedHere = 2000;
    if (run.keys.size() <= kCountedHere) {
        PendingDeletions counted = pendingDeletions(run, run.host, run.engine.knownKeys());
        run.pendingPerCollection = std::move(counted.perCollection);
        run.pending = std::move(counted.keys);
        co_return;
    }
    auto count = [&run, rights = cloudRightsOf(run.host), knownKeys = run.engine.knownKeys()] {
        return std::make_shared<PendingDeletions>(pendingDeletions(run, rights, knownKeys));
    };
    QFuture<std::shared_ptr<PendingDeletions>> counting = QtConcurrent::run(&platform::workers(), std::move(count));
    const std::shared_ptr<PendingDeletions> counted = co_await counting;
    run.pendingPerCollection = std::move(counted->perCollection);
    run.pending = std::move(counted->keys);
}

// The deletion guard: a run never deletes many cloud records at once on its own. Counted on a worker (a whole
// business's rows when every record came), from the run's working sets and the rights and known keys as they
// stand when it begins.
struct DeletionGuard {
    PendingDeletions deletions;
    bool blocks = false;
};

DeletionGuard countDeletionGuard(const CloudSyncRun &run, const CloudRights &rights, const QSet<QString> &knownKeys) {
    std::map<QString, int> live;
    for (const CloudRecord &record : run.remote) {
        if (record.deleted || !rights.entityAllowed(record.entityType)) continue;
        if (!rights.recordAllowed(record.entityType, &record.payload)) continue;
        ++live[record.entityType];
    }
    DeletionGuard guard{pendingDeletions(run, rights, knownKeys)};
    QStringList &pending = guard.deletions.keys;
    // A record this device's own operations named, one by one, was deleted here on purpose (a ticket deleted with
    // its cash entries and commissions): only the deletions nothing here named count as a mass deletion.
    for (qsizetype i = pending.size() - 1; i >= 0; --i) {
        if (!run.namedHere.contains(pending[i])) continue;
        --guard.deletions.perCollection[*collectionOf(pending[i])];
        pending.removeAt(i);
    }
    guard.blocks = pending.size() > 4;
    for (const auto &[collection, count] : guard.deletions.perCollection) {
        const int liveCount = live.contains(collection) ? live.at(collection) : 0;
        if (count > 0 && liveCount >= 2 && count >= liveCount) guard.blocks = true;
    }
    return guard;
}

// The facts of a key, given whether the login may write the record (asked only where it matters).
RecordSyncFacts syncFactsWith(const CloudSyncRun &run, const CloudRecordSides &sides, const QSet<QString> &listedKeys,
                              const std::function<bool()> &mayWrite) {
    const CloudRecord *R = sides.remote;
    RecordSyncFacts facts;
    facts.localPresent = sides.local != nullptr;
    facts.localChecksum = sides.localChecksum;
    // The record as this device read the agreed version is that version: its reading is no change made here.
    if (sides.local && sides.known && sides.known->heldAs(sides.localChecksum))
        facts.localChecksum = sides.known->checksum;
    if (R) {
        facts.remotePresent = true;
        facts.remoteChecksum = R->checksum;
        facts.remoteVersion = R->version;
        facts.remoteDeleted = R->deleted;
        facts.remoteUpdatedAt = R->updatedAtMicros;
    }
    if (sides.known) {
        facts.knownPresent = true;
        facts.knownChecksum = sides.known->checksum;
        facts.knownVersion = sides.known->version;
        facts.knownDeleted = sides.known->deleted;
    }
    facts.listedAtLastRun = listedKeys.contains(sides.key);
    facts.addedOnly =
        sides.collection == QLatin1String("stockMovements") || sides.collection == QLatin1String("loyaltyTransactions");
    facts.forceDownload = run.forceDownload;
    facts.forceUpload = run.forceUpload;
    // A forced upload sends the deletions made here too.
    const bool deletedHere = sides.known && !sides.known->deleted && facts.listedAtLastRun;
    if (!run.forceDownload && (sides.local || !run.forceUpload || deletedHere)) facts.mayWrite = mayWrite();
    // A transfer whose status was not read here (a draft) is never sent: the cloud's record stands.
    if (facts.mayWrite && sides.local && isStockTransferKey(sides.key) && !stockTransferStatusKnown(*sides.local))
        facts.mayWrite = false;
    if (needsUpdateTimes(facts)) {
        facts.localUpdatedAt = recordUpdatedAt(*sides.local);
        if (facts.localUpdatedAt) *facts.localUpdatedAt += run.clockCorrection;
    }
    return facts;
}

}  // namespace

namespace enginesteps {

std::vector<KeptCollectionTexts> readableKeptTexts(CloudSyncHost &host) {
    std::vector<KeptCollectionTexts> collections;
    forEachCloudCollection(host.records(), [&](const CollectionInfo &info, const auto &) {
        if (host.entityAllowed(info.keyText()))
            collections.push_back({info.keyText() + QLatin1Char('/'), host.keptTextsOf(info.collection)});
    });
    return collections;
}

// Fetches and lines up the keys to compare, falling back to the full comparison where the incremental one
// cannot do.
QCoro::Task<> fetchAndLineUp(CloudSyncRun &run) {
    for (;;) {
        co_await fetchRecords(run);
        if (run.incremental) {
            const bool fetched = co_await fetchCandidateRows(run);
            if (!fetched) {
                run.incremental = false;
                continue;
            }
        }
        co_await compareKeysOnWorker(run);
        if (!run.incremental) break;
        // The guard counts the live records of whole collections: that takes the full comparison.
        co_await countPendingDeletions(run);
        if (run.pending.isEmpty()) break;
        run.incremental = false;
    }
    run.recordsCompared = !run.incremental || !run.keys.empty();
}

QCoro::Task<bool> deletionGuardBlocks(CloudSyncRun &run) {
    if (run.forced()) co_return false;
    auto count = [&run, rights = cloudRightsOf(run.host), knownKeys = run.engine.knownKeys()] {
        return std::make_shared<DeletionGuard>(countDeletionGuard(run, rights, knownKeys));
    };
    QFuture<std::shared_ptr<DeletionGuard>> counting = QtConcurrent::run(&platform::workers(), std::move(count));
    const std::shared_ptr<DeletionGuard> guard = co_await counting;
    run.pendingPerCollection = std::move(guard->deletions.perCollection);
    run.pending = std::move(guard->deletions.keys);
    co_return guard->blocks;
}

RecordSyncFacts syncFacts(CloudSyncRun &run, const CloudRecordSides &sides) {
    return syncFactsWith(run, sides, run.engine.knownKeys(), [&run, &sides] {
        const CloudRecord *R = sides.remote;
        return run.host.recordAllowed(sides.collection, sides.local ? sides.local : (R ? &R->payload : nullptr), true);
    });
}

std::optional<CloudRecordSides> sidesOf(CloudSyncRun &run, const QString &key) {
    CloudSyncHost &host = run.host;
    const std::optional<QString> collection = collectionOf(key);
    if (!collection || !host.entityAllowed(*collection)) return std::nullopt;
    CloudRecordSides sides{key, *collection, run.localOf(key), run.remoteOf(key), std::nullopt, {}};
    const std::string *L = sides.local;
    const CloudRecord *R = sides.remote;
    if (L ? !host.recordAllowed(*collection, L) : !R || !host.recordAllowed(*collection, &R->payload))
        return std::nullopt;
    // A row that is not the record its key names (another record's id, or none usable) is told and left as it is
    // on both sides: taken, it would be filed and sent back as that other record, or under an id made here.
    if (R && !identityHolds(key, *R)) {
        run.misidentifiedNow.insert(key, R->payload);
        return std::nullopt;
    }
    // So is a record whose numbers do not read; the others go on.
    if (R && !numbersRead(*collection, *R)) {
        run.unreadableNow.insert(key, cloudRecordName(key, R->payload, &host.records()));
        return std::nullopt;
    }
    // So is a transfer whose status this program does not know: it would read as a draft and go back as one.
    if (R && !R->deleted && isStockTransferKey(key) && !stockTransferStatusKnown(R->payload)) {
        run.unknownStatusNow.insert(key, cloudRecordName(key, R->payload, &host.records()));
        return std::nullopt;
    }
    if (const auto state = run.known.constFind(key); state != run.known.cend()) sides.known = *state;
    static const QString emptyChecksum = recordChecksum("{}");
    sides.localChecksum = L ? run.local[run.localIndex.value(key)].second->checksum : emptyChecksum;
    // Rights read record by record lose sight of records the backend still holds (a branch or customer moved,
    // a right taken away). A record known here that the backend no longer shows is left as it is: neither
    // deleted on either side nor sent again; its local changes stay on this device.
    auto mayLoseSight = [&] {
        const CloudScopeRule *rule = cloudScopeByKey(*collection);
        return rule && rule->recordScope != RecordScope::wholeCollection && !host.recordAllowed(*collection, nullptr);
    };
    if (!R && sides.known && mayLoseSight()) {
        if (L && (sides.known->deleted || sides.known->checksum != sides.localChecksum)) ++run.unsentOutOfSight;
        return std::nullopt;
    }
    return sides;
}

SettledKeys settleOnWorker(const CloudSyncRun &run, const QHash<QString, CollectionRights> &rights,
                           const QSet<QString> &listedKeys, CloudRecordStates known) {
    SettledKeys settled;
    static const QString emptyChecksum = recordChecksum("{}");
    for (std::size_t at = 0; at < run.keys.size(); ++at) {
        const QString &key = run.keys[at];
        const std::optional<QString> collection = collectionOf(key);
        if (!collection) continue;
        const auto right = rights.constFind(*collection);
        if (right == rights.cend() || !right->read) continue;
        const std::string *L = run.localOf(key);
        const CloudRecord *R = run.remoteOf(key);
        if (!L && !R) continue;
        if (!right->readAny || (R && !identityHolds(key, *R)) || (R && !numbersRead(*collection, *R)) ||
            (R && !R->deleted && isStockTransferKey(key) && !stockTransferStatusKnown(R->payload))) {
            settled.onUi.push_back(at);
            continue;
        }
        CloudRecordSides sides{key, *collection, L, R, std::nullopt, {}};
        if (const auto state = known.constFind(key); state != known.cend()) sides.known = *state;
        sides.localChecksum = L ? run.local[run.localIndex.value(key)].second->checksum : emptyChecksum;
        if (!R && sides.known && right->mayLoseSight) {
            settled.onUi.push_back(at);
            continue;
        }
        bool writeAsked = false;
        const RecordSyncFacts facts = syncFactsWith(run, sides, listedKeys, [&] {
            writeAsked = true;
            return right->writeAny;
        });
        const SyncDecision decision = decideRecordSync(facts);
        const bool stockSum =
            key.startsWith(QLatin1String("branchStockBalances/")) || key.startsWith(QLatin1String("stockItems/"));
        const bool mayMerge = needsUpdateTimes(facts) || (stockSum && L && R && sides.known);
        const bool mayLose = decision.action == SyncAction::take && !run.forced() &&
                             (recordChangedHere(facts) || (!L && sides.known && sides.known->deleted && !R->deleted) ||
                              correctionGaveWay(sides));
        const bool pushes = decision.action == SyncAction::pushLocal || decision.action == SyncAction::pushDeletion;
        if ((writeAsked && !right->writeAny) || mayMerge || mayLose || pushes) {
            settled.onUi.push_back(at);
            continue;
        }
        switch (decision.action) {
            case SyncAction::take:
                settled.taken.emplace_back(key, *R);
                settled.takenAt.push_back(at);
                known.insert(key, CloudRecordMeta{R->version, R->checksum, R->deleted, {}});
                break;
            case SyncAction::adoptRemote:
                known.insert(key, CloudRecordMeta{R->version, R->checksum, R->deleted, {}});
                break;
            case SyncAction::forget:
                known.remove(key);
                break;
            case SyncAction::conflict:
                settled.conflicts.append(key);
                break;
            default:
                break;
        }
        if (L && decision.action != SyncAction::conflict) {
            const auto agreed = known.constFind(key);
            if (agreed == known.cend() || !agreed->heldAs(sides.localChecksum)) settled.leftForNextRun.append(key);
        }
    }
    settled.known = std::move(known);
    return settled;
}

}  // namespace enginesteps

// A run compares only what changed on either side since the last clean run, when that run's mark can be
// trusted (kept with the states it belongs to, for the same business and rights, rights that do not depend
// on the records themselves); otherwise, and whenever the deletion guard has something to count, every
// record. Skipped keys are those the full comparison would keep.
QCoro::Task<> CloudSyncEngine::decideComparison(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    run.localChanges = std::exchange(localChanges_, CloudLocalChanges{});
    changedDuringRun_.emplace();
    run.namedHere = keysNamedHere_;
    // Whether those are every change here since the mark: not before this session's first clean run.
    const bool changesKnown = std::exchange(localChangesKnown_, false);
    const std::optional<CloudChangeMark> &keptMark = run.cloud.localMeta.changeMark;
    if (!run.forced() && keptMark && keptMark->context == run.fingerprint && recordRightsUnscoped(run.context))
        run.since = keptMark->mark;
    if (run.since) {
        run.currentMark = co_await run.cloud.fetchChangeMark();
        // A lower mark means the backend was put back: read everything.
        run.incremental = run.currentMark >= *run.since;
    }
    if (!run.incremental || changesKnown) co_return;
    // What changed here is read from the kept checksums against the states, on a worker.
    co_await host.keptTextsReady();
    auto walk = [collections = readableKeptTexts(host), states = run.cloud.localMeta.recordStates] {
        return keysDifferingFromStates(collections, *states);
    };
    QFuture<QSet<QString>> walking = QtConcurrent::run(&platform::workers(), std::move(walk));
    run.localChanges.keys.unite(co_await walking);
    run.localChanges.settings = true;
}
