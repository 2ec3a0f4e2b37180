#include "core/store/app_store.h"

#include <qcoro/qcorosignal.h>

#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include "core/cloud/cloud_merge.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/local_data_service.h"
#include "core/persistence/state_lists.h"
#include "core/persistence/stock_repairs.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/customer.h"
#include "core/store/app_store_cash.h"
#include "core/store/store_cloud_host.h"

LocalDataService &AppStore::_localDataService() { return *localDataService_; }
CloudSyncService &AppStore::cloudSyncService() { return *cloudSyncService_; }
const CloudSyncService &AppStore::cloudSyncService() const { return *cloudSyncService_; }

namespace {
// How long a close waits for the operations it ended: a disk that hangs must not keep the program open.
constexpr int kOperationsEndBoundMs = 15000;
}  // namespace

AppStore::AppStore(QObject *parent) : AppStore(CloudConfig::fromBuild(), parent) {}

AppStore::AppStore(CloudConfig cloudConfig, QObject *parent)
    : StoreFace(parent),
      localDataService_(std::make_unique<LocalDataService>()),
      cloudSyncService_(std::make_unique<CloudSyncService>(std::move(cloudConfig))),
      cloudEngine_(std::make_unique<CloudSyncEngine>(std::make_unique<StoreCloudHost>(*this), *cloudSyncService_)) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(350);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { _persistNow(); });
    saveRetryTimer_.setSingleShot(true);
    saveRetryTimer_.setInterval(5000);
    connect(&saveRetryTimer_, &QTimer::timeout, this, [this] {
        if (!saveTimer_.isActive()) _persistNow();
    });
    _enforceVeterinaryState();
}

AppStore::~AppStore() {
    if (activeOperations_ == 0) return;
    // Destroyed undisposed: an operation still waiting on the network or the disk would wake up in a destroyed
    // store. End its requests and let it finish first.
    cloudEngine_->stopTimers();
    cloudSyncService_->close();
    QEventLoop loop;
    connect(this, &AppStore::operationsIdle, &loop, &QEventLoop::quit);
    QTimer::singleShot(kOperationsEndBoundMs, &loop, &QEventLoop::quit);
    if (activeOperations_ > 0) loop.exec();
}

void AppStore::setTimerIntervalsForTesting(int saveMs, int syncMs, int pollMs) {
    saveTimer_.setInterval(saveMs);
    cloudEngine_->setTimerIntervals(syncMs, pollMs);
}

bool AppStore::syncTimerActive() const { return cloudEngine_->syncTimerActive(); }

void AppStore::announceSessionIfChanged() {
    const QString session = isAuthenticated() ? QStringLiteral("1|") + currentUserId : QString();
    if (session == announcedSession_) return;
    announcedSession_ = session;
    Q_EMIT sessionChanged();
}

void AppStore::announce(const StoreChange &change, ChangeOrigin origin) {
    // At once, also inside a batch: a save may come before the batch ends, and the cloud note never waits for a
    // dialog to close. The engine drops the kept texts the change names once it has kept what it needs of them.
    cloudEngine_->takeChange(change, origin);
    if (batchDepth_ > 0) {
        pendingChange_.merge(change);
        return;
    }
    if (!change.isEmpty()) Q_EMIT stateChanged(change);
    announceSessionIfChanged();
    Q_EMIT changed();
}

void AppStore::endBatch() {
    if (--batchDepth_ > 0) return;
    // Taken once more as a whole: a record may have been changed again after its own announcement.
    announce(std::exchange(pendingChange_, StoreChange{}), ChangeOrigin::local);
}

void AppStore::notifyViews(const StoreChange &change, ChangeOrigin origin) { announce(change, origin); }

void AppStore::notifyListeners(const StoreChange &change) {
    announce(change, ChangeOrigin::local);
    scheduleSave(change);
}

void AppStore::saveChange(const StoreChange &change) {
    cloudEngine_->takeChange(change, ChangeOrigin::local);
    scheduleSave(change);
}

void AppStore::scheduleSave(const StoreChange &change) {
    if (!isInitialized || _loading || disposed_) return;
    ++changeGeneration_;
    saveTimer_.start();  // restarting cancels the pending one
    // Only a change of records or settings has anything to send: an empty batch or a switch of branch does not
    // wait for the cloud.
    if (change.collections.any() || change.settings) cloudEngine_->scheduleAfterChange(change);
}

QCoro::Task<> AppStore::_persistNow(bool force) {
    if (_loading && !force) co_return;
    const std::uint64_t generation = changeGeneration_;
    std::shared_ptr<const KeptDocument> document;
    // The texts a large list lacks are made first with the window's events between slices; the document then
    // takes them as they are.
    co_await _keptTextsMade(true);
    try {
        // Taken now, as pointers to texts that never change: a later change is written by a later save.
        KeptDocument kept = _keptDocument(true);
        // The deletions still to go are written with the state that no longer holds their records.
        kept.unsentCloudDeletions = cloudEngine_->unsentDeletionsNote();
        document = std::make_shared<const KeptDocument>(std::move(kept));
    } catch (...) {
        _reportSaveFailure(std::current_exception());
        co_return;
    }
    co_await storeState(nullptr, std::move(document), generation, StateWrite::always);
}

QCoro::Task<bool> AppStore::_saveStateText(std::shared_ptr<std::string> text, std::uint64_t generation,
                                           LocalDataService::Write write) {
    co_return co_await storeState(std::move(text), nullptr, generation, write);
}

QCoro::Task<bool> AppStore::storeState(std::shared_ptr<const std::string> text, std::shared_ptr<const StateRows> rows,
                                       std::uint64_t generation, StateWrite write) {
    std::exception_ptr failure;
    try {
        if (rows)
            co_await localDataService_->saveState(std::move(rows));
        else if (text)
            co_await localDataService_->saveState(std::move(text), write);
        else {
            const std::vector<std::int64_t> keys = co_await localDataService_->keepStoredState();
            // Each collection no change named since the read is held by its rows, and a save leaves them.
            if (KeptDocument::laidOutInRows(keys)) keptTexts_.keepAsStored(dropsAtRead_);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The next try makes every text: the rows it left may not be the ones it expected.
        if (rows) keptTexts_.setAsStored(false);
        _reportSaveFailure(failure);
        co_return false;
    }
    // Saves run one after another, so this one wrote every change counted when it began.
    savedGeneration_ = std::max(savedGeneration_, generation);
    saveRetryTimer_.stop();
    if (lastSaveError_) {
        lastSaveError_.reset();
        Q_EMIT saveStatusChanged();
    }
    co_return true;
}

void AppStore::_reportSaveFailure(std::exception_ptr failure) {
    qDebug().noquote() << QStringLiteral("Yerel veri kaydetme hatası: ") + describeException(failure);
    const QString reason = _saveFailureText(failure);
    // With the database closed (its files kept from being written over), no retry can succeed.
    if (!disposed_ && localDataService_->isOpen()) saveRetryTimer_.start();
    if (lastSaveError_ != reason) {
        lastSaveError_ = reason;
        Q_EMIT saveStatusChanged();
    }
}

QString AppStore::_saveFailureText(std::exception_ptr error) {
    const QString text = describeException(error);
    auto mentions = [&text](int code) {
        return text.contains(QString::fromLocal8Bit(std::generic_category().message(code).c_str()),
                             Qt::CaseInsensitive);
    };
    // The system's words for the reason, as the file calls and SQLite report them.
    if (mentions(ENOSPC) || text.contains(QLatin1String("disk is full"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("Disk dolu")))
        return QStringLiteral("Disk dolu");
    if (mentions(EACCES) || mentions(EPERM) || mentions(EROFS) ||
        text.contains(QLatin1String("readonly database"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("Yazma izni yok")) || text.contains(QLatin1String("Disk salt okunur")))
        return QStringLiteral("Yazma izni yok");
    return text;
}

QCoro::Task<> AppStore::flush() {
    saveTimer_.stop();
    co_await _persistNow();
}

void AppStore::dispose() {
    if (disposed_) return;
    disposed_ = true;
    saveTimer_.stop();
    saveRetryTimer_.stop();
    cloudEngine_->stopTimers();
    disposeAsync();
}

QCoro::Task<> AppStore::disposeAsync() {
    // The close ends the cloud's requests (a run ends as cancelled, told to no one) and waits for the operations
    // still going: what they put in is saved below, and none wakes up after the database closed or in a destroyed
    // store.
    cloudSyncService_->close();
    QDeadlineTimer bound(kOperationsEndBoundMs);
    while (activeOperations_ > 0 && !bound.hasExpired())
        co_await qCoro(this, &AppStore::operationsIdle, std::chrono::milliseconds(bound.remainingTime()));
    co_await _persistNow(true);
    try {
        co_await localDataService_->close();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Yerel veritabanı kapatma hatası: ") +
                                  describeException(std::current_exception());
    }
    disposalDone_ = true;
    Q_EMIT disposalFinished();
}

QCoro::Task<> AppStore::waitForDisposal() {
    if (!disposed_) dispose();
    if (disposalDone_) co_return;
    co_await qCoro(this, &AppStore::disposalFinished);
}

void AppStore::_resetSettingsToDefaults() {
    loyaltySpendPerPoint = 10.0;
    loyaltyRedeemThreshold = 100;
    loyaltyPointValue = 1.0;
    reminderTemplate = kDefaultReminderTemplate;
    automaticBackupEnabled = true;
    automaticBackupRetention = 15;
    lastAutomaticBackupAt.reset();
    lastBackupPath.clear();
    signedIn = false;
    currentUserId.clear();
    currentBranchId = QStringLiteral("branch-main");
    _sequence = 100;
    _enforceVeterinaryState();
}

void AppStore::_clearState() {
    forEachCollection(*this, [](const CollectionInfo &, auto &list) { list.clear(); });
    keptTexts_.dropAll();
    announcements.clear();
}

// Told at once, also inside a batch: a batch holds back record changes only, and the status (a sync's
// progress) must not wait for a dialog to close.
void AppStore::_setCloudStatus(CloudSyncPhase phase, const QString &message) {
    cloudPhase = phase;
    cloudMessage = message;
    Q_EMIT cloudStatusChanged();
    announceSessionIfChanged();
    Q_EMIT changed();
}

void AppStore::_ensureDefaultCashCategories() { ensureDefaultCashCategories(*this); }

void AppStore::_ensureDefaultBranchStockBalances() { ensureDefaultBranchStockBalances(*this); }
