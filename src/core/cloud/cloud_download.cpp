// Downloading: the cash entries and commissions of a ticket deleted on one side and changed on the other follow it,
// then the records taken from the cloud go into the state (cloud_apply.cpp), but for those changed here while the
// run went on, and this device's reading of them is kept beside the agreed states.

#include <qcoro/qcorofuture.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <map>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_engine_steps.h"
#include "core/cloud/cloud_record_names.h"
#include "core/persistence/collection_registry.h"
#include "core/platform/platform.h"
#include "core/rules/ticket_rules.h"

using namespace enginesteps;

namespace {

// The ticket among `ids` a cash entry or commission belongs to, as a ticket's deletion finds them: a cash entry by
// the ticket's prefix of its description, a commission by its ticket id.
std::optional<QString> ticketAmong(const QString &key, std::string_view text, const QHash<QString, bool> &ids) {
    const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    const bool cash = key.startsWith(QLatin1String("cashEntries/"));
    const auto field = record.find(cash ? "description" : "ticketId");
    if (field == record.end() || !field->is_string()) return std::nullopt;
    const QString value = QString::fromStdString(field->get<std::string>());
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        if (cash ? value.startsWith(ticketCashPrefix(it.key())) : value == it.key()) return it.key();
    return std::nullopt;
}

// The indexes in run.toApply of the records the run takes, by key.
using TakenAt = QHash<QString, std::size_t>;

// The record a key holds once the run's records are in.
const std::string *finalText(const CloudSyncRun &run, const TakenAt &taken, const QString &key) {
    if (const auto at = taken.constFind(key); at != taken.cend())
        return run.toApply[*at].second.deleted ? nullptr : &run.toApply[*at].second.payload;
    return run.localOf(key);
}

// The tickets deleted on one side and changed on the other since both agreed, that end deleted: id → deleted
// here. (A deletion alone goes its usual way, its records with it.)
QHash<QString, bool> ticketsToFollow(const CloudSyncRun &run, const TakenAt &taken, const QStringList &conflictKeys,
                                     const CloudRecordStates &agreed) {
    QHash<QString, bool> followed;
    for (const QString &key : run.keys) {
        if (!key.startsWith(QLatin1String("salesTickets/")) || conflictKeys.contains(key)) continue;
        const std::string *L = run.localOf(key);
        const CloudRecord *R = run.remoteOf(key);
        if (!L || !R || R->deleted) continue;
        const auto state = agreed.constFind(key);
        const bool changedHere =
            state == agreed.cend() || !state->heldAs(run.local[run.localIndex.value(key)].second->checksum);
        const bool changedThere =
            state == agreed.cend() || state->deleted || R->version != state->version || R->checksum != state->checksum;
        if (!changedHere || !changedThere) continue;
        const bool deletedHere = ticketTextDeleted(*L);
        if (deletedHere == ticketTextDeleted(R->payload)) continue;
        const std::string *after = finalText(run, taken, key);
        if (after && ticketTextDeleted(*after)) followed.insert(idOf(key), deletedHere);
    }
    return followed;
}

// The cash entries and commissions left alive on either side: in conflict, taken, or sent by this run.
QSet<QString> dependantsAlive(const CloudSyncRun &run, const QStringList &conflictKeys) {
    const QLatin1String cashPrefix("cashEntries/");
    const QLatin1String ledgerPrefix("staffLedgerEntries/");
    auto dependant = [&](const QString &key) { return key.startsWith(cashPrefix) || key.startsWith(ledgerPrefix); };
    QSet<QString> alive;
    for (const QString &key : conflictKeys)
        if (dependant(key)) alive.insert(key);
    for (const auto &[key, record] : run.toApply)
        if (!record.deleted && dependant(key)) alive.insert(key);
    for (const QString &key : std::as_const(run.pushedAlive))
        if (dependant(key)) alive.insert(key);
    return alive;
}

// A record alive here that ends with its ticket goes in deleted: in place of the one the run takes, or added.
void takeAsDeleted(CloudSyncRun &run, const TakenAt &taken, const CloudRecordSides &sides,
                   const std::optional<CloudRecordMeta> &there) {
    CloudRecord gone;
    gone.entityType = sides.collection;
    gone.recordId = idOf(sides.key);
    gone.version = there ? there->version : 0;
    gone.checksum = there ? there->checksum : QString();
    gone.payload = sides.local ? *sides.local : sides.remote->payload;
    gone.deleted = true;
    if (const auto at = taken.constFind(sides.key); at != taken.cend())
        run.toApply[*at].second = std::move(gone);
    else
        run.toApply.emplace_back(sides.key, std::move(gone));
}

// Each ticket followed named once, as what replaced what, in place of a change replaced by a later one.
void nameFollowedTickets(CloudSyncRun &run, const TakenAt &taken, const QHash<QString, bool> &followed) {
    for (auto it = followed.cbegin(); it != followed.cend(); ++it) {
        const QString key = QLatin1String("salesTickets/") + it.key();
        std::erase_if(run.lostHere, [&key](const CloudSyncRun::LostHere &lost) { return lost.key == key; });
        const QString name = cloudRecordName(key, *finalText(run, taken, key), &run.host.records());
        (it.value() ? run.ticketsDeletedHere : run.ticketsChangedHere).append(name);
    }
}

}  // namespace

// A closed ticket deleted on one device and changed on the other (a correction, a payment) ends deleted, as the
// deleting side holds it (mergeCloudChange). Its cash entries and commissions end with it: whatever either side did
// to them (a correction books them again, mostly under their own ids; the deletion removes them), they are deleted
// here and in the cloud, and the change that gave way is named. A ticket left in conflict leaves them as the run
// did, in conflict and told.
QCoro::Task<> CloudSyncEngine::followDeletedTickets(CloudSyncRun &run) {
    if (run.forced()) co_return;
    // Found on a worker: a full comparison looks at every ticket of the business.
    struct Found {
        TakenAt taken;
        QHash<QString, bool> followed;
    };
    auto find = [&run, conflicts = conflictKeys_, agreed = run.cloud.localMeta.recordStates] {
        auto found = std::make_shared<Found>();
        for (std::size_t i = 0; i < run.toApply.size(); ++i) found->taken.insert(run.toApply[i].first, i);
        found->followed = ticketsToFollow(run, found->taken, conflicts, *agreed);
        return found;
    };
    QFuture<std::shared_ptr<Found>> finding = QtConcurrent::run(&platform::workers(), std::move(find));
    const std::shared_ptr<Found> found = co_await finding;
    const TakenAt &taken = found->taken;
    const QHash<QString, bool> &followed = found->followed;
    if (followed.isEmpty()) co_return;
    const QSet<QString> alive = dependantsAlive(run, conflictKeys_);
    for (const QString &key : run.keys)
        if (alive.contains(key)) co_await endWithTicket(run, key, followed, taken);
    nameFollowedTickets(run, taken, followed);
}

// One cash entry or commission alive on either side, deleted on both when its ticket is among those `followed`.
QCoro::Task<> CloudSyncEngine::endWithTicket(CloudSyncRun &run, QString key, const QHash<QString, bool> &followed,
                                             const QHash<QString, std::size_t> &taken) {
    const std::optional<CloudRecordSides> sides = sidesOf(run, key);
    if (!sides) co_return;
    const std::string *L = sides->local;
    const CloudRecord *R = sides->remote;
    const std::optional<QString> ticket = ticketAmong(key, L ? *L : R->payload, followed);
    if (!ticket) co_return;
    const bool inConflict = conflictKeys_.contains(key);
    const auto at = taken.constFind(key);
    const bool aliveHere = at != taken.cend() ? !run.toApply[*at].second.deleted : L != nullptr;
    // The cloud's record as the run leaves it: what the run wrote or agreed on, else what it read.
    std::optional<CloudRecordMeta> there;
    if (const auto state = run.known.constFind(key); !inConflict && state != run.known.cend())
        there = *state;
    else if (R)
        there = CloudRecordMeta{R->version, R->checksum, R->deleted, {}};
    conflictKeys_.removeAll(key);
    if (there && !there->deleted) {
        const std::string &payload = run.pushedAlive.contains(key) || !R ? *L : R->payload;
        co_await pushRecord(run, key, sides->collection, payload, there->checksum, true, there->version);
        const auto state = run.known.constFind(key);
        // Refused or written over meanwhile: left as that push left it (set aside, or in conflict).
        if (state == run.known.cend() || !state->deleted) co_return;
        there = *state;
    }
    if (there)
        run.known.insert(key, *there);
    else
        run.known.remove(key);
    if (aliveHere) takeAsDeleted(run, taken, *sides, there);
    std::erase_if(run.lostHere, [&key](const CloudSyncRun::LostHere &lost) { return lost.key == key; });
}

// Whether this device's record under the key is still the one the run compared (or still absent): only one changed
// here since the run took its changes can differ.
bool CloudSyncEngine::localRecordAsCompared(const CloudSyncRun &run, const QString &key) {
    // Asked of every record taken (a whole business's on a new device): the key's collection is looked up only
    // when a collection or the settings changed as a whole.
    bool noted = localChanges_.keys.contains(key);
    if (!noted && (localChanges_.collections.any() || localChanges_.settings)) {
        const CollectionInfo *info = collectionByKey(key.left(key.indexOf(QLatin1Char('/'))));
        noted = info ? localChanges_.collections.test(std::size_t(info->collection)) : localChanges_.settings;
    }
    if (!noted) return true;
    const KeptRecordPtr now = run.host.keptCloudRecord(key);
    const auto at = run.localIndex.constFind(key);
    const KeptRecordPtr compared = at == run.localIndex.cend() ? nullptr : run.local[*at].second;
    return now ? compared && compared->checksum == now->checksum : !compared;
}

namespace {

// The keys of the records taken, in key order, with the names of their collections, each once.
struct TakenKeys {
    QStringList keys;
    QStringList collections;
};

// Listed on a worker: a whole business's keys when every record came.
QCoro::Task<std::shared_ptr<TakenKeys>> listTakenKeys(const CloudSyncRun &run) {
    auto listKeys = [&run] {
        auto listed = std::make_shared<TakenKeys>();
        listed->keys.reserve(qsizetype(run.toApply.size()));
        QStringView previous;
        for (const auto &entry : run.toApply) {
            const QString &key = listed->keys.emplace_back(entry.first);
            // The keys come in key order: each collection's name is made once.
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            if (slash <= 0 || QStringView(key).left(slash) == previous) continue;
            previous = QStringView(key).left(slash);
            if (!listed->collections.contains(previous)) listed->collections.append(previous.toString());
        }
        return listed;
    };
    QFuture<std::shared_ptr<TakenKeys>> listing = QtConcurrent::run(&platform::workers(), std::move(listKeys));
    co_return co_await listing;
}

// The texts this device holds now of the records put in, as the worker compares them with the cloud's.
struct HeldTexts {
    std::map<QString, std::shared_ptr<const KeptList>> lists;  // by collection
    std::optional<KeptRecordPtr> settings;
};

HeldTexts heldTextsOf(CloudSyncHost &host, const QStringList &collections) {
    HeldTexts held;
    for (const QString &collection : collections) {
        const CollectionInfo *info = collectionByKey(collection);
        if (info && info->sharedWithCloud && host.entityAllowed(collection))
            held.lists.emplace(collection, host.keptTextsOf(info->collection));
        else if (!held.settings)
            held.settings = host.keptCloudRecord(QStringLiteral("settings/settings"));
    }
    return held;
}

// The run's states with the checksum of this device's own text kept beside each record put in whose text here
// differs from the cloud's (but for those changed here meanwhile), and the keys put in.
using ReadStates = std::pair<CloudRecordStates, QSet<QString>>;

std::shared_ptr<ReadStates> statesWithReadChecksums(const QStringList &applied, const QSet<QString> &changedMeanwhile,
                                                    const CloudLocalChanges &changedSince, const HeldTexts &texts,
                                                    CloudRecordStates known) {
    const QString settingsKey = QStringLiteral("settings/settings");
    auto changedHere = [&changedSince, &settingsKey](const QString &key, const CollectionInfo *info) {
        if (changedSince.keys.contains(key)) return true;
        if (key == settingsKey) return changedSince.settings;
        return info && changedSince.collections.test(std::size_t(info->collection));
    };
    std::map<QString, QHash<QString, QString>> checksums;
    for (const auto &[collection, list] : texts.lists) {
        QHash<QString, QString> &byId = checksums[collection];
        byId.reserve(qsizetype(list->size()));
        for (const KeptRecordPtr &text : *list) byId.insert(text->id, text->checksum);
    }
    QSet<QString> keys;
    keys.reserve(applied.size());
    for (const QString &key : applied) {
        keys.insert(key);
        if (changedMeanwhile.contains(key) || changedHere(key, collectionByKey(*collectionOf(key)))) continue;
        const auto state = known.find(key);
        if (state == known.end() || state->deleted) continue;
        std::optional<QString> held;
        if (const auto list = checksums.find(*collectionOf(key)); list != checksums.end()) {
            if (const auto found = list->second.constFind(idOf(key)); found != list->second.cend()) held = *found;
        } else if (key == QLatin1String("settings/settings") && texts.settings && *texts.settings) {
            held = (*texts.settings)->checksum;
        }
        if (held && *held != state->checksum) state->readChecksum = *held;
    }
    return std::make_shared<ReadStates>(std::move(known), std::move(keys));
}

}  // namespace

// The taken records put into the state, but for those changed here while the run went on (answered).
QCoro::Task<QSet<QString>> CloudSyncEngine::putTakenRecordsIn(CloudSyncRun &run) {
    QSet<QString> changedMeanwhile;
    changedWhileApplying_.emplace();
    co_await applyRecords(std::move(run.toApply), [&](const QString &key) {
        if (localRecordAsCompared(run, key)) return true;
        changedMeanwhile.insert(key);
        return false;
    });
    if (afterRecordsIn_) afterRecordsIn_();
    // A record changed here while the run went on keeps that change: it stays as last agreed, so the next run
    // finds it changed on both sides and merges the change with the cloud's, telling what gave way.
    if (!changedMeanwhile.isEmpty()) {
        const CloudRecordStates &states = *run.cloud.localMeta.recordStates;
        for (const QString &key : changedMeanwhile) {
            if (const auto state = states.constFind(key); state != states.cend())
                run.known.insert(key, *state);
            else
                run.known.remove(key);
        }
        std::erase_if(run.lostHere, [&](const auto &lost) { return changedMeanwhile.contains(lost.key); });
    }
    co_return changedMeanwhile;
}

// Where this device's reading changed the cloud's text, its own text of that version is kept beside the agreed
// state: holding it is no change made here, and nothing goes back up unless the record is edited. The texts as
// they stand now are compared on a worker (a whole business's keys when every record came); the records put in
// are compared again next time, with whatever changed here meanwhile.
QCoro::Task<> CloudSyncEngine::keepReadChecksums(CloudSyncRun &run, QStringList applied, QStringList collections,
                                                 QSet<QString> changedMeanwhile) {
    HeldTexts texts = heldTextsOf(run.host, collections);
    // Taken with the texts above, nothing awaited between: an edit made after the records went in (the save's
    // wait) is in both, and one made later is in neither, so its text differs from the one held here.
    CloudLocalChanges changedSince = std::move(*changedWhileApplying_);
    changedWhileApplying_.reset();
    auto compare = [applied = std::move(applied), changedMeanwhile = std::move(changedMeanwhile),
                    changedSince = std::move(changedSince), texts = std::move(texts), known = run.known]() mutable {
        return statesWithReadChecksums(applied, changedMeanwhile, changedSince, texts, std::move(known));
    };
    QFuture<std::shared_ptr<ReadStates>> comparing = QtConcurrent::run(&platform::workers(), std::move(compare));
    const std::shared_ptr<ReadStates> compared = co_await comparing;
    platform::workers().start(
        [previous = std::exchange(run.known, std::move(compared->first))]() mutable { previous = {}; });
    QSet<QString> keys = std::move(compared->second);
    keys.unite(localChanges_.keys);
    platform::workers().start(
        [previous = std::exchange(localChanges_.keys, std::move(keys))]() mutable { previous = {}; });
}

// Puts the taken records into the state; they and those left differing are compared again next time.
QCoro::Task<> CloudSyncEngine::applyDownloads(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    if (!run.toApply.empty()) {
        // The records as this device writes them may differ from the cloud's text: the next run compares them
        // again, as a full comparison would.
        const std::shared_ptr<TakenKeys> listed = co_await listTakenKeys(run);
        QStringList applied = std::move(listed->keys);
        QSet<QString> changedMeanwhile = co_await putTakenRecordsIn(run);
        co_await keepReadChecksums(run, std::move(applied), std::move(listed->collections),
                                   std::move(changedMeanwhile));
    }
    for (const QString &key : run.leftForNextRun) localChanges_.keys.insert(key);
    // The login's branches may have changed (his staff member, the backend's list): keep the current one
    // among them.
    if (host.authenticated() && host.keepCurrentBranchAccessible()) {
        const bool suppressed = std::exchange(suppressSync_, true);
        host.notifyListeners(StoreChange::ofCurrentBranch());
        suppressSync_ = suppressed;
    }
}
