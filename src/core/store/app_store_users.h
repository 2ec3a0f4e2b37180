#pragma once

#include <qcoro/qcorotask.h>

// Users and passwords. The user operations answer a Turkish refusal, or nothing on success.

#include <memory>
#include <optional>

#include "core/persistence/user_records.h"
#include "core/records/business.h"
#include "core/records/record_edit.h"
#include "core/store/store_face.h"

struct UserForm {
    QString cloudEmail{};
    std::optional<QString> linkedStaffId{};
    QString name{};
    UserPermissionSet permissions{};
    QString role{};
    QString username{};
};

bool _passwordMatches(const AppUser &user, const QString &password);
void _setUserPassword(AppUser &user, const QString &password);

inline const QString kCloudUserOffline =
    QStringLiteral("Bulut hesabı bağlı değil. Bulut kullanıcısı yalnızca bağlantı varken değiştirilebilir.");

// What a login would become: its role and rights after a change.
struct UserRightsAfter {
    QString role;
    UserPermissionSet permissions;
};

// Whether the signed-in login may change `user` (reset, e-mail, activation, deletion, staff link, rights): only when
// it holds every right of that login, and of `after`, the role and rights the change would give it. An owner's
// login is the owner's alone, and so is the owner's role; a login never gives itself a right it lacks. Answers the
// refusal, none when allowed (and when nobody is signed in: the local operations of the start have no actor).
std::optional<QString> userChangeRefusal(const StoreFace &store, const AppUser &user,
                                         const std::optional<UserRightsAfter> &after = std::nullopt);

// addUser, updateUser and resetUserPassword save the change but do not notify; the users page does.
std::optional<QString> addUser(AppStore &store, const UserForm &form, const QString &password);
// With `edit` (the user as its editor opened it), only what the form changed is put on (putEdit).
std::optional<QString> updateUser(AppStore &store, AppUser &user, const UserForm &form,
                                  OpenedRecord<AppUser> *edit = nullptr);
std::optional<QString> resetUserPassword(AppStore &store, AppUser &user, const QString &newPassword);
std::optional<QString> toggleUserActive(AppStore &store, AppUser &user);
QCoro::Task<std::optional<QString>> toggleUserActiveSecure(AppStore &store, std::shared_ptr<AppUser> user);
QCoro::Task<std::optional<QString>> deleteUserSecure(AppStore &store, std::shared_ptr<AppUser> user);
QCoro::Task<std::optional<QString>> changeCurrentPassword(AppStore &store, QString currentPassword, QString newPassword,
                                                          QString repeatedPassword);
std::shared_ptr<AppUser> userForStaff(const StoreFace &store, const QString &staffId);

// Cloud calls of the user operations.
bool _cloudEmailInUse(const StoreFace &store, const QString &email, const std::optional<QString> &ignoreUserId = {});
// The business's user management ("toggle" with isActive, or "delete"); throws on failure.
QCoro::Task<> _manageCloudBusinessUser(AppStore &store, QString action, QString authUserId,
                                       std::optional<bool> isActive);
// The same, answering the user's text of a failure instead of throwing.
QCoro::Task<std::optional<QString>> _tryManageCloudBusinessUser(AppStore &store, QString action, QString authUserId,
                                                                std::optional<bool> isActive);
// Changes the signed-in cloud user's password; throws on failure.
QCoro::Task<> _updateCloudPassword(AppStore &store, QString newPassword);
// A fresh read of the signed-in cloud user's context; none when the backend gives none.
QCoro::Task<std::optional<CloudUserContext>> _readCloudUserContext(AppStore &store);
