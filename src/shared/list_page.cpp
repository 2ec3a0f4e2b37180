#include "shared/list_page.h"

#include <QEvent>
#include <QLayout>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "core/rules/pagination.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "shared/pagination_bar.h"

namespace kit {

ListPage::ListPage(QWidget *page, const StoreFace &store, Hooks hooks)
    : QObject(page), pageWidget_(page), hooks_(std::move(hooks)) {
    connect(&store, &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        if (rebuildOn_ && rebuildOn_(change)) schedule();
    });
    connect(&store, &StoreFace::sessionChanged, this, &ListPage::schedule);
    page->installEventFilter(this);
}

void ListPage::rebuildOn(std::function<bool(const StoreChange &)> wanted) { rebuildOn_ = std::move(wanted); }

int ListPage::shownPage(int total) const { return clampPaginationPage(page_, total); }

void ListPage::setPage(int page) {
    page_ = page;
    schedule();
}

void ListPage::schedule() {
    if (buildPending_) return;
    buildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (buildPending_) buildNow();
    });
}

void ListPage::buildNow() {
    buildPending_ = false;
    refreshPending_ = false;
    changedIds_.clear();
    placed_.clear();
    builtBand_ = hooks_.band ? hooks_.band() : 0;
    hooks_.build();
}

void ListPage::placeRow(const void *row, const QString &id, QWidget *widget, std::function<QWidget *()> remake) {
    placed_.push_back({row, id, widget, std::move(remake)});
}

void ListPage::rowsChanged(const QStringList &ids) {
    if (buildPending_) return;
    changedIds_ += ids;
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_) refreshRows();
    });
}

void ListPage::refreshRows() {
    refreshPending_ = false;
    if (buildPending_ || !hooks_.recompute || !hooks_.shownRows) return buildNow();
    hooks_.recompute();
    std::vector<const void *> placedRows;
    for (const PlacedRow &row : placed_) placedRows.push_back(row.row);
    if (hooks_.shownRows() != placedRows) return buildNow();
    const QSet<QString> changed(changedIds_.begin(), changedIds_.end());
    changedIds_.clear();
    for (PlacedRow &row : placed_)
        if (changed.contains(row.id) && row.widget && !replaceWidget(row.widget, row.remake())) return buildNow();
    if (hooks_.refreshFigures) hooks_.refreshFigures();
}

bool ListPage::replaceWidget(QPointer<QWidget> &old, QWidget *fresh) {
    QWidget *parent = old ? old->parentWidget() : nullptr;
    QLayout *layout = parent ? parent->layout() : nullptr;
    QLayoutItem *item = layout ? layout->replaceWidget(old, fresh) : nullptr;
    if (!item) {
        delete fresh;
        return false;
    }
    delete item;
    old->hide();
    old->deleteLater();
    old = fresh;
    return true;
}

bool ListPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == pageWidget_ && event->type() == QEvent::Resize && hooks_.band && hooks_.band() != builtBand_)
        schedule();
    return QObject::eventFilter(watched, event);
}

PaginationBar *ListPage::pager(int total, const char *objectName, QWidget *parent) {
    auto *bar = new PaginationBar(
        shownPage(total), total, kPageSize, [this](int page) { setPage(page); }, parent);
    bar->setObjectName(QLatin1String(objectName));
    return bar;
}

}  // namespace kit
