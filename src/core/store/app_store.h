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

    // ---- Startup and backups
    // The sample clinic of a first start; appends to empty lists, draws no ids, neither notifies nor saves.
    void _seed();
    // The backup file text of the current state (a JSON envelope with the state document and its checksum).
    std::string _createBackupEnvelope(const QString &prefix = QStringLiteral("manuel")) const;
    // The state document inside a backup envelope, or none when the text is a JSON object that is not a
    // valid envelope. Throws when the text is not JSON or "payload" or "checksum" is not a text.
    static std::optional<std::string> _validatedBackupPayload(const std::string &text);
    // The daily automatic backup: made when forced or when none was made today. Errors go to the caller.
    QCoro::Task<> _runAutomaticBackupIfDue(bool force = false);
    QCoro::Task<std::vector<BackupFileInfo>> automaticBackups();
    // Restores a backup file's text; answers the Turkish refusal or nothing on success. A failure after
    // the format check puts the state back as it was.
    QCoro::Task<std::optional<QString>> restoreBackupText(std::string text);
    // Reading the file may fail; that error goes to the caller.
    QCoro::Task<std::optional<QString>> restoreAutomaticBackup(QString path);
    // The path the user picked in the open dialog, none when he cancelled (nothing changes then).
    QCoro::Task<std::optional<QString>> restoreBackupFromPicker(std::optional<QString> chosenPath);
    // Saves first, then writes a manual backup where the save dialog pointed; answers the path written,
    // the empty text when the dialog was cancelled. Write errors go to the caller.
    QCoro::Task<QString> createManualBackup(ManualBackupTarget target);
    QCoro::Task<> updateBackupSettings(bool enabled, int retention);

    // The records the cloud shares, keyed "collection/id", with "settings/settings" first; each value is
    // the record's JSON text as the state document holds it. Until the cloud client lands there is no
    // cloud user context, so every shared collection and every record with an id takes part.
    using CloudRecordMap = std::vector<std::pair<QString, std::string>>;
    CloudRecordMap _localCloudRecords() const;
    // The keys of _localCloudRecords without building the records.
    QSet<QString> _localCloudRecordKeys() const;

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

    // ---- Access
    // Session and permissions; none of these notifies. Signed in means isAuthenticated().
    bool hasVerifiedVeterinaryAccess() const;
    // The user whose id is currentUserId; null when no user has it (nobody else stands in).
    std::shared_ptr<AppUser> currentUser() const;
    bool hasPermission(UserPermission permission) const;
    static bool permissionGranted(const UserPermissionSet &set, UserPermission permission);
    static UserPermissionSet normalizePermissions(const UserPermissionSet &set, const QString &role);
    static UserPermissionSet defaultPermissionsForRole(const QString &role);
    static UserPermissionSet permissionsAfterToggle(const UserPermissionSet &set, UserPermission permission,
                                                    bool enabled, const QString &role);
    static std::optional<UserPermission> _permissionByName(const QString &name);
    bool canAccessAllStaffAppointments() const;
    bool canEditClosedTickets() const;
    bool canDeleteClosedTickets() const;
    bool canChangeCompletedAppointments() const;
    bool canCreateDirectSale() const;
    bool canChooseDirectSaleStaff() const;
    bool canManageBranches() const;
    bool canManageCustomerProfileSector() const;
    bool canViewOnlineBookingSettings() const;
    bool canManageOnlineBookingSettings() const;
    // Reader: every user's set replaced by its normalised form for the user's role.
    void _normalizeAllUserPermissions();

    // Users and passwords. The user operations answer a Turkish refusal, or nothing on success.
    struct NewUser {
        QString id{};
        bool mustChangePassword = false;
        QString name{};
        QString password{};  // plain; only its salted hash is kept
        UserPermissionSet permissions{};
        QString role{};
        QString username{};
        QString cloudAuthUserId{};
        QString cloudEmail{};
        bool cloudProvisioned = false;
        bool isActive = true;
        std::optional<QString> linkedStaffId{};
    };
    // A user with a fresh salt and the hash of the password; not added to the list.
    static AppUser _newUser(const NewUser &fields);
    static QString _hashPassword(const QString &password, const QString &salt);
    static QString _newPasswordSalt();
    static bool _passwordMatches(const AppUser &user, const QString &password);
    static void _setUserPassword(AppUser &user, const QString &password);
    // The password of users created locally until they choose their own (a build setting).
    static QString initialLocalPassword();
    struct UserForm {
        QString cloudEmail{};
        std::optional<QString> linkedStaffId{};
        QString name{};
        UserPermissionSet permissions{};
        QString role{};
        QString username{};
    };
    // addUser and updateUser do not notify; the users page does.
    std::optional<QString> addUser(const UserForm &form, const QString &password);
    std::optional<QString> updateUser(AppUser &user, const UserForm &form);
    std::optional<QString> resetUserPassword(AppUser &user, const QString &newPassword);
    std::optional<QString> toggleUserActive(AppUser &user);
    QCoro::Task<std::optional<QString>> toggleUserActiveSecure(std::shared_ptr<AppUser> user);
    QCoro::Task<std::optional<QString>> deleteUserSecure(std::shared_ptr<AppUser> user);
    QCoro::Task<std::optional<QString>> changeCurrentPassword(QString currentPassword, QString newPassword,
                                                              QString repeatedPassword);
    std::shared_ptr<AppUser> userForStaff(const QString &staffId) const;
    // Reader: a state without users gets the owner "user-owner" with the initial local password.
    void _ensureDefaultOwner();

    // Branches and per-user visibility
    struct BranchForm {
        QString address{};
        QString name{};
        QString phone{};
    };
    std::vector<std::shared_ptr<BusinessBranch>> activeBranches() const;
    std::vector<std::shared_ptr<BusinessBranch>> accessibleBranches() const;
    bool branchAvailableToCurrentUser(const QString &branchId) const;
    // Throws AppError when no branch has the id.
    std::shared_ptr<BusinessBranch> branchById(const QString &branchId) const;
    std::optional<QString> addBranch(const BranchForm &form);
    std::optional<QString> updateBranch(const QString &branchId, const BranchForm &form, bool isActive);
    std::optional<QString> selectBranch(const QString &branchId);
    // Keeps the current branch among those the signed-in user may work in; no notification.
    void _ensureCurrentBranchAccess();
    bool staffAssignedToBranch(const StaffMember &member) const;
    bool staffAvailableToCurrentUser(const StaffMember &member) const;
    bool appointmentVisibleToCurrentUser(const Appointment &appointment) const;
    bool stockTransferVisibleToCurrentUser(const StockTransfer &transfer) const;

    // Cloud calls of the access operations, standing in until the cloud client lands.
    // The client's own verified user context while it holds a backend session; none otherwise.
    std::optional<CloudUserContext> _cloudClientUserContext() const;
    void setCloudClientContextForTesting(std::optional<CloudUserContext> context) {
        cloudClientContextForTesting_ = std::move(context);
    }
    bool _cloudEmailInUse(const QString &email, const std::optional<QString> &ignoreUserId = {}) const;
    static QString _friendlyCloudError(std::exception_ptr error);
    // The business's user management ("toggle" with isActive, or "delete"); throws on failure.
    QCoro::Task<> _manageCloudBusinessUser(QString action, QString authUserId, std::optional<bool> isActive);
    // Changes the signed-in cloud user's password; throws on failure.
    QCoro::Task<> _updateCloudPassword(QString newPassword);
    // A fresh read of the signed-in cloud user's context; none when the backend gives none.
    QCoro::Task<std::optional<CloudUserContext>> _readCloudUserContext();
    std::optional<CloudUserContext> cloudClientContextForTesting_;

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
    // Kept between reads: a fresh parser's buffers for a 100 MB document cost more than the parse.
    std::shared_ptr<void> stateParser_;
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
