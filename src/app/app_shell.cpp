/*
 * Builds the main view of a signed-in user: a sidebar and header when the window is wide, a top
 * bar with a navigation panel when it is narrow, and one page at a time below them. Store signals
 * and resizes lead to refresh(), which works out the destinations this user may see, picks the
 * form by width, makes a new page if the destination changed and brings the bars up to date. The
 * chosen position, the badge texts and signatures of what was last drawn are kept between
 * refreshes, so unchanged rows and branch lists are not rebuilt. Both forms, the page host and the
 * panel have to exist before the first refresh(), which uses them without null checks. Logging out
 * runs as a coroutine that can outlast the shell.
 */
#include "app/app_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>
#include <algorithm>

#include "app/program_areas.h"
#include "app/save_status_bar.h"
#include "app/shell_navigation.h"
#include "app/shell_prompts.h"
#include "core/account/cloud_signin.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/appointment_ticket_index.h"
#include "core/store/veterinary_agenda_index.h"
#include "kit/alert_dialogs.h"
#include "kit/one_off_warmup.h"
#include "kit/page_route.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

namespace {
// Long enough for the shell's first paint to come first.
constexpr int kWarmUpDelayMs = 300;
}  // namespace

AppShell::AppShell(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    setObjectName(QStringLiteral("appShell"));
    // Chosen here, not summed up by the layout: the window must be free to become narrow at any time.
    setMinimumSize(320, 400);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, theme::windowBackground);
    setPalette(ground);

    // Made before any signal is connected, because refresh() and onStateChanged() call it without
    // a null check.
    prompts_ = new ShellPrompts(store_, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both forms are built once and live as long as the shell. refresh() only switches which one
    // is visible and fills both, so a change of width has nothing to construct here.
    buildDesktopChrome();
    buildNarrowChrome();
    row->addWidget(sidebar_);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(narrowBar_);
    column->addWidget(header_);
    column->addWidget(new SaveStatusBar(store_, this));
    pageHost_ = new QStackedWidget(this);
    pageHost_->setObjectName(QStringLiteral("pageHost"));
    column->addWidget(pageHost_, 1);
    row->addLayout(column, 1);

    panel_ = new ShellNavigationPanel(this);
    // The position counts within the visible destinations handed over by setContent(), not within
    // all registered ones.
    panel_->onSelect = [this](int position) { _selectDestination(position); };
    // A QCoro task starts at once and runs on after its Task object is destroyed, so the local
    // only takes the return value.
    panel_->onLogout = [this] { auto task = _requestLogout(); };

    // refresh() reads the destinations from areas_, so they have to be registered before it first
    // runs.
    registerProgramAreas(areas_);
    // Pages receive areas_ in their PageContext, so they can move to another destination through
    // this action without knowing the shell.
    areas_.actions.openDestination = [this](DestinationId id) { _openDestination(id); };

    connect(&store_, &AppStore::sessionChanged, this, [this] {
        // Signed out, the window shows the login page in the shell's place: its pages are not made again.
        if (!store_.isAuthenticated()) return;
        // Cleared rather than marked stale: a stale badge keeps its old text while it is counted
        // again, and that text would belong to the previous session.
        badges_.clear();
        refresh();
    });
    // A badge read from the kept agenda is asked again whenever it is made again.
    connect(&VeterinaryAgendaIndex::of(store_), &VeterinaryAgendaIndex::snapshotMade, this, [this] {
        // Only marked, not removed, so the old texts stay on the pills during the recount. A badge
        // that has no entry yet is asked anyway.
        for (const auto &[id, badge] : badges_) staleBadges_.insert(id);
        refreshSoon();
    });
    connect(&store_, &AppStore::stateChanged, this, &AppShell::onStateChanged);
    // The sync state is redrawn directly, without a whole refresh(). Visibility is tested before
    // each notice is taken from the store, so none is taken while the shell could not show it.
    connect(&store_, &AppStore::cloudStatusChanged, this, [this] {
        updateCloudStatus();
        // Each told once, on whatever page lies over the shell. Files that newly could not go up (their rows keep
        // saying why).
        if (isVisible())
            if (auto warning = store_.takeAttachmentUploadWarning()) showWindowNotice(this, *warning, 8000);
        // So are changes made here that a later one on another device replaced, with the backup that holds them.
        if (isVisible())
            if (auto notice = store_.takeReplacementNotice()) showWindowNotice(this, *notice, 12000);
        // And records the backend refused, set aside while every other record goes on synchronising.
        if (isVisible())
            if (auto notice = store_.takeSetAsideNotice()) showWindowNotice(this, *notice, 12000);
        // A run may have brought announcements or a password change to ask for.
        prompts_->schedule();
    });
    // Makes the first page. The width may not be final yet; resizeEvent() chooses the form again
    // once it is.
    refresh();
    // The agenda and a day of the appointments read these at their first show: they are built in steps while
    // the user looks around, and kept up to date after each change.
    VeterinaryAgendaIndex::of(store_).keepReady();
    AppointmentTicketIndex::of(store_).keepReady();
    // Once per process, after the shell's first paint: the faces and image readers the pages meet first.
    static bool warmed = false;
    // The flag is static, so a second shell in the same process, after another sign-in for
    // example, skips the warm-up.
    if (!warmed) {
        warmed = true;
        // With the shell as context object, the call is dropped if the shell is destroyed before
        // the delay is over.
        QTimer::singleShot(kWarmUpDelayMs, this, [] { warmOneOffCostsInTurns(); });
    }
}

void AppShell::onStateChanged(const StoreChange &change) {
    // The destinations, the header and the branch switch follow the users, the branches and the settings;
    // a badge follows its own sources.
    if (change.announcements) prompts_->schedule();
    // These changes can alter labels, permissions or the branch list, so they mark every badge
    // stale and refresh at once instead of waiting for the event loop.
    const bool wanted = change.settings || change.currentBranch ||
                        change.touchesAny({Collection::users, Collection::branches, Collection::staff});
    bool badgeChanged = false;
    for (const DestinationSpec &d : areas_.destinations()) {
        if (!d.badge) continue;
        // A badge that names no sources cannot tell which changes concern it, so it is asked again
        // after each one.
        bool touched = wanted || d.badgeSources.empty();
        for (Collection c : d.badgeSources) touched = touched || change.touches(c);
        if (touched) {
            staleBadges_.insert(d.id);
            badgeChanged = true;
        }
    }
    // A badge alone is asked after the change's other listeners (the kept agenda among them) have taken it.
    if (wanted)
        refresh();
    else if (badgeChanged)
        refreshSoon();
}

// Collapses a burst of requests into one refresh(): the first call queues it, and later calls
// return until the event loop has run it.
void AppShell::refreshSoon() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refresh(), not after it, so that a request arriving while the refresh
            // runs can queue another one.
            refreshQueued_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

// Returns the text for a destination's pill, or nothing if it has none. The store is asked only
// when there is no kept answer or the kept one is stale, as this runs for each visible destination
// at every refresh.
std::optional<QString> AppShell::badgeOf(const DestinationSpec &destination) {
    if (!destination.badge) return std::nullopt;
    // A count up to today is another count tomorrow.
    const LocalDateTime today = LocalDateTime::now().dateOnly();
    // There is no timer for midnight: the new day is noticed at the first call after it, and all
    // kept texts are dropped then.
    if (today != badgesDay_) {
        badges_.clear();
        badgesDay_ = today;
    }
    auto kept = badges_.find(destination.id);
    if (kept == badges_.end() || staleBadges_.contains(destination.id)) {
        // The answer either holds a finished text or says that the count is still being made.
        const DestinationBadge asked = destination.badge(store_);
        // While it is counted the pill stays as it was; it is asked again once the count can be made.
        if (!asked.counting) {
            badges_[destination.id] = asked.text;
            staleBadges_.erase(destination.id);
        } else {
            // Staying in the stale set makes the next call ask again, even if no further change
            // marks the badge.
            staleBadges_.insert(destination.id);
        }
        // Adds an empty entry only if there is none. A pill that showed "3" goes on showing "3"
        // during a recount, while a badge never counted before shows nothing yet.
        kept = badges_.try_emplace(destination.id).first;
    }
    return kept->second;
}

AppShell::~AppShell() = default;

// The order is that of registration, and a position anywhere in the shell is an index into this
// filtered list. If the second of three destinations is hidden, the third one has position 1, so a
// position may only be used with the list it came from.
std::vector<NavEntry> AppShell::visibleDestinations() {
    std::vector<NavEntry> visible;
    for (const DestinationSpec &d : areas_.destinations()) {
        // Both conditions are optional, and one that is not set lets the destination through. They
        // come before badgeOf(), so nothing is counted for a destination the user cannot open.
        if (d.permission && !store_.hasPermission(*d.permission)) continue;
        if (d.isVisible && !d.isVisible(store_)) continue;
        visible.push_back(NavEntry{d.id, d.label, d.iconFor ? d.iconFor(store_) : d.icon, badgeOf(d)});
    }
    return visible;
}

QStringList AppShell::visibleLabels() {
    QStringList labels;
    for (const NavEntry &d : visibleDestinations()) labels.append(d.label);
    return labels;
}

// Falls back to the first accessible branch when the current one is not accessible, and to a fixed
// name when there is none. updateBranchControls() selects by the same rule, so the subtitle and
// the selector agree.
QString AppShell::currentBranchLabel(const AppStore &store) {
    const auto accessible = accessibleBranches(store);
    for (const auto &branch : accessible)
        if (branch->id == store.currentBranchId) return branch->name;
    if (!accessible.empty()) return accessible.front()->name;
    return QStringLiteral("Ana Mağaza");
}

// Text and icon follow the phase alone, while the colours are chosen separately below. In the
// ready phase, waiting changes therefore alter the words and the icon but not the tone.
CloudStatusLook AppShell::cloudStatusLook(const StoreFace &store) {
    CloudStatusLook look;
    switch (store.cloudPhase) {
        case CloudSyncPhase::unavailable:
            look.text = QStringLiteral("Bulut kurulumu bekliyor");
            look.icon = AppIcon::computer;
            break;
        case CloudSyncPhase::disconnected:
            look.text = QStringLiteral("Bulut hesabı bağlı değil");
            look.icon = AppIcon::cloudQueue;
            break;
        case CloudSyncPhase::ready:
            look.text = store.cloudChangesPending ? QStringLiteral("Gönderim bekliyor") : QStringLiteral("Senkronize");
            look.icon = store.cloudChangesPending ? AppIcon::cloudUpload : AppIcon::cloudDone;
            break;
        case CloudSyncPhase::syncing:
            look.text = QStringLiteral("Senkronize ediliyor");
            look.icon = AppIcon::sync;
            break;
        case CloudSyncPhase::conflict:
            look.text = QStringLiteral("Senkronizasyon çakışması");
            look.icon = AppIcon::syncProblem;
            break;
        case CloudSyncPhase::error:
            look.text = QStringLiteral("Senkronizasyon hatası");
            look.icon = AppIcon::cloudOff;
            break;
    }
    // The order decides: conflict and error come first, so a store that is still connected shows
    // the problem tone. Being connected counts only when no problem and no running sync has been
    // found.
    const theme::Tone &tone = store.cloudPhase == CloudSyncPhase::conflict || store.cloudPhase == CloudSyncPhase::error
                                  ? theme::syncProblemTone
                              : store.cloudPhase == CloudSyncPhase::syncing ? theme::syncWorkingTone
                              : store.cloudConnected()                      ? theme::syncDoneTone
                                                                            : theme::syncIdleTone;
    look.colour = tone.text;
    look.background = tone.fill;
    look.border = tone.border;
    return look;
}

QString AppShell::userInitial(const QString &name) {
    // This also serves the case of no current user, for which updateNarrowBar() passes an empty
    // name.
    if (name.isEmpty()) return QStringLiteral("?");
    // The simple one-to-one mapping: no locale turns "i" into a dotted capital.
    return QString(name.front().toUpper());
}

// Creates the widgets of the wide form with their fixed looks. Titles, branches, sync state and
// navigation rows stay empty until refresh() fills them.
void AppShell::buildDesktopChrome() {
    sidebar_ = new QWidget(this);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the background from spreading to the child widgets, which
    // would inherit a bare rule.
    sidebar_->setStyleSheet(QStringLiteral("#sidebar { background: %1; }").arg(theme::sidebarGround.name()));
    auto *column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(0, 18, 0, 14);
    column->setSpacing(0);
    auto *brandRow = new QHBoxLayout;
    brandRow->setContentsMargins(18, 0, 14, 0);
    // Has to stay the first item of this column: updateSidebar() finds the row again through
    // itemAt(0) and casts it to a QHBoxLayout.
    column->addLayout(brandRow);
    sidebarBrand_ = new kit::PlainLabel(sidebar_);  // holds the logo box of the compact form
    sidebarBrand_->setPixmap(brandEmblemPixmap(42));
    sidebarBrand_->setFixedSize(42, 46);
    sidebarBrand_->setAlignment(Qt::AlignCenter);
    // Has to stay first in the row, because updateSidebar() removes everything after index 0 when
    // it swaps the brand.
    brandRow->addWidget(sidebarBrand_);
    column->addSpacing(22);
    // Hands back the scroll area and, through sidebarRows_, the layout that updateSidebar()
    // empties and fills.
    sidebarScroll_ = rowsArea(sidebar_, &sidebarRows_, 0, theme::sidebarGround, true);
    column->addWidget(sidebarScroll_, 1);
    // New rows start the list at the top again, and its extent settles over a few layout passes: each time,
    // the chosen row comes back into view.
    connect(sidebarScroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AppShell::revealSelectedSidebarRow);
    column->addSpacing(6);
    auto *line = new QFrame(sidebar_);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::rgba(theme::onPrimary, 0.12)));
    column->addWidget(line);
    // Last fixed item of the column. updateSidebar() appends the logout row after it at each
    // rebuild, so a widget added below this point would end up above that row.
    column->addSpacing(8);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("desktopHeader"));
    header_->setAttribute(Qt::WA_StyledBackground);
    header_->setStyleSheet(QStringLiteral("#desktopHeader { background: white; border-bottom: 1px solid %1; }")
                               .arg(theme::divider.name()));
    header_->setFixedHeight(64);
    auto *headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(24, 0, 18, 0);
    headerRow->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addStretch();
    headerTitle_ = new kit::PlainLabel(header_);
    headerTitle_->setObjectName(QStringLiteral("headerTitle"));
    theme::applyTextStyle(headerTitle_, theme::TextStyle::headlineSmall);
    headerSubtitle_ = new kit::PlainLabel(header_);
    headerSubtitle_->setObjectName(QStringLiteral("headerSubtitle"));
    theme::applyTextStyle(headerSubtitle_, theme::TextStyle::bodySmall);
    // Long titles are cut rather than widening the window.
    headerTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerSubtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(headerTitle_);
    titles->addWidget(headerSubtitle_);
    titles->addStretch();
    headerRow->addLayout(titles, 1);

    branchSelector_ = new BranchSelector(header_);
    branchSelector_->setObjectName(QStringLiteral("branchSelector"));
    branchSelector_->setFixedHeight(40);
    branchSelector_->setMinimumWidth(145);
    branchSelector_->setMaximumWidth(180);
    branchSelector_->setFont(theme::font(13, QFont::Bold));
    branchSelector_->setIconSize(QSize(18, 18));
    branchSelector_->setCursor(Qt::PointingHandCursor);
    // activated is emitted only when the user picks an entry, so setting the index in
    // updateBranchControls() does not switch the branch again. The branch id travels as item data
    // because names need not be unique.
    connect(branchSelector_, &QComboBox::activated, this,
            [this](int index) { switchBranch(branchSelector_->itemData(index).toString()); });
    headerRow->addWidget(branchSelector_);

    cloudPill_ = new QFrame(header_);
    cloudPill_->setObjectName(QStringLiteral("cloudPill"));
    cloudPill_->setFixedHeight(40);
    auto *pillRow = new QHBoxLayout(cloudPill_);
    pillRow->setContentsMargins(14, 0, 16, 0);
    pillRow->setSpacing(8);
    cloudPillIcon_ = new kit::PlainLabel(cloudPill_);
    cloudPillIcon_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    cloudPillText_ = new kit::PlainLabel(cloudPill_);
    cloudPillText_->setObjectName(QStringLiteral("cloudPillText"));
    cloudPillText_->setFont(theme::font(12.5, QFont::Bold));
    pillRow->addWidget(cloudPillIcon_);
    pillRow->addWidget(cloudPillText_);
    headerRow->addWidget(cloudPill_);

    accountButton_ = new ShellAccountButton(header_);
    accountButton_->setObjectName(QStringLiteral("accountButton"));
    connect(accountButton_, &QAbstractButton::clicked, this, [this] {
        // Built anew for each click, so it shows the present user and role. Without deletion on
        // close, each opened menu would stay behind as a child of the shell.
        QMenu *menu = buildAccountMenu(false);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Lines up the right edges, using the size hint because the menu has not been laid out
        // yet. For a button 150 wide and a menu 240 wide, x is -90, so the menu extends to the
        // left.
        menu->popup(accountButton_->mapToGlobal(
            QPoint(accountButton_->width() - menu->sizeHint().width(), accountButton_->height() + 4)));
    });
    headerRow->addWidget(accountButton_);
}

// Counterpart of buildDesktopChrome() for small widths. It has its own labels and buttons, which
// refresh() keeps filled even while the bar is hidden.
void AppShell::buildNarrowChrome() {
    narrowBar_ = new QWidget(this);
    narrowBar_->setObjectName(QStringLiteral("narrowBar"));
    narrowBar_->setAttribute(Qt::WA_StyledBackground);
    narrowBar_->setStyleSheet(
        QStringLiteral("#narrowBar { background: white; border-bottom: 1px solid %1; }").arg(theme::divider.name()));
    narrowBar_->setFixedHeight(60);
    auto *row = new QHBoxLayout(narrowBar_);
    row->setContentsMargins(8, 0, 12, 0);
    row->setSpacing(6);
    auto *menuButton = new QToolButton(narrowBar_);
    menuButton->setObjectName(QStringLiteral("menuButton"));
    menuButton->setIcon(appIcon(AppIcon::menu, theme::onSurface));
    menuButton->setIconSize(QSize(24, 24));
    menuButton->setFixedSize(44, 44);
    menuButton->setAutoRaise(true);
    menuButton->setCursor(Qt::PointingHandCursor);
    menuButton->setToolTip(QStringLiteral("Gezinme menüsünü aç"));
    connect(menuButton, &QToolButton::clicked, this, &AppShell::openNavigationPanel);
    row->addWidget(menuButton);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch();
    narrowTitle_ = new kit::PlainLabel(narrowBar_);
    narrowTitle_->setObjectName(QStringLiteral("narrowTitle"));
    narrowTitle_->setFont(theme::font(17, QFont::Bold));
    narrowSubtitle_ = new kit::PlainLabel(narrowBar_);
    narrowSubtitle_->setObjectName(QStringLiteral("narrowSubtitle"));
    theme::applyTextStyle(narrowSubtitle_, theme::TextStyle::bodySmall);
    narrowTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    narrowSubtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(narrowTitle_);
    titles->addWidget(narrowSubtitle_);
    titles->addStretch();
    row->addLayout(titles, 1);

    branchMenuButton_ = new QToolButton(narrowBar_);
    branchMenuButton_->setObjectName(QStringLiteral("branchMenuButton"));
    branchMenuButton_->setIcon(appIcon(AppIcon::storefront, theme::onSurface));
    branchMenuButton_->setIconSize(QSize(22, 22));
    branchMenuButton_->setFixedSize(40, 40);
    branchMenuButton_->setAutoRaise(true);
    branchMenuButton_->setCursor(Qt::PointingHandCursor);
    branchMenuButton_->setToolTip(QStringLiteral("Mağaza değiştir"));
    // Unlike the selector in the header, this menu is read from the store at each click, so it
    // needs no updating in between.
    connect(branchMenuButton_, &QToolButton::clicked, this, [this] {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const auto &branch : accessibleBranches(store_)) {
            QAction *action = menu->addAction(branch->name);
            action->setCheckable(true);
            action->setChecked(branch->id == store_.currentBranchId);
            // Copied for the handler, which runs long after the loop and its branch reference are
            // gone.
            const QString id = branch->id;
            connect(action, &QAction::triggered, this, [this, id] { switchBranch(id); });
        }
        menu->popup(branchMenuButton_->mapToGlobal(QPoint(0, branchMenuButton_->height())));
    });
    row->addWidget(branchMenuButton_);

    narrowCloud_ = new kit::PlainLabel(narrowBar_);
    narrowCloud_->setObjectName(QStringLiteral("narrowCloud"));
    narrowCloud_->setFixedSize(36, 40);
    narrowCloud_->setAlignment(Qt::AlignCenter);
    row->addWidget(narrowCloud_);

    narrowAccount_ = new QToolButton(narrowBar_);
    narrowAccount_->setObjectName(QStringLiteral("narrowAccount"));
    narrowAccount_->setIconSize(QSize(34, 34));
    narrowAccount_->setFixedSize(42, 42);
    narrowAccount_->setAutoRaise(true);
    narrowAccount_->setCursor(Qt::PointingHandCursor);
    narrowAccount_->setToolTip(QStringLiteral("Hesap"));
    connect(narrowAccount_, &QToolButton::clicked, this, [this] {
        // The narrow form leaves out the identity block and the account deletion request, so only
        // the logout entry remains.
        QMenu *menu = buildAccountMenu(true);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(narrowAccount_->mapToGlobal(
            QPoint(narrowAccount_->width() - menu->sizeHint().width(), narrowAccount_->height())));
    });
    row->addWidget(narrowAccount_);
}

// The menu is a child of the shell, but the caller has to set deletion on close and pop it up;
// nothing here shows it.
QMenu *AppShell::buildAccountMenu(bool narrowLayout) {
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("accountMenu"));
    const auto user = store_.currentUser();
    const QString name = user ? user->name : QString();
    const QString role = user ? user->role : QString();
    if (!narrowLayout) {
        auto *identity = new QWidgetAction(menu);
        identity->setObjectName(QStringLiteral("accountIdentity"));
        auto *box = new kit::PlainLabel(menu);
        box->setTextFormat(Qt::RichText);
        // The label reads its text as rich text, so user data is escaped first. A name such as
        // "A<b" would otherwise be taken for markup and cut short.
        box->setText(QStringLiteral("<div style='font-weight:700; color:%1;'>%2</div>"
                                    "<div style='color:%3;'>@%4 · %5</div>")
                         .arg(theme::onSurface.name(), name.toHtmlEscaped(), theme::mutedText.name(),
                              (user ? user->username : QString()).toHtmlEscaped(), role.toHtmlEscaped()));
        box->setContentsMargins(14, 8, 24, 8);
        box->setStyleSheet(QStringLiteral("background: transparent;"));
        identity->setDefaultWidget(box);
        identity->setText(name);
        // Disabled so that the block only informs and cannot be triggered like a command.
        identity->setEnabled(false);
        menu->addAction(identity);
        menu->addSeparator();
        if (role != roles::owner) {
            QAction *deletion = menu->addAction(appIcon(AppIcon::manageAccounts, theme::onSurface),
                                                QStringLiteral("Kendi hesabımı silme talebi"));
            deletion->setObjectName(QStringLiteral("accountDeletion"));
            connect(deletion, &QAction::triggered, this, [this] { openStaffAccountDeletionDialog(store_, this); });
        }
    }
    QAction *logout = menu->addAction(appIcon(AppIcon::logout, theme::onSurface), QStringLiteral("Çıkış yap"));
    logout->setObjectName(QStringLiteral("logout"));
    connect(logout, &QAction::triggered, this, [this] { auto task = _requestLogout(); });
    return menu;
}

QWidget *AppShell::navigationPanel() const { return panel_; }

// Does nothing in the wide form, where the sidebar already offers the same destinations and
// refresh() closes the panel.
void AppShell::openNavigationPanel() {
    if (narrow_) panel_->open();
}

void AppShell::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Runs for each step of a resize by dragging. The comparisons of signature and destination id
    // keep pages and rows from being rebuilt each time.
    refresh();
}

// The single place that brings the whole view in line with the store and the width. It may be
// called at any time and as often as needed.
void AppShell::refresh() {
    // Showing or hiding the bars and making a page can cause a resize or a store signal that leads
    // back here. Such a nested call returns at once.
    if (refreshing_) return;
    QScopedValueRollback<bool> guard(refreshing_, true);
    const std::vector<NavEntry> visible = visibleDestinations();
    prompts_->schedule();
    // Only the shown position is limited; the chosen one is kept. With 7 chosen and five
    // destinations visible, 4 is shown, and once eight are visible again the view returns to 7.
    shownIndex_ = std::clamp(selectedIndex_, 0, int(visible.size()) - 1);

    // Two limits give three forms: the top bar below the first, the full sidebar from the second
    // on, and the compact sidebar in between.
    narrow_ = width() < kNarrowBelow;
    expanded_ = width() >= kExpandedFrom;
    sidebar_->setVisible(!narrow_);
    header_->setVisible(!narrow_);
    narrowBar_->setVisible(narrow_);
    if (!narrow_ && panel_->isVisible()) panel_->closeNow();

    const NavEntry &selected = visible[shownIndex_];
    // The comparison is by id, not by position, so a page keeps its state through refreshes and
    // when destinations before it appear or vanish. Choosing the destination already shown does
    // not make its page again either.
    if (selected.id != shownId_ || !page_) showPageOf(*areas_.destination(selected.id));

    // These follow showPageOf(), because the header and the narrow bar take their title from the
    // label it stores.
    updateSidebar(visible);
    updateHeader();
    updateNarrowBar();
    const auto user = store_.currentUser();
    panel_->setContent(visible, shownIndex_, user ? user->name : QString(), user ? user->role : QString(),
                       store_.customerProfileSector == CustomerProfileSector::veterinary);
}

void AppShell::showPageOf(const DestinationSpec &destination) {
    if (page_) {
        pageHost_->removeWidget(page_);
        page_->hide();
        // Not deleted at once, because a button on this very page may have asked for the change,
        // and its handler is still running.
        page_->deleteLater();
    }
    shownLabel_ = destination.label;
    shownId_ = destination.id;
    // The page host is the parent, so the current page is destroyed with the shell if it is never
    // replaced.
    page_ = destination.makePage(PageContext{store_, areas_}, pageHost_);
    page_->setProperty("destination", destination.label);
    pageHost_->addWidget(page_);
    pageHost_->setCurrentWidget(page_);
}

void AppShell::updateSidebar(const std::vector<NavEntry> &visible) {
    sidebar_->setFixedWidth(expanded_ ? 228 : 76);
    const bool veterinary = store_.customerProfileSector == CustomerProfileSector::veterinary;
    // Sums up what the rows depend on as one text. An expanded, non-veterinary sidebar with the
    // second of two rows chosen gives "1|0|1|A#3|B#" if A has the badge 3 and B has none. Anything
    // new that should redraw the rows has to be added here.
    QString signature = QStringLiteral("%1|%2|%3").arg(expanded_).arg(veterinary).arg(shownIndex_);
    for (std::size_t i = 0; i < visible.size(); ++i)
        signature += QLatin1Char('|') + visible[i].label + QLatin1Char('#') + visible[i].badge.value_or(QString());
    // Leaving early also keeps the scroll position and the hover state, which a rebuild would
    // lose.
    if (signature == sidebarSignature_) return;
    sidebarSignature_ = signature;

    // takeAt() hands over the layout item but not its widget, so both are disposed of. The rows
    // are deleted later, as one of them may be handling the click that led here, and hidden first
    // so that they do not show beside the new ones.
    while (QLayoutItem *item = sidebarRows_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The logout row sits in the outer column, not among the rows just removed. Its layout item
    // goes when the widget is deleted.
    if (sidebarLogout_) {
        sidebarLogout_->hide();
        sidebarLogout_->deleteLater();
    }
    // The brand: the whole mark when expanded, the logo box alone when compact.
    auto *brandRow = static_cast<QHBoxLayout *>(sidebar_->layout()->itemAt(0)->layout());
    while (brandRow->count() > 1) {
        QLayoutItem *item = brandRow->takeAt(1);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (expanded_) {
        sidebarBrand_->hide();
        brandRow->addWidget(new DesktopBrand(veterinary, sidebar_), 1);
        brandRow->setContentsMargins(18, 0, 14, 0);
    } else {
        sidebarBrand_->show();
        // The compact sidebar is 76 wide and the logo box 42, which leaves 34, or 17 on each side.
        brandRow->setContentsMargins(17, 0, 17, 0);
    }

    for (int i = 0; i < int(visible.size()); ++i) {
        const NavEntry &d = visible[i];
        // The compact sidebar never shows badges.
        auto *row = new NavRow(d.icon, d.label, expanded_ ? d.badge : std::nullopt, i == shownIndex_, !expanded_, true,
                               46, sidebar_);
        row->setObjectName(QStringLiteral("navRow"));
        // The captured position stays right for the life of the row, because a change in the
        // labels or their order alters the signature and replaces all rows.
        connect(row, &QAbstractButton::clicked, this, [this, i] { _selectDestination(i); });
        sidebarRows_->addWidget(row);
    }
    // Queued because the new rows have no geometry until the layout has run.
    QMetaObject::invokeMethod(this, &AppShell::revealSelectedSidebarRow, Qt::QueuedConnection);
    auto *logout =
        new NavRow(AppIcon::logout, QStringLiteral("Çıkış yap"), std::nullopt, false, !expanded_, true, 44, sidebar_);
    logout->setObjectName(QStringLiteral("sidebarLogout"));
    if (!expanded_) logout->setToolTip(QStringLiteral("Çıkış yap"));
    connect(logout, &QAbstractButton::clicked, this, [this] { auto task = _requestLogout(); });
    sidebar_->layout()->addWidget(logout);
    sidebarLogout_ = logout;
}

void AppShell::revealSelectedSidebarRow() {
    for (int i = 0; i < sidebarRows_->count(); ++i) {
        QWidget *row = sidebarRows_->itemAt(i)->widget();
        // With margins of 0 the list scrolls just far enough to show the row, and not at all if it
        // is already in view.
        if (row && row->property("selected").toBool()) sidebarScroll_->ensureWidgetVisible(row, 0, 0);
    }
}

// Brings both branch switches in line with the store. With fewer than two accessible branches
// there is nothing to choose, so both are hidden.
void AppShell::updateBranchControls() {
    const auto accessible = accessibleBranches(store_);
    const bool several = accessible.size() >= 2;
    branchSelector_->setVisible(several);
    branchMenuButton_->setVisible(several);
    QString signature;
    for (const auto &branch : accessible)
        signature += branch->id + QLatin1Char('\n') + branch->name + QLatin1Char('\n');
    // Clearing, filling and selecting below are not the user's doing, so the selector stays silent
    // until the end of this method.
    const QSignalBlocker blocker(branchSelector_);
    // The ids and names make up the signature, so a renamed branch also rebuilds the list, while a
    // change of the current branch alone does not.
    if (signature != branchSignature_) {
        branchSignature_ = signature;
        branchSelector_->clear();
        for (const auto &branch : accessible)
            branchSelector_->addItem(appIcon(AppIcon::storefront, theme::primary), branch->name, branch->id);
    }
    // Set even when the list is unchanged, since after a refused switch the box still shows the
    // entry the user picked.
    int shown = branchSelector_->findData(store_.currentBranchId);
    if (shown < 0) shown = accessible.empty() ? -1 : 0;
    branchSelector_->setCurrentIndex(shown);
    // The member is declared with a base type; the cast holds because buildDesktopChrome() always
    // creates a BranchSelector.
    static_cast<BranchSelector *>(branchSelector_)->updateToolTip();
}

void AppShell::updateHeader() {
    headerTitle_->setText(shownLabel_);
    const auto user = store_.currentUser();
    const QString role = user ? user->role : QString();
    QString subtitle = store_.customerProfileSector == CustomerProfileSector::veterinary
                           ? QStringLiteral("Ridudizud klinik yönetimi")
                           : QStringLiteral("Randevu ve işletme yönetimi");
    subtitle += QStringLiteral(" · ") + role;
    // The branch is named only when there is a choice, under the same condition that shows the
    // selector.
    if (accessibleBranches(store_).size() >= 2) subtitle += QStringLiteral(" · ") + currentBranchLabel(store_);
    headerSubtitle_->setText(subtitle);
    updateBranchControls();
    accountButton_->setUser(user ? user->name : QString(), role);
    updateCloudStatus();
}

// Called by updateHeader() and directly when the cloud status changes. It fills the pill of the
// header and the icon of the narrow bar alike, so the hidden one is right when the form changes.
void AppShell::updateCloudStatus() {
    const CloudStatusLook look = cloudStatusLook(store_);
    cloudPill_->setStyleSheet(
        QStringLiteral("#cloudPill { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(look.background.name(), look.border.name()));
    cloudPillIcon_->setPixmap(appIconPixmap(look.icon, look.colour, 17));
    cloudPillText_->setText(look.text);
    cloudPillText_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; border: none;").arg(look.colour.name()));
    narrowCloud_->setPixmap(appIconPixmap(look.icon, look.colour, 22));
    cloudPill_->setToolTip(store_.cloudMessage);
    narrowCloud_->setToolTip(store_.cloudMessage);
}

void AppShell::updateNarrowBar() {
    narrowTitle_->setText(shownLabel_);
    const auto user = store_.currentUser();
    QString subtitle = user ? user->role : QString();
    if (accessibleBranches(store_).size() >= 2) subtitle += QStringLiteral(" · ") + currentBranchLabel(store_);
    narrowSubtitle_->setText(subtitle);
    // Drawn at 34 pixels, the icon size the button was given, so it is not scaled.
    narrowAccount_->setIcon(QIcon(initialSquare(userInitial(user ? user->name : QString()), 34)));
}

// Nothing is redrawn here on success: onStateChanged() refreshes when it hears of a new current
// branch.
void AppShell::switchBranch(const QString &branchId) {
    const std::optional<QString> refusal = selectBranch(store_, branchId);
    if (refusal && isVisible()) {
        showSnackBar(this, *refusal);
        // The selector already shows the branch the user picked, so it is put back to the one
        // still in use.
        updateBranchControls();
    }
}

// Clears what lies over the shell before another destination is shown: first the routes, then
// visible windows whose parent belongs to this window. Other top-level windows stay open.
void AppShell::closeRoutesAbove() {
    PageRoute::popAll(this);
    QWidget *own = window();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == own || !w->isVisible() || !w->parentWidget() || w->parentWidget()->window() != own) continue;
        // Rejecting ends a dialog as cancelled, so code waiting for its result goes on as if the
        // user had dismissed it. Menus and other popups are simply closed.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }
}

// Takes an index into the visible destinations. What lies above is closed first, so that nothing
// opened from the old page stays over the new one.
void AppShell::_selectDestination(int position) {
    hideSnackBar(this);
    closeRoutesAbove();
    selectedIndex_ = position;
    refresh();
}

// Translates the id into its present position. If this user cannot see the destination, nothing
// happens and the current page stays.
void AppShell::_openDestination(DestinationId id) {
    const std::vector<NavEntry> visible = visibleDestinations();
    for (int position = 0; position < int(visible.size()); ++position)
        if (visible[position].id == id) return _selectDestination(position);
}

QCoro::Task<> AppShell::_requestLogout() {
    // The sidebar, the panel and both account menus all lead here, so a second request during the
    // first is ignored.
    if (logoutRunning_) co_return;
    // The shell may be destroyed at any co_await. The guard tells whether it still exists, and the
    // reference to the store is kept apart because store_ cannot be read through a deleted shell.
    QPointer<AppShell> self(this);
    AppStore &store = store_;
    logoutRunning_ = true;
    const std::optional<QString> unsent = co_await sendChangesBeforeLogout(store);
    // A failed run may have closed the session, and the shell with it.
    if (!self) co_return;
    // Asks only if something could not be sent and the session is still open. Otherwise the logout
    // goes ahead without a question.
    if (unsent && store.isAuthenticated()) {
        const bool leave = co_await kit::confirm(
            this, QStringLiteral("logoutUnsentChanges"), QStringLiteral("Gönderilmemiş değişiklikler var"),
            unsentChangesAtLogoutText(*unsent), QStringLiteral("Yine de çıkış yap"));
        // The shell can also go while the question is open. The flag then needs no reset, as it
        // went with the shell.
        if (!self) co_return;
        if (!leave) {
            // The user stays signed in, so the next request has to be let through.
            logoutRunning_ = false;
            co_return;
        }
    }
    // Reset before the last wait, because logging out may destroy the shell. From here on only the
    // local store reference is used and no member is touched.
    logoutRunning_ = false;
    co_await logout(store, true);
}
