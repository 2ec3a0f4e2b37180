/*
 * Ties the local business to a cloud account, by connecting to an existing account, creating one
 * for the business at hand or registering a new business that replaces the local state, and passes
 * account deletion requests to the backend. The three account paths share one shape: check the
 * input, show the syncing status, open the session, put the user context in the store, refresh the
 * users, synchronise and only then start polling. An exception during that work is logged and
 * becomes a Turkish text that is both the answer and the cloud status, while disconnecting and the
 * deletion calls let theirs reach the caller.
 */
#include "core/account/cloud_accounts.h"

#include <QDebug>
#include <nlohmann/json.hpp>

#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/platform/app_error.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_users.h"

namespace {

const QString kNotConfigured = QStringLiteral("Bulut bağlantı bilgileri uygulamaya eklenmemiş.");
// Marks an answer that is information and not a refusal, so a caller has to test for it before
// showing the text as an error.
const QString kConfirmationPrefix = QStringLiteral("KAYIT_TAMAMLANDI|");

// The error's text as the user-facing mappings read it: without the first "Exception: " and "Bad state: ".
QString plainErrorText(std::exception_ptr error) {
    QString text = describeException(error);
    // Each prefix is taken out once, wherever it stands, so "Exception: Bad state: X" leaves only
    // "X" to be lower-cased.
    for (const QString &prefix : {QStringLiteral("Exception: "), QStringLiteral("Bad state: ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0) text.remove(at, prefix.size());
    }
    return simpleLower(text);
}

}  // namespace

QCoro::Task<QByteArray> currentAccountDeletionRequest(AppStore &store) {
    SupabaseClient *client = store.cloudSyncService()._client();
    // Thrown inside a coroutine, the error reaches the caller when the task is awaited, not at the
    // call itself.
    if (!client || !client->hasSession())
        throw CloudStateError(QStringLiteral("Hesap silme talebini yönetmek için bulut hesabınızla giriş yapın."));
    co_return co_await client->rpc(QStringLiteral("current_account_deletion_request"), "{}");
}

QCoro::Task<QByteArray> requestAccountDeletion(AppStore &store, QString reason) {
    // Building the parameters as JSON escapes quotes and line breaks in the user's text: a "b" is
    // sent as {"p_reason":"a \"b\""}. The string is a local of the coroutine, so it stays alive
    // until the call has been answered.
    const std::string params = nlohmann::json{{"p_reason", reason.toStdString()}}.dump();
    co_return co_await store.cloudSyncService()._requireClient().rpc(QStringLiteral("request_current_account_deletion"),
                                                                     params);
}

QCoro::Task<QByteArray> cancelAccountDeletionRequest(AppStore &store) {
    co_return co_await store.cloudSyncService()._requireClient().rpc(
        QStringLiteral("cancel_current_account_deletion_request"), "{}");
}

// Zero is also the condition on which connectCloudAccount forces a download.
int cloudRecordCount(const AppStore &store) {
    return static_cast<int>(store.cloudSyncService().localMeta.recordStates->size());
}

// Shared by registration and by a sign-in that switches business. It has to be awaited before the
// state is emptied, or the copy would be taken of records already gone.
QCoro::Task<> _backupBeforeBusinessStateReplaced(AppStore &store) {
    co_await store._writeSafetyBackup(QString::fromUtf8("isletme_degisimi_oncesi"));
}

void _prepareCleanBusinessState(AppStore &store, const QString &email, const QString &ownerName,
                                const QString &password) {
    // The same emptying as a switch to another business (settings, lists, session, conflicts), then the owner.
    _prepareEmptyBusinessStateForCloudSwitch(store);
    // The owner starts without a cloud identity; registerCloudBusiness fills that in once the
    // users have been refreshed. The user name is the part of the e-mail before the first "@", or
    // the whole text when it has none.
    store.users.push_back(std::make_shared<AppUser>(_newUser({.id = QStringLiteral("user-owner"),
                                                              .mustChangePassword = false,
                                                              .name = ownerName.trimmed(),
                                                              .password = password,
                                                              .permissions = UserPermissionSet::all(),
                                                              .role = roles::owner,
                                                              .username = email.section(QLatin1Char('@'), 0, 0),
                                                              .cloudAuthUserId = QString(),
                                                              .cloudEmail = email,
                                                              .cloudProvisioned = false,
                                                              .isActive = true,
                                                              .linkedStaffId = std::nullopt})));
}

void _bindOwnerToCloudContext(AppStore &store, const CloudUserContext &context) {
    if (store.users.empty()) return;
    // The first user stands in until a user with the owner role is found: with staff, owner, owner
    // in the list the second entry is linked. The pointer is shared with the list, so the writes
    // below change the stored user itself.
    std::shared_ptr<AppUser> owner = store.users.front();
    for (const auto &user : store.users)
        if (user->role == roles::owner) {
            owner = user;
            break;
        }
    owner->cloudEmail = context.email;
    owner->cloudAuthUserId = context.authUserId;
    owner->cloudProvisioned = true;
}

QString _friendlyRegistrationError(std::exception_ptr error) {
    const QString already = QStringLiteral(
        "Bu e-posta adresiyle daha önce hesap oluşturulmuş. Giriş yapın veya “Şifremi unuttum” seçeneğini kullanın.");
    const QString weak = QStringLiteral("Şifre en az 8 karakter olmalı ve kolay tahmin edilmemelidir.");
    const QString mailLimit =
        QStringLiteral("Çok fazla e-posta isteği gönderildi. Birkaç dakika bekleyip tekrar deneyin.");
    QString text = plainErrorText(error);
    // Rethrowing is the way to learn the type held by an exception_ptr, so the argument must hold
    // an exception. Errors of other types end in the empty handler and are judged by their plain
    // text alone.
    try {
        std::rethrow_exception(error);
    } catch (const CloudHttpError &e) {
        // The service's error code says what its message may word differently.
        text += QLatin1Char(' ') + simpleLower(e.code()) + QLatin1Char(' ') + simpleLower(e.message());
    } catch (...) {
    }
    // One pattern found anywhere in the text is enough. The text was lower-cased above, so a new
    // pattern has to be written in lower case to match.
    auto has = [&text](std::initializer_list<const char *> patterns) {
        for (const char *pattern : patterns)
            if (text.contains(QString::fromUtf8(pattern))) return true;
        return false;
    };
    // These cases have to come before _friendlyLoginError, which words them for other situations.
    // For "user_already_exists" it would speak of saving the password again on the staff card, and
    // for "over_email_send_rate_limit" of too many sign-in attempts.
    if (has({"already registered", "already been registered", "user_already_exists", "email_exists"})) return already;
    if (has({"password should be", "weak_password"})) return weak;
    if (has({"email rate limit", "over_email_send_rate_limit"})) return mailLimit;
    return _friendlyLoginError(error);
}

QCoro::Task<std::optional<QString>> connectCloudAccount(AppStore &store, QString email, QString password) {
    // The guard lives in the coroutine's frame, so it is held across each co_await below until the
    // coroutine ends. The e-mail and password are taken by value for the same reason: references
    // to the caller's strings could dangle after the first suspension.
    const AppStore::OperationGuard guard(&store);
    if (!store.cloudConfigured()) co_return kNotConfigured;
    // Only an empty password is refused here, as the account already exists: one of 7 characters
    // is tried, while createCloudAccount turns it down.
    if (email.trimmed().isEmpty() || password.isEmpty()) co_return QStringLiteral("E-posta ve şifre zorunludur.");
    store._setCloudStatus(CloudSyncPhase::syncing, QStringLiteral("Bulut hesabına bağlanılıyor…"));
    CloudSyncService &cloud = store.cloudSyncService();
    std::exception_ptr failure;
    try {
        co_await cloud.signIn(email, password);
        // The context that signing in left behind is used when there is one; otherwise the backend
        // is asked. It may still be empty after that, and then the users are not refreshed.
        std::optional<CloudUserContext> context = cloud.userContext;
        if (!context) context = co_await cloud.currentUserContext();
        store._cloudUserContext = context;
        if (context) co_await store.cloudEngine().refreshUsers();
        store.cloudChangesPending = true;
        store.lastCloudSyncAt = cloud.localMeta.lastSyncAt;
        // A device that never synchronised with this business takes the cloud copy.
        if (cloud.localMeta.recordStates->isEmpty())
            co_await store.syncCloud(true, false);
        else
            co_await store.syncCloud();
        co_await refreshAnnouncements(store, false);
        store.cloudEngine().startPolling();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    // The log gets the original description, the user the mapped text, which also stays in the
    // store as the status message.
    qDebug().noquote() << QStringLiteral("Bulut hesabına bağlanılamadı: ") + describeException(failure);
    const QString text = _friendlyLoginError(failure);
    store._setCloudStatus(CloudSyncPhase::error, text);
    co_return text;
}

QCoro::Task<std::optional<QString>> createCloudAccount(AppStore &store, QString businessName, QString email,
                                                       QString password) {
    const AppStore::OperationGuard guard(&store);
    if (!store.cloudConfigured()) co_return kNotConfigured;
    // The checks come before the status changes, so a refused input leaves the cloud status as it
    // was.
    if (email.trimmed().isEmpty() || !email.contains(QLatin1Char('@')))
        co_return QStringLiteral("Geçerli bir e-posta adresi girin.");
    if (password.size() < 8) co_return QStringLiteral("Bulut şifresi en az 8 karakter olmalıdır.");
    if (businessName.trimmed().size() < 2) co_return QStringLiteral("İşletme adını girin.");
    store._setCloudStatus(CloudSyncPhase::syncing, QStringLiteral("Bulut hesabı oluşturuluyor…"));
    CloudSyncService &cloud = store.cloudSyncService();
    std::exception_ptr failure;
    try {
        // The empty strings stand where registerCloudBusiness passes the city, the owner's name
        // and the phone, none of which is asked for here.
        const CloudAccountCreationResult result =
            co_await cloud.createAccount(businessName, QString(), email, QString(), password, QString());
        // Until the e-mail is confirmed the work ends here: no context is stored, nothing is
        // synchronised and polling does not start. The status leaves "syncing" first, or it would
        // go on showing a run that has ended.
        if (result.needsEmailConfirmation) {
            store._setCloudStatus(CloudSyncPhase::disconnected,
                                  QStringLiteral("Hesap oluşturuldu; e-posta doğrulaması bekleniyor."));
            co_return kConfirmationPrefix + QStringLiteral(
                                                "Hesap oluşturuldu. E-postadaki doğrulama bağlantısını açıp ardından "
                                                "mevcut hesaba bağlanın.");
        }
        std::optional<CloudUserContext> context = cloud.userContext;
        if (!context) context = co_await cloud.currentUserContext();
        store._cloudUserContext = context;
        if (context) {
            // The owner is linked before the refresh, so that refreshUsers already finds the cloud
            // identity on the local user.
            _bindOwnerToCloudContext(store, *context);
            co_await store.cloudEngine().refreshUsers();
        }
        store.cloudChangesPending = true;
        // The account has just been made, so no download is forced, unlike the first connection of
        // a device without record states.
        co_await store.syncCloud(false, true);
        co_await refreshAnnouncements(store, false);
        store.cloudEngine().startPolling();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return std::nullopt;
    qDebug().noquote() << QStringLiteral("Bulut hesabı oluşturulamadı: ") + describeException(failure);
    const QString text = friendlyCloudError(failure);
    store._setCloudStatus(CloudSyncPhase::error, text);
    co_return text;
}

QCoro::Task<> disconnectCloudAccount(AppStore &store) {
    const AppStore::OperationGuard guard(&store);
    // The timers stop before the session ends. If signOut throws, the lines after it do not run,
    // so the pending mark, the time of the last run and the status keep their values.
    store.cloudEngine().stopTimers();
    co_await store.cloudSyncService().signOut();
    store.cloudChangesPending = false;
    store.lastCloudSyncAt.reset();
    store._setCloudStatus(
        CloudSyncPhase::disconnected,
        QStringLiteral("Bulut hesabının bu cihazdaki bağlantısı kaldırıldı. Yerel veriler silinmedi."));
}

QCoro::Task<std::optional<QString>> registerCloudBusiness(AppStore &store, QString businessName, QString city,
                                                          CustomerProfileSector customerProfileSector, QString email,
                                                          QString ownerName, QString password, QString phone) {
    const AppStore::OperationGuard guard(&store);
    // Normalised once at the top, so the backend, the local user's e-mail and the user name made
    // from it get the same form.
    email = simpleLower(email.trimmed());
    if (!store.cloudConfigured()) co_return kNotConfigured;
    // Lengths are counted after trimming, so " A " counts as 1 and is refused. The password is
    // counted as typed, spaces included, because it is also used as typed.
    if (businessName.trimmed().size() < 2) co_return QStringLiteral("İşletme adını girin.");
    if (ownerName.trimmed().size() < 3) co_return QStringLiteral("Yetkili adını ve soyadını girin.");
    if (!email.contains(QLatin1Char('@'))) co_return QStringLiteral("Geçerli bir e-posta adresi girin.");
    if (phone.trimmed().size() < 7) co_return QStringLiteral("Geçerli bir telefon numarası girin.");
    if (city.trimmed().size() < 2) co_return QStringLiteral("Şehir bilgisini girin.");
    if (password.size() < 8) co_return QStringLiteral("Şifre en az 8 karakter olmalıdır.");

    // Waits in steps of 50 ms, at most 200 of them, so about 10 seconds; after that the
    // registration goes on even if the start-up has not ended.
    co_await _waitForCloudStartup(store);
    store._setCloudStatus(CloudSyncPhase::syncing, QStringLiteral("İşletme hesabınız oluşturuluyor…"));
    CloudSyncService &cloud = store.cloudSyncService();
    const QString owner = ownerName.trimmed();
    std::exception_ptr failure;
    try {
        const CloudAccountCreationResult result = co_await cloud.createAccount(
            businessName, city, email, ownerName, password, phone, QString::fromUtf8(enumName(customerProfileSector)));
        if (result.needsEmailConfirmation) {
            store._setCloudStatus(
                CloudSyncPhase::disconnected,
                QStringLiteral("Kayıt tamamlandı. E-posta doğrulamasından sonra giriş yapabilirsiniz."));
            store.notifyListeners();
            co_return kConfirmationPrefix + QStringLiteral(
                                                "İşletme hesabınız oluşturuldu. E-posta adresinize gönderilen "
                                                "doğrulama bağlantısını açın, ardından bu ekrandan giriş yapın.");
        }
        std::optional<CloudUserContext> context = cloud.userContext;
        if (!context) context = co_await cloud.currentUserContext();
        // The account exists on the backend by now, but the local records are still untouched, so
        // leaving here loses nothing on the device.
        if (!context) {
            // Not left "syncing": the status row would wait for a run that never comes.
            store._setCloudStatus(CloudSyncPhase::error,
                                  QStringLiteral("İşletme hesabı oluşturuldu ancak oturum profili alınamadı."));
            co_return QString(store.cloudMessage);
        }

        // The records of the business kept so far leave the device: a copy of them stays in the backups.
        co_await _backupBeforeBusinessStateReplaced(store);
        // The order matters: a backup that throws goes to the handler below before anything is
        // emptied. From this line on the earlier records are no longer in the store, and the
        // handler does not put them back. The clean state is saved before the new users are
        // fetched.
        _prepareCleanBusinessState(store, email, owner, password);
        store.customerProfileSector = CustomerProfileSector::veterinary;
        store.customerProfileSectorConfirmed = true;
        co_await store._persistNow(true);

        store._cloudUserContext = context;
        co_await store.cloudEngine().refreshUsers();
        std::shared_ptr<AppUser> ownerUser;
        // Searched only after the refresh, because the users are merged from the cloud there and
        // the owner may be another entry than the one made above. The first user matching either
        // the cloud id or the owner role is taken, else the first in the list.
        for (const auto &user : store.users)
            if (user->id == context->appUserId || user->role == roles::owner) {
                ownerUser = user;
                break;
            }
        if (!ownerUser && !store.users.empty()) ownerUser = store.users.front();
        if (!ownerUser) {
            store._setCloudStatus(CloudSyncPhase::error, QStringLiteral("İşletme sahibi yerel hesabı hazırlanamadı."));
            co_return QString(store.cloudMessage);
        }
        // Written again in full, since the user found may have come from the cloud without this
        // password, name or link.
        _setUserPassword(*ownerUser, password);
        ownerUser->name = owner;
        ownerUser->cloudEmail = context->email;
        ownerUser->cloudAuthUserId = context->authUserId;
        ownerUser->cloudProvisioned = true;
        ownerUser->mustChangePassword = false;
        ownerUser->isActive = true;
        ownerUser->lastLoginAt = LocalDateTime::now();
        // The session is set before the branch check, which works for the current user, and before
        // the first run.
        store.currentUserId = ownerUser->id;
        store.signedIn = true;
        _ensureCurrentBranchAccess(store);

        store.cloudChangesPending = true;
        // A text alone does not end the registration; it does so only together with the error
        // phase. With another phase the steps below still finish the sign-in.
        const std::optional<QString> syncError = co_await store.syncCloud(false, true);
        // A failed run has ended the session it started with: the owner is not signed in, so say why.
        if (syncError && store.cloudPhase == CloudSyncPhase::error) co_return syncError;
        co_await refreshAnnouncements(store, false);
        co_await refreshAppRelease(store, false);
        store.cloudEngine().startPolling();
        store._setCloudStatus(CloudSyncPhase::ready, QStringLiteral("Yeni işletme hesabınız kullanıma hazır."));
        store.notifyListeners();
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    qDebug().noquote() << QStringLiteral("İşletme kaydı tamamlanamadı: ") + describeException(failure);
    const QString text = _friendlyRegistrationError(failure);
    store._setCloudStatus(CloudSyncPhase::error, text);
    co_return text;
}
