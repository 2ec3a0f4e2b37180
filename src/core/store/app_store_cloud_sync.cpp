// The store's side of the synchronisation: the connection test, applying cloud records to the state (after a
// safety backup, with the rollback), and the business's cloud users merged into the local ones. The run itself
// is the engine's (cloud_sync_engine.cpp).

#include <QDebug>
#include <algorithm>
#include <array>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/json_value.h"
#include "core/persistence/records_in_place.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_backups.h"
#include "core/store/app_store_users.h"

namespace {

// A password nobody types: users made from cloud profiles sign in through the cloud.
QString placeholderPassword() {
    QByteArray bytes(18, Qt::Uninitialized);
    for (char &byte : bytes) byte = static_cast<char>(platform::secureRandomBelow(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding).left(8));
}

}  // namespace

// ---- Connection

QCoro::Task<std::optional<QString>> AppStore::syncCloud(bool forceDownload, bool forceUpload) {
    return cloudEngine_->sync(forceDownload, forceUpload);
}

bool AppStore::cloudConnected() const {
    const CloudSyncService &cloud = *cloudSyncService_;
    return cloud.hasSession() && !cloud.localMeta.businessId.isEmpty() && cloud.userContext.has_value();
}

std::optional<CloudUserContext> AppStore::_cloudClientUserContext() const {
    if (cloudClientContextForTesting_) return cloudClientContextForTesting_;
    if (!cloudSyncService_->hasSession()) return std::nullopt;
    return cloudSyncService_->userContext;
}

// ---- Backups and applying

QCoro::Task<QString> AppStore::_writeSafetyBackup(QString prefix) {
    co_return co_await _writeKeptStateBackup(*this, std::move(prefix));
}

std::shared_ptr<AppUser> AppStore::_localUserForCloud(const QString &appUserId, const QString &email) const {
    const QString wanted = simpleLower(email);
    for (const auto &user : users)
        if (user->id == appUserId || (!wanted.isEmpty() && simpleLower(user->cloudEmail) == wanted)) return user;
    return nullptr;
}

UserPermissionSet AppStore::_permissionsFromCloud(const QStringList &names, const QString &role) {
    UserPermissionSet named;
    for (const QString &name : names)
        if (const auto permission = _permissionByName(name)) named.insert(*permission);
    return normalizePermissions(named, role);
}

void AppStore::_reloadStateForCloud(const std::string &document) {
    cloudEngine_->beginApplyingRecords();
    _loading = true;
    _resetSettingsToDefaults();
    _loadStateJson(document);
}

void AppStore::_finishCloudReload(bool wasSignedIn, const QString &userId) {
    bool userActive = false;
    for (const auto &user : users)
        if (user->id == userId) userActive = user->isActive;
    signedIn = wasSignedIn && userActive;
    currentUserId = signedIn && hasVerifiedVeterinaryAccess() ? userId : QString();
    _loading = false;
    cloudEngine_->endApplyingRecords();
}

QCoro::Task<> AppStore::_reloadFromCloud(QString backupPrefix, std::function<std::string(const std::string &)> build,
                                         const char *rollbackFailure, bool saveAfterRollback) {
    // A failed backup fails before anything changed.
    if (!backupPrefix.isEmpty()) cloudSyncService_->lastSafetyBackupPath = co_await _writeSafetyBackup(backupPrefix);
    // Taken after the backup's wait: a change made meanwhile is not lost to the reload, a sign-out stands.
    const std::string kept = _stateJson();
    const bool wasSignedIn = signedIn && hasVerifiedVeterinaryAccess();
    const QString userId = currentUserId;
    std::exception_ptr failure;
    try {
        _reloadStateForCloud(build(kept));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            _reloadStateForCloud(kept);
        } catch (...) {
            logFailure(rollbackFailure, std::current_exception());
        }
        _loading = false;
        cloudEngine_->endApplyingRecords();
        if (saveAfterRollback) co_await _persistNow(true);
        std::rethrow_exception(failure);
    }
    _finishCloudReload(wasSignedIn, userId);
    co_await _persistNow(true);
}

namespace {

// Beyond this many records of a collection, the views and the kept texts take the collection as a whole.
constexpr qsizetype kNamedPerCollection = 256;

StoreChange changeOfRecords(const RecordsPut &put) {
    std::array<QStringList, kCollectionCount> ids;
    for (const auto &[collection, id] : put) ids[std::size_t(collection)].append(id);
    StoreChange change;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        if (ids[c].isEmpty()) continue;
        if (ids[c].size() > kNamedPerCollection) {
            change.merge(StoreChange::of({Collection(c)}));
            continue;
        }
        StoreChange named = StoreChange::record(Collection(c), ids[c].front());
        for (qsizetype i = 1; i < ids[c].size(); ++i) named.merge(StoreChange::record(Collection(c), ids[c][i]));
        change.merge(named);
    }
    return change;
}

}  // namespace

QCoro::Task<> AppStore::_applyCloudRecords(std::vector<std::pair<QString, CloudRecord>> records,
                                           std::function<bool(const QString &key)> stillToApply) {
    // One backup per apply, whichever way the records go in; a failed one fails before anything changed.
    cloudSyncService_->lastSafetyBackupPath = co_await _writeSafetyBackup(QString::fromUtf8("kayit_esitleme_oncesi"));
    // Asked after the backup's wait, with nothing awaited from here to the records going in: a record changed here
    // meanwhile is not written over.
    if (stillToApply) std::erase_if(records, [&stillToApply](const auto &entry) { return !stillToApply(entry.first); });
    if (records.empty()) co_return;
    // Noted after the backup's wait: a sign-out meanwhile stands.
    const bool wasSignedIn = signedIn && hasVerifiedVeterinaryAccess();
    const QString userId = currentUserId;

    // Where the reader would do nothing else with them, the records go in where they stand; else the document
    // with them is read whole, built apart (none is read here first where one of them rules it out).
    QString inPlaceChecked;
    for (const auto &[key, record] : records) {
        if (record.entityType == inPlaceChecked) continue;
        if (!mayPutInPlace(record.entityType.toStdString())) {
            co_await _reloadWithCloudRecordsApart(std::move(records), std::move(stillToApply));
            co_return;
        }
        inPlaceChecked = record.entityType;
    }
    std::vector<std::string> keys;
    keys.reserve(records.size());
    std::vector<RecordToPut> toPut;
    toPut.reserve(records.size());
    for (const auto &[key, record] : records) {
        keys.push_back(record.entityType.toStdString());
        toPut.push_back({keys.back(), record.recordId, record.deleted, record.payload});
    }
    std::optional<RecordsPut> put;
    cloudEngine_->beginApplyingRecords();
    _loading = true;
    try {
        put = putRecordsInPlace(*this, toPut);
    } catch (...) {
        // Nothing changed; the session ends as after the reload of the previous state.
        _loading = false;
        cloudEngine_->endApplyingRecords();
        signedIn = false;
        currentUserId.clear();
        throw;
    }
    if (!put) {
        _loading = false;
        cloudEngine_->endApplyingRecords();
        toPut.clear();
        co_await _reloadWithCloudRecordsApart(std::move(records), std::move(stillToApply));
        co_return;
    }
    const StoreChange change = changeOfRecords(*put);
    // The save makes again only the texts of the records put in.
    _dropKeptTexts(change);
    _finishCloudReload(wasSignedIn, userId);
    co_await _persistNow(true);
    // Told to the views; not a change made here.
    cloudEngine_->announceReload([this, &change] { notifyViews(change); });
}

QCoro::Task<> AppStore::_applyLegacyCloudPayload(std::string payload) {
    std::function<std::string(const std::string &)> build = [&payload](const std::string &) { return payload; };
    co_await _reloadFromCloud(QString::fromUtf8("v011_bulut_gecis_oncesi"), std::move(build),
                              "Bulut kopyası geri alınamadı: ", false);
}

// ---- Cloud users

QCoro::Task<> AppStore::_refreshCloudUsers() {
    if (!cloudConnected()) co_return;
    const std::shared_ptr<const CloudSyncEngine::UserHolds> holds = cloudEngine_->userHolds();
    const std::uint64_t readAt = holds->tick;
    const std::vector<CloudBusinessUser> profiles = co_await cloudSyncService_->listBusinessUsers();
    for (const CloudBusinessUser &profile : profiles) {
        std::shared_ptr<AppUser> user = _localUserForCloud(profile.appUserId, profile.email);
        // The profile read may be older than what this device is sending or just sent for the user.
        if (user && holds->keeps(user->id, readAt)) continue;
        const bool created = !user;
        if (created) {
            NewUser fields;
            fields.id = profile.appUserId.isEmpty() ? nextId("user") : profile.appUserId;
            fields.name = profile.displayName.isEmpty() ? profile.email : profile.displayName;
            fields.username = profile.email.contains(QLatin1Char('@')) ? profile.email.section(QLatin1Char('@'), 0, 0)
                                                                       : profile.email;
            fields.password = placeholderPassword();
            fields.role = profile.role;
            fields.linkedStaffId = profile.linkedStaffId;
            fields.mustChangePassword = profile.mustChangePassword;
            fields.isActive = profile.isActive;
            user = std::make_shared<AppUser>(_newUser(fields));
        }
        if (!profile.displayName.isEmpty()) user->name = profile.displayName;
        user->role = profile.role;
        user->linkedStaffId = profile.linkedStaffId;
        user->cloudEmail = profile.email;
        user->cloudAuthUserId = profile.authUserId;
        user->cloudProvisioned = true;
        user->isActive = profile.isActive;
        user->mustChangePassword = profile.mustChangePassword;
        // The backend keeps no sign-in time of its own: an empty or older one never hides a sign-in that
        // this device saw.
        if (profile.lastLoginAt && (!user->lastLoginAt || *user->lastLoginAt < *profile.lastLoginAt))
            user->lastLoginAt = profile.lastLoginAt;
        user->permissions = _permissionsFromCloud(profile.permissions, profile.role);
        if (created) users.push_back(user);
    }
    for (const auto &user : users)
        if (!user->cloudProvisioned && !holds->keeps(user->id, readAt)) user->isActive = false;
    // Changed in place without a batch: their texts are made again.
    _dropKeptTexts(StoreChange::of({Collection::users}));
}
