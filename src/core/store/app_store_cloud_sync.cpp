// The store's side of the synchronisation: the connection test, applying cloud records to the state (after a
// safety backup, with the rollback), and the business's cloud users merged into the local ones. The run itself
// is the engine's (cloud_sync_engine.cpp).

#include <QDebug>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/json_value.h"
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
    auto envelope = std::make_shared<const std::string>(_createBackupEnvelope(*this, prefix));
    co_return co_await localDataService_->createAutomaticBackup(envelope, automaticBackupRetention, prefix);
}

namespace {

std::string minified(simdjson::dom::element element) { return simdjson::minify(element); }

std::string quotedKey(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 3);
    out += '"';
    out += key;  // the document's own keys: plain ASCII names
    out += "\":";
    return out;
}

// The local settings in their order, each overwritten by the payloads; the payloads' new keys after.
void writeMergedSettings(std::string &out, simdjson::dom::object localSettings,
                         const std::vector<const CloudRecord *> &settingsRecords) {
    std::vector<std::pair<std::string, std::string>> merged;
    for (auto setting : localSettings) merged.emplace_back(std::string(setting.key), minified(setting.value));
    for (const CloudRecord *record : settingsRecords) {
        simdjson::dom::parser p;
        simdjson::dom::element payload;
        if (p.parse(record->payload).get(payload) || !payload.is_object()) continue;
        const simdjson::dom::object payloadObject = payload.get_object().value_unsafe();
        for (auto setting : payloadObject) {
            const std::string name(setting.key);
            // Only the shared settings travel; the device's own (branch, backups, …) never do.
            if (!isSharedSettingKey(name)) continue;
            auto it = std::find_if(merged.begin(), merged.end(), [&](const auto &m) { return m.first == name; });
            if (it != merged.end())
                it->second = minified(setting.value);
            else
                merged.emplace_back(name, minified(setting.value));
        }
    }
    out += '{';
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (i) out += ',';
        out += quotedKey(merged[i].first);
        out += merged[i].second;
    }
    out += '}';
}

// The state document with the remote records put in: settings keys overwritten, records of a
// collection removed by id and appended when not deleted.
std::string documentWithRecords(const std::string &document,
                                const std::vector<std::pair<QString, CloudRecord>> &records) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(document).get(root)) throw AppError(QStringLiteral("Durum belgesi JSON değil."));
    if (!root.is_object()) throw AppError(QStringLiteral("Durum belgesi bir JSON nesnesi değil."));

    // Per collection, the ids to remove and the payloads to append, in the order given.
    struct Change {
        QSet<QString> removed;
        std::vector<const std::string *> appended;
    };
    std::map<std::string, Change> changes;
    std::vector<const CloudRecord *> settingsRecords;
    for (const auto &[key, record] : records) {
        if (record.entityType == QLatin1String("settings")) {
            if (!record.deleted) settingsRecords.push_back(&record);
            continue;
        }
        Change &change = changes[record.entityType.toStdString()];
        change.removed.insert(record.recordId);
        // A later record of the same key replaces an earlier one.
        std::erase_if(change.appended, [&](const std::string *payload) {
            simdjson::dom::parser p;
            simdjson::dom::element e;
            if (p.parse(*payload).get(e) || !e.is_object()) return false;
            simdjson::dom::element id;
            return !e.get_object().value_unsafe().at_key("id").get(id) &&
                   jsonread::textForm(JsonValue(id)) == record.recordId;
        });
        if (!record.deleted) change.appended.push_back(&record.payload);
    }

    std::string out;
    out.reserve(document.size() + 4096);
    out += '{';
    bool first = true;
    auto member = [&](std::string_view key) {
        if (!first) out += ',';
        first = false;
        out += quotedKey(key);
    };
    auto writeCollection = [&out](const std::optional<simdjson::dom::array> &list, const Change &change) {
        out += '[';
        bool firstElement = true;
        auto element = [&](const std::string &text) {
            if (!firstElement) out += ',';
            firstElement = false;
            out += text;
        };
        if (list)
            for (simdjson::dom::element e : *list) {
                if (e.is_object()) {
                    simdjson::dom::element id;
                    if (!e.get_object().value_unsafe().at_key("id").get(id) &&
                        change.removed.contains(jsonread::textForm(JsonValue(id))))
                        continue;
                }
                element(minified(e));
            }
        for (const std::string *payload : change.appended) element(*payload);
        out += ']';
    };

    std::set<std::string> written;
    const simdjson::dom::object rootObject = root.get_object().value_unsafe();
    for (auto field : rootObject) {
        const std::string key(field.key);
        written.insert(key);
        member(key);
        if (key == "settings" && !settingsRecords.empty() && field.value.is_object()) {
            writeMergedSettings(out, field.value.get_object().value_unsafe(), settingsRecords);
        } else if (auto change = changes.find(key); change != changes.end()) {
            std::optional<simdjson::dom::array> list;
            if (field.value.is_array()) list = field.value.get_array().value_unsafe();
            writeCollection(list, change->second);
        } else {
            out += minified(field.value);
        }
    }
    for (const auto &[key, change] : changes) {
        if (written.contains(key)) continue;
        member(key);
        writeCollection(std::nullopt, change);
    }
    out += '}';
    return out;
}

}  // namespace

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
    cloudEngine_->applyingRecords = true;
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
    cloudEngine_->applyingRecords = false;
}

QCoro::Task<> AppStore::_reloadFromCloud(QString backupPrefix, std::function<std::string(const std::string &)> build,
                                         const char *rollbackFailure, bool saveAfterRollback) {
    const std::string kept = _stateJson();
    const bool wasSignedIn = signedIn && hasVerifiedVeterinaryAccess();
    const QString userId = currentUserId;
    std::exception_ptr failure;
    try {
        cloudSyncService_->lastSafetyBackupPath = co_await _writeSafetyBackup(backupPrefix);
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
        cloudEngine_->applyingRecords = false;
        if (saveAfterRollback) co_await _persistNow(true);
        std::rethrow_exception(failure);
    }
    _finishCloudReload(wasSignedIn, userId);
    co_await _persistNow(true);
}

QCoro::Task<> AppStore::_applyCloudRecords(std::vector<std::pair<QString, CloudRecord>> records) {
    // The document is written with the current sequence, so the reload keeps it.
    std::function<std::string(const std::string &)> build = [&records](const std::string &kept) {
        return documentWithRecords(kept, records);
    };
    co_await _reloadFromCloud(QString::fromUtf8("kayit_esitleme_oncesi"), std::move(build),
                              "Bulut kayıtları geri alınamadı: ", true);
    // The run notes what it applied itself; the reload's "everything" is not a change made here.
    cloudEngine_->reloadAnnouncing = true;
    notifyViews();
    cloudEngine_->reloadAnnouncing = false;
}

QCoro::Task<> AppStore::_applyLegacyCloudPayload(std::string payload) {
    std::function<std::string(const std::string &)> build = [&payload](const std::string &) { return payload; };
    co_await _reloadFromCloud(QString::fromUtf8("v011_bulut_gecis_oncesi"), std::move(build),
                              "Bulut kopyası geri alınamadı: ", false);
}

// ---- Cloud users

QCoro::Task<> AppStore::_refreshCloudUsers() {
    if (!cloudConnected()) co_return;
    const std::vector<CloudBusinessUser> profiles = co_await cloudSyncService_->listBusinessUsers();
    for (const CloudBusinessUser &profile : profiles) {
        std::shared_ptr<AppUser> user = _localUserForCloud(profile.appUserId, profile.email);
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
        if (!user->cloudProvisioned) user->isActive = false;
    // Changed in place without a batch: their texts are made again.
    _dropKeptTexts(StoreChange::of({Collection::users}));
}
