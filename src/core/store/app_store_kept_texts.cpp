// The store's kept record texts: made where missing, in list order for the save, one by one for the
// synchronisation.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QElapsedTimer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "core/cloud/cloud_sync_engine.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/kept_texts.h"
#include "core/persistence/local_data_service.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/platform/app_error.h"
#include "core/platform/pieces.h"
#include "core/platform/platform.h"
#include "core/store/app_store.h"

namespace {

// The listing the start-up's worker made of a list, when the list still holds exactly those objects in that order
// (a walk of its pointers, which reads no record).
template <class List>
std::shared_ptr<const std::vector<ListedRecord>> listedAsRead(std::shared_ptr<const std::vector<ListedRecord>> listed,
                                                              const List &list) {
    if (!listed || listed->size() != list.size()) return nullptr;
    for (std::size_t i = 0; i < list.size(); ++i)
        if ((*listed)[i].record != list[i].get()) return nullptr;
    return listed;
}

// Below this many missing texts one thread makes them sooner than a hand-over to the pool.
constexpr std::size_t kParallelFrom = 4096;

template <class T>
KeptRecordPtr makeKept(const T &record) {
    auto kept = std::make_shared<KeptRecord>();
    kept->text = recordjson::recordText(record);
    kept->checksum = recordChecksum(kept->text);
    kept->id = record.id;
    kept->record = &record;
    return kept;
}

// Makes the texts of the records at the positions, the k-th into out[k]. Many are made on the worker threads
// while the caller waits for them: no store operation runs meanwhile, so the records hold still.
template <class T>
void makeKeptAt(const RecordList<T> &list, const std::vector<std::size_t> &at, std::vector<KeptRecordPtr> &out) {
    out.resize(at.size());
    if (at.size() < kParallelFrom) {
        for (std::size_t k = 0; k < at.size(); ++k) out[k] = makeKept(*list[at[k]]);
        return;
    }
    constexpr std::size_t kChunk = 1024;
    std::vector<std::size_t> chunks;
    for (std::size_t start = 0; start < at.size(); start += kChunk) chunks.push_back(start);
    platform::forEachInPieces(chunks, [&](std::size_t start) {
        const std::size_t end = std::min(at.size(), start + kChunk);
        for (std::size_t k = start; k < end; ++k) out[k] = makeKept(*list[at[k]]);
    });
}

// The whole list walked: each record's text found by its id, made where missing.
template <class T>
void rebuildInOrder(KeptCollection &kept, const RecordList<T> &list) {
    std::vector<KeptRecordPtr> ordered(list.size());
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto found = kept.byId.constFind(list[i]->id);
        if (found != kept.byId.cend() && (*found)->record == list[i].get())
            ordered[i] = *found;
        else
            missing.push_back(i);
    }
    std::vector<KeptRecordPtr> made;
    makeKeptAt(list, missing, made);
    // Room for them all at once: growing one insert at a time rehashes the whole table again and again.
    kept.byId.reserve(qsizetype(list.size()));
    for (std::size_t k = 0; k < missing.size(); ++k) {
        ordered[missing[k]] = made[k];
        kept.byId.insert(list[missing[k]]->id, made[k]);
    }
    // Texts of ids no longer listed (an id changed in place) go.
    if (std::size_t(kept.byId.size()) > list.size()) {
        kept.byId.clear();
        kept.byId.reserve(qsizetype(list.size()));
        for (std::size_t i = 0; i < list.size(); ++i) kept.byId.insert(list[i]->id, ordered[i]);
    }
    kept.records.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        kept.records[i] = list[i].get();
        ordered[i]->slot = i;
    }
    kept.uniqueIds = std::size_t(kept.byId.size()) == list.size();
    kept.dirty.clear();
    kept.stale.clear();
    kept.complete = true;
    kept.ordered = std::make_shared<const KeptList>(std::move(ordered));
}

// Makes again only the slots of the ids named since the ordered texts were made, when every other record
// stands where it stood and the records added since are at the end (a new record is named). Anything else
// (a removal, a sort, a record put in front) is for the walk of the whole list: false.
template <class T>
bool patchStaleSlots(KeptCollection &kept, const RecordList<T> &list) {
    const std::size_t before = kept.records.size();
    if (!kept.uniqueIds || list.size() < before) return false;
    std::vector<std::size_t> slots;
    slots.reserve(std::size_t(kept.stale.size()));
    std::size_t unslotted = 0;
    for (auto it = kept.stale.cbegin(); it != kept.stale.cend(); ++it) {
        if (it.value() >= before) {
            ++unslotted;
            continue;
        }
        if (list[it.value()]->id != it.key()) return false;
        slots.push_back(it.value());
    }
    if (unslotted != list.size() - before) return false;
    for (std::size_t i = before; i < list.size(); ++i) {
        const auto named = kept.stale.constFind(list[i]->id);
        if (named == kept.stale.cend() || *named < before) return false;
        slots.push_back(i);
    }
    std::sort(slots.begin(), slots.end());
    // One pointer compared per record (no id hashed): the rest of the list is where it was.
    std::size_t next = 0;
    for (std::size_t i = 0; i < before; ++i) {
        if (next < slots.size() && slots[next] == i) {
            ++next;
            continue;
        }
        if (kept.records[i] != list[i].get()) return false;
    }
    // A text made meanwhile for the cloud (_keptRecord) is taken as it is.
    std::vector<std::pair<std::size_t, KeptRecordPtr>> texts(slots.size());
    std::vector<std::size_t> missing;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const std::size_t slot = slots[k];
        texts[k].first = slot;
        const auto found = kept.byId.constFind(list[slot]->id);
        if (found != kept.byId.cend() && (*found)->record == list[slot].get())
            texts[k].second = *found;
        else
            missing.push_back(slot);
    }
    std::vector<KeptRecordPtr> made;
    makeKeptAt(list, missing, made);
    for (std::size_t k = 0, m = 0; k < texts.size(); ++k) {
        if (!texts[k].second) texts[k].second = made[m++];
        kept.byId.insert(list[texts[k].first]->id, texts[k].second);
        kept.dirty.remove(list[texts[k].first]->id);
        texts[k].second->slot = texts[k].first;
    }
    kept.records.resize(list.size());
    for (std::size_t slot : slots) kept.records[slot] = list[slot].get();
    kept.stale.clear();
    kept.ordered = std::make_shared<const KeptList>(kept.ordered->patched(texts));
    return true;
}

template <class T>
std::shared_ptr<const KeptList> keptInOrder(KeptCollection &kept, const RecordList<T> &list) {
    if (kept.ordered && kept.stale.isEmpty()) return kept.ordered;
    if (!kept.ordered || !patchStaleSlots(kept, list)) rebuildInOrder(kept, list);
    return kept.ordered;
}

// Finds the records of the dirty ids and makes their texts: at the slot each had when the ordered texts were
// made where it is still there, else with a pass over the list from its end, where a new record stands, that
// stops once every one is found (ids compared, nothing hashed: only a few are dirty). Of an id listed twice
// the last one's text is kept.
template <class T>
void resolveDirty(KeptCollection &kept, const RecordList<T> &list) {
    QList<QString> dirty;
    for (const QString &id : std::as_const(kept.dirty)) {
        const std::size_t slot = kept.uniqueIds ? kept.stale.value(id, KeptRecord::kNoSlot) : KeptRecord::kNoSlot;
        if (slot < list.size() && list[slot]->id == id)
            kept.byId.insert(id, makeKept(*list[slot]));
        else
            dirty.append(id);
    }
    for (std::size_t i = list.size(); i-- > 0 && !dirty.isEmpty();) {
        const QString &id = list[i]->id;
        for (qsizetype k = 0; k < dirty.size(); ++k)
            if (id.size() == dirty[k].size() && id == dirty[k]) {
                kept.byId.insert(id, makeKept(*list[i]));
                dirty.removeAt(k);
                break;
            }
    }
    kept.dirty.clear();
}

// Makes the missing texts of the records from `cursor` on, about a slice of them, on the worker threads while
// the caller waits (the records hold still); they are kept by id, as a text made for the cloud is, for the walk
// of the whole list to take. Answers whether records remain after the slice.
template <class T>
bool makeKeptSlice(KeptCollection &kept, const RecordList<T> &list, std::size_t &cursor) {
    constexpr std::size_t kSlice = 2048;
    std::vector<std::size_t> missing;
    missing.reserve(kSlice);
    for (; cursor < list.size() && missing.size() < kSlice; ++cursor) {
        const auto found = kept.byId.constFind(list[cursor]->id);
        if (found == kept.byId.cend() || (*found)->record != list[cursor].get()) missing.push_back(cursor);
    }
    std::vector<KeptRecordPtr> made;
    makeKeptAt(list, missing, made);
    for (std::size_t k = 0; k < missing.size(); ++k) kept.byId.insert(list[missing[k]]->id, made[k]);
    return cursor < list.size();
}

template <class F>
void withList(AppStore &store, Collection collection, F &&f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::size_t(collection) == I ? (f(store.*(std::get<I>(kCollectionMembers).list)), true) : false) ||
               ...);
    }
    (std::make_index_sequence<kCollectionCount>{});
}

}  // namespace

std::shared_ptr<const KeptList> AppStore::_keptTextsOf(Collection collection) {
    std::shared_ptr<const KeptList> texts;
    withList(*this, collection,
             [&](const auto &list) { texts = keptInOrder(keptTexts_.collections[std::size_t(collection)], list); });
    return texts;
}

QCoro::Task<> AppStore::_keptTextsMade(bool storedStays) {
    // The store stays while a slice waits for its turn; once disposed, what is left is made when asked.
    const OperationGuard guard(this);
    // A slice is made while the window waits; its events come between slices, a few each 10 ms at most.
    constexpr qint64 kSliceNs = 10'000'000;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        std::size_t cursor = 0;
        for (;;) {
            // Asked again after each pause: a change, a reload or texts taken from the stored rows meanwhile.
            const KeptCollection &kept = keptTexts_.collections[c];
            if (disposed_ || kept.ordered || (storedStays && kept.asStored)) break;
            bool more = false;
            std::size_t size = 0;
            QElapsedTimer slice;
            slice.start();
            withList(*this, Collection(c), [&](const auto &list) {
                size = list.size();
                if (size < kParallelFrom) return;
                if (cursor == 0) keptTexts_.collections[c].byId.reserve(qsizetype(size));
                do {
                    more = makeKeptSlice(keptTexts_.collections[c], list, cursor);
                } while (more && slice.nsecsElapsed() < kSliceNs);
            });
            if (!more) break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    }
}

KeptRecordPtr AppStore::_keptRecord(Collection collection, const QString &id) {
    KeptCollection &kept = keptTexts_.collections[std::size_t(collection)];
    if (!kept.complete)
        _keptTextsOf(collection);
    else if (!kept.dirty.isEmpty())
        withList(*this, collection, [&kept](const auto &list) { resolveDirty(kept, list); });
    return kept.byId.value(id);
}

KeptDocument AppStore::_keptDocument(bool storedStays) {
    KeptDocument document;
    document.head = _stateHeadJson();
    for (std::size_t c = 0; c < kCollectionCount; ++c)
        if (!storedStays || !keptTexts_.collections[c].asStored) document.lists[c] = _keptTextsOf(Collection(c));
    document.indexRows();
    return document;
}

// A collection whose texts are taken from its stored rows: its records as listed right after the start-up's
// read, and what the workers make of the rows.
struct AppStore::StoredTexts {
    Collection collection;
    std::shared_ptr<const std::vector<ListedRecord>> listed;
    std::vector<std::string> rows;
    std::shared_ptr<const KeptList> ordered;  // null when the rows do not hold the listed records
    QHash<QString, KeptRecordPtr> byId;
    std::vector<const void *> records;
};

void AppStore::listCloudRecordsAtStart() {
    struct Listed {
        QString prefix;
        bool allowed = false;
        std::shared_ptr<const std::vector<ListedRecord>> records;
    };
    std::vector<Listed> lists;
    auto listing = storedTexts_ ? std::make_shared<std::vector<StoredTexts>>() : nullptr;
    auto atRead = std::exchange(listedAtRead_, {});
    forEachCloudCollection(*this, [&](const CollectionInfo &info, const auto &list) {
        std::shared_ptr<const std::vector<ListedRecord>> records =
            listedAsRead(atRead[std::size_t(info.collection)], list);
        if (!records) records = listRecords(list);
        const QString name = info.keyText();
        lists.push_back({name + QLatin1Char('/'), _cloudEntityAllowed(name), records});
        if (!listing) return;
        StoredTexts &texts = listing->emplace_back();
        texts.collection = info.collection;
        texts.listed = std::move(records);
        keptTexts_.collections[std::size_t(info.collection)].namedWhileTaken.emplace();
    });
    storedListing_ = std::move(listing);
    // The keys the cloud knows this device holds, as listed now, before any change can remove one; joined and
    // hashed on a worker, which reads only the ids copied here.
    const bool settings = _cloudEntityAllowed(QStringLiteral("settings"));
    cloudEngine_->takeKnownRecordKeys(QtConcurrent::run(&platform::workers(), [settings, lists = std::move(lists)] {
        auto made = std::make_shared<QSet<QString>>();
        QSet<QString> &keys = *made;
        // Room for the keys and for those later runs add one by one: the set is not rehashed whole meanwhile.
        qsizetype count = 1;
        for (const Listed &listed : lists) count += qsizetype(listed.records->size());
        keys.reserve(count + count / 4);
        if (settings) keys.insert(QStringLiteral("settings/settings"));
        for (const Listed &listed : lists) {
            if (!listed.allowed) continue;
            for (const ListedRecord &record : *listed.records)
                if (!record.id.isEmpty()) keys.insert(listed.prefix + record.id);
        }
        return CloudSyncEngine::KnownRecordKeys(std::move(made));
    }));
}

QCoro::Task<> AppStore::_storedTextsTaken() {
    if (!storedTexts_) co_return;
    storedTextsWanted_ = true;
    // Taken before the taking begins: with nothing left to take it ends at once and lets go of the promise.
    QFuture<void> taken = storedTexts_->future();
    beginTakingStoredTexts();
    co_await taken;
}

void AppStore::beginTakingStoredTexts() {
    if (!storedTexts_ || !storedTextsReadable_ || !storedTextsWanted_ || storedTexts_->future().isStarted()) return;
    storedTexts_->start();
    takeStoredTexts();
}

void AppStore::endTakingStoredTexts() {
    for (KeptCollection &kept : keptTexts_.collections) kept.namedWhileTaken.reset();
    if (storedListing_)  // freed on a worker: it is no work for the window
        platform::workers().start([listing = std::move(storedListing_)]() mutable { listing.reset(); });
    if (!storedTexts_) return;
    const std::shared_ptr<QPromise<void>> promise = std::move(storedTexts_);
    if (!promise->future().isStarted()) promise->start();
    promise->finish();
}

QCoro::Task<> AppStore::takeStoredTexts() {
    const OperationGuard guard(this);
    const std::shared_ptr<std::vector<StoredTexts>> taking = storedListing_;
    std::vector<LocalDataService::RowRange> ranges;
    if (taking) {
        // Only the collections no change named as a whole since they were listed, whose texts were not made
        // meanwhile.
        std::erase_if(*taking, [this](const StoredTexts &texts) {
            const KeptCollection &kept = keptTexts_.collections[std::size_t(texts.collection)];
            return !kept.namedWhileTaken || kept.ordered;
        });
        for (const StoredTexts &texts : *taking) ranges.push_back(KeptDocument::rowKeysOf(texts.collection));
    }
    try {
        if (taking && !taking->empty()) {
            const std::shared_ptr<LocalDataService::RowTexts> rows =
                co_await localDataService_->storedRows(std::move(ranges));
            for (std::size_t i = 0; i < taking->size(); ++i) (*taking)[i].rows = std::move((*rows)[i]);
            co_await QtConcurrent::map(&platform::workers(), *taking, [](StoredTexts &texts) {
                std::optional<std::vector<KeptRecordPtr>> made =
                    keptFromStoredRows(texts.rows, texts.collection, *texts.listed);
                texts.rows = {};
                if (!made) return;
                texts.byId.reserve(qsizetype(made->size()));
                for (const KeptRecordPtr &kept : *made) texts.byId.insert(kept->id, kept);
                texts.records.reserve(texts.listed->size());
                for (const ListedRecord &listed : *texts.listed) texts.records.push_back(listed.record);
                texts.ordered = std::make_shared<const KeptList>(std::move(*made));
            });
            for (StoredTexts &texts : *taking) {
                KeptCollection &kept = keptTexts_.collections[std::size_t(texts.collection)];
                // A change named the collection as a whole meanwhile, or its texts were made: what the rows held
                // is not taken.
                if (!texts.ordered || !kept.namedWhileTaken || kept.ordered) continue;
                kept.uniqueIds = std::size_t(texts.byId.size()) == texts.records.size();
                kept.byId = std::move(texts.byId);
                kept.records = std::move(texts.records);
                kept.ordered = std::move(texts.ordered);
                kept.dirty.clear();
                kept.stale.clear();
                // The records changes named since the listing are not as their rows hold them: their texts are
                // made again when asked, each at its slot, as after any change.
                for (const QString &id : std::as_const(*kept.namedWhileTaken)) {
                    std::size_t slot = KeptRecord::kNoSlot;
                    if (const auto found = kept.byId.constFind(id); found != kept.byId.cend()) {
                        slot = (*found)->slot;
                        kept.byId.erase(found);
                    }
                    kept.dirty.insert(id);
                    kept.stale.insert(id, slot);
                }
                kept.complete = true;
            }
        }
    } catch (...) {
        // The texts are then made when asked, as after any other start.
        logFailure("Kayıtlı satırlardan kayıt metinleri alınamadı: ", std::current_exception());
    }
    endTakingStoredTexts();
}
