/*
 * Drives an AccountDeletionView on a signed-in device through its dialogs and checks the status,
 * button and error it shows afterwards. Helpers find widgets by object name and skip hidden ones,
 * and waits turn the event loop until the backend's answer has reached the view. Each dialog is
 * answered by a zero timer queued before the call that opens it, since runTask() does not return
 * until that call is finished.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "modules/settings/account_deletion_card.h"

namespace {

QWidget *shownDialog(const QString &name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// The condition runs on every turn and once more after the 20 s limit, so it must be cheap and
// free of side effects.
bool eventually(const std::function<bool()> &condition) {
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired()) turnEventLoop();
    return condition();
}

// isVisibleTo() asks whether the child would show if the view did, so a label or button the view
// has hidden counts as absent and gives nullptr.
template <class T>
T *visibleChild(const QWidget &view, const char *name) {
    for (auto *child : view.findChildren<T *>(QLatin1String(name)))
        if (child->isVisibleTo(&view)) return child;
    return nullptr;
}

QString statusShown(const QWidget &view) {
    for (auto *label : view.findChildren<QLabel *>(QStringLiteral("deletionStatusChip")))
        if (label->isVisibleTo(&view)) return label->text();
    return {};
}

}  // namespace

// The owner's card against the backend: no request at first, a request after the typed confirmation (a
// lower-case "sil" is refused), and its cancellation.
TEST(AccountDeletion, TheOwnersCardCreatesAndCancelsARequest) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    const QString email = registerBusiness(config);
    Device device(config);
    ASSERT_EQ(runTask(loginCloudUser(*device, email, kPassword)), std::nullopt);
    QWidget window;
    // The window owns the view and is declared after the device, so both are destroyed before the
    // device the view refers to.
    auto *view = new AccountDeletionView(*device, AccountDeletionView::Kind::ownerCard, &window);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(
        eventually([&] { return !view->loading() && visibleChild<QPushButton>(*view, "createDeletionRequest"); }));
    EXPECT_TRUE(statusShown(*view).isEmpty());
    EXPECT_FALSE(visibleChild<QWidget>(*view, "deletionError"));

    // ASSERT_TRUE in here leaves just the lambda; the test body still goes on to its own checks.
    QTimer::singleShot(0, [] {
        QWidget *dialog = shownDialog(QStringLiteral("deletionRequestDialog"));
        ASSERT_TRUE(dialog);
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("deletionReason"))
            ->setPlainText(QStringLiteral("Kapanıyoruz"));
        auto *confirmation = dialog->findChild<QLineEdit *>(QStringLiteral("deletionConfirmation"));
        auto *submit = dialog->findChild<QPushButton *>(QStringLiteral("submitDeletionRequest"));
        confirmation->setText(QStringLiteral("sil"));
        submit->click();
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("deletionConfirmationError"))->text(),
                  QStringLiteral("Devam etmek için SİL yazın."));
        // The same dialog is still open after the refusal. Spaces around the word are accepted,
        // its case is not.
        confirmation->setText(QStringLiteral(" SİL "));
        submit->click();
    });
    runTask(view->createRequest());
    // Puts the view's own error text in the test log, which explains a failure of the status check
    // below.
    if (auto *error = visibleChild<QLabel>(*view, "deletionError")) ADD_FAILURE() << error->text().toStdString();
    EXPECT_TRUE(eventually([&] { return statusShown(*view) == QStringLiteral("Bekliyor"); }));
    auto *create = visibleChild<QPushButton>(*view, "createDeletionRequest");
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->text(), QStringLiteral("Açık silme talebi bulunuyor"));

    QTimer::singleShot(0, [] {
        QWidget *dialog = shownDialog(QStringLiteral("cancelDeletionDialog"));
        ASSERT_TRUE(dialog);
        // The button is picked by its caption, so changing that text means changing it here too.
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Talebi iptal et")) button->click();
    });
    runTask(view->cancelRequest());
    EXPECT_TRUE(eventually([&] { return statusShown(*view) == QStringLiteral("İptal edildi"); }));
    EXPECT_TRUE(visibleChild<QPushButton>(*view, "createDeletionRequest")->isEnabled());
}
