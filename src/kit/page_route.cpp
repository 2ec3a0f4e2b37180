/*
 * Lays a page over a window's content as a child widget of the window's size, with an optional
 * title bar. push builds and shows a route; openRoutes finds those still open among the window's
 * direct children, and popTop and popAll work from that answer, so the child list itself is the
 * stack. The back arrow, popTop and popAll all end in pop, which hides the route at once and
 * leaves its deletion to the event loop.
 */
#include "kit/page_route.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

PageRoute::PageRoute(QWidget *window, QWidget *page, const QString &title) : QWidget(window), page_(page) {
    setObjectName(QStringLiteral("pageRoute"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!title.isEmpty()) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("routeBar"));
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(
            QStringLiteral("#routeBar { background: white; border-bottom: 1px solid %1; }").arg(theme::divider.name()));
        bar->setFixedHeight(56);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 0, 16, 0);
        row->setSpacing(8);
        auto *back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("routeBack"));
        back->setIcon(appIcon(AppIcon::arrowBack, theme::onSurface));
        back->setIconSize(QSize(22, 22));
        back->setFixedSize(40, 40);
        back->setAutoRaise(true);
        back->setToolTip(QStringLiteral("Geri"));
        back->setCursor(Qt::PointingHandCursor);
        connect(back, &QToolButton::clicked, this, &PageRoute::pop);
        auto *label = new kit::PlainLabel(title, bar);
        label->setObjectName(QStringLiteral("routeTitle"));
        theme::applyTextStyle(label, theme::TextStyle::titleLarge);
        row->addWidget(back);
        row->addWidget(label, 1);
        layout->addWidget(bar);
    }
    page->setParent(this);
    layout->addWidget(page, 1);
    // No layout of the window manages the route, so it watches the window's resize events to keep
    // covering it.
    window->installEventFilter(this);
    setGeometry(window->rect());
}

PageRoute *PageRoute::push(QWidget *anyWidgetOfWindow, QWidget *page, const QString &title) {
    QWidget *window = anyWidgetOfWindow->window();
    auto *route = new PageRoute(window, page, title);
    route->show();
    route->raise();
    page->setFocus();
    return route;
}

QList<PageRoute *> PageRoute::openRoutes(QWidget *anyWidgetOfWindow) {
    QList<PageRoute *> open;
    // A popped route stays a child until its deferred deletion runs; the flag keeps it from being
    // counted or popped again.
    for (PageRoute *route :
         anyWidgetOfWindow->window()->findChildren<PageRoute *>(QString(), Qt::FindDirectChildrenOnly))
        if (!route->popped_) open.append(route);
    return open;
}

bool PageRoute::popTop(QWidget *anyWidgetOfWindow) {
    const QList<PageRoute *> open = openRoutes(anyWidgetOfWindow);
    if (open.isEmpty()) return false;
    open.last()->pop();  // children are listed in the order they were added
    return true;
}

int PageRoute::popAll(QWidget *anyWidgetOfWindow) {
    const QList<PageRoute *> open = openRoutes(anyWidgetOfWindow);
    for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->pop();
    return int(open.size());
}

void PageRoute::pop() {
    // A second call before the deletion has run does nothing, so popped is emitted once.
    if (popped_) return;
    popped_ = true;
    hide();
    Q_EMIT popped();
    // Deferred because pop can run inside the click of the route's own back button, which a direct
    // delete would destroy in mid-signal.
    deleteLater();
}

bool PageRoute::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
