#include "app/app_shell.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/shell_navigation.h"
#include "app/shell_prompts.h"
#include "core/access_support.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_users.h"
#include "core/store/veterinary_agenda_index.h"
#include "kit/theme.h"
#include "support/test_environment.h"

namespace {

const QStringList kAllLabels{QStringLiteral("Ana Sayfa"),
                             QStringLiteral("Randevular"),
                             QStringLiteral("Adisyonlar"),
                             QStringLiteral("Ridudizud Ajanda"),
                             QStringLiteral("Klinik İstatistikler"),
                             QStringLiteral("Müşteriler"),
                             QStringLiteral("Hizmetler"),
                             QStringLiteral("Müşteri İlişkileri"),
                             QStringLiteral("Personel"),
                             QStringLiteral("Stok"),
                             QStringLiteral("Maliyet"),
                             QStringLiteral("Toptancılar"),
                             QStringLiteral("Kasa"),
                             QStringLiteral("Bankalar"),
                             QStringLiteral("Rapor"),
                             QStringLiteral("Kullanıcılar"),
                             QStringLiteral("Ayarlar"),
                             QStringLiteral("Yardım")};

// The sample clinic with its owner signed in; nobody has to change a password unless a test says so.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        store._seed();
        _ensureBranchFoundation(store);
        for (const auto &user : store.users) user->mustChangePassword = false;
        accesstest::signIn(store, QStringLiteral("user-owner"));
    }

    AppShell &open(int width = 1280, int height = 800) {
        shell = std::make_unique<AppShell>(store);
        shell->resize(width, height);
        shell->show();
        return *shell;
    }

    std::shared_ptr<AppUser> user(const QString &id) {
        for (const auto &u : store.users)
            if (u->id == id) return u;
        return nullptr;
    }

    TestEnvironment env;
    AppStore store;
    std::unique_ptr<AppShell> shell;
};

TEST_F(ShellTest, TheOwnerSeesAllEighteenDestinationsAndStartsOnTheFirst) {
    AppShell &s = open();
    EXPECT_EQ(s.visibleLabels(), kAllLabels);
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Ana Sayfa"));
    EXPECT_EQ(s.currentPage()->property("destination").toString(), QStringLiteral("Ana Sayfa"));
    EXPECT_EQ(s.findChild<QLabel *>(QStringLiteral("headerTitle"))->text(), QStringLiteral("Ana Sayfa"));
}

TEST_F(ShellTest, DestinationsFollowThePermissions) {
    struct Case {
        const char *name;
        UserPermissionSet permissions;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {"none", {}, {QStringLiteral("Yardım")}},
        {"stock and cash",
         {UserPermission::stockView, UserPermission::cashView},
         {QStringLiteral("Stok"), QStringLiteral("Kasa"), QStringLiteral("Bankalar"), QStringLiteral("Yardım")}},
        {"dashboard and reports",
         {UserPermission::dashboardView, UserPermission::reportsView},
         {QStringLiteral("Ana Sayfa"), QStringLiteral("Ridudizud Ajanda"), QStringLiteral("Klinik İstatistikler"),
          QStringLiteral("Rapor"), QStringLiteral("Yardım")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        accesstest::addUser(store, QStringLiteral("user-test"), roles::staff, c.permissions);
        accesstest::signIn(store, QStringLiteral("user-test"));
        AppShell &s = open();
        EXPECT_EQ(s.visibleLabels(), c.expected);
        // Without dashboardView the first visible destination is the one shown.
        EXPECT_EQ(s.selectedLabel(), c.expected.front());
        store.users.pop_back();
    }
}

TEST_F(ShellTest, OpenDestinationFindsOnlyVisibleDestinations) {
    const auto limited = accesstest::addUser(store, QStringLiteral("user-test"), roles::staff,
                                             {UserPermission::dashboardView, UserPermission::customersView});
    accesstest::signIn(store, QStringLiteral("user-test"));
    AppShell &s = open();
    s._openDestination(DestinationId::stock);
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Ana Sayfa"));
    s._openDestination(DestinationId::customers);
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Müşteriler"));
    EXPECT_EQ(s.currentPage()->property("destination").toString(), QStringLiteral("Müşteriler"));
}

TEST_F(ShellTest, TheSelectionIsAPositionThatFollowsTheList) {
    const UserPermissionSet three{UserPermission::customersView, UserPermission::staffView, UserPermission::stockView};
    const auto limited = accesstest::addUser(store, QStringLiteral("user-test"), roles::staff, three);
    accesstest::signIn(store, QStringLiteral("user-test"));
    AppShell &s = open();
    s._openDestination(DestinationId::staff);
    ASSERT_EQ(s.selectedIndex(), 1);

    // Taking away a destination before it: the same position now shows the next one.
    limited->permissions.erase(UserPermission::customersView);
    store.notifyViews();
    EXPECT_EQ(s.selectedIndex(), 1);
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Stok"));

    // Past the end: the last one shows, and the old position returns when the list grows back.
    limited->permissions = {};
    store.notifyViews();
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Yardım"));
    limited->permissions = three;
    store.notifyViews();
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Personel"));
}

TEST_F(ShellTest, BreakpointsNarrowBelow900ExpandedFrom1180) {
    struct Case {
        int width;
        bool narrow;
        bool expanded;
        int sidebarWidth;
    };
    AppShell &s = open();
    for (const Case c : {Case{899, true, false, 0}, Case{900, false, false, 76}, Case{1179, false, false, 76},
                         Case{1180, false, true, 228}}) {
        SCOPED_TRACE(c.width);
        s.resize(c.width, 800);
        QApplication::processEvents();
        EXPECT_EQ(s.isNarrow(), c.narrow);
        EXPECT_EQ(s.isSidebarExpanded(), c.expanded);
        EXPECT_EQ(s.narrowBar()->isVisible(), c.narrow);
        EXPECT_EQ(s.sidebar()->isVisible(), !c.narrow);
        EXPECT_EQ(s.header()->isVisible(), !c.narrow);
        if (!c.narrow) {
            EXPECT_EQ(s.sidebar()->width(), c.sidebarWidth);
        }
        // Compact rows carry the label as a tooltip instead of text beside the icon.
        const auto rows = s.sidebar()->findChildren<QAbstractButton *>(QStringLiteral("navRow"));
        if (!c.narrow) {
            int shown = 0;
            for (auto *row : rows)
                if (row->isVisible()) {
                    ++shown;
                    EXPECT_EQ(row->toolTip().isEmpty(), c.expanded);
                }
            EXPECT_EQ(shown, 18);
        }
    }
}

TEST_F(ShellTest, TheNavigationPanelOfTheNarrowLayoutSelectsAndCloses) {
    AppShell &s = open(700, 800);
    ASSERT_TRUE(s.isNarrow());
    s.openNavigationPanel();
    QWidget *panel = s.navigationPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 1000));
    const auto rows = panel->findChildren<QAbstractButton *>();
    QAbstractButton *customers = nullptr;
    for (auto *row : rows)
        if (row->text() == QStringLiteral("Müşteriler") && row->isVisible()) customers = row;
    ASSERT_NE(customers, nullptr);
    customers->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 2000));
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Müşteriler"));
    EXPECT_EQ(s.findChild<QLabel *>(QStringLiteral("narrowTitle"))->text(), QStringLiteral("Müşteriler"));
}

TEST_F(ShellTest, BranchControlsAppearWithASecondAccessibleBranch) {
    AppShell &s = open();
    const QString clinic = QStringLiteral("Ridudizud klinik yönetimi · İşletme sahibi");
    EXPECT_FALSE(s.branchSelector()->isVisible());
    EXPECT_EQ(s.headerSubtitle()->text(), clinic);

    accesstest::addBranch(store, QStringLiteral("Şube 2"));
    store.notifyViews();
    EXPECT_TRUE(s.branchSelector()->isVisible());
    EXPECT_EQ(s.branchSelector()->count(), 2);
    EXPECT_EQ(s.headerSubtitle()->text(), clinic + QStringLiteral(" · Ana Mağaza"));

    // A current branch that is not accessible: the first accessible one stands in.
    store.currentBranchId = QStringLiteral("branch-gone");
    store.notifyViews();
    EXPECT_EQ(s.branchSelector()->currentText(), QStringLiteral("Ana Mağaza"));
    EXPECT_EQ(AppShell::currentBranchLabel(store), QStringLiteral("Ana Mağaza"));

    // Choosing the other branch switches to it.
    s.branchSelector()->activated(1);
    EXPECT_EQ(store.currentBranchId, QStringLiteral("Şube 2"));
    EXPECT_EQ(s.headerSubtitle()->text(), clinic + QStringLiteral(" · Şube 2"));

    s.resize(800, 800);
    QApplication::processEvents();
    EXPECT_TRUE(s.branchMenuButton()->isVisible());
    EXPECT_EQ(s.narrowSubtitle()->text(), QStringLiteral("İşletme sahibi · Şube 2"));
}

TEST_F(ShellTest, TheChosenSidebarRowStaysInViewAt1400x900) {
    AppShell &s = open(1400, 900);
    QApplication::processEvents();
    for (const DestinationId id : {DestinationId::settings, DestinationId::help, DestinationId::dashboard}) {
        s._openDestination(id);
        QApplication::processEvents();
        QApplication::processEvents();
        QAbstractButton *selected = nullptr;
        for (auto *row : s.sidebar()->findChildren<QAbstractButton *>(QStringLiteral("navRow")))
            if (row->isVisible() && row->property("selected").toBool()) selected = row;
        ASSERT_TRUE(selected);
        SCOPED_TRACE(selected->text().toStdString());
        QWidget *viewport = selected->parentWidget()->parentWidget();
        const QRect shown(selected->mapTo(viewport, QPoint(0, 0)), selected->size());
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), viewport->height() - 1);
    }
    // Screenshots at the widths a review looks at, when a folder is named.
    const QString folder = qEnvironmentVariable("SHELL_SHOTS");
    if (folder.isEmpty()) return;
    const AppTheme look = buildAppTheme();
    s.setPalette(look.palette);
    s.setFont(look.font);
    s.setStyleSheet(look.styleSheet);
    for (const int width : {800, 1100, 1400}) {
        s.resize(width, 900);
        QApplication::processEvents();
        QApplication::processEvents();
        s.grab().save(QStringLiteral("%1/shell_%2.png").arg(folder).arg(width));
    }
}

TEST_F(ShellTest, ALongBranchNameEndsInAnEllipsisWithTheWholeNameAsTooltip) {
    const QString longName = QStringLiteral("Kadıköy Moda Caddesi Veteriner Polikliniği ve Pet Kuaförü");
    store.branches.front()->name = longName;
    accesstest::addBranch(store, QStringLiteral("Şube 2"));
    AppShell &s = open(1400, 900);
    QApplication::processEvents();
    auto *selector = dynamic_cast<BranchSelector *>(s.branchSelector());
    ASSERT_TRUE(selector);
    ASSERT_EQ(selector->currentText(), longName);
    EXPECT_TRUE(selector->shownText().endsWith(QChar(0x2026))) << selector->shownText().toStdString();
    EXPECT_EQ(selector->toolTip(), longName);

    selector->activated(1);
    EXPECT_EQ(selector->shownText(), QStringLiteral("Şube 2"));
    EXPECT_TRUE(selector->toolTip().isEmpty());
}

// The agenda's badge is counted once and kept over page changes: every change of what it counts, and a new day,
// shows in it at once.
TEST_F(ShellTest, TheAgendaBadgeFollowsWhatItCounts) {
    open();
    // The badge is read from the kept agenda, made in steps after a change: shown once they have run.
    auto shown = [&] {
        for (int turn = 0; turn < 10000 && !VeterinaryAgendaIndex::of(store).isReady(); ++turn)
            QApplication::processEvents();
        // Then the shell's refresh, and the shows its new rows posted.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
        for (auto *row : shell->sidebar()->findChildren<QAbstractButton *>(QStringLiteral("navRow")))
            if (!row->isHidden() && row->text() == QStringLiteral("Ridudizud Ajanda"))
                return row->property("badge").toString();
        return QStringLiteral("no row");
    };
    auto counted = [&] {
        const int count = veterinaryAgendaAttentionCount(store);
        return count > 0 ? QString::number(count) : QString();
    };
    const int before = veterinaryAgendaAttentionCount(store);
    EXPECT_EQ(shown(), counted());

    auto booked = std::make_shared<Appointment>(*store.appointments.front());
    booked->id = QStringLiteral("appointment-badge");
    booked->status = AppointmentStatus::pending;
    booked->startAt = LocalDateTime::now().dateOnly().addDays(1);
    auto announce = [&](Collection collection, const QString &id) {
        store.notifyListeners(StoreChange::record(collection, id));
    };
    store.appointments.push_back(booked);
    announce(Collection::appointments, booked->id);
    EXPECT_EQ(shown(), counted()) << "tomorrow's appointment is not counted today";
    EXPECT_EQ(veterinaryAgendaAttentionCount(store), before);

    booked->startAt = LocalDateTime::now().dateOnly();
    announce(Collection::appointments, booked->id);
    EXPECT_EQ(veterinaryAgendaAttentionCount(store), before + 1);
    EXPECT_EQ(shown(), counted()) << "moved to today";

    booked->status = AppointmentStatus::completed;
    announce(Collection::appointments, booked->id);
    EXPECT_EQ(veterinaryAgendaAttentionCount(store), before);
    EXPECT_EQ(shown(), counted()) << "completed";

    booked->status = AppointmentStatus::pending;
    booked->startAt = LocalDateTime::now().dateOnly().addDays(1);
    announce(Collection::appointments, booked->id);
    shell->_selectDestination(1);
    EXPECT_EQ(shown(), counted());
    // The next day: the appointment is due, though nothing changed.
    const std::int64_t tomorrow = platform::nowMicros() + 24LL * 3600 * 1000 * 1000;
    platform::setClockForTesting([tomorrow] { return tomorrow; });
    shell->_selectDestination(0);
    EXPECT_GT(veterinaryAgendaAttentionCount(store), 0);
    EXPECT_EQ(shown(), counted()) << "a new day";

    // Its owner gone, the appointment is nobody's item.
    const QString owner = booked->customerId;
    std::erase_if(store.customers, [&](const auto &customer) { return customer->id == owner; });
    announce(Collection::customers, owner);
    EXPECT_EQ(shown(), counted()) << "owner removed";
}

TEST_F(ShellTest, CloudStatusTextsAndColours) {
    struct Case {
        CloudSyncPhase phase;
        bool pending;
        const char *text;
        QColor colour;
    };
    const QColor red(0x9B, 0x3A, 0x2A), blue(0x31, 0x5E, 0x87), grey(0x66, 0x73, 0x7E);
    // The test store has no backend session, so "ready" is never connected here: grey.
    const std::vector<Case> cases{
        {CloudSyncPhase::unavailable, false, "Bulut kurulumu bekliyor", grey},
        {CloudSyncPhase::disconnected, false, "Bulut hesabı bağlı değil", grey},
        {CloudSyncPhase::ready, true, "Gönderim bekliyor", grey},
        {CloudSyncPhase::ready, false, "Senkronize", grey},
        {CloudSyncPhase::syncing, false, "Senkronize ediliyor", blue},
        {CloudSyncPhase::conflict, false, "Senkronizasyon çakışması", red},
        {CloudSyncPhase::error, true, "Senkronizasyon hatası", red},
    };
    AppShell &s = open();
    for (const Case &c : cases) {
        store.cloudPhase = c.phase;
        store.cloudChangesPending = c.pending;
        store.cloudMessage = QStringLiteral("İleti ") + QLatin1String(c.text);
        store.notifyViews();
        const CloudStatusLook look = AppShell::cloudStatusLook(store);
        EXPECT_EQ(look.text, QString::fromUtf8(c.text));
        EXPECT_EQ(look.colour, c.colour) << c.text;
        EXPECT_EQ(s.cloudPillText()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(s.cloudPill()->toolTip(), store.cloudMessage);
    }
}

TEST_F(ShellTest, TheAccountMenuOffersTheDeletionRequestToEveryRoleButTheOwner) {
    auto actionNames = [](QMenu *menu) {
        QStringList names;
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) names.append(a->objectName());
        delete menu;
        return names;
    };
    AppShell &s = open();
    EXPECT_EQ(actionNames(s.buildAccountMenu(false)),
              (QStringList{QStringLiteral("accountIdentity"), QStringLiteral("logout")}));
    EXPECT_EQ(actionNames(s.buildAccountMenu(true)), QStringList{QStringLiteral("logout")});

    accesstest::signIn(store, QStringLiteral("user-reception"));
    store.notifyViews();
    EXPECT_EQ(
        actionNames(s.buildAccountMenu(false)),
        (QStringList{QStringLiteral("accountIdentity"), QStringLiteral("accountDeletion"), QStringLiteral("logout")}));
    EXPECT_EQ(actionNames(s.buildAccountMenu(true)), QStringList{QStringLiteral("logout")});
}

TEST_F(ShellTest, TheInitialIgnoresTheLocale) {
    EXPECT_EQ(AppShell::userInitial(QStringLiteral("ismail")), QStringLiteral("I"));
    EXPECT_EQ(AppShell::userInitial(QStringLiteral("şule")), QStringLiteral("Ş"));
    EXPECT_EQ(AppShell::userInitial(QStringLiteral("Deniz")), QStringLiteral("D"));
}

TEST_F(ShellTest, ChoosingADestinationClosesADialogAboveTheShell) {
    AppShell &s = open();
    auto *dialog = new QDialog(&s);
    dialog->open();
    ASSERT_TRUE(dialog->isVisible());
    s._openDestination(DestinationId::stock);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(s.selectedLabel(), QStringLiteral("Stok"));
}

TEST_F(ShellTest, SignOutFromTheSidebarEndsTheSession) {
    AppShell &s = open();
    auto *logout = s.sidebar()->findChild<QAbstractButton *>(QStringLiteral("sidebarLogout"));
    ASSERT_NE(logout, nullptr);
    logout->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isAuthenticated(); }, 3000));
    EXPECT_TRUE(store.currentUserId.isEmpty());
}

// ---- Prompts after sign-in

class ShellPromptTest : public ShellTest {
protected:
    template <class T>
    T *waitForDialog(const char *name, int timeout = 3000) {
        T *found = nullptr;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (T *d : shell->findChildren<T *>(QLatin1String(name)))
                    if (d->isVisible()) found = d;
                return found != nullptr;
            },
            timeout));
        return found;
    }
    void announce(const QString &id, bool onLogin, const QString &severity = QStringLiteral("info")) {
        CloudAnnouncement a;
        a.id = id;
        a.title = QStringLiteral("Duyuru ") + id;
        a.message = QStringLiteral("Metin ") + id;
        a.severity = severity;
        a.showOnLogin = onLogin;
        store.announcements.push_back(a);
    }
};

TEST_F(ShellPromptTest, ATemporaryPasswordMustBeChangedBeforeAnyAnnouncement) {
    user(QStringLiteral("user-owner"))->mustChangePassword = true;
    announce(QStringLiteral("a1"), true);
    open();
    auto *dialog = waitForDialog<RequiredPasswordDialog>("requiredPasswordDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Geçici şifrenizi değiştirin"));
    EXPECT_FALSE(shell->prompts()->announcementPromptOpen());

    auto *current = dialog->findChild<QLineEdit *>(QStringLiteral("currentPassword"));
    auto *next = dialog->findChild<QLineEdit *>(QStringLiteral("newPassword"));
    auto *repeat = dialog->findChild<QLineEdit *>(QStringLiteral("repeatPassword"));
    auto *change = dialog->findChild<QPushButton *>(QStringLiteral("passwordChange"));
    QTest::keyClicks(current, QStringLiteral("yanlis"));
    QTest::keyClicks(next, QStringLiteral("yeni-sifre"));
    QTest::keyClicks(repeat, QStringLiteral("yeni-sifre"));
    QTest::mouseClick(change, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy(); }, 2000));
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("passwordError"));
    EXPECT_EQ(error->text(), QStringLiteral("Mevcut şifre hatalı."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(current->isEnabled());
    EXPECT_EQ(current->text(), QStringLiteral("yanlis"));
    // Escape does not end it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    current->setText(initialLocalPassword());
    QTest::mouseClick(change, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000));
    EXPECT_FALSE(user(QStringLiteral("user-owner"))->mustChangePassword);
    EXPECT_TRUE(_passwordMatches(*user(QStringLiteral("user-owner")), QStringLiteral("yeni-sifre")));

    // Then the announcement follows.
    auto *announcement = waitForDialog<AnnouncementDialog>("announcementDialog");
    ASSERT_NE(announcement, nullptr);
    EXPECT_EQ(announcement->windowTitle(), QStringLiteral("Duyuru a1"));
    EXPECT_FALSE(shell->prompts()->passwordPromptOpen());
}

TEST_F(ShellPromptTest, SigningOutFromThePasswordPromptLeavesThePasswordAsItWas) {
    const auto owner = user(QStringLiteral("user-owner"));
    owner->mustChangePassword = true;
    const QString hash = owner->passwordHash;
    open();
    auto *dialog = waitForDialog<RequiredPasswordDialog>("requiredPasswordDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("passwordSignOut")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.isAuthenticated(); }, 3000));
    EXPECT_EQ(owner->passwordHash, hash);
    EXPECT_TRUE(owner->mustChangePassword);
}

TEST_F(ShellPromptTest, LoginAnnouncementsComeOneAfterAnotherAndStaySeen) {
    announce(QStringLiteral("a1"), true, QStringLiteral("critical"));
    announce(QStringLiteral("quiet"), false);
    announce(QStringLiteral("a2"), true);
    announce(QStringLiteral("a3"), true, QStringLiteral("success"));
    open();
    const QStringList expected{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")};
    for (int i = 0; i < expected.size(); ++i) {
        auto *dialog = waitForDialog<AnnouncementDialog>("announcementDialog");
        ASSERT_NE(dialog, nullptr) << i;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Duyuru ") + expected[i]);
        if (i == 0) {
            EXPECT_EQ(dialog->property("accent").value<QColor>(), QColor(0xA4, 0x3D, 0x43));
        }
        // Closing it some other way than "Tamam" marks it seen too.
        if (i == 1)
            dialog->reject();
        else
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("announcementOk")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.seenAnnouncementIds.contains(expected[i]); }, 3000));
    }
    QTest::qWait(500);
    EXPECT_FALSE(shell->prompts()->announcementPromptOpen());
    EXPECT_EQ(store.seenAnnouncementIds, expected);

    // Another user signing in on this device sees none of them.
    shell.reset();
    accesstest::signIn(store, QStringLiteral("user-reception"));
    open();
    QTest::qWait(300);
    EXPECT_EQ(waitForDialog<AnnouncementDialog>("announcementDialog", 200), nullptr);
}

TEST(ShellPromptColours, SeverityChoosesTheColour) {
    EXPECT_EQ(ShellPrompts::announcementColour(QStringLiteral("warning")), QColor(0xA6, 0x6B, 0x00));
    EXPECT_EQ(ShellPrompts::announcementColour(QStringLiteral("critical")), QColor(0xA4, 0x3D, 0x43));
    EXPECT_EQ(ShellPrompts::announcementColour(QStringLiteral("success")), QColor(0x2F, 0x6E, 0x55));
    EXPECT_EQ(ShellPrompts::announcementColour(QStringLiteral("Critical")), QColor(0x31, 0x5B, 0x75));
    EXPECT_EQ(ShellPrompts::announcementColour(QString()), QColor(0x31, 0x5B, 0x75));
}

}  // namespace
