// Signing in with the business's cloud account and signing out.

#include <qcoro/qcorotimer.h>

#include <QDebug>

#include "core/cloud/supabase_client.h"
#include "core/store/app_error.h"
#include "core/store/app_store.h"

namespace {

// One group of error texts that share an answer: a match on any of the patterns yields the
// message. Patterns must be written in lower case, because the text is lowered before the search.
struct LoginPattern {
    std::initializer_list<const char *> patterns;
    const char *message;
};

// The first matching row wins, so order matters. "AuthApiException: Invalid login credentials"
// contains patterns of the first and of the last row and gets the wrong-password message; the
// general last row has to stay behind the specific ones.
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

// Searches for the patterns anywhere in the text and answers an empty string when no row matches,
// which callers take as the sign to fall back to the general cloud message.
QString matchLoginPatterns(const QString &text) {
    const QString lower = text.toLower();
    for (const LoginPattern &row : kLoginPatterns)
        for (const char *pattern : row.patterns)
            if (lower.contains(QString::fromUtf8(pattern))) return QString::fromUtf8(row.message);
    return {};
}

}  // namespace

// Rethrows the error to sort it by type. Backend refusals go by code, then status, then wording;
// network errors go straight to the general cloud message; other exceptions leave the try block
// and are matched by their description.
QString AppStore::_friendlyLoginError(std::exception_ptr error) {
    // Backend refusals are recognised by what they mean (status and error code), not by their wording.
    try {
        std::rethrow_exception(error);
    } catch (const CloudHttpError &e) {
        const QString code = e.code().toLower();
        // The codes are translated into a pattern of the table, so each message is worded in one
        // place. Removing that pattern from its row would leave this branch with an empty answer.
        if (code == QLatin1String("invalid_credentials") || code == QLatin1String("user_not_found"))
            return matchLoginPatterns(QStringLiteral("invalid_credentials"));
        if (code == QLatin1String("email_not_confirmed"))
            return matchLoginPatterns(QStringLiteral("email_not_confirmed"));
        // Status 429 is HTTP's "too many requests"; the prefix also takes codes such as
        // over_request_rate_limit when the status differs.
        if (e.status() == 429 || code.startsWith(QLatin1String("over_")))
            return matchLoginPatterns(QStringLiteral("rate limit"));
        if (code == QLatin1String("user_already_exists") || code == QLatin1String("email_exists"))
            return matchLoginPatterns(QStringLiteral("already registered"));
        const QString byText = matchLoginPatterns(e.message());
        if (!byText.isEmpty()) return byText;
        return _friendlyCloudError(error);
    } catch (const CloudNetworkError &) {
        return _friendlyCloudError(error);
    } catch (...) {
    }
    QString text = describeException(error);
    for (const QString &prefix : {QStringLiteral("Exception: "), QStringLiteral("Bad state: ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0) text.remove(at, prefix.size());
    }
    const QString byText = matchLoginPatterns(text);
    return byText.isEmpty() ? _friendlyCloudError(error) : byText;
}

void AppStore::_prepareEmptyBusinessStateForCloudSwitch() {
    // The earlier value is kept and put back on both ways out, so a caller that had already
    // suppressed the sync still has it suppressed afterwards. An exception is passed on only after
    // that.
    const bool suppressed = _suppressCloudSync;
    _suppressCloudSync = true;
    try {
        _resetSettingsToDefaults();
        _clearState();
        signedIn = false;
        currentUserId.clear();
        _cloudConflictKeys.clear();
    } catch (...) {
        _suppressCloudSync = suppressed;
        throw;
    }
    _suppressCloudSync = suppressed;
}

bool AppStore::_applyRegistrationCustomerProfileSectorFromCloud() {
    _enforceVeterinaryState();
    return false;
}

// Polls 200 times at 50 ms, suspending instead of blocking the thread. Running out of rounds
// raises no error: the caller simply goes on.
QCoro::Task<> AppStore::_waitForCloudStartup() {
    // An action right after the start may come before the cloud start-up has set the client up.
    for (int i = 0; i < 200 && !cloudSyncService_->initializeEnded(); ++i)
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

// Signs in at the backend, replaces the local data if the account belongs to another business,
// syncs, and only then opens the local session for the matching user. Answers nullopt on success
// and otherwise a text to show.
QCoro::Task<std::optional<QString>> AppStore::loginCloudUser(QString email, QString password) {
    const OperationGuard guard(this);
    email = email.trimmed().toLower();
    if (!cloudConfigured()) co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    // Checked locally, before any status change or request. The e-mail was trimmed and lowered
    // above; the password is taken exactly as typed.
    if (!email.contains(QLatin1Char('@')) || password.size() < 8)
        co_return QStringLiteral("Geçerli e-posta ve en az 8 karakterli şifre girin.");
    _setCloudStatus(CloudSyncPhase::syncing, QStringLiteral("Kullanıcı ve sunucu yetkileri doğrulanıyor…"));
    CloudSyncService &cloud = *cloudSyncService_;
    co_await _waitForCloudStartup();
    // Has to be read before signInUser, which can replace the business metadata; afterwards a
    // switch could no longer be recognised.
    const QString previousBusinessId = cloud.localMeta.businessId;

    std::exception_ptr failure;
    try {
        const CloudUserContext context = co_await cloud.signInUser(email, password);
        const bool switched = context.business.id != previousBusinessId;
        if (switched) {
            // The records of the other business are kept in a backup before they leave the device.
            co_await _backupBeforeBusinessStateReplaced();
            _prepareEmptyBusinessStateForCloudSwitch();
            // The order is backup, emptying, save: the emptied state is written before the sync
            // below brings in the new business's records.
            co_await _persistNow(true);
        }
        _cloudUserContext = context;
        co_await _refreshCloudUsers();
        // Without any record states there is nothing to compare with, so a full download is forced
        // even when the business is the same.
        const bool forceDownload = switched || cloud.localMeta.recordStates->isEmpty();
        const std::optional<QString> syncError = co_await syncCloud(forceDownload, false);
        // A failed run has ended the session and left its error phase: that is the answer.
        if (syncError && cloudPhase == CloudSyncPhase::error) co_return syncError;
        _applyRegistrationCustomerProfileSectorFromCloud();
        co_await _refreshBookingGuardQuietly();
        co_await refreshAnnouncements(false);

        // Looked up after the sync, so that a user record that came with the download can be
        // found.
        const std::shared_ptr<AppUser> user = _localUserForCloud(context.appUserId, context.email);
        if (!user) co_return QStringLiteral("Bulut kullanıcısı yerel kullanıcı listesine bağlanamadı.");
        // The password the backend has just accepted also becomes the local user's, and role,
        // permissions and staff link are overwritten with the cloud's.
        _setUserPassword(*user, password);
        user->permissions = _permissionsFromCloud(context.permissions, context.role);
        user->role = context.role;
        user->linkedStaffId = context.linkedStaffId;
        user->cloudEmail = context.email;
        user->cloudAuthUserId = context.authUserId;
        user->mustChangePassword = context.mustChangePassword;
        user->cloudProvisioned = true;
        user->lastLoginAt = LocalDateTime::now();
        currentUserId = user->id;
        // Set only after the role and permissions are written, so the session does not start with
        // outdated rights.
        signedIn = true;
        _ensureCurrentBranchAccess();
        _setCloudStatus(CloudSyncPhase::ready, QStringLiteral("Bulut hesabı ve yetkiler doğrulandı."));
        notifyListeners();
        _startCloudPolling();
        co_return std::nullopt;
    } catch (const CloudInactiveUserError &) {
        // The client has signed out of the backend and put the previous business metadata back.
        const QString inactive = QStringLiteral("Bu kullanıcı hesabı pasif durumda.");
        _setCloudStatus(CloudSyncPhase::disconnected, inactive);
        co_return inactive;
    } catch (...) {
        failure = std::current_exception();
    }
    // Must run before the return, which reads cloudMessage for its answer.
    _setCloudStatus(CloudSyncPhase::error, _friendlyLoginError(failure));
    co_return cloudMessage;
}

// Saves and uploads while the backend session still exists, then ends the local session, then the
// remote one. A failed upload or sign-out is logged and does not keep the user signed in.
QCoro::Task<> AppStore::logout() {
    const OperationGuard guard(this);
    // The save below is done at once, so the delayed one is no longer needed.
    saveTimer_.stop();
    co_await _persistNow();
    if (cloudConnected() && cloudChangesPending) {
        const std::optional<QString> answer = co_await _syncCriticalCloudChange();
        if (answer || cloudChangesPending)
            qDebug().noquote() << QStringLiteral(
                                      "Logout pre-sync incomplete; local state is retained before sign-out: ") +
                                      answer.value_or(QStringLiteral("pending local changes"));
    }
    // The local session ends before the wait for the backend, so nothing that runs during that
    // wait sees the user as signed in.
    signedIn = false;
    currentUserId.clear();
    _cloudUserContext.reset();
    try {
        co_await cloudSyncService_->signOut();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Bulut çıkış hatası: ") + describeException(std::current_exception());
    }
    if (cloudConfigured())
        _setCloudStatus(CloudSyncPhase::disconnected, QStringLiteral("Kullanıcı bulut oturumundan çıkış yaptı."));
    else
        _setCloudStatus(CloudSyncPhase::unavailable, QStringLiteral("Bulut bağlantısı yapılandırılmadı."));
    notifyListeners();
}
