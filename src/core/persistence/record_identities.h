#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <utility>

#include "core/persistence/store_state.h"

// Gives the records of a new state whose ids were listed before the old objects back, with the new
// values swapped in, so that a view holding a record across a reload keeps a live one. The old values stay
// behind in `previous`, in the fresh objects, to be freed with it.
template <class T>
void keepIdentities(RecordList<T> &fresh, RecordList<T> &previous) {
    if (previous.empty() || fresh.empty()) return;
    QHash<QString, std::shared_ptr<T> *> byId;
    byId.reserve(static_cast<qsizetype>(previous.size()));
    for (auto &record : previous)
        if (!byId.contains(record->id)) byId.insert(record->id, &record);
    for (auto &record : fresh) {
        const auto it = byId.constFind(record->id);
        if (it == byId.cend()) continue;
        std::shared_ptr<T> &held = **it;
        std::swap(*held, *record);
        std::swap(held, record);
        byId.erase(it);  // a repeated id takes no object twice
    }
}

// Keeps the first record of each id over the lists given in turn (the parts of one list read apart): a later record
// of an id goes, once `pool` gave the first what only the later one held. A record without an id is no one's double.
template <class T>
class FirstOfEachId {
public:
    explicit FirstOfEachId(std::size_t count) { first_.reserve(static_cast<qsizetype>(count)); }
    template <class Pool>
    std::size_t dropRepeated(RecordList<T> &list, const Pool &pool) {
        return static_cast<std::size_t>(std::erase_if(list, [&](const std::shared_ptr<T> &record) {
            if (record->id.isEmpty()) return false;
            T *&kept = first_[record->id];
            if (!kept) {
                kept = record.get();
                return false;
            }
            pool(*kept, *record);
            return true;
        }));
    }
    std::size_t dropRepeated(RecordList<T> &list) {
        return dropRepeated(list, [](T &, const T &) {});
    }

private:
    QHash<QString, T *> first_;
};

// The same over one list; answers how many went.
template <class T>
std::size_t dropRepeatedIds(RecordList<T> &list) {
    return FirstOfEachId<T>(list.size()).dropRepeated(list);
}
