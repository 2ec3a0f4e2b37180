// The kept record texts: made where missing, in list order for the save, one by one for the
// synchronisation.

#include "core/store/kept_texts.h"

#include <QtConcurrent/QtConcurrentMap>
#include <cstring>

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

// Makes the texts of the records at the positions. Many are made on the worker threads while the caller
// waits for them: no store operation runs meanwhile, so the records hold still.
template <class T>
void makeKeptAt(const RecordList<T> &list, const std::vector<std::size_t> &at, KeptList &out) {
    if (at.size() < kParallelFrom) {
        for (std::size_t i : at) out[i] = makeKept(*list[i]);
        return;
    }
    constexpr std::size_t kChunk = 1024;
    std::vector<std::size_t> chunks;
    for (std::size_t start = 0; start < at.size(); start += kChunk) chunks.push_back(start);
    QtConcurrent::blockingMap(chunks, [&](std::size_t start) {
        const std::size_t end = std::min(at.size(), start + kChunk);
        for (std::size_t k = start; k < end; ++k) out[at[k]] = makeKept(*list[at[k]]);
    });
}

template <class T>
std::shared_ptr<const KeptList> keptInOrder(KeptCollection &kept, const RecordList<T> &list) {
    if (kept.ordered) return kept.ordered;
    auto ordered = std::make_shared<KeptList>(list.size());
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto found = kept.byId.constFind(list[i]->id);
        if (found != kept.byId.cend() && (*found)->record == list[i].get())
            (*ordered)[i] = *found;
        else
            missing.push_back(i);
    }
    makeKeptAt(list, missing, *ordered);
    for (std::size_t i : missing) kept.byId.insert(list[i]->id, (*ordered)[i]);
    // Texts of ids no longer listed (an id changed in place) go.
    if (std::size_t(kept.byId.size()) > list.size()) {
        kept.byId.clear();
        for (std::size_t i = 0; i < list.size(); ++i) kept.byId.insert(list[i]->id, (*ordered)[i]);
    }
    kept.dirty.clear();
    kept.complete = true;
    kept.ordered = std::move(ordered);
    return kept.ordered;
}

// Finds the records of the dirty ids with one pass over the list (ids compared, nothing hashed: only a
// few are dirty) and makes their texts.
template <class T>
void resolveDirty(KeptCollection &kept, const RecordList<T> &list) {
    const QList<QString> dirty = kept.dirty.values();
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

KeptDocument AppStore::_keptDocument() {
    KeptDocument document;
    document.head = _stateHeadJson();
    for (std::size_t c = 0; c < kCollectionCount; ++c) document.lists[c] = _keptTextsOf(Collection(c));
    return document;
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
    text.resize(size());
    char *o = text.data();
    auto put = [&o](std::string_view piece) {
        std::memcpy(o, piece.data(), piece.size());
        o += piece.size();
    };
    put(head);
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        put(",\"");
        put(collectionInfo(Collection(c)).key);
        put("\":[");
        bool first = true;
        for (const KeptRecordPtr &record : *lists[c]) {
            if (!first) put(",");
            first = false;
            put(record->text);
        }
        put("]");
    }
    put("}");
    text.resize(std::size_t(o - text.data()));
}
