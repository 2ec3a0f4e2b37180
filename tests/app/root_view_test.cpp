/*
 * Runs the main window through its life: startup screen, login page, signed-in shell, sign-out,
 * close and shutdown. Each test makes its own environment and window, calls start and waits for
 * initializeCompleted before touching the store, since loading goes on in the event loop. Two
 * themes run through it: a close request first goes to whatever lies open over the window, and no
 * change may be missing from the state file after a sign-out or shutdown. For the second, the file
 * is read back and compared with the store or searched for the text. Helpers bring the window to
 * the signed-in shell or to an open customer card.
 */
#include "app/root_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/app_shell.h"
#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/account/cloud_signin.h"
#include "core/store/app_store.h"
#include "kit/page_route.h"
#include "modules/auth/login_page.h"
#include "modules/cash/cash_entry_dialogs.h"
#include "support/test_environment.h"

#if __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

TEST(RootView, ShowsTheStartupScreenUntilTheStoreIsReadyThenTheLoginPage) {
    TestEnvironment env;
    RootView root;
    root.show();
    // Before start is called, the window must already have something to show, and only the
    // progress text.
    EXPECT_EQ(root.currentScreen()->objectName(), QStringLiteral("startupScreen"));
    const auto labels = root.currentScreen()->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("İşletme verileri güvenli biçimde hazırlanıyor…"));
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
    EXPECT_NE(qobject_cast<LoginPage *>(root.currentScreen()), nullptr);
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Vorla Ridudizud"));
    // The file is expected after the first start although nobody has signed in or changed anything
    // yet.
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
    // Lives on the stack and is a child of root as well. It is declared after root and so
    // destroyed first; the other way round root would delete an object that is not on the heap.
    QDialog dialog(&root);
    dialog.setModal(true);
    // show and not exec, which would hold the test in its own loop until the dialog closed.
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
        // The list is changed directly, so notifyListeners has to follow to let the store know
        // there is something to save.
        root.store().seenAnnouncementIds.append(QStringLiteral("just-now"));
        root.store().notifyListeners();
        // Taken after the change and before the shutdown, so it is the state the file must hold.
        latest = root.store()._stateJson();
        // No wait comes before this call, so nothing has given a timed save the chance to write
        // the change first.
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
    // A QPointer turns null when its widget is deleted, which is how the test below can tell a
    // removed page from a hidden one.
    QPointer<QWidget> firstLogin = root.currentScreen();
    ASSERT_NE(qobject_cast<LoginPage *>(firstLogin.data()), nullptr);

    AppStore &store = root.store();
    // The shell is expected straight after the sign-in, so no user may still have to choose a new
    // password first.
    for (const auto &user : store.users) user->mustChangePassword = false;
    accesstest::signIn(store, QStringLiteral("user-owner"));
    store.notifyListeners();
    // The shell is built in the turn after the sign-in's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AppShell *>(root.currentScreen()) != nullptr; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstLogin.isNull(); }, 2000));  // removed, not kept aside

    // Runs the sign-out to its end, and the login page must be there by then: the next line does
    // not wait for it.
    runTask(logout(store));
    auto *secondLogin = qobject_cast<LoginPage *>(root.currentScreen());
    ASSERT_NE(secondLogin, nullptr);
    EXPECT_FALSE(secondLogin->errorText().has_value());
    EXPECT_FALSE(secondLogin->isBusy());
}

namespace {

// The window signed in as the owner, its shell shown; null when it is not.
AppShell *showSignedInShell(RootView &root) {
    root.resize(1280, 800);
    root.show();
    root.start();
    // Returns null instead of asserting, because the fatal assertions of GoogleTest work only in
    // functions without a return value. Callers have to check the result.
    if (!QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000)) return nullptr;
    for (const auto &user : root.store().users) user->mustChangePassword = false;
    accesstest::signIn(root.store(), QStringLiteral("user-owner"));
    root.store().notifyListeners();
    if (!QTest::qWaitFor([&] { return qobject_cast<AppShell *>(root.currentScreen()) != nullptr; }, 2000))
        return nullptr;
    return qobject_cast<AppShell *>(root.currentScreen());
}

}  // namespace

// A change typed while the sign-out's save is under way is on disk once the sign-out ends (no timed save comes
// after it), and the sign-out itself leaves nothing to save: the state on disk is the store's. The window shut
// down while the sign-out runs loses the change no more.
TEST(RootView, ASignOutFromTheSidebarEndsWithEveryChangeOnDisk) {
    for (const bool shutDownMeanwhile : {false, true}) {
        SCOPED_TRACE(shutDownMeanwhile ? "the window shut down while it runs" : "the sign-out runs to its end");
        TestEnvironment env;
        RootView root;
        ASSERT_NE(showSignedInShell(root), nullptr);
        AppStore &store = root.store();
        // Starts from a store at rest. A save left over from startup or sign-in could otherwise
        // write the change by chance and hide a sign-out that forgets it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.activeOperations() == 0 && !store.hasUnsavedChanges(); }, 5000));
        // Pushes the timed saves far beyond the length of the test, so whatever reaches the disk
        // was written by the sign-out or the shutdown.
        store.setTimerIntervalsForTesting(100000000, 100000000, 100000000);
        ASSERT_FALSE(store.customers.empty());
        // A shared pointer of its own keeps the record alive, whatever the sign-out does with the
        // list.
        const std::shared_ptr<Customer> customer = store.customers.front();

        auto *signOut = root.findChild<QAbstractButton *>(QStringLiteral("sidebarLogout"));
        ASSERT_NE(signOut, nullptr);
        signOut->click();
        // If the save were already finished here, the note below would be an ordinary change and
        // the test would miss its case.
        ASSERT_GT(store.activeOperations(), 0);  // its save is under way
        customer->notes = QStringLiteral("Çıkış yapılırken yazıldı");
        store.notifyListeners(StoreChange::record(Collection::customers, customer->id));
        signOut->click();  // a second press while it runs is taken by the first
        if (shutDownMeanwhile) {
            // No wait before or after: shutDown alone has to finish the running sign-out and write
            // the note.
            root.shutDown();
        } else {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !store.isAuthenticated() && store.activeOperations() == 0; }, 10000));
            EXPECT_NE(qobject_cast<LoginPage *>(root.currentScreen()), nullptr);
            EXPECT_FALSE(store.hasUnsavedChanges());
        }
        QFile mirror(env.dataFolder() + QStringLiteral("/current_state.json"));
        ASSERT_TRUE(mirror.open(QIODevice::ReadOnly));
        const QByteArray stored = mirror.readAll();
        EXPECT_TRUE(stored.contains(QStringLiteral("Çıkış yapılırken yazıldı").toUtf8()));
        // The whole file is compared, not just the note, so a change made by the sign-out itself
        // and left unsaved would be noticed too.
        EXPECT_EQ(stored.toStdString(), store._stateJson());
    }
}

// The cash editor tells the views of a new entry only once its dialog has gone; a window closed before then still
// writes the entry.
TEST(RootView, ACashEntrySavedJustBeforeTheWindowClosesIsOnDisk) {
    TestEnvironment env;
    RootView root;
    AppShell *shell = showSignedInShell(root);
    ASSERT_NE(shell, nullptr);
    AppStore &store = root.store();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.activeOperations() == 0 && !store.hasUnsavedChanges(); }, 5000));
    store.setTimerIntervalsForTesting(100000000, 100000000, 100000000);
    const QString text = QStringLiteral("Kapanıştan hemen önce");
    // The task is kept in a variable, because its result is asked for only after the window has
    // closed.
    QCoro::Task<bool> editor = showCashEntryEditor(shell, store, nullptr);
    QWidget *dialog = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dialog = pickertest::openDialog(QStringLiteral("cashEntryEditor"))); }, 3000));
    dialog->findChild<QLineEdit *>(QStringLiteral("entryDescription"))->setText(text);
    dialog->findChild<QLineEdit *>(QStringLiteral("entryAmount"))->setText(QStringLiteral("75"));
    // Nothing waits between this click and the close, so the editor's announcement is still to
    // come when the window goes.
    dialog->findChild<QPushButton *>(QStringLiteral("entrySave"))->click();
    EXPECT_TRUE(root.close());
    root.shutDown();
    // A Task can only be moved. It must still end with true, as the entry was saved before the
    // window closed.
    EXPECT_TRUE(runTask(std::move(editor)));  // its late announcement finds the store closed
    QFile mirror(env.dataFolder() + QStringLiteral("/current_state.json"));
    ASSERT_TRUE(mirror.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mirror.readAll().contains(text.toUtf8()));
}

TEST(RootView, AWindowCloseFirstPopsAPushedPage) {
    TestEnvironment env;
    RootView root;
    root.resize(1000, 700);
    root.show();
    root.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.initializeCompleted(); }, 5000));
    PageRoute::push(&root, new QLabel(QStringLiteral("Sayfa")), QStringLiteral("Yardım"));
    // Confirms that exactly one page is open, so the first close has one thing to remove and the
    // second reaches the window.
    ASSERT_EQ(PageRoute::openRoutes(&root).size(), 1);
    EXPECT_FALSE(root.close());
    EXPECT_TRUE(PageRoute::openRoutes(&root).isEmpty());
    EXPECT_TRUE(root.isVisible());
    EXPECT_TRUE(root.close());
}

namespace {

// The signed-in shell in the window with the customer card open over it, opened from a row of the customers page
// as a user opens it.
QPointer<QWidget> openCustomerCard(RootView &root) {
    AppShell *shell = showSignedInShell(root);
    if (!shell) return nullptr;
    shell->_openDestination(DestinationId::customers);
    QWidget *row = nullptr;
    // The page and its rows appear over several turns of the event loop, so the search is repeated
    // until a visible row turns up. When several are visible, the last one found is used.
    const bool listed = QTest::qWaitFor(
        [&] {
            for (QWidget *w : shell->findChildren<QWidget *>(QStringLiteral("customerRow")))
                if (w->isVisible()) row = w;
            return row != nullptr;
        },
        3000);
    if (!listed) return nullptr;
    // A point near the row's left edge; without it QTest would click the centre.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 20));
    QPointer<QWidget> card;
    const bool opened = QTest::qWaitFor(
        [&] {
            // The card is a top-level widget of its own, so it is searched for among the
            // application's windows and not inside the shell.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("customerProfileDialog") && w->isVisible()) card = w;
            return !card.isNull();
        },
        3000);
    return opened ? card : nullptr;
}

}  // namespace

TEST(RootView, TheSystemsCloseRequestWhileTheCustomerCardIsOpenClosesTheCardAndTheNextOneTheWindow) {
    TestEnvironment env;
    RootView root;
    const QPointer<QWidget> card = openCustomerCard(root);
    ASSERT_FALSE(card.isNull());
    auto *shell = qobject_cast<AppShell *>(root.currentScreen());
    // The card blocks the window: the window system's close request would be dropped by Qt.
    ASSERT_EQ(QApplication::activeModalWidget(), card.data());

    // Called directly in place of a request from the window system. True says that the request was
    // used up, here by closing the card.
    EXPECT_TRUE(root.takeCloseRequestWhileBlocked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull() || !card->isVisible(); }, 3000));
    EXPECT_TRUE(root.isVisible()) << "the program keeps running";
    // Closing the card must not sign the user out or rebuild the shell: it is the same object as
    // before.
    EXPECT_EQ(root.currentScreen(), shell);

    // With the card gone the call has to decline, or the window could no longer be closed by the
    // ordinary way tested next.
    EXPECT_FALSE(root.takeCloseRequestWhileBlocked()) << "nothing blocks the window: Qt delivers the request itself";
    EXPECT_TRUE(root.close());
}

#if __has_include(<xcb/xcb.h>)
// Under X11 only (xvfb-run with QT_QPA_PLATFORM=xcb): the title bar's close request as the window manager sends it.
TEST(RootView, UnderX11TheWindowManagersCloseRequestReachesTheWindowWhileTheCardBlocksIt) {
    // Null on any platform other than X11, so it is checked together with the platform name before
    // the connection is used.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !x11) GTEST_SKIP() << "needs an X11 display";
    TestEnvironment env;
    RootView root;
    const QPointer<QWidget> card = openCustomerCard(root);
    ASSERT_FALSE(card.isNull());
    xcb_connection_t *connection = x11->connection();
    // Asks the X server for the number behind a name. The 0 lets the server create the atom if it
    // does not exist yet. The reply is allocated by xcb and has to be freed here; without a reply
    // the result is XCB_ATOM_NONE.
    const auto atomNamed = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    // Sends what a window manager sends when the title bar's close button is pressed: a
    // WM_PROTOCOLS message with WM_DELETE_WINDOW as its first value and a timestamp as its second.
    const auto requestClose = [&] {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        // Tells the receiver to read the data as 32-bit values, which is how they are written
        // below.
        message.format = 32;
        message.window = xcb_window_t(root.winId());
        message.type = atomNamed("WM_PROTOCOLS");
        message.data.data32[0] = atomNamed("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the X server delivers the event to the client that created the
        // window, which is this program, so it comes back through Qt's normal event handling.
        xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        // xcb collects requests in a buffer; without the flush the message might not leave while
        // the test waits for its effect.
        xcb_flush(connection);
    };
    requestClose();
    EXPECT_TRUE(QTest::qWaitFor([&] { return card.isNull() || !card->isVisible(); }, 5000));
    EXPECT_TRUE(root.isVisible()) << "the program keeps running";
    // The same request again: with the card closed it now has to reach the window itself.
    requestClose();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root.isVisible(); }, 5000)) << "with nothing left to close, it ends";
}
#endif
