#include "core/store/store_cloud_host.h"

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/state_lists.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_online_booking.h"

const StoreState &StoreCloudHost::records() const { return store_; }

const KeptTexts &StoreCloudHost::keptTexts() const { return store_._keptTexts(); }

std::shared_ptr<const KeptList> StoreCloudHost::keptTextsOf(Collection collection) {
    return store_._keptTextsOf(collection);
}

QCoro::Task<> StoreCloudHost::keptTextsReady() { return store_._storedTextsTaken(); }

KeptRecordPtr StoreCloudHost::keptRecord(Collection collection, const QString &id) {
    return store_._keptRecord(collection, id);
}

void StoreCloudHost::dropKeptTexts(const StoreChange &change) { store_._dropKeptTexts(change); }

const std::optional<CloudUserContext> &StoreCloudHost::userContext() const { return store_._cloudUserContext; }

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

// The store's own view of its shared records and of the login's rights, as the engine's host cuts them.
AppStore::CloudRecordMap AppStore::_localCloudRecords() { return cloudEngine_->host().localCloudRecords(); }

AppStore::KeptCloudRecords AppStore::_keptCloudRecords() { return cloudEngine_->host().keptCloudRecords(); }

KeptRecordPtr AppStore::_keptCloudRecord(const QString &key) { return cloudEngine_->host().keptCloudRecord(key); }

AppStore::CloudRecordMap AppStore::_localCloudRecordsOf(const CloudLocalChanges &changes) {
    return cloudEngine_->host().localCloudRecordsOf(changes);
}

AppStore::KeptCloudRecords AppStore::_keptCloudRecordsOf(const CloudLocalChanges &changes) {
    return cloudEngine_->host().keptCloudRecordsOf(changes);
}

QSet<QString> AppStore::_localCloudRecordKeys() const { return cloudEngine_->host().localCloudRecordKeys(); }

bool AppStore::_cloudEntityAllowed(const QString &collection, bool write) const {
    return cloudEngine_->host().entityAllowed(collection, write);
}

bool AppStore::_cloudRecordAllowed(const QString &collection, const std::string *record, bool write) const {
    return cloudEngine_->host().recordAllowed(collection, record, write);
}
