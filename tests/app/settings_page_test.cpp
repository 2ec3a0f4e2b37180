/*
 * Works the settings page, the online booking page and the account deletion helpers as a user
 * would, finding widgets by object name and comparing both the shown text and the store. Dialogs
 * open asynchronously, so a test first arms whenShown with what to do in the dialog, then clicks
 * the opener, then runs events with eventually until the result is there. File dialogs and the
 * time picker are replaced through static hooks that outlive a test, so the fixture clears them.
 * Most tests share the fixture's store, with one branch and a signed-in owner.
 */
#include "modules/settings/settings_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/cloud/cloud_config.h"
#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "kit/page_kit.h"
#include "kit/theme_icons.h"
#include "modules/settings/account_deletion_card.h"
#include "modules/settings/online_booking_page.h"
#include "modules/settings/settings_card.h"
#include "support/test_environment.h"

using pickertest::openDialog;

namespace {

using P = UserPermission;

// Member order matters: the window is destroyed first, taking its pages with it, while the store
// they refer to still exists; the store in turn goes before the environment.
struct SettingsPages : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    QWidget window;

    void SetUp() override {
        // Starting from an empty list makes "branch-main" the branch at index 0, which the tests
        // below count on.
        store.branches.clear();
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        auto owner = accesstest::addUser(store, QStringLiteral("owner"), roles::owner);
        owner->permissions = AppStore::defaultPermissionsForRole(roles::owner);
        accesstest::signIn(store, QStringLiteral("owner"));
    }
    void TearDown() override {
        // The hooks may hold references to locals of a test body that has already returned, so
        // they go before any event runs again.
        settingsui::setFileDialogsForTesting({});
        OnlineBookingSettingsPage::setTimePickerForTesting({});
        // A dialog left open by a failed test is rejected here, so that it cannot be found by name
        // in the next one.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
        // A flow that closed its dialog still waits for the dialog's route to settle (a few hundred ms)
        // and then reads the store: it ends here, while the store and the page are alive.
        QDeadlineTimer pause(600);
        while (!pause.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
    }
    // The layout makes the page a child of the window, which then owns it. Call this once per
    // test: a widget takes only one layout, so a second page would not be placed.
    template <class Page>
    Page *open(Page *page, int width = 1100, int height = 900) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        settle();
        return page;
    }
    // Several rounds, because handling one event can post others, such as a rebuild that schedules
    // old widgets for deletion.
    static void settle(int rounds = 4) {
        for (int i = 0; i < rounds; ++i) {
            QApplication::processEvents();
            // processEvents alone does not carry out deleteLater when no event loop is running, so
            // widgets already replaced would still be found by name.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Waits (a little) for a condition that an asynchronous step makes true.
    static bool eventually(const std::function<bool()> &condition) {
        QDeadlineTimer deadline(20000);
        while (!condition() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The condition is asked once more, so one that became true in the last round still
        // counts. It can therefore run again after it has held and should have no side effects.
        return condition();
    }
    // Returns the first widget of that name that is not hidden within root, or null, so a null
    // result means "absent or hidden". The cast is unchecked: the caller must name the right type,
    // and must be sure the widget is there before using the result.
    template <class T = QWidget>
    T *part(QWidget *root, const char *name) const {
        for (QWidget *w : root->findChildren<QWidget *>(QLatin1String(name)))
            if (w->isVisibleTo(root)) return static_cast<T *>(w);
        return nullptr;
    }
    // Does nothing unless VORLA_SHOT_DIR names a folder, so ordinary runs write no pictures.
    static void shot(QWidget &widget, const QString &name) {
        const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        settle();
        widget.grab().save(QStringLiteral("%1/%2.png").arg(folder, name));
    }
    // Acts on the dialog once it shows (dialogs open after the step that asks for them has begun).
    static void whenShown(const QString &name, std::function<void(QWidget *)> act) {
        // The timer fires after this function has returned, so name and act are captured by value.
        // Whatever act itself refers to must stay alive until the dialog has been handled, which
        // is why callers wait afterwards.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, name, act] {
            if (QWidget *dialog = openDialog(name)) {
                // Stopped before act runs: act may process events itself, and a live timer would
                // then call it again for the same dialog.
                poll->stop();
                poll->deleteLater();
                act(dialog);
            }
        });
        poll->start();
    }
    // Looks only inside the fixture's window and gives an empty string when no message is visible,
    // so isEmpty() can serve as "nothing said yet".
    QString snack() const {
        for (auto *label : window.findChildren<QLabel *>(QStringLiteral("snackBar")))
            if (label->isVisible()) return label->text();
        return {};
    }
};

}  // namespace

// Which cards a user sees: the owner every one; a member of staff without staff management neither the
// branches nor the account deletion card.
TEST_F(SettingsPages, CardsFollowTheUsersRole) {
    auto *page = open(new SettingsPage(store));
    EXPECT_TRUE(part(page, "branchManagementCard"));
    EXPECT_TRUE(part(page, "accountDeletionCard"));
    EXPECT_TRUE(part(page, "onlineBookingEntry"));
    for (const char *always : {"cloudSyncCard", "backupCard", "updateCenterCard", "announcementsCard"})
        EXPECT_TRUE(part(page, always)) << always;
    EXPECT_TRUE(part(page, "updatesSignInHint"));
    EXPECT_TRUE(part(page, "announcementsSignInHint"));
    EXPECT_EQ(part<QLabel>(page, "onlineBookingSubtitle")->text(),
              QStringLiteral("Kapalı · web randevu sayfasını hazırlayın"));

    auto staff = accesstest::addUser(store, QStringLiteral("staff"), roles::staff);
    staff->permissions = {P::settingsView};
    // The user changes under a page that is already open; the cards must follow the notification,
    // without a new page.
    accesstest::signIn(store, QStringLiteral("staff"));
    store.notifyListeners();
    settle();
    EXPECT_FALSE(part(page, "branchManagementCard"));
    EXPECT_FALSE(part(page, "accountDeletionCard"));
    EXPECT_FALSE(part(page, "onlineBookingEntry"));
    EXPECT_TRUE(part(page, "cloudSyncCard"));

    // Staff management brings the branch card back but not the account deletion card, so that card
    // depends on more than this permission.
    staff->permissions = {P::settingsView, P::staffManage};
    store.notifyListeners();
    settle();
    EXPECT_TRUE(part(page, "branchManagementCard"));
    EXPECT_TRUE(part(page, "addBranch"));
    EXPECT_FALSE(part(page, "accountDeletionCard"));
}

// One dialog serves adding and editing. The new branch is refused twice before it is accepted, and
// then both branches are opened for editing by their position in the list.
TEST_F(SettingsPages, BranchesAreAddedAndEditedThroughTheDialog) {
    auto *page = open(new SettingsPage(store));
    // Arms the action, clicks the visible opener at the given index and waits until the dialog is
    // gone. The ASSERT leaves only this lambda, not the test.
    auto dialogTask = [&](std::function<void(QWidget *)> interact, const char *opener, int index = 0) {
        whenShown(QStringLiteral("branchDialog"), interact);
        QList<QAbstractButton *> buttons;
        for (auto *button : page->findChildren<QAbstractButton *>(QLatin1String(opener)))
            if (button->isVisibleTo(page)) buttons << button;
        ASSERT_GT(buttons.size(), index);
        buttons[index]->click();
        EXPECT_TRUE(eventually([] { return !openDialog(QStringLiteral("branchDialog")); }));
    };
    dialogTask(
        [&](QWidget *dialog) {
            // A new branch offers no active switch; it is simply created active, as checked after
            // the dialog closes.
            EXPECT_FALSE(part(dialog, "branchActive"));
            // One letter between spaces is three characters typed but only one of content, and is
            // refused as a missing name.
            part<QLineEdit>(dialog, "branchName")->setText(QStringLiteral(" K "));
            part<QPushButton>(dialog, "saveBranch")->click();
            EXPECT_EQ(part<QLabel>(dialog, "branchError")->text(), QStringLiteral("Mağaza adını girin."));
            // Differs from the existing "Merkez" only in case, and still counts as the same name.
            part<QLineEdit>(dialog, "branchName")->setText(QStringLiteral("merkez"));
            part<QPushButton>(dialog, "saveBranch")->click();
            EXPECT_EQ(part<QLabel>(dialog, "branchError")->text(), QStringLiteral("Bu mağaza adı zaten kullanılıyor."));
            // A refusal keeps the dialog open with the typed text, so the user can correct it.
            EXPECT_EQ(part<QLineEdit>(dialog, "branchName")->text(), QStringLiteral("merkez"));
            part<QLineEdit>(dialog, "branchName")->setText(QStringLiteral("Kuzey"));
            part<QPlainTextEdit>(dialog, "branchAddress")->setPlainText(QStringLiteral("Atatürk Cad. 5"));
            part<QPushButton>(dialog, "saveBranch")->click();
        },
        "addBranch");
    ASSERT_EQ(store.branches.size(), 2u);
    EXPECT_EQ(store.branches[1]->name, QStringLiteral("Kuzey"));
    EXPECT_TRUE(store.branches[1]->isActive);
    settle();
    QStringList subtitles;
    for (auto *label : page->findChildren<QLabel *>(QStringLiteral("branchSubtitle")))
        if (label->isVisibleTo(page)) subtitles << static_cast<kit::ElidedLabel *>(label)->fullText();
    // Without an address the subtitle is the status alone, with no leading separator; with one,
    // the address comes first.
    EXPECT_EQ(subtitles, (QStringList{QStringLiteral("Aktif"), QStringLiteral("Atatürk Cad. 5 · Aktif")}));

    // The default branch cannot be switched off; another one can.
    dialogTask(
        [&](QWidget *dialog) {
            EXPECT_FALSE(part<QCheckBox>(dialog, "branchActive")->isEnabled());
            part<QPushButton>(dialog, "cancelBranch")->click();
        },
        "editBranch", 0);
    dialogTask(
        [&](QWidget *dialog) {
            part<QCheckBox>(dialog, "branchActive")->setChecked(false);
            part<QPushButton>(dialog, "saveBranch")->click();
        },
        "editBranch", 1);
    EXPECT_FALSE(store.branches[1]->isActive);
}

// A refusal under the fields makes the dialog grow to it: no scroll bar comes, the fields stay where they were.
TEST_F(SettingsPages, DialogsGrowForTheirRefusalInsteadOfScrolling) {
    pickertest::ThemeScope look;
    // One row is one run: click opener, wait for dialog, type into field, press submit, expect
    // refusal in error. Object names are plain Latin-1; typed and refusal can hold Turkish letters
    // and are read as UTF-8.
    struct Case {
        const char *opener;
        const char *dialog;
        const char *field;
        const char *typed;
        const char *submit;
        const char *error;
        const char *refusal;
    };
    const Case cases[] = {
        {"addBranch", "branchDialog", "branchName", " A ", "saveBranch", "branchError", "Mağaza adını girin."},
        {"createDeletionRequest", "deletionRequestDialog", "deletionConfirmation", "sil", "submitDeletionRequest",
         "deletionConfirmationError", "Devam etmek için SİL yazın."},
    };
    auto *page = open(new SettingsPage(store), 1280, 880);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        ASSERT_TRUE(eventually([&] { return part(page, c.opener) && part(page, c.opener)->isEnabled(); }));
        // The expectations sit in a callback. Without this flag, a dialog that never opened would
        // let the test pass with none of them run.
        bool checked = false;
        whenShown(QString::fromLatin1(c.dialog), [&](QWidget *dialog) {
            settle();
            auto *field = part<QLineEdit>(dialog, c.field);
            auto *scroll = dialog->findChild<QScrollArea *>();
            // The field is measured inside the dialog but the button on the screen, so the button
            // has to stay under the pointer even if the dialog's own corner moves as it grows.
            const QRect before(field->mapTo(dialog, QPoint()), field->size());
            const QPoint button = part(dialog, c.submit)->mapToGlobal(QPoint());
            field->setText(QString::fromUtf8(c.typed));
            part<QPushButton>(dialog, c.submit)->click();
            settle();
            EXPECT_EQ(part<QLabel>(dialog, c.error)->text(), QString::fromUtf8(c.refusal));
            // A maximum of 0 means the content fits and there is nothing to scroll.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(QRect(field->mapTo(dialog, QPoint()), field->size()), before);
            EXPECT_EQ(part(dialog, c.submit)->mapToGlobal(QPoint()), button);
            const QWidget *error = part(dialog, c.error);
            // Maps the lower edge of the error label into the viewport: the refusal must be
            // visible down to its last line, not just present.
            EXPECT_LE(error->mapTo(scroll->viewport(), QPoint(0, error->height())).y(), scroll->viewport()->height());
            shot(*dialog, QStringLiteral("%1_refused").arg(QLatin1String(c.dialog)));
            checked = true;
            static_cast<QDialog *>(dialog)->reject();
        });
        static_cast<QAbstractButton *>(part(page, c.opener))->click();
        // The callback refers to checked and c, so this round of the loop may not end before it
        // has run.
        EXPECT_TRUE(eventually([&] { return checked; }));
        EXPECT_TRUE(eventually([&] { return !openDialog(QString::fromLatin1(c.dialog)); }));
    }
}

// The online booking entry leads with a globe; a branch's shop front is filled while it is active.
TEST_F(SettingsPages, IconsFollowTheirState) {
    // Icons are compared as images, pixel by pixel, so size and colour must match as well as the
    // shape.
    const auto drawn = [](const QLabel *label) { return label->pixmap().toImage(); };
    const auto icon = [](const QIcon &i, int size) { return i.pixmap(size, size).toImage(); };
    accesstest::addBranch(store, QStringLiteral("branch-old"), false)->name = QStringLiteral("Eski Şube");
    auto *page = open(new SettingsPage(store));
    EXPECT_EQ(drawn(part<QLabel>(page, "onlineBookingIcon")), icon(appIcon(AppIcon::globe, theme::primary), 26));
    QList<QImage> branches;
    for (auto *label : page->findChildren<QLabel *>(QStringLiteral("branchIcon"))) branches << drawn(label);
    ASSERT_EQ(branches.size(), 2);
    EXPECT_EQ(branches[0], icon(appIcon(AppIcon::storefrontFilled, theme::primary), 22));
    EXPECT_EQ(branches[1], icon(appIcon(AppIcon::storefront, theme::mutedText), 22));
    // Same colour, other shape: this proves that the filled and the outlined shop front really
    // differ, without which the first comparison would say little.
    EXPECT_NE(branches[0], icon(appIcon(AppIcon::storefront, theme::primary), 22));
}

TEST_F(SettingsPages, TheBackupCardDrivesTheStore) {
    auto *page = open(new SettingsPage(store));
    part<QCheckBox>(page, "automaticBackupSwitch")->setChecked(false);
    // The switch takes effect in the store asynchronously, so the value is waited for and not read
    // at once.
    EXPECT_TRUE(eventually([&] { return !store.automaticBackupEnabled; }));
    settle();
    auto *retention = part<QComboBox>(page, "backupRetention");
    ASSERT_TRUE(retention);
    retention->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the test sends it. Index 2 stands for 30 kept backups.
    Q_EMIT retention->activated(2);
    EXPECT_TRUE(eventually([&] { return store.automaticBackupRetention == 30; }));
    // Changing the retention must not switch automatic backups on again.
    EXPECT_FALSE(store.automaticBackupEnabled);
    settle();

    const QString target = QDir(env.root()).filePath(QStringLiteral("yedek.qzbackup"));
    QString suggested;
    // Stands in for the save dialog: it notes the path the page proposes and answers with the
    // test's own target.
    settingsui::setFileDialogsForTesting({.save = [&](const QString &path) -> std::optional<QString> {
                                              suggested = path;
                                              return target;
                                          },
                                          .open = {}});
    part<QPushButton>(page, "manualBackup")->click();
    // The file can exist before the message appears, so both are waited for.
    EXPECT_TRUE(eventually([&] { return QFile::exists(target) && !snack().isEmpty(); }));
    EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith(QStringLiteral("dorsa_salon_yedek_")));
    EXPECT_EQ(snack(), QStringLiteral("Yedek seçilen konuma kaydedildi: ") + target);
    EXPECT_EQ(store.lastBackupPath, target);
    settle();
    EXPECT_EQ(part<QLabel>(page, "lastBackupPath")->text(), QStringLiteral("Son yedek konumu: ") + target);

    // A bare state document is no backup: the store's refusal shows.
    const QString bare = QDir(env.root()).filePath(QStringLiteral("durum.json"));
    {
        QFile file(bare);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"customers":[]})");
    }
    settingsui::setFileDialogsForTesting(
        {.save = {}, .open = [&](const QString &, const QStringList &patterns) {
             // JSON files can be picked too, so the refusal of the bare document has to come from
             // checking its content, not from the file filter.
             EXPECT_EQ(patterns, (QStringList{QStringLiteral("*.qzbackup"), QStringLiteral("*.json")}));
             return std::optional<QString>(bare);
         }});
    // The confirmation comes before the file dialog, which is why its button says to choose a
    // file.
    whenShown(QStringLiteral("restoreConfirmDialog"), [](QWidget *confirm) {
        auto *yes = confirm->findChild<QPushButton *>(QStringLiteral("confirmYes"));
        ASSERT_TRUE(yes);
        EXPECT_EQ(yes->text(), QStringLiteral("Dosya seç"));
        yes->click();
    });
    part<QPushButton>(page, "restoreFromFile")->click();
    // The message of the manual backup may still be showing, so the wait is for this exact text
    // and not for any message.
    EXPECT_TRUE(eventually([&] {
        return snack() == QStringLiteral("Yedek dosyasının biçim veya bütünlük kontrolü başarısız.");
    })) << snack().toStdString();

    whenShown(QStringLiteral("automaticBackupsDialog"), [](QWidget *dialog) {
        // Either rows or the empty notice will do, so the test does not depend on whether an
        // automatic backup has been made by now.
        EXPECT_GE(dialog->findChildren<QWidget *>(QStringLiteral("automaticBackupRow")).size() +
                      dialog->findChildren<QWidget *>(QStringLiteral("noAutomaticBackups")).size(),
                  1);
        static_cast<QDialog *>(dialog)->reject();
    });
    part<QPushButton>(page, "showAutomaticBackups")->click();
    EXPECT_TRUE(eventually([] { return !openDialog(QStringLiteral("automaticBackupsDialog")); }));
}

// Without a cloud account the page shows the store's refusal above its cards, which still work: switching
// on saves first and stays off when the save is refused.
TEST_F(SettingsPages, TheOnlineBookingPageWithoutTheCloud) {
    auto service = std::make_shared<ServiceItem>();
    service->id = QStringLiteral("svc-1");
    service->name = QStringLiteral("Muayene");
    store.services.push_back(service);
    auto vet = accesstest::addStaff(store, QStringLiteral("staff-1"), {QStringLiteral("branch-main")});
    vet->name = QStringLiteral("Dr. Ada");
    // The vet can perform the service but is not yet open for online booking, which is what the
    // second refusal below is about.
    vet->serviceIds = {service->id};
    auto *page = open(new OnlineBookingSettingsPage(store));
    ASSERT_TRUE(eventually([&] { return !page->loading(); }));
    EXPECT_EQ(page->error(), QStringLiteral("Online randevu ayarları için bulut bağlantısı gereklidir."));
    EXPECT_TRUE(part(page, "bookingError"));

    part<QCheckBox>(page, "bookingShowPhone")->setChecked(true);
    settle();
    // Showing the phone without a number is refused with its own message, ahead of any complaint
    // about the connection.
    part<QPushButton>(page, "saveBookingSettings")->click();
    EXPECT_TRUE(eventually([&] {
        return page->error() == QStringLiteral("Telefonu müşteriye göstermek için işletme telefonunu girin.");
    }));
    part<QLineEdit>(page, "bookingPhone")->setText(QStringLiteral("0532 111 22 33"));

    part<QCheckBox>(page, "bookingServiceOnline")->setChecked(true);
    settle();
    // The service is online but nobody who performs it is, so switching on is refused and the
    // service is named.
    part<QCheckBox>(page, "bookingEnabled")->setChecked(true);
    EXPECT_TRUE(eventually([&] {
        // error() is empty while there is nothing to report, so it is tested before it is
        // dereferenced.
        return page->error() &&
               page->error()->startsWith(QStringLiteral("Şu hizmetler için uygun online personel yok: Muayene."));
    }));
    EXPECT_FALSE(page->values().enabled);
    // The checkbox was set by the test and must jump back, so that it does not show a state the
    // values do not have.
    EXPECT_FALSE(part<QCheckBox>(page, "bookingEnabled")->isChecked());

    // With the vet online the previous complaint is settled, and the next attempt gets as far as
    // needing the internet.
    part<QCheckBox>(page, "bookingStaffOnline")->setChecked(true);
    settle();
    EXPECT_TRUE(page->values().staffOnline.value(QStringLiteral("staff-1")));
    part<QCheckBox>(page, "bookingEnabled")->setChecked(true);
    EXPECT_TRUE(eventually([&] {
        return page->error() == QStringLiteral("Online randevu ayarları için internet bağlantısı gerekir.");
    })) << page->error().value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_FALSE(page->values().enabled);

    // Number fields keep their bounds without rewriting what was typed.
    auto *slot = part<QLineEdit>(page, "bookingSlotInterval");
    // Typed 500 gives the value 120, the upper bound, while the field goes on showing 500.
    slot->setText(QStringLiteral("500"));
    EXPECT_EQ(page->values().slotIntervalMinutes, 120);
    EXPECT_EQ(slot->text(), QStringLiteral("500"));
    // An empty field is no number, so the last value, 120, stays.
    slot->setText(QString());
    EXPECT_EQ(page->values().slotIntervalMinutes, 120);
    // The lower bound works the same way: 0 becomes 1.
    part<QLineEdit>(page, "bookingMaxAdvance")->setText(QStringLiteral("0"));
    EXPECT_EQ(page->values().maxAdvanceDays, 1);

    // The replacement ignores the time it is offered and always picks 08:30.
    OnlineBookingSettingsPage::setTimePickerForTesting([](BookingTimeOfDay) { return BookingTimeOfDay{8, 30}; });
    page->findChildren<QCheckBox *>(QStringLiteral("bookingDayOpen")).value(0)->setChecked(true);
    settle();
    part<QPushButton>(page, "bookingOpensAt")->click();
    // The first day's box belongs to key 1 of opensAt; the days are not counted from 0.
    EXPECT_TRUE(eventually([&] { return page->values().opensAt.value(1) == BookingTimeOfDay{8, 30}; }));
    settle();
    EXPECT_EQ(part<QPushButton>(page, "bookingOpensAt")->text(), QStringLiteral("08:30"));
}

// The booking link needs the booking host of the build: without one the page says so and offers nothing to copy,
// and the address field has no "/" standing for a host.
TEST_F(SettingsPages, WithoutABookingHostThePageOffersNoLink) {
    for (const QString &host : {QString(), QStringLiteral("randevu.example.com")}) {
        // The host belongs to the store's configuration, so each round needs its own store, and
        // the page stands outside the fixture's window.
        AppStore hosted(CloudConfig{{}, {}, {}, host});
        auto *page = new OnlineBookingSettingsPage(hosted);
        page->resize(1100, 900);
        page->show();
        ASSERT_TRUE(eventually([&] { return !page->loading(); }));
        settle();
        auto *prefix = part<QLabel>(page, "bookingSlugPrefix");
        // A missing label and an empty one count the same here; with a host, the prefix is the
        // host followed by a slash.
        EXPECT_EQ(prefix ? prefix->text() : QString(), host.isEmpty() ? QString() : host + QLatin1Char('/'));
        // Holds in both rounds: a configured host alone does not bring the copy button.
        EXPECT_EQ(part(page, "copyBookingLink"), nullptr);
        auto *notice = part<QLabel>(page, "bookingLinkUnavailable");
        EXPECT_EQ(notice != nullptr, host.isEmpty()) << host.toStdString();
        if (notice) {
            EXPECT_EQ(notice->text(), QStringLiteral("Online randevu sayfasının adresi bu sürümde tanımlı değil; "
                                                     "paylaşılacak randevu bağlantısı gösterilemiyor."));
        }
        // The page refers to the store of this round, so it has to go before that store does.
        delete page;
    }
}

TEST(AccountDeletionTexts, AnswersDatesAndConfirmation) {
    using namespace accountdeletion;
    // An answer in the form of a one-row list is reduced to its row; a bare text or an empty
    // answer becomes an empty object, so callers get an object in these cases too.
    EXPECT_EQ(asMap(R"([{"exists":true}])"), R"({"exists":true})");
    EXPECT_EQ(asMap(R"("text")"), "{}");
    EXPECT_EQ(asMap(""), "{}");
    EXPECT_EQ(formatDate(QStringLiteral("2026-03-05T09:07:00Z")), QStringLiteral("05.03.2026 09:07"));
    // Text that is not a date gives a dash, as an empty value does, rather than an error or the
    // raw text.
    EXPECT_EQ(formatDate(QStringLiteral("yarın")), QStringLiteral("-"));
    EXPECT_EQ(formatDate({}), QStringLiteral("-"));
    // A status without a translation, such as "onHold", is shown as it came; only an empty one is
    // called unknown.
    for (const auto &[status, label] : std::vector<std::pair<const char *, const char *>>{{"pending", "Bekliyor"},
                                                                                          {"processing", "İşleniyor"},
                                                                                          {"completed", "Tamamlandı"},
                                                                                          {"cancelled", "İptal edildi"},
                                                                                          {"rejected", "Reddedildi"},
                                                                                          {"onHold", "onHold"},
                                                                                          {"", "Bilinmiyor"}})
        EXPECT_EQ(statusLabel(QString::fromUtf8(status)), QString::fromUtf8(label));
    // Surrounding white space and the case of the s and the l do not matter, but the dotted
    // capital İ must be typed: " sİl " becomes "SİL" once trimmed and uppercased.
    for (const char *typed : {"SİL", " sİl ", "SİL\n"})
        EXPECT_TRUE(confirmationPasses(QString::fromUtf8(typed))) << typed;
    // "sil" fails because its plain uppercase form is "SIL", with a dotless I; "SİLL" shows that
    // the whole word must match, not just its beginning.
    for (const char *typed : {"sil", "SIL", "", "SİLL"})
        EXPECT_FALSE(confirmationPasses(QString::fromUtf8(typed))) << typed;
}

TEST_F(SettingsPages, PagesAtThreeWidths) {
    // The test has no picture to compare with; its result is the files themselves, so without a
    // folder there is nothing to do.
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    accesstest::addBranch(store, QStringLiteral("branch-north"))->name = QStringLiteral("Kuzey Şube");
    store.branches.back()->address = QStringLiteral("Cumhuriyet Mah. 12");
    store.branches.back()->phone = QStringLiteral("0232 555 10 10");
    accesstest::addBranch(store, QStringLiteral("branch-old"), false)->name = QStringLiteral("Eski Şube");
    for (const char *name : {"Genel muayene", "Karma aşı", "Tırnak kesimi"}) {
        auto service = std::make_shared<ServiceItem>();
        // The name doubles as the id, so the vet's serviceIds further down can refer to "Genel
        // muayene" directly.
        service->id = QString::fromUtf8(name);
        service->name = QString::fromUtf8(name);
        store.services.push_back(service);
    }
    auto vet = accesstest::addStaff(store, QStringLiteral("vet"), {QStringLiteral("branch-main")});
    vet->name = QStringLiteral("Dr. Ada Yılmaz");
    vet->title = QStringLiteral("Veteriner hekim");
    vet->serviceIds = {QStringLiteral("Genel muayene")};
    // Fixed values fill the backup card, so its pictures do not change with the day of the run.
    store.lastAutomaticBackupAt = LocalDateTime(2026, 3, 7, 3, 0);
    store.lastBackupPath = QStringLiteral("/home/klinik/Belgeler/dorsa_salon_yedek_20260307_030000.qzbackup");
    for (int width : {800, 1100, 1400}) {
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *settings = new SettingsPage(store);
        layout->addWidget(settings);
        // Much taller than a screen, to get the long page into one picture.
        frame.resize(width, 2600);
        frame.show();
        settle();
        shot(frame, QStringLiteral("settings_%1").arg(width));
        // Deleting the page also takes it out of the layout, so the booking page added next has
        // the frame to itself.
        delete settings;
        auto *booking = new OnlineBookingSettingsPage(store);
        layout->addWidget(booking);
        frame.resize(width, 3200);
        // Photographed only after loading has ended; otherwise the picture could show the waiting
        // state.
        ASSERT_TRUE(eventually([&] { return !booking->loading(); }));
        settle();
        shot(frame, QStringLiteral("online_booking_%1").arg(width));
        delete booking;
    }
}
