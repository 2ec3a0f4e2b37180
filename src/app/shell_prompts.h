#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <optional>

class AppShell;
class AppStore;
class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;

// The prompts right after sign-in: first the required change of a temporary password, then the
// announcements marked for sign-in, one after another. At most one of each kind is scheduled or open.
class ShellPrompts : public QObject {
    Q_OBJECT

public:
    ShellPrompts(AppStore &store, AppShell *shell);

    // Run on every refresh of the shell: schedules what is due after the frame being drawn.
    void schedule();
    bool passwordPromptOpen() const { return passwordPromptOpen_; }
    bool announcementPromptOpen() const { return announcementPromptOpen_; }

    QCoro::Task<> _showRequiredPasswordChange();
    QCoro::Task<> _showLoginAnnouncement();

    static QColor announcementColour(const QString &severity);

private:
    bool shellShown() const;

    AppStore &store_;
    QPointer<AppShell> shell_;
    bool passwordPromptOpen_ = false;
    bool announcementPromptOpen_ = false;
};

// "Geçici şifrenizi değiştirin": the three password fields, sign-out or the change.
class RequiredPasswordDialog : public QDialog {
    Q_OBJECT

public:
    RequiredPasswordDialog(AppStore &store, QWidget *parent);

    bool isBusy() const { return busy_; }
    bool changed() const { return changed_; }
    bool signOutRequested() const { return signOutRequested_; }
    const std::optional<QString> &errorText() const { return errorText_; }

    QCoro::Task<> _submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();

    AppStore &store_;
    QWidget *body_ = nullptr;
    QLineEdit *current_;
    QLineEdit *next_;
    QLineEdit *repeat_;
    QLabel *error_;
    QPushButton *signOut_;
    BusyButton *change_;
    bool busy_ = false;
    bool changed_ = false;
    bool signOutRequested_ = false;
    std::optional<QString> errorText_;
};

// One announcement: a megaphone and the title, the message in a tinted box, "Tamam".
class AnnouncementDialog : public QDialog {
    Q_OBJECT

public:
    AnnouncementDialog(const QString &title, const QString &message, const QString &severity, QWidget *parent);
};
