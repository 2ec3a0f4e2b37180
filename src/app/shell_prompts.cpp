/*
 * Shows the dialogs a signed-in user has to meet, a forced password change first and then unseen
 * announcements one by one. schedule() only decides and sets a flag; the work runs from the event
 * loop in a coroutine that checks the conditions again, waits for its dialog and clears the flag.
 * Clearing it before the store is notified matters, because the refresh that follows comes back to
 * schedule() for the next prompt. The dialogs only record how they ended, and ShellPrompts acts on
 * that.
 */
#include "app/shell_prompts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_shell.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_users.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

ShellPrompts::ShellPrompts(AppStore &store, AppShell *shell) : QObject(shell), store_(store), shell_(shell) {}

bool ShellPrompts::shellShown() const { return shell_ && shell_->isVisible(); }

// May be called on every refresh: the flags are set here, not when the dialog appears, so repeated
// calls before the timer fires do not queue a second prompt.
void ShellPrompts::schedule() {
    const auto user = store_.currentUser();
    const bool mustChange = user && user->mustChangePassword;
    if (mustChange && !passwordPromptOpen_) {
        passwordPromptOpen_ = true;
        // The task object ends with the lambda, but a QCoro coroutine runs on without it. With
        // `this` as context the timer does not fire once the object is gone.
        QTimer::singleShot(0, this, [this] { auto task = _showRequiredPasswordChange(); });
    }
    // Announcements wait until the password prompt has closed: it asks for them again once it has.
    if (!mustChange && !passwordPromptOpen_ && !announcementPromptOpen_ && !loginAnnouncements(store_).empty()) {
        announcementPromptOpen_ = true;
        QTimer::singleShot(0, this, [this] { auto task = _showLoginAnnouncement(); });
    }
}

QCoro::Task<> ShellPrompts::_showRequiredPasswordChange() {
    const auto user = store_.currentUser();
    // Asked again because the timer fires later: the user may have signed out or the shell may be
    // hidden by then. The flag must be released here, or no prompt could be scheduled again.
    if (!shellShown() || !store_.isAuthenticated() || !user || !user->mustChangePassword) {
        passwordPromptOpen_ = false;
        co_return;
    }
    // The shell, this object and the dialog can all be destroyed while the coroutine waits, so
    // after each wait they are reached through guarded pointers.
    QPointer<ShellPrompts> self(this);
    QPointer<RequiredPasswordDialog> dialog = new RequiredPasswordDialog(store_, shell_);
    co_await showDialogAndWait(dialog);
    // Read before deleteLater(). A dialog destroyed during the wait counts as neither signed out
    // nor changed.
    const bool signOut = dialog && dialog->signOutRequested();
    const bool changed = dialog && dialog->changed();
    co_await waitForDialogRouteToSettle();
    co_await waitForDialogRouteToSettle();
    if (dialog) dialog->deleteLater();
    if (!self) co_return;
    // Released before the logout or the notification below, since schedule() holds announcements
    // back while it is set.
    passwordPromptOpen_ = false;
    if (!shellShown()) co_return;
    if (signOut) {
        co_await shell_->_requestLogout();
    } else if (changed) {
        // The change itself does not notify: this saves it and refreshes the shell.
        store_.notifyListeners(StoreChange::record(Collection::users, store_.currentUserId));
    }
}

QCoro::Task<> ShellPrompts::_showLoginAnnouncement() {
    QPointer<ShellPrompts> self(this);
    if (shellShown() && store_.isAuthenticated()) {
        const std::vector<CloudAnnouncement> due = loginAnnouncements(store_);
        if (!due.empty()) {
            // One announcement per run: the first is shown, and the others wait for the schedule()
            // that follows its mark as seen.
            const CloudAnnouncement announcement = due.front();
            QPointer<QDialog> dialog =
                new AnnouncementDialog(announcement.title, announcement.message, announcement.severity, shell_);
            co_await showDialogAndWait(dialog);
            co_await waitForDialogRouteToSettle();
            if (dialog) dialog->deleteLater();
            if (!self) co_return;
            if (shellShown()) {
                // Cleared first: the notification of the mark refreshes the shell, which schedules the next one.
                announcementPromptOpen_ = false;
                // How the dialog was closed is not looked at, so closing it with Escape counts as
                // seen too.
                markAnnouncementSeen(store_, announcement.id);
                co_return;
            }
        }
    }
    // Reached when nothing was due or the shell was no longer shown after the dialog. In the
    // latter case the announcement is not marked and can come up again.
    if (self) announcementPromptOpen_ = false;
}

// The match is exact and case-sensitive; any other severity, an empty one included, gets the info
// colour.
QColor ShellPrompts::announcementColour(const QString &severity) {
    if (severity == QStringLiteral("warning")) return theme::announceWarning;
    if (severity == QStringLiteral("critical")) return theme::announceCritical;
    if (severity == QStringLiteral("success")) return theme::announceSuccess;
    return theme::announceInfo;
}

namespace {

// Puts the whole field with its frame into the column but returns the inner line edit, which is
// what the dialog reads and connects.
QLineEdit *passwordField(const QString &label, const char *name, QWidget *parent, QVBoxLayout *column) {
    const TextField field = makeTextField(label, appIcon(AppIcon::lock, theme::mutedText), parent);
    field.edit->setObjectName(QLatin1String(name));
    makePasswordField(field.edit);
    column->addWidget(field.container);
    return field.edit;
}

}  // namespace

RequiredPasswordDialog::RequiredPasswordDialog(AppStore &store, QWidget *parent) : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("requiredPasswordDialog"));
    setWindowTitle(QStringLiteral("Geçici şifrenizi değiştirin"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = body_ = new QWidget(scroll);
    body->setObjectName(QStringLiteral("passwordBody"));
    body->setStyleSheet(QStringLiteral("#passwordBody { background: white; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 22, 24, 8);
    column->setSpacing(14);
    auto *title = new kit::PlainLabel(windowTitle(), body);
    theme::applyTextStyle(title, theme::TextStyle::dialogTitle);
    column->addWidget(title);
    auto *text =
        new kit::PlainLabel(QStringLiteral("Yönetici tarafından verilen geçici şifreyle ilk girişinizi yaptınız. "
                                           "Devam etmek için size özel bir şifre belirleyin."),
                            body);
    text->setWordWrap(true);
    theme::applyTextStyle(text, theme::TextStyle::bodyLarge);
    column->addWidget(text);
    current_ = passwordField(QStringLiteral("Mevcut / geçici şifre"), "currentPassword", body, column);
    next_ = passwordField(QStringLiteral("Yeni şifre"), "newPassword", body, column);
    repeat_ = passwordField(QStringLiteral("Yeni şifre tekrar"), "repeatPassword", body, column);
    // Enter leads from field to field and submits only from the last one.
    connect(current_, &QLineEdit::returnPressed, next_, [this] { next_->setFocus(); });
    connect(next_, &QLineEdit::returnPressed, repeat_, [this] { repeat_->setFocus(); });
    connect(repeat_, &QLineEdit::returnPressed, this, [this] { auto task = _submit(); });
    error_ = new kit::PlainLabel(body);
    error_->setObjectName(QStringLiteral("passwordError"));
    error_->setWordWrap(true);
    error_->setFont(theme::font(13, QFont::Bold));
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::error.name()));
    column->addWidget(error_);
    column->addStretch();
    // 520 of content plus the column's side margins of 24 each, 568 in all; the calls that fit the
    // dialog use the same sum.
    body->setMinimumWidth(520 + 48);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(24, 8, 24, 20);
    actions->setSpacing(8);
    actions->addStretch();
    signOut_ = new QPushButton(QStringLiteral("Çıkış yap"), this);
    signOut_->setObjectName(QStringLiteral("passwordSignOut"));
    setButtonKind(signOut_, ButtonKind::text);
    connect(signOut_, &QPushButton::clicked, this, [this] {
        // Set before reject(), so the waiting coroutine finds it when the dialog has ended and can
        // tell this exit from others.
        signOutRequested_ = true;
        reject();
    });
    change_ = new BusyButton(QStringLiteral("Şifreyi değiştir"), ButtonKind::filled, this);
    change_->setObjectName(QStringLiteral("passwordChange"));
    change_->setMinimumWidth(150);
    connect(change_, &QPushButton::clicked, this, [this] { auto task = _submit(); });
    actions->addWidget(signOut_);
    actions->addWidget(change_);
    outer->addLayout(actions);

    // Scrolls in windows narrower than 700; the content is 520 wide.
    const QWidget *window = parent ? parent->window() : nullptr;
    // Lifts the minimum of 568 so the body can shrink with the dialog; it has to happen before the
    // dialog is fitted below.
    if (window && window->width() < 700) body->setMinimumWidth(0);
    fitScrollingDialog(this, body, 520 + 48);
    render();
}

// Brings the widgets in line with busy_ and errorText_; code that changes either calls this
// afterwards.
void RequiredPasswordDialog::render() {
    for (QLineEdit *edit : {current_, next_, repeat_}) edit->setEnabled(!busy_);
    // Must be read before setVisible() changes it. The dialog is fitted again only when the error
    // line appears, since it then needs more height.
    const bool grew = errorText_.has_value() && error_->isHidden();
    error_->setVisible(errorText_.has_value());
    error_->setText(errorText_.value_or(QString()));
    signOut_->setEnabled(!busy_);
    change_->setEnabled(!busy_);
    change_->setBusy(busy_, QString(), 18);
    if (grew) fitScrollingDialog(this, body_, 520 + 48);
}

QCoro::Task<> RequiredPasswordDialog::_submit() {
    // Enter and the button both lead here, so a second submit during the wait is dropped.
    if (busy_) co_return;
    busy_ = true;
    errorText_.reset();
    render();
    QPointer<RequiredPasswordDialog> self(this);
    const std::optional<QString> answer =
        co_await changeCurrentPassword(store_, current_->text(), next_->text(), repeat_->text());
    // The dialog may have been closed or destroyed during the wait; its state is then left alone.
    if (!self || !isVisible()) co_return;
    busy_ = false;
    // No answer means the change succeeded; a text is the error to show, and the dialog stays open
    // for another try. changed_ is set before accept() because the caller reads it once the dialog
    // has ended.
    if (!answer) {
        changed_ = true;
        render();
        accept();
        co_return;
    }
    errorText_ = answer;
    render();
}

void RequiredPasswordDialog::keyPressEvent(QKeyEvent *event) {
    // Only the two actions end this dialog.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would reject on Escape. Accepting the event also keeps it from going on to the
        // parent widget.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

AnnouncementDialog::AnnouncementDialog(const QString &title, const QString &message, const QString &severity,
                                       QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("announcementDialog"));
    setWindowTitle(title);
    const QColor colour = ShellPrompts::announcementColour(severity);
    setProperty("accent", colour);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *icon = new kit::PlainLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::megaphone, colour, 24));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto *titleLabel = new kit::PlainLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("announcementTitle"));
    titleLabel->setWordWrap(true);
    theme::applyTextStyle(titleLabel, theme::TextStyle::dialogTitle);
    titleRow->addWidget(titleLabel, 1);
    column->addLayout(titleRow);
    auto *box = new kit::PlainLabel(this);
    box->setObjectName(QStringLiteral("announcementMessage"));
    box->setWordWrap(true);
    box->setTextFormat(Qt::RichText);
    // The message is plain text placed in rich text for the line height, so it is escaped first
    // and only then gets its line breaks: "a<b", a newline and "c" become "a&lt;b<br>c". The other
    // order would escape the break tags as well.
    box->setText(QStringLiteral("<div style='line-height:145%;'>%1</div>")
                     .arg(message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    box->setFont(theme::font(15));
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2;"
                                      " border-radius: 4px; padding: 14px 16px; color: %3; }")
                           .arg(theme::rgba(colour, 0.08), theme::rgba(colour, 0.28), theme::onSurface.name()));
    // A fixed width gives the word wrap a definite line length, from which the label's height
    // follows.
    box->setFixedWidth(560);
    column->addWidget(box);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *ok = new QPushButton(QStringLiteral("Tamam"), this);
    ok->setObjectName(QStringLiteral("announcementOk"));
    setButtonKind(ok, ButtonKind::text);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(ok);
    column->addLayout(actions);
}
