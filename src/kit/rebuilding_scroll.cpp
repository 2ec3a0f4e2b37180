#include "kit/rebuilding_scroll.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

RebuildingScroll::RebuildingScroll(const char *objectName, std::function<Built()> build, QWidget *parent)
    : QScrollArea(parent), build_(std::move(build)) {
    setObjectName(QLatin1String(objectName));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    slot_ = new QVBoxLayout;
    column->addLayout(slot_);
    column->addStretch(1);
    setWidget(holder);
    viewport()->installEventFilter(this);
}

void RebuildingScroll::rebuild() {
    pending_ = false;
    ++builds_;
    // A build that starts before the last one reached the kept position keeps that position.
    if (!held_ && verticalScrollBar()->value() > 0) held_ = verticalScrollBar()->value();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    Built built = build_();
    content_ = built.content;
    column_ = built.column;
    later_ = std::move(built.later);
    next_ = 0;
    if (!column_) later_.clear();
    slot_->addWidget(content_);
    // The steps wait for the first screen's paint, so it is not held back by what lies below it.
    awaitingPaint_ = !later_.empty();
    // The new content has its height only once laid out.
    QTimer::singleShot(0, this, [self = QPointer<RebuildingScroll>(this)] {
        if (self) self->holdPosition();
    });
}

void RebuildingScroll::scheduleRebuild() {
    if (!later_.empty()) {
        later_.clear();
        ++builds_;
    }
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) rebuild();
    });
}

bool RebuildingScroll::eventFilter(QObject *watched, QEvent *event) {
    // The scroll area watches its content holder as well as its viewport: either's paint shows the first screen.
    if (awaitingPaint_ && event->type() == QEvent::Paint && (watched == viewport() || watched == widget())) {
        awaitingPaint_ = false;
        postStep();
    }
    return QScrollArea::eventFilter(watched, event);
}

void RebuildingScroll::postStep() {
    QMetaObject::invokeMethod(
        this, [this, number = builds_] { step(number); }, Qt::QueuedConnection);
}

void RebuildingScroll::step(quint64 number) {
    if (number != builds_ || next_ >= later_.size()) return;
    QWidget *part = later_[next_++]();
    column_->addWidget(part);
    part->show();  // polished here, in the step's own turn
    if (next_ < later_.size()) {
        postStep();
    } else {
        later_.clear();
        next_ = 0;
    }
    holdPosition();
}

void RebuildingScroll::holdPosition() {
    // The content grows as the steps add to it: the kept position is set again until the content reaches it.
    if (!held_) return;
    widget()->adjustSize();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(*held_);
    if (bar->value() == *held_ || later_.empty()) held_.reset();
}
