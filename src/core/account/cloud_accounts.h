#pragma once

#include <qcoro/qcorotask.h>

// Tying the local business to a cloud account. The account operations answer a Turkish text or
// nothing (success); a text beginning with "KAYIT_TAMAMLANDI|" is information: the account was made
// and awaits e-mail confirmation.

#include <QByteArray>
#include <exception>
#include <optional>

#include "core/records/customer.h"
#include "core/store/store_face.h"

QCoro::Task<std::optional<QString>> connectCloudAccount(AppStore &store, QString email, QString password);
QCoro::Task<std::optional<QString>> createCloudAccount(AppStore &store, QString businessName, QString email,
                                                       QString password);
// Stops the timers and ends this device's backend session; the local data stays. Errors reach the caller.
QCoro::Task<> disconnectCloudAccount(AppStore &store);
// Signs up a new business with its owner (login page); nothing = the owner is signed in, a text beginning
// with "KAYIT_TAMAMLANDI|" = created but the e-mail must be confirmed first, any other text = a refusal.
QCoro::Task<std::optional<QString>> registerCloudBusiness(AppStore &store, QString businessName, QString city,
                                                          CustomerProfileSector customerProfileSector, QString email,
                                                          QString ownerName, QString password, QString phone);
// Links the owner (first "İşletme sahibi", else the first user) to the cloud identity; no notification.
void _bindOwnerToCloudContext(AppStore &store, const CloudUserContext &context);
QString _friendlyRegistrationError(std::exception_ptr error);
// Default settings, no records, only the owner of a new business, nobody signed in; no save, no notification.
void _prepareCleanBusinessState(AppStore &store, const QString &email, const QString &ownerName,
                                const QString &password);
// The copy of the local records written before they are replaced by another business's state.
QCoro::Task<> _backupBeforeBusinessStateReplaced(AppStore &store);
// The deletion request of the signed-in cloud account, as the backend answers it (an object, or a list of one);
// a refusal without a backend session.
QCoro::Task<QByteArray> currentAccountDeletionRequest(AppStore &store);
// Asks for the deletion of the signed-in cloud account (the owner's takes the business's data with it) with the
// user's explanation, or cancels the pending request; the backend's answer (its "message" is for the user).
QCoro::Task<QByteArray> requestAccountDeletion(AppStore &store, QString reason);
QCoro::Task<QByteArray> cancelAccountDeletionRequest(AppStore &store);
// The number of record states in the local cloud metadata.
int cloudRecordCount(const AppStore &store);
