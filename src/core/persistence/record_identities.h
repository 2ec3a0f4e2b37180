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
