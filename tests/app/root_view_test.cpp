#include "app/root_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/app_shell.h"
#include "core/access_support.h"
#include "core/store/app_store.h"
#include "core/store/app_store_signin.h"
#include "modules/auth/login_page.h"
#include "shared/page_route.h"
#include "support/test_environment.h"

TEST(RootView, ShowsTheStartupScreenUntilTheStoreIsReadyThenTheLoginPage) {
    TestEnvironment env;
    RootView root;
    root.show();
    EXPECT_EQ(root.currentScreen()->objectName(), QStringLiteral("startupScreen"));
    const auto labels = root.currentScreen()->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("İşletme verileri güvenli biçimde hazırlanıyor…"));
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
    EXPECT_NE(qobject_cast<LoginPage *>(root.currentScreen()), nullptr);
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Vorla Ridudizud"));
    EXPECT_TRUE(QFile::exists(env.dataFolder() + QStringLiteral("/current_state.json")));
    // "Yardım" of the login page opens the help area's page over it.
    auto *help = root.currentScreen()->findChild<QPushButton *>(QStringLiteral("helpButton"));
    ASSERT_NE(help, nullptr);
    help->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return root.findChild<QWidget *>(QStringLiteral("helpPageScroll")) != nullptr; }, 3000));
}

TEST(RootView, AWindowCloseFirstClosesAnOpenDialog) {
    TestEnvironment env;
    RootView root;
    root.show();
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
    QDialog dialog(&root);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }, 2000));
    EXPECT_FALSE(root.close());  // the dialog closes, the window stays
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(root.isVisible());
    EXPECT_TRUE(root.close());
}

TEST(RootView, ShutDownWritesTheLastChangeBeforeItReturns) {
    TestEnvironment env;
    std::string latest;
    {
        RootView root;
        root.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
        root.store().seenAnnouncementIds.append(QStringLiteral("just-now"));
        root.store().notifyListeners();
        latest = root.store()._stateJson();
        root.shutDown();
    }
    QFile mirror(env.dataFolder() + QStringLiteral("/current_state.json"));
    ASSERT_TRUE(mirror.open(QIODevice::ReadOnly));
    EXPECT_EQ(mirror.readAll().toStdString(), latest);
}

TEST(RootView, SigningInShowsTheShellAndSigningOutAFreshLoginPage) {
    TestEnvironment env;
    RootView root;
    root.resize(1280, 800);
    root.show();
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
    QPointer<QWidget> firstLogin = root.currentScreen();
    ASSERT_NE(qobject_cast<LoginPage *>(firstLogin.data()), nullptr);

    AppStore &store = root.store();
    for (const auto &user : store.users) user->mustChangePassword = false;
    accesstest::signIn(store, QStringLiteral("user-owner"));
    store.notifyListeners();
    EXPECT_NE(qobject_cast<AppShell *>(root.currentScreen()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstLogin.isNull(); }, 2000));  // removed, not kept aside

    runTask(logout(store));
    auto *secondLogin = qobject_cast<LoginPage *>(root.currentScreen());
    ASSERT_NE(secondLogin, nullptr);
    EXPECT_FALSE(secondLogin->errorText().has_value());
    EXPECT_FALSE(secondLogin->isBusy());
}

TEST(RootView, AWindowCloseFirstPopsAPushedPage) {
    TestEnvironment env;
    RootView root;
    root.resize(1000, 700);
    root.show();
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
    PageRoute::push(&root, new QLabel(QStringLiteral("Sayfa")), QStringLiteral("Yardım"));
    ASSERT_EQ(PageRoute::openRoutes(&root).size(), 1);
    EXPECT_FALSE(root.close());
    EXPECT_TRUE(PageRoute::openRoutes(&root).isEmpty());
    EXPECT_TRUE(root.isVisible());
    EXPECT_TRUE(root.close());
}

TEST(RootView, TheSystemsCloseRequestWhileTheCustomerCardIsOpenClosesTheCardAndTheNextOneTheWindow) {
    TestEnvironment env;
    RootView root;
    root.resize(1280, 800);
    root.show();
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
    for (const auto &user : root.store().users) user->mustChangePassword = false;
    accesstest::signIn(root.store(), QStringLiteral("user-owner"));
    root.store().notifyListeners();
    auto *shell = qobject_cast<AppShell *>(root.currentScreen());
    ASSERT_NE(shell, nullptr);
    EXPECT_FALSE(root.takeCloseRequestWhileBlocked()) << "nothing blocks the window: Qt delivers the request itself";

    // The card, opened from a row of the customers page as a user opens it.
    shell->_openDestination(DestinationId::customers);
    QWidget *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : shell->findChildren<QWidget *>(QStringLiteral("customerRow")))
                if (w->isVisible()) row = w;
            return row != nullptr;
        },
        3000));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 20));
    QPointer<QWidget> card;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("customerProfileDialog") && w->isVisible()) card = w;
            return !card.isNull();
        },
        3000));
    // The card blocks the window: the window system's close request would be dropped by Qt.
    ASSERT_EQ(QApplication::activeModalWidget(), card.data());

    EXPECT_TRUE(root.takeCloseRequestWhileBlocked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull() || !card->isVisible(); }, 3000));
    EXPECT_TRUE(root.isVisible()) << "the program keeps running";
    EXPECT_EQ(root.currentScreen(), shell);

    EXPECT_FALSE(root.takeCloseRequestWhileBlocked());
    EXPECT_TRUE(root.close());
}
