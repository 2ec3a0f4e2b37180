// The record-level synchronisation run: a three-way comparison of every record key between this
// device, the backend and the last synchronised state, with the deletion guard and the apply.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/persistence/json_numbers.h"
#include "core/persistence/json_value.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/rules/permissions.h"
#include "core/rules/sync_decision.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_backups.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_online_booking.h"
#include "core/store/app_store_users.h"
#include "core/store/cloud_merge.h"
#include "core/store/cloud_record_names.h"
#include "core/store/collection_registry.h"
#include "core/store/collection_table.h"

namespace {

const QString kNoConnection =
    QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek.");

// The collection of a key, or none when the key takes no part ("/" missing or first).
std::optional<QString> collectionOf(const QString &key) {
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash <= 0) return std::nullopt;
    return key.left(slash);
}

QString idOf(const QString &key) { return key.mid(key.indexOf(QLatin1Char('/')) + 1); }

std::string quotedText(const QString &text) { return nlohmann::json(text.toStdString()).dump(); }

// Who the run works for: a change of any of these changes what a comparison reads and may write. Kept
// in the cloud metadata beside the change mark, as a digest.
QString contextFingerprint(const CloudUserContext &context, const QString &businessId) {
    const QString text =
        QStringList{businessId, context.appUserId, context.role, context.linkedStaffId.value_or(QString()),
                    context.permissions.join(QLatin1Char(','))}
            .join(QChar(0x1f));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The kept texts of one shared collection, as a run reads them on a worker.
struct KeptCollectionTexts {
    QString prefix;  // "collection/"
    std::shared_ptr<const KeptList> texts;
};

// The keys whose local record differs from the state last agreed on, and the states of records this device
// no longer holds: what a run compares when it does not know what changed here since the kept mark (the
// first run of a session, a run after a failed one). Kept texts and states never change once made, so this
// runs on a worker while the store goes on.
QSet<QString> keysDifferingFromStates(const std::vector<KeptCollectionTexts> &collections,
                                      const CloudRecordStates &states) {
    QSet<QString> differing;
    for (const KeptCollectionTexts &collection : collections) {
        QSet<QString> present;
        present.reserve(qsizetype(collection.texts->size()));
        for (const KeptRecordPtr &kept : *collection.texts) {
            if (kept->id.isEmpty()) continue;
            QString key = collection.prefix + kept->id;
            const auto state = states.constFind(key);
            if (state == states.cend() || state->deleted || state->checksum != kept->checksum) differing.insert(key);
            present.insert(std::move(key));
        }
        for (auto it = states.lowerBound(collection.prefix);
             it != states.cend() && it.key().startsWith(collection.prefix); ++it)
            if (!present.contains(it.key())) differing.insert(it.key());
    }
    return differing;
}

// Whether the record rights of the user are those of whole collections. Narrower rights depend on
// other records (a customer's branch, a staff member's branches): any change may move them.
bool recordRightsUnscoped(const CloudUserContext &context) {
    return context.role == roles::owner || context.permissions.contains(QLatin1String("staffManage"));
}

// The backend refused this one record's content (a value it cannot store, a blank id): the run goes
// on without it. A refusal of the session or the business (401, 403), a missing procedure (404), a
// time-out, a rate limit and the server's own faults stop the run as any other failure does.
bool refusesRecordContent(const CloudHttpError &error) {
    const int status = error.status();
    return status >= 400 && status < 500 && status != 401 && status != 403 && status != 404 && status != 408 &&
           status != 429;
}

// The first few names, then how many more.
QString namedRecords(const QStringList &all) {
    constexpr qsizetype kNamed = 5;
    QString list = all.mid(0, kNamed).join(QStringLiteral(", "));
    if (all.size() > kNamed) list += QStringLiteral(" ve %1 kayıt daha").arg(all.size() - kNamed);
    return list;
}

// The status text's sentence on the refused records; empty without any.
QString refusedRecordsText(const QMap<QString, AppStore::CloudRefusals::Refusal> &refused) {
    if (refused.isEmpty()) return {};
    QStringList names;
    for (const auto &refusal : refused) names.append(refusal.name);
    const QString list = namedRecords(names);
    const QString after = refused.size() == 1
                              ? QStringLiteral("Kayıt cihazda duruyor; düzeltilip kaydedildiğinde yeniden gönderilir.")
                              : QStringLiteral(
                                    "Kayıtlar cihazda duruyor; düzeltilip kaydedildiklerinde yeniden "
                                    "gönderilir.");
    return QStringLiteral("Sunucunun kabul etmediği %1 kayıt buluta gönderilmedi: %2. %3")
        .arg(QString::number(refused.size()), list, after);
}

// The status text's sentence on the cloud's records this device could not read (a number past the bound); empty
// without any.
QString unreadableRecordsText(const QMap<QString, QString> &unreadable) {
    if (unreadable.isEmpty()) return {};
    return QStringLiteral(
               "Buluttaki %1 kayıt okunamadığı için alınmadı: %2. Kayıttaki bir sayı izin verilen sınırın "
               "dışında; kayıt düzeltildiğinde yeniden alınır.")
        .arg(QString::number(unreadable.size()), namedRecords(unreadable.values()));
}

// A password nobody types: users made from cloud profiles sign in through the cloud.
QString placeholderPassword() {
    QByteArray bytes(18, Qt::Uninitialized);
    for (char &byte : bytes) byte = static_cast<char>(platform::secureRandomBelow(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding).left(8));
}

}  // namespace

// ---- Connection and status

std::optional<QString> AppStore::attachmentUploadProblem(const QString &attachmentId) const {
    const auto problem = _attachmentUploadProblems.constFind(attachmentId);
    if (problem == _attachmentUploadProblems.cend()) return std::nullopt;
    return problem->reason;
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

void AppStore::_stopCloudTimers() {
    syncTimer_.stop();
    pollTimer_.stop();
}

void AppStore::_releaseCloudSyncHold() {
    if (--_cloudSyncHolds > 0) return;
    // A change held back meanwhile goes up at the usual pace.
    if (cloudChangesPending && cloudConnected() && !syncTimer_.isActive()) syncTimer_.start(syncIntervalMs_);
}

void AppStore::_startCloudPolling() {
    pollTimer_.stop();
    pollTimer_.start();
}

QString AppStore::_friendlyCloudError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudNetworkError &) {
        return kNoConnection;
    } catch (const CloudStateError &e) {
        return e.message();
    } catch (const CloudHttpError &e) {
        return e.message();
    } catch (...) {
    }
    const QString raw = describeException(error);
    // Looked for in the whole text: stripping "Exception: " would cut "SocketException: " apart.
    if (raw.contains(QStringLiteral("SocketException")) || raw.contains(QStringLiteral("Failed host lookup")) ||
        raw.contains(QStringLiteral("network"), Qt::CaseInsensitive))
        return kNoConnection;
    QString text = raw;
    for (const QString &prefix : {QStringLiteral("Exception: "), QStringLiteral("Bad state: ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0) text.remove(at, prefix.size());
    }
    return text;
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

// Keys and upload flags change records in place, without a batch: each record changed is noted as a local
// change so that the next run (an incremental one too) uploads it.
template <class Sync, class Record>
bool prepareKeysNoting(AppStore &store, const QString &businessId, const RecordList<Record> &records,
                       Collection collection) {
    bool changed = false;
    for (const auto &record : records)
        if (Sync::prepareObjectKeys(businessId, {record})) {
            store._dropKeptTexts(StoreChange::record(collection, record->id));
            store._noteCloudLocalChange(StoreChange::record(collection, record->id));
            changed = true;
        }
    return changed;
}

template <class Sync, class Record>
QCoro::Task<bool> uploadNoting(AppStore &store, RecordList<Record> records, const RecordList<Record> &all,
                               Collection collection, QMap<QString, AppStore::AttachmentUploadProblem> &problems) {
    // A path two entries share (of any record) would send one file's bytes under the other's key.
    const QSet<QString> sharedPaths = Sync::sharedLocalPaths(all);
    bool changed = false;
    for (const auto &record : records) {
        auto synced = [&record] {
            return std::count_if(record->attachments.begin(), record->attachments.end(),
                                 [](const auto &a) { return a.storageSynced; });
        };
        const auto before = synced();
        std::exception_ptr failure;
        AttachmentUploadProblems found;
        try {
            RecordList<Record> one{record};
            if (co_await Sync::uploadPending(store.cloudSyncService(), std::move(one), &found, sharedPaths))
                changed = true;
        } catch (...) {
            failure = std::current_exception();
        }
        for (const auto &[id, reason] : found) {
            QString fileName;
            for (const auto &attachment : record->attachments)
                if (attachment.id == id) fileName = attachment.fileName;
            problems.insert(id, {fileName, reason, collection, record->id});
        }
        // Files uploaded before a failure stay marked: their record goes up with the next run.
        if (synced() != before) {
            store._dropKeptTexts(StoreChange::record(collection, record->id));
            store._noteCloudLocalChange(StoreChange::record(collection, record->id));
        }
        if (failure) std::rethrow_exception(failure);
    }
    co_return changed;
}

// The records whose files this user synchronises, by the cloud filter asked with the record's scope fields
// only: keys for those he may read, uploads for those he may change (the backend takes an object only from
// whoever may change its record).
template <class Record>
RecordList<Record> cloudScopedRecords(const AppStore &store, const RecordList<Record> &list, const QString &collection,
                                      bool write) {
    // Rights that do not depend on the record (the owner's, or no signed-in context) admit the whole list
    // without writing each record's scope.
    if (store._cloudRecordAllowed(collection, nullptr, write)) return list;
    RecordList<Record> allowed;
    if (!store._cloudEntityAllowed(collection, write)) return allowed;
    for (const auto &record : list) {
        nlohmann::ordered_json scope = nlohmann::ordered_json::object();
        scope["branchId"] = record->branchId.toStdString();
        scope["customerId"] = record->customerId.toStdString();
        scope["staffId"] = record->staffId.toStdString();
        const std::string text = scope.dump();
        if (store._cloudRecordAllowed(collection, &text, write)) allowed.push_back(record);
    }
    return allowed;
}

// The records of the list a run looks at: all of them, or those named.
template <class Record>
RecordList<Record> recordsToVisit(const RecordList<Record> &list, bool all, const QSet<QString> &ids) {
    if (all) return list;
    RecordList<Record> named;
    if (ids.isEmpty()) return named;
    for (const auto &record : list)
        if (ids.contains(record->id)) named.push_back(record);
    return named;
}

// The ids of the records whose files still wait for a key or an upload.
template <class Record>
QSet<QString> recordsWithFilesPending(const RecordList<Record> &visited) {
    QSet<QString> pending;
    for (const auto &record : visited)
        for (const auto &attachment : record->attachments)
            if (!attachment.storageSynced || attachment.storageObjectKey.trimmed().isEmpty()) {
                pending.insert(record->id);
                break;
            }
    return pending;
}

}  // namespace

void AppStore::AttachmentRecordsToVisit::note(const StoreChange &change) {
    if (all) return;
    auto take = [&](Collection collection, QSet<QString> &ids) {
        if (!change.touches(collection)) return;
        if (const QStringList *named = change.idsOf(collection)) {
            for (const QString &id : *named) ids.insert(id);
        } else {
            all = true;
        }
    };
    take(Collection::veterinaryLabResults, lab);
    take(Collection::veterinaryImagingRecords, imaging);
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
    _applyingCloudRecords = true;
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
    _applyingCloudRecords = false;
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
        _applyingCloudRecords = false;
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
    _cloudReloadAnnouncing = true;
    notifyViews();
    _cloudReloadAnnouncing = false;
}

QCoro::Task<> AppStore::_applyLegacyCloudPayload(std::string payload) {
    std::function<std::string(const std::string &)> build = [&payload](const std::string &) { return payload; };
    co_await _reloadFromCloud(QString::fromUtf8("v011_bulut_gecis_oncesi"), std::move(build),
                              "Bulut kopyası geri alınamadı: ", false);
}

// ---- Steps after the record exchange

QCoro::Task<bool> AppStore::_prepareAttachmentObjectKeys() {
    if (syncStepFailureForTesting_ == QLatin1String("attachments"))
        throw CloudHttpError(500, {}, QStringLiteral("Dosya anahtarı hazırlanamadı."), {});
    const QString businessId = cloudSyncService_->localMeta.businessId;
    const AttachmentRecordsToVisit &visit = _attachmentRecordsToVisit;
    const bool lab = prepareKeysNoting<VeterinaryLabFileCloudSync>(
        *this, businessId,
        cloudScopedRecords(*this, recordsToVisit(veterinaryLabResults, visit.all, visit.lab),
                           QStringLiteral("veterinaryLabResults"), false),
        Collection::veterinaryLabResults);
    const bool imaging = prepareKeysNoting<VeterinaryImagingFileCloudSync>(
        *this, businessId,
        cloudScopedRecords(*this, recordsToVisit(veterinaryImagingRecords, visit.all, visit.imaging),
                           QStringLiteral("veterinaryImagingRecords"), false),
        Collection::veterinaryImagingRecords);
    co_return lab || imaging;
}

QCoro::Task<bool> AppStore::_uploadPendingAttachmentFiles() {
    if (syncStepFailureForTesting_ == QLatin1String("attachments"))
        throw CloudHttpError(500, {}, QStringLiteral("Dosya yüklenemedi."), {});
    AttachmentRecordsToVisit &visit = _attachmentRecordsToVisit;
    const RecordList<VeterinaryLabResult> labVisited = recordsToVisit(veterinaryLabResults, visit.all, visit.lab);
    const RecordList<VeterinaryImagingRecord> imagingVisited =
        recordsToVisit(veterinaryImagingRecords, visit.all, visit.imaging);
    // Changes made while the files go up are noted meanwhile and looked at by the next run.
    visit.all = false;
    visit.lab.clear();
    visit.imaging.clear();
    QMap<QString, AttachmentUploadProblem> problems;
    std::exception_ptr failure;
    bool lab = false;
    bool imaging = false;
    try {
        lab = co_await uploadNoting<VeterinaryLabFileCloudSync>(
            *this, cloudScopedRecords(*this, labVisited, QStringLiteral("veterinaryLabResults"), true),
            veterinaryLabResults, Collection::veterinaryLabResults, problems);
        imaging = co_await uploadNoting<VeterinaryImagingFileCloudSync>(
            *this, cloudScopedRecords(*this, imagingVisited, QStringLiteral("veterinaryImagingRecords"), true),
            veterinaryImagingRecords, Collection::veterinaryImagingRecords, problems);
    } catch (...) {
        failure = std::current_exception();
    }
    // What is still waiting (a file missing here, changed, refused, or the step cut short) is looked at again.
    visit.lab.unite(recordsWithFilesPending(labVisited));
    visit.imaging.unite(recordsWithFilesPending(imagingVisited));
    if (failure) std::rethrow_exception(failure);
    _takeAttachmentUploadProblems(std::move(problems));
    co_return lab || imaging;
}

void AppStore::_takeAttachmentUploadProblems(QMap<QString, AttachmentUploadProblem> problems) {
    // The rows of the records whose problems came or went show it; nothing is saved for it.
    StoreChange shown;
    QStringList fresh;
    for (auto it = problems.cbegin(); it != problems.cend(); ++it) {
        const auto before = _attachmentUploadProblems.constFind(it.key());
        if (before != _attachmentUploadProblems.cend() && *before == *it) continue;
        fresh << QStringLiteral("%1 (%2)").arg(it->fileName, it->reason);
        shown.merge(StoreChange::record(it->collection, it->recordId));
    }
    for (auto it = _attachmentUploadProblems.cbegin(); it != _attachmentUploadProblems.cend(); ++it)
        if (!problems.contains(it.key())) shown.merge(StoreChange::record(it->collection, it->recordId));
    _attachmentUploadProblems = std::move(problems);
    if (!fresh.isEmpty())
        _attachmentUploadWarning = QStringLiteral(
                                       "Buluta gönderilemeyen dosya: %1. Dosya bu cihazda bekliyor; "
                                       "kayıtlar eşitlenmeye devam ediyor.")
                                       .arg(fresh.join(QStringLiteral(", ")));
    if (!shown.isEmpty()) notifyViews(shown);
}

QCoro::Task<int> AppStore::_importOnlineBookingRequests() {
    if (syncStepFailureForTesting_ == QLatin1String("booking"))
        throw CloudHttpError(403, QStringLiteral("42501"),
                             QStringLiteral("permission denied for table booking_requests"), {});
    if (!cloudConnected()) co_return 0;
    const std::vector<std::string> rows = co_await cloudSyncService_->fetchOnlineBookingRequests();
    co_return importOnlineBookingRows(*this, rows);
}

// ---- The run

namespace {

// One run's working state, carried from step to step.
struct SyncRun {
    SyncRun(AppStore &store, bool forceDownload, bool forceUpload)
        : store(store), cloud(store.cloudSyncService()), forceDownload(forceDownload), forceUpload(forceUpload) {}

    AppStore &store;
    CloudSyncService &cloud;
    const bool forceDownload;
    const bool forceUpload;
    bool forced() const { return forceDownload || forceUpload; }

    CloudUserContext context;  // the login's, verified at the start
    QString fingerprint;       // who the run works for (contextFingerprint)
    QStringList skippedSteps;  // steps after the records that failed, named in the status text
    bool labFilesChanged = false;
    bool imagingFilesChanged = false;

    // What to compare: every record, or only what changed on either side since the kept mark.
    AppStore::CloudLocalChanges localChanges;
    std::optional<std::int64_t> since;
    bool incremental = false;
    std::int64_t currentMark = 0;

    // The working sets of the comparison.
    std::vector<CloudRecord> remote;
    AppStore::KeptCloudRecords local;  // kept texts: nothing here is written or hashed again
    QHash<QString, std::size_t> localIndex;
    QHash<QString, std::size_t> remoteIndex;
    QSet<QString> candidates;  // the keys an incremental run compares
    std::vector<QString> keys;
    CloudRecordStates known;
    std::int64_t nextMark = 0;  // the mark this run has read every row up to
    bool recordsCompared = false;
    // The records a run would delete in the cloud on its own, per collection.
    std::map<QString, int> pendingPerCollection;
    QStringList pending;

    // What the exchange of records found.
    std::vector<std::pair<QString, CloudRecord>> toApply;
    QSet<QString> refusedNow;  // keys whose push the backend refused in this run, or before
    int unsentOutOfSight = 0;
    QMap<QString, QString> unreadableNow;  // key → the record's name
    QStringList replacedHere;              // records whose change here a later one replaced, by name
    std::optional<StockMovementEffects> movementEffects;
    // Local records this run leaves differing from the agreed state (kept by a download, refused, not
    // written): the next run compares them again, as a full comparison would, even when it compares only
    // what changed.
    QStringList leftForNextRun;
    int imported = 0;

    const std::string *localOf(const QString &key) const {
        const auto it = localIndex.constFind(key);
        return it == localIndex.cend() ? nullptr : &local[*it].second->text;
    }
    const CloudRecord *remoteOf(const QString &key) const {
        const auto it = remoteIndex.constFind(key);
        return it == remoteIndex.cend() ? nullptr : &remote[*it];
    }
};

// A step after the records that failed is named in the status text; the run goes on.
void skipStep(SyncRun &run, const char *logPrefix, const QString &step) {
    logFailure(logPrefix, std::current_exception());
    const QString named = QStringLiteral("%1 (%2)").arg(step, AppStore::_friendlyCloudError(std::current_exception()));
    if (!run.skippedSteps.contains(named)) run.skippedSteps << named;
}

// The verified context of the login, the refusals and files of this business and rights, and the files' keys.
QCoro::Task<> beginRun(SyncRun &run) {
    AppStore &store = run.store;
    std::optional<CloudUserContext> context = co_await run.cloud.currentUserContext();
    if (!context) throw CloudStateError(QStringLiteral("Ridudizud oturumu doğrulanamadı."));
    store._cloudUserContext = context;
    run.context = *context;
    if (store._cloudRefusals.businessId != run.cloud.localMeta.businessId)
        store._cloudRefusals = AppStore::CloudRefusals{run.cloud.localMeta.businessId, {}};
    run.fingerprint = contextFingerprint(*context, run.cloud.localMeta.businessId);
    if (store._attachmentRecordsToVisit.context != run.fingerprint) {
        store._attachmentRecordsToVisit.all = true;
        store._attachmentRecordsToVisit.context = run.fingerprint;
    }
    try {
        run.labFilesChanged = co_await store._prepareAttachmentObjectKeys();
    } catch (...) {
        skipStep(run, "Bulut dosya anahtarları hazırlanamadı: ", QStringLiteral("tahlil ve görüntüleme dosyaları"));
    }
}

// A run compares only what changed on either side since the last clean run, when that run's mark can be
// trusted (kept with the states it belongs to, for the same business and rights, rights that do not depend
// on the records themselves); otherwise, and whenever the deletion guard has something to count, every
// record. Skipped keys are those the full comparison would keep.
QCoro::Task<> decideComparison(SyncRun &run) {
    AppStore &store = run.store;
    run.localChanges = std::exchange(store._cloudLocalChanges, AppStore::CloudLocalChanges{});
    // Whether those are every change here since the mark: not before this session's first clean run.
    const bool localChangesKnown = std::exchange(store._cloudLocalChangesKnown, false);
    const std::optional<CloudChangeMark> &keptMark = run.cloud.localMeta.changeMark;
    if (!run.forced() && keptMark && keptMark->context == run.fingerprint && recordRightsUnscoped(run.context))
        run.since = keptMark->mark;
    if (run.since) {
        run.currentMark = co_await run.cloud.fetchChangeMark();
        // A lower mark means the backend was put back: read everything.
        run.incremental = run.currentMark >= *run.since;
    }
    if (!run.incremental || localChangesKnown) co_return;
    // What changed here is read from the kept checksums against the states, on a worker.
    std::vector<KeptCollectionTexts> collections;
    forEachCloudCollection(store, [&](const CollectionInfo &info, const auto &) {
        if (store._cloudEntityAllowed(info.keyText()))
            collections.push_back({info.keyText() + QLatin1Char('/'), store._keptTextsOf(info.collection)});
    });
    auto walk = [collections = std::move(collections), states = run.cloud.localMeta.recordStates] {
        return keysDifferingFromStates(collections, *states);
    };
    QFuture<QSet<QString>> walking = QtConcurrent::run(std::move(walk));
    run.localChanges.keys.unite(co_await walking);
    run.localChanges.settings = true;
}

// The cloud's rows and the local records to compare: those changed since the mark, or all of them.
QCoro::Task<> fetchRecords(SyncRun &run) {
    AppStore &store = run.store;
    CloudSyncService &cloud = run.cloud;
    run.remote.clear();
    run.local.clear();
    run.keys.clear();
    run.candidates.clear();
    if (run.incremental) {
        run.nextMark = run.currentMark;
        if (run.currentMark > *run.since) {
            run.remote = co_await cloud.fetchRecordsChangedSince(*run.since);
            // Rows are numbered in commit order within a business (see the backend's change marks): every
            // row up to the highest one read is in this answer.
            for (const CloudRecord &record : run.remote) run.nextMark = std::max(run.nextMark, record.changeSeq);
        }
        AppStore::CloudLocalChanges wanted = run.localChanges;
        for (const CloudRecord &record : run.remote) {
            wanted.keys.insert(record.key());
            run.candidates.insert(record.key());
        }
        run.local = store._keptCloudRecordsOf(wanted);
        co_return;
    }
    run.remote = co_await cloud.fetchRecords();
    for (const CloudRecord &record : run.remote) run.nextMark = std::max(run.nextMark, record.changeSeq);
    if (run.remote.empty() && cloud.localMeta.recordStates->isEmpty() && run.forceDownload) {
        const std::optional<CloudSnapshot> snapshot = co_await cloud.fetchSnapshot();
        if (snapshot && !snapshot->payload.empty() &&
            AppStore::_recordChecksum(snapshot->payload) == snapshot->checksum)
            co_await store._applyLegacyCloudPayload(snapshot->payload);
    }
    run.local = store._keptCloudRecords();
}

// An incremental run's candidates: local records that differ from the state last agreed on and changed keys
// gone here, with their rows in the cloud where the changed rows did not bring them. False when so many rows
// are missing that one read of them all is sooner.
QCoro::Task<bool> fetchCandidateRows(SyncRun &run) {
    const CloudRecordStates &states = *run.cloud.localMeta.recordStates;
    QSet<QString> present;
    for (const auto &[key, kept] : run.local) {
        present.insert(key);
        const auto state = states.constFind(key);
        if (state == states.cend() || state->deleted || state->checksum != kept->checksum) run.candidates.insert(key);
    }
    for (const QString &key : run.localChanges.keys)
        if (!present.contains(key)) run.candidates.insert(key);
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        if (!run.localChanges.collections.test(c)) continue;
        const QString prefix = collectionInfo(Collection(c)).keyText() + QLatin1Char('/');
        for (auto it = states.lowerBound(prefix); it != states.cend() && it.key().startsWith(prefix); ++it)
            if (!present.contains(it.key())) run.candidates.insert(it.key());
    }
    // These rows do not move the mark: rows committed meanwhile below them were not read.
    QSet<QString> read;
    for (const CloudRecord &record : run.remote) read.insert(record.key());
    QStringList unread;
    for (const QString &key : run.candidates)
        if (!read.contains(key)) unread.append(key);
    // Rows are read by key a hundred a call: past a few thousand, one read of them all is sooner.
    constexpr qsizetype kMostRowsReadByKey = 5000;
    if (unread.size() > kMostRowsReadByKey) co_return false;
    if (!unread.isEmpty()) {
        std::vector<CloudRecord> rows = co_await run.cloud.fetchRecordsByKeys(unread);
        std::move(rows.begin(), rows.end(), std::back_inserter(run.remote));
    }
    co_return true;
}

// The indexes of both sides, the states last agreed on and the keys to compare, in the cloud record order:
// local records, then remote ones, then those only known.
void compareKeys(SyncRun &run) {
    AppStore &store = run.store;
    run.localIndex.clear();
    run.localIndex.reserve(static_cast<qsizetype>(run.local.size()));
    for (std::size_t i = 0; i < run.local.size(); ++i) run.localIndex.insert(run.local[i].first, i);
    run.remoteIndex.clear();
    run.remoteIndex.reserve(static_cast<qsizetype>(run.remote.size()));
    for (std::size_t i = 0; i < run.remote.size(); ++i) run.remoteIndex.insert(run.remote[i].key(), i);

    run.known.clear();
    const CloudRecordStates &states = *run.cloud.localMeta.recordStates;
    if (run.incremental) {
        // Only the states of the keys compared: the others stay as saved (merged back on a worker).
        for (const QString &key : run.candidates) {
            const auto state = states.constFind(key);
            const std::optional<QString> collection = collectionOf(key);
            if (state != states.cend() && collection && store._cloudEntityAllowed(*collection))
                run.known.insert(key, *state);
        }
    } else {
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            const std::optional<QString> collection = collectionOf(it.key());
            if (collection && store._cloudEntityAllowed(*collection))
                run.known.insert(run.known.cend(), it.key(), it.value());
        }
    }

    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(run.local.size() + run.remote.size()));
    auto add = [&](const QString &key) {
        if (seen.contains(key) || (run.incremental && !run.candidates.contains(key))) return;
        seen.insert(key);
        run.keys.push_back(key);
    };
    for (const auto &entry : run.local) add(entry.first);
    for (const CloudRecord &record : run.remote) add(record.key());
    if (run.incremental)
        for (const QString &key : run.candidates) add(key);
    else
        for (auto it = run.known.cbegin(); it != run.known.cend(); ++it) add(it.key());
}

// The records the run would delete in the cloud on its own: gone here, listed at the last run, live there.
void countPendingDeletions(SyncRun &run) {
    AppStore &store = run.store;
    run.pendingPerCollection.clear();
    run.pending.clear();
    for (const QString &key : run.keys) {
        const std::optional<QString> collection = collectionOf(key);
        if (!collection || !store._cloudEntityAllowed(*collection) || run.localOf(key)) continue;
        const auto state = run.known.constFind(key);
        if (state == run.known.cend() || state->deleted || !store._knownCloudRecordKeys.contains(key)) continue;
        const CloudRecord *r = run.remoteOf(key);
        if (!r || r->deleted || !store._cloudRecordAllowed(*collection, &r->payload)) continue;
        run.pending.append(key);
        ++run.pendingPerCollection[*collection];
    }
}

// Fetches and lines up the keys to compare, falling back to the full comparison where the incremental one
// cannot do.
QCoro::Task<> fetchAndLineUp(SyncRun &run) {
    for (;;) {
        co_await fetchRecords(run);
        if (run.incremental) {
            const bool fetched = co_await fetchCandidateRows(run);
            if (!fetched) {
                run.incremental = false;
                continue;
            }
        }
        compareKeys(run);
        if (!run.incremental) break;
        // The guard counts the live records of whole collections: that takes the full comparison.
        countPendingDeletions(run);
        if (run.pending.isEmpty()) break;
        run.incremental = false;
    }
    run.recordsCompared = !run.incremental || !run.keys.empty();
}

// The deletion guard: a run never deletes many cloud records at once on its own.
bool deletionGuardBlocks(SyncRun &run) {
    if (run.forced()) return false;
    AppStore &store = run.store;
    std::map<QString, int> live;
    for (const CloudRecord &record : run.remote) {
        if (record.deleted || !store._cloudEntityAllowed(record.entityType)) continue;
        if (!store._cloudRecordAllowed(record.entityType, &record.payload)) continue;
        ++live[record.entityType];
    }
    countPendingDeletions(run);
    bool blocked = run.pending.size() > 4;
    for (const auto &[collection, count] : run.pendingPerCollection) {
        const int liveCount = live.contains(collection) ? live.at(collection) : 0;
        if (liveCount >= 2 && count >= liveCount) blocked = true;
    }
    return blocked;
}

// What the stock movements this device has not sent yet add to the quantities; made at the first stock record
// changed on both sides, from the states as the run found them and the rows it read.
const StockMovementEffects &unsentMovementEffects(SyncRun &run) {
    if (!run.movementEffects) {
        const CloudRecordStates &states = *run.cloud.localMeta.recordStates;
        const QString prefix = collectionInfo(Collection::stockMovements).keyText() + QLatin1Char('/');
        std::vector<std::string_view> unsent;
        for (const auto &[key, kept] : run.local) {
            if (!key.startsWith(prefix)) continue;
            // One the backend holds already (a guarded step wrote it there too) is in its quantity.
            const auto state = states.constFind(key);
            if ((state == states.cend() || state->deleted) && !run.remoteOf(key)) unsent.push_back(kept->text);
        }
        run.movementEffects = stockMovementEffects(unsent);
    }
    return *run.movementEffects;
}

// One record of the comparison as the run finds it on the three sides.
struct RecordSides {
    QString key;
    QString collection;
    const std::string *local = nullptr;
    const CloudRecord *remote = nullptr;
    std::optional<CloudRecordMeta> known;
    QString localChecksum;
};

// Sends one record (or its deletion); a content the backend refused is not sent again by a normal run.
// The payload lives on in the caller's sides or merge, which await this at once.
QCoro::Task<> pushRecord(SyncRun &run, QString key, QString collection, const std::string &payload, QString checksum,
                         bool deleted, std::int64_t expected) {
    AppStore &store = run.store;
    const auto refusal = store._cloudRefusals.records.constFind(key);
    if (!run.forced() && refusal != store._cloudRefusals.records.cend() && refusal->checksum == checksum) {
        run.refusedNow.insert(key);
        co_return;
    }
    if (store.beforePushForTesting_) co_await store.beforePushForTesting_(key);
    CloudRecordPushResult result;
    try {
        result = co_await run.cloud.pushRecord(checksum, deleted, collection, expected, payload, idOf(key));
    } catch (const CloudHttpError &error) {
        if (!refusesRecordContent(error)) throw;
        logFailure("Bulut kaydı reddedildi: ", std::current_exception());
        store._cloudRefusals.records.insert(key, {checksum, cloudRecordName(key, payload)});
        run.refusedNow.insert(key);
        co_return;
    }
    if (result.ok)
        run.known.insert(key, CloudRecordMeta{result.version, result.checksum, deleted});
    else
        store._cloudConflictKeys.append(key);
}

RecordSyncFacts syncFacts(SyncRun &run, const RecordSides &sides) {
    const CloudRecord *R = sides.remote;
    RecordSyncFacts facts;
    facts.localPresent = sides.local != nullptr;
    facts.localChecksum = sides.localChecksum;
    if (R) {
        facts.remotePresent = true;
        facts.remoteChecksum = R->checksum;
        facts.remoteVersion = R->version;
        facts.remoteDeleted = R->deleted;
        facts.remoteUpdatedAt = R->updatedAtMicros;
    }
    if (sides.known) {
        facts.knownPresent = true;
        facts.knownChecksum = sides.known->checksum;
        facts.knownVersion = sides.known->version;
        facts.knownDeleted = sides.known->deleted;
    }
    facts.listedAtLastRun = run.store._knownCloudRecordKeys.contains(sides.key);
    facts.forceDownload = run.forceDownload;
    facts.forceUpload = run.forceUpload;
    if (!run.forceDownload && (sides.local || !run.forceUpload))
        facts.mayWrite = run.store._cloudRecordAllowed(sides.collection,
                                                       sides.local ? sides.local : (R ? &R->payload : nullptr), true);
    if (needsUpdateTimes(facts)) facts.localUpdatedAt = AppStore::_recordUpdatedAt(*sides.local);
    return facts;
}

void takeRemote(SyncRun &run, const QString &key, const CloudRecord &remote) {
    run.toApply.emplace_back(key, remote);
    run.known.insert(key, CloudRecordMeta{remote.version, remote.checksum, remote.deleted});
}

// A record changed on both sides, merged against the state both agreed on, the time rule settling only two
// changes of one field or entry: kept, taken, or pushed and applied here too.
QCoro::Task<> settleMerged(SyncRun &run, const RecordSides &sides, const RecordSyncFacts &facts,
                           const CloudMerge &merged) {
    const QString &key = sides.key;
    const CloudRecord &R = *sides.remote;
    // A record this login may not write takes the cloud's; what it loses here is told.
    if (merged.localReplaced || (!facts.mayWrite && merged.checksum != R.checksum))
        run.replacedHere.append(cloudRecordName(key, *sides.local));
    if (merged.checksum == R.checksum && sides.localChecksum == R.checksum) {
        run.known.insert(key, CloudRecordMeta{R.version, R.checksum, R.deleted});
    } else if (merged.checksum == R.checksum || !facts.mayWrite) {
        takeRemote(run, key, R);
    } else {
        co_await pushRecord(run, key, sides.collection, merged.text, merged.checksum, false, R.version);
        // Agreed: this device holds the merged record too.
        const auto agreed = run.known.constFind(key);
        if (merged.checksum != sides.localChecksum && agreed != run.known.cend() && !agreed->deleted &&
            agreed->checksum == merged.checksum) {
            CloudRecord both = R;
            both.version = agreed->version;
            both.payload = merged.text;
            both.checksum = merged.checksum;
            run.toApply.emplace_back(key, std::move(both));
        }
    }
}

// The merge of a record changed on both sides, when it was (stock quantities are sums: two changes that reach
// the same quantity are still two changes); none for a record changed on one side only.
std::optional<CloudMerge> mergeBothChanged(SyncRun &run, const RecordSides &sides, RecordSyncFacts &facts,
                                           bool &bothChanged) {
    const QString &key = sides.key;
    const CloudRecord *R = sides.remote;
    const std::optional<CloudRecordMeta> &S = sides.known;
    const bool stockSum =
        key.startsWith(QLatin1String("branchStockBalances/")) || key.startsWith(QLatin1String("stockItems/"));
    const bool sameStockSum = stockSum && !run.forced() && sides.local && R && !R->deleted && S && !S->deleted &&
                              sides.localChecksum != S->checksum && R->checksum == sides.localChecksum &&
                              R->version != S->version;
    if (sameStockSum) facts.localUpdatedAt = AppStore::_recordUpdatedAt(*sides.local);
    bothChanged = needsUpdateTimes(facts) || sameStockSum;
    if (!bothChanged || R->deleted) return std::nullopt;
    CloudMergeInput input;
    input.key = key;
    input.local = *sides.local;
    input.remote = R->payload;
    if (const auto agreed = run.cloud.agreedTexts.constFind(key);
        agreed != run.cloud.agreedTexts.cend() && S && agreed->checksum == S->checksum)
        input.agreed = *agreed->text;
    if (facts.localUpdatedAt && facts.remoteUpdatedAt && *facts.localUpdatedAt != *facts.remoteUpdatedAt)
        input.localLater = *facts.localUpdatedAt > *facts.remoteUpdatedAt;
    if (stockSum) input.stock = &unsentMovementEffects(run);
    return mergeCloudChange(input);
}

// The three sides of a key, or none when the run leaves the key alone (out of rights, unreadable, out of sight).
std::optional<RecordSides> sidesOf(SyncRun &run, const QString &key) {
    AppStore &store = run.store;
    const std::optional<QString> collection = collectionOf(key);
    if (!collection || !store._cloudEntityAllowed(*collection)) return std::nullopt;
    RecordSides sides{key, *collection, run.localOf(key), run.remoteOf(key), std::nullopt, {}};
    const std::string *L = sides.local;
    const CloudRecord *R = sides.remote;
    if (L ? !store._cloudRecordAllowed(*collection, L) : !R || !store._cloudRecordAllowed(*collection, &R->payload))
        return std::nullopt;
    // A record whose numbers do not read is told and left as it is on both sides; the others go on.
    if (R && jsonnumbers::holdsRefusedNumber(R->payload)) {
        run.unreadableNow.insert(key, cloudRecordName(key, R->payload));
        return std::nullopt;
    }
    if (const auto state = run.known.constFind(key); state != run.known.cend()) sides.known = *state;
    static const QString emptyChecksum = AppStore::_recordChecksum("{}");
    sides.localChecksum = L ? run.local[run.localIndex.value(key)].second->checksum : emptyChecksum;
    // Rights read record by record lose sight of records the backend still holds (a branch or customer moved,
    // a right taken away). A record known here that the backend no longer shows is left as it is: neither
    // deleted on either side nor sent again; its local changes stay on this device.
    auto mayLoseSight = [&] {
        const CloudScopeRule *rule = cloudScopeByKey(*collection);
        return rule && rule->recordScope != RecordScope::wholeCollection &&
               !store._cloudRecordAllowed(*collection, nullptr);
    };
    if (!R && sides.known && mayLoseSight()) {
        if (L && (sides.known->deleted || sides.known->checksum != sides.localChecksum)) ++run.unsentOutOfSight;
        return std::nullopt;
    }
    return sides;
}

// One key of the comparison: decided, merged, pushed or taken.
QCoro::Task<> exchangeRecord(SyncRun &run, QString key) {
    const std::optional<RecordSides> found = sidesOf(run, key);
    if (!found) co_return;
    const RecordSides &sides = *found;
    const CloudRecord *R = sides.remote;
    RecordSyncFacts facts = syncFacts(run, sides);
    const SyncDecision decision = decideRecordSync(facts);
    bool bothChanged = false;
    const std::optional<CloudMerge> merged = mergeBothChanged(run, sides, facts, bothChanged);
    if (merged)
        co_await settleMerged(run, sides, facts, *merged);
    else if (bothChanged && decision.action == SyncAction::take)
        run.replacedHere.append(cloudRecordName(key, *sides.local));
    switch (merged ? SyncAction::keep : decision.action) {
        case SyncAction::keep:
            break;
        case SyncAction::take:
            takeRemote(run, key, *R);
            break;
        case SyncAction::pushLocal:
            co_await pushRecord(run, key, sides.collection, *sides.local, sides.localChecksum, false,
                                decision.expectedVersion);
            break;
        case SyncAction::pushDeletion:
            co_await pushRecord(run, key, sides.collection, R->payload, R->checksum, true, decision.expectedVersion);
            break;
        case SyncAction::adoptRemote:
            run.known.insert(key, CloudRecordMeta{R->version, R->checksum, R->deleted});
            break;
        case SyncAction::forget:
            run.known.remove(key);
            break;
        case SyncAction::conflict:
            run.store._cloudConflictKeys.append(key);
            break;
    }
    if (sides.local && (merged || decision.action != SyncAction::conflict)) {
        const auto agreed = run.known.constFind(key);
        if (agreed == run.known.cend() || agreed->deleted || agreed->checksum != sides.localChecksum)
            run.leftForNextRun.append(key);
    }
}

// Every key compared; then a refusal holds while its record, compared again, is refused again; uncompared
// ones stand.
QCoro::Task<> exchangeRecords(SyncRun &run) {
    for (const QString &key : run.keys) co_await exchangeRecord(run, key);
    auto &refused = run.store._cloudRefusals.records;
    for (auto it = refused.begin(); it != refused.end();) {
        const bool compared =
            !run.incremental || std::find(run.keys.cbegin(), run.keys.cend(), it.key()) != run.keys.cend();
        if (compared && !run.refusedNow.contains(it.key()))
            it = refused.erase(it);
        else
            ++it;
    }
}

// Puts the taken records into the state; they and those left differing are compared again next time.
QCoro::Task<> applyDownloads(SyncRun &run) {
    AppStore &store = run.store;
    if (!run.toApply.empty()) {
        // The records as this device writes them may differ from the cloud's text: the next run compares them
        // again, as a full comparison would.
        QStringList applied;
        for (const auto &entry : run.toApply) applied.append(entry.first);
        co_await store._applyCloudRecords(std::move(run.toApply));
        for (const QString &key : applied) store._cloudLocalChanges.keys.insert(key);
    }
    for (const QString &key : run.leftForNextRun) store._cloudLocalChanges.keys.insert(key);
    // The login's branches may have changed (his staff member, the backend's list): keep the current one
    // among them.
    if (store.isAuthenticated()) {
        const QString before = store.currentBranchId;
        _ensureCurrentBranchAccess(store);
        if (store.currentBranchId != before) {
            const bool suppressed = std::exchange(store._suppressCloudSync, true);
            store.notifyListeners(StoreChange::ofCurrentBranch());
            store._suppressCloudSync = suppressed;
        }
    }
}

// The lab and imaging files and the online booking requests; each failure stays within its step.
QCoro::Task<> syncFilesAndBookings(SyncRun &run) {
    AppStore &store = run.store;
    try {
        if (co_await store._prepareAttachmentObjectKeys()) run.labFilesChanged = true;
        if (store._cloudConflictKeys.isEmpty()) {
            if (co_await store._uploadPendingAttachmentFiles()) run.imagingFilesChanged = true;
            if (run.labFilesChanged || run.imagingFilesChanged) co_await store._persistNow(true);
        }
    } catch (...) {
        skipStep(run, "Bulut dosya eşitleme hatası: ", QStringLiteral("tahlil ve görüntüleme dosyaları"));
    }
    try {
        run.imported = co_await store._importOnlineBookingRequests();
    } catch (...) {
        skipStep(run, "Online randevu talepleri alınamadı: ", QStringLiteral("online randevu talepleri"));
    }
}

// The states the run agreed on, saved with the mark unless a conflict stays open (the next run then compares
// every record again), and the keys listed at this run.
QCoro::Task<> saveAgreedStates(SyncRun &run) {
    AppStore &store = run.store;
    CloudSyncService &cloud = run.cloud;
    if (run.incremental) {
        // The keys as the last run left them, moved on by every change since: this run's, those made while
        // it waited, and what it applied.
        AppStore::CloudLocalChanges since = run.localChanges;
        since.collections |= store._cloudLocalChanges.collections;
        since.settings = since.settings || store._cloudLocalChanges.settings;
        since.keys.unite(store._cloudLocalChanges.keys);
        store._updateKnownCloudRecordKeys(since);
    } else {
        store._knownCloudRecordKeys = store._localCloudRecordKeys();
    }
    const std::optional<CloudChangeMark> markNow =
        store._cloudConflictKeys.isEmpty()
            ? std::optional<CloudChangeMark>(CloudChangeMark{run.fingerprint, run.nextMark})
            : std::nullopt;
    // The states replaced below are freed on a worker: a whole business's map costs its size to free.
    std::shared_ptr<const CloudRecordStates> replacedStates = cloud.localMeta.recordStates;
    if (run.recordsCompared && run.incremental) {
        // The saved states with the compared keys' states put in: the copy of them all is the worker's.
        std::vector<std::pair<QString, std::optional<CloudRecordMeta>>> compared;
        compared.reserve(run.keys.size());
        for (const QString &key : run.keys) {
            const auto state = run.known.constFind(key);
            compared.emplace_back(key,
                                  state == run.known.cend() ? std::nullopt : std::optional<CloudRecordMeta>(*state));
        }
        auto merge = [base = cloud.localMeta.recordStates, compared = std::move(compared)] {
            auto merged = std::make_shared<CloudRecordStates>(*base);
            for (const auto &[key, state] : compared) {
                if (state)
                    merged->insert(key, *state);
                else
                    merged->remove(key);
            }
            return std::shared_ptr<const CloudRecordStates>(std::move(merged));
        };
        QFuture<std::shared_ptr<const CloudRecordStates>> merging = QtConcurrent::run(std::move(merge));
        std::shared_ptr<const CloudRecordStates> merged = co_await merging;
        co_await cloud.saveRecordStates(std::move(merged), markNow);
    } else if (run.recordsCompared) {
        co_await cloud.saveRecordStates(std::make_shared<const CloudRecordStates>(std::move(run.known)), markNow);
    }
    pruneCloudAgreedTexts(cloud.agreedTexts, *cloud.localMeta.recordStates);
    // The replaced states and the run's working sets (a whole business's rows in a full comparison) are freed
    // on a worker, which hands the memory back: freed here, or sorted at the next run's first large
    // allocation, they would stall the window.
    auto release = [states = std::move(replacedStates), rows = std::move(run.remote), texts = std::move(run.local),
                    byLocal = std::move(run.localIndex), byRemote = std::move(run.remoteIndex),
                    compared = std::move(run.keys), agreed = std::move(run.known)]() mutable {
        states.reset();
        rows = {};
        texts = {};
        byLocal = {};
        byRemote = {};
        compared = {};
        agreed = {};
        platform::returnFreedMemory();
    };
    QThreadPool::globalInstance()->start(std::move(release));
    if (!run.recordsCompared) {
        // Nothing changed on either side: the states stay as saved; only the time moves (in memory).
        CloudLocalMeta next = cloud.localMeta;
        next.lastSyncAt = LocalDateTime::now();
        next.changeMark = markNow;
        cloud.localMeta = std::move(next);
    }
}

// The status text's sentences on what the run left: refused, unreadable and replaced records.
QString leftRecordsText(SyncRun &run) {
    QString refused = refusedRecordsText(run.store._cloudRefusals.records);
    if (const QString unreadable = unreadableRecordsText(run.unreadableNow); !unreadable.isEmpty())
        refused = refused.isEmpty() ? unreadable : refused + QLatin1Char(' ') + unreadable;
    // Changes made here that a later one replaced are told in every case, and once more by the window.
    if (const QString replaced = cloudReplacementText(run.replacedHere, run.cloud.lastSafetyBackupPath);
        !replaced.isEmpty()) {
        run.cloud.replacementNotice = replaced;
        refused = refused.isEmpty() ? replaced : refused + QLatin1Char(' ') + replaced;
    }
    return refused;
}

// The end of a run that exchanged its records: the status it ends in; answers whether it ended ready.
bool finishRun(SyncRun &run) {
    AppStore &store = run.store;
    QString skipped =
        run.skippedSteps.isEmpty()
            ? QString()
            : QStringLiteral(" Tamamlanamayan adım: %1.").arg(run.skippedSteps.join(QStringLiteral("; ")));
    if (run.unsentOutOfSight > 0)
        skipped += QStringLiteral(" Erişiminiz dışında kalan %1 kayıttaki değişiklik buluta gönderilmedi.")
                       .arg(run.unsentOutOfSight);
    const QString refused = leftRecordsText(run);
    if (!store._cloudConflictKeys.isEmpty()) {
        store._setCloudStatus(CloudSyncPhase::conflict,
                              QStringLiteral("%1 kayıtta aynı anda değişiklik yapıldı. Farklı kayıtlar eşitlendi; "
                                             "çakışan kayıtların üzerine yazılmadı. Otomatik eşitleme çözüm "
                                             "seçilene kadar durduruldu. Ayarlar > Bulut bölümünden Buluttan indir "
                                             "veya Bu cihazı yükle seçeneğini kullanın.")
                                      .arg(store._cloudConflictKeys.size()) +
                                  (refused.isEmpty() ? QString() : QLatin1Char(' ') + refused) + skipped);
        return false;
    }
    store._cloudLocalChangesKnown = true;
    const bool filesChanged = run.labFilesChanged || run.imagingFilesChanged;
    const QString unsent = store._attachmentUploadProblems.isEmpty()
                               ? QString()
                               : QStringLiteral(
                                     "Kayıtlar güncel; %1 tahlil/görüntüleme dosyası bozuk, değişmiş veya geçersiz "
                                     "olduğu için buluta gönderilemedi (ayrıntı kaydın dosyalar bölümünde).")
                                     .arg(store._attachmentUploadProblems.size());
    store._setCloudStatus(CloudSyncPhase::ready,
                          (!refused.isEmpty()  ? refused + QStringLiteral(" Diğer kayıtlar eşitlendi.")
                           : !unsent.isEmpty() ? unsent
                           : filesChanged ? QStringLiteral("Kayıtlar güncel; veteriner dosyalarının bulut durumu "
                                                           "son kez doğrulanıyor.")
                                          : cloudAllCurrentText()) +
                              skipped);
    return true;
}

// The run's steps from the verified context to the status: answers whether the run ended ready.
QCoro::Task<bool> runSteps(SyncRun &run) {
    AppStore &store = run.store;
    co_await beginRun(run);
    co_await decideComparison(run);
    co_await fetchAndLineUp(run);
    if (deletionGuardBlocks(run)) {
        co_await store._writeSafetyBackup(QString::fromUtf8("sync_silme_guvenlik_bloku"));
        store._cloudConflictKeys.append(run.pending);
        store._setCloudStatus(CloudSyncPhase::conflict,
                              QStringLiteral("Güvenlik koruması aynı anda %1 bulut kaydının silinmesini engelledi. "
                                             "Buluttaki kayıtlar korunmuştur. Uygulamayı yeniden açın; sorun "
                                             "sürerse Buluttaki kopyayı indir seçeneğini kullanın.")
                                  .arg(run.pending.size()));
        co_return false;
    }
    co_await exchangeRecords(run);
    co_await applyDownloads(run);
    co_await syncFilesAndBookings(run);
    co_await saveAgreedStates(run);
    co_await store._refreshCloudUsers();
    // Records a download kept here are still to go up.
    store.cloudChangesPending = run.imported > 0 || run.labFilesChanged || run.imagingFilesChanged ||
                                !store._cloudRefusals.records.isEmpty() ||
                                (run.forced() && !run.leftForNextRun.isEmpty());
    store.lastCloudSyncAt = run.cloud.localMeta.lastSyncAt;
    co_await refreshAnnouncements(store, false);
    co_return finishRun(run);
}

}  // namespace

QCoro::Task<std::optional<QString>> AppStore::syncCloud(bool forceDownload, bool forceUpload) {
    const OperationGuard guard(this);
    if (!cloudSyncService_->isConfigured()) co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    if (!cloudConnected()) co_return QStringLiteral("Bulut hesabı bağlı değil.");
    if (_syncInProgress) co_return std::nullopt;
    if (forceDownload) forceUpload = false;
    _syncInProgress = true;
    _cloudConflictKeys.clear();
    _setCloudStatus(CloudSyncPhase::syncing, QStringLiteral("Kayıtlar sürüm bazında karşılaştırılıyor…"));

    std::exception_ptr failure;
    try {
        SyncRun run(*this, forceDownload, forceUpload);
        const bool ready = co_await runSteps(run);
        _syncInProgress = false;
        if (!ready) co_return QString(cloudMessage);
        if (run.labFilesChanged || run.imagingFilesChanged) {
            // The files' cloud state is looked at once more soon.
            syncTimer_.stop();
            syncTimer_.start(600);
        }
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        qDebug().noquote() << QStringLiteral("Bulut senkronizasyon hatası: ") + describeException(failure);
        cloudSyncService_->userContext.reset();
        _cloudUserContext.reset();
        signedIn = false;
        currentUserId.clear();
        _enforceVeterinaryState();
        _setCloudStatus(CloudSyncPhase::error, _friendlyCloudError(failure));
    } catch (...) {
        _syncInProgress = false;
        throw;
    }
    _syncInProgress = false;
    co_return QString(cloudMessage);
}

// ---- Start-up, polling and critical changes

QCoro::Task<> AppStore::_initializeCloudAfterLocal() {
    const OperationGuard guard(this);
    CloudSyncService &cloud = *cloudSyncService_;
    const QString stale =
        QStringLiteral("Kayıtlı oturum artık aktif bir kullanıcıya bağlı değil. Yeniden giriş yapın.");
    std::exception_ptr failure;
    try {
        _cloudLocalChangesKnown = false;  // a new session reads its changes from the kept checksums first
        co_await cloud.initialize();
        if (!cloud.isConfigured()) {
            _setCloudStatus(CloudSyncPhase::unavailable,
                            QStringLiteral("Supabase URL ve yayınlanabilir anahtar henüz derlemeye eklenmedi."));
            co_return;
        }
        if (!cloud.hasSession()) {
            _setCloudStatus(CloudSyncPhase::disconnected,
                            QStringLiteral("Ayarlar bölümünden ücretsiz bulut hesabınızı bağlayın."));
            co_return;
        }
        const std::optional<CloudUserContext> context = co_await cloud.currentUserContext();
        if (!context) {
            signedIn = false;
            currentUserId.clear();
            _cloudUserContext.reset();
            co_await cloud.signOut();
            _setCloudStatus(CloudSyncPhase::disconnected, stale);
            co_return;
        }
        _cloudUserContext = context;
        co_await _refreshCloudUsers();
        const std::shared_ptr<AppUser> match = _localUserForCloud(context->appUserId, context->email);
        if (!match || !match->isActive) {
            co_await cloud.signOut();
            _cloudUserContext.reset();
            signedIn = false;
            currentUserId.clear();
            _setCloudStatus(CloudSyncPhase::disconnected, stale);
            co_return;
        }
        currentUserId = match->id;
        signedIn = true;
        _ensureCurrentBranchAccess(*this);
        lastCloudSyncAt = cloud.localMeta.lastSyncAt;
        cloudChangesPending = true;
        _setCloudStatus(CloudSyncPhase::ready, QStringLiteral("Bulut hesabı ve sunucu yetkileri doğrulandı."));
        co_await syncCloud();
        co_await _refreshBookingGuardQuietly();
        co_await refreshAnnouncements(*this, false);
        _startCloudPolling();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    qDebug().noquote() << QStringLiteral("Bulut başlangıç hatası: ") + describeException(failure);
    _setCloudStatus(CloudSyncPhase::error, _friendlyCloudError(failure));
    if (cloudConfigured() && cloudConnected()) _startCloudPolling();
}

bool AppStore::_cloudRecordMatchesLocal(const QString &key) {
    const CloudRecordStates &states = *cloudSyncService_->localMeta.recordStates;
    const auto state = states.constFind(key);
    if (state == states.cend() || state->deleted) return false;
    const KeptRecordPtr local = _keptCloudRecord(key);
    return local && state->checksum == local->checksum;
}

std::string AppStore::_cloudChangeDescriptor(const QString &key, const CloudRecordMap &records) const {
    for (const auto &[recordKey, text] : records) {
        if (recordKey != key) continue;
        const CloudRecordStates &states = *cloudSyncService_->localMeta.recordStates;
        const auto state = states.constFind(key);
        const std::int64_t expected = state == states.cend() ? 0 : state->version;
        return "{\"recordId\":" + quotedText(idOf(key)) + ",\"expectedVersion\":" + std::to_string(expected) +
               ",\"payload\":" + text + ",\"checksum\":\"" + _recordChecksum(text).toStdString() + "\"}";
    }
    throw CloudStateError(QStringLiteral("Bulut kayıt içeriği hazırlanamadı: ") + key);
}

QCoro::Task<std::optional<QString>> AppStore::_syncCriticalCloudChange(std::optional<QString> expectedKey) {
    const OperationGuard guard(this);
    if (!cloudConnected()) co_return std::nullopt;
    syncTimer_.stop();
    for (int i = 0; i < 50 && _syncInProgress; ++i) co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (_syncInProgress) co_return QStringLiteral("Bulut senkronizasyonu halen devam ediyor. Lütfen tekrar deneyin.");
    std::optional<QString> answer;
    if (cloudChangesPending) answer = co_await syncCloud();
    if (expectedKey && _cloudRecordMatchesLocal(*expectedKey)) co_return std::nullopt;
    if (!answer && cloudChangesPending && !_syncInProgress) {
        answer = co_await syncCloud();
        if (expectedKey && _cloudRecordMatchesLocal(*expectedKey)) co_return std::nullopt;
    }
    if (!expectedKey) co_return answer;
    if (answer) co_return answer;
    co_return QStringLiteral(
        "Kritik kayıt bulutta doğrulanamadı. İşlem geri alındı; lütfen bağlantıyı kontrol edip tekrar deneyin.");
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
