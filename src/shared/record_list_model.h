#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/store/store_face.h"

// One column of a record list: its header and what a row shows in it.
template <class T>
struct RecordColumn {
    QString header;
    std::function<QVariant(const T &)> display;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A list page's rows as a Qt item model over one of the store's collections: the rows are the records that
// pass the filter, in the order of the sort (the collection's own order without one). The model follows
// the store's change batches for its collection alone; a batch that leaves the rows as they were only
// repaints the records it names. A page shows it in a view, so a long list is never thousands of widgets.
template <class T>
class RecordListModel : public QAbstractTableModel {
public:
    using Filter = std::function<bool(const T &)>;
    using Less = std::function<bool(const T &, const T &)>;

    RecordListModel(const StoreFace &store, Collection collection, RecordList<T> StoreFace::*list,
                    std::vector<RecordColumn<T>> columns, QObject *parent = nullptr)
        : QAbstractTableModel(parent),
          store_(store),
          collection_(collection),
          list_(list),
          columns_(std::move(columns)) {
        rows_ = collectRows();
        QObject::connect(&store_, &StoreFace::stateChanged, this, [this](const StoreChange &change) {
            if (change.touches(collection_) || (alsoOn_ && alsoOn_(change))) refresh(change.ids);
        });
        QObject::connect(&store_, &StoreFace::sessionChanged, this, [this] { refresh({}); });
    }

    // Which records are rows and in what order; each takes effect at once.
    void setFilter(Filter filter) {
        filter_ = std::move(filter);
        refresh({});
    }
    void setSort(Less less) {
        less_ = std::move(less);
        refresh({});
    }
    // Other changes that alter what the rows show (the names of another collection, the settings).
    void refreshAlsoOn(std::function<bool(const StoreChange &)> wanted) { alsoOn_ = std::move(wanted); }

    const std::shared_ptr<T> &recordAt(int row) const { return rows_.at(std::size_t(row)); }
    const std::vector<std::shared_ptr<T>> &records() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(columns_.size());
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
        const RecordColumn<T> &column = columns_[std::size_t(index.column())];
        if (role == Qt::DisplayRole) return column.display(*rows_[std::size_t(index.row())]);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= columnCount()) return {};
        return columns_[std::size_t(section)].header;
    }

private:
    std::vector<std::shared_ptr<T>> collectRows() const {
        std::vector<std::shared_ptr<T>> rows;
        const RecordList<T> &all = store_.*list_;
        rows.reserve(filter_ ? 0 : all.size());
        for (const auto &record : all)
            if (!filter_ || filter_(*record)) rows.push_back(record);
        if (less_)
            std::stable_sort(rows.begin(), rows.end(), [this](const auto &a, const auto &b) { return less_(*a, *b); });
        return rows;
    }

    void refresh(const QStringList &ids) {
        std::vector<std::shared_ptr<T>> rows = collectRows();
        if (rows != rows_) {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
            return;
        }
        if (rows_.empty() || columns_.empty()) return;
        if (ids.isEmpty()) {
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            return;
        }
        const QSet<QString> named(ids.begin(), ids.end());
        for (int row = 0; row < rowCount(); ++row)
            if (named.contains(rows_[std::size_t(row)]->id))
                Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    }

    const StoreFace &store_;
    Collection collection_;
    RecordList<T> StoreFace::*list_;
    std::vector<RecordColumn<T>> columns_;
    std::vector<std::shared_ptr<T>> rows_;
    Filter filter_;
    Less less_;
    std::function<bool(const StoreChange &)> alsoOn_;
};
