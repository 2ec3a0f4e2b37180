#pragma once

#include <QWidget>

class QLabel;

// A page pushed over the window's content, filling the window, optionally under a title bar of its own
// with a back arrow. The window's close request pops the top one, and choosing a destination of the shell
// pops them all.
class PageRoute : public QWidget {
    Q_OBJECT

public:
    // The page is taken over; an empty title leaves the title bar to the page itself.
    static PageRoute *push(QWidget *anyWidgetOfWindow, QWidget *page, const QString &title = {});
    // Pops the route pushed last; false when none is open.
    static bool popTop(QWidget *anyWidgetOfWindow);
    // Pops every route; answers how many were open.
    static int popAll(QWidget *anyWidgetOfWindow);
    static QList<PageRoute *> openRoutes(QWidget *anyWidgetOfWindow);

    QWidget *page() const { return page_; }
    void pop();

Q_SIGNALS:
    void popped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageRoute(QWidget *window, QWidget *page, const QString &title);

    QWidget *page_;
    bool popped_ = false;
};
