#include "app/root_view.h"

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "core/platform/wait_for.h"
#include "core/store/app_store.h"
#include "modules/auth/login_page.h"
#include "shared/busy_indicator.h"

namespace {

QWidget *makeStartupScreen(QWidget *parent) {
    auto *screen = new QWidget(parent);
    screen->setObjectName(QStringLiteral("startupScreen"));
    auto *layout = new QVBoxLayout(screen);
    layout->addStretch();
    layout->addWidget(new BusyIndicator(42, screen), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *text = new QLabel(QStringLiteral("İşletme verileri güvenli biçimde hazırlanıyor…"), screen);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
    return screen;
}

}  // namespace

RootView::RootView(QWidget *parent) : QWidget(parent), store_(std::make_unique<AppStore>()) {
    setWindowTitle(QStringLiteral("Vorla Ridudizud"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    startupScreen_ = makeStartupScreen(stack_);
    stack_->addWidget(startupScreen_);
    connect(store_.get(), &AppStore::changed, this, &RootView::chooseHome);
}

RootView::~RootView() { shutDown(); }

void RootView::start() {
    if (started_) return;
    started_ = true;
    QCoro::connect(store_->initialize(), this, [this] {
        initializeCompleted_ = true;
        chooseHome();
    });
}

void RootView::chooseHome() {
    QWidget *home = startupScreen_;
    if (initializeCompleted_ && store_->isInitialized) {
        if (store_->isAuthenticated()) {
            if (!shell_) {
                // Placeholder until the application shell lands.
                auto *label = new QLabel(QStringLiteral("Vorla Ridudizud"), stack_);
                label->setAlignment(Qt::AlignCenter);
                shell_ = label;
                stack_->addWidget(shell_);
            }
            home = shell_;
        } else {
            if (!loginPage_) {
                loginPage_ = new LoginPage(*store_, stack_);
                stack_->addWidget(loginPage_);
            }
            home = loginPage_;
        }
    }
    if (stack_->currentWidget() != home) stack_->setCurrentWidget(home);
}

void RootView::closeEvent(QCloseEvent *event) {
    // An open dialog is closed first, and the program keeps running.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->close();
        event->ignore();
        return;
    }
    event->accept();
}

void RootView::shutDown() {
    if (!store_ || store_->isDisposed()) return;
    store_->dispose();
    waitForTask(store_->waitForDisposal());
}
