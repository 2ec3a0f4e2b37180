#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "modules/auth/auth_public.h"

class AppStore;
class StoreFace;
class BusyButton;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// What the login page asks of the store; tests put stand-ins in.
struct LoginOperations {
    std::function<QString()> rememberedEmail;
    std::function<QCoro::Task<std::optional<QString>>(QString email, QString password)> signIn;
    std::function<QCoro::Task<std::optional<QString>>(QString email)> sendPasswordReset;

    static LoginOperations ofStore(AppStore &store);
};

// The page shown while nobody is signed in: sign-in to the business's cloud account, the password-reset
// request, the business registration and the user guide.
class LoginPage : public QWidget {
    Q_OBJECT

public:
    explicit LoginPage(AppStore &store, QWidget *parent = nullptr);
    LoginPage(AppStore &store, LoginOperations operations, QWidget *parent = nullptr);
    ~LoginPage() override;
    // Opens the help page over the login page (the shell gives the help area's stand-alone page).
    std::function<void(QWidget *from)> onHelp;

    static constexpr int kTwoPanelWidth = 850;

    bool isBusy() const { return busy_; }
    const std::optional<QString> &errorText() const { return errorText_; }
    bool emailEdited() const { return emailEdited_; }
    bool passwordHidden() const { return passwordHidden_; }
    // Two panels side by side (wide window) or the form alone under the large logo.
    bool isTwoPanel() const { return twoPanel_; }

    QCoro::Task<> _submit();
    QCoro::Task<> _showForgotPassword();
    QCoro::Task<> _showBusinessRegistration();
    void _syncRememberedIdentity();
    // While a kept session waits for the connection, the page says so and that it goes on by itself.
    void _showConnectionWait();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildIntro();
    QWidget *buildForm();
    void applyLayout();
    void render();
    void setPasswordHidden(bool hidden);

    AppStore &store_;
    LoginOperations ops_;
    bool busy_ = false;
    bool emailEdited_ = false;
    bool passwordHidden_ = true;
    bool twoPanel_ = true;
    bool layoutApplied_ = false;
    std::optional<QString> errorText_;
    bool showsConnectionWait_ = false;  // errorText_ is the wait for the connection

    QFrame *card_ = nullptr;
    QWidget *intro_ = nullptr;
    QScrollArea *formScroll_ = nullptr;
    QWidget *formBody_ = nullptr;
    QLabel *largeLogo_ = nullptr;
    QLineEdit *email_ = nullptr;
    QLineEdit *password_ = nullptr;
    QAction *eye_ = nullptr;
    QLabel *errorBox_ = nullptr;
    BusyButton *signIn_ = nullptr;
    QPushButton *forgot_ = nullptr;
    QPushButton *register_ = nullptr;
    QPushButton *help_ = nullptr;
};
