#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

#include "core/records/business.h"
#include "core/store/store_face.h"

class QWidget;

// What a saved account dialog hands to the page for the cloud step.
struct UserDialogResult {
    bool saved = false;
    std::shared_ptr<AppUser> user;
    QString email;     // trimmed
    QString password;  // as typed
    // Keeps the saved user from the merge of the cloud users until the page's cloud step is done with it.
    std::shared_ptr<const void> cloudHold;
};

// The account's name, login, cloud e-mail, role template, staff link and rights; a new account without a user.
QCoro::Task<UserDialogResult> showUserDialog(QWidget *context, AppStore &store, std::shared_ptr<AppUser> user);
// A new temporary password for the account.
QCoro::Task<UserDialogResult> showPasswordResetDialog(QWidget *context, AppStore &store, std::shared_ptr<AppUser> user);
