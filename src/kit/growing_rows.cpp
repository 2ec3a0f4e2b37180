/*
 * Fills a scrolling column with rows in batches, tracking the hinted height of those made so far.
 * Construction makes the first batch; scroll bar changes then trigger further ones until the count
 * is reached. Rows are made in index order and stay once made.
 */
#include "kit/growing_rows.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kit {

namespace {

// A view's height before the scroll area has one.
constexpr int kViewFloor = 600;

int viewHeight(const QScrollArea *scroll) { return std::max(scroll ? scroll->viewport()->height() : 0, kViewFloor); }

}  // namespace

GrowingRows::GrowingRows(QScrollArea *scroll, int count, std::function<QWidget *(int)> make, int spacing)
    : scroll_(scroll), make_(std::move(make)), count_(count), spacing_(spacing) {
    setObjectName(QStringLiteral("growingRows"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    const int kept = scroll ? scroll->verticalScrollBar()->value() : 0;
    growTo(kept + 2 * viewHeight(scroll));
    // With every row made there is nothing to follow, so no signals are connected.
    if (!scroll || made_ >= count_) return;
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { follow(); });
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { follow(); });
}

void GrowingRows::growTo(int extent) {
    while (made_ < count_ && extent_ < extent) {
        QWidget *row = make_(made_++);
        layout_->addWidget(row);
        extent_ += row->sizeHint().height() + spacing_;
    }
}

void GrowingRows::follow() {
    // Position can be mapped only while this widget stands inside the scroll area's content.
    if (made_ >= count_ || !scroll_ || !scroll_->widget() || !scroll_->widget()->isAncestorOf(this)) return;
    const int view = viewHeight(scroll_);
    const int top = mapTo(scroll_->widget(), QPoint()).y();
    const int seenTo = scroll_->verticalScrollBar()->value() + view;
    // With a view of 600 at scroll 0 and top 0, fewer than 1200 px made triggers growth to 1800.
    if (top + extent_ < seenTo + view) growTo(seenTo + 2 * view - top);
}

}  // namespace kit
