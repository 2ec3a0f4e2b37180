#pragma once

// Showing a page as the shell would: alone in a frame of a given size, built for that size.

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace pagetest {

// The children of that name that are on show.
template <class T = QWidget>
QList<T *> shown(const QWidget *root, const char *name) {
    QList<T *> found;
    for (T *w : root->findChildren<T *>(QString::fromLatin1(name)))
        if (w->isVisibleTo(root->window())) found << w;
    return found;
}

inline void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <class Page>
Page *showPage(QWidget &frame, Page *page, int width, int height) {
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    frame.resize(width, height);
    frame.show();
    settle();
    page->rebuild();
    settle();
    return page;
}

}  // namespace pagetest
