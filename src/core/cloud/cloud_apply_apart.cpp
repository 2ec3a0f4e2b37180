// Cloud records that the state reader must read whole (a new device's first comparison takes every record): the
// state is built on the worker threads apart from the live one and moved in on the UI thread at once, with the
// records' texts made there too, so the window neither parses, builds nor serialises the clinic.

#include <qcoro/qcorofuture.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/records_in_place.h"
#include "core/persistence/state_apart.h"
#include "core/persistence/state_lists.h"
#include "core/platform/platform.h"

namespace {

// A change here comes this many times in a row while the state is built apart before the build is left to the
// UI thread, where nothing can come between.
constexpr int kBuildsApart = 3;

using TakenRecords = std::vector<std::pair<QString, CloudRecord>>;

struct BuiltApart {
    std::shared_ptr<StateApart> apart;
    std::exception_ptr failure;
};

// Freed on a worker: a whole state costs its size to free.
void freeApart(std::shared_ptr<StateApart> apart) {
    if (!apart) return;
    platform::workers().start([apart = std::move(apart)]() mutable { apart.reset(); });
}

// The taken records as the document writer reads them; `keys` holds the collection keys they point into.
std::vector<RecordToPut> recordsToPut(const TakenRecords &taken, std::vector<std::string> &keys) {
    keys.reserve(taken.size());
    std::vector<RecordToPut> toPut;
    toPut.reserve(taken.size());
    for (const auto &[key, record] : taken) {
        keys.push_back(record.entityType.toStdString());
        toPut.push_back({keys.back(), record.recordId, record.deleted, record.payload});
    }
    return toPut;
}

// The taken records (a whole business's payloads) held by this alone, freed on a worker however the apply ends.
struct TakenApart {
    std::shared_ptr<TakenRecords> records;
    explicit TakenApart(std::shared_ptr<TakenRecords> taken) : records(std::move(taken)) {}
    TakenApart(const TakenApart &) = delete;
    TakenApart &operator=(const TakenApart &) = delete;
    ~TakenApart() {
        if (records) platform::workers().start([records = std::move(records)]() mutable { records.reset(); });
    }
};

}  // namespace

QCoro::Task<> CloudSyncEngine::reloadWithRecordsApart(std::vector<std::pair<QString, CloudRecord>> records,
                                                      std::function<bool(const QString &key)> stillToApply) {
    CloudSyncHost &host = *host_;
    TakenApart held{std::make_shared<TakenRecords>(std::move(records))};
    const std::shared_ptr<TakenRecords> &taken = held.records;
    for (int attempt = 0;; ++attempt) {
        // Asked again after each build a change here overtook: that change is not written over.
        if (attempt > 0 && stillToApply)
            std::erase_if(*taken, [&stillToApply](const auto &entry) { return !stillToApply(entry.first); });
        if (taken->empty()) co_return;
        if (attempt == kBuildsApart) break;
        co_await host.keptTextsReady();
        const CloudSyncHost::StateMark mark = host.stateMark();
        // The current document as its kept texts hold it, and the records as listed now.
        auto document = std::make_shared<const KeptDocument>(host.keptDocument());
        auto listed = std::make_shared<ListedState>();
        forEachCollection(host.records(), [&](const CollectionInfo &info, const auto &list) {
            (*listed)[std::size_t(info.collection)] = std::move(*listRecords(list));
        });
        auto build = [document, listed, taken]() {
            BuiltApart built;
            try {
                std::string text;
                document->joinInto(text);
                std::vector<std::string> keys;
                const std::vector<RecordToPut> toPut = recordsToPut(*taken, keys);
                // The document is written with the current sequence, so the read keeps it.
                std::string withRecords = documentWithRecords(text, toPut);
                std::string().swap(text);
                built.apart = readStateApart(std::move(withRecords), *listed);
            } catch (...) {
                built.failure = std::current_exception();
            }
            return built;
        };
        QFuture<BuiltApart> building = QtConcurrent::run(&platform::workers(), std::move(build));
        whileBuildingApart();
        BuiltApart built = co_await building;
        if (built.failure) {
            // Nothing changed; the session ends as after the reload of the previous state.
            host.setSignedInUser(std::nullopt);
            std::rethrow_exception(built.failure);
        }
        if (host.stateMark() != mark) {
            freeApart(std::move(built.apart));
            continue;
        }
        // Moved in with nothing awaited from the check above: no change here can come between.
        const std::optional<QString> signedInUser = host.signedInUser();
        beginApplyingRecords();
        host.setLoading(true);
        host.moveInApart(*built.apart, *listed);
        freeApart(std::move(built.apart));
        finishCloudReload(signedInUser);
        co_await host.persistNow(true);
        // The run notes what it applied itself; the reload's "everything" is not a change made here.
        host.notifyViews(StoreChange::everything(), ChangeOrigin::reload);
        co_return;
    }
    // Changes here kept coming: the document is built and read here, where none can come between.
    std::vector<std::string> keys;
    const std::vector<RecordToPut> toPut = recordsToPut(*taken, keys);
    std::function<std::string(const std::string &)> build = [&toPut](const std::string &kept) {
        return documentWithRecords(kept, toPut);
    };
    co_await reloadFromCloud(QString(), std::move(build), "Bulut kayıtları geri alınamadı: ", true);
    host.notifyViews(StoreChange::everything(), ChangeOrigin::reload);
}
