/*
 * Signs one device in to a fresh business, shows the main window and lets the poll timer run with
 * no edits made. Signal counters and remembered widgets then tell whether polling announced a
 * change or replaced anything on screen. The window is built before the counters are connected, so
 * the signals of the first sign-in and run are not counted.
 */
#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "app/app_shell.h"
#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/store/app_store.h"
#include "modules/dashboard/dashboard_page.h"

namespace {

// A connected session where nothing changes: the polls go on, yet no page is drawn again.
TEST(IdleSession, PollsWithNothingChangedRebuildNoPage) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    const QString email = registerBusiness(config);
    Device device(config);
    ASSERT_FALSE(runTask(loginCloudUser(*device, email, kPassword)).has_value());
    ASSERT_FALSE(runTask(device->syncCloud()).has_value());
    device.waitIdle();

    AppShell shell(*device);
    shell.resize(1280, 800);
    shell.show();
    QApplication::processEvents();
    auto *dashboard = qobject_cast<DashboardPage *>(shell.currentPage());
    ASSERT_TRUE(dashboard);
    // A QPointer turns null when its widget is deleted, so a rebuilt page shows up below as a
    // failed check instead of a dangling pointer.
    QPointer<QWidget> drawn = dashboard->findChild<QWidget *>(QStringLiteral("dashboardContent"));
    ASSERT_TRUE(drawn);
    QWidget *sidebarRow = shell.sidebar()->findChild<QWidget *>(QStringLiteral("navRow"));

    int stateChanges = 0;
    int statusChanges = 0;
    QObject::connect(&*device, &AppStore::stateChanged, [&](const StoreChange &) { ++stateChanges; });
    QObject::connect(&*device, &AppStore::cloudStatusChanged, [&] { ++statusChanges; });
    // The poll timer drives the runs; each run says "syncing" and then "ready".
    device->setTimerIntervalsForTesting(350, 100000000, 50);
    device->cloudEngine().startPolling();
    // Eight status changes at two a run make four polls. The deadline ends the loop if polling
    // stalls, and the count check then fails.
    QDeadlineTimer deadline(120000);
    while (statusChanges < 8 && !deadline.hasExpired()) turnEventLoop();
    device->cloudEngine().stopTimers();
    device.waitIdle();
    QApplication::processEvents();

    ASSERT_GE(statusChanges, 8);
    EXPECT_EQ(device->cloudPhase, CloudSyncPhase::ready) << device->cloudMessage.toStdString();
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(shell.currentPage(), dashboard);
    EXPECT_TRUE(drawn && drawn->isVisible());
    EXPECT_EQ(shell.sidebar()->findChild<QWidget *>(QStringLiteral("navRow")), sidebarRow);
    EXPECT_EQ(shell.cloudPillText()->text(), QStringLiteral("Senkronize"));
}

}  // namespace
