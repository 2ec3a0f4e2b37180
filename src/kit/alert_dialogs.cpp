/*
 * Runs alert dialogs as coroutines. confirm and tell build the buttons and the message body, then
 * pass showAlertDialog a callback that ties the clicks to accept or reject. showAlertDialog sets
 * everything up before it shows the dialog, suspends until there is a result, and hands that back
 * to the caller.
 */
#include "kit/alert_dialogs.h"

#include <QPointer>
#include <QPushButton>

#include "kit/dialog_barrier.h"
#include "kit/form_pieces.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"

namespace kit {

QCoro::Task<int> showAlertDialog(QWidget *owner, KeyboardStableAlertOptions options, QString objectName,
                                 std::function<void(QDialog *)> wire) {
    // The dialog is a child of the owner's window and may be destroyed during the wait, so it is
    // held by a QPointer and tested again before deleteLater. The owner is not touched after the
    // wait for the same reason.
    QPointer<KeyboardStableAlertDialog> dialog = new KeyboardStableAlertDialog(std::move(options), owner->window());
    dialog->setObjectName(objectName);
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, owner);
    wire(dialog);
    const int result = co_await showDialogAndWait(dialog.data());
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    co_return result;
}

namespace {

KeyboardStableAlertOptions messageOptions(const QString &title, const QString &text, QList<QWidget *> actions) {
    auto *body = paragraph(text, 14);
    body->setMinimumWidth(360);
    KeyboardStableAlertOptions options;
    options.title = title;
    options.content = body;
    options.actions = std::move(actions);
    return options;
}

}  // namespace

// The strings and the icon are taken by value: they are then kept in the coroutine's frame, while
// a reference could dangle once the caller's temporaries are gone.
QCoro::Task<bool> confirm(QWidget *owner, QString objectName, QString title, QString text, QString yesText,
                          QString noText, QIcon yesIcon) {
    auto *no = button(noText, "confirmNo", ButtonKind::text, EnterPress::dialogRule);
    auto *yes = button(yesText, "confirmYes", ButtonKind::filled, EnterPress::dialogRule, yesIcon);
    auto wire = [no, yes](QDialog *dialog) {
        QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    };
    KeyboardStableAlertOptions options = messageOptions(title, text, {no, yes});
    const int result = co_await showAlertDialog(owner, std::move(options), objectName, wire);
    // Any result but Accepted counts as no, including the reject from a click outside.
    co_return result == QDialog::Accepted;
}

QCoro::Task<> tell(QWidget *owner, QString objectName, QString title, QString text) {
    auto *ok = button(QStringLiteral("Tamam"), "tellOk", ButtonKind::filled, EnterPress::dialogRule);
    auto wire = [ok](QDialog *dialog) { QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept); };
    KeyboardStableAlertOptions options = messageOptions(title, text, {ok});
    co_await showAlertDialog(owner, std::move(options), objectName, wire);
}

}  // namespace kit
