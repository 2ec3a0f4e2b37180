#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <memory>

class AppStore;

// The window: owns the one store for the whole run and shows the start-up screen, the login
// page or the application shell, whichever the store's state calls for.
class RootView : public QWidget {
    Q_OBJECT

public:
    explicit RootView(QWidget *parent = nullptr);
    // Over a store made before the window (whose stored state may be being read already).
    explicit RootView(std::unique_ptr<AppStore> store, QWidget *parent = nullptr);
    ~RootView() override;

    AppStore &store() { return *store_; }
    // Starts the store's start-up once; the start-up screen shows until the store is initialised.
    void start();
    // The whole start-up is done, its daily backup included.
    bool initializeCompleted() const { return initializeCompleted_; }
    QWidget *currentScreen() const { return stack_->currentWidget(); }
    // Cancels the store's timers, writes the last change and closes the database; waits for it.
    void shutDown();

    // The window system's close request (the title bar's close button) while a dialog blocks the window, which
    // Qt would drop: taken as a close of the window, so the dialog closes and the program keeps running. False
    // when no dialog blocks the window (Qt delivers the request itself then).
    bool takeCloseRequestWhileBlocked();

    // Asked at close when changes could not be saved, with the reason: true closes all the same.
    using UnsavedCloseQuestion = std::function<bool(QWidget *parent, const QString &reason)>;
    static void setUnsavedCloseQuestionForTesting(UnsavedCloseQuestion question);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void chooseHome();
    void retire(QPointer<QWidget> &screen);

    std::unique_ptr<AppStore> store_;
    QStackedWidget *stack_;
    QWidget *startupScreen_;
    QPointer<QWidget> loginPage_;
    QPointer<QWidget> shell_;
    bool started_ = false;
    bool initializeCompleted_ = false;
    bool shellQueued_ = false;  // the shell is built in a turn of its own
    bool shellTurn_ = false;
};
