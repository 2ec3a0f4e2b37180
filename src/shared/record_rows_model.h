#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <functional>
#include <utility>

#include "core/store/record_query.h"

// The rows of a RecordQuery as a Qt list model. It follows the store's change batches for the query's
// collection: a batch that names its ids updates those rows alone (a repaint, an insert, a removal or, when
// the sort key moved, a removal and an insert); one without ids, a session change or `requeryOn` lists the
// rows again and inserts and removes the difference. Only a change of the query itself (or of the current
// branch, for a branch's list) resets the model.
template <class T>
class RecordRowsModel : public QAbstractListModel {
public:
    using Rows = typename RecordQuery<T>::Rows;
    using Wanted = std::function<bool(const StoreChange &)>;

    RecordRowsModel(const StoreFace &store, RecordQuery<T> query, QObject *parent = nullptr)
        : QAbstractListModel(parent), store_(store), query_(std::move(query)) {
        rows_ = query_.run(store_);
        QObject::connect(&store_, &StoreFace::stateChanged, this, [this](const StoreChange &change) { take(change); });
        QObject::connect(&store_, &StoreFace::sessionChanged, this, [this] { requery(); });
    }

    const RecordQuery<T> &query() const { return query_; }
    // A new query: the rows are listed again at once.
    void setKeep(typename RecordQuery<T>::Keep keep) {
        query_.keep = std::move(keep);
        reset();
    }
    void setLess(typename RecordQuery<T>::Less less) {
        query_.less = std::move(less);
        reset();
    }
    // Other changes that alter which records pass (a name the search reads) or only what the rows show.
    void requeryOn(Wanted wanted) { requeryOn_ = std::move(wanted); }
    void repaintOn(Wanted wanted) { repaintOn_ = std::move(wanted); }

    const Rows &records() const { return rows_; }
    const std::shared_ptr<T> &recordAt(int row) const { return rows_.at(std::size_t(row)); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
        return rows_[std::size_t(index.row())]->id;
    }

private:
    // Beyond this many named ids one listing costs less than finding each.
    static constexpr qsizetype kNamedLimit = 64;

    void take(const StoreChange &change) {
        if (change.currentBranch && query_.branch) return reset();
        if (requeryOn_ && requeryOn_(change)) return requery();
        if (change.touches(query_.collection)) {
            if (change.ids.isEmpty() || change.ids.size() > kNamedLimit)
                requery();
            else
                update(change.ids);
        }
        if (repaintOn_ && repaintOn_(change) && !rows_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }

    void reset() {
        beginResetModel();
        rows_ = query_.run(store_);
        endResetModel();
    }

    void removeRows(int first, int last) {
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    }

    void insertRow(std::size_t at, std::shared_ptr<T> record) {
        beginInsertRows({}, int(at), int(at));
        rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(record));
        endInsertRows();
    }

    // The named records one by one: only their rows change.
    void update(const QStringList &ids) {
        const QSet<QString> named(ids.begin(), ids.end());
        QHash<QString, std::shared_ptr<T>> current;
        for (const auto &record : store_.*query_.list)
            if (named.contains(record->id)) current.insert(record->id, record);
        for (const QString &id : named) {
            const auto record = current.value(id);
            const bool kept = record && query_.keeps(store_, *record);
            const auto found =
                std::find_if(rows_.begin(), rows_.end(), [&id](const auto &row) { return row->id == id; });
            if (found != rows_.end()) {
                const std::size_t row = std::size_t(found - rows_.begin());
                if (kept && *found == record && query_.inOrderAt(rows_, row)) {
                    Q_EMIT dataChanged(index(int(row)), index(int(row)));
                    continue;
                }
                removeRows(int(row), int(row));
            }
            if (kept) insertRow(query_.positionIn(rows_, *record), record);
        }
    }

    // The rows listed again; the difference is inserted and removed, or the model reset when rows that stay
    // changed their order.
    void requery() {
        Rows fresh = query_.run(store_);
        QSet<const T *> freshSet;
        freshSet.reserve(qsizetype(fresh.size()));
        for (const auto &record : fresh) freshSet.insert(record.get());
        std::size_t next = 0;
        for (const auto &row : rows_) {
            if (!freshSet.contains(row.get())) continue;
            while (next < fresh.size() && fresh[next] != row) ++next;
            if (next == fresh.size()) {
                beginResetModel();
                rows_ = std::move(fresh);
                endResetModel();
                return;
            }
            ++next;
        }
        for (int row = int(rows_.size()) - 1; row >= 0;) {
            if (freshSet.contains(rows_[std::size_t(row)].get())) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && !freshSet.contains(rows_[std::size_t(first - 1)].get())) --first;
            removeRows(first, row);
            row = first - 1;
        }
        for (std::size_t at = 0; at < fresh.size();) {
            if (at < rows_.size() && rows_[at] == fresh[at]) {
                ++at;
                continue;
            }
            // The rows that stay are in order: the run ends where the next of them stands.
            std::size_t end = at;
            while (end < fresh.size() && (at >= rows_.size() || fresh[end] != rows_[at])) ++end;
            beginInsertRows({}, int(at), int(end) - 1);
            rows_.insert(rows_.begin() + std::ptrdiff_t(at), fresh.begin() + std::ptrdiff_t(at),
                         fresh.begin() + std::ptrdiff_t(end));
            endInsertRows();
            at = end;
        }
        // What changed in the rows that stay was not said.
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }

    const StoreFace &store_;
    RecordQuery<T> query_;
    Rows rows_;
    Wanted requeryOn_;
    Wanted repaintOn_;
};
