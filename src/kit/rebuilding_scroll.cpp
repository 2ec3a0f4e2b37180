#include "kit/rebuilding_scroll.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

RebuildingScroll::RebuildingScroll(const char *objectName, std::function<QWidget *()> build, QWidget *parent)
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
}

void RebuildingScroll::rebuild() {
    pending_ = false;
    const int top = verticalScrollBar()->value();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = build_();
    slot_->addWidget(content_);
    // The new content has its height only once laid out.
    QTimer::singleShot(0, this, [self = QPointer<RebuildingScroll>(this), top] {
        if (self) self->verticalScrollBar()->setValue(top);
    });
}

void RebuildingScroll::scheduleRebuild() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) rebuild();
    });
}
