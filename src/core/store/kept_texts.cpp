// The kept record texts: made where missing, in list order for the save, one by one for the
// synchronisation.

#include "core/store/kept_texts.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <stdexcept>

#include "core/persistence/record_json.h"
#include "core/store/app_store.h"
#include "core/store/collection_table.h"

namespace {

// Below this many missing texts one thread makes them sooner than a hand-over to the pool.
constexpr std::size_t kParallelFrom = 4096;

template <class T>
KeptRecordPtr makeKept(const T &record) {
    auto kept = std::make_shared<KeptRecord>();
    kept->text = recordjson::recordText(record);
    kept->checksum = AppStore::_recordChecksum(kept->text);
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
    QtConcurrent::blockingMap(chunks, [&](std::size_t start) {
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
    for (std::size_t k = 0; k < missing.size(); ++k) {
        ordered[missing[k]] = made[k];
        kept.byId.insert(list[missing[k]]->id, made[k]);
    }
    // Texts of ids no longer listed (an id changed in place) go.
    if (std::size_t(kept.byId.size()) > list.size()) {
        kept.byId.clear();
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
// made where it is still there, else with one pass over the list (ids compared, nothing hashed: only a few
// are dirty).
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
    if (!dirty.isEmpty())
        for (const auto &record : list) {
            const QString &id = record->id;
            for (const QString &wanted : dirty)
                if (id.size() == wanted.size() && id == wanted) {
                    kept.byId.insert(id, makeKept(*record));
                    break;
                }
        }
    kept.dirty.clear();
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

KeptList::KeptList(std::vector<KeptRecordPtr> &&texts) : size_(texts.size()) {
    runs_.reserve((texts.size() + kRun - 1) / kRun);
    for (std::size_t start = 0; start < texts.size(); start += kRun) {
        const std::size_t end = std::min(texts.size(), start + kRun);
        runs_.push_back(std::make_shared<const Run>(std::make_move_iterator(texts.begin() + std::ptrdiff_t(start)),
                                                    std::make_move_iterator(texts.begin() + std::ptrdiff_t(end))));
    }
}

KeptList KeptList::patched(const std::vector<std::pair<std::size_t, KeptRecordPtr>> &texts) const {
    KeptList copy = *this;
    std::shared_ptr<Run> open;  // the run being written, copied once
    std::size_t openIndex = 0;
    for (const auto &[slot, text] : texts) {
        const std::size_t r = slot / kRun;
        if (!open || openIndex != r) {
            if (open) copy.runs_[openIndex] = std::move(open);
            open = r < copy.runs_.size() ? std::make_shared<Run>(*copy.runs_[r]) : std::make_shared<Run>();
            if (r >= copy.runs_.size()) copy.runs_.emplace_back();
            openIndex = r;
        }
        if (slot % kRun >= open->size()) open->resize(slot % kRun + 1);
        (*open)[slot % kRun] = text;
        copy.size_ = std::max(copy.size_, slot + 1);
    }
    if (open) copy.runs_[openIndex] = std::move(open);
    return copy;
}

namespace {

constexpr std::int64_t kFirstRunKey = std::int64_t{1} << 32;

}  // namespace

void KeptDocument::indexRows() {
    rows_.clear();
    rows_.push_back({std::uint32_t(kCollectionCount), 0});
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        const std::size_t runs = lists[c] ? std::max<std::size_t>(1, lists[c]->runs().size()) : 1;
        for (std::size_t r = 0; r < runs; ++r) rows_.push_back({std::uint32_t(c), std::uint32_t(r)});
    }
}

std::int64_t KeptDocument::rowKey(std::size_t row) const {
    const Row &at = rows_[row];
    if (at.collection == kCollectionCount) return 0;
    return kFirstRunKey * (std::int64_t(at.collection) + 1) + std::int64_t(at.run);
}

bool KeptDocument::laidOutInRows(const std::vector<std::int64_t> &storedKeys) {
    // The head, no row of the earlier whole text (its keys lie below the first run's) and a row for every
    // collection.
    if (!std::binary_search(storedKeys.begin(), storedKeys.end(), 0)) return false;
    const auto firstRun = std::lower_bound(storedKeys.begin(), storedKeys.end(), kFirstRunKey);
    if (firstRun - storedKeys.begin() != 1) return false;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        const std::int64_t from = kFirstRunKey * (std::int64_t(c) + 1);
        const auto found = std::lower_bound(storedKeys.begin(), storedKeys.end(), from);
        if (found == storedKeys.end() || *found >= from + kFirstRunKey) return false;
    }
    return storedKeys.back() < kFirstRunKey * (std::int64_t(kCollectionCount) + 1);
}

bool KeptDocument::keepsStoredRows(std::size_t row) const {
    const Row &at = rows_[row];
    return at.collection < kCollectionCount && !lists[at.collection];
}

void KeptDocument::appendRow(std::size_t row, std::string &out) const {
    const Row &at = rows_[row];
    if (at.collection == kCollectionCount) {
        out += head;
        return;
    }
    if (!lists[at.collection]) throw std::logic_error("a row kept as stored has no text of its own");
    const auto &runs = lists[at.collection]->runs();
    if (at.run == 0) {
        out += ",\"";
        out += collectionInfo(Collection(at.collection)).key;
        out += "\":[";
    }
    if (!runs.empty()) {
        bool first = at.run == 0;
        for (const KeptRecordPtr &record : *runs[at.run]) {
            if (!first) out += ',';
            first = false;
            out += record->text;
        }
    }
    if (at.run + 1 >= runs.size()) {
        out += ']';
        if (at.collection + 1 == kCollectionCount) out += '}';
    }
}

bool KeptDocument::rowUnchangedSince(std::size_t row, const StateRows &earlier) const {
    const auto *before = dynamic_cast<const KeptDocument *>(&earlier);
    if (!before) return false;
    const Row &at = rows_[row];
    if (at.collection == kCollectionCount) return head == before->head;
    if (!lists[at.collection] || !before->lists[at.collection]) return false;
    const auto &runs = lists[at.collection]->runs();
    const auto &was = before->lists[at.collection]->runs();
    if (runs.empty() || was.empty()) return runs.empty() && was.empty();
    // The last run closes the list: a run that gained a successor is written again.
    return at.run < was.size() && runs[at.run] == was[at.run] &&
           (at.run + 1 == runs.size()) == (at.run + 1 == was.size());
}

std::size_t KeptDocument::size() const {
    std::size_t size = head.size() + 1;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        size += collectionInfo(Collection(c)).key.size() + 6;
        for (const KeptRecordPtr &record : *lists[c]) size += record->text.size() + 1;
    }
    return size;
}

void KeptDocument::joinInto(std::string &text) const {
    text.clear();
    text.reserve(size());
    for (std::size_t row = 0; row < rows_.size(); ++row) appendRow(row, text);
}
