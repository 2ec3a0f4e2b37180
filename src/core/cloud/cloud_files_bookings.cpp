// The steps after the record exchange: the lab and imaging files (their object keys, then the pending uploads, and
// the problems found) and the online booking requests; each failure stays within its step.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/cloud/cloud_engine_steps.h"
#include "core/cloud/cloud_record_names.h"
#include "core/cloud/supabase_client.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/persistence/state_lists.h"
#include "core/platform/app_error.h"

using namespace enginesteps;

namespace {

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

std::optional<QString> CloudSyncEngine::attachmentUploadProblem(const QString &attachmentId) const {
    const auto problem = attachmentUploadProblems_.constFind(attachmentId);
    if (problem == attachmentUploadProblems_.cend()) return std::nullopt;
    return problem->reason;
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
