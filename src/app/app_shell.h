#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "kit/theme_icons.h"
#include "shared/area_registry.h"

class AppStore;
class StoreFace;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ShellPrompts;
class ShellNavigationPanel;
class ShellAccountButton;
struct NavEntry;
struct StoreChange;

// How the cloud status shows: text, icon and the three colours of the pill.
struct CloudStatusLook {
    QString text;
    AppIcon icon;
    QColor colour;
    QColor background;
    QColor border;
};

// The window of a signed-in user: the destinations the user's permissions allow, the selected page, and
// around it the title, role, branch, cloud status, branch switch, account menu and sign-out. The areas'
// modules register the destinations; the shell refreshes on a change of the session, the users, the branches
// or the settings, and the cloud pill alone on a change of the cloud status. The prompts after sign-in are
// scheduled from there.
class AppShell : public QWidget {
    Q_OBJECT

public:
    explicit AppShell(AppStore &store, QWidget *parent = nullptr);
    ~AppShell() override;

    static constexpr int kNarrowBelow = 900;
    static constexpr int kExpandedFrom = 1180;

    AreaRegistry &areas() { return areas_; }
    // The destinations the signed-in user may see, in order, with their badges.
    std::vector<NavEntry> visibleDestinations();
    QStringList visibleLabels();

    // The stored position (may lie past the end of the visible list) and the one shown.
    int selectedIndex() const { return selectedIndex_; }
    int shownIndex() const { return shownIndex_; }
    QString selectedLabel() const { return shownLabel_; }
    std::optional<DestinationId> selectedDestination() const { return shownId_; }
    QWidget *currentPage() const { return page_; }
    bool isNarrow() const { return narrow_; }
    bool isSidebarExpanded() const { return !narrow_ && expanded_; }

    void _selectDestination(int position);
    // Shows the destination when the user may see it; nothing otherwise.
    void _openDestination(DestinationId id);
    // Sends what is unsent first; when something stays unsent, asks before signing out.
    QCoro::Task<> _requestLogout();

    // The menu the account button opens, built for the current user and layout.
    QMenu *buildAccountMenu(bool narrowLayout);
    ShellPrompts *prompts() const { return prompts_; }

    static QString currentBranchLabel(const AppStore &store);
    static CloudStatusLook cloudStatusLook(const StoreFace &store);
    // The first character of the name, upper-cased without regard to locale ("i" gives "I").
    static QString userInitial(const QString &name);

    // Read by tests and screenshots.
    QWidget *sidebar() const { return sidebar_; }
    QWidget *header() const { return header_; }
    QWidget *narrowBar() const { return narrowBar_; }
    QComboBox *branchSelector() const { return branchSelector_; }
    QToolButton *branchMenuButton() const { return branchMenuButton_; }
    QLabel *headerSubtitle() const { return headerSubtitle_; }
    QLabel *narrowSubtitle() const { return narrowSubtitle_; }
    QFrame *cloudPill() const { return cloudPill_; }
    QLabel *cloudPillText() const { return cloudPillText_; }
    QWidget *navigationPanel() const;
    void openNavigationPanel();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    // One refresh after the events already waiting, however many ask for it meanwhile.
    void refreshSoon();
    void onStateChanged(const StoreChange &change);
    std::optional<QString> badgeOf(const DestinationSpec &destination);
    void buildDesktopChrome();
    void buildNarrowChrome();
    void showPageOf(const DestinationSpec &destination);
    void updateSidebar(const std::vector<NavEntry> &visible);
    void revealSelectedSidebarRow();
    void updateHeader();
    void updateCloudStatus();
    void updateNarrowBar();
    void updateBranchControls();
    void switchBranch(const QString &branchId);
    void closeRoutesAbove();

    AppStore &store_;
    AreaRegistry areas_;
    ShellPrompts *prompts_;
    int selectedIndex_ = 0;
    int shownIndex_ = 0;
    QString shownLabel_;
    std::optional<DestinationId> shownId_;
    bool narrow_ = false;
    bool expanded_ = true;
    bool refreshing_ = false;
    bool logoutRunning_ = false;  // a sign-out sends and may ask first: a second press waits for it
    // The badges as last asked, for the day they were asked on: asked again only after a change of what they
    // count (the agenda's walks every item), a new session or a new day.
    std::map<DestinationId, std::optional<QString>> badges_;
    std::set<DestinationId> staleBadges_;  // shown as they were until asked again
    LocalDateTime badgesDay_;
    bool refreshQueued_ = false;

    // Desktop: sidebar on the left, header above the page.
    QWidget *sidebar_ = nullptr;
    QVBoxLayout *sidebarRows_ = nullptr;
    QScrollArea *sidebarScroll_ = nullptr;
    QLabel *sidebarBrand_ = nullptr;
    QWidget *sidebarLogout_ = nullptr;
    QString sidebarSignature_;
    QWidget *header_ = nullptr;
    QLabel *headerTitle_ = nullptr;
    QLabel *headerSubtitle_ = nullptr;
    QComboBox *branchSelector_ = nullptr;
    QFrame *cloudPill_ = nullptr;
    QLabel *cloudPillIcon_ = nullptr;
    QLabel *cloudPillText_ = nullptr;
    ShellAccountButton *accountButton_ = nullptr;

    // Narrow: a title bar with a menu button, and the sliding navigation panel.
    QWidget *narrowBar_ = nullptr;
    QLabel *narrowTitle_ = nullptr;
    QLabel *narrowSubtitle_ = nullptr;
    QToolButton *branchMenuButton_ = nullptr;
    QLabel *narrowCloud_ = nullptr;
    QToolButton *narrowAccount_ = nullptr;
    ShellNavigationPanel *panel_ = nullptr;

    QStackedWidget *pageHost_ = nullptr;
    QPointer<QWidget> page_;
    QString branchSignature_;
};
