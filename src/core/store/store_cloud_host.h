/*
 * Adapts an AppStore to the CloudSyncHost interface, so the engine can work with the store through
 * that interface alone. The object holds no records or status of its own: its one member is a
 * reference to the store. The methods that return a QCoro task have to be awaited before their
 * result is there, while the others answer at once.
 */
#pragma once

// The store as the synchronisation engine sees it (cloud/cloud_sync_host.h).

#include "core/cloud/cloud_sync_host.h"

class AppStore;

class StoreCloudHost final : public CloudSyncHost {
public:
    // The store has to outlive this object, since only a reference to it is kept. The explicit
    // keyword stops an AppStore from turning silently into a host in a call.
    explicit StoreCloudHost(AppStore &store) : store_(store) {}

    const StoreState &records() const override;
    const KeptTexts &keptTexts() const override;
    std::shared_ptr<const KeptList> keptTextsOf(Collection collection) override;
    QCoro::Task<> keptTextsReady() override;
    KeptRecordPtr keptRecord(Collection collection, const QString &id) override;
    void dropKeptTexts(const StoreChange &change) override;

    const std::optional<CloudUserContext> &userContext() const override;

    // The prefix comes by value because a coroutine may suspend before it uses it, and a reference
    // to a caller's temporary could be gone by then.
    QCoro::Task<QString> writeSafetyBackup(QString prefix) override;
    void setLoading(bool loading) override;
    std::string stateText() const override;
    void reloadFromDocument(const std::string &document) override;
    std::optional<RecordsPut> putRecordsInPlace(const std::vector<RecordToPut> &records) override;
    StateMark stateMark() const override;
    KeptDocument keptDocument() override;
    void moveInApart(StateApart &apart, const ListedState &listed) override;
    std::optional<QString> signedInUser() const override;
    void keepSignedInUser(const std::optional<QString> &userId) override;
    QCoro::Task<> persistNow(bool force) override;
    void scheduleSave() override;
    QCoro::Task<std::string> storedUnsentDeletions() override;
    void notifyListeners(const StoreChange &change) override;
    void notifyViews(const StoreChange &change, ChangeOrigin origin) override;
    std::shared_ptr<void> holdOperation() override;

    bool configured() const override;
    bool connected() const override;
    bool authenticated() const override;
    void setUserContext(std::optional<CloudUserContext> context) override;
    void setSignedInUser(std::optional<QString> userId) override;
    std::optional<QString> activeLocalUser(const QString &appUserId, const QString &email) const override;
    void enforceVeterinaryState() override;
    bool keepCurrentBranchAccessible() override;
    // Returns a mutable reference, so the caller can add, remove or replace entries of the list
    // directly, with no further call on this class.
    std::vector<std::shared_ptr<AppUser>> &users() override;
    QString nextId(std::string_view prefix) override;
    QCoro::Task<> refreshBookingGuard() override;
    QCoro::Task<> refreshAnnouncements() override;
    int importBookingRequests(const std::vector<std::string> &rows) override;

    CloudSyncPhase phase() const override;
    QString statusText() const override;
    void setStatus(CloudSyncPhase phase, const QString &message) override;
    bool changesPending() const override;
    void setChangesPending(bool pending) override;
    void markChangesPending() override;
    void setLastSyncAt(std::optional<LocalDateTime> at) override;

private:
    AppStore &store_;
};
