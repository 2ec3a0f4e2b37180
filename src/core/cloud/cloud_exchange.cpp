// Exchanging the records compared: each key decided, merged, pushed or taken; the keys a worker settled
// (cloud_compare.cpp) joined with those exchanged here, and the refusals kept or dropped.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_engine_steps.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_scope.h"
#include "core/cloud/supabase_client.h"
#include "core/persistence/collection_registry.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/rules/record_merge.h"

using namespace enginesteps;

namespace {

// The backend refused this one record's content (a value it cannot store, a blank id): the run goes
// on without it. A refusal of the session or the business (401, 403), a missing procedure (404), a
// time-out, a rate limit and the server's own faults stop the run as any other failure does.
bool refusesRecordContent(const CloudHttpError &error) {
    const int status = error.status();
    return status >= 400 && status < 500 && status != 401 && status != 403 && status != 404 && status != 408 &&
           status != 429;
}

// What the stock movements this device has not sent yet add to the quantities; made at the first stock record
// changed on both sides, from the states as the run found them and the rows it read.
const StockMovementEffects &unsentMovementEffects(CloudSyncRun &run) {
    if (!run.movementEffects) {
        const CloudRecordStates &states = *run.cloud.localMeta.recordStates;
        const QString prefix = collectionInfo(Collection::stockMovements).keyText() + QLatin1Char('/');
        std::vector<std::string_view> unsent;
        for (const auto &[key, kept] : run.local) {
            if (!key.startsWith(prefix)) continue;
            // One the backend holds already (a guarded step wrote it there too) is in its quantity.
            const auto state = states.constFind(key);
            if ((state == states.cend() || state->deleted) && !run.remoteOf(key)) unsent.push_back(kept->text);
        }
        run.movementEffects = stockMovementEffects(unsent);
    }
    return *run.movementEffects;
}

void takeRemote(CloudSyncRun &run, const QString &key, const CloudRecord &remote) {
    run.toApply.emplace_back(key, remote);
    run.known.insert(key, CloudRecordMeta{remote.version, remote.checksum, remote.deleted, {}});
}

// A change made here that the record taken from the cloud replaces, or a change here and a deletion that met:
// named in the run's status and told once by the window.
void noteLostHere(CloudSyncRun &run, const CloudRecordSides &sides, CloudSyncRun::LostHere::Why why) {
    const std::string &text = sides.local ? *sides.local : sides.remote->payload;
    run.lostHere.push_back({sides.key, cloudRecordName(sides.key, text, &run.host.records()), why});
}

void noteLostHere(CloudSyncRun &run, const CloudRecordSides &sides, bool notWritable) {
    noteLostHere(run, sides,
                 notWritable ? CloudSyncRun::LostHere::Why::notWritable : CloudSyncRun::LostHere::Why::laterChange);
}

// The merge of a record changed on both sides, when it was (stock quantities are sums: two changes that reach
// the same quantity are still two changes); none for a record changed on one side only.
std::optional<CloudMerge> mergeBothChanged(CloudSyncRun &run, const CloudRecordSides &sides, RecordSyncFacts &facts,
                                           bool &bothChanged) {
    const QString &key = sides.key;
    const CloudRecord *R = sides.remote;
    const std::optional<CloudRecordMeta> &S = sides.known;
    const bool stockSum =
        key.startsWith(QLatin1String("branchStockBalances/")) || key.startsWith(QLatin1String("stockItems/"));
    const bool sameStockSum = stockSum && !run.forced() && sides.local && R && !R->deleted && S && !S->deleted &&
                              sides.localChecksum != S->checksum && R->checksum == sides.localChecksum &&
                              R->version != S->version;
    if (sameStockSum) {
        facts.localUpdatedAt = recordUpdatedAt(*sides.local);
        if (facts.localUpdatedAt) *facts.localUpdatedAt += run.clockCorrection;
    }
    bothChanged = needsUpdateTimes(facts) || sameStockSum;
    if (!bothChanged || !R || R->deleted) return std::nullopt;
    CloudMergeInput input;
    input.key = key;
    input.local = *sides.local;
    input.remote = R->payload;
    if (const auto agreed = run.cloud.agreedTexts.constFind(key);
        agreed != run.cloud.agreedTexts.cend() && S && agreed->checksum == S->checksum)
        input.agreed = *agreed->text;
    if (facts.localUpdatedAt && facts.remoteUpdatedAt && *facts.localUpdatedAt != *facts.remoteUpdatedAt)
        input.localLater = *facts.localUpdatedAt > *facts.remoteUpdatedAt;
    if (stockSum) input.stock = &unsentMovementEffects(run);
    return mergeCloudChange(input);
}

}  // namespace

namespace enginesteps {

bool correctionGaveWay(const CloudRecordSides &sides) {
    if (!sides.local || !sides.remote || sides.remote->deleted || !sides.key.startsWith(QLatin1String("salesTickets/")))
        return false;
    if (ticketTextDeleted(*sides.local) || !ticketTextDeleted(sides.remote->payload)) return false;
    const auto correctedAt = [](std::string_view text) {
        const nlohmann::json ticket = nlohmann::json::parse(text, nullptr, false);
        const auto at = ticket.is_object() ? ticket.find("correctedAt") : ticket.end();
        return at != ticket.end() && at->is_string() ? at->get<std::string>() : std::string();
    };
    const std::string here = correctedAt(*sides.local);
    return !here.empty() && here != correctedAt(sides.remote->payload);
}

}  // namespace enginesteps

// Sends one record (or its deletion); a content the backend refused is not sent again by a normal run.
// The payload lives on in the caller's sides or merge, which await this at once.
QCoro::Task<> CloudSyncEngine::pushRecord(CloudSyncRun &run, QString key, QString collection,
                                          const std::string &payload, QString checksum, bool deleted,
                                          std::int64_t expected) {
    const auto refusal = refusals_.records.constFind(key);
    const bool refusedAsItIs = refusal != refusals_.records.cend() && refusal->checksum == checksum;
    if (!run.forced() && refusedAsItIs) {
        run.refusedNow.insert(key);
        co_return;
    }
    if (beforePush_) co_await beforePush_(key);
    // Refused for what it holds (or who sent it), not for a clash of versions: set aside, named, and not sent again
    // until it changes; the run and the automatic synchronisation go on.
    auto setAside = [&] {
        const QString name = cloudRecordName(key, payload, &run.host.records());
        if (!refusedAsItIs) run.setAsideNow.append(name);
        refusals_.records.insert(key, {checksum, name});
        run.refusedNow.insert(key);
    };
    CloudRecordPushResult result;
    try {
        result = co_await run.cloud.pushRecord(checksum, deleted, collection, expected, payload, idOf(key));
    } catch (const CloudHttpError &error) {
        if (!refusesRecordContent(error)) throw;
        logFailure("Bulut kaydı reddedildi: ", std::current_exception());
        setAside();
        co_return;
    }
    auto written = [&](std::int64_t version, const QString &writtenChecksum) {
        run.known.insert(key, CloudRecordMeta{version, writtenChecksum, deleted, {}});
        // Only a ticket's cash entries and commissions are asked for (followDeletedTickets).
        if (key.startsWith(QLatin1String("cashEntries/")) || key.startsWith(QLatin1String("staffLedgerEntries/"))) {
            if (deleted)
                run.pushedAlive.remove(key);
            else
                run.pushedAlive.insert(key);
        }
    };
    if (result.ok) {
        written(result.version, result.checksum);
    } else if (result.conflict) {
        // The run read this record just now: another version there is either this push's own write, whose answer
        // was lost and the request sent again, or a write made since the read. The record is read again to tell.
        // Named before the wait: a braced list inside a co_await expression does not compile with GCC 12.
        QStringList keys{key};
        const std::vector<CloudRecord> now = co_await run.cloud.fetchRecordsByKeys(std::move(keys));
        const auto same = std::find_if(now.cbegin(), now.cend(), [&](const CloudRecord &row) {
            return row.key() == key && row.checksum == checksum && row.deleted == deleted;
        });
        if (same != now.cend()) {
            written(same->version, same->checksum);
        } else {
            // Compared again by the next run, against what the cloud holds then.
            run.overtaken.insert(key);
        }
    } else {
        qDebug().noquote() << QStringLiteral("Bulut kaydı reddedildi: ") + key;
        setAside();
    }
}

// A record changed on both sides, merged against the state both agreed on, the time rule settling only two
// changes of one field or entry: kept, taken, or pushed and applied here too.
QCoro::Task<> CloudSyncEngine::settleMerged(CloudSyncRun &run, const CloudRecordSides &sides,
                                            const RecordSyncFacts &facts, const CloudMerge &merged) {
    const QString &key = sides.key;
    const CloudRecord &R = *sides.remote;
    if (merged.checksum == R.checksum && sides.localChecksum == R.checksum) {
        run.known.insert(key, CloudRecordMeta{R.version, R.checksum, R.deleted, {}});
    } else if (merged.checksum == R.checksum || merged.remoteWhole || !facts.mayWrite) {
        takeRemote(run, key, R);
        // A record this login may not write takes the cloud's, losing whatever the merge kept of this device's.
        if (!facts.mayWrite && !merged.sameAsRemote)
            noteLostHere(run, sides, true);
        else if (merged.localReplaced)
            noteLostHere(run, sides, false);
    } else {
        co_await pushRecord(run, key, sides.collection, merged.text, merged.checksum, false, R.version);
        // Agreed: this device holds the merged record too, without what gave way to the cloud's side. A refused or
        // clashing push leaves this device's record as it is: nothing is lost.
        const auto agreed = run.known.constFind(key);
        const bool accepted = agreed != run.known.cend() && !agreed->deleted && agreed->checksum == merged.checksum;
        if (accepted && merged.localReplaced) noteLostHere(run, sides, false);
        if (merged.checksum != sides.localChecksum && accepted) {
            CloudRecord both = R;
            both.version = agreed->version;
            both.payload = merged.text;
            both.checksum = merged.checksum;
            run.toApply.emplace_back(key, std::move(both));
        }
    }
}

// One key of the comparison: decided, merged, pushed or taken.
QCoro::Task<> CloudSyncEngine::exchangeRecord(CloudSyncRun &run, QString key) {
    const std::optional<CloudRecordSides> found = sidesOf(run, key);
    if (!found) co_return;
    const CloudRecordSides &sides = *found;
    const CloudRecord *R = sides.remote;
    const std::optional<CloudRecordMeta> &S = sides.known;
    RecordSyncFacts facts = syncFacts(run, sides);
    const SyncDecision decision = decideRecordSync(facts);
    bool bothChanged = false;
    const std::optional<CloudMerge> merged = mergeBothChanged(run, sides, facts, bothChanged);
    if (merged) {
        co_await settleMerged(run, sides, facts, *merged);
    } else if (decision.action == SyncAction::take && !run.forced() && recordChangedHere(facts)) {
        const bool remoteMoved =
            !S || R->version != S->version || R->checksum != S->checksum || R->deleted != S->deleted;
        if (!sides.local && !R->deleted && remoteMoved && facts.mayWrite) {
            noteLostHere(run, sides, CloudSyncRun::LostHere::Why::deletionUndone);
        } else {
            // A change here the cloud's record replaces whole: where both changed, by the time rule (or, the change
            // here being the later one, for want of the right to write it); else for want of that right alone.
            const bool lost =
                sides.local ? R->deleted || !sameApartFromChangeTimes(*sides.local, R->payload) : !R->deleted;
            const bool localLater =
                facts.localUpdatedAt && facts.remoteUpdatedAt && *facts.localUpdatedAt > *facts.remoteUpdatedAt;
            if (lost) noteLostHere(run, sides, !bothChanged || localLater);
        }
    } else if (decision.action == SyncAction::take && !run.forced()) {
        if (!sides.local && S && S->deleted && !R->deleted)
            noteLostHere(run, sides, CloudSyncRun::LostHere::Why::cameBack);
        else if (correctionGaveWay(sides))
            noteLostHere(run, sides, CloudSyncRun::LostHere::Why::ticketDeleted);
    }
    switch (merged ? SyncAction::keep : decision.action) {
        case SyncAction::keep:
            break;
        case SyncAction::take:
            takeRemote(run, key, *R);
            break;
        case SyncAction::pushLocal: {
            co_await pushRecord(run, key, sides.collection, *sides.local, sides.localChecksum, false,
                                decision.expectedVersion);
            const auto sent = run.known.constFind(key);
            if (R && R->deleted && S && !S->deleted && !run.forced() && sent != run.known.cend() && !sent->deleted)
                noteLostHere(run, sides, CloudSyncRun::LostHere::Why::keptOverDeletion);
            break;
        }
        case SyncAction::pushDeletion:
            co_await pushRecord(run, key, sides.collection, R->payload, R->checksum, true, decision.expectedVersion);
            break;
        case SyncAction::adoptRemote:
            run.known.insert(key, CloudRecordMeta{R->version, R->checksum, R->deleted, {}});
            break;
        case SyncAction::forget:
            run.known.remove(key);
            break;
        case SyncAction::conflict:
            conflictKeys_.append(key);
            break;
    }
    if (sides.local && (merged || decision.action != SyncAction::conflict)) {
        const auto agreed = run.known.constFind(key);
        if (agreed == run.known.cend() || !agreed->heldAs(sides.localChecksum)) run.leftForNextRun.append(key);
    }
}

// Every key compared; then a refusal holds while its record, compared again, is refused again; uncompared
// ones stand.
QCoro::Task<> CloudSyncEngine::exchangeRecords(CloudSyncRun &run) {
    // The rights of each collection, asked here; the keys settled on a worker against them.
    QHash<QString, CollectionRights> rights;
    for (const QString &collection : std::as_const(run.collectionsOfKeys)) {
        CollectionRights &right = rights[collection];
        right.read = run.host.entityAllowed(collection);
        right.readAny = run.host.recordAllowed(collection, nullptr);
        right.writeAny = run.host.recordAllowed(collection, nullptr, true);
        const CloudScopeRule *rule = cloudScopeByKey(collection);
        right.mayLoseSight = rule && rule->recordScope != RecordScope::wholeCollection && !right.readAny;
    }
    auto settle = [&run, rights = std::move(rights), listed = knownRecordKeys_, known = run.known]() mutable {
        return std::make_shared<SettledKeys>(settleOnWorker(run, rights, listed, std::move(known)));
    };
    QFuture<std::shared_ptr<SettledKeys>> settling = QtConcurrent::run(&platform::workers(), std::move(settle));
    const std::shared_ptr<SettledKeys> settled = co_await settling;
    // The run's states as the worker left them; the previous ones freed there.
    platform::workers().start(
        [previous = std::exchange(run.known, std::move(settled->known))]() mutable { previous = {}; });
    conflictKeys_.append(settled->conflicts);
    run.leftForNextRun.append(settled->leftForNextRun);
    // The others here, in key order, with the window served between slices.
    std::vector<std::pair<std::size_t, std::pair<QString, CloudRecord>>> takenHere;
    QElapsedTimer slice;
    slice.start();
    for (const std::size_t at : settled->onUi) {
        const std::size_t before = run.toApply.size();
        co_await exchangeRecord(run, run.keys[at]);
        for (std::size_t i = before; i < run.toApply.size(); ++i) takenHere.emplace_back(at, std::move(run.toApply[i]));
        run.toApply.resize(before);
        if (slice.elapsed() >= 20) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            slice.restart();
        }
    }
    // The records to take in key order, whichever side settled them: the worker's list as it is where it settled
    // them all (a new device's first comparison), else merged here.
    std::vector<std::pair<QString, CloudRecord>> &fromWorker = settled->taken;
    if (takenHere.empty() && run.toApply.empty()) {
        run.toApply = std::move(fromWorker);
    } else {
        run.toApply.reserve(run.toApply.size() + fromWorker.size() + takenHere.size());
        std::size_t w = 0;
        std::size_t h = 0;
        while (w < fromWorker.size() || h < takenHere.size()) {
            const bool worker =
                h == takenHere.size() || (w < fromWorker.size() && settled->takenAt[w] < takenHere[h].first);
            run.toApply.push_back(std::move(worker ? fromWorker[w++] : takenHere[h++].second));
        }
    }
    auto &refused = refusals_.records;
    for (auto it = refused.begin(); it != refused.end();) {
        const bool compared =
            !run.incremental || std::find(run.keys.cbegin(), run.keys.cend(), it.key()) != run.keys.cend();
        if (compared && !run.refusedNow.contains(it.key()))
            it = refused.erase(it);
        else
            ++it;
    }
}
