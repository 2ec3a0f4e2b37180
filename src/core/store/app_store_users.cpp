#include <QDebug>
#include <nlohmann/json.hpp>

#include "core/rules/password_hash.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_error.h"
#include "core/store/app_store.h"

namespace {

const QString kCloudUserOffline =
    QStringLiteral("Bulut hesabı bağlı değil. Bulut kullanıcısı yalnızca bağlantı varken değiştirilebilir.");

QString normalizedEmail(const QString &email) { return simpleLower(email.trimmed()); }

bool usernameTaken(const RecordList<AppUser> &users, const QString &username, const AppUser *except) {
    const QString wanted = simpleLower(username);
    for (const auto &user : users)
        if (user.get() != except && simpleLower(user->username) == wanted) return true;
    return false;
}

std::optional<QString> staffLinkRefusal(const QString &role, const std::optional<QString> &linkedStaffId) {
    if (role == roles::staff && !linkedStaffId)
        return QStringLiteral("Personel rolü için bağlı personel seçilmelidir.");
    return std::nullopt;
}

std::optional<QString> selfDeactivationRefusal(const AppStore &store, const AppUser &user) {
    if (user.id == store.currentUserId && user.isActive)
        return QStringLiteral("Aktif kullandığınız hesabı pasife alamazsınız.");
    return std::nullopt;
}

}  // namespace

QString AppStore::initialLocalPassword() { return QStringLiteral(VORLA_INITIAL_LOCAL_PASSWORD); }

AppUser AppStore::_newUser(const NewUser &fields) {
    AppUser user;
    user.id = fields.id;
    user.businessId = kBusinessId;
    user.name = fields.name;
    user.username = fields.username;
    user.passwordSalt = _newPasswordSalt();
    user.passwordHash = _hashPassword(fields.password, user.passwordSalt);
    user.role = fields.role;
    user.linkedStaffId = fields.linkedStaffId;
    user.cloudEmail = fields.cloudEmail;
    user.cloudAuthUserId = fields.cloudAuthUserId;
    user.cloudProvisioned = fields.cloudProvisioned;
    user.mustChangePassword = fields.mustChangePassword;
    user.permissions = fields.permissions;
    user.isActive = fields.isActive;
    return user;
}

QString AppStore::_hashPassword(const QString &password, const QString &salt) {
    return passwordhash::hash(password, salt);
}

QString AppStore::_newPasswordSalt() { return passwordhash::newSalt(); }

bool AppStore::_passwordMatches(const AppUser &user, const QString &password) {
    return user.passwordHash == _hashPassword(password, user.passwordSalt);
}

void AppStore::_setUserPassword(AppUser &user, const QString &password) {
    user.passwordSalt = _newPasswordSalt();
    user.passwordHash = _hashPassword(password, user.passwordSalt);
}

void AppStore::_rebuildLegacyUser(AppUser &user, const std::optional<QString> &storedPassword) {
    user = _newUser({.id = user.id,
                     .mustChangePassword = true,
                     .name = user.name,
                     .password = storedPassword.value_or(initialLocalPassword()),
                     .permissions = user.permissions,
                     .role = user.role,
                     .username = user.username,
                     .cloudAuthUserId = user.cloudAuthUserId,
                     .cloudEmail = user.cloudEmail,
                     .cloudProvisioned = user.cloudProvisioned,
                     .isActive = user.isActive,
                     .linkedStaffId = user.linkedStaffId});
}

void AppStore::_ensureDefaultOwner() {
    if (!users.empty()) return;
    users.push_back(std::make_shared<AppUser>(_newUser({.id = QStringLiteral("user-owner"),
                                                        .mustChangePassword = true,
                                                        .name = QStringLiteral("İşletme Sahibi"),
                                                        .password = initialLocalPassword(),
                                                        .permissions = UserPermissionSet::all(),
                                                        .role = roles::owner,
                                                        .username = QStringLiteral("yonetici")})));
}

std::optional<QString> AppStore::addUser(const UserForm &form, const QString &password) {
    const QString name = form.name.trimmed();
    const QString username = form.username.trimmed();
    const QString trimmedPassword = password.trimmed();
    const QString role = form.role.trimmed();
    if (name.isEmpty() || username.isEmpty() || trimmedPassword.size() < 8)
        return QStringLiteral("Ad, kullanıcı adı ve en az 8 karakterli şifre zorunludur.");
    const QString email = normalizedEmail(form.cloudEmail);
    if (!email.isEmpty()) {
        if (!email.contains(u'@'))
            return QStringLiteral("Bulut hesabı için geçerli e-posta ve en az 8 karakterli geçici şifre gerekir.");
        if (_cloudEmailInUse(email))
            return QStringLiteral(
                "Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her kullanıcı için farklı e-posta kullanın.");
    }
    if (auto refusal = staffLinkRefusal(role, form.linkedStaffId)) return refusal;
    if (usernameTaken(users, username, nullptr)) return QStringLiteral("Bu kullanıcı adı zaten kullanılıyor.");

    users.push_back(std::make_shared<AppUser>(_newUser({.id = nextId("user"),
                                                        .mustChangePassword = true,
                                                        .name = name,
                                                        .password = trimmedPassword,
                                                        .permissions = normalizePermissions(form.permissions, role),
                                                        .role = role,
                                                        .username = username,
                                                        .cloudEmail = email,
                                                        .linkedStaffId = form.linkedStaffId})));
    return std::nullopt;
}

std::optional<QString> AppStore::updateUser(AppUser &user, const UserForm &form) {
    const QString name = form.name.trimmed();
    const QString username = form.username.trimmed();
    const QString role = form.role.trimmed();
    if (name.isEmpty() || username.isEmpty()) return QStringLiteral("Ad ve kullanıcı adı zorunludur.");
    for (const auto &other : users) {
        if (other->id != user.id && simpleLower(other->username) == simpleLower(username))
            return QStringLiteral("Bu kullanıcı adı başka bir hesapta kullanılıyor.");
    }
    if (auto refusal = staffLinkRefusal(role, form.linkedStaffId)) return refusal;
    const QString email = normalizedEmail(form.cloudEmail);
    if (user.cloudProvisioned && email.isEmpty()) return QStringLiteral("Bulut hesabı e-postası boş bırakılamaz.");
    if (!email.isEmpty() && !email.contains(u'@')) return QStringLiteral("Geçerli bir bulut e-posta adresi girin.");
    if (_cloudEmailInUse(email, user.id))
        return QStringLiteral(
            "Bu bulut e-postası başka bir kullanıcıda kayıtlı. Her kullanıcı için farklı e-posta kullanın.");

    // The form may hold the user's own set: normalise before anything of the user changes.
    UserPermissionSet permissions = normalizePermissions(form.permissions, role);
    user.name = name;
    user.username = username;
    user.role = role;
    user.linkedStaffId = form.linkedStaffId;
    user.cloudEmail = email;
    user.permissions = std::move(permissions);
    return std::nullopt;
}

std::optional<QString> AppStore::resetUserPassword(AppUser &user, const QString &newPassword) {
    const QString password = newPassword.trimmed();
    if (password.size() < 8) return QStringLiteral("Şifre en az 8 karakter olmalıdır.");
    _setUserPassword(user, password);
    user.mustChangePassword = true;
    return std::nullopt;
}

std::optional<QString> AppStore::toggleUserActive(AppUser &user) {
    if (auto refusal = selfDeactivationRefusal(*this, user)) return refusal;
    user.isActive = !user.isActive;
    notifyListeners();
    return std::nullopt;
}

namespace {}  // namespace

QCoro::Task<std::optional<QString>> AppStore::toggleUserActiveSecure(std::shared_ptr<AppUser> user) {
    if (auto refusal = selfDeactivationRefusal(*this, *user)) co_return refusal;
    // A local change alone would leave the cloud account with its old access.
    if (user->cloudProvisioned && !cloudConnected()) co_return kCloudUserOffline;
    const bool wasActive = user->isActive;
    if (auto refusal = toggleUserActive(*user)) co_return refusal;
    if (!user->cloudProvisioned) co_return std::nullopt;
    std::exception_ptr failure;
    try {
        co_await _manageCloudBusinessUser(QString::fromUtf8("toggle"), user->cloudAuthUserId, user->isActive);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    // A synchronisation during the wait may have replaced the user object: undo on the current one.
    if (const auto current = _userAsListed(user)) current->isActive = wasActive;
    notifyListeners();
    co_return _friendlyCloudError(failure);
}

QCoro::Task<std::optional<QString>> AppStore::deleteUserSecure(std::shared_ptr<AppUser> user) {
    if (user->id == currentUserId) co_return QStringLiteral("Aktif kullandığınız hesabı silemezsiniz.");
    if (user->role == roles::owner) co_return QStringLiteral("İşletme sahibi hesabı silinemez.");
    if (user->cloudProvisioned) {
        if (!cloudConnected()) co_return kCloudUserOffline;
        std::exception_ptr failure;
        try {
            co_await _manageCloudBusinessUser(QString::fromUtf8("delete"), user->cloudAuthUserId, std::nullopt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) co_return _friendlyCloudError(failure);
    }
    // A synchronisation during the wait may have replaced the user object.
    if (const auto current = _userAsListed(user)) std::erase(users, current);
    notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AppStore::changeCurrentPassword(QString currentPassword, QString newPassword,
                                                                    QString repeatedPassword) {
    currentPassword = currentPassword.trimmed();
    newPassword = newPassword.trimmed();
    repeatedPassword = repeatedPassword.trimmed();
    const std::shared_ptr<AppUser> user = isAuthenticated() ? currentUser() : nullptr;
    if (!user) co_return QStringLiteral("Oturum bulunamadı.");
    if (!_passwordMatches(*user, currentPassword)) co_return QStringLiteral("Mevcut şifre hatalı.");
    const int minimum = user->cloudProvisioned ? 8 : 4;
    if (newPassword.size() < minimum) co_return QStringLiteral("Yeni şifre en az %1 karakter olmalıdır.").arg(minimum);
    if (newPassword != repeatedPassword) co_return QStringLiteral("Yeni şifreler birbiriyle aynı değil.");
    if (newPassword == currentPassword) co_return QStringLiteral("Yeni şifre mevcut şifreden farklı olmalıdır.");
    if (user->cloudProvisioned) {
        if (!cloudSyncService().hasSession())
            co_return QStringLiteral(
                "Bulut şifresini değiştirmek için internet bağlantısı ve açık bulut oturumu gerekir.");
        std::exception_ptr failure;
        try {
            co_await _updateCloudPassword(newPassword);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) co_return _friendlyCloudError(failure);
    }
    // A synchronisation during the wait may have replaced the user object.
    if (const auto current = _userAsListed(user)) {
        _setUserPassword(*current, newPassword);
        current->mustChangePassword = false;
    }
    if (_cloudUserContext && user->cloudProvisioned) {
        // The password is changed in both places by now; a failed refresh keeps the context it had.
        try {
            _cloudUserContext = co_await _readCloudUserContext();
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Bulut oturum bilgisi yenilenemedi: ") +
                                      describeException(std::current_exception());
        }
    }
    co_return std::nullopt;
}

std::shared_ptr<AppUser> AppStore::_userAsListed(const std::shared_ptr<AppUser> &user) const {
    if (std::find(users.begin(), users.end(), user) != users.end()) return user;
    const auto found = std::find_if(users.begin(), users.end(), [&](const auto &u) { return u->id == user->id; });
    return found == users.end() ? nullptr : *found;
}

std::shared_ptr<AppUser> AppStore::userForStaff(const QString &staffId) const {
    for (const auto &user : users)
        if (user->linkedStaffId && *user->linkedStaffId == staffId) return user;
    return nullptr;
}

bool AppStore::_cloudEmailInUse(const QString &email, const std::optional<QString> &ignoreUserId) const {
    const QString wanted = normalizedEmail(email);
    if (wanted.isEmpty()) return false;
    for (const auto &user : users) {
        if (ignoreUserId && user->id == *ignoreUserId) continue;
        if (normalizedEmail(user->cloudEmail) == wanted) return true;
    }
    return false;
}

QCoro::Task<> AppStore::_manageCloudBusinessUser(QString action, QString authUserId, std::optional<bool> isActive) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["action"] = action.toStdString();
    payload["authUserId"] = authUserId.toStdString();
    if (isActive) payload["isActive"] = *isActive;
    co_await cloudSyncService_->manageBusinessUser(payload.dump());
}

QCoro::Task<> AppStore::_updateCloudPassword(QString newPassword) {
    co_await cloudSyncService_->updateCurrentPassword(newPassword);
}

QCoro::Task<std::optional<CloudUserContext>> AppStore::_readCloudUserContext() {
    if (cloudClientContextForTesting_) co_return cloudClientContextForTesting_;
    co_return co_await cloudSyncService_->currentUserContext();
}
