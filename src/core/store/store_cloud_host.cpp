/*
 * Joins the cloud sync engine and the application store in both directions. The StoreCloudHost
 * methods give the engine its access to the store: records and their kept texts, the signed-in
 * user, the sync status and pending flag, saving and notifications. They work on the store's own
 * members, so a value set through the host is what the store itself reads next. The StoreFace and
 * AppStore methods at the end go the other way and put their questions to the engine, its host or
 * the sync service.
 */
#include "core/store/store_cloud_host.h"

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/cloud_users_merge.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/local_data_service.h"
#include "core/persistence/records_in_place.h"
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

// The two waits run one after the other: making the kept texts starts when taking the stored ones
// has finished. A caller that needs both awaits this task.
QCoro::Task<> StoreCloudHost::keptTextsReady() {
    co_await store_._storedTextsTaken();
    co_await store_._keptTextsMade();
}

KeptRecordPtr StoreCloudHost::keptRecord(Collection collection, const QString &id) {
    return store_._keptRecord(collection, id);
}

void StoreCloudHost::dropKeptTexts(const StoreChange &change) { store_._dropKeptTexts(change); }

const std::optional<CloudUserContext> &StoreCloudHost::userContext() const { return store_._cloudUserContext; }

QCoro::Task<QString> StoreCloudHost::writeSafetyBackup(QString prefix) {
    return store_._writeSafetyBackup(std::move(prefix));
}

void StoreCloudHost::setLoading(bool loading) { store_._setLoading(loading); }

std::string StoreCloudHost::stateText() const { return store_._stateJson(); }

// The settings go back to their defaults before the load, so no value from the previous state is
// still set when the document is read. The reverse order would wipe the settings just loaded.
void StoreCloudHost::reloadFromDocument(const std::string &document) {
    store_._resetSettingsToDefaults();
    store_._loadStateJson(document);
}

// The leading :: is needed: inside the class the plain name finds this method, which hides the
// free function.
std::optional<RecordsPut> StoreCloudHost::putRecordsInPlace(const std::vector<RecordToPut> &records) {
    return ::putRecordsInPlace(store_, records);
}

// Pairs the store's change generation with the drop counts of its kept texts, so a mark differs
// from an earlier one when either of the two has moved.
CloudSyncHost::StateMark StoreCloudHost::stateMark() const {
    return {store_.changeGeneration(), store_._keptTexts().dropCounts()};
}

KeptDocument StoreCloudHost::keptDocument() { return store_._keptDocument(false); }

void StoreCloudHost::moveInApart(StateApart &apart, const ListedState &listed) {
    store_._takeStateApart(apart, listed);
}

std::optional<QString> StoreCloudHost::signedInUser() const {
    if (!store_.signedIn || !store_.hasVerifiedVeterinaryAccess()) return std::nullopt;
    return store_.currentUserId;
}

// Keeps the login across a change of the user list. The id is looked up among the store's present
// users; a missing id, an unknown user or an inactive one ends in signed out with an empty user
// id.
void StoreCloudHost::keepSignedInUser(const std::optional<QString> &userId) {
    bool userActive = false;
    for (const auto &user : store_.users)
        if (userId && user->id == *userId) userActive = user->isActive;
    store_.signedIn = userId && userActive;
    // signedIn is true only when userId holds a value, so the dereference is guarded. An active
    // user without verified access stays signed in but gets an empty current id, and
    // signedInUser() then reports nobody while that access is lacking.
    store_.currentUserId = store_.signedIn && store_.hasVerifiedVeterinaryAccess() ? *userId : QString();
}

QCoro::Task<> StoreCloudHost::persistNow(bool force) { return store_._persistNow(force); }

void StoreCloudHost::scheduleSave() { store_._scheduleSave(); }

QCoro::Task<std::string> StoreCloudHost::storedUnsentDeletions() {
    return store_._localDataService().unsentCloudDeletions();
}

void StoreCloudHost::notifyListeners(const StoreChange &change) { store_.notifyListeners(change); }

void StoreCloudHost::notifyViews(const StoreChange &change, ChangeOrigin origin) { store_.notifyViews(change, origin); }

// The guard lives as long as the last copy of the returned pointer. The void type hides AppStore's
// guard from the caller, yet its destructor still runs, because the shared pointer remembers the
// real type.
std::shared_ptr<void> StoreCloudHost::holdOperation() { return std::make_shared<AppStore::OperationGuard>(&store_); }

bool StoreCloudHost::configured() const { return store_.cloudConfigured(); }

bool StoreCloudHost::connected() const { return store_.cloudConnected(); }

bool StoreCloudHost::authenticated() const { return store_.isAuthenticated(); }

// Sets the store's copy of the context, which userContext() returns. The sync service holds its
// own, and cloudConnected() looks at that one.
void StoreCloudHost::setUserContext(std::optional<CloudUserContext> context) {
    store_._cloudUserContext = std::move(context);
}

// Takes the id as given, without the checks of keepSignedInUser(): neither the user's presence in
// the list nor the active flag is looked at.
void StoreCloudHost::setSignedInUser(std::optional<QString> userId) {
    store_.signedIn = userId.has_value();
    store_.currentUserId = userId.value_or(QString());
}

std::optional<QString> StoreCloudHost::activeLocalUser(const QString &appUserId, const QString &email) const {
    const std::shared_ptr<AppUser> match = localUserForCloud(store_.users, appUserId, email);
    if (!match || !match->isActive) return std::nullopt;
    return match->id;
}

void StoreCloudHost::enforceVeterinaryState() { store_._enforceVeterinaryState(); }

// Compares the branch id before and after the access check, so the result is true when the current
// branch was moved.
bool StoreCloudHost::keepCurrentBranchAccessible() {
    const QString before = store_.currentBranchId;
    _ensureCurrentBranchAccess(store_);
    return store_.currentBranchId != before;
}

std::vector<std::shared_ptr<AppUser>> &StoreCloudHost::users() { return store_.users; }

QString StoreCloudHost::nextId(std::string_view prefix) { return store_.nextId(prefix); }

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

// The exchange returns the old flag, so the signal goes out on the step from false to true and
// repeated marks stay silent. setChangesPending() writes the same flag without a signal.
void StoreCloudHost::markChangesPending() {
    if (!std::exchange(store_.cloudChangesPending, true)) Q_EMIT store_.cloudStatusChanged();
}

void StoreCloudHost::setLastSyncAt(std::optional<LocalDateTime> at) { store_.lastCloudSyncAt = std::move(at); }

// ---- The store's cloud face

QCoro::Task<std::optional<QString>> AppStore::syncCloud(bool forceDownload, bool forceUpload) {
    return cloudEngine_->sync(forceDownload, forceUpload);
}

// The downcast here and in the StoreFace methods below relies on the object being an AppStore; on
// another kind of StoreFace it would be undefined behaviour.
bool StoreFace::cloudConfigured() const {
    return static_cast<const AppStore &>(*this).cloudSyncService().isConfigured();
}

// A session alone is not enough: with a session and a business id but no user context yet, the
// answer is still false.
bool StoreFace::cloudConnected() const {
    const CloudSyncService &cloud = static_cast<const AppStore &>(*this).cloudSyncService();
    return cloud.hasSession() && !cloud.localMeta.businessId.isEmpty() && cloud.userContext.has_value();
}

std::optional<QString> StoreFace::attachmentUploadProblem(const QString &attachmentId) const {
    return static_cast<const AppStore &>(*this).cloudEngine().attachmentUploadProblem(attachmentId);
}

std::optional<QString> StoreFace::takeAttachmentUploadWarning() {
    return static_cast<AppStore &>(*this).cloudEngine().takeAttachmentUploadWarning();
}

std::optional<QString> StoreFace::takeReplacementNotice() {
    return static_cast<AppStore &>(*this).cloudSyncService().takeReplacementNotice();
}

std::optional<QString> StoreFace::takeSetAsideNotice() {
    return static_cast<AppStore &>(*this).cloudEngine().takeSetAsideNotice();
}

// A context set for testing wins even without a session. Otherwise the session is asked first, so
// a context left in the service after the session ended is not handed out.
std::optional<CloudUserContext> AppStore::_cloudClientUserContext() const {
    if (cloudClientContextForTesting_) return cloudClientContextForTesting_;
    if (!cloudSyncService_->hasSession()) return std::nullopt;
    return cloudSyncService_->userContext;
}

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
