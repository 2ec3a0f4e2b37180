#include "core/account/cloud_signin.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include "core/account/cloud_accounts.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/cloud_users_merge.h"
#include "core/cloud/supabase_client.h"
#include "core/persistence/user_records.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_users.h"

namespace {

struct LoginPattern {
    std::initializer_list<const char *> patterns;
    const char *message;
};

const LoginPattern kLoginPatterns[] = {
    {{"invalid login credentials", "invalid_credentials", "user not found", "wrong password"},
     "E-posta adresi veya şifre hatalı."},
    {{"email not confirmed", "email_not_confirmed"}, "E-posta adresinizi doğruladıktan sonra giriş yapın."},
    {{"too many requests", "rate limit", "over_request_rate_limit"},
     "Çok fazla giriş denemesi yapıldı. Birkaç dakika bekleyip tekrar deneyin."},
    {{"bu bulut hesabına bağlı aktif bir salon kullanıcısı bulunamadı", "bulut kullanıcı profili bulunamadı",
      "aktif işletme kullanıcısı bulunamadı"},
     "Bu personelin bulut giriş hesabı tamamlanmamış. İşletme sahibi Personel bölümünden personelin e-posta "
     "adresini ve yeni şifresini yeniden kaydetsin."},
    {{"user already registered", "already been registered", "already registered"},
     "Bu e-posta için eski bir bulut hesabı bulundu. Personel kartından yeni şifreyi tekrar kaydedin; hesap "
     "otomatik olarak onarılacaktır."},
    {{"authapiexception", "auth api exception"},
     "Giriş işlemi tamamlanamadı. E-posta adresinizi ve şifrenizi kontrol edip tekrar deneyin."},
};

QString matchLoginPatterns(const QString &text) {
    const QString lower = text.toLower();
    for (const LoginPattern &row : kLoginPatterns)
        for (const char *pattern : row.patterns)
            if (lower.contains(QString::fromUtf8(pattern))) return QString::fromUtf8(row.message);
    return {};
}

}  // namespace

QString _friendlyLoginError(std::exception_ptr error) {
    // Backend refusals are recognised by what they mean (status and error code), not by their wording.
    try {
        std::rethrow_exception(error);
    } catch (const CloudHttpError &e) {
        const QString code = e.code().toLower();
        if (code == QLatin1String("invalid_credentials") || code == QLatin1String("user_not_found"))
            return matchLoginPatterns(QStringLiteral("invalid_credentials"));
        if (code == QLatin1String("email_not_confirmed"))
            return matchLoginPatterns(QStringLiteral("email_not_confirmed"));
        if (e.status() == 429 || code.startsWith(QLatin1String("over_")))
            return matchLoginPatterns(QStringLiteral("rate limit"));
        if (code == QLatin1String("user_already_exists") || code == QLatin1String("email_exists"))
            return matchLoginPatterns(QStringLiteral("already registered"));
        const QString byText = matchLoginPatterns(e.message());
        if (!byText.isEmpty()) return byText;
        // The auth service's other refusals are in English: the user gets the general sign-in text.
        if (e.fromAuth()) return matchLoginPatterns(QStringLiteral("authapiexception"));
        return friendlyCloudError(error);
    } catch (const CloudNetworkError &) {
        return friendlyCloudError(error);
    } catch (...) {
    }
    QString text = describeException(error);
    for (const QString &prefix : {QStringLiteral("Exception: "), QStringLiteral("Bad state: ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0) text.remove(at, prefix.size());
    }
    const QString byText = matchLoginPatterns(text);
    return byText.isEmpty() ? friendlyCloudError(error) : byText;
}

void _prepareEmptyBusinessStateForCloudSwitch(AppStore &store) {
    const CloudSyncEngine::SyncSuppressedScope suppressed(store.cloudEngine());
    store._resetSettingsToDefaults();
    store._clearState();
    // As after any read of the state: the default branch exists at once, so records made before
    // the first download have a branch to belong to.
    _ensureBranchFoundation(store);
    store._ensureDefaultBranchStockBalances();
    store.signedIn = false;
    store.currentUserId.clear();
    store.cloudEngine().clearConflicts();
}

bool _applyRegistrationCustomerProfileSectorFromCloud(AppStore &store) {
    store._enforceVeterinaryState();
    return false;
}

QCoro::Task<> _waitForCloudStartup(AppStore &store) {
    // An action right after the start may come before the cloud start-up has set the client up.
    for (int i = 0; i < 200 && !store.cloudSyncService().initializeEnded(); ++i)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

QCoro::Task<std::optional<QString>> loginCloudUser(AppStore &store, QString email, QString password) {
    const AppStore::OperationGuard guard(&store);
    email = email.trimmed().toLower();
    if (!store.cloudConfigured()) co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    if (!email.contains(QLatin1Char('@')) || password.size() < 8)
        co_return QStringLiteral("Geçerli e-posta ve en az 8 karakterli şifre girin.");
    store._setCloudStatus(CloudSyncPhase::syncing, QStringLiteral("Kullanıcı ve sunucu yetkileri doğrulanıyor…"));
    CloudSyncService &cloud = store.cloudSyncService();
    co_await _waitForCloudStartup(store);
    const QString previousBusinessId = cloud.localMeta.businessId;

    std::exception_ptr failure;
    try {
        const CloudUserContext context = co_await cloud.signInUser(email, password);
        const bool switched = context.business.id != previousBusinessId;
        if (switched) {
            // The records of the other business are kept in a backup before they leave the device.
            co_await _backupBeforeBusinessStateReplaced(store);
            _prepareEmptyBusinessStateForCloudSwitch(store);
            co_await store._persistNow(true);
        }
        store._cloudUserContext = context;
        co_await store.cloudEngine().refreshUsers();
        const bool forceDownload = switched || cloud.localMeta.recordStates->isEmpty();
        const std::optional<QString> syncError = co_await store.syncCloud(forceDownload, false);
        // A failed run has ended the session and left its error phase: that is the answer.
        if (syncError && store.cloudPhase == CloudSyncPhase::error) co_return syncError;
        _applyRegistrationCustomerProfileSectorFromCloud(store);
        co_await store._refreshBookingGuardQuietly();
        co_await refreshAnnouncements(store, false);
        // The local password's hash is slow by design: made on a worker, the window goes on meanwhile.
        const QString salt = _newPasswordSalt();
        // Named before it is awaited: a lambda with captures as a temporary of the awaited expression is destroyed
        // twice by this compiler's coroutines.
        QFuture<QString> hashing =
            QtConcurrent::run(&platform::workers(), [password, salt] { return _hashPassword(password, salt); });
        const QString hash = co_await hashing;

        const std::shared_ptr<AppUser> user = localUserForCloud(store.users, context.appUserId, context.email);
        if (!user) co_return QStringLiteral("Bulut kullanıcısı yerel kullanıcı listesine bağlanamadı.");
        user->passwordSalt = salt;
        user->passwordHash = hash;
        user->permissions = permissionsFromCloud(context.permissions, context.role);
        user->role = context.role;
        user->linkedStaffId = context.linkedStaffId;
        user->cloudEmail = context.email;
        user->cloudAuthUserId = context.authUserId;
        user->mustChangePassword = context.mustChangePassword;
        user->cloudProvisioned = true;
        user->lastLoginAt = LocalDateTime::now();
        store.currentUserId = user->id;
        store.signedIn = true;
        _ensureCurrentBranchAccess(store);
        // What the first run named (records it could not read or the backend refused, a conflict, a step cut
        // short) stays in sight: a later run that fetches only changes would not name it again.
        const QString verified = QStringLiteral("Bulut hesabı ve yetkiler doğrulandı.");
        const bool runNamedSomething =
            syncError || store.cloudPhase != CloudSyncPhase::ready || store.cloudMessage != cloudAllCurrentText();
        if (runNamedSomething && !store.cloudMessage.isEmpty())
            store._setCloudStatus(
                store.cloudPhase == CloudSyncPhase::conflict ? CloudSyncPhase::conflict : CloudSyncPhase::ready,
                verified + QLatin1Char(' ') + store.cloudMessage);
        else
            store._setCloudStatus(CloudSyncPhase::ready, verified);
        // What the sign-in itself changed: the users (merged from the cloud, this one's login), the settings, the
        // current branch and the announcements. The run above announced the records it took; naming every
        // collection would have the next run compare, and the save write, the whole business as changed here on
        // the window's thread. What it left unsent (a record made here as the state was emptied) the next run
        // finds from the kept checksums, on a worker.
        store.cloudEngine().readLocalChangesFromChecksums();
        // The views still hear of everything: the state may have been emptied for the business before the run, and
        // a collection the cloud gave nothing for was named by no run. As a reload, it is no change made here.
        store.notifyViews(StoreChange::everything(), ChangeOrigin::reload);
        StoreChange change = StoreChange::of({Collection::users});
        change.settings = true;
        change.currentBranch = true;
        change.announcements = true;
        store.notifyListeners(change);
        store.cloudEngine().startPolling();
        co_return std::nullopt;
    } catch (const CloudInactiveUserError &) {
        // The client has signed out of the backend and put the previous business metadata back.
        const QString inactive = QStringLiteral("Bu kullanıcı hesabı pasif durumda.");
        store._setCloudStatus(CloudSyncPhase::disconnected, inactive);
        co_return inactive;
    } catch (...) {
        failure = std::current_exception();
    }
    store._setCloudStatus(CloudSyncPhase::error, _friendlyLoginError(failure));
    co_return QString(store.cloudMessage);
}

QCoro::Task<std::optional<QString>> sendChangesBeforeLogout(AppStore &store) {
    const AppStore::OperationGuard guard(&store);
    store._cancelScheduledSave();
    co_await store._persistNow();
    if (!store.cloudConnected() || !store.cloudChangesPending) co_return std::nullopt;
    const std::optional<QString> answer = co_await store.cloudEngine().syncCriticalChange();
    if (!answer && !store.cloudChangesPending) co_return std::nullopt;
    co_return answer.value_or(store.cloudMessage);
}

QString unsentChangesAtLogoutText(const QString &reason) {
    QString text = QStringLiteral("Bu cihazdaki bazı değişiklikler buluta gönderilemedi");
    text += reason.trimmed().isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason.trimmed();
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    return text + QStringLiteral(
                      "\n\nÇıkış yaparsanız bu değişiklikler silinmez: bu cihazda kalır ve aynı işletmeyle yeniden "
                      "giriş yapıldığında buluta gönderilir. O zamana kadar diğer cihazlar onları görmez.");
}

QCoro::Task<> logout(AppStore &store, bool changesSent) {
    const AppStore::OperationGuard guard(&store);
    store._cancelScheduledSave();
    // The caller's send has just saved: only what changed since is written again.
    if (!changesSent || store.hasUnsavedChanges()) co_await store._persistNow();
    if (!changesSent && store.cloudConnected() && store.cloudChangesPending) {
        const std::optional<QString> answer = co_await store.cloudEngine().syncCriticalChange();
        if (answer || store.cloudChangesPending)
            qDebug().noquote() << QStringLiteral(
                                      "Logout pre-sync incomplete; local state is retained before sign-out: ") +
                                      answer.value_or(QStringLiteral("pending local changes"));
    }
    store.signedIn = false;
    store.currentUserId.clear();
    store._cloudUserContext.reset();
    try {
        co_await store.cloudSyncService().signOut();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Bulut çıkış hatası: ") + describeException(std::current_exception());
    }
    if (store.cloudConfigured())
        store._setCloudStatus(CloudSyncPhase::disconnected, QStringLiteral("Kullanıcı bulut oturumundan çıkış yaptı."));
    else
        store._setCloudStatus(CloudSyncPhase::unavailable, QStringLiteral("Bulut bağlantısı yapılandırılmadı."));
    // The session is not in the saved state and no record changed: the views hear of the session (above), and
    // nothing is announced as a change to save or send. A change made while the session ended is written now.
    store._cancelScheduledSave();
    if (store.hasUnsavedChanges()) co_await store._persistNow();
}
