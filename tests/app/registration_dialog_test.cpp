#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>

#include "core/account/cloud_accounts.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "modules/auth/business_registration_dialog.h"
#include "support/test_environment.h"

namespace {

using namespace std::chrono_literals;

// The members are filled by position in open, in this order and not in the order of the callback's
// parameters. Six of them are QString, so a swapped pair would still compile and only show up in
// the comparisons of the refusal test.
struct SignUpCall {
    QString businessName, city, email, ownerName, password, phone;
    CustomerProfileSector sector;
};

class RegistrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1280, 800);
        window.show();
    }

    void open() {
        // The parameters are taken by value, so the coroutine frame keeps its own copies across
        // the sleep. The captured this belongs to the lambda object and not to the frame, so that
        // object and the fixture must outlive a suspended call.
        auto registerBusiness = [this](QString businessName, QString city, CustomerProfileSector sector, QString email,
                                       QString ownerName, QString password,
                                       QString phone) -> QCoro::Task<std::optional<QString>> {
            calls.push_back({businessName, city, email, ownerName, password, phone, sector});
            // The pause keeps the call pending after the click has returned, which gives the tests
            // a busy dialog to look at. Without a suspension the answer would already be there
            // when the click ends.
            co_await QCoro::sleepFor(120ms);
            // Read after the sleep and not when the call starts, so a test has to have its answer
            // in place before the 120 ms are over.
            co_return answer;
        };
        dialog = new BusinessRegistrationDialog(registerBusiness, &window);
        dialog->open();
    }

    // QTest types ASCII only; the Turkish letters go in directly.
    static void type(QLineEdit *edit, const QString &text) { edit->setText(edit->text() + text); }

    // Gives null for a name the dialog does not have. The tests use the result unchecked, so a
    // renamed field ends in a crash and not in a failed expectation.
    QLineEdit *field(const char *name) const { return dialog->findChild<QLineEdit *>(QLatin1String(name)); }
    QLabel *errorBox() const { return dialog->findChild<QLabel *>(QStringLiteral("registrationError")); }
    QPushButton *submit() const { return dialog->findChild<QPushButton *>(QStringLiteral("registrationSubmit")); }

    // Leaves the terms box alone, so each test decides whether to tick it. The texts are appended
    // to what the fields hold: a second call would turn "parola123" into "parola123parola123".
    void fill(const QString &password, const QString &repeat) {
        // The outer blanks here and the capitals in the e-mail are deliberate: the refusal test
        // expects both to arrive unchanged, so trimming or lower-casing in the dialog would be
        // noticed.
        type(field("businessName"), QStringLiteral(" Pati Klinik "));
        type(field("ownerName"), QStringLiteral("Ayşe Yılmaz"));
        type(field("email"), QStringLiteral("Ayse@Pati.com"));
        type(field("phone"), QStringLiteral("0532 000 00 00"));
        type(field("city"), QStringLiteral("İzmir"));
        type(field("password"), password);
        type(field("passwordRepeat"), repeat);
    }

    // Declared first, so it is set up before the window and the dialog and torn down after them.
    TestEnvironment env;
    QWidget window;
    BusinessRegistrationDialog *dialog = nullptr;
    std::vector<SignUpCall> calls;
    // Stays empty unless a test sets it, and an empty answer is the successful one.
    std::optional<QString> answer;
};

// The passwords differ from the start, so two checks could fail on the first click. That the terms
// message appears proves the order; once the box is ticked, the same click gets as far as the
// passwords.
TEST_F(RegistrationDialogTest, ItsOwnChecksComeFirstTermsBeforePasswords) {
    open();
    fill(QStringLiteral("parola123"), QStringLiteral("parola124"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    EXPECT_EQ(errorBox()->text(), QStringLiteral("Kullanım koşulları ve gizlilik metnini onaylamalısınız."));
    EXPECT_TRUE(errorBox()->isVisible());

    dialog->findChild<QCheckBox *>(QStringLiteral("terms"))->setChecked(true);
    QTest::mouseClick(submit(), Qt::LeftButton);
    EXPECT_EQ(errorBox()->text(), QStringLiteral("Şifreler birbiriyle aynı değil."));
    EXPECT_TRUE(field("passwordRepeat")->property("error").toBool());
    // focusWidget of the dialog names the child that last asked for the focus, so this holds even
    // when the test window is not the active one.
    EXPECT_EQ(dialog->focusWidget(), field("passwordRepeat"));

    // Compared exactly as typed: a trailing blank makes them differ.
    field("passwordRepeat")->setText(QStringLiteral("parola123 "));
    QTest::keyClick(field("passwordRepeat"), Qt::Key_Return);
    EXPECT_EQ(errorBox()->text(), QStringLiteral("Şifreler birbiriyle aynı değil."));
    // Three attempts were made, two by click and one by Return, and none of them may have reached
    // the registration callback.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(RegistrationDialogTest, ARefusalIsShownAndTheFieldsKeepWhatWasTyped) {
    answer = QStringLiteral("Şehir bilgisini girin.");
    open();
    fill(QStringLiteral("parola123"), QStringLiteral("parola123"));
    dialog->findChild<QCheckBox *>(QStringLiteral("terms"))->setChecked(true);
    QTest::mouseClick(submit(), Qt::LeftButton);

    // Busy: everything is off, Escape does not close it, a second start is ignored.
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_EQ(submit()->text(), QStringLiteral("Hesap hazırlanıyor…"));
    for (const char *name : {"businessName", "ownerName", "email", "phone", "city", "password", "passwordRepeat"})
        EXPECT_FALSE(field(name)->isEnabled()) << name;
    EXPECT_FALSE(dialog->findChild<QCheckBox *>(QStringLiteral("terms"))->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("registrationCancel"))->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    // Calls the submit coroutine directly, since the disabled button can no longer start it. That
    // the second start did nothing shows below, where calls still holds one entry.
    auto again = dialog->_submit();

    // qWaitFor runs the event loop, and without it the sleep's timer would not fire. The 3000 ms
    // are only an upper limit; the wait ends as soon as the dialog is idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy(); }, 3000));
    ASSERT_EQ(calls.size(), 1u);
    const SignUpCall &call = calls.front();
    EXPECT_EQ(call.businessName, QStringLiteral(" Pati Klinik "));
    EXPECT_EQ(call.ownerName, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_EQ(call.email, QStringLiteral("Ayse@Pati.com"));
    EXPECT_EQ(call.phone, QStringLiteral("0532 000 00 00"));
    EXPECT_EQ(call.city, QStringLiteral("İzmir"));
    EXPECT_EQ(call.password, QStringLiteral("parola123"));
    EXPECT_EQ(call.sector, CustomerProfileSector::veterinary);

    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(errorBox()->text(), QStringLiteral("Şehir bilgisini girin."));
    EXPECT_EQ(field("city")->text(), QStringLiteral("İzmir"));
    EXPECT_TRUE(field("city")->isEnabled());
    // The field the refusal is about is marked and has the cursor; typing there clears the mark.
    EXPECT_TRUE(field("city")->property("error").toBool());
    // The counter-check: only the field the refusal concerns may be marked, not the whole form.
    EXPECT_FALSE(field("email")->property("error").toBool());
    EXPECT_EQ(dialog->focusWidget(), field("city"));
    QTest::keyClick(field("city"), Qt::Key_A);
    EXPECT_FALSE(field("city")->property("error").toBool());
}

TEST_F(RegistrationDialogTest, ARegistrationThatSignsTheOwnerInClosesWithTrue) {
    open();
    fill(QStringLiteral("parola123"), QStringLiteral("parola123"));
    dialog->findChild<QCheckBox *>(QStringLiteral("terms"))->setChecked(true);
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(RegistrationDialogTest, AWaitingConfirmationShowsTheMessageThenCloses) {
    // The part before the bar is a marker and the rest is the message. The note is expected to
    // show only "İşletme hesabınız oluşturuldu. …", without marker or bar.
    answer = QStringLiteral("KAYIT_TAMAMLANDI|İşletme hesabınız oluşturuldu. E-postanızı doğrulayıp giriş yapın.");
    open();
    fill(QStringLiteral("parola123"), QStringLiteral("parola123"));
    dialog->findChild<QCheckBox *>(QStringLiteral("terms"))->setChecked(true);
    QTest::mouseClick(submit(), Qt::LeftButton);
    QDialog *note = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on every turn, because the note does not exist until the answer has
            // arrived.
            note = dialog->findChild<QDialog *>(QStringLiteral("registrationCompleted"));
            return note && note->isVisible();
        },
        3000));
    EXPECT_EQ(note->windowTitle(), QStringLiteral("Kayıt tamamlandı"));
    EXPECT_EQ(note->findChild<QLabel *>(QStringLiteral("registrationMessage"))->text(),
              QStringLiteral("İşletme hesabınız oluşturuldu. E-postanızı doğrulayıp giriş yapın."));
    EXPECT_TRUE(dialog->isVisible());
    // Closing the note another way than "Tamam" has the same effect.
    note->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 3000));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(RegistrationDialogTest, PairsStandSideBySideFrom700PixelsAndStackBelow) {
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 1000));
    EXPECT_TRUE(dialog->isSideBySide());
    QApplication::processEvents();
    // Maps each field's corner into the dialog's coordinates, so fields that sit in different
    // inner containers can be compared.
    auto top = [&](const char *name) { return field(name)->mapTo(dialog, QPoint(0, 0)); };
    EXPECT_EQ(top("businessName").y(), top("ownerName").y());
    EXPECT_LT(top("businessName").x(), top("ownerName").x());

    // One pixel under the limit, so a comparison that is off by one fails here.
    window.resize(699, 800);
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isSideBySide());
    // The first round of events switches the arrangement; this one lets the layout move the fields
    // before their positions are read.
    QApplication::processEvents();
    EXPECT_LT(top("businessName").y(), top("ownerName").y());
    EXPECT_EQ(top("businessName").x(), top("ownerName").x());
    EXPECT_LT(top("password").y(), top("passwordRepeat").y());
}

TEST_F(RegistrationDialogTest, TheSectorIsFixedToTheClinic) {
    open();
    auto *sector = dialog->findChild<QComboBox *>(QStringLiteral("sector"));
    EXPECT_EQ(sector->count(), 1);
    EXPECT_EQ(sector->currentText(), QStringLiteral("Ridudizud"));
    EXPECT_FALSE(sector->isEnabled());
}

TEST_F(RegistrationDialogTest, WithTheStoreTheStoresAnswerIsShown) {
    AppStore store;
    // The expected text comes from a direct call with the values typed below, so the test does not
    // depend on its wording. Both sets of values must stay the same, or the two calls may be
    // refused for different reasons.
    const std::optional<QString> expected = runTask(registerCloudBusiness(
        store, QStringLiteral("P"), QStringLiteral("İzmir"), CustomerProfileSector::veterinary, QStringLiteral("a@b.c"),
        QStringLiteral("Ayşe Yılmaz"), QStringLiteral("parola123"), QStringLiteral("0532 000 00 00")));
    ASSERT_TRUE(expected.has_value());
    dialog = new BusinessRegistrationDialog(store, &window);
    dialog->open();
    type(field("businessName"), QStringLiteral("P"));
    type(field("ownerName"), QStringLiteral("Ayşe Yılmaz"));
    type(field("email"), QStringLiteral("a@b.c"));
    type(field("phone"), QStringLiteral("0532 000 00 00"));
    type(field("city"), QStringLiteral("İzmir"));
    type(field("password"), QStringLiteral("parola123"));
    type(field("passwordRepeat"), QStringLiteral("parola123"));
    dialog->findChild<QCheckBox *>(QStringLiteral("terms"))->setChecked(true);
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isBusy(); }, 3000));
    EXPECT_EQ(dialog->errorText(), expected);
}

}  // namespace

// The refusal grows the dialog: it grows upwards, so a second click on the same place hits the button again.
TEST_F(RegistrationDialogTest, ARefusalKeepsTheButtonUnderThePointer) {
    window.resize(1280, 1000);  // room for the whole form: the dialog grows
    open();
    // Gives layout and placement time to settle; a position taken too early would differ from the
    // later one for the wrong reason.
    QTest::qWait(20);
    const QPoint at = submit()->mapToGlobal(QPoint());
    const int height = dialog->height();
    // The form is still empty, so the dialog's own checks refuse it at once and no callback is
    // awaited.
    QTest::mouseClick(submit(), Qt::LeftButton);
    QTest::qWait(20);
    ASSERT_TRUE(errorBox()->isVisible());
    // Guards the next line: if the dialog had not grown, the button would have stayed in place
    // anyway.
    EXPECT_GT(dialog->height(), height);
    EXPECT_EQ(submit()->mapToGlobal(QPoint()), at);
}
