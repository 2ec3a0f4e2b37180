/*
 * Forces saves to fail and checks what the user is told: a bar in the shell, a snack bar on a page
 * covering the window, or a question at close. The hook that fails them reads a bool by reference,
 * so a test starts and ends the trouble by flipping that bool. Changes are made by appending to
 * seenAnnouncementIds and calling notifyListeners; the tests then run the event loop until the
 * outcome shows, because saves and retries happen on timers.
 */
#include "app/save_status_bar.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <system_error>

#include "app/app_shell.h"
#include "app/root_view.h"
#include "core/access_support.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/app_error.h"
#include "core/store/app_store.h"
#include "support/test_environment.h"

namespace {

// Every save fails at its mirror file with the system's "permission denied" while `failing` is set.
void failSaves(AppStore &store, const bool &failing) {
    // The hook keeps a reference to the caller's flag, so the flag must live longer than the last
    // save of the store.
    store._localDataService().setFaultHookForTesting([&failing](LocalDataService::SaveStage stage) {
        if (failing && stage == LocalDataService::SaveStage::duringTemporaryFile)
            throw AppError(QStringLiteral("current_state.json.tmp yazılamadı: ") +
                           QString::fromLocal8Bit(std::generic_category().message(EACCES).c_str()));
    });
}

}  // namespace

TEST(SaveStatusBar, TheShellShowsAFailingSaveUntilASaveSucceeds) {
    TestEnvironment env;
    bool failing = false;  // outlives the window, whose last save runs the hook
    RootView root;
    root.resize(1280, 800);
    root.show();
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 20000));
    AppStore &store = root.store();
    store.setTimerIntervalsForTesting(10, 3000, 3000);
    // A short retry interval, so that the recovery below can come from a retry well within its
    // wait.
    store.setSaveRetryIntervalForTesting(20);
    for (const auto &user : store.users) user->mustChangePassword = false;
    accesstest::signIn(store, QStringLiteral("user-owner"));
    store.notifyListeners();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AppShell *>(root.currentScreen()) != nullptr; }, 2000));
    auto *shell = qobject_cast<AppShell *>(root.currentScreen());
    ASSERT_NE(shell, nullptr);
    auto *bar = shell->findChild<SaveStatusBar *>();
    ASSERT_NE(bar, nullptr);
    // Pending changes are saved before the hook goes in, so a bar that shows later can only come
    // from the forced failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.hasUnsavedChanges(); }, 20000));
    EXPECT_FALSE(bar->isVisible());

    failing = true;
    failSaves(store, failing);
    store.seenAnnouncementIds.append(QStringLiteral("a-1"));
    store.notifyListeners();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 20000));
    EXPECT_EQ(bar->saveText(), SaveStatusBar::saveFailureMessage(QStringLiteral("Yazma izni yok")));
    // The equality above would still hold if saveFailureMessage dropped its reason; this line
    // rules that out.
    EXPECT_TRUE(bar->saveText().contains(QStringLiteral("Yazma izni yok")));

    failing = false;  // the retry gets through without another change
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 20000));
    EXPECT_TRUE(bar->saveText().isEmpty());

    // A failure that begins under a page laid over the whole window is told on that page.
    QDialog page(&root, Qt::Dialog | Qt::FramelessWindowHint);
    page.setGeometry(root.geometry());
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isVisible(); }, 5000));
    // The page is already visible at this point; the order matters, because the case is a failure
    // that begins underneath it.
    failing = true;
    store.seenAnnouncementIds.append(QStringLiteral("a-2"));
    store.notifyListeners();
    QLabel *snack = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Only a direct child counts: the message has to sit on the page itself, not in some
            // nested widget.
            snack = page.findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
            return snack && snack->isVisible();
        },
        20000));
    EXPECT_EQ(snack->text(), bar->saveText());
    failing = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 20000));
}

TEST(SaveStatusBar, TheUnreadableDataNoticeStaysUntilClosed) {
    TestEnvironment env;
    AppStore store;
    // The notice is in the store before the bar is built, so the bar must pick it up without any
    // change signal.
    store.unreadableDataNotice = QStringLiteral("Kayıtlı veriler okunamadı. Okunamayan verinin kopyası saklandı: /x");
    SaveStatusBar bar(store);
    bar.show();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.noticeText(), *store.unreadableDataNotice);
    EXPECT_TRUE(bar.saveText().isEmpty());
    auto *close = bar.findChild<QPushButton *>();
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(bar.isVisible());
    // Closing clears the notice in the store and does not merely hide the bar.
    EXPECT_FALSE(store.unreadableDataNotice.has_value());
}

TEST(SaveStatusBar, ClosingWithChangesThatCannotBeSavedAsksFirst) {
    TestEnvironment env;
    QStringList asked;
    bool answer = false;
    // The replacement is static and captures locals of this test, hence the reset at the end.
    RootView::setUnsavedCloseQuestionForTesting([&](QWidget *, const QString &reason) {
        asked.append(reason);
        return answer;
    });
    bool failing = false;  // outlives the window, whose last save runs the hook
    {
        RootView root;
        root.show();
        root.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 20000));
        AppStore &store = root.store();
        // With a minute between retries, no retry should step in between the closes below.
        store.setSaveRetryIntervalForTesting(60000);

        // A change that saves at close asks nothing.
        store.seenAnnouncementIds.append(QStringLiteral("a-1"));
        store.notifyListeners();
        failSaves(store, failing);
        EXPECT_TRUE(root.close());
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_FALSE(store.hasUnsavedChanges());

        root.show();
        failing = true;
        store.seenAnnouncementIds.append(QStringLiteral("a-2"));
        store.notifyListeners();
        EXPECT_FALSE(root.close());  // kept open
        EXPECT_EQ(asked, QStringList{QStringLiteral("Yazma izni yok")});
        EXPECT_TRUE(root.isVisible());

        answer = true;
        EXPECT_TRUE(root.close());
        // One question from the refused close and one from this accepted one; the first close
        // added none.
        EXPECT_EQ(asked.size(), 2);
        // Saving works again before the window is destroyed at the end of the block, since its
        // last save runs the hook.
        failing = false;
    }
    RootView::setUnsavedCloseQuestionForTesting({});
}

// A reason that ends in a full stop gets no second one, and a save that cannot succeed in this run
// promises no retry.
TEST(SaveStatusBar, TheMessageNeverPromisesWhatCannotHappen) {
    const QString retrying = SaveStatusBar::saveFailureMessage(QStringLiteral("Disk dolu."), true);
    EXPECT_FALSE(retrying.contains(QLatin1String(".."))) << retrying.toStdString();
    EXPECT_TRUE(retrying.contains(QLatin1String("yeniden deneniyor")));
    const QString stopped = SaveStatusBar::saveFailureMessage(QStringLiteral("Yerel veritabanı başlatılmadı."), false);
    EXPECT_FALSE(stopped.contains(QLatin1String(".."))) << stopped.toStdString();
    // The shorter word is searched for here, so no phrasing of a running retry gets past.
    EXPECT_FALSE(stopped.contains(QLatin1String("deneniyor")));
    EXPECT_TRUE(stopped.contains(QStringLiteral("yeniden açın")));
}
