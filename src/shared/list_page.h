#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

#include "shared/record_rows_model.h"

class QWidget;
class PaginationBar;

namespace kit {

// The plumbing a paged list page shares: the shown page number, one coalesced build of the content for a
// change of rows, of width band or of what the rows show, and the refresh in place of the rows a change
// names. The page builds its content in `build` (placing each row widget with `placeRow`); a change that
// only edits records recomputes the page's rows and figures (`recompute`) and, when the shown page keeps the
// same row objects, remakes the widgets of the named rows alone and calls `refreshFigures`.
class ListPage : public QObject {
public:
    struct Hooks {
        std::function<void()> build;                           // the whole content, from the page's current rows
        std::function<int()> band;                             // the layout band of the page's width
        std::function<void()> recompute;                       // the page's rows and figures, once
        std::function<std::vector<const void *>()> shownRows;  // the shown page's row objects, after `recompute`
        std::function<void()> refreshFigures;                  // after rows were remade in place
    };

    ListPage(QWidget *page, const StoreFace &store, Hooks hooks);

    // Follows a model: inserts, removes and resets build the content again, repaints refresh their rows.
    template <class T>
    void followModel(RecordRowsModel<T> *model) {
        connect(model, &QAbstractItemModel::modelReset, this, &ListPage::schedule);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ListPage::schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ListPage::schedule);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, model](const QModelIndex &from, const QModelIndex &to) {
                    QStringList ids;
                    for (int row = from.row(); row <= to.row(); ++row) ids << model->recordAt(row)->id;
                    rowsChanged(ids);
                });
    }
    // Other changes that alter the content (the names, the settings); the session's changes always do.
    void rebuildOn(std::function<bool(const StoreChange &)> wanted);

    // The page asked for; the shown one is kept inside the page count.
    int page() const { return page_; }
    int shownPage(int total) const;
    // Both build the content once the current event is handled.
    void setPage(int page);
    void schedule();
    // Builds now (a page's `rebuild`).
    void buildNow();

    // Called from `build`: the widget of a row object of the shown page, the record id a change names it by
    // and how to make the widget again.
    void placeRow(const void *row, const QString &id, QWidget *widget, std::function<QWidget *()> remake);
    template <class T>
    static std::vector<const void *> rowsOf(const std::vector<std::shared_ptr<T>> &rows) {
        std::vector<const void *> objects;
        objects.reserve(rows.size());
        for (const auto &row : rows) objects.push_back(row.get());
        return objects;
    }
    // The pager under the rows, showing the kept page of `total`.
    PaginationBar *pager(int total, const char *objectName, QWidget *parent = nullptr);
    // Puts `fresh` in the place of `old` in its parent's layout and deletes `old` later; false without a layout.
    static bool replaceWidget(QPointer<QWidget> &old, QWidget *fresh);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct PlacedRow {
        const void *row;
        QString id;
        QPointer<QWidget> widget;
        std::function<QWidget *()> remake;
    };
    void rowsChanged(const QStringList &ids);
    void refreshRows();

    QWidget *pageWidget_;
    Hooks hooks_;
    std::function<bool(const StoreChange &)> rebuildOn_;
    int page_ = 1;
    int builtBand_ = -1;
    bool buildPending_ = false;
    bool refreshPending_ = false;
    QStringList changedIds_;
    std::vector<PlacedRow> placed_;
};

}  // namespace kit
