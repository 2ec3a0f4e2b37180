/*
 * Types and clicks in the login page's widgets while FakeBackend answers in place of the store.
 * The page gets callables that record what they were given and, for sign-in and reset, return a
 * preset answer after a short delay, which leaves time to check the busy state. The fixture owns
 * the store, the backend and the page; open() puts a new page on the same store and backend, so
 * one test can go through several pages. One test leaves the fake out and compares the page with
 * the store's own sign-in.
 */
#include "modules/auth/login_page.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <chrono>

#include "core/account/cloud_signin.h"
#include "core/store/app_store.h"
#include "kit/theme.h"
#include "support/test_environment.h"

namespace {

using namespace std::chrono_literals;

// Stand-ins for the store's sign-in and reset request: they answer after a short wait, like the backend.
struct FakeBackend {
    // Read each time the page asks, so a test can change it while a page is open.
    QString remembered;
    // Counts the calls that reached the backend, which shows whether a repeated press was
    // swallowed by the page.
    int signIns = 0;
    QString lastEmail;
    QString lastPassword;
    // No value means the sign-in went through; a text is the refusal the page has to show.
    std::optional<QString> signInAnswer;
    int resets = 0;
    QString lastResetEmail;
    // Same convention as signInAnswer: no value is success, a text is a refusal.
    std::optional<QString> resetAnswer;

    // The callables keep a pointer to this object, so it must stay in place and outlive the page
    // that uses them.
    LoginOperations operations() {
        LoginOperations ops;
        ops.rememberedEmail = [this] { return remembered; };
        // The parameters are taken by value so that they live in the coroutine across the wait.
        // The captured pointer lives in the lambda object instead and is used again after the
        // wait, so the stored callable must outlive a running call.
        ops.signIn = [this](QString email, QString password) -> QCoro::Task<std::optional<QString>> {
            // A QCoro task runs at once up to its first suspension, so the count and the texts are
            // already set when the click that started it returns.
            ++signIns;
            lastEmail = email;
            lastPassword = password;
            co_await QCoro::sleepFor(150ms);
            // Read after the wait, so the value that counts is the one set when the 150 ms are
            // over.
            co_return signInAnswer;
        };
        ops.sendPasswordReset = [this](QString email) -> QCoro::Task<std::optional<QString>> {
            ++resets;
            lastResetEmail = email;
            co_await QCoro::sleepFor(50ms);
            co_return resetAnswer;
        };
        return ops;
    }
};

class LoginPageTest : public ::testing::Test {
protected:
    // Replaces the page of an earlier call. The new page is built before the old one is destroyed,
    // and pointers to the old page's widgets are invalid afterwards.
    void open(int width = 1280, int height = 800) {
        page = std::make_unique<LoginPage>(store, backend.operations());
        page->resize(width, height);
        page->show();
    }
    template <class T>
    T *child(const char *name) const {
        // Searched anew on each call, so the result belongs to the current page. It is null when
        // no child has both this name and this type.
        return page->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *email() const { return child<QLineEdit>("loginEmail"); }
    QLineEdit *password() const { return child<QLineEdit>("loginPassword"); }
    QPushButton *signIn() const { return child<QPushButton>("signInButton"); }
    QLabel *errorBox() const { return child<QLabel>("errorBox"); }

    // The order of these members matters: they are destroyed from last to first, so the page goes
    // before the backend its callables point to and before the store it was built on.
    TestEnvironment env;
    AppStore store;
    FakeBackend backend;
    std::unique_ptr<LoginPage> page;
};

TEST_F(LoginPageTest, AFailedSignInShowsTheAnswerUntilTheNextAttemptStarts) {
    backend.signInAnswer = QStringLiteral("E-posta adresi veya şifre hatalı.");
    open();
    QTest::keyClicks(email(), QStringLiteral("  Ali@Klinik.com "));
    QTest::keyClicks(password(), QStringLiteral("parola 12"));
    QTest::mouseClick(signIn(), Qt::LeftButton);

    // While it runs: busy caption, button off, no error; the texts went out exactly as typed.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(signIn()->isEnabled());
    EXPECT_EQ(signIn()->text(), QStringLiteral("Doğrulanıyor…"));
    EXPECT_FALSE(errorBox()->isVisible());
    EXPECT_EQ(backend.lastEmail, QStringLiteral("  Ali@Klinik.com "));
    EXPECT_EQ(backend.lastPassword, QStringLiteral("parola 12"));

    // qWaitFor keeps the event loop turning, without which the fake's timer could not fire. The
    // limit of 3000 ms is far above its 150 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 3000));
    EXPECT_TRUE(errorBox()->isVisible());
    EXPECT_EQ(errorBox()->text(), QStringLiteral("E-posta adresi veya şifre hatalı."));
    EXPECT_EQ(signIn()->text(), QStringLiteral("Giriş yap"));
    EXPECT_TRUE(signIn()->isEnabled());

    QTest::mouseClick(signIn(), Qt::LeftButton);
    // The same refusal is still preset for this attempt, so a hidden box here means the old error
    // was cleared at the start, not by a good answer.
    EXPECT_FALSE(errorBox()->isVisible());
    EXPECT_EQ(signIn()->text(), QStringLiteral("Doğrulanıyor…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 3000));
    EXPECT_EQ(backend.signIns, 2);
}

TEST_F(LoginPageTest, TheDoneActionWhileASignInRunsStartsNoSecondOne) {
    open();
    QTest::keyClicks(email(), QStringLiteral("ali@klinik.com"));
    QTest::keyClicks(password(), QStringLiteral("parola123"));
    // Two Return presses and a click fall within one 150 ms wait. Only the first may reach the
    // backend, hence the count of 1 below.
    QTest::keyClick(password(), Qt::Key_Return);
    QTest::keyClick(password(), Qt::Key_Return);
    QTest::mouseClick(signIn(), Qt::LeftButton);
    // The fields stay editable meanwhile.
    EXPECT_TRUE(email()->isEnabled());
    EXPECT_TRUE(password()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 3000));
    EXPECT_EQ(backend.signIns, 1);
    EXPECT_FALSE(errorBox()->isVisible());  // no answer text: nothing to show
}

TEST_F(LoginPageTest, TheRememberedEmailFillsOnlyAnEmptyUntouchedField) {
    backend.remembered = QStringLiteral("sahip@klinik.com");
    open();
    EXPECT_EQ(email()->text(), QStringLiteral("sahip@klinik.com"));

    // Known only later, when the cloud start-up has read the metadata: the empty, untouched field is
    // filled (trimmed).
    backend.remembered.clear();
    open();
    EXPECT_TRUE(email()->text().isEmpty());
    backend.remembered = QStringLiteral(" sonra@klinik.com ");
    // Sets the status to the values it already has; the call serves only to make the page ask for
    // the remembered address again.
    store._setCloudStatus(store.cloudPhase, store.cloudMessage);
    EXPECT_EQ(email()->text(), QStringLiteral("sonra@klinik.com"));

    // A field the user typed in and emptied again is left alone.
    backend.remembered.clear();
    open();
    // After typing and deleting, the field is as empty as an untouched one. The text cannot tell
    // the two apart, so the page has to remember the edit, which emailEdited() reports.
    QTest::keyClicks(email(), QStringLiteral("x"));
    QTest::keyClick(email(), Qt::Key_Backspace);
    backend.remembered = QStringLiteral("sonra@klinik.com");
    store._setCloudStatus(store.cloudPhase, store.cloudMessage);
    EXPECT_TRUE(email()->text().isEmpty());
    EXPECT_TRUE(page->emailEdited());
}

TEST_F(LoginPageTest, TheEyeButtonShowsAndHidesThePassword) {
    open();
    // The action belongs to the password field, so it is looked up there.
    auto *eye = password()->findChild<QAction *>(QStringLiteral("passwordEye"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Şifreyi göster"));
    eye->trigger();
    EXPECT_EQ(password()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Şifreyi gizle"));
}

TEST_F(LoginPageTest, ForgotPasswordSendsTheTrimmedAddressAndLocksAfterSuccess) {
    open();
    QTest::keyClicks(email(), QStringLiteral("  ali@klinik.com  "));
    QTest::mouseClick(child<QPushButton>("forgotPassword"), Qt::LeftButton);
    QDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The assignment is deliberate: the pointer is refreshed on each poll and stays null
            // until the dialog exists, and the && keeps isVisible() from being called on null.
            return (dialog = page->findChild<QDialog *>(QStringLiteral("forgotPasswordDialog"))) && dialog->isVisible();
        },
        2000));
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("resetEmail"));
    auto *send = dialog->findChild<QPushButton *>(QStringLiteral("resetSend"));
    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("resetClose"));
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("resetError"));
    // The address typed in the login form is carried over without its two leading and two trailing
    // spaces.
    EXPECT_EQ(field->text(), QStringLiteral("ali@klinik.com"));
    EXPECT_EQ(close->text(), QStringLiteral("Vazgeç"));

    // A refusal: shown, the field stays editable for another try.
    backend.resetAnswer = QStringLiteral("Geçerli bir e-posta adresi girin.");
    QTest::mouseClick(send, Qt::LeftButton);
    // Checked while the fake is still in its 50 ms wait, when the request can be neither repeated
    // nor dismissed through the close button.
    EXPECT_EQ(send->text(), QStringLiteral("Gönderiliyor…"));
    EXPECT_FALSE(close->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 2000));
    EXPECT_EQ(error->text(), QStringLiteral("Geçerli bir e-posta adresi girin."));
    EXPECT_TRUE(field->isEnabled());

    // Without a text the next request succeeds, on the same dialog that has just shown a refusal.
    backend.resetAnswer.reset();
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return send->isHidden(); }, 2000));
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(close->text(), QStringLiteral("Kapat"));
    EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("successBox"))->isVisible());
    // One refused and one accepted request.
    EXPECT_EQ(backend.resets, 2);
    QTest::mouseClick(close, Qt::LeftButton);
    // The dialog is read right after the click, so closing it may not delete it on the spot.
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(LoginPageTest, TwoPanelsFrom850PixelsTheLargeLogoBelow) {
    struct Case {
        int width;
        bool twoPanel;
    };
    // 849 and 850 lie on either side of the switch; 600 and 1280 are well inside each layout.
    for (const Case c : {Case{849, false}, Case{850, true}, Case{600, false}, Case{1280, true}}) {
        open(c.width, 800);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(page->isTwoPanel(), c.twoPanel);
        EXPECT_EQ(child<QWidget>("loginIntro")->isVisible(), c.twoPanel);
        EXPECT_EQ(child<QLabel>("largeBrandMark")->isVisible(), !c.twoPanel);
        const QRect card = child<QWidget>("loginCard")->geometry();
        // The card is capped at 1120 px and stays at least 24 px from the left edge. At 1280 the
        // two margins would leave 1232, so the cap decides; at 600 they leave 552, so the margins
        // do.
        EXPECT_LE(card.width(), 1120);
        EXPECT_GE(card.left(), 24);
        if (c.twoPanel) {
            EXPECT_EQ(card.height(), 660);
        }
    }
}

TEST_F(LoginPageTest, TheNarrowCardHoldsTheWholeFormAndTakesTheWindowsWidth) {
    // The theme's card border stands around the form too: it must not leave the form a little short.
    const AppTheme look = buildAppTheme();
    for (const int width : {600, 700, 820, 849}) {
        SCOPED_TRACE(width);
        // Built here and not through open(), because the style sheet has to be in place before the
        // page is first shown.
        page = std::make_unique<LoginPage>(store, backend.operations());
        page->setStyleSheet(look.styleSheet);
        page->resize(width, 880);
        page->show();
        // One layout pass can post further layout events, so a second round lets the geometry
        // settle before it is measured.
        QApplication::processEvents();
        QApplication::processEvents();
        ASSERT_FALSE(page->isTwoPanel());
        const QRect card = child<QWidget>("loginCard")->geometry();
        // 24 px remain on each side: a 600 px window gives a card of 552, an 849 px one a card of
        // 801.
        EXPECT_EQ(card.width(), width - 48);
        auto *scroll = child<QScrollArea>("loginFormScroll");
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        // A maximum of 0 means the form fits the viewport. Visibility alone would not prove it,
        // since a bar can be switched off while the content is still too tall.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        // The wheel over the form moves nothing.
        QWheelEvent wheel(QPointF(20, 20), scroll->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        // The position is relative to the scroll area, so a form that had scrolled down would have
        // a negative y.
        EXPECT_EQ(child<QWidget>("loginForm")->mapTo(scroll, QPoint()).y(), 0);
    }
}

TEST_F(LoginPageTest, WithTheStoreTheStoresOwnRefusalIsShown) {
    // No backend call is made for a malformed address and a short password.
    const std::optional<QString> expected =
        runTask(loginCloudUser(store, QStringLiteral("ali"), QStringLiteral("kisa")));
    // The text is dereferenced further down, so the test stops here if the store accepted the
    // input.
    ASSERT_TRUE(expected.has_value());
    // Built without operations, so this page signs in through the store and the fake is not
    // involved.
    LoginPage real(store);
    real.resize(1000, 760);
    real.show();
    QTest::keyClicks(real.findChild<QLineEdit *>(QStringLiteral("loginEmail")), QStringLiteral("ali"));
    QTest::keyClicks(real.findChild<QLineEdit *>(QStringLiteral("loginPassword")), QStringLiteral("kisa"));
    QTest::mouseClick(real.findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !real.isBusy(); }, 3000));
    EXPECT_EQ(real.errorText(), expected);
    EXPECT_EQ(real.findChild<QLabel *>(QStringLiteral("errorBox"))->text(), *expected);
    // The address is what is wrong here: it is marked and has the cursor.
    auto *address = real.findChild<QLineEdit *>(QStringLiteral("loginEmail"));
    EXPECT_TRUE(address->property("error").toBool());
    EXPECT_FALSE(real.findChild<QLineEdit *>(QStringLiteral("loginPassword"))->property("error").toBool());
    // focusWidget() names the page's focused child even when the window is not the active one,
    // which hasFocus() would require.
    EXPECT_EQ(real.focusWidget(), address);
}

// The page that replaces a session the store ended says why, with the last address filled in.
TEST_F(LoginPageTest, AfterTheStoreEndedTheSessionTheReasonIsShown) {
    const QString offline =
        QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek.");
    // The status is set before the page exists, so the page has to pick the reason up from the
    // store and cannot rely on a later change.
    store._setCloudStatus(CloudSyncPhase::error, offline);
    backend.remembered = QStringLiteral("ali@klinik.com");
    open();
    QApplication::processEvents();
    EXPECT_EQ(page->errorText(), offline);
    EXPECT_TRUE(errorBox()->isVisible());
    EXPECT_EQ(errorBox()->text(), offline);
    EXPECT_EQ(email()->text(), QStringLiteral("ali@klinik.com"));
}

}  // namespace
