#pragma once

// The store as the synchronisation engine sees it (cloud/cloud_sync_host.h).

#include "core/cloud/cloud_sync_host.h"

class AppStore;

class StoreCloudHost final : public CloudSyncHost {
public:
    explicit StoreCloudHost(AppStore &store) : store_(store) {}

    const StoreState &records() const override;
    std::shared_ptr<const KeptList> keptTextsOf(Collection collection) override;
    QCoro::Task<> keptTextsReady() override;
    KeptRecordPtr keptCloudRecord(const QString &key) override;
    KeptCloudLists keptCloudLists() override;
    KeptCloudRecords keptCloudRecordsOf(const CloudLocalChanges &changes) override;
    QSet<QString> localCloudRecordKeys() const override;
    void dropKeptTexts(const StoreChange &change) override;

    bool entityAllowed(const QString &collection, bool write) const override;
    bool recordAllowed(const QString &collection, const std::string *record, bool write) const override;

    QCoro::Task<> applyRecords(std::vector<std::pair<QString, CloudRecord>> records,
                               std::function<bool(const QString &key)> stillToApply) override;
    QCoro::Task<> applyLegacyPayload(std::string payload) override;
    QCoro::Task<QString> writeSafetyBackup(QString prefix) override;
    QCoro::Task<> persistNow(bool force) override;
    void notifyListeners(const StoreChange &change) override;
    void notifyViews(const StoreChange &change) override;
    std::shared_ptr<void> holdOperation() override;

    bool configured() const override;
    bool connected() const override;
    bool authenticated() const override;
    void setUserContext(std::optional<CloudUserContext> context) override;
    void setSignedInUser(std::optional<QString> userId) override;
    std::optional<QString> activeLocalUser(const QString &appUserId, const QString &email) const override;
    void enforceVeterinaryState() override;
    bool keepCurrentBranchAccessible() override;
    QCoro::Task<> refreshUsers() override;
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
