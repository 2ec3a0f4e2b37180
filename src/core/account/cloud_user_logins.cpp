/*
 * Makes, updates, repairs and resets the cloud logins of local users, with a JSON payload sent
 * through one backend call. The four operations on a user first run local checks in a fixed order:
 * connection, the right to manage users, userChangeRefusal, then their own input. The first
 * refusal ends the call before anything is sent. What the backend answers is written to the
 * AppUser only after a successful creation, update through provisioning, or repair. The staff
 * card's step at the end chooses among these operations and sets the login switch before and after
 * them.
 */
#include "core/account/cloud_user_logins.h"

#include <nlohmann/json.hpp>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/records/business.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_users.h"

namespace {

using json = nlohmann::ordered_json;

const QString kNotConnected = QStringLiteral("Önce işletme sahibinin bulut hesabını bağlayın.");
const QString kNoRight = QStringLiteral("Kullanıcı yönetimi yetkiniz yok.");
const QString kBadEmail = QStringLiteral("Geçerli bir e-posta adresi girin.");

// The user's profile fields as the user management takes them, after the given leading entries.
void appendProfile(json &payload, const AppUser &user) {
    payload["displayName"] = user.name.toStdString();
    payload["role"] = user.role.toStdString();
    json permissions = json::array();
    for (UserPermission permission : user.permissions) permissions.push_back(std::string(enumName(permission)));
    payload["permissions"] = std::move(permissions);
    // An unlinked user sends an explicit null, so the key is present in every payload built here.
    payload["linkedStaffId"] = user.linkedStaffId ? json(user.linkedStaffId->toStdString()) : json(nullptr);
    payload["isActive"] = user.isActive;
}

// Works on a non-object answer too: nlohmann's find then gives end() and the result is empty. A
// numeric field 42 comes back as the text "42".
QString answerText(const json &answer, const char *key) {
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// The login the backend answered for a created or repaired user.
void applyLoginAnswer(AppUser &user, const json &answer, const QString &address) {
    const QString answeredEmail = answerText(answer, "email");
    const QString answeredId = answerText(answer, "authUserId");
    // An answer without an address leaves the one that was sent; one without an id, below, leaves
    // the id the user already had.
    user.cloudEmail = answeredEmail.isEmpty() ? address : answeredEmail;
    if (!answeredId.isEmpty()) user.cloudAuthUserId = answeredId;
    user.cloudProvisioned = true;
}

// One call of the business's user management; answers the user's text of a failure, or nothing.
QCoro::Task<std::optional<QString>> callUserManagement(CloudSyncService &cloud, json payload, json *answer) {
    std::exception_ptr failure;
    try {
        const std::string text = co_await cloud.manageBusinessUser(payload.dump());
        // With exceptions turned off, an unreadable answer becomes a discarded value instead of a
        // failure. The call still counts as done, and applyLoginAnswer falls back to the address
        // sent.
        if (answer) *answer = json::parse(text, nullptr, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return friendlyCloudError(failure);
    co_return std::nullopt;
}

// Counts the running cloud steps per user, so that overlapping steps don't release each other: two
// holds go 1, 2, 1, and the entry disappears when the last one ends. The shared pointer keeps the
// counters alive for as long as a hold exists.
struct CloudStepHold {
    std::shared_ptr<CloudSyncEngine::UserHolds> holds;
    QString userId;
    CloudStepHold(std::shared_ptr<CloudSyncEngine::UserHolds> all, QString id)
        : holds(std::move(all)), userId(std::move(id)) {
        ++holds->held[userId];
    }
    ~CloudStepHold() {
        if (--holds->held[userId] <= 0) holds->held.remove(userId);
        // Stamped at each release with a rising number, so a release can be ordered against a
        // merge that began earlier.
        holds->letGo[userId] = ++holds->tick;
    }
    // A copy would count down twice for a single count up.
    CloudStepHold(const CloudStepHold &) = delete;
    CloudStepHold &operator=(const CloudStepHold &) = delete;
};

}  // namespace

std::shared_ptr<const void> holdUserForCloudStep(AppStore &store, const QString &userId) {
    // Callers see only a void pointer, but the shared pointer remembers the real type, so dropping
    // it still runs the destructor that releases the hold.
    return std::make_shared<const CloudStepHold>(store.cloudEngine().userHolds(), userId);
}

QString cloudEmail(const AppStore &store) { return store.cloudSyncService().signedInEmail(); }

QCoro::Task<std::optional<QString>> sendPasswordResetEmail(AppStore &store, QString email) {
    const AppStore::OperationGuard guard(&store);
    const QString address = simpleLower(email.trimmed());
    // Asks only that the cloud is configured, not connected, unlike the operations on a user.
    if (!store.cloudConfigured()) co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    if (!address.contains(QLatin1Char('@'))) co_return kBadEmail;
    std::exception_ptr failure;
    try {
        co_await store.cloudSyncService().sendPasswordResetEmail(address);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) co_return friendlyCloudError(failure);
    co_return std::nullopt;
}

// Creates the login, or updates it when the user already has one. The shared pointer keeps the
// user alive over the wait even if the list drops it; the store is a reference and must outlive
// the call.
QCoro::Task<std::optional<QString>> provisionCloudUser(AppStore &store, std::shared_ptr<AppUser> user, QString email,
                                                       QString temporaryPassword) {
    const AppStore::OperationGuard guard(&store);
    // Taken before the wait and kept until the coroutine ends, so it also covers writing the
    // answer to the user.
    const auto hold = holdUserForCloudStep(store, user->id);
    const QString address = simpleLower(email.trimmed());
    if (!store.cloudConnected()) co_return kNotConnected;
    if (!store.hasPermission(UserPermission::usersManage)) co_return kNoRight;
    if (auto refusal = userChangeRefusal(store, *user)) co_return *refusal;
    if (!address.contains(QLatin1Char('@'))) co_return kBadEmail;
    // Only a new login must have a password: 7 characters are refused, 8 pass. For an existing one
    // it may be empty, and the field is then left out of the payload.
    if (!user->cloudProvisioned && temporaryPassword.size() < 8)
        co_return QStringLiteral("Yeni bulut hesabının geçici şifresi en az 8 karakter olmalıdır.");

    json payload = json::object();
    payload["action"] = user->cloudProvisioned ? "update" : "create";
    payload["appUserId"] = user->id.toStdString();
    payload["authUserId"] = user->cloudAuthUserId.toStdString();
    payload["email"] = address.toStdString();
    if (!temporaryPassword.isEmpty()) payload["temporaryPassword"] = temporaryPassword.toStdString();
    appendProfile(payload, *user);
    json answer;
    if (auto refusal = co_await callUserManagement(store.cloudSyncService(), payload, &answer)) co_return refusal;
    // The user may have been removed during the wait; the answer is then not applied.
    if (AppStore::isListed(store.users, *user)) applyLoginAnswer(*user, answer, address);
    store.notifyListeners(StoreChange::record(Collection::users, user->id));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> updateCloudUserProfile(AppStore &store, std::shared_ptr<AppUser> user) {
    const AppStore::OperationGuard guard(&store);
    const auto hold = holdUserForCloudStep(store, user->id);
    // Changing a user's access needs the connection and the user manager's right, as provisioning does.
    if (!store.cloudConnected()) co_return kNotConnected;
    if (!store.hasPermission(UserPermission::usersManage)) co_return kNoRight;
    if (auto refusal = userChangeRefusal(store, *user)) co_return *refusal;
    // A user without a login counts as success and nothing is sent, but the checks above have
    // already run, so a missing right is still reported.
    if (!user->cloudProvisioned) co_return std::nullopt;
    json payload = json::object();
    payload["action"] = "update";
    payload["appUserId"] = user->id.toStdString();
    payload["authUserId"] = user->cloudAuthUserId.toStdString();
    // The address kept on the user is sent, so this operation doesn't change it.
    payload["email"] = user->cloudEmail.toStdString();
    appendProfile(payload, *user);
    co_return co_await callUserManagement(store.cloudSyncService(), payload, nullptr);
}

// Takes no hold: the payload carries none of the user's profile fields, and nothing on the local
// user changes.
QCoro::Task<std::optional<QString>> resetCloudUserPassword(AppStore &store, std::shared_ptr<AppUser> user,
                                                           QString password) {
    const AppStore::OperationGuard guard(&store);
    // Setting another user's password needs the connection and the user manager's right.
    if (!store.cloudConnected()) co_return kNotConnected;
    if (!store.hasPermission(UserPermission::usersManage)) co_return kNoRight;
    if (auto refusal = userChangeRefusal(store, *user)) co_return *refusal;
    if (!user->cloudProvisioned) co_return QStringLiteral("Bu kullanıcı henüz bulut hesabına bağlanmamış.");
    if (password.size() < 8) co_return QStringLiteral("Bulut şifresi en az 8 karakter olmalıdır.");
    json payload = json::object();
    payload["action"] = "resetPassword";
    payload["authUserId"] = user->cloudAuthUserId.toStdString();
    payload["temporaryPassword"] = password.toStdString();
    co_return co_await callUserManagement(store.cloudSyncService(), payload, nullptr);
}

QCoro::Task<std::optional<QString>> repairCloudUserCredentials(AppStore &store, std::shared_ptr<AppUser> user,
                                                               QString email, QString password) {
    const AppStore::OperationGuard guard(&store);
    const auto hold = holdUserForCloudStep(store, user->id);
    const QString address = simpleLower(email.trimmed());
    // Trimmed before the length check, so 7 characters with spaces around them are still refused.
    password = password.trimmed();
    if (!store.cloudConnected()) co_return kNotConnected;
    if (!store.hasPermission(UserPermission::usersManage)) co_return kNoRight;
    if (auto refusal = userChangeRefusal(store, *user)) co_return *refusal;
    if (!address.contains(QLatin1Char('@'))) co_return kBadEmail;
    if (password.size() < 8) co_return QStringLiteral("Bulut giriş şifresi en az 8 karakter olmalıdır.");

    json payload = json::object();
    payload["action"] = "repairCredentials";
    payload["appUserId"] = user->id.toStdString();
    // Left out when unknown, as a repair also serves users who have no login yet.
    if (!user->cloudAuthUserId.isEmpty()) payload["authUserId"] = user->cloudAuthUserId.toStdString();
    payload["email"] = address.toStdString();
    payload["temporaryPassword"] = password.toStdString();
    appendProfile(payload, *user);
    json answer;
    if (auto refusal = co_await callUserManagement(store.cloudSyncService(), payload, &answer)) co_return refusal;
    if (AppStore::isListed(store.users, *user)) {
        applyLoginAnswer(*user, answer, address);
        // Set only once the backend has accepted the temporary password; a refused repair leaves
        // the flag as it was.
        user->mustChangePassword = true;
    }
    store.notifyListeners(StoreChange::record(Collection::users, user->id));
    co_return std::nullopt;
}

namespace {

// The saved card's switch is the login's state. A merge of the cloud users run since the save may have undone it (a
// login not yet in the cloud reads as off, one in the cloud as the cloud still has it): set again before it goes up
// and once the cloud took it.
void keepLoginSwitch(AppStore &store, AppUser &user, bool loginEnabled) {
    // An unchanged switch returns here, so no needless notification goes out.
    if (!AppStore::isListed(store.users, user) || user.isActive == loginEnabled) return;
    user.isActive = loginEnabled;
    store.notifyListeners(StoreChange::record(Collection::users, user.id));
}

// Without a password, only an existing login's profile is sent. With one, a user who has a cloud
// id gets a profile update and then a reset; if either fails, or there is no id, the repair sends
// everything at once.
QCoro::Task<std::optional<QString>> sendStaffCloudLogin(AppStore &store, std::shared_ptr<AppUser> user, QString email,
                                                        QString password) {
    const bool hasCloudId = user->cloudProvisioned && !user->cloudAuthUserId.trimmed().isEmpty();
    if (password.isEmpty()) {
        if (!user->cloudProvisioned)
            co_return QStringLiteral("Bulut hesabını oluşturmak için en az 8 karakterli şifre girin.");
        co_return co_await updateCloudUserProfile(store, user);
    }
    if (hasCloudId) {
        std::optional<QString> failure = co_await updateCloudUserProfile(store, user);
        if (!failure) failure = co_await resetCloudUserPassword(store, user, password);
        if (!failure) co_return std::nullopt;
    }
    // After a failed update or reset, the repair's result replaces the first failure text. A
    // 7-character password for an existing login thus ends with the repair's refusal, though the
    // profile update may already have gone through.
    co_return co_await repairCloudUserCredentials(store, user, email, password);
}

}  // namespace

QCoro::Task<std::optional<QString>> syncStaffCloudLogin(AppStore &store, std::shared_ptr<AppUser> user, QString email,
                                                        QString password, bool loginEnabled) {
    const AppStore::OperationGuard guard(&store);
    // Must come before sending, because the payload takes isActive from the user.
    keepLoginSwitch(store, *user, loginEnabled);
    // Trimming makes a password of spaces count as none, which leads to the profile-only path.
    const std::optional<QString> failure = co_await sendStaffCloudLogin(store, user, email, password.trimmed());
    if (!failure) keepLoginSwitch(store, *user, loginEnabled);
    co_return failure;
}
