// The agreed states: what a run agreed on with the cloud saved with the change mark, and the keys listed at the
// run kept for the next deletion guard.

#include <qcoro/qcorofuture.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/cloud/cloud_engine_steps.h"
#include "core/persistence/state_lists.h"
#include "core/platform/platform.h"

using namespace enginesteps;

void CloudSyncEngine::updateKnownRecordKeys(const CloudLocalChanges &changes) {
    const QString settingsKey = QStringLiteral("settings/settings");
    if (changes.settings || changes.keys.contains(settingsKey)) {
        if (host_->entityAllowed(QStringLiteral("settings")))
            knownRecordKeys_.insert(settingsKey);
        else
            knownRecordKeys_.remove(settingsKey);
    }
    // The keys of the collections changed as a whole go in one pass over the set, whatever their number.
    QStringList whole;
    forEachCloudCollection(host_->records(), [&](const CollectionInfo &info, const auto &) {
        if (changes.collections.test(std::size_t(info.collection))) whole.append(info.keyText());
    });
    if (!whole.isEmpty())
        knownRecordKeys_.removeIf([&whole](const QString &key) {
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            if (slash <= 0) return false;
            const QStringView name = QStringView(key).left(slash);
            return std::any_of(whole.cbegin(), whole.cend(), [name](const QString &w) { return w == name; });
        });
    forEachCloudCollection(host_->records(), [&](const CollectionInfo &info, const auto &list) {
        if (!changes.collections.test(std::size_t(info.collection)) || !host_->entityAllowed(info.keyText())) return;
        const QString prefix = info.keyText() + QLatin1Char('/');
        for (const auto &record : list)
            if (!record->id.isEmpty()) knownRecordKeys_.insert(prefix + record->id);
    });
    for (const QString &key : changes.keys) {
        if (key == settingsKey) continue;
        if (host_->keptCloudRecord(key))
            knownRecordKeys_.insert(key);
        else
            knownRecordKeys_.remove(key);
    }
}

namespace {

// Every shared record's key in the kept texts (the settings' too, when the login may read them).
std::shared_ptr<QSet<QString>> sharedRecordKeys(const std::vector<KeptCollectionTexts> &collections, bool settings) {
    auto keys = std::make_shared<QSet<QString>>();
    qsizetype count = 1;
    for (const KeptCollectionTexts &collection : collections) count += qsizetype(collection.texts->size());
    // Room for those later runs add one by one: the set is not rehashed whole meanwhile.
    keys->reserve(count + count / 4);
    if (settings) keys->insert(QStringLiteral("settings/settings"));
    for (const KeptCollectionTexts &collection : collections)
        for (const KeptRecordPtr &kept : *collection.texts)
            if (!kept->id.isEmpty()) keys->insert(collection.prefix + kept->id);
    return keys;
}

// A write of an earlier run's states that failed is told now: the states stay held here, and the file keeps
// those of a run before, from which a later session compares again what changed since.
void tellStatesWriteFailure(CloudSyncRun &run) {
    if (const std::exception_ptr failure = run.cloud.takeRecordStatesWriteFailure()) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            skipStep(run, "Bulut meta dosyası yazılamadı: ", QStringLiteral("eşitleme durumunun kaydı"));
        }
    }
}

// The compared keys' states put into the saved ones, which nothing else holds.
void putComparedStatesInPlace(const CloudSyncRun &run, CloudRecordStates &states) {
    for (const QString &key : run.keys) {
        const auto state = run.known.constFind(key);
        if (state != run.known.cend())
            states.insert(key, *state);
        else
            states.remove(key);
    }
}

// The saved states with the compared keys' states put in: the copy of them all is the worker's.
QCoro::Task<std::shared_ptr<CloudRecordStates>> statesWithCompared(const CloudSyncRun &run) {
    std::vector<std::pair<QString, std::optional<CloudRecordMeta>>> compared;
    compared.reserve(run.keys.size());
    for (const QString &key : run.keys) {
        const auto state = run.known.constFind(key);
        compared.emplace_back(key, state == run.known.cend() ? std::nullopt : std::optional<CloudRecordMeta>(*state));
    }
    auto merge = [base = run.cloud.localMeta.recordStates, compared = std::move(compared)] {
        auto merged = std::make_shared<CloudRecordStates>(*base);
        for (const auto &[key, state] : compared) {
            if (state)
                merged->insert(key, *state);
            else
                merged->remove(key);
        }
        return merged;
    };
    QFuture<std::shared_ptr<CloudRecordStates>> merging = QtConcurrent::run(&platform::workers(), std::move(merge));
    co_return co_await merging;
}

// The states the run agreed on kept (and written behind the run: neither the run nor a booking waiting for it
// waits for the disk); answers the states they replaced, to be freed on a worker (a whole business's map costs its
// size to free).
QCoro::Task<std::shared_ptr<const CloudRecordStates>> keepComparedStates(CloudSyncRun &run,
                                                                         std::optional<CloudChangeMark> markNow) {
    CloudSyncService &cloud = run.cloud;
    std::shared_ptr<const CloudRecordStates> replacedStates;
    if (run.recordsCompared && run.incremental) {
        if (CloudRecordStates *states = cloud.recordStatesToChangeInPlace()) {
            putComparedStatesInPlace(run, *states);
            cloud.keepRecordStates(nullptr, markNow);
        } else {
            replacedStates = cloud.localMeta.recordStates;
            cloud.keepRecordStates(co_await statesWithCompared(run), markNow);
        }
    } else if (run.recordsCompared) {
        replacedStates = cloud.localMeta.recordStates;
        cloud.keepRecordStates(std::make_shared<CloudRecordStates>(std::move(run.known)), markNow);
    }
    co_return replacedStates;
}

// The replaced states and the run's working sets (a whole business's rows in a full comparison) are freed
// on a worker: freed here, they would stall the window.
void releaseRunSets(CloudSyncRun &run, std::shared_ptr<const CloudRecordStates> replacedStates) {
    auto release = [states = std::move(replacedStates), rows = std::move(run.remote), texts = std::move(run.local),
                    byLocal = std::move(run.localIndex), byRemote = std::move(run.remoteIndex),
                    compared = std::move(run.keys), agreed = std::move(run.known)]() mutable {
        states.reset();
        rows = {};
        texts = {};
        byLocal = {};
        byRemote = {};
        compared = {};
        agreed = {};
    };
    platform::workers().start(std::move(release));
}

}  // namespace

// The keys listed at this run, kept for the next deletion guard.
QCoro::Task<> CloudSyncEngine::keepListedKeys(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    if (run.incremental) {
        // The keys as the last run left them, moved on by every change since: this run's, those made while
        // it waited, and what it applied. Past a few thousand, or whole collections (after a reload), they are
        // all listed again below, on a worker, rather than looked up one by one here.
        CloudLocalChanges since = run.localChanges;
        since.collections |= localChanges_.collections;
        since.settings = since.settings || localChanges_.settings;
        since.keys.unite(localChanges_.keys);
        constexpr qsizetype kKeysMovedInPlace = 2000;
        if (since.collections.none() && since.keys.size() <= kKeysMovedInPlace) {
            updateKnownRecordKeys(since);
            co_return;
        }
    }
    // Every shared record's key, read from the kept texts on a worker; the previous set freed there too.
    co_await host.keptTextsReady();
    std::vector<KeptCollectionTexts> collections = readableKeptTexts(host);
    auto gather = [collections = std::move(collections), settings = host.entityAllowed(QStringLiteral("settings"))] {
        return sharedRecordKeys(collections, settings);
    };
    QFuture<std::shared_ptr<QSet<QString>>> gathering = QtConcurrent::run(&platform::workers(), std::move(gather));
    const std::shared_ptr<QSet<QString>> keys = co_await gathering;
    platform::workers().start(
        [previous = std::exchange(knownRecordKeys_, std::move(*keys))]() mutable { previous = {}; });
}

// The states the run agreed on, saved with the mark unless a conflict stays open (the next run then compares
// every record again), and the keys listed at this run.
QCoro::Task<> CloudSyncEngine::saveAgreedStates(CloudSyncRun &run) {
    CloudSyncService &cloud = run.cloud;
    co_await keepListedKeys(run);
    const std::optional<CloudChangeMark> markNow =
        conflictKeys_.isEmpty() ? std::optional<CloudChangeMark>(CloudChangeMark{run.fingerprint, run.nextMark})
                                : std::nullopt;
    tellStatesWriteFailure(run);
    if (cloud.localMeta.setAside != refusals_.records) {
        CloudLocalMeta next = cloud.localMeta;
        next.setAside = refusals_.records;
        cloud.localMeta = std::move(next);
    }
    std::shared_ptr<const CloudRecordStates> replacedStates = co_await keepComparedStates(run, markNow);
    pruneUnsentDeletions();
    if (pruneCloudAgreedTexts(cloud.agreedTexts, *cloud.localMeta.recordStates)) cloud.saveAgreedTexts();
    try {
        co_await cloud.agreedTextsSaved();
    } catch (...) {
        // Only a merge after a restart misses them: the run goes on and says so.
        skipStep(run, "Bulut ortak kayıt metinleri yazılamadı: ",
                 QStringLiteral("iki cihazda değişen kayıtların ortak hâlinin saklanması"));
    }
    releaseRunSets(run, std::move(replacedStates));
    if (!run.recordsCompared) {
        // Nothing changed on either side: the states stay as saved; only the time moves (in memory).
        CloudLocalMeta next = cloud.localMeta;
        next.lastSyncAt = LocalDateTime::now();
        next.changeMark = markNow;
        cloud.localMeta = std::move(next);
    }
}
