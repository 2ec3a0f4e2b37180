#pragma once

#include <qcoro/qcorotask.h>

// Signing in with the business's cloud account and signing out.

#include <exception>
#include <optional>

#include "core/store/store_face.h"

// Signs in with the business's cloud account; answers the Turkish refusal or nothing.
QCoro::Task<std::optional<QString>> loginCloudUser(AppStore &store, QString email, QString password);
QString _friendlyLoginError(std::exception_ptr error);
// Waits (at most 10 s) until the cloud start-up has set the backend client up.
QCoro::Task<> _waitForCloudStartup(AppStore &store);
// Saves at once and sends this device's unsent changes before a sign-out. Answers why changes stay unsent on
// this device (the run's Turkish text), or nothing when the cloud holds them all or no cloud is connected.
QCoro::Task<std::optional<QString>> sendChangesBeforeLogout(AppStore &store);
// Saves, uploads what is pending and signs out of the backend; the local data stays. With `changesSent` the
// caller has just sent them (sendChangesBeforeLogout) and the user chose to sign out anyway.
QCoro::Task<> logout(AppStore &store, bool changesSent = false);
// The question a sign-out with unsent changes asks first, in the user's words.
QString unsentChangesAtLogoutText(const QString &reason);
// Empties the local business state before another business's records come in (a safety backup
// of it is written first by the caller); no save, no notification.
void _prepareEmptyBusinessStateForCloudSwitch(AppStore &store);
bool _applyRegistrationCustomerProfileSectorFromCloud(AppStore &store);
