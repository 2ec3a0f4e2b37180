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
// Saves, uploads what is pending and signs out of the backend; the local data stays.
QCoro::Task<> logout(AppStore &store);
// Empties the local business state before another business's records come in (a safety backup
// of it is written first by the caller); no save, no notification.
void _prepareEmptyBusinessStateForCloudSwitch(AppStore &store);
bool _applyRegistrationCustomerProfileSectorFromCloud(AppStore &store);
