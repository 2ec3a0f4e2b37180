#pragma once

#include <qcoro/qcorotask.h>

// The cloud logins of local users (users and staff pages, the staff card's cloud step) and the password-reset
// e-mail; each operation answers a Turkish text or nothing.

#include <memory>
#include <optional>

#include "core/records/business.h"
#include "core/store/store_face.h"

// Holds the user's saved change for its cloud step (a create or update that sends the user's fields): until the
// answer is dropped, and for the merges that asked for the profiles before then, the merge of the cloud users leaves
// that user as this device has it, so it neither puts the old profile over the change nor switches off a login not
// yet made.
std::shared_ptr<const void> holdUserForCloudStep(AppStore &store, const QString &userId);

// The e-mail of the user signed in to the backend, else the one kept from the last cloud sign-in.
QString cloudEmail(const AppStore &store);
// Asks the backend to e-mail a password-reset link.
QCoro::Task<std::optional<QString>> sendPasswordResetEmail(AppStore &store, QString email);
QCoro::Task<std::optional<QString>> provisionCloudUser(AppStore &store, std::shared_ptr<AppUser> user, QString email,
                                                       QString temporaryPassword);
QCoro::Task<std::optional<QString>> updateCloudUserProfile(AppStore &store, std::shared_ptr<AppUser> user);
QCoro::Task<std::optional<QString>> resetCloudUserPassword(AppStore &store, std::shared_ptr<AppUser> user,
                                                           QString password);
QCoro::Task<std::optional<QString>> repairCloudUserCredentials(AppStore &store, std::shared_ptr<AppUser> user,
                                                               QString email, QString password);
// The cloud side of a saved staff card while connected: makes or repairs the login when a password is given and
// it has no cloud account yet, else updates its profile (and password). The login goes up active exactly when the
// card's login switch was on, and stays so here once the cloud took it. Answers the failure's text.
QCoro::Task<std::optional<QString>> syncStaffCloudLogin(AppStore &store, std::shared_ptr<AppUser> user, QString email,
                                                        QString password, bool loginEnabled);
