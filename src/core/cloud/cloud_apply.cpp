// Applying cloud records to the state through the host: after a safety backup, where they stand or through a
// reload of the whole document, with the rollback. The step that takes them is cloud_download.cpp.

#include <algorithm>
#include <array>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/records_in_place.h"
#include "core/platform/app_error.h"

// ---- Reloading

void CloudSyncEngine::reloadStateForCloud(const std::string &document) {
    beginApplyingRecords();
    host_->setLoading(true);
    host_->reloadFromDocument(document);
}

void CloudSyncEngine::finishCloudReload(const std::optional<QString> &signedInUser) {
    host_->keepSignedInUser(signedInUser);
    host_->setLoading(false);
    endApplyingRecords();
}

QCoro::Task<> CloudSyncEngine::reloadFromCloud(QString backupPrefix,
                                               std::function<std::string(const std::string &)> build,
                                               const char *rollbackFailure, bool saveAfterRollback) {
    CloudSyncHost &host = *host_;
    // A failed backup fails before anything changed.
    if (!backupPrefix.isEmpty()) cloud_.lastSafetyBackupPath = co_await host.writeSafetyBackup(backupPrefix);
    // Taken after the backup's wait: a change made meanwhile is not lost to the reload, a sign-out stands.
    const std::string kept = host.stateText();
    const std::optional<QString> signedInUser = host.signedInUser();
    std::exception_ptr failure;
    try {
        reloadStateForCloud(build(kept));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            reloadStateForCloud(kept);
        } catch (...) {
            logFailure(rollbackFailure, std::current_exception());
        }
        host.setLoading(false);
        endApplyingRecords();
        if (saveAfterRollback) co_await host.persistNow(true);
        std::rethrow_exception(failure);
    }
    finishCloudReload(signedInUser);
    co_await host.persistNow(true);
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

QCoro::Task<> CloudSyncEngine::applyRecords(std::vector<std::pair<QString, CloudRecord>> records,
                                            std::function<bool(const QString &key)> stillToApply) {
    CloudSyncHost &host = *host_;
    // One backup per apply, whichever way the records go in; a failed one fails before anything changed.
    cloud_.lastSafetyBackupPath = co_await host.writeSafetyBackup(QString::fromUtf8("kayit_esitleme_oncesi"));
    // Asked after the backup's wait, with nothing awaited from here to the records going in: a record changed here
    // meanwhile is not written over.
    if (stillToApply) std::erase_if(records, [&stillToApply](const auto &entry) { return !stillToApply(entry.first); });
    if (records.empty()) co_return;
    // Noted after the backup's wait: a sign-out meanwhile stands.
    const std::optional<QString> signedInUser = host.signedInUser();

    // Where the reader would do nothing else with them, the records go in where they stand; else the document
    // with them is read whole, built apart (none is read here first where one of them rules it out).
    QString inPlaceChecked;
    for (const auto &[key, record] : records) {
        if (record.entityType == inPlaceChecked) continue;
        if (!mayPutInPlace(record.entityType.toStdString())) {
            co_await reloadWithRecordsApart(std::move(records), std::move(stillToApply));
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
    beginApplyingRecords();
    host.setLoading(true);
    try {
        put = host.putRecordsInPlace(toPut);
    } catch (...) {
        // Nothing changed; the session ends as after the reload of the previous state.
        host.setLoading(false);
        endApplyingRecords();
        host.setSignedInUser(std::nullopt);
        throw;
    }
    if (!put) {
        host.setLoading(false);
        endApplyingRecords();
        toPut.clear();
        co_await reloadWithRecordsApart(std::move(records), std::move(stillToApply));
        co_return;
    }
    const StoreChange change = changeOfRecords(*put);
    // The save makes again only the texts of the records put in.
    host.dropKeptTexts(change);
    finishCloudReload(signedInUser);
    co_await host.persistNow(true);
    // Told to the views; not a change made here.
    host.notifyViews(change, ChangeOrigin::cloud);
}

QCoro::Task<> CloudSyncEngine::applyLegacyPayload(std::string payload) {
    std::function<std::string(const std::string &)> build = [&payload](const std::string &) { return payload; };
    co_await reloadFromCloud(QString::fromUtf8("v011_bulut_gecis_oncesi"), std::move(build),
                             "Bulut kopyası geri alınamadı: ", false);
}
