/*
 * Manages the accounts that sign in to the program: adding, editing, switching on and off,
 * deleting and changing passwords, with the cloud account kept in step where a user has one. An
 * operation runs its checks first and answers with a text when it refuses, or with nullopt when it
 * succeeded; userChangeRefusal is the shared rule on who may touch whose account. For deletion and
 * a user's own password change the cloud goes first and the local record follows, while switching
 * an account on or off changes the record first and puts it back when the cloud call fails.
 */
#include "core/store/app_store_users.h"

#include <QDebug>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/platform/app_error.h"
#include "core/records/business.h"
#include "core/records/edit_merge.h"
#include "core/rules/look_alike_texts.h"
#include "core/rules/password_hash.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"

namespace {

// Addresses are stored and compared in this form, so two spellings that differ only in case or
// outer spaces count as the same login.
QString normalizedEmail(const QString &email) { return simpleLower(email.trimmed()); }

// A login that would pass for another: an e-mail with a character that shows nothing, a user name with one (a plain
// space aside) or with letters of alphabets drawn alike. Only what changes is judged.
std::optional<QString> lookAlikeRefusal(const QString &email, const QString &username, const AppUser *before) {
    // Without `before` the account is new and both fields are judged. With it, a stored value that
    // already breaks the rule does not block an edit of other fields. `email` must arrive
    // normalised, as it is compared with the stored text directly.
    if ((!before || email != before->cloudEmail) && holdsInvisibleCharacter(email))
        return QStringLiteral("E-posta adresi boşluk veya görünmez karakter içeremez.");
    // withInvisiblesShown rewrites what it finds, so a result that differs from the input means
    // the name held such a character.
    if ((!before || username != before->username) &&
        (withInvisiblesShown(username) != username || mixesLookAlikeScripts(username)))
        return QStringLiteral(
            "Kullanıcı adı görünmez karakter ya da farklı alfabelerin harflerini bir arada içeremez.");
    return std::nullopt;
}

// `except` is matched by object, not by id; nullptr compares the name with the whole list, as
// adding a user needs.
bool usernameTaken(const RecordList<AppUser> &users, const QString &username, const AppUser *except) {
    const QString wanted = simpleLower(username);
    for (const auto &user : users)
        if (user.get() != except && simpleLower(user->username) == wanted) return true;
    return false;
}

// Only the staff role requires a link; for other roles a link may be present or absent.
std::optional<QString> staffLinkRefusal(const QString &role, const std::optional<QString> &linkedStaffId) {
    if (role == roles::staff && !linkedStaffId)
        return QStringLiteral("Personel rolü için bağlı personel seçilmelidir.");
    return std::nullopt;
}

// Looks at the state before the flip: an active own account is refused because the toggle would
// switch it off, an inactive one passes.
std::optional<QString> selfDeactivationRefusal(const StoreFace &store, const AppUser &user) {
    if (user.id == store.currentUserId && user.isActive)
        return QStringLiteral("Aktif kullandığınız hesabı pasife alamazsınız.");
    return std::nullopt;
}

}  // namespace

// Judges two things: the account as it stands and, when `after` is given, the rights it would get.
// An owner passes at once. Another user can neither change an owner's account nor hand out the
// owner role, and can neither touch nor grant rights beyond the ones held. Callers run it before
// they write anything.
std::optional<QString> userChangeRefusal(const StoreFace &store, const AppUser &user,
                                         const std::optional<UserRightsAfter> &after) {
    if (!store.isAuthenticated()) return std::nullopt;
    const std::shared_ptr<AppUser> actor = store.currentUser();
    if (!actor || actor->role == roles::owner) return std::nullopt;
    if (user.role == roles::owner) return QStringLiteral("İşletme sahibinin hesabını yalnızca kendisi değiştirebilir.");
    if (after && after->role.trimmed() == roles::owner)
        return QStringLiteral("İşletme sahibi rolünü yalnızca işletme sahibi verebilir.");
    // An empty set passes, since there is no right in it that the signed-in user could lack.
    auto holdsAll = [&store](const UserPermissionSet &rights) {
        return std::all_of(rights.begin(), rights.end(), [&store](UserPermission p) { return store.hasPermission(p); });
    };
    // The rights held now count even when the edit would take them away. A user holding rights A
    // and B is refused on an account holding A and C, also if the form leaves it only A. One's own
    // account skips this check but not the one on the new rights.
    if (user.id != actor->id && !holdsAll(user.permissions))
        return QStringLiteral(
            "Bu hesabın sizde olmayan yetkileri var; onu yalnızca bu yetkilerin tümüne sahip bir kullanıcı "
            "değiştirebilir.");
    // Normalised for the trimmed role in the same way as addUser and updateUser store it, so the
    // set that is judged is the set that gets written, including whatever the normalisation adds
    // or drops.
    if (after && !holdsAll(AppStore::normalizePermissions(after->permissions, after->role.trimmed())))
        return QStringLiteral("Sizde olmayan bir yetkiyi hiçbir hesaba veremezsiniz.");
    return std::nullopt;
}

// Hashes the typed password with the user's own salt and compares the results; the stored hash is
// never turned back into a password.
bool _passwordMatches(const AppUser &user, const QString &password) {
    return user.passwordHash == _hashPassword(password, user.passwordSalt);
}

// The salt must be replaced before the hash is made from it, and the two belong together: changing
// one alone would make the password fail in _passwordMatches. Nothing is saved here, so the caller
// announces the change.
void _setUserPassword(AppUser &user, const QString &password) {
    user.passwordSalt = _newPasswordSalt();
    user.passwordHash = _hashPassword(password, user.passwordSalt);
}

// Creates a local account with a password its user has to replace. The checks end before an id is
// drawn or the list touched, so a refusal leaves the store as it was.
std::optional<QString> addUser(AppStore &store, const UserForm &form, const QString &password) {
    const QString name = form.name.trimmed();
    const QString username = form.username.trimmed();
    const QString trimmedPassword = password.trimmed();
    const QString role = form.role.trimmed();
    // The length is counted after trimming: seven letters with a space on each side are nine
    // characters typed but only 7 counted, and are refused.
    if (name.isEmpty() || username.isEmpty() || trimmedPassword.size() < 8)
        return QStringLiteral("Ad, kullanıcı adı ve en az 8 karakterli şifre zorunludur.");
    const QString email = normalizedEmail(form.cloudEmail);
    if (auto refusal = lookAlikeRefusal(email, username, nullptr)) return refusal;
    // An account without an e-mail is allowed; the format and the uniqueness are checked only when
    // one was entered.
    if (!email.isEmpty()) {
        if (!email.contains(u'@'))
            return QStringLiteral("Bulut hesabı için geçerli e-posta ve en az 8 karakterli geçici şifre gerekir.");
        if (_cloudEmailInUse(store, email))
            return QStringLiteral(
                "Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her kullanıcı için farklı e-posta kullanın.");
    }
    if (auto refusal = staffLinkRefusal(role, form.linkedStaffId)) return refusal;
    if (usernameTaken(store.users, username, nullptr)) return QStringLiteral("Bu kullanıcı adı zaten kullanılıyor.");
    // There is no existing account to judge, so a blank user stands in for it and the check is
    // about the role and rights being granted.
    if (auto refusal = userChangeRefusal(store, AppUser{}, UserRightsAfter{role, form.permissions})) return refusal;

    store.users.push_back(
        std::make_shared<AppUser>(_newUser({.id = store.nextId("user"),
                                            .mustChangePassword = true,
                                            .name = name,
                                            .password = trimmedPassword,
                                            .permissions = AppStore::normalizePermissions(form.permissions, role),
                                            .role = role,
                                            .username = username,
                                            .cloudEmail = email,
                                            .linkedStaffId = form.linkedStaffId})));
    // back() is the user pushed just above; its id is read there because it was drawn inside the
    // call.
    store.saveChange(StoreChange::record(Collection::users, store.users.back()->id));
    return std::nullopt;
}

// Checks the whole form against the other accounts and the rights of the signed-in user, then
// hands the writing to putEdit. With `edit`, the record as its dialog opened it goes along for
// merging. Passwords and the active state are not changed here.
std::optional<QString> updateUser(AppStore &store, AppUser &user, const UserForm &form, OpenedRecord<AppUser> *edit) {
    const QString name = form.name.trimmed();
    const QString username = form.username.trimmed();
    const QString role = form.role.trimmed();
    if (name.isEmpty() || username.isEmpty()) return QStringLiteral("Ad ve kullanıcı adı zorunludur.");
    // The user itself is left out by id, so keeping the name or changing only its case is not
    // taken for a clash.
    for (const auto &other : store.users) {
        if (other->id != user.id && simpleLower(other->username) == simpleLower(username))
            return QStringLiteral("Bu kullanıcı adı başka bir hesapta kullanılıyor.");
    }
    if (auto refusal = staffLinkRefusal(role, form.linkedStaffId)) return refusal;
    if (auto refusal = userChangeRefusal(store, user, UserRightsAfter{role, form.permissions})) return refusal;
    const QString email = normalizedEmail(form.cloudEmail);
    // A cloud account stays tied to its address, so the address can be replaced but not cleared.
    // An account without one may leave it empty.
    if (user.cloudProvisioned && email.isEmpty()) return QStringLiteral("Bulut hesabı e-postası boş bırakılamaz.");
    if (!email.isEmpty() && !email.contains(u'@')) return QStringLiteral("Geçerli bir bulut e-posta adresi girin.");
    if (auto refusal = lookAlikeRefusal(email, username, &user)) return refusal;
    // Needs no test for an empty address, as _cloudEmailInUse answers false for it. The user's own
    // id is passed so that an unchanged address does not count as taken.
    if (_cloudEmailInUse(store, email, user.id))
        return QStringLiteral(
            "Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her kullanıcı için farklı e-posta kullanın.");

    // The form may hold the user's own set: normalise before anything of the user changes.
    const UserPermissionSet permissions = AppStore::normalizePermissions(form.permissions, role);
    // Writes to the record it is given rather than to `user`, so putEdit decides which object
    // receives the form's values. It takes the prepared values, trimmed and normalised, not the
    // raw text of the form.
    const auto write = [&](AppUser &written) {
        written.name = name;
        written.username = username;
        written.role = role;
        written.linkedStaffId = form.linkedStaffId;
        written.cloudEmail = email;
        written.permissions = permissions;
    };
    // The rights follow the role, and a staff role its linked staff member.
    static const editmerge::FieldGroups together = {{"role", "linkedStaffId", "permissions"}};
    // A refusal returns before the save, so no change is announced for an edit that was not put
    // on.
    if (auto refusal = putEdit(user, edit, write, together)) return refusal;
    store.saveChange(StoreChange::record(Collection::users, user.id));
    return std::nullopt;
}

// Sets a password for someone else's use, without asking for the old one. Only the account's
// present rights are judged, as none are granted.
std::optional<QString> resetUserPassword(AppStore &store, AppUser &user, const QString &newPassword) {
    if (auto refusal = userChangeRefusal(store, user)) return refusal;
    const QString password = newPassword.trimmed();
    if (password.size() < 8) return QStringLiteral("Şifre en az 8 karakter olmalıdır.");
    _setUserPassword(user, password);
    // Makes the chosen password a temporary one; changeCurrentPassword clears the mark when the
    // user picks their own.
    user.mustChangePassword = true;
    store.saveChange(StoreChange::record(Collection::users, user.id));
    return std::nullopt;
}

// Flips the local state only. For an account that also exists in the cloud use
// toggleUserActiveSecure, which calls this and then passes the new state on.
std::optional<QString> toggleUserActive(AppStore &store, AppUser &user) {
    if (auto refusal = selfDeactivationRefusal(store, user)) return refusal;
    if (auto refusal = userChangeRefusal(store, user)) return refusal;
    user.isActive = !user.isActive;
    store.notifyListeners(StoreChange::record(Collection::users, user.id));
    return std::nullopt;
}

// The user is held by shared pointer, so the object stays alive through the wait even if it leaves
// the store's list. `store` is a plain reference and must outlive the task.
QCoro::Task<std::optional<QString>> toggleUserActiveSecure(AppStore &store, std::shared_ptr<AppUser> user) {
    if (auto refusal = selfDeactivationRefusal(store, *user)) co_return *refusal;
    if (auto refusal = userChangeRefusal(store, *user)) co_return *refusal;
    // A local change alone would leave the cloud account with its old access.
    if (user->cloudProvisioned && !store.cloudConnected()) co_return kCloudUserOffline;
    // Remembered before the flip for the way back. An active user goes from true to false, the
    // cloud is sent false, and if that call fails the record returns to true and is announced a
    // second time.
    const bool wasActive = user->isActive;
    if (auto refusal = toggleUserActive(store, *user)) co_return *refusal;
    if (!user->cloudProvisioned) co_return std::nullopt;
    // Carries the exception out of the handler, so that the record is put back first and the error
    // is turned into a text afterwards.
    std::exception_ptr failure;
    try {
        co_await _manageCloudBusinessUser(store, QString::fromUtf8("toggle"), user->cloudAuthUserId, user->isActive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    user->isActive = wasActive;
    store.notifyListeners(StoreChange::record(Collection::users, user->id));
    co_return friendlyCloudError(failure);
}

// Owners and the signed-in user's own account are refused whoever asks, even an owner, whom
// userChangeRefusal would let through.
QCoro::Task<std::optional<QString>> deleteUserSecure(AppStore &store, std::shared_ptr<AppUser> user) {
    if (user->id == store.currentUserId) co_return QStringLiteral("Aktif kullandığınız hesabı silemezsiniz.");
    if (user->role == roles::owner) co_return QStringLiteral("İşletme sahibi hesabı silinemez.");
    if (auto refusal = userChangeRefusal(store, *user)) co_return *refusal;
    if (user->cloudProvisioned) {
        if (!store.cloudConnected()) co_return kCloudUserOffline;
        const QString action = QString::fromUtf8("delete");
        // The cloud account goes first: if that fails the local user stays listed and the deletion
        // can be tried again. nullopt leaves the active state out of the request.
        if (auto failure = co_await _tryManageCloudBusinessUser(store, action, user->cloudAuthUserId, std::nullopt))
            co_return failure;
    }
    // Erases by pointer, so `user` must be the very object in the list. The record stays readable
    // through this task's own pointer, which the next line needs for its id.
    std::erase(store.users, user);
    store.notifyListeners(StoreChange::record(Collection::users, user->id));
    co_return std::nullopt;
}

// Changes the password of the signed-in user. The current password is proved first, then the new
// one is checked, then the cloud is updated and last the local hash. The texts are taken by value
// because they are used after waits.
QCoro::Task<std::optional<QString>> changeCurrentPassword(AppStore &store, QString currentPassword, QString newPassword,
                                                          QString repeatedPassword) {
    currentPassword = currentPassword.trimmed();
    newPassword = newPassword.trimmed();
    repeatedPassword = repeatedPassword.trimmed();
    const std::shared_ptr<AppUser> user = store.isAuthenticated() ? store.currentUser() : nullptr;
    if (!user) co_return QStringLiteral("Oturum bulunamadı.");
    // The local hash is tried first, so a correct password needs no network at this step. The
    // cloud is asked only when the hash differs, the account exists there and a session is open.
    bool matches = _passwordMatches(*user, currentPassword);
    if (!matches && user->cloudProvisioned && store.cloudSyncService().hasSession()) {
        // A sign-in ended half-way (the program closed or killed) leaves the login without its password here.
        std::exception_ptr failure;
        try {
            matches = co_await store.cloudSyncService().confirmCurrentPassword(currentPassword);
        } catch (...) {
            failure = std::current_exception();
        }
        // A failed call is reported as a cloud error and not as a wrong password, since it says
        // nothing about what was typed.
        if (failure) co_return friendlyCloudError(failure);
    }
    if (!matches) co_return QStringLiteral("Mevcut şifre hatalı.");
    // A new password of six characters is accepted for a local account and refused for a cloud
    // one.
    const int minimum = user->cloudProvisioned ? 8 : 4;
    if (newPassword.size() < minimum) co_return QStringLiteral("Yeni şifre en az %1 karakter olmalıdır.").arg(minimum);
    if (newPassword != repeatedPassword) co_return QStringLiteral("Yeni şifreler birbiriyle aynı değil.");
    if (newPassword == currentPassword) co_return QStringLiteral("Yeni şifre mevcut şifreden farklı olmalıdır.");
    if (user->cloudProvisioned) {
        // Without a session the change stops here, before either place is touched, so the local
        // and the cloud password do not drift apart.
        if (!store.cloudSyncService().hasSession())
            co_return QStringLiteral(
                "Bulut şifresini değiştirmek için internet bağlantısı ve açık bulut oturumu gerekir.");
        std::exception_ptr failure;
        try {
            co_await _updateCloudPassword(store, newPassword);
        } catch (...) {
            failure = std::current_exception();
        }
        // Returning here keeps the old local hash, which still fits the password the cloud did not
        // change.
        if (failure) co_return friendlyCloudError(failure);
    }
    // A user removed by another device during the wait keeps no password here.
    if (AppStore::isListed(store.users, *user)) {
        _setUserPassword(*user, newPassword);
        user->mustChangePassword = false;
        store.saveChange(StoreChange::record(Collection::users, user->id));
    }
    // Refreshed only when a context was already loaded; a local account has nothing to refresh.
    if (store._cloudUserContext && user->cloudProvisioned) {
        // The password is changed in both places by now; a failed refresh keeps the context it had.
        try {
            store._cloudUserContext = co_await _readCloudUserContext(store);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Bulut oturum bilgisi yenilenemedi: ") +
                                      describeException(std::current_exception());
        }
    }
    co_return std::nullopt;
}

// Gives the first match in list order if several users are linked to the same staff member, and
// nullptr if there is none.
std::shared_ptr<AppUser> userForStaff(const StoreFace &store, const QString &staffId) {
    for (const auto &user : store.users)
        if (user->linkedStaffId && *user->linkedStaffId == staffId) return user;
    return nullptr;
}

// Normalises both sides, so callers may pass the address as typed. An empty address is never in
// use, which lets any number of users go without one.
bool _cloudEmailInUse(const StoreFace &store, const QString &email, const std::optional<QString> &ignoreUserId) {
    const QString wanted = normalizedEmail(email);
    if (wanted.isEmpty()) return false;
    for (const auto &user : store.users) {
        if (ignoreUserId && user->id == *ignoreUserId) continue;
        if (normalizedEmail(user->cloudEmail) == wanted) return true;
    }
    return false;
}

// Sends one account action to the cloud and lets a failure through as an exception;
// _tryManageCloudBusinessUser turns it into a text instead.
QCoro::Task<> _manageCloudBusinessUser(AppStore &store, QString action, QString authUserId,
                                       std::optional<bool> isActive) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["action"] = action.toStdString();
    payload["authUserId"] = authUserId.toStdString();
    // The key is left out when there is no value, not sent as null, so a deletion carries just the
    // action and the account id.
    if (isActive) payload["isActive"] = *isActive;
    co_await store.cloudSyncService().manageBusinessUser(payload.dump());
}

// For callers with nothing to undo: the exception becomes a text to show, and nullopt means the
// cloud accepted the action.
QCoro::Task<std::optional<QString>> _tryManageCloudBusinessUser(AppStore &store, QString action, QString authUserId,
                                                                std::optional<bool> isActive) {
    std::exception_ptr failure;
    try {
        co_await _manageCloudBusinessUser(store, action, authUserId, isActive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return friendlyCloudError(failure);
    co_return std::nullopt;
}

// Changes only the cloud side and throws on failure; changeCurrentPassword writes the local hash
// after it returns.
QCoro::Task<> _updateCloudPassword(AppStore &store, QString newPassword) {
    co_await store.cloudSyncService().updateCurrentPassword(newPassword);
}

// A context set for testing takes precedence and keeps the call off the network. Otherwise the
// service is asked and its exceptions reach the caller.
QCoro::Task<std::optional<CloudUserContext>> _readCloudUserContext(AppStore &store) {
    // A copy: co_return of a member moves it out.
    if (store.cloudClientContextForTesting_) co_return std::optional(store.cloudClientContextForTesting_);
    co_return co_await store.cloudSyncService().currentUserContext();
}
