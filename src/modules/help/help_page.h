#pragma once

#include <QWidget>

class AppStore;
class StoreFace;
class QTabBar;
class QStackedWidget;

// The built-in user guide and legal texts in five tabs. In the shell it is only the tabs; opened on its
// own (from the login page) it has a title bar with a back action.
class HelpLegalPage : public QWidget {
    Q_OBJECT

public:
    static inline const QString kSupportEmail = QStringLiteral("destek@vorla.app");

    HelpLegalPage(AppStore &store, bool standAlone, QWidget *parent = nullptr);

    bool isStandAlone() const { return standAlone_; }
    QTabBar *tabBar() const { return tabs_; }
    QStackedWidget *pages() const { return pages_; }

Q_SIGNALS:
    // The back action of the stand-alone page; a page shown as a window of its own also closes itself.
    void closeRequested();

private:
    void copyEmail();

    bool standAlone_;
    QTabBar *tabs_;
    QStackedWidget *pages_;
};
