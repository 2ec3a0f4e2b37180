#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/local_data_service.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/local_date_time.h"
#include "core/records/stock.h"
#include "core/records/veterinary.h"

template <class T>
using RecordList = std::vector<std::shared_ptr<T>>;

// The one store of the whole business state and the only object that changes it. Views connect
// to changed() and read the lists directly; they change records only through its operations.
class AppStore : public QObject {
    Q_OBJECT

public:
    explicit AppStore(QObject *parent = nullptr);
    ~AppStore() override;

    static constexpr int kSchemaVersion = 24;
    static inline const QString kBusinessId = QStringLiteral("vudi-vevev");
    static inline const QString kDefaultReminderTemplate = QStringLiteral(
        "Merhaba {musteri}, {tarih} tarihinde saat {saat} için {hizmet} randevunuzu hatırlatmak isteriz. "
        "Personel: {personel}.");

    // ---- Record lists (created once, never replaced)
    RecordList<Customer> customers;
    RecordList<ServiceItem> services;
    RecordList<BusinessBranch> branches;
    RecordList<StaffMember> staff;
    RecordList<Appointment> appointments;
    RecordList<VeterinaryExamination> veterinaryExaminations;
    RecordList<VeterinaryVaccination> veterinaryVaccinations;
    RecordList<VeterinaryLabResult> veterinaryLabResults;
    RecordList<VeterinaryImagingRecord> veterinaryImagingRecords;
    RecordList<VeterinaryPrescription> veterinaryPrescriptions;
    RecordList<VeterinaryHospitalization> veterinaryHospitalizations;
    RecordList<VeterinarySurgeryRecord> veterinarySurgeryRecords;
    RecordList<VeterinaryVitalRecord> veterinaryVitalRecords;
    RecordList<CashEntry> cashEntries;
    RecordList<FinancialAccount> financialAccounts;
    RecordList<FinancialTransfer> financialTransfers;
    RecordList<CashCategoryDefinition> cashCategories;
    RecordList<AppUser> users;
    RecordList<MembershipPlan> membershipPlans;
    RecordList<LoyaltyTransaction> loyaltyTransactions;
    RecordList<ReminderLog> reminderLogs;
    RecordList<StockItem> stockItems;
    RecordList<BranchStockBalance> branchStockBalances;
    RecordList<StockMovement> stockMovements;
    RecordList<StockTransfer> stockTransfers;
    RecordList<SalesTicket> salesTickets;
    RecordList<StaffLedgerEntry> staffLedgerEntries;
    RecordList<SupplierAccount> suppliers;
    RecordList<SupplierLedgerEntry> supplierLedgerEntries;

    // ---- Other state
    std::vector<CloudAnnouncement> announcements;
    QStringList seenAnnouncementIds;  // a set kept in the order the ids were added
    std::optional<CloudAppRelease> appRelease;
    std::optional<LocalDateTime> appReleaseCheckedAt;

    // ---- Cloud status
    bool cloudChangesPending = false;
    CloudSyncPhase cloudPhase = CloudSyncPhase::unavailable;
    QString cloudMessage = QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    std::optional<LocalDateTime> lastCloudSyncAt;
    bool isInitialized = false;

    // ---- Settings
    bool automaticBackupEnabled = true;
    int automaticBackupRetention = 15;
    std::optional<LocalDateTime> lastAutomaticBackupAt;
    QString lastBackupPath;
    double loyaltySpendPerPoint = 10.0;
    int loyaltyRedeemThreshold = 100;
    double loyaltyPointValue = 1.0;
    QString reminderTemplate = kDefaultReminderTemplate;
    CustomerProfileSector customerProfileSector = CustomerProfileSector::veterinary;
    bool customerProfileSectorConfirmed = true;

    // ---- Session
    bool signedIn = false;  // the signed-in flag; isAuthenticated() adds the verified-session test
    QString currentUserId;
    QString currentBranchId = QStringLiteral("branch-main");
    std::optional<CloudUserContext> _cloudUserContext;

    // ---- Services
    LocalDataService &_localDataService() { return *localDataService_; }
    CloudSyncService &cloudSyncService() { return *cloudSyncService_; }

    // ---- Core: notification, identifiers, saving
    // Notifies the views and schedules the save (350 ms) and, while connected, the synchronisation (3 s).
    void notifyListeners();
    // Notifies the views only: no save, no synchronisation.
    void notifyViews() { Q_EMIT changed(); }
    QString nextId(std::string_view prefix);
    static QString formatRecordId(std::string_view prefix, std::int64_t micros, std::int64_t sequence,
                                  std::uint32_t random);
    std::int64_t sequence() const { return _sequence; }
    QCoro::Task<> _persistNow(bool force = false);
    QCoro::Task<> flush();
    // Cancels the timers, starts a last forced save and closes the database after it; does not wait.
    void dispose();
    bool isDisposed() const { return disposed_; }
    // Completes when the save and close started by dispose() are done.
    QCoro::Task<> waitForDisposal();

    // ---- Start-up and reset
    QCoro::Task<> initialize();
    void _resetSettingsToDefaults();
    void _clearState();
    void _enforceVeterinaryState();

    // ---- State document
    // The whole document; a buffer of an earlier document may be passed in to be written over.
    std::string _stateJson(std::string buffer = {}) const;
    // Reads without copying when the text has simdjson's padding spare (see paddedText).
    void _loadStateJson(const std::string &text);

    // ---- Users
    // A user stored in the old form with a plain password gets a salt and hash of it (or of the
    // initial local password) and must change it.
    void _rebuildLegacyUser(AppUser &user, const std::optional<QString> &storedPassword);

    // ---- Session and access
    bool isAuthenticated() const;

    // ---- Cloud
    bool cloudConnected() const;
    QCoro::Task<std::optional<QString>> syncCloud(bool forceDownload = false, bool forceUpload = false);
    QCoro::Task<> _initializeCloudAfterLocal();
    void _startCloudPolling();
    void _setCloudStatus(CloudSyncPhase phase, const QString &message);
    QSet<QString> _knownCloudRecordKeys;
    QStringList _cloudConflictKeys;
    bool _syncInProgress = false;
    bool _applyingCloudRecords = false;
    bool _suppressCloudSync = false;

    // ---- Branches
    // Makes sure a usable default branch exists and the current branch is an active one.
    void _ensureBranchFoundation();

    // ---- Stock and cash defaults
    void _ensureDefaultCashCategories();
    void _ensureDefaultBranchStockBalances();

    // Timer intervals, shortened by tests.
    void setTimerIntervalsForTesting(int saveMs, int syncMs, int pollMs);
    bool saveTimerActive() const { return saveTimer_.isActive(); }
    bool syncTimerActive() const { return syncTimer_.isActive(); }

Q_SIGNALS:
    void changed();
    void disposalFinished();

private:
    void readSettings(const class JsonValue &settings);
    QCoro::Task<> disposeAsync();

    std::int64_t _sequence = 100;
    mutable std::size_t lastStateSize_ = 1 << 16;  // the writer reserves this much and a little more
    std::string spareStateBuffer_;                 // the last saved text's memory, written over next time
    bool _loading = false;
    bool disposed_ = false;
    bool disposalDone_ = false;
    std::unique_ptr<LocalDataService> localDataService_;
    std::unique_ptr<CloudSyncService> cloudSyncService_;
    QTimer saveTimer_;
    QTimer syncTimer_;
    QTimer pollTimer_;
};
