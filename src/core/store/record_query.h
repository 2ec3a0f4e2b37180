#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/store/store_face.h"

// What a list shows of one collection: the records it keeps (the current branch's alone when `branch` names
// their branch field) and their order (the collection's own without `less`). It holds no rows: `run` lists
// them, and `positionIn` and `inOrderAt` let a list take in one changed record without listing them again.
template <class T>
struct RecordQuery {
    using Keep = std::function<bool(const T &)>;
    using Less = std::function<bool(const T &, const T &)>;
    using Rows = std::vector<std::shared_ptr<T>>;

    Collection collection;
    RecordList<T> StoreState::*list;
    QString T::*branch = nullptr;
    Keep keep = {};
    Less less = {};

    bool keeps(const StoreState &store, const T &record) const {
        if (branch && record.*branch != store.currentBranchId) return false;
        return !keep || keep(record);
    }

    Rows run(const StoreState &store) const {
        Rows rows;
        for (const auto &record : store.*list)
            if (keeps(store, *record)) rows.push_back(record);
        if (less)
            std::stable_sort(rows.begin(), rows.end(), [this](const auto &a, const auto &b) { return less(*a, *b); });
        return rows;
    }

    // Where a kept record goes: after its equals, where a stable sort puts the collection's newest record.
    std::size_t positionIn(const Rows &rows, const T &record) const {
        if (!less) return rows.size();
        return std::size_t(std::upper_bound(rows.begin(), rows.end(), record,
                                            [this](const T &value, const auto &row) { return less(value, *row); }) -
                           rows.begin());
    }

    // Whether the row at `index` still stands between its neighbours (after an edit of its sort key).
    bool inOrderAt(const Rows &rows, std::size_t index) const {
        if (!less) return true;
        if (index > 0 && less(*rows[index], *rows[index - 1])) return false;
        return index + 1 >= rows.size() || !less(*rows[index + 1], *rows[index]);
    }
};
