/*
 * Drives the cloud synchronisation card through its real widgets and checks status texts,
 * visibility, confirmations and wrapping. The tests put the store into a state, through its phase,
 * pending flag or local metadata, and read the card's reaction from children found by object name.
 * Most build the environment, then the store, then a Shown window, so that the card is destroyed
 * before the store it was given. Clicks that start work are followed by a bounded wait, because
 * the answer may arrive later from the event loop. Pictures are written only when CLOUD_CARD_SHOTS
 * names a folder.
 */
#include "modules/settings/cloud_sync_card.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "core/cloud/cloud_sync_service.h"
#include "core/store/app_store.h"
#include "kit/theme.h"
#include "modules/settings/settings_area.h"
#include "shared/area_registry.h"
#include "support/test_environment.h"

namespace {

// An address and a key are enough for the card to offer its form; an empty CloudConfig gives the
// notice instead. The loopback address keeps requests on this machine.
CloudConfig configured() { return CloudConfig{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), {}, {}}; }

// A missing label reads as an empty string, so a comparison with an expected text fails instead of
// crashing. Hidden labels are found too: a matching text does not prove that it is on screen.
QString text(const QWidget &root, const char *name) {
    const auto *label = root.findChild<QLabel *>(QString::fromUtf8(name));
    return label ? label->text() : QString();
}

// The values come in the order in which findChildren meets the tiles, so the expected list breaks
// when tiles are reordered, not just when a value changes.
QStringList tileValues(const CloudSyncCard &card) {
    QStringList values;
    for (const QWidget *tile : card.findChildren<QWidget *>(QStringLiteral("cloudInfoTile")))
        values << tile->findChild<QLabel *>(QStringLiteral("cloudInfoValue"))->text();
    return values;
}

// The dialog is a window of its own, hence the search over the top-level widgets. The visibility
// check skips one that was closed but not yet deleted. Null means not open yet, which lets callers
// poll it.
QDialog *openDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("cloudConfirmDialog") && widget->isVisible())
            return static_cast<QDialog *>(widget);
    return nullptr;
}

// Saves the card when a folder for screenshots is named.
void shoot(QWidget &card, const char *name) {
    const QString folder = qEnvironmentVariable("CLOUD_CARD_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // The static initialiser applies the theme once per process, on the first picture. Runs
    // without a picture folder return before it.
    static const bool themed = [] {
        applyAppTheme(*qApp);
        return true;
    }();
    Q_UNUSED(themed);
    // The size is put back at the end, because the tests go on measuring and clicking the same
    // card after a picture.
    const QSize size = card.size();
    card.resize(1000, card.height());
    QApplication::processEvents();
    // Asked only after the card has its picture width: wrapped texts and buttons need a height
    // that depends on the width, and the plain size hint would not follow it.
    const int height =
        card.layout()->hasHeightForWidth() ? card.layout()->heightForWidth(card.width()) : card.sizeHint().height();
    card.resize(card.width(), height);
    QApplication::processEvents();
    card.grab().save(QDir(folder).filePath(QStringLiteral("cloud_card_%1.png").arg(QString::fromUtf8(name))));
    card.resize(size);
    QApplication::processEvents();
}

// Shows a card in a real window, since isVisible() is false for children of a window that was
// never shown. The window owns the card. No layout manages it, so tests may resize it freely; a
// width of 900 gives a window of 940 with 20 px on either side.
struct Shown {
    QWidget window;
    CloudSyncCard *card;
    Shown(AppStore &store, int width = 900) {
        window.resize(width + 40, 760);
        card = new CloudSyncCard(store, &window);
        card->setGeometry(20, 20, width, 700);
        window.show();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(CloudSyncCard, WithoutBackendSettingsOnlyTheStatusAndTheNoticeShow) {
    TestEnvironment env;
    AppStore store(CloudConfig{});
    Shown shown(store);
    EXPECT_EQ(text(*shown.card, "cloudStatusLabel"), QStringLiteral("Bulut kurulumu bekliyor"));
    EXPECT_TRUE(shown.card->findChild<QWidget *>(QStringLiteral("cloudNotConfigured"))->isVisible());
    // The controls exist but must be hidden. Going over all buttons and fields, not a list of
    // names, also covers controls added later.
    for (const QPushButton *button : shown.card->findChildren<QPushButton *>())
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    for (const QLineEdit *edit : shown.card->findChildren<QLineEdit *>()) EXPECT_FALSE(edit->isVisible());
    shoot(*shown.card, "unavailable");
}

// One card lives through all the phases, so this checks that it follows the store's changes, not
// just the state it was built with.
TEST(CloudSyncCard, StatusLabelFollowsThePhase) {
    TestEnvironment env;
    AppStore store(configured());
    Shown shown(store);
    const std::pair<CloudSyncPhase, const char *> cases[] = {
        {CloudSyncPhase::disconnected, "Bulut hesabı bağlı değil"},
        {CloudSyncPhase::ready, "Senkronize"},
        {CloudSyncPhase::syncing, "Senkronize ediliyor"},
        {CloudSyncPhase::conflict, "Senkronizasyon çakışması"},
        {CloudSyncPhase::error, "Senkronizasyon hatası"},
    };
    for (const auto &[phase, label] : cases) {
        store._setCloudStatus(phase, QStringLiteral("mesaj"));
        EXPECT_EQ(text(*shown.card, "cloudStatusLabel"), QString::fromUtf8(label));
        EXPECT_EQ(text(*shown.card, "cloudStatusMessage"), QStringLiteral("mesaj"));
    }
    // The flag is a plain field, so it is set before the status call that makes the card refresh.
    // The same phase, ready, read "Senkronize" in the loop above and now reads as waiting to send.
    store.cloudChangesPending = true;
    store._setCloudStatus(CloudSyncPhase::ready, QStringLiteral("mesaj"));
    EXPECT_EQ(text(*shown.card, "cloudStatusLabel"), QStringLiteral("Gönderim bekliyor"));
}

// Walks one card through both modes of the form. The order matters: the email typed while creating
// is still there when the connecting mode is tried.
TEST(CloudSyncCard, TheFormSwitchesBetweenCreatingAndConnectingAndShowsTheStoresAnswer) {
    TestEnvironment env;
    AppStore store(configured());
    store._setCloudStatus(CloudSyncPhase::disconnected,
                          QStringLiteral("Ayarlar bölümünden bulut hesabınızı bağlayın."));
    Shown shown(store);
    CloudSyncCard &card = *shown.card;
    auto *name = card.findChild<QLineEdit *>(QStringLiteral("cloudBusinessName"));
    auto *email = card.findChild<QLineEdit *>(QStringLiteral("cloudEmail"));
    auto *password = card.findChild<QLineEdit *>(QStringLiteral("cloudPassword"));
    auto *submit = card.findChild<QPushButton *>(QStringLiteral("cloudSubmit"));
    EXPECT_TRUE(card.createMode());
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(submit->text(), QStringLiteral("Bulut hesabı oluştur ve ilk veriyi yükle"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(card.findChild<QWidget *>(QStringLiteral("cloudConnectedPanel"))->isVisible());
    name->setText(QStringLiteral("Pati Kliniği"));
    email->setText(QStringLiteral("sahip@klinik.com"));
    shoot(card, "disconnected");

    // The store's refusal reaches the snack bar; the fields keep their texts.
    password->setText(QStringLiteral("kisa"));
    // The four characters of "kisa" fall short of the required eight, so the store refuses.
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 3000));
    // The snack bar is looked up from the window because it does not belong to the card.
    auto *snack = shown.window.findChild<QLabel *>(QStringLiteral("snackBar"));
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->text(), QStringLiteral("Bulut şifresi en az 8 karakter olmalıdır."));
    EXPECT_EQ(email->text(), QStringLiteral("sahip@klinik.com"));

    QTest::mouseClick(card.findChild<QPushButton *>(QStringLiteral("cloudConnectChip")), Qt::LeftButton);
    EXPECT_FALSE(card.createMode());
    EXPECT_FALSE(name->isVisible());
    EXPECT_EQ(submit->text(), QStringLiteral("Hesaba bağlan ve verileri indir"));
    // Only the password is emptied. The email stays filled, so this shows that one missing field
    // is enough for the refusal.
    password->clear();
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 3000));
    EXPECT_EQ(snack->text(), QStringLiteral("E-posta ve şifre zorunludur."));

    // The eye shows and hides the password.
    auto *eye = card.findChild<QAction *>(QStringLiteral("cloudPasswordEye"));
    // Each trigger flips the echo mode, so two of them must end where the field began, at
    // Password.
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST(CloudSyncCard, TheConnectedPanelShowsTheAccountAndAsksBeforeReplacingCopies) {
    TestEnvironment env;
    AppStore store(configured());
    // The first tile takes its business name from this local metadata; the dashes, the zero and
    // "Henüz yok" expected below are what the card shows for values not set here.
    store.cloudSyncService().localMeta.businessName = QStringLiteral("Pati Kliniği");
    store.cloudChangesPending = true;
    store._setCloudStatus(CloudSyncPhase::ready, QStringLiteral("Tüm kayıtlar güncel."));
    Shown shown(store);
    CloudSyncCard &card = *shown.card;
    // No account is signed in, so the connected state is forced. The card then shows its panel
    // while the store still has no session, which the last confirmation below relies on.
    card.setConnectedForTesting(true);
    QApplication::processEvents();
    EXPECT_FALSE(card.findChild<QWidget *>(QStringLiteral("cloudConnectionForm"))->isVisible());
    EXPECT_EQ(tileValues(card), (QStringList{QStringLiteral("Pati Kliniği"), QStringLiteral("—"), QStringLiteral("—"),
                                             QStringLiteral("0"), QStringLiteral("Henüz yok"),
                                             QStringLiteral("Gönderilecek değişiklik var")}));
    EXPECT_EQ(text(card, "cloudStatusLabel"), QStringLiteral("Gönderim bekliyor"));
    EXPECT_FALSE(card.findChild<QWidget *>(QStringLiteral("cloudConflictBox"))->isVisible());
    shoot(card, "ready");

    // Three tiles to a row from a panel 860 px wide on, one below.
    auto *panel = card.findChild<QWidget *>(QStringLiteral("cloudConnectedPanel"));
    // Tiles with the same y share a row. The position is read afresh on each call, since the
    // resizes below move the tiles.
    auto rowOf = [&](int i) { return card.findChildren<QWidget *>(QStringLiteral("cloudInfoTile"))[i]->y(); };
    // The breakpoint applies to the panel, not the card. Adding this difference to the card's
    // width gives the panel exactly 860 or 859 px, and the assertions after each resize confirm
    // it.
    const int chrome = card.width() - panel->width();  // the card's margins and border
    card.resize(860 + chrome, 700);
    QApplication::processEvents();
    ASSERT_EQ(panel->width(), 860);
    EXPECT_EQ(rowOf(0), rowOf(2));
    EXPECT_NE(rowOf(2), rowOf(3));
    card.resize(859 + chrome, 900);
    QApplication::processEvents();
    ASSERT_EQ(panel->width(), 859);
    EXPECT_NE(rowOf(0), rowOf(1));
    // In the single column a tile fills the whole panel width.
    EXPECT_EQ(card.findChildren<QWidget *>(QStringLiteral("cloudInfoTile"))[0]->width(), 859);
    card.resize(900, 700);

    // A refused confirmation runs nothing; a yes runs the call and shows its answer.
    auto *download = card.findChild<QPushButton *>(QStringLiteral("cloudForceDownload"));
    QTest::mouseClick(download, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 3000));
    EXPECT_EQ(openDialog()->findChild<QPushButton *>(QStringLiteral("confirmAccept"))->text(),
              QStringLiteral("Buluttan indir"));
    openDialog()->reject();
    // That nothing happens cannot be polled for, so the event loop gets a fixed time in which a
    // wrongly started call would show itself.
    QTest::qWait(100);
    EXPECT_FALSE(card.busy());
    EXPECT_FALSE(shown.window.findChild<QLabel *>(QStringLiteral("snackBar")));

    QTest::mouseClick(download, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 3000));
    QTest::mouseClick(openDialog()->findChild<QPushButton *>(QStringLiteral("confirmAccept")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on each poll, because the snack bar does not exist until the first
            // message.
            auto *snack = shown.window.findChild<QLabel *>(QStringLiteral("snackBar"));
            return snack && snack->isVisible();
        },
        3000));
    // The store has no backend session here, so the synchronisation answers why it did not run.
    EXPECT_EQ(shown.window.findChild<QLabel *>(QStringLiteral("snackBar"))->text(),
              QStringLiteral("Bulut hesabı bağlı değil."));
    EXPECT_FALSE(card.busy());

    store._setCloudStatus(CloudSyncPhase::conflict, QStringLiteral("2 kayıtta aynı anda değişiklik yapıldı."));
    EXPECT_TRUE(card.findChild<QWidget *>(QStringLiteral("cloudConflictBox"))->isVisible());
    hideSnackBar(&card);
    shoot(card, "conflict");
}

// Checks the card where users meet it, inside the scrolling settings page, where a row of buttons
// that refused to wrap would force a horizontal scroll bar.
TEST(CloudSyncCard, OnTheSettingsPageAt800PxTheActionsWrapInsideTheCard) {
    TestEnvironment env;
    AppStore store(configured());
    AreaRegistry areas;
    registerSettingsArea(areas);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page is made through the registry. Only the settings area is registered, so the first
    // destination is the one wanted.
    auto *page = qobject_cast<QScrollArea *>(areas.destinations().front().makePage(PageContext{store, areas}, &window));
    ASSERT_TRUE(page);
    layout->addWidget(page);
    window.resize(800, 700);
    window.show();
    CloudSyncCard *card = nullptr;
    for (QWidget *widget : page->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<CloudSyncCard *>(widget)) card = found;
    ASSERT_TRUE(card);
    card->setConnectedForTesting(true);
    QApplication::processEvents();
    QApplication::processEvents();

    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    const QRect viewport = page->viewport()->rect();
    QList<int> lines;
    for (const char *name : {"cloudSyncNow", "cloudForceDownload", "cloudForceUpload", "cloudDisconnect"}) {
        const auto *button = page->findChild<QPushButton *>(QString::fromLatin1(name));
        // Mapped to viewport coordinates, so that the check covers what can be seen without
        // scrolling in either direction.
        const QRect shown(button->mapTo(page->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport.contains(shown)) << name;
        // Collects the distinct y positions. Four buttons on one line would leave a single entry;
        // two or more prove that they wrapped.
        if (!lines.contains(shown.y())) lines << shown.y();
    }
    EXPECT_GE(lines.size(), 2);
    const QString folder = qEnvironmentVariable("CLOUD_CARD_SHOTS");
    if (!folder.isEmpty()) {
        applyAppTheme(*qApp);
        QApplication::processEvents();
        window.grab().save(QDir(folder).filePath(QStringLiteral("settings_800.png")));
    }
}
