#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>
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
    // Without `less`: ascending by this text in character order, equals in the collection's order. A long list is
    // sorted by the texts read once each, not by two records read at each comparison.
    QString T::*byText = nullptr;

    bool ordered() const { return less || byText; }
    bool before(const T &a, const T &b) const { return less ? less(a, b) : a.*byText < b.*byText; }

    bool keeps(const StoreState &store, const T &record) const {
        if (branch && record.*branch != store.currentBranchId) return false;
        return !keep || keep(record);
    }

    Rows run(const StoreState &store) const {
        Rows rows;
        for (const auto &record : store.*list)
            if (keeps(store, *record)) rows.push_back(record);
        if (less) {
            std::stable_sort(rows.begin(), rows.end(), [this](const auto &a, const auto &b) { return less(*a, *b); });
        } else if (byText) {
            // The first twelve characters packed into numbers decide most comparisons without reading the texts.
            struct Key {
                std::array<std::uint64_t, 3> head;
                QStringView text;
                std::size_t place;
            };
            std::vector<Key> keys;
            keys.reserve(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const QStringView text(*rows[i].*byText);
                Key key{{}, text, i};
                for (qsizetype k = 0; k < 12; ++k)
                    key.head[std::size_t(k / 4)] =
                        key.head[std::size_t(k / 4)] << 16 | (k < text.size() ? text[k].unicode() : 0u);
                keys.push_back(key);
            }
            std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
                return a.head != b.head ? a.head < b.head : a.text < b.text;
            });
            Rows sorted;
            sorted.reserve(rows.size());
            for (const Key &key : keys) sorted.push_back(std::move(rows[key.place]));
            rows = std::move(sorted);
        }
        return rows;
    }

    // Where a kept record goes: after its equals, where a stable sort puts the collection's newest record.
    std::size_t positionIn(const Rows &rows, const T &record) const {
        if (!ordered()) return rows.size();
        return std::size_t(std::upper_bound(rows.begin(), rows.end(), record,
                                            [this](const T &value, const auto &row) { return before(value, *row); }) -
                           rows.begin());
    }

    // Whether the row at `index` still stands between its neighbours (after an edit of its sort key).
    bool inOrderAt(const Rows &rows, std::size_t index) const {
        if (!ordered()) return true;
        if (index > 0 && before(*rows[index], *rows[index - 1])) return false;
        return index + 1 >= rows.size() || !before(*rows[index + 1], *rows[index]);
    }
};
