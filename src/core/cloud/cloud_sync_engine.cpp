// The synchronisation run: a three-way comparison of every record key between this device, the backend and the
// last synchronised state, with the deletion guard, the apply, the attachment files and the booking requests.
// Each step is a function of its own; a run's working sets travel between them in a CloudSyncRun.

#include "core/cloud/cloud_sync_engine.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_merge.h"
#include "core/cloud/cloud_record_checks.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/cloud_scope.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/json_numbers.h"
#include "core/persistence/state_lists.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/rules/permissions.h"
#include "core/rules/record_merge.h"
#include "core/rules/sync_decision.h"
#include "core/rules/ticket_rules.h"

namespace {

// What a run the program's close ended answers its caller.
const QString kEndedByCloseText = QStringLiteral("Program kapandığı için bulut eşitlemesi yarıda kaldı.");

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
            if (state == states.cend() || !state->heldAs(kept->checksum)) differing.insert(key);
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
QString namedRecords(const QStringList &all) { return firstNamed(all, QStringLiteral("kayıt")); }

// The status text's sentence on the refused records; empty without any.
QString refusedRecordsText(const QMap<QString, CloudSyncEngine::Refusals::Refusal> &refused) {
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

// The notice of records the run newly set aside; told once.
QString setAsideNoticeText(const QStringList &names) {
    return QStringLiteral(
               "Sunucunun kabul etmediği %1 kayıt eşitlemenin dışında bırakıldı: %2. Kayıt bu cihazda olduğu gibi "
               "duruyor; burada ya da bulutta değiştiğinde yeniden gönderilir. Diğer kayıtlar otomatik olarak "
               "eşitlenmeye devam ediyor.")
        .arg(QString::number(names.size()), namedRecords(names));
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

// The status text's sentence on the cloud's stock transfers whose status this device does not know; empty without
// any.
QString unknownTransferStatusText(const QMap<QString, QString> &unknown) {
    if (unknown.isEmpty()) return {};
    return QStringLiteral(
               "Buluttaki %1 stok transferinin durumu tanınmadığı için alınmadı: %2. Bu cihaz transferi "
               "değiştirmez ve buluta yazmaz.")
        .arg(QString::number(unknown.size()), namedRecords(unknown.values()));
}

// The status text's sentence on the cloud's records whose identity does not hold (cloudRowIdentityHolds), named by
// what this device holds once the run's records are in (a new device's stock items, customers and pets); empty
// without any.
QString misidentifiedRecordsText(const QMap<QString, std::string> &misidentified, const StoreState &state) {
    if (misidentified.isEmpty()) return {};
    QStringList names;
    for (auto it = misidentified.cbegin(); it != misidentified.cend(); ++it)
        names.append(cloudRecordName(it.key(), *it, &state));
    return QStringLiteral(
               "Buluttaki %1 kaydın kimlik bilgisi geçersiz ya da başka bir kayda ait olduğu için alınmadı: %2. Bu "
               "cihazdaki kayıtlar olduğu gibi duruyor; bu cihaz o kayıtları değiştirmez ve buluta yazmaz.")
        .arg(QString::number(misidentified.size()), namedRecords(names));
}

bool isStockTransferKey(const QString &key) { return key.startsWith(QLatin1String("stockTransfers/")); }

// The shared settings' one row has no id of its own; every other row's identity is its key's.
bool identityHolds(const QString &key, const CloudRecord &row) {
    return key == QLatin1String("settings/settings") || cloudRowIdentityHolds(idOf(key), row.payload, row.deleted);
}

// Keys and upload flags change records in place, without a batch: each record changed is noted as a local
// change so that the next run (an incremental one too) uploads it.
template <class Sync, class Record>
bool prepareKeysNoting(CloudSyncHost &host, CloudLocalChanges &noted, const QString &businessId,
                       const RecordList<Record> &records, Collection collection) {
    bool changed = false;
    for (const auto &record : records)
        if (Sync::prepareObjectKeys(businessId, {record})) {
            host.dropKeptTexts(StoreChange::record(collection, record->id));
            noted.note(StoreChange::record(collection, record->id));
            changed = true;
        }
    return changed;
}

template <class Sync, class Record>
QCoro::Task<bool> uploadNoting(CloudSyncHost &host, CloudSyncService &cloud, CloudLocalChanges &noted,
                               RecordList<Record> records, const RecordList<Record> &all, Collection collection,
                               QMap<QString, CloudSyncEngine::AttachmentUploadProblem> &problems) {
    // A pass with nothing to look at walks none of the kind's files (it runs at every poll).
    if (records.empty()) co_return false;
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
            if (co_await Sync::uploadPending(cloud, std::move(one), &found, sharedPaths)) changed = true;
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
            host.dropKeptTexts(StoreChange::record(collection, record->id));
            noted.note(StoreChange::record(collection, record->id));
        }
        if (failure) std::rethrow_exception(failure);
    }
    co_return changed;
}

// The records whose files this user synchronises, by the cloud filter asked with the record's scope fields
// only: keys for those he may read, uploads for those he may change (the backend takes an object only from
// whoever may change its record).
template <class Record>
RecordList<Record> cloudScopedRecords(const CloudSyncHost &host, const RecordList<Record> &list,
                                      const QString &collection, bool write) {
    // Rights that do not depend on the record (the owner's, or no signed-in context) admit the whole list
    // without writing each record's scope.
    if (host.recordAllowed(collection, nullptr, write)) return list;
    RecordList<Record> allowed;
    if (!host.entityAllowed(collection, write)) return allowed;
    for (const auto &record : list) {
        nlohmann::ordered_json scope = nlohmann::ordered_json::object();
        scope["branchId"] = record->branchId.toStdString();
        scope["customerId"] = record->customerId.toStdString();
        scope["staffId"] = record->staffId.toStdString();
        const std::string text = scope.dump();
        if (host.recordAllowed(collection, &text, write)) allowed.push_back(record);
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

// The ids of the records whose files still wait for a key or an upload that a later pass may bring. A file the
// record itself rules out (its key, path, size or type: `transferProblem`) waits for a change of the record, which
// names it again: until then no pass looks at it, however many such records another member wrote.
template <class Sync, class Record>
QSet<QString> recordsWithFilesPending(const RecordList<Record> &visited, const QString &businessId) {
    QSet<QString> pending;
    for (const auto &record : visited)
        for (const auto &attachment : record->attachments)
            if ((!attachment.storageSynced || attachment.storageObjectKey.trimmed().isEmpty()) &&
                !Sync::transferProblem(attachment, businessId, *record)) {
                pending.insert(record->id);
                break;
            }
    return pending;
}

// Calls f.template operator()<I, Record>() for each kind with files, in their order.
template <class F>
void forEachAttachmentKind(F &&f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<I, typename std::tuple_element_t<I, AttachmentFileKinds>::Record>(), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<AttachmentFileKinds>>{});
}

template <class Kinds>
struct VisitedLists;
template <class... Kind>
struct VisitedLists<std::tuple<Kind...>> {
    using type = std::tuple<RecordList<typename Kind::Record>...>;
};
// The records of each kind with files that a pass looks at.
using AttachmentVisits = VisitedLists<AttachmentFileKinds>::type;

// Uploads the pending files of each kind in turn, from the kind at I on.
template <std::size_t I = 0>
QCoro::Task<bool> uploadAttachmentKinds(CloudSyncHost &host, CloudSyncService &cloud, CloudLocalChanges &noted,
                                        const StoreState &records, const AttachmentVisits &visited,
                                        QMap<QString, CloudSyncEngine::AttachmentUploadProblem> &problems) {
    if constexpr (I == std::tuple_size_v<AttachmentFileKinds>) {
        co_return false;
    } else {
        using Kind = std::tuple_element_t<I, AttachmentFileKinds>;
        using Record = typename Kind::Record;
        const bool changed = co_await uploadNoting<VeterinaryFileCloudSync<Kind>>(
            host, cloud, noted,
            cloudScopedRecords(host, std::get<I>(visited), QString::fromLatin1(Kind::collection), true),
            stateListOf<Record>(records), kCollectionOf<Record>, problems);
        const bool rest = co_await uploadAttachmentKinds<I + 1>(host, cloud, noted, records, visited, problems);
        co_return changed || rest;
    }
}

}  // namespace

// ---- The engine, its timers and what the store hands it

CloudSyncEngine::CloudSyncEngine(std::unique_ptr<CloudSyncHost> host, CloudSyncService &cloud)
    : host_(std::move(host)), cloud_(cloud) {
    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(3000);
    QObject::connect(&syncTimer_, &QTimer::timeout, &syncTimer_, [this] {
        if (holds_ == 0) sync();
    });
    pollTimer_.setInterval(3000);
    QObject::connect(&pollTimer_, &QTimer::timeout, &pollTimer_, [this] {
        if (host_->connected() && !syncInProgress_ && holds_ == 0 && host_->phase() != CloudSyncPhase::conflict) sync();
    });
}

void CloudSyncEngine::setTimerIntervals(int syncMs, int pollMs) {
    syncTimer_.setInterval(syncMs);
    syncIntervalMs_ = syncMs;
    pollTimer_.setInterval(pollMs);
}

void CloudSyncEngine::takeChange(const StoreChange &change, ChangeOrigin origin) {
    attachmentRecordsToVisit_.note(change);
    // After a reload or cloud records put in, the store has just made every text again from the records as they
    // are: none is dropped and nothing is a change made here.
    if (origin != ChangeOrigin::local) return;
    // The agreed texts are kept while the texts the change names still stand; the change is noted once they are
    // dropped, so a record it deleted no longer reads as held.
    if (!applyingRecords_ &&
        keepCloudAgreedTexts(cloud_.agreedTexts, host_->keptTexts(), *cloud_.localMeta.recordStates, change))
        cloud_.saveAgreedTexts();
    host_->dropKeptTexts(change);
    if (!applyingRecords_) noteLocalChange(change);
}

void CloudSyncEngine::noteLocalChange(const StoreChange &change) {
    localChanges_.note(change);
    if (changedWhileApplying_) changedWhileApplying_->note(change);
    if (changedDuringRun_) changedDuringRun_->note(change);
    CloudLocalChanges named;
    named.note(change);
    keysNamedHere_.unite(named.keys);
    noteDeletions(named.keys);
}

void CloudSyncEngine::noteDeletions(const QSet<QString> &keys) {
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    bool changed = false;
    for (const QString &key : keys) {
        const CollectionInfo *info = collectionByKey(key.left(key.indexOf(QLatin1Char('/'))));
        if (!info || !info->sharedWithCloud) continue;
        // Only a record the cloud may hold: one known at the last run (or still being listed at the start), one
        // with a live state, or one noted already. A record made here and never sent needs nothing.
        const auto state = states.constFind(key);
        const bool mayMatter = unsentDeletions_.contains(key) || knownRecordKeys_.contains(key) || knownKeysPending_ ||
                               (state != states.cend() && !state->deleted);
        if (!mayMatter) continue;
        if (host_->holdsRecord(key)) {
            if (unsentDeletions_.remove(key)) changed = true;
        } else if (!unsentDeletions_.contains(key)) {
            unsentDeletions_.insert(key);
            changed = true;
        }
    }
    if (changed) cloud_.keepUnsentDeletions(unsentDeletions_);
}

void CloudSyncEngine::scheduleAfterChange() {
    if (!host_->connected() || applyingRecords_ || suppressSync_) return;
    host_->markChangesPending();
    syncTimer_.start(syncIntervalMs_);
}

bool CloudSyncEngine::changesLeftWaiting() const {
    if (!changedDuringRun_) return false;
    const CloudLocalChanges &changes = *changedDuringRun_;
    for (std::size_t c = 0; c < kCollectionCount; ++c)
        if (changes.collections.test(c) && collectionInfo(Collection(c)).sharedWithCloud) return true;
    QSet<QString> keys = changes.keys;
    if (changes.settings) keys.insert(QStringLiteral("settings/settings"));
    // Each as this device holds it now against the state the cloud and this device agree on; one set aside as it
    // stands waits for nothing.
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    for (const QString &key : std::as_const(keys)) {
        const KeptRecordPtr local = host_->keptCloudRecord(key);
        const auto state = states.constFind(key);
        const bool agreed =
            local ? state != states.cend() && state->heldAs(local->checksum) : state == states.cend() || state->deleted;
        const auto refusal = refusals_.records.constFind(key);
        const bool setAside = local && refusal != refusals_.records.cend() && refusal->checksum == local->checksum;
        if (!agreed && !setAside) return true;
    }
    return false;
}

void CloudSyncEngine::stopTimers() {
    syncTimer_.stop();
    pollTimer_.stop();
}

void CloudSyncEngine::startPolling() {
    pollTimer_.stop();
    if (cloud_.isClosed()) return;
    pollTimer_.start();
}

void CloudSyncEngine::releaseHold() {
    if (--holds_ > 0) return;
    // A change held back meanwhile goes up at the usual pace.
    if (host_->changesPending() && host_->connected() && !syncTimer_.isActive()) syncTimer_.start(syncIntervalMs_);
}

std::optional<QString> CloudSyncEngine::attachmentUploadProblem(const QString &attachmentId) const {
    const auto problem = attachmentUploadProblems_.constFind(attachmentId);
    if (problem == attachmentUploadProblems_.cend()) return std::nullopt;
    return problem->reason;
}

void CloudLocalChanges::note(const StoreChange &change) {
    if (change.settings) settings = true;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        if (!change.collections.test(c)) continue;
        const QStringList *ids = change.idsOf(Collection(c));
        if (!ids) {
            collections.set(c);
            continue;
        }
        const QString prefix = collectionInfo(Collection(c)).keyText() + QLatin1Char('/');
        for (const QString &id : *ids) keys.insert(prefix + id);
    }
}

void CloudSyncEngine::updateKnownRecordKeys(const CloudLocalChanges &changes) {
    const QString settingsKey = QStringLiteral("settings/settings");
    if (changes.settings || changes.keys.contains(settingsKey)) {
        if (host_->entityAllowed(QStringLiteral("settings")))
            knownRecordKeys_.insert(settingsKey);
        else
            knownRecordKeys_.remove(settingsKey);
    }
    // The keys of the collections changed as a whole go in one pass over the set, whatever their number.
    QStringList whole;
    forEachCloudCollection(host_->records(), [&](const CollectionInfo &info, const auto &) {
        if (changes.collections.test(std::size_t(info.collection))) whole.append(info.keyText());
    });
    if (!whole.isEmpty())
        knownRecordKeys_.removeIf([&whole](const QString &key) {
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            if (slash <= 0) return false;
            const QStringView name = QStringView(key).left(slash);
            return std::any_of(whole.cbegin(), whole.cend(), [name](const QString &w) { return w == name; });
        });
    forEachCloudCollection(host_->records(), [&](const CollectionInfo &info, const auto &list) {
        if (!changes.collections.test(std::size_t(info.collection)) || !host_->entityAllowed(info.keyText())) return;
        const QString prefix = info.keyText() + QLatin1Char('/');
        for (const auto &record : list)
            if (!record->id.isEmpty()) knownRecordKeys_.insert(prefix + record->id);
    });
    for (const QString &key : changes.keys) {
        if (key == settingsKey) continue;
        if (host_->keptCloudRecord(key))
            knownRecordKeys_.insert(key);
        else
            knownRecordKeys_.remove(key);
    }
}

void CloudSyncEngine::AttachmentRecordsToVisit::note(const StoreChange &change) {
    if (all) return;
    forEachAttachmentKind([&]<std::size_t, class Record>() {
        constexpr Collection collection = kCollectionOf<Record>;
        if (!change.touches(collection)) return;
        if (const QStringList *named = change.idsOf(collection)) {
            for (const QString &id : *named) ids[clinicalKindIndex(collection)].insert(id);
        } else {
            all = true;
        }
    });
}

// ---- Steps after the record exchange

QCoro::Task<bool> CloudSyncEngine::prepareAttachmentObjectKeys() {
    if (syncStepFailureForTesting_ == QLatin1String("attachments"))
        throw CloudHttpError(500, {}, QStringLiteral("Dosya anahtarı hazırlanamadı."), {});
    const QString businessId = cloud_.localMeta.businessId;
    const AttachmentRecordsToVisit &visit = attachmentRecordsToVisit_;
    const StoreState &records = host_->records();
    bool changed = false;
    forEachAttachmentKind([&]<std::size_t I, class Record>() {
        using Kind = std::tuple_element_t<I, AttachmentFileKinds>;
        constexpr Collection collection = kCollectionOf<Record>;
        const bool kindChanged = prepareKeysNoting<VeterinaryFileCloudSync<Kind>>(
            *host_, localChanges_, businessId,
            cloudScopedRecords(
                *host_,
                recordsToVisit(stateListOf<Record>(records), visit.all, visit.ids[clinicalKindIndex(collection)]),
                QString::fromLatin1(Kind::collection), false),
            collection);
        changed = kindChanged || changed;
    });
    co_return changed;
}

QCoro::Task<bool> CloudSyncEngine::uploadPendingAttachmentFiles() {
    if (syncStepFailureForTesting_ == QLatin1String("attachments"))
        throw CloudHttpError(500, {}, QStringLiteral("Dosya yüklenemedi."), {});
    AttachmentRecordsToVisit &visit = attachmentRecordsToVisit_;
    const StoreState &records = host_->records();
    AttachmentVisits visited;
    forEachAttachmentKind([&]<std::size_t I, class Record>() {
        std::get<I>(visited) = recordsToVisit(stateListOf<Record>(records), visit.all,
                                              visit.ids[clinicalKindIndex(kCollectionOf<Record>)]);
    });
    // What this pass looks at; changes made while the files go up are noted meanwhile and looked at by the next run.
    AttachmentRecordsToVisit looked = visit;
    visit.all = false;
    for (QSet<QString> &ids : visit.ids) ids.clear();
    QMap<QString, AttachmentUploadProblem> problems;
    std::exception_ptr failure;
    bool changed = false;
    try {
        changed = co_await uploadAttachmentKinds(*host_, cloud_, localChanges_, records, visited, problems);
    } catch (...) {
        failure = std::current_exception();
    }
    // What is still waiting (a file missing here, changed, refused, or the step cut short) is looked at again.
    const QString businessId = cloud_.localMeta.businessId;
    forEachAttachmentKind([&]<std::size_t I, class Record>() {
        using Sync = VeterinaryFileCloudSync<std::tuple_element_t<I, AttachmentFileKinds>>;
        visit.ids[clinicalKindIndex(kCollectionOf<Record>)].unite(
            recordsWithFilesPending<Sync>(std::get<I>(visited), businessId));
    });
    if (failure) std::rethrow_exception(failure);
    takeAttachmentUploadProblems(std::move(problems), looked);
    co_return changed;
}

void CloudSyncEngine::takeAttachmentUploadProblems(QMap<QString, AttachmentUploadProblem> problems,
                                                   const AttachmentRecordsToVisit &looked) {
    // The problems of the records the pass did not look at stand as last found.
    for (auto it = attachmentUploadProblems_.cbegin(); it != attachmentUploadProblems_.cend(); ++it)
        if (!looked.all && !looked.ids[clinicalKindIndex(it->collection)].contains(it->recordId))
            problems.insert(it.key(), *it);
    // The rows of the records whose problems came or went show it; nothing is saved for it.
    StoreChange shown;
    QStringList fresh;
    for (auto it = problems.cbegin(); it != problems.cend(); ++it) {
        const auto before = attachmentUploadProblems_.constFind(it.key());
        if (before != attachmentUploadProblems_.cend() && *before == *it) continue;
        fresh << QStringLiteral("%1 (%2)").arg(shortenedText(it->fileName, 60), shortenedText(it->reason, 120));
        shown.merge(StoreChange::record(it->collection, it->recordId));
    }
    for (auto it = attachmentUploadProblems_.cbegin(); it != attachmentUploadProblems_.cend(); ++it)
        if (!problems.contains(it.key())) shown.merge(StoreChange::record(it->collection, it->recordId));
    attachmentUploadProblems_ = std::move(problems);
    if (!fresh.isEmpty())
        attachmentUploadWarning_ = QStringLiteral(
                                       "Buluta gönderilemeyen dosya: %1. Dosya bu cihazda bekliyor; "
                                       "kayıtlar eşitlenmeye devam ediyor.")
                                       .arg(firstNamed(fresh, QStringLiteral("dosya"), 3));
    if (!shown.isEmpty()) host_->notifyViews(shown, ChangeOrigin::local);
}

QCoro::Task<int> CloudSyncEngine::importOnlineBookingRequests() {
    if (syncStepFailureForTesting_ == QLatin1String("booking"))
        throw CloudHttpError(403, QStringLiteral("42501"),
                             QStringLiteral("permission denied for table booking_requests"), {});
    if (!host_->connected()) co_return 0;
    const std::vector<std::string> rows = co_await cloud_.fetchOnlineBookingRequests();
    co_return host_->importBookingRequests(rows);
}

// ---- The run

// One run's working state, carried from step to step.
struct CloudSyncRun {
    CloudSyncRun(CloudSyncEngine &engine, CloudSyncHost &host, CloudSyncService &cloud, bool forceDownload,
                 bool forceUpload)
        : engine(engine), host(host), cloud(cloud), forceDownload(forceDownload), forceUpload(forceUpload) {}

    CloudSyncEngine &engine;
    CloudSyncHost &host;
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
    CloudLocalChanges localChanges;
    std::optional<std::int64_t> since;
    bool incremental = false;
    std::int64_t currentMark = 0;

    // The working sets of the comparison.
    std::vector<CloudRecord> remote;
    KeptCloudRecords local;                    // kept texts: nothing here is written or hashed again
    std::optional<KeptCloudLists> localLists;  // all of them, made into `local` by the worker that lines up
    QHash<QString, std::size_t> localIndex;
    QHash<QString, std::size_t> remoteIndex;
    QSet<QString> candidates;  // the keys an incremental run compares
    std::vector<QString> keys;
    QSet<QString> collectionsOfKeys;  // the collection names among the keys
    CloudRecordStates known;
    std::int64_t nextMark = 0;  // the mark this run has read every row up to
    bool recordsCompared = false;
    // The records a run would delete in the cloud on its own, per collection.
    std::map<QString, int> pendingPerCollection;
    QStringList pending;
    // The keys this device's operations named before the run began (CloudSyncEngine::keysNamedHere_).
    QSet<QString> namedHere;

    // What the exchange of records found.
    std::vector<std::pair<QString, CloudRecord>> toApply;
    QSet<QString> refusedNow;  // keys whose push the backend refused in this run, or before
    QStringList setAsideNow;   // the names of records the backend refused in this run and not before
    int unsentOutOfSight = 0;
    QMap<QString, QString> unreadableNow;         // key → the record's name
    QMap<QString, QString> unknownStatusNow;      // stock transfers whose status is none this program knows
    QMap<QString, std::string> misidentifiedNow;  // rows whose payload is not the record their key names
    // Changes made here that a record taken from the cloud replaces, in run order: by one written to the cloud
    // after them, or because this login may not change the record. Dropped where the taken record does not go in.
    struct LostHere {
        QString key;
        QString name;
        bool notWritable = false;
    };
    std::vector<LostHere> lostHere;
    QSet<QString> pushedAlive;  // cash entries and commissions this run wrote to the cloud (not as a deletion)
    // Tickets deleted on one side and changed on the other, which end deleted on both with their cash entries and
    // commissions: deleted here, and changed here (by name).
    QStringList ticketsDeletedHere;
    QStringList ticketsChangedHere;
    std::optional<StockMovementEffects> movementEffects;
    // Local records this run leaves differing from the agreed state (kept by a download, refused, not
    // written): the next run compares them again, as a full comparison would, even when it compares only
    // what changed.
    QStringList leftForNextRun;
    int imported = 0;
    // Changes made here while the run went on that it did not send: the next run is due.
    bool changedMeanwhile = false;

    const std::string *localOf(const QString &key) const {
        const auto it = localIndex.constFind(key);
        return it == localIndex.cend() ? nullptr : &local[*it].second->text;
    }
    const CloudRecord *remoteOf(const QString &key) const {
        const auto it = remoteIndex.constFind(key);
        return it == remoteIndex.cend() ? nullptr : &remote[*it];
    }
};

// One record of the comparison as the run finds it on the three sides.
struct CloudRecordSides {
    QString key;
    QString collection;
    const std::string *local = nullptr;
    const CloudRecord *remote = nullptr;
    std::optional<CloudRecordMeta> known;
    QString localChecksum;
};

namespace {

// A step after the records that failed is named in the status text; the run goes on.
void skipStep(CloudSyncRun &run, const char *logPrefix, const QString &step) {
    // The close ends the run instead.
    if (endedByClose(std::current_exception())) throw;
    logFailure(logPrefix, std::current_exception());
    const QString named = QStringLiteral("%1 (%2)").arg(step, friendlyCloudError(std::current_exception()));
    if (!run.skippedSteps.contains(named)) run.skippedSteps << named;
}

// The cloud's rows and the local records to compare: those changed since the mark, or all of them.
QCoro::Task<> fetchRecords(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    CloudSyncService &cloud = run.cloud;
    run.remote.clear();
    run.local.clear();
    run.localLists.reset();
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
        CloudLocalChanges wanted = run.localChanges;
        for (const CloudRecord &record : run.remote) {
            wanted.keys.insert(record.key());
            run.candidates.insert(record.key());
        }
        run.local = host.keptCloudRecordsOf(wanted);
        co_return;
    }
    run.remote = co_await cloud.fetchRecords();
    for (const CloudRecord &record : run.remote) run.nextMark = std::max(run.nextMark, record.changeSeq);
    if (run.remote.empty() && cloud.localMeta.recordStates->isEmpty() && run.forceDownload) {
        const std::optional<CloudSnapshot> snapshot = co_await cloud.fetchSnapshot();
        if (snapshot && !snapshot->payload.empty() && recordChecksum(snapshot->payload) == snapshot->checksum)
            co_await run.engine.applyLegacyPayload(snapshot->payload);
    }
    co_await host.keptTextsReady();
    run.localLists = host.keptCloudLists();
}

// An incremental run's candidates: local records that differ from the state last agreed on and changed keys
// gone here, with their rows in the cloud where the changed rows did not bring them. False when so many rows
// are missing that one read of them all is sooner.
QCoro::Task<bool> fetchCandidateRows(CloudSyncRun &run) {
    const CloudRecordStates &states = *run.cloud.localMeta.recordStates;
    QSet<QString> present;
    for (const auto &[key, kept] : run.local) {
        present.insert(key);
        const auto state = states.constFind(key);
        if (state == states.cend() || !state->heldAs(kept->checksum)) run.candidates.insert(key);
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
// Which collections the login may read, asked here for every one this program knows and the settings: a worker
// lines the keys up against the answers.
QHash<QString, bool> readableCollections(CloudSyncHost &host) {
    QHash<QString, bool> readable;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        const QString name = collectionInfo(Collection(c)).keyText();
        readable.insert(name, host.entityAllowed(name));
    }
    readable.insert(QStringLiteral("settings"), host.entityAllowed(QStringLiteral("settings")));
    return readable;
}

// Lines up the keys of both sides and the states of the readable collections. Reads the run's working sets and
// the saved states only, so it runs on a worker; a state of a collection `readable` does not name is left in
// `unnamed` for the UI thread to ask about.
void compareKeys(CloudSyncRun &run, const CloudRecordStates &states, const QHash<QString, bool> &readable,
                 std::vector<QString> &unnamed) {
    if (run.localLists) {
        run.local = run.localLists->records();
        run.localLists.reset();
    }
    run.localIndex.clear();
    run.localIndex.reserve(static_cast<qsizetype>(run.local.size()));
    for (std::size_t i = 0; i < run.local.size(); ++i) run.localIndex.insert(run.local[i].first, i);
    run.remoteIndex.clear();
    run.remoteIndex.reserve(static_cast<qsizetype>(run.remote.size()));
    for (std::size_t i = 0; i < run.remote.size(); ++i) run.remoteIndex.insert(run.remote[i].key(), i);

    run.known.clear();
    auto readableState = [&](const QString &key) {
        const std::optional<QString> collection = collectionOf(key);
        if (!collection) return false;
        const auto answer = readable.constFind(*collection);
        if (answer != readable.cend()) return *answer;
        unnamed.push_back(key);
        return false;
    };
    if (run.incremental) {
        // Only the states of the keys compared: the others stay as saved (merged back on a worker).
        for (const QString &key : run.candidates) {
            const auto state = states.constFind(key);
            if (state != states.cend() && readableState(key)) run.known.insert(key, *state);
        }
    } else {
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            if (readableState(it.key())) run.known.insert(run.known.cend(), it.key(), it.value());
    }

    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(run.local.size() + run.remote.size()));
    run.collectionsOfKeys.clear();
    auto add = [&](const QString &key) {
        if (seen.contains(key) || (run.incremental && !run.candidates.contains(key))) return;
        seen.insert(key);
        run.keys.push_back(key);
        if (const std::optional<QString> collection = collectionOf(key)) run.collectionsOfKeys.insert(*collection);
    };
    for (const auto &entry : run.local) add(entry.first);
    for (const CloudRecord &record : run.remote) add(record.key());
    if (run.incremental)
        for (const QString &key : run.candidates) add(key);
    else
        for (auto it = run.known.cbegin(); it != run.known.cend(); ++it) add(it.key());
}

// The above on a worker (a whole business's keys when every record came); the states of collections this program
// does not know asked here after it.
QCoro::Task<> compareKeysOnWorker(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    const std::shared_ptr<const CloudRecordStates> states = run.cloud.localMeta.recordStates;
    auto lineUp = [&run, states, readable = readableCollections(host)] {
        auto unnamed = std::make_shared<std::vector<QString>>();
        compareKeys(run, *states, readable, *unnamed);
        return unnamed;
    };
    QFuture<std::shared_ptr<std::vector<QString>>> liningUp = QtConcurrent::run(std::move(lineUp));
    const std::shared_ptr<std::vector<QString>> unnamed = co_await liningUp;
    for (const QString &key : *unnamed) {
        if (!host.entityAllowed(*collectionOf(key))) continue;
        run.known.insert(key, states->value(key));
        const bool listed = run.localIndex.contains(key) || run.remoteIndex.contains(key) ||
                            (run.incremental && run.candidates.contains(key));
        if (!listed && !run.incremental) {
            run.keys.push_back(key);
            run.collectionsOfKeys.insert(*collectionOf(key));
        }
    }
}

// The records the run would delete in the cloud on its own: gone here, listed at the last run, live there. Reads
// the run's working sets and values only (the rights and the keys as they stood when the count began), so it
// runs on a worker.
struct PendingDeletions {
    std::map<QString, int> perCollection;
    QStringList keys;
};

template <class Rights>
PendingDeletions pendingDeletions(const CloudSyncRun &run, const Rights &rights, const QSet<QString> &knownKeys) {
    PendingDeletions found;
    for (const QString &key : run.keys) {
        const std::optional<QString> collection = collectionOf(key);
        if (!collection || !rights.entityAllowed(*collection) || run.localOf(key)) continue;
        const auto state = run.known.constFind(key);
        if (state == run.known.cend() || state->deleted || !knownKeys.contains(key)) continue;
        const CloudRecord *r = run.remoteOf(key);
        if (!r || r->deleted || !rights.recordAllowed(*collection, &r->payload)) continue;
        found.keys.append(key);
        ++found.perCollection[*collection];
    }
    return found;
}

// The above for an incremental run's keys: here for a few (a copy of the rights would cost more), else on a
// worker with the rights and the known keys as they stand now.
QCoro::Task<> countPendingDeletions(CloudSyncRun &run) {
    constexpr std::size_t kCountedHere = 2000;
    if (run.keys.size() <= kCountedHere) {
        PendingDeletions counted = pendingDeletions(run, run.host, run.engine.knownKeys());
        run.pendingPerCollection = std::move(counted.perCollection);
        run.pending = std::move(counted.keys);
        co_return;
    }
    auto count = [&run, rights = cloudRightsOf(run.host), knownKeys = run.engine.knownKeys()] {
        return std::make_shared<PendingDeletions>(pendingDeletions(run, rights, knownKeys));
    };
    QFuture<std::shared_ptr<PendingDeletions>> counting = QtConcurrent::run(std::move(count));
    const std::shared_ptr<PendingDeletions> counted = co_await counting;
    run.pendingPerCollection = std::move(counted->perCollection);
    run.pending = std::move(counted->keys);
}

// Fetches and lines up the keys to compare, falling back to the full comparison where the incremental one
// cannot do.
QCoro::Task<> fetchAndLineUp(CloudSyncRun &run) {
    for (;;) {
        co_await fetchRecords(run);
        if (run.incremental) {
            const bool fetched = co_await fetchCandidateRows(run);
            if (!fetched) {
                run.incremental = false;
                continue;
            }
        }
        co_await compareKeysOnWorker(run);
        if (!run.incremental) break;
        // The guard counts the live records of whole collections: that takes the full comparison.
        co_await countPendingDeletions(run);
        if (run.pending.isEmpty()) break;
        run.incremental = false;
    }
    run.recordsCompared = !run.incremental || !run.keys.empty();
}

// The deletion guard: a run never deletes many cloud records at once on its own. Counted on a worker (a whole
// business's rows when every record came), from the run's working sets and the rights and known keys as they
// stand when it begins.
struct DeletionGuard {
    PendingDeletions deletions;
    bool blocks = false;
};

DeletionGuard countDeletionGuard(const CloudSyncRun &run, const CloudRights &rights, const QSet<QString> &knownKeys) {
    std::map<QString, int> live;
    for (const CloudRecord &record : run.remote) {
        if (record.deleted || !rights.entityAllowed(record.entityType)) continue;
        if (!rights.recordAllowed(record.entityType, &record.payload)) continue;
        ++live[record.entityType];
    }
    DeletionGuard guard{pendingDeletions(run, rights, knownKeys)};
    QStringList &pending = guard.deletions.keys;
    // A record this device's own operations named, one by one, was deleted here on purpose (a ticket deleted with
    // its cash entries and commissions): only the deletions nothing here named count as a mass deletion.
    for (qsizetype i = pending.size() - 1; i >= 0; --i) {
        if (!run.namedHere.contains(pending[i])) continue;
        --guard.deletions.perCollection[*collectionOf(pending[i])];
        pending.removeAt(i);
    }
    guard.blocks = pending.size() > 4;
    for (const auto &[collection, count] : guard.deletions.perCollection) {
        const int liveCount = live.contains(collection) ? live.at(collection) : 0;
        if (count > 0 && liveCount >= 2 && count >= liveCount) guard.blocks = true;
    }
    return guard;
}

QCoro::Task<bool> deletionGuardBlocks(CloudSyncRun &run) {
    if (run.forced()) co_return false;
    auto count = [&run, rights = cloudRightsOf(run.host), knownKeys = run.engine.knownKeys()] {
        return std::make_shared<DeletionGuard>(countDeletionGuard(run, rights, knownKeys));
    };
    QFuture<std::shared_ptr<DeletionGuard>> counting = QtConcurrent::run(std::move(count));
    const std::shared_ptr<DeletionGuard> guard = co_await counting;
    run.pendingPerCollection = std::move(guard->deletions.perCollection);
    run.pending = std::move(guard->deletions.keys);
    co_return guard->blocks;
}

// What the stock movements this device has not sent yet add to the quantities; made at the first stock record
// changed on both sides, from the states as the run found them and the rows it read.
const StockMovementEffects &unsentMovementEffects(CloudSyncRun &run) {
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

// The facts of a key, given whether the login may write the record (asked only where it matters).
RecordSyncFacts syncFactsWith(const CloudSyncRun &run, const CloudRecordSides &sides, const QSet<QString> &listedKeys,
                              const std::function<bool()> &mayWrite) {
    const CloudRecord *R = sides.remote;
    RecordSyncFacts facts;
    facts.localPresent = sides.local != nullptr;
    facts.localChecksum = sides.localChecksum;
    // The record as this device read the agreed version is that version: its reading is no change made here.
    if (sides.local && sides.known && sides.known->heldAs(sides.localChecksum))
        facts.localChecksum = sides.known->checksum;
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
    facts.listedAtLastRun = listedKeys.contains(sides.key);
    facts.forceDownload = run.forceDownload;
    facts.forceUpload = run.forceUpload;
    if (!run.forceDownload && (sides.local || !run.forceUpload)) facts.mayWrite = mayWrite();
    // A transfer whose status was not read here (a draft) is never sent: the cloud's record stands.
    if (facts.mayWrite && sides.local && isStockTransferKey(sides.key) && !stockTransferStatusKnown(*sides.local))
        facts.mayWrite = false;
    if (needsUpdateTimes(facts)) facts.localUpdatedAt = recordUpdatedAt(*sides.local);
    return facts;
}

RecordSyncFacts syncFacts(CloudSyncRun &run, const CloudRecordSides &sides) {
    return syncFactsWith(run, sides, run.engine.knownKeys(), [&run, &sides] {
        const CloudRecord *R = sides.remote;
        return run.host.recordAllowed(sides.collection, sides.local ? sides.local : (R ? &R->payload : nullptr), true);
    });
}

void takeRemote(CloudSyncRun &run, const QString &key, const CloudRecord &remote) {
    run.toApply.emplace_back(key, remote);
    run.known.insert(key, CloudRecordMeta{remote.version, remote.checksum, remote.deleted, {}});
}

// A change made here that the record taken from the cloud replaces: named in the run's status and told once by
// the window.
void noteLostHere(CloudSyncRun &run, const CloudRecordSides &sides, bool notWritable) {
    const std::string &text = sides.local ? *sides.local : sides.remote->payload;
    run.lostHere.push_back({sides.key, cloudRecordName(sides.key, text, &run.host.records()), notWritable});
}

// The merge of a record changed on both sides, when it was (stock quantities are sums: two changes that reach
// the same quantity are still two changes); none for a record changed on one side only.
std::optional<CloudMerge> mergeBothChanged(CloudSyncRun &run, const CloudRecordSides &sides, RecordSyncFacts &facts,
                                           bool &bothChanged) {
    const QString &key = sides.key;
    const CloudRecord *R = sides.remote;
    const std::optional<CloudRecordMeta> &S = sides.known;
    const bool stockSum =
        key.startsWith(QLatin1String("branchStockBalances/")) || key.startsWith(QLatin1String("stockItems/"));
    const bool sameStockSum = stockSum && !run.forced() && sides.local && R && !R->deleted && S && !S->deleted &&
                              sides.localChecksum != S->checksum && R->checksum == sides.localChecksum &&
                              R->version != S->version;
    if (sameStockSum) facts.localUpdatedAt = recordUpdatedAt(*sides.local);
    bothChanged = needsUpdateTimes(facts) || sameStockSum;
    if (!bothChanged || !R || R->deleted) return std::nullopt;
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
std::optional<CloudRecordSides> sidesOf(CloudSyncRun &run, const QString &key) {
    CloudSyncHost &host = run.host;
    const std::optional<QString> collection = collectionOf(key);
    if (!collection || !host.entityAllowed(*collection)) return std::nullopt;
    CloudRecordSides sides{key, *collection, run.localOf(key), run.remoteOf(key), std::nullopt, {}};
    const std::string *L = sides.local;
    const CloudRecord *R = sides.remote;
    if (L ? !host.recordAllowed(*collection, L) : !R || !host.recordAllowed(*collection, &R->payload))
        return std::nullopt;
    // A row that is not the record its key names (another record's id, or none usable) is told and left as it is
    // on both sides: taken, it would be filed and sent back as that other record, or under an id made here.
    if (R && !identityHolds(key, *R)) {
        run.misidentifiedNow.insert(key, R->payload);
        return std::nullopt;
    }
    // So is a record whose numbers do not read; the others go on.
    if (R && jsonnumbers::holdsRefusedNumber(R->payload)) {
        run.unreadableNow.insert(key, cloudRecordName(key, R->payload, &host.records()));
        return std::nullopt;
    }
    // So is a transfer whose status this program does not know: it would read as a draft and go back as one.
    if (R && !R->deleted && isStockTransferKey(key) && !stockTransferStatusKnown(R->payload)) {
        run.unknownStatusNow.insert(key, cloudRecordName(key, R->payload, &host.records()));
        return std::nullopt;
    }
    if (const auto state = run.known.constFind(key); state != run.known.cend()) sides.known = *state;
    static const QString emptyChecksum = recordChecksum("{}");
    sides.localChecksum = L ? run.local[run.localIndex.value(key)].second->checksum : emptyChecksum;
    // Rights read record by record lose sight of records the backend still holds (a branch or customer moved,
    // a right taken away). A record known here that the backend no longer shows is left as it is: neither
    // deleted on either side nor sent again; its local changes stay on this device.
    auto mayLoseSight = [&] {
        const CloudScopeRule *rule = cloudScopeByKey(*collection);
        return rule && rule->recordScope != RecordScope::wholeCollection && !host.recordAllowed(*collection, nullptr);
    };
    if (!R && sides.known && mayLoseSight()) {
        if (L && (sides.known->deleted || sides.known->checksum != sides.localChecksum)) ++run.unsentOutOfSight;
        return std::nullopt;
    }
    return sides;
}

// What the login may do with a collection's records, asked on the UI thread once per collection: a worker
// settles a key only where the answer does not depend on the record.
struct CollectionRights {
    bool read = false;          // the collection at all
    bool readAny = false;       // any of its records
    bool writeAny = false;      // may change any of its records
    bool mayLoseSight = false;  // records may drop out of the login's sight
};

// The keys a worker settled: their states and the records to take, in key order; every other key is
// exchanged on the UI thread.
struct SettledKeys {
    std::vector<std::size_t> onUi;  // positions in run.keys
    CloudRecordStates known;        // the run's states with the settled keys' own
    std::vector<std::pair<QString, CloudRecord>> taken;
    std::vector<std::size_t> takenAt;  // each taken record's position in run.keys
    QStringList conflicts;
    QStringList leftForNextRun;
};

// Settles the keys whose outcome needs neither the network, a merge, a named loss, nor a right asked record by
// record: kept, taken, adopted, forgotten or left in conflict. Reads the run's working sets only, which nothing
// changes meanwhile.
SettledKeys settleOnWorker(const CloudSyncRun &run, const QHash<QString, CollectionRights> &rights,
                           const QSet<QString> &listedKeys, CloudRecordStates known) {
    SettledKeys settled;
    static const QString emptyChecksum = recordChecksum("{}");
    for (std::size_t at = 0; at < run.keys.size(); ++at) {
        const QString &key = run.keys[at];
        const std::optional<QString> collection = collectionOf(key);
        if (!collection) continue;
        const auto right = rights.constFind(*collection);
        if (right == rights.cend() || !right->read) continue;
        const std::string *L = run.localOf(key);
        const CloudRecord *R = run.remoteOf(key);
        if (!L && !R) continue;
        if (!right->readAny || (R && !identityHolds(key, *R)) || (R && jsonnumbers::holdsRefusedNumber(R->payload)) ||
            (R && !R->deleted && isStockTransferKey(key) && !stockTransferStatusKnown(R->payload))) {
            settled.onUi.push_back(at);
            continue;
        }
        CloudRecordSides sides{key, *collection, L, R, std::nullopt, {}};
        if (const auto state = known.constFind(key); state != known.cend()) sides.known = *state;
        sides.localChecksum = L ? run.local[run.localIndex.value(key)].second->checksum : emptyChecksum;
        if (!R && sides.known && right->mayLoseSight) {
            settled.onUi.push_back(at);
            continue;
        }
        bool writeAsked = false;
        const RecordSyncFacts facts = syncFactsWith(run, sides, listedKeys, [&] {
            writeAsked = true;
            return right->writeAny;
        });
        const SyncDecision decision = decideRecordSync(facts);
        const bool stockSum =
            key.startsWith(QLatin1String("branchStockBalances/")) || key.startsWith(QLatin1String("stockItems/"));
        const bool mayMerge = needsUpdateTimes(facts) || (stockSum && L && R && sides.known);
        const bool mayLose = decision.action == SyncAction::take && !run.forced() && recordChangedHere(facts);
        const bool pushes = decision.action == SyncAction::pushLocal || decision.action == SyncAction::pushDeletion;
        if ((writeAsked && !right->writeAny) || mayMerge || mayLose || pushes) {
            settled.onUi.push_back(at);
            continue;
        }
        switch (decision.action) {
            case SyncAction::take:
                settled.taken.emplace_back(key, *R);
                settled.takenAt.push_back(at);
                known.insert(key, CloudRecordMeta{R->version, R->checksum, R->deleted, {}});
                break;
            case SyncAction::adoptRemote:
                known.insert(key, CloudRecordMeta{R->version, R->checksum, R->deleted, {}});
                break;
            case SyncAction::forget:
                known.remove(key);
                break;
            case SyncAction::conflict:
                settled.conflicts.append(key);
                break;
            default:
                break;
        }
        if (L && decision.action != SyncAction::conflict) {
            const auto agreed = known.constFind(key);
            if (agreed == known.cend() || !agreed->heldAs(sides.localChecksum)) settled.leftForNextRun.append(key);
        }
    }
    settled.known = std::move(known);
    return settled;
}

// The status text's sentences on what the run left: refused, unreadable and replaced records.
QString leftRecordsText(CloudSyncRun &run, const QMap<QString, CloudSyncEngine::Refusals::Refusal> &refusals) {
    QString refused = refusedRecordsText(refusals);
    for (const QString &unread :
         {misidentifiedRecordsText(run.misidentifiedNow, run.host.records()), unreadableRecordsText(run.unreadableNow),
          unknownTransferStatusText(run.unknownStatusNow)})
        if (!unread.isEmpty()) refused = refused.isEmpty() ? unread : refused + QLatin1Char(' ') + unread;
    // Changes made here that the cloud's record replaced are told in every case, and once more by the window.
    CloudReplacements replacements;
    for (const CloudSyncRun::LostHere &lost : run.lostHere)
        (lost.notWritable ? replacements.notWritable : replacements.byLaterChange).append(lost.name);
    replacements.changedHereDeletedElsewhere = run.ticketsChangedHere;
    replacements.deletedHereChangedElsewhere = run.ticketsDeletedHere;
    if (const QString replaced = cloudReplacementText(replacements, run.cloud.lastSafetyBackupPath);
        !replaced.isEmpty()) {
        run.cloud.replacementNotice = replaced;
        refused = refused.isEmpty() ? replaced : refused + QLatin1Char(' ') + replaced;
    }
    return refused;
}

}  // namespace

// The verified context of the login, the refusals and files of this business and rights, and the files' keys.
QCoro::Task<> CloudSyncEngine::beginRun(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    std::optional<CloudUserContext> context = co_await run.cloud.currentUserContext();
    if (!context) throw CloudStateError(QStringLiteral("Ridudizud oturumu doğrulanamadı."));
    if (contextForTesting_) contextForTesting_(*context);
    host.setUserContext(context);
    run.context = *context;
    // Those set aside before a restart stay set aside.
    if (refusals_.businessId != run.cloud.localMeta.businessId)
        refusals_ = Refusals{run.cloud.localMeta.businessId, run.cloud.localMeta.setAside};
    run.fingerprint = contextFingerprint(*context, run.cloud.localMeta.businessId);
    if (attachmentRecordsToVisit_.context != run.fingerprint) {
        attachmentRecordsToVisit_.all = true;
        attachmentRecordsToVisit_.context = run.fingerprint;
    }
    try {
        run.labFilesChanged = co_await prepareAttachmentObjectKeys();
    } catch (...) {
        skipStep(run, "Bulut dosya anahtarları hazırlanamadı: ", QStringLiteral("tahlil ve görüntüleme dosyaları"));
    }
}

// A run compares only what changed on either side since the last clean run, when that run's mark can be
// trusted (kept with the states it belongs to, for the same business and rights, rights that do not depend
// on the records themselves); otherwise, and whenever the deletion guard has something to count, every
// record. Skipped keys are those the full comparison would keep.
QCoro::Task<> CloudSyncEngine::decideComparison(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    run.localChanges = std::exchange(localChanges_, CloudLocalChanges{});
    changedDuringRun_.emplace();
    run.namedHere = keysNamedHere_;
    // Whether those are every change here since the mark: not before this session's first clean run.
    const bool changesKnown = std::exchange(localChangesKnown_, false);
    const std::optional<CloudChangeMark> &keptMark = run.cloud.localMeta.changeMark;
    if (!run.forced() && keptMark && keptMark->context == run.fingerprint && recordRightsUnscoped(run.context))
        run.since = keptMark->mark;
    if (run.since) {
        run.currentMark = co_await run.cloud.fetchChangeMark();
        // A lower mark means the backend was put back: read everything.
        run.incremental = run.currentMark >= *run.since;
    }
    if (!run.incremental || changesKnown) co_return;
    // What changed here is read from the kept checksums against the states, on a worker.
    co_await host.keptTextsReady();
    std::vector<KeptCollectionTexts> collections;
    forEachCloudCollection(host.records(), [&](const CollectionInfo &info, const auto &) {
        if (host.entityAllowed(info.keyText()))
            collections.push_back({info.keyText() + QLatin1Char('/'), host.keptTextsOf(info.collection)});
    });
    auto walk = [collections = std::move(collections), states = run.cloud.localMeta.recordStates] {
        return keysDifferingFromStates(collections, *states);
    };
    QFuture<QSet<QString>> walking = QtConcurrent::run(std::move(walk));
    run.localChanges.keys.unite(co_await walking);
    run.localChanges.settings = true;
}

// Sends one record (or its deletion); a content the backend refused is not sent again by a normal run.
// The payload lives on in the caller's sides or merge, which await this at once.
QCoro::Task<> CloudSyncEngine::pushRecord(CloudSyncRun &run, QString key, QString collection,
                                          const std::string &payload, QString checksum, bool deleted,
                                          std::int64_t expected) {
    const auto refusal = refusals_.records.constFind(key);
    const bool refusedAsItIs = refusal != refusals_.records.cend() && refusal->checksum == checksum;
    if (!run.forced() && refusedAsItIs) {
        run.refusedNow.insert(key);
        co_return;
    }
    if (beforePush_) co_await beforePush_(key);
    // Refused for what it holds (or who sent it), not for a clash of versions: set aside, named, and not sent again
    // until it changes; the run and the automatic synchronisation go on.
    auto setAside = [&] {
        const QString name = cloudRecordName(key, payload, &run.host.records());
        if (!refusedAsItIs) run.setAsideNow.append(name);
        refusals_.records.insert(key, {checksum, name});
        run.refusedNow.insert(key);
    };
    CloudRecordPushResult result;
    try {
        result = co_await run.cloud.pushRecord(checksum, deleted, collection, expected, payload, idOf(key));
    } catch (const CloudHttpError &error) {
        if (!refusesRecordContent(error)) throw;
        logFailure("Bulut kaydı reddedildi: ", std::current_exception());
        setAside();
        co_return;
    }
    if (result.ok) {
        run.known.insert(key, CloudRecordMeta{result.version, result.checksum, deleted, {}});
        // Only a ticket's cash entries and commissions are asked for (followDeletedTickets).
        if (key.startsWith(QLatin1String("cashEntries/")) || key.startsWith(QLatin1String("staffLedgerEntries/"))) {
            if (deleted)
                run.pushedAlive.remove(key);
            else
                run.pushedAlive.insert(key);
        }
    } else if (result.conflict) {
        conflictKeys_.append(key);
    } else {
        qDebug().noquote() << QStringLiteral("Bulut kaydı reddedildi: ") + key;
        setAside();
    }
}

// A record changed on both sides, merged against the state both agreed on, the time rule settling only two
// changes of one field or entry: kept, taken, or pushed and applied here too.
QCoro::Task<> CloudSyncEngine::settleMerged(CloudSyncRun &run, const CloudRecordSides &sides,
                                            const RecordSyncFacts &facts, const CloudMerge &merged) {
    const QString &key = sides.key;
    const CloudRecord &R = *sides.remote;
    if (merged.checksum == R.checksum && sides.localChecksum == R.checksum) {
        run.known.insert(key, CloudRecordMeta{R.version, R.checksum, R.deleted, {}});
    } else if (merged.checksum == R.checksum || merged.remoteWhole || !facts.mayWrite) {
        takeRemote(run, key, R);
        // A record this login may not write takes the cloud's, losing whatever the merge kept of this device's.
        if (!facts.mayWrite && !merged.sameAsRemote)
            noteLostHere(run, sides, true);
        else if (merged.localReplaced)
            noteLostHere(run, sides, false);
    } else {
        co_await pushRecord(run, key, sides.collection, merged.text, merged.checksum, false, R.version);
        // Agreed: this device holds the merged record too, without what gave way to the cloud's side. A refused or
        // clashing push leaves this device's record as it is: nothing is lost.
        const auto agreed = run.known.constFind(key);
        const bool accepted = agreed != run.known.cend() && !agreed->deleted && agreed->checksum == merged.checksum;
        if (accepted && merged.localReplaced) noteLostHere(run, sides, false);
        if (merged.checksum != sides.localChecksum && accepted) {
            CloudRecord both = R;
            both.version = agreed->version;
            both.payload = merged.text;
            both.checksum = merged.checksum;
            run.toApply.emplace_back(key, std::move(both));
        }
    }
}

// One key of the comparison: decided, merged, pushed or taken.
QCoro::Task<> CloudSyncEngine::exchangeRecord(CloudSyncRun &run, QString key) {
    const std::optional<CloudRecordSides> found = sidesOf(run, key);
    if (!found) co_return;
    const CloudRecordSides &sides = *found;
    const CloudRecord *R = sides.remote;
    RecordSyncFacts facts = syncFacts(run, sides);
    const SyncDecision decision = decideRecordSync(facts);
    bool bothChanged = false;
    const std::optional<CloudMerge> merged = mergeBothChanged(run, sides, facts, bothChanged);
    if (merged) {
        co_await settleMerged(run, sides, facts, *merged);
    } else if (decision.action == SyncAction::take && !run.forced() && recordChangedHere(facts)) {
        // A change here the cloud's record replaces whole: where both changed, by the time rule (or, the change
        // here being the later one, for want of the right to write it); else for want of that right alone.
        const bool lost = sides.local ? R->deleted || !sameApartFromChangeTimes(*sides.local, R->payload) : !R->deleted;
        const bool localLater =
            facts.localUpdatedAt && facts.remoteUpdatedAt && *facts.localUpdatedAt > *facts.remoteUpdatedAt;
        if (lost) noteLostHere(run, sides, !bothChanged || localLater);
    }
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
            run.known.insert(key, CloudRecordMeta{R->version, R->checksum, R->deleted, {}});
            break;
        case SyncAction::forget:
            run.known.remove(key);
            break;
        case SyncAction::conflict:
            conflictKeys_.append(key);
            break;
    }
    if (sides.local && (merged || decision.action != SyncAction::conflict)) {
        const auto agreed = run.known.constFind(key);
        if (agreed == run.known.cend() || !agreed->heldAs(sides.localChecksum)) run.leftForNextRun.append(key);
    }
}

// Every key compared; then a refusal holds while its record, compared again, is refused again; uncompared
// ones stand.
QCoro::Task<> CloudSyncEngine::exchangeRecords(CloudSyncRun &run) {
    // The rights of each collection, asked here; the keys settled on a worker against them.
    QHash<QString, CollectionRights> rights;
    for (const QString &collection : std::as_const(run.collectionsOfKeys)) {
        CollectionRights &right = rights[collection];
        right.read = run.host.entityAllowed(collection);
        right.readAny = run.host.recordAllowed(collection, nullptr);
        right.writeAny = run.host.recordAllowed(collection, nullptr, true);
        const CloudScopeRule *rule = cloudScopeByKey(collection);
        right.mayLoseSight = rule && rule->recordScope != RecordScope::wholeCollection && !right.readAny;
    }
    auto settle = [&run, rights = std::move(rights), listed = knownRecordKeys_, known = run.known]() mutable {
        return std::make_shared<SettledKeys>(settleOnWorker(run, rights, listed, std::move(known)));
    };
    QFuture<std::shared_ptr<SettledKeys>> settling = QtConcurrent::run(std::move(settle));
    const std::shared_ptr<SettledKeys> settled = co_await settling;
    // The run's states as the worker left them; the previous ones freed there.
    QThreadPool::globalInstance()->start(
        [previous = std::exchange(run.known, std::move(settled->known))]() mutable { previous = {}; });
    conflictKeys_.append(settled->conflicts);
    run.leftForNextRun.append(settled->leftForNextRun);
    // The others here, in key order, with the window served between slices.
    std::vector<std::pair<std::size_t, std::pair<QString, CloudRecord>>> takenHere;
    QElapsedTimer slice;
    slice.start();
    for (const std::size_t at : settled->onUi) {
        const std::size_t before = run.toApply.size();
        co_await exchangeRecord(run, run.keys[at]);
        for (std::size_t i = before; i < run.toApply.size(); ++i) takenHere.emplace_back(at, std::move(run.toApply[i]));
        run.toApply.resize(before);
        if (slice.elapsed() >= 20) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            slice.restart();
        }
    }
    // The records to take in key order, whichever side settled them: the worker's list as it is where it settled
    // them all (a new device's first comparison), else merged here.
    std::vector<std::pair<QString, CloudRecord>> &fromWorker = settled->taken;
    if (takenHere.empty() && run.toApply.empty()) {
        run.toApply = std::move(fromWorker);
    } else {
        run.toApply.reserve(run.toApply.size() + fromWorker.size() + takenHere.size());
        std::size_t w = 0;
        std::size_t h = 0;
        while (w < fromWorker.size() || h < takenHere.size()) {
            const bool worker =
                h == takenHere.size() || (w < fromWorker.size() && settled->takenAt[w] < takenHere[h].first);
            run.toApply.push_back(std::move(worker ? fromWorker[w++] : takenHere[h++].second));
        }
    }
    auto &refused = refusals_.records;
    for (auto it = refused.begin(); it != refused.end();) {
        const bool compared =
            !run.incremental || std::find(run.keys.cbegin(), run.keys.cend(), it.key()) != run.keys.cend();
        if (compared && !run.refusedNow.contains(it.key()))
            it = refused.erase(it);
        else
            ++it;
    }
}

namespace {

// The ticket among `ids` a cash entry or commission belongs to, as a ticket's deletion finds them: a cash entry by
// the ticket's prefix of its description, a commission by its ticket id.
std::optional<QString> ticketAmong(const QString &key, std::string_view text, const QHash<QString, bool> &ids) {
    const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    const bool cash = key.startsWith(QLatin1String("cashEntries/"));
    const auto field = record.find(cash ? "description" : "ticketId");
    if (field == record.end() || !field->is_string()) return std::nullopt;
    const QString value = QString::fromStdString(field->get<std::string>());
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        if (cash ? value.startsWith(ticketCashPrefix(it.key())) : value == it.key()) return it.key();
    return std::nullopt;
}

}  // namespace

// A closed ticket deleted on one device and changed on the other (a correction, a payment) ends deleted, as the
// deleting side holds it (mergeCloudChange). Its cash entries and commissions end with it: whatever either side did
// to them (a correction books them again, mostly under their own ids; the deletion removes them), they are deleted
// here and in the cloud, and the change that gave way is named. A ticket left in conflict leaves them as the run
// did, in conflict and told.
QCoro::Task<> CloudSyncEngine::followDeletedTickets(CloudSyncRun &run) {
    if (run.forced()) co_return;
    const QLatin1String ticketsPrefix("salesTickets/");
    QHash<QString, std::size_t> taken;
    for (std::size_t i = 0; i < run.toApply.size(); ++i) taken.insert(run.toApply[i].first, i);
    // The record a key holds once the run's records are in.
    auto finalText = [&](const QString &key) -> const std::string * {
        if (const auto at = taken.constFind(key); at != taken.cend())
            return run.toApply[*at].second.deleted ? nullptr : &run.toApply[*at].second.payload;
        return run.localOf(key);
    };
    // The tickets deleted on one side and changed on the other since both agreed, that end deleted: id → deleted
    // here. (A deletion alone goes its usual way, its records with it.)
    const CloudRecordStates &agreed = *run.cloud.localMeta.recordStates;
    QHash<QString, bool> followed;
    for (const QString &key : run.keys) {
        if (!key.startsWith(ticketsPrefix) || conflictKeys_.contains(key)) continue;
        const std::string *L = run.localOf(key);
        const CloudRecord *R = run.remoteOf(key);
        if (!L || !R || R->deleted) continue;
        const auto state = agreed.constFind(key);
        const bool changedHere =
            state == agreed.cend() || !state->heldAs(run.local[run.localIndex.value(key)].second->checksum);
        const bool changedThere =
            state == agreed.cend() || state->deleted || R->version != state->version || R->checksum != state->checksum;
        if (!changedHere || !changedThere) continue;
        const bool deletedHere = ticketTextDeleted(*L);
        if (deletedHere == ticketTextDeleted(R->payload)) continue;
        const std::string *after = finalText(key);
        if (after && ticketTextDeleted(*after)) followed.insert(idOf(key), deletedHere);
    }
    if (followed.isEmpty()) co_return;

    // Their records left alive on either side: in conflict, taken, or sent by this run.
    const QLatin1String cashPrefix("cashEntries/");
    const QLatin1String ledgerPrefix("staffLedgerEntries/");
    auto dependant = [&](const QString &key) { return key.startsWith(cashPrefix) || key.startsWith(ledgerPrefix); };
    QSet<QString> alive;
    for (const QString &key : std::as_const(conflictKeys_))
        if (dependant(key)) alive.insert(key);
    for (const auto &[key, record] : run.toApply)
        if (!record.deleted && dependant(key)) alive.insert(key);
    for (const QString &key : std::as_const(run.pushedAlive))
        if (dependant(key)) alive.insert(key);
    for (const QString &key : run.keys) {
        if (!alive.contains(key)) continue;
        const std::optional<CloudRecordSides> sides = sidesOf(run, key);
        if (!sides) continue;
        const std::string *L = sides->local;
        const CloudRecord *R = sides->remote;
        const std::optional<QString> ticket = ticketAmong(key, L ? *L : R->payload, followed);
        if (!ticket) continue;
        const bool inConflict = conflictKeys_.contains(key);
        const auto at = taken.constFind(key);
        const bool aliveHere = at != taken.cend() ? !run.toApply[*at].second.deleted : L != nullptr;
        // The cloud's record as the run leaves it: what the run wrote or agreed on, else what it read.
        std::optional<CloudRecordMeta> there;
        if (const auto state = run.known.constFind(key); !inConflict && state != run.known.cend())
            there = *state;
        else if (R)
            there = CloudRecordMeta{R->version, R->checksum, R->deleted, {}};
        conflictKeys_.removeAll(key);
        if (there && !there->deleted) {
            const std::string &payload = run.pushedAlive.contains(key) || !R ? *L : R->payload;
            co_await pushRecord(run, key, sides->collection, payload, there->checksum, true, there->version);
            const auto state = run.known.constFind(key);
            // Refused or written over meanwhile: left as that push left it (set aside, or in conflict).
            if (state == run.known.cend() || !state->deleted) continue;
            there = *state;
        }
        if (there)
            run.known.insert(key, *there);
        else
            run.known.remove(key);
        if (aliveHere) {
            CloudRecord gone;
            gone.entityType = sides->collection;
            gone.recordId = idOf(key);
            gone.version = there ? there->version : 0;
            gone.checksum = there ? there->checksum : QString();
            gone.payload = L ? *L : R->payload;
            gone.deleted = true;
            if (at != taken.cend())
                run.toApply[*at].second = std::move(gone);
            else
                run.toApply.emplace_back(key, std::move(gone));
        }
        std::erase_if(run.lostHere, [&key](const CloudSyncRun::LostHere &lost) { return lost.key == key; });
    }
    // Each named once, as what replaced what, in place of a change replaced by a later one.
    for (auto it = followed.cbegin(); it != followed.cend(); ++it) {
        const QString key = ticketsPrefix + it.key();
        std::erase_if(run.lostHere, [&key](const CloudSyncRun::LostHere &lost) { return lost.key == key; });
        const QString name = cloudRecordName(key, *finalText(key), &run.host.records());
        (it.value() ? run.ticketsDeletedHere : run.ticketsChangedHere).append(name);
    }
}

// Whether this device's record under the key is still the one the run compared (or still absent): only one changed
// here since the run took its changes can differ.
bool CloudSyncEngine::localRecordAsCompared(const CloudSyncRun &run, const QString &key) {
    // Asked of every record taken (a whole business's on a new device): the key's collection is looked up only
    // when a collection or the settings changed as a whole.
    bool noted = localChanges_.keys.contains(key);
    if (!noted && (localChanges_.collections.any() || localChanges_.settings)) {
        const CollectionInfo *info = collectionByKey(key.left(key.indexOf(QLatin1Char('/'))));
        noted = info ? localChanges_.collections.test(std::size_t(info->collection)) : localChanges_.settings;
    }
    if (!noted) return true;
    const KeptRecordPtr now = run.host.keptCloudRecord(key);
    const auto at = run.localIndex.constFind(key);
    const KeptRecordPtr compared = at == run.localIndex.cend() ? nullptr : run.local[*at].second;
    return now ? compared && compared->checksum == now->checksum : !compared;
}

// Puts the taken records into the state; they and those left differing are compared again next time.
QCoro::Task<> CloudSyncEngine::applyDownloads(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    if (!run.toApply.empty()) {
        // The records as this device writes them may differ from the cloud's text: the next run compares them
        // again, as a full comparison would.
        // Listed on a worker with the names of their collections: a whole business's keys when every record came.
        struct Listed {
            QStringList keys;
            QStringList collections;  // each once
        };
        auto listKeys = [&run] {
            auto listed = std::make_shared<Listed>();
            listed->keys.reserve(qsizetype(run.toApply.size()));
            QStringView previous;
            for (const auto &entry : run.toApply) {
                const QString &key = listed->keys.emplace_back(entry.first);
                // The keys come in key order: each collection's name is made once.
                const qsizetype slash = key.indexOf(QLatin1Char('/'));
                if (slash <= 0 || QStringView(key).left(slash) == previous) continue;
                previous = QStringView(key).left(slash);
                if (!listed->collections.contains(previous)) listed->collections.append(previous.toString());
            }
            return listed;
        };
        QFuture<std::shared_ptr<Listed>> listing = QtConcurrent::run(std::move(listKeys));
        const std::shared_ptr<Listed> listed = co_await listing;
        QStringList applied = std::move(listed->keys);
        QSet<QString> changedMeanwhile;
        changedWhileApplying_.emplace();
        co_await applyRecords(std::move(run.toApply), [&](const QString &key) {
            if (localRecordAsCompared(run, key)) return true;
            changedMeanwhile.insert(key);
            return false;
        });
        if (afterRecordsIn_) afterRecordsIn_();
        // A record changed here while the run went on keeps that change: it stays as last agreed, so the next run
        // finds it changed on both sides and merges the change with the cloud's, telling what gave way.
        if (!changedMeanwhile.isEmpty()) {
            const CloudRecordStates &states = *run.cloud.localMeta.recordStates;
            for (const QString &key : changedMeanwhile) {
                if (const auto state = states.constFind(key); state != states.cend())
                    run.known.insert(key, *state);
                else
                    run.known.remove(key);
            }
            std::erase_if(run.lostHere, [&](const auto &lost) { return changedMeanwhile.contains(lost.key); });
        }
        // Where this device's reading changed the cloud's text, its own text of that version is kept beside the
        // agreed state: holding it is no change made here, and nothing goes back up unless the record is edited.
        // The texts as they stand now are compared on a worker (a whole business's keys when every record came).
        std::map<QString, std::shared_ptr<const KeptList>> texts;
        std::optional<KeptRecordPtr> settingsText;
        for (const QString &collection : std::as_const(listed->collections)) {
            const CollectionInfo *info = collectionByKey(collection);
            if (info && info->sharedWithCloud && host.entityAllowed(collection))
                texts.emplace(collection, host.keptTextsOf(info->collection));
            else if (!settingsText)
                settingsText = host.keptCloudRecord(QStringLiteral("settings/settings"));
        }
        // Taken with the texts above, nothing awaited between: an edit made after the records went in (the save's
        // wait) is in both, and one made later is in neither, so its text differs from the one held here.
        CloudLocalChanges changedSince = std::move(*changedWhileApplying_);
        changedWhileApplying_.reset();
        auto compare = [applied = std::move(applied), changedMeanwhile, changedSince = std::move(changedSince),
                        texts = std::move(texts), settingsText, known = run.known]() mutable {
            const QString settingsKey = QStringLiteral("settings/settings");
            auto changedHere = [&changedSince, &settingsKey](const QString &key, const CollectionInfo *info) {
                if (changedSince.keys.contains(key)) return true;
                if (key == settingsKey) return changedSince.settings;
                return info && changedSince.collections.test(std::size_t(info->collection));
            };
            std::map<QString, QHash<QString, QString>> checksums;
            for (const auto &[collection, list] : texts) {
                QHash<QString, QString> &byId = checksums[collection];
                byId.reserve(qsizetype(list->size()));
                for (const KeptRecordPtr &text : *list) byId.insert(text->id, text->checksum);
            }
            QSet<QString> keys;
            keys.reserve(applied.size());
            for (const QString &key : applied) {
                keys.insert(key);
                if (changedMeanwhile.contains(key) || changedHere(key, collectionByKey(*collectionOf(key)))) continue;
                const auto state = known.find(key);
                if (state == known.end() || state->deleted) continue;
                std::optional<QString> held;
                if (const auto list = checksums.find(*collectionOf(key)); list != checksums.end()) {
                    if (const auto found = list->second.constFind(idOf(key)); found != list->second.cend())
                        held = *found;
                } else if (key == QLatin1String("settings/settings") && settingsText && *settingsText) {
                    held = (*settingsText)->checksum;
                }
                if (held && *held != state->checksum) state->readChecksum = *held;
            }
            return std::make_shared<std::pair<CloudRecordStates, QSet<QString>>>(std::move(known), std::move(keys));
        };
        QFuture<std::shared_ptr<std::pair<CloudRecordStates, QSet<QString>>>> comparing =
            QtConcurrent::run(std::move(compare));
        const std::shared_ptr<std::pair<CloudRecordStates, QSet<QString>>> compared = co_await comparing;
        QThreadPool::globalInstance()->start(
            [previous = std::exchange(run.known, std::move(compared->first))]() mutable { previous = {}; });
        // The records put in are compared again next time, with whatever changed here meanwhile.
        QSet<QString> keys = std::move(compared->second);
        keys.unite(localChanges_.keys);
        QThreadPool::globalInstance()->start(
            [previous = std::exchange(localChanges_.keys, std::move(keys))]() mutable { previous = {}; });
    }
    for (const QString &key : run.leftForNextRun) localChanges_.keys.insert(key);
    // The login's branches may have changed (his staff member, the backend's list): keep the current one
    // among them.
    if (host.authenticated() && host.keepCurrentBranchAccessible()) {
        const bool suppressed = std::exchange(suppressSync_, true);
        host.notifyListeners(StoreChange::ofCurrentBranch());
        suppressSync_ = suppressed;
    }
}

// The lab and imaging files and the online booking requests; each failure stays within its step.
QCoro::Task<> CloudSyncEngine::syncFilesAndBookings(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    try {
        if (co_await prepareAttachmentObjectKeys()) run.labFilesChanged = true;
        if (conflictKeys_.isEmpty()) {
            if (co_await uploadPendingAttachmentFiles()) run.imagingFilesChanged = true;
            if (run.labFilesChanged || run.imagingFilesChanged) co_await host.persistNow(true);
        }
    } catch (...) {
        skipStep(run, "Bulut dosya eşitleme hatası: ", QStringLiteral("tahlil ve görüntüleme dosyaları"));
    }
    try {
        run.imported = co_await importOnlineBookingRequests();
    } catch (...) {
        skipStep(run, "Online randevu talepleri alınamadı: ", QStringLiteral("online randevu talepleri"));
    }
}

// The states the run agreed on, saved with the mark unless a conflict stays open (the next run then compares
// every record again), and the keys listed at this run.
QCoro::Task<> CloudSyncEngine::saveAgreedStates(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    CloudSyncService &cloud = run.cloud;
    if (run.incremental) {
        // The keys as the last run left them, moved on by every change since: this run's, those made while
        // it waited, and what it applied.
        CloudLocalChanges since = run.localChanges;
        since.collections |= localChanges_.collections;
        since.settings = since.settings || localChanges_.settings;
        since.keys.unite(localChanges_.keys);
        updateKnownRecordKeys(since);
    } else {
        // Every shared record's key, read from the kept texts on a worker; the previous set freed there too.
        co_await host.keptTextsReady();
        std::vector<KeptCollectionTexts> collections;
        forEachCloudCollection(host.records(), [&](const CollectionInfo &info, const auto &) {
            if (host.entityAllowed(info.keyText()))
                collections.push_back({info.keyText() + QLatin1Char('/'), host.keptTextsOf(info.collection)});
        });
        auto gather = [collections = std::move(collections),
                       settings = host.entityAllowed(QStringLiteral("settings"))] {
            auto keys = std::make_shared<QSet<QString>>();
            qsizetype count = 1;
            for (const KeptCollectionTexts &collection : collections) count += qsizetype(collection.texts->size());
            // Room for those later runs add one by one: the set is not rehashed whole meanwhile.
            keys->reserve(count + count / 4);
            if (settings) keys->insert(QStringLiteral("settings/settings"));
            for (const KeptCollectionTexts &collection : collections)
                for (const KeptRecordPtr &kept : *collection.texts)
                    if (!kept->id.isEmpty()) keys->insert(collection.prefix + kept->id);
            return keys;
        };
        QFuture<std::shared_ptr<QSet<QString>>> gathering = QtConcurrent::run(std::move(gather));
        const std::shared_ptr<QSet<QString>> keys = co_await gathering;
        QThreadPool::globalInstance()->start(
            [previous = std::exchange(run.engine.knownRecordKeys_, std::move(*keys))]() mutable { previous = {}; });
    }
    const std::optional<CloudChangeMark> markNow =
        conflictKeys_.isEmpty() ? std::optional<CloudChangeMark>(CloudChangeMark{run.fingerprint, run.nextMark})
                                : std::nullopt;
    // A write of an earlier run's states that failed is told now: the states stay held here, and the file keeps
    // those of a run before, from which a later session compares again what changed since.
    if (const std::exception_ptr failure = cloud.takeRecordStatesWriteFailure()) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            skipStep(run, "Bulut meta dosyası yazılamadı: ", QStringLiteral("eşitleme durumunun kaydı"));
        }
    }
    if (cloud.localMeta.setAside != refusals_.records) {
        CloudLocalMeta next = cloud.localMeta;
        next.setAside = refusals_.records;
        cloud.localMeta = std::move(next);
    }
    // States replaced below are freed on a worker: a whole business's map costs its size to free. They are
    // written behind the run: neither the run nor a booking waiting for it waits for the disk.
    std::shared_ptr<const CloudRecordStates> replacedStates;
    if (run.recordsCompared && run.incremental) {
        if (CloudRecordStates *states = cloud.recordStatesToChangeInPlace()) {
            // Nothing else holds them: only the compared keys' states change, here.
            for (const QString &key : run.keys) {
                const auto state = run.known.constFind(key);
                if (state != run.known.cend())
                    states->insert(key, *state);
                else
                    states->remove(key);
            }
            cloud.keepRecordStates(nullptr, markNow);
        } else {
            // The saved states with the compared keys' states put in: the copy of them all is the worker's.
            std::vector<std::pair<QString, std::optional<CloudRecordMeta>>> compared;
            compared.reserve(run.keys.size());
            for (const QString &key : run.keys) {
                const auto state = run.known.constFind(key);
                compared.emplace_back(
                    key, state == run.known.cend() ? std::nullopt : std::optional<CloudRecordMeta>(*state));
            }
            replacedStates = cloud.localMeta.recordStates;
            auto merge = [base = cloud.localMeta.recordStates, compared = std::move(compared)] {
                auto merged = std::make_shared<CloudRecordStates>(*base);
                for (const auto &[key, state] : compared) {
                    if (state)
                        merged->insert(key, *state);
                    else
                        merged->remove(key);
                }
                return merged;
            };
            QFuture<std::shared_ptr<CloudRecordStates>> merging = QtConcurrent::run(std::move(merge));
            cloud.keepRecordStates(co_await merging, markNow);
        }
    } else if (run.recordsCompared) {
        replacedStates = cloud.localMeta.recordStates;
        cloud.keepRecordStates(std::make_shared<CloudRecordStates>(std::move(run.known)), markNow);
    }
    pruneUnsentDeletions();
    if (pruneCloudAgreedTexts(cloud.agreedTexts, *cloud.localMeta.recordStates)) cloud.saveAgreedTexts();
    try {
        co_await cloud.agreedTextsSaved();
    } catch (...) {
        // Only a merge after a restart misses them: the run goes on and says so.
        skipStep(run, "Bulut ortak kayıt metinleri yazılamadı: ",
                 QStringLiteral("iki cihazda değişen kayıtların ortak hâlinin saklanması"));
    }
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

// The end of a run that exchanged its records: the status it ends in; answers whether it ended ready.
bool CloudSyncEngine::finishRun(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    QString skipped =
        run.skippedSteps.isEmpty()
            ? QString()
            : QStringLiteral(" Tamamlanamayan adım: %1.").arg(run.skippedSteps.join(QStringLiteral("; ")));
    if (run.unsentOutOfSight > 0)
        skipped += QStringLiteral(" Erişiminiz dışında kalan %1 kayıttaki değişiklik buluta gönderilmedi.")
                       .arg(run.unsentOutOfSight);
    const QString refused = leftRecordsText(run, refusals_.records);
    if (!run.setAsideNow.isEmpty()) setAsideNotice_ = setAsideNoticeText(run.setAsideNow);
    if (!conflictKeys_.isEmpty()) {
        host.setStatus(CloudSyncPhase::conflict,
                       QStringLiteral("%1 kayıtta aynı anda değişiklik yapıldı. Farklı kayıtlar eşitlendi; "
                                      "çakışan kayıtların üzerine yazılmadı. Otomatik eşitleme çözüm "
                                      "seçilene kadar durduruldu. Ayarlar > Bulut bölümünden Buluttan indir "
                                      "veya Bu cihazı yükle seçeneğini kullanın.")
                               .arg(conflictKeys_.size()) +
                           (refused.isEmpty() ? QString() : QLatin1Char(' ') + refused) + skipped);
        return false;
    }
    localChangesKnown_ = true;
    const bool filesChanged = run.labFilesChanged || run.imagingFilesChanged;
    const QString unsent = attachmentUploadProblems_.isEmpty()
                               ? QString()
                               : QStringLiteral(
                                     "Kayıtlar güncel; %1 tahlil/görüntüleme dosyası bozuk, değişmiş veya geçersiz "
                                     "olduğu için buluta gönderilemedi (ayrıntı kaydın dosyalar bölümünde).")
                                     .arg(attachmentUploadProblems_.size());
    host.setStatus(CloudSyncPhase::ready,
                   (!refused.isEmpty()  ? refused + QStringLiteral(" Diğer kayıtlar eşitlendi.")
                    : !unsent.isEmpty() ? unsent
                    : filesChanged      ? QStringLiteral("Kayıtlar güncel; veteriner dosyalarının bulut durumu "
                                                              "son kez doğrulanıyor.")
                                        : cloudAllCurrentText()) +
                       skipped);
    return true;
}

// The run's steps from the verified context to the status: answers whether the run ended ready.
QCoro::Task<bool> CloudSyncEngine::runSteps(CloudSyncRun &run) {
    CloudSyncHost &host = run.host;
    co_await beginRun(run);
    co_await decideComparison(run);
    // The keys listed at the start, made on a worker, are in before the deletion guard counts them.
    co_await knownRecordKeysReady();
    co_await fetchAndLineUp(run);
    if (co_await deletionGuardBlocks(run)) {
        co_await host.writeSafetyBackup(QString::fromUtf8("sync_silme_guvenlik_bloku"));
        conflictKeys_.append(run.pending);
        host.setStatus(CloudSyncPhase::conflict,
                       QStringLiteral("Güvenlik koruması aynı anda %1 bulut kaydının silinmesini engelledi. "
                                      "Buluttaki kayıtlar korunmuştur. Uygulamayı yeniden açın; sorun "
                                      "sürerse Buluttaki kopyayı indir seçeneğini kullanın.")
                           .arg(run.pending.size()));
        co_return false;
    }
    co_await exchangeRecords(run);
    co_await followDeletedTickets(run);
    co_await applyDownloads(run);
    co_await syncFilesAndBookings(run);
    co_await saveAgreedStates(run);
    co_await refreshUsers();
    // Records a download kept here are still to go up, as are changes made here after the run took its own;
    // those set aside wait for nothing.
    run.changedMeanwhile = changesLeftWaiting();
    host.setChangesPending(run.imported > 0 || run.labFilesChanged || run.imagingFilesChanged ||
                           (run.forced() && !run.leftForNextRun.isEmpty()) || run.changedMeanwhile);
    host.setLastSyncAt(run.cloud.localMeta.lastSyncAt);
    co_await host.refreshAnnouncements();
    // Sent or settled: only what was named since this run began is kept for the next guard, with the deletions
    // made here that are still to go.
    keysNamedHere_.subtract(run.namedHere);
    keysNamedHere_.unite(unsentDeletions_);
    co_return finishRun(run);
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::sync(bool forceDownload, bool forceUpload) {
    const std::shared_ptr<void> operation = host_->holdOperation();
    if (cloud_.isClosed()) co_return kEndedByCloseText;
    if (!host_->configured()) co_return QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    if (!host_->connected()) co_return QStringLiteral("Bulut hesabı bağlı değil.");
    if (syncInProgress_) co_return std::nullopt;
    if (forceDownload) forceUpload = false;
    syncInProgress_ = true;
    conflictKeys_.clear();
    host_->setStatus(CloudSyncPhase::syncing, QStringLiteral("Kayıtlar sürüm bazında karşılaştırılıyor…"));

    std::exception_ptr failure;
    try {
        CloudSyncRun run(*this, *host_, cloud_, forceDownload, forceUpload);
        const bool ready = co_await runSteps(run);
        syncInProgress_ = false;
        changedDuringRun_.reset();
        // The timer a change started while the run went on found it busy: the next run starts at the usual pace.
        if (run.changedMeanwhile && host_->connected() && !suppressSync_ && !syncTimer_.isActive())
            syncTimer_.start(syncIntervalMs_);
        if (!ready) co_return host_->statusText();
        if (run.labFilesChanged || run.imagingFilesChanged) {
            // The files' cloud state is looked at once more soon.
            syncTimer_.stop();
            syncTimer_.start(600);
        }
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    changedDuringRun_.reset();
    if (endedByClose(failure)) {
        // The program's close ended the run: nothing failed, the session stays, and what was not sent goes up at the
        // next start, which compares the records again.
        syncInProgress_ = false;
        co_return kEndedByCloseText;
    }
    try {
        failRun(failure);
    } catch (...) {
        syncInProgress_ = false;
        throw;
    }
    syncInProgress_ = false;
    co_return host_->statusText();
}

void CloudSyncEngine::failRun(std::exception_ptr failure) {
    qDebug().noquote() << QStringLiteral("Bulut senkronizasyon hatası: ") + describeException(failure);
    cloud_.userContext.reset();
    host_->setUserContext(std::nullopt);
    host_->setSignedInUser(std::nullopt);
    host_->enforceVeterinaryState();
    host_->setStatus(CloudSyncPhase::error, friendlyCloudError(failure));
}

// ---- Start-up and critical changes

QCoro::Task<> CloudSyncEngine::initializeAfterLocal() {
    CloudSyncHost &host = *host_;
    const std::shared_ptr<void> operation = host.holdOperation();
    CloudSyncService &cloud = cloud_;
    const QString stale =
        QStringLiteral("Kayıtlı oturum artık aktif bir kullanıcıya bağlı değil. Yeniden giriş yapın.");
    std::exception_ptr failure;
    try {
        localChangesKnown_ = false;  // a new session reads its changes from the kept checksums first
        co_await cloud.initialize();
        takeKeptUnsentDeletions();
        if (!cloud.isConfigured()) {
            host.setStatus(CloudSyncPhase::unavailable,
                           QStringLiteral("Supabase URL ve yayınlanabilir anahtar henüz derlemeye eklenmedi."));
            co_return;
        }
        if (!cloud.hasSession()) {
            host.setStatus(CloudSyncPhase::disconnected,
                           QStringLiteral("Ayarlar bölümünden ücretsiz bulut hesabınızı bağlayın."));
            co_return;
        }
        const std::optional<CloudUserContext> context = co_await cloud.currentUserContext();
        if (!context) {
            host.setSignedInUser(std::nullopt);
            host.setUserContext(std::nullopt);
            co_await cloud.signOut();
            host.setStatus(CloudSyncPhase::disconnected, stale);
            co_return;
        }
        host.setUserContext(context);
        co_await refreshUsers();
        const std::optional<QString> userId = host.activeLocalUser(context->appUserId, context->email);
        if (!userId) {
            co_await cloud.signOut();
            host.setUserContext(std::nullopt);
            host.setSignedInUser(std::nullopt);
            host.setStatus(CloudSyncPhase::disconnected, stale);
            co_return;
        }
        host.setSignedInUser(*userId);
        host.keepCurrentBranchAccessible();
        host.setLastSyncAt(cloud.localMeta.lastSyncAt);
        host.setChangesPending(true);
        host.setStatus(CloudSyncPhase::ready, QStringLiteral("Bulut hesabı ve sunucu yetkileri doğrulandı."));
        co_await sync();
        co_await host.refreshBookingGuard();
        co_await host.refreshAnnouncements();
        startPolling();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || endedByClose(failure)) co_return;
    qDebug().noquote() << QStringLiteral("Bulut başlangıç hatası: ") + describeException(failure);
    host.setStatus(CloudSyncPhase::error, friendlyCloudError(failure));
    if (host.configured() && host.connected()) startPolling();
}

bool CloudSyncEngine::recordMatchesLocal(const QString &key) {
    const CloudRecordStates &states = *cloud_.localMeta.recordStates;
    const auto state = states.constFind(key);
    if (state == states.cend() || state->deleted) return false;
    const KeptRecordPtr local = host_->keptCloudRecord(key);
    return local && state->heldAs(local->checksum);
}

std::string CloudSyncEngine::changeDescriptor(const QString &key,
                                              const std::vector<std::pair<QString, std::string>> &records) const {
    for (const auto &[recordKey, text] : records) {
        if (recordKey != key) continue;
        const CloudRecordStates &states = *cloud_.localMeta.recordStates;
        const auto state = states.constFind(key);
        const std::int64_t expected = state == states.cend() ? 0 : state->version;
        return "{\"recordId\":" + quotedText(idOf(key)) + ",\"expectedVersion\":" + std::to_string(expected) +
               ",\"payload\":" + text + ",\"checksum\":\"" + recordChecksum(text).toStdString() + "\"}";
    }
    throw CloudStateError(QStringLiteral("Bulut kayıt içeriği hazırlanamadı: ") + key);
}

QCoro::Task<std::optional<QString>> CloudSyncEngine::syncCriticalChange(std::optional<QString> expectedKey) {
    const std::shared_ptr<void> operation = host_->holdOperation();
    if (!host_->connected()) co_return std::nullopt;
    syncTimer_.stop();
    for (int i = 0; i < 50 && syncInProgress_; ++i) co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (syncInProgress_) co_return QStringLiteral("Bulut senkronizasyonu halen devam ediyor. Lütfen tekrar deneyin.");
    std::optional<QString> answer;
    if (host_->changesPending()) answer = co_await sync();
    if (expectedKey && recordMatchesLocal(*expectedKey)) co_return std::nullopt;
    if (!answer && host_->changesPending() && !syncInProgress_) {
        answer = co_await sync();
        if (expectedKey && recordMatchesLocal(*expectedKey)) co_return std::nullopt;
    }
    if (!expectedKey) co_return answer;
    if (answer) co_return answer;
    co_return QStringLiteral(
        "Kritik kayıt bulutta doğrulanamadı. İşlem geri alındı; lütfen bağlantıyı kontrol edip tekrar deneyin.");
}
