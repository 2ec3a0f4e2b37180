#include "app/root_view.h"

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_shell.h"
#include "app/system_close_request.h"
#include "core/platform/wait_for.h"
#include "core/store/app_store.h"
#include "kit/busy_indicator.h"
#include "kit/page_route.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "modules/auth/auth_public.h"
#include "modules/help/help_area.h"

namespace {

RootView::UnsavedCloseQuestion &unsavedCloseQuestion() {
    static RootView::UnsavedCloseQuestion question;
    return question;
}

bool askToCloseUnsaved(QWidget *parent, const QString &reason) {
    if (const auto &question = unsavedCloseQuestion()) return question(parent, reason);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kaydedilmemiş değişiklikler"),
                    QStringLiteral("Son değişiklikler kaydedilemedi: %1.\nŞimdi kapatırsanız bu değişiklikler "
                                   "kaybolur.")
                        .arg(reason),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);  // the reason may name a file
    QPushButton *close = box.addButton(QStringLiteral("Yine de kapat"), QMessageBox::DestructiveRole);
    QPushButton *keep = box.addButton(QStringLiteral("Açık tut"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == close;
}

QWidget *makeStartupScreen(QWidget *parent) {
    auto *screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("startupScreen"));
    auto *layout = new QVBoxLayout(screen);
    layout->addStretch();
    layout->addWidget(new BusyIndicator(42, screen), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *text = new kit::PlainLabel(QStringLiteral("İşletme verileri güvenli biçimde hazırlanıyor…"), screen);
    text->setAlignment(Qt::AlignCenter);
    theme::applyTextStyle(text, theme::TextStyle::bodyLarge);
    layout->addWidget(text);
    layout->addStretch();
    return screen;
}

}  // namespace

RootView::RootView(QWidget *parent) : RootView(std::make_unique<AppStore>(), parent) {}

RootView::RootView(std::unique_ptr<AppStore> store, QWidget *parent) : QWidget(parent), store_(std::move(store)) {
    setWindowTitle(QStringLiteral("Vorla Ridudizud"));
    // Set here so the screens' layouts never hold the window wide: they switch to narrow forms instead.
    setMinimumSize(360, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    startupScreen_ = makeStartupScreen(stack_);
    stack_->addWidget(startupScreen_);
    connect(store_.get(), &AppStore::sessionChanged, this, &RootView::chooseHome);
    connect(store_.get(), &AppStore::stateChanged, this, &RootView::chooseHome);
    connect(store_.get(), &AppStore::cloudStatusChanged, this, &RootView::chooseHome);
}

RootView::~RootView() {
    shutDown();
    // The screens go before the store they read.
    disconnect(store_.get(), nullptr, this, nullptr);
    delete stack_;
}

void RootView::start() {
    if (started_) return;
    started_ = true;
    // The next screen shows once the store is initialised (its notification), while the start-up's
    // daily backup may still be under way.
    QCoro::connect(store_->initialize(), this, [this] {
        initializeCompleted_ = true;
        chooseHome();
    });
}

void RootView::chooseHome() {
    QWidget *home = startupScreen_;
    if (store_->isInitialized) {
        // Each appearance of the login page or the shell starts afresh: the other one is removed.
        if (store_->isAuthenticated()) {
            if (!shell_ && !shellTurn_) {
                // Built in a turn of its own: what signed in (its announcements, its saves) ends its turn first,
                // and the window answers between the two.
                if (!shellQueued_) {
                    shellQueued_ = true;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            shellQueued_ = false;
                            const QScopedValueRollback<bool> turn(shellTurn_, true);
                            chooseHome();
                        },
                        Qt::QueuedConnection);
                }
                return;
            }
            if (!shell_) {
                shell_ = new AppShell(*store_, stack_);
                stack_->addWidget(shell_);
            }
            home = shell_;
        } else {
            if (!loginPage_) {
                loginPage_ =
                    makeLoginPage(*store_, stack_, [this](QWidget *from) { openStandaloneHelpPage(*store_, from); });
                stack_->addWidget(loginPage_);
            }
            home = loginPage_;
        }
    }
    if (stack_->currentWidget() != home) {
        const bool fromStartup = stack_->currentWidget() == startupScreen_;
        stack_->setCurrentWidget(home);
        // Pages pushed over the old screen go with it.
        PageRoute::popAll(this);
        // The first screen is drawn at once: the rest of the start-up (its save, the cloud) runs on
        // right after this and would hold the paint back.
        if (fromStartup && isVisible()) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            repaint();
        }
    }
    if (home != shell_ && shell_) retire(shell_);
    if (home != loginPage_ && loginPage_) retire(loginPage_);
}

void RootView::retire(QPointer<QWidget> &screen) {
    // Later: the screen may be inside one of its own handlers right now.
    stack_->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
    screen = nullptr;
}

void RootView::closeEvent(QCloseEvent *event) {
    // An open dialog is closed first, and the program keeps running.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->close();
        event->ignore();
        return;
    }
    if (PageRoute::popTop(this)) {
        event->ignore();
        return;
    }
    if (store_ && !store_->isDisposed() && store_->hasUnsavedChanges()) {
        // One more try now; only changes that still cannot be written are worth the question.
        waitForTask(store_->flush());
        if (store_->lastSaveError() && store_->hasUnsavedChanges() &&
            !askToCloseUnsaved(this, *store_->lastSaveError())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

bool RootView::takeCloseRequestWhileBlocked() {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == this) return false;
    // After the system's message is handled: closing the dialog may start its owner's next step.
    QTimer::singleShot(0, this, [this] { close(); });
    return true;
}

bool RootView::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
    if (isSystemCloseRequest(eventType, message) && takeCloseRequestWhileBlocked()) {
        if (result) *result = 0;
        return true;
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void RootView::setUnsavedCloseQuestionForTesting(UnsavedCloseQuestion question) {
    unsavedCloseQuestion() = std::move(question);
}

void RootView::shutDown() {
    if (!store_ || store_->isDisposed()) return;
    store_->dispose();
    waitForTask(store_->waitForDisposal());
}
