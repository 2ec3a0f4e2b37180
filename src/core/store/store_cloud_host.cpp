#include "core/store/store_cloud_host.h"

#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/state_lists.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_online_booking.h"

const StoreState &StoreCloudHost::records() const { return store_; }

std::shared_ptr<const KeptList> StoreCloudHost::keptTextsOf(Collection collection) {
    return store_._keptTextsOf(collection);
}

QCoro::Task<> StoreCloudHost::keptTextsReady() { return store_._storedTextsTaken(); }

KeptRecordPtr StoreCloudHost::keptCloudRecord(const QString &key) { return store_._keptCloudRecord(key); }

KeptCloudLists StoreCloudHost::keptCloudLists() {
    KeptCloudLists lists;
    const QString settingsKey = QStringLiteral("settings/settings");
    if (KeptRecordPtr settings = store_._keptCloudRecord(settingsKey)) lists.head.emplace_back(settingsKey, settings);
    forEachCloudCollection(store_, [this, &lists](const CollectionInfo &info, const auto &) {
        const QString name = info.keyText();
        if (store_._cloudEntityAllowed(name))
            lists.lists.emplace_back(name + QLatin1Char('/'), store_._keptTextsOf(info.collection));
    });
    return lists;
}

KeptCloudRecords StoreCloudHost::keptCloudRecordsOf(const CloudLocalChanges &changes) {
    return store_._keptCloudRecordsOf(changes);
}

QSet<QString> StoreCloudHost::localCloudRecordKeys() const { return store_._localCloudRecordKeys(); }

void StoreCloudHost::dropKeptTexts(const StoreChange &change) { store_._dropKeptTexts(change); }

bool StoreCloudHost::entityAllowed(const QString &collection, bool write) const {
    return store_._cloudEntityAllowed(collection, write);
}

bool StoreCloudHost::recordAllowed(const QString &collection, const std::string *record, bool write) const {
    return store_._cloudRecordAllowed(collection, record, write);
}

QCoro::Task<> StoreCloudHost::applyRecords(std::vector<std::pair<QString, CloudRecord>> records,
                                           std::function<bool(const QString &key)> stillToApply) {
    return store_._applyCloudRecords(std::move(records), std::move(stillToApply));
}

QCoro::Task<> StoreCloudHost::applyLegacyPayload(std::string payload) {
    return store_._applyLegacyCloudPayload(std::move(payload));
}

QCoro::Task<QString> StoreCloudHost::writeSafetyBackup(QString prefix) {
    return store_._writeSafetyBackup(std::move(prefix));
}

QCoro::Task<> StoreCloudHost::persistNow(bool force) { return store_._persistNow(force); }

void StoreCloudHost::notifyListeners(const StoreChange &change) { store_.notifyListeners(change); }

void StoreCloudHost::notifyViews(const StoreChange &change) { store_.notifyViews(change); }

std::shared_ptr<void> StoreCloudHost::holdOperation() { return std::make_shared<AppStore::OperationGuard>(&store_); }

bool StoreCloudHost::configured() const { return store_.cloudConfigured(); }

bool StoreCloudHost::connected() const { return store_.cloudConnected(); }

bool StoreCloudHost::authenticated() const { return store_.isAuthenticated(); }

void StoreCloudHost::setUserContext(std::optional<CloudUserContext> context) {
    store_._cloudUserContext = std::move(context);
}

void StoreCloudHost::setSignedInUser(std::optional<QString> userId) {
    store_.signedIn = userId.has_value();
    store_.currentUserId = userId.value_or(QString());
}

std::optional<QString> StoreCloudHost::activeLocalUser(const QString &appUserId, const QString &email) const {
    const std::shared_ptr<AppUser> match = store_._localUserForCloud(appUserId, email);
    if (!match || !match->isActive) return std::nullopt;
    return match->id;
}

void StoreCloudHost::enforceVeterinaryState() { store_._enforceVeterinaryState(); }

bool StoreCloudHost::keepCurrentBranchAccessible() {
    const QString before = store_.currentBranchId;
    _ensureCurrentBranchAccess(store_);
    return store_.currentBranchId != before;
}

QCoro::Task<> StoreCloudHost::refreshUsers() { return store_._refreshCloudUsers(); }

QCoro::Task<> StoreCloudHost::refreshBookingGuard() { return store_._refreshBookingGuardQuietly(); }

QCoro::Task<> StoreCloudHost::refreshAnnouncements() { return ::refreshAnnouncements(store_, false); }

int StoreCloudHost::importBookingRequests(const std::vector<std::string> &rows) {
    return importOnlineBookingRows(store_, rows);
}

CloudSyncPhase StoreCloudHost::phase() const { return store_.cloudPhase; }

QString StoreCloudHost::statusText() const { return store_.cloudMessage; }

void StoreCloudHost::setStatus(CloudSyncPhase phase, const QString &message) { store_._setCloudStatus(phase, message); }

bool StoreCloudHost::changesPending() const { return store_.cloudChangesPending; }

void StoreCloudHost::setChangesPending(bool pending) { store_.cloudChangesPending = pending; }

void StoreCloudHost::markChangesPending() {
    if (!std::exchange(store_.cloudChangesPending, true)) Q_EMIT store_.cloudStatusChanged();
}

void StoreCloudHost::setLastSyncAt(std::optional<LocalDateTime> at) { store_.lastCloudSyncAt = std::move(at); }
