#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>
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
#include "core/store/store_change.h"

template <class T>
using RecordList = std::vector<std::shared_ptr<T>>;

// The one store of the whole business state and the only object that changes it. Views connect
// to changed() and read the lists directly; they change records only through its operations.
class AppStore : public QObject {
    Q_OBJECT

public:
    explicit AppStore(QObject *parent = nullptr);
    // A store whose cloud client talks to the given backend (tests, the local server).
    AppStore(CloudConfig cloudConfig, QObject *parent = nullptr);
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
    // Announces one batch of changes to the views and schedules the save (350 ms) and, while connected,
    // the synchronisation (3 s). Inside a ChangeBatch the announcement waits for the batch's end.
    void notifyListeners(const StoreChange &change = StoreChange::everything());
    // Announces to the views only: no save, no synchronisation.
    void notifyViews(const StoreChange &change = StoreChange::everything());
    // Collects the announcements of nested operations into one, sent when the outermost batch ends.
    class ChangeBatch {
    public:
        explicit ChangeBatch(AppStore &store) : store_(store) { ++store_.batchDepth_; }
        ~ChangeBatch() { store_.endBatch(); }
        ChangeBatch(const ChangeBatch &) = delete;
        ChangeBatch &operator=(const ChangeBatch &) = delete;

    private:
        AppStore &store_;
    };
    QString nextId(std::string_view prefix);
    // Whether the list holds this very object. A reload keeps the objects of the records it keeps, so a
    // held record that is not listed was deleted meanwhile (on another device, say).
    template <class T>
    static bool isListed(const RecordList<T> &list, const T &record) {
        return std::any_of(list.begin(), list.end(), [&record](const auto &listed) { return listed.get() == &record; });
    }
    // The refusal of an operation on a record that is no longer listed.
    static inline const QString kRecordNoLongerListed = QStringLiteral(
        "Bu kayıt artık listede yok; başka bir cihazda silinmiş olabilir. Sayfayı yenileyip tekrar deneyin.");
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
    bool cloudConfigured() const { return cloudSyncService_->isConfigured(); }
    // A backend session, a business in the cloud metadata and the client's user context.
    bool cloudConnected() const;
    // One synchronisation run; answers nothing when it ended ready (or another run is going on),
    // else the Turkish status text.
    QCoro::Task<std::optional<QString>> syncCloud(bool forceDownload = false, bool forceUpload = false);
    QCoro::Task<> _initializeCloudAfterLocal();
    void _startCloudPolling();
    void _stopCloudTimers();
    void _setCloudStatus(CloudSyncPhase phase, const QString &message);
    // Synchronises at once after a change the server guards; a text means the caller must undo it.
    QCoro::Task<std::optional<QString>> _syncCriticalCloudChange(std::optional<QString> expectedKey = std::nullopt);
    bool _cloudRecordMatchesLocal(const QString &key) const;
    // {"recordId","expectedVersion","payload","checksum"} of a key of the given records; throws when absent.
    std::string _cloudChangeDescriptor(const QString &key, const CloudRecordMap &records) const;
    // Scoping by the cloud user's rights (every collection and record while no context is held).
    bool _cloudEntityAllowed(const QString &collection, bool write = false) const;
    bool _cloudRecordAllowed(const QString &collection, const std::string *record, bool write = false) const;
    static QString _recordChecksum(std::string_view recordText);
    static std::optional<std::int64_t> _recordUpdatedAt(std::string_view recordText);
    // Puts remote records into the state through the state reader, after a safety backup.
    QCoro::Task<> _applyCloudRecords(std::vector<std::pair<QString, CloudRecord>> records);
    QCoro::Task<> _applyLegacyCloudPayload(std::string payload);
    // Both of the above: the document built from the current one replaces the state after a safety
    // backup; on a failure the current state comes back (saved when asked) and the error goes on.
    QCoro::Task<> _reloadFromCloud(QString backupPrefix, std::function<std::string(const std::string &)> build,
                                   const char *rollbackFailure, bool saveAfterRollback);
    // Writes the current state as a backup under the prefix, keeping the retention count of that prefix.
    QCoro::Task<QString> _writeSafetyBackup(QString prefix);
    // The first local user with the cloud identity's app user id or, when the e-mail is not empty, its
    // cloud e-mail (compared without regard to case); null when none.
    std::shared_ptr<AppUser> _localUserForCloud(const QString &appUserId, const QString &email) const;
    // The permission names a cloud profile holds, unknown names dropped, normalised for the role.
    static UserPermissionSet _permissionsFromCloud(const QStringList &names, const QString &role);
    // Replaces the whole state by the document with the cloud flags set (the caller clears them), and
    // afterwards keeps the session only for a still active user and a verified cloud access.
    void _reloadStateForCloud(const std::string &document);
    void _finishCloudReload(bool wasSignedIn, const QString &userId);
    // The business's cloud users merged into the local users; no notification, no save.
    QCoro::Task<> _refreshCloudUsers();
    QCoro::Task<> _refreshBookingGuardQuietly();
    QCoro::Task<> refreshAnnouncements(bool notify = true);
    // Steps of a run after the record exchange; each failure stays within its step.
    QCoro::Task<bool> _prepareAttachmentObjectKeys();
    QCoro::Task<bool> _uploadPendingAttachmentFiles();
    QCoro::Task<int> _importOnlineBookingRequests();
    void setSyncStepFailureForTesting(QString step) { syncStepFailureForTesting_ = std::move(step); }
    // Runs before each record upload of a run (tests race another device against it).
    std::function<QCoro::Task<>(QString key)> beforePushForTesting_;
    QSet<QString> _knownCloudRecordKeys;
    QStringList _cloudConflictKeys;
    bool _syncInProgress = false;
    bool _applyingCloudRecords = false;
    bool _suppressCloudSync = false;
    QString syncStepFailureForTesting_;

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
    // The user as the list holds it now: the same object, or the one with its id that replaced it (a
    // synchronisation during a wait may have rebuilt the list); null when it is gone.
    std::shared_ptr<AppUser> _userAsListed(const std::shared_ptr<AppUser> &user) const;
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

    // ---- Customers, suppliers and lookups of the dialogs and pickers
    // The customer's plan while the membership runs (its end not before now) and the plan is active.
    std::shared_ptr<MembershipPlan> activeMembershipForCustomer(const Customer &customer) const;
    // Whether a payment by this method names a bank or card account ("kredi", "havale", "eft", "banka").
    static bool paymentMethodUsesFinancialAccount(const QString &method);
    // The active accounts, by bank name and then name (plain character order).
    std::vector<std::shared_ptr<FinancialAccount>> activeFinancialAccounts() const;
    // The active accounts that an income or expense by this method may use, in the order above.
    std::vector<std::shared_ptr<FinancialAccount>> paymentAccountsFor(CashType type, const QString &method) const;

    // ---- Dashboard
    // Lookups of the records an appointment or a ticket names. The plain ones throw AppError for an id that
    // names no record; the OrNull ones answer null, for views that must cope with records from another
    // device that arrived with gaps. A guest or walk-in id (or a blank one) is never looked up: both answer
    // a new transient customer made from the id.
    std::shared_ptr<Customer> customerById(const QString &id) const;
    std::shared_ptr<Customer> customerByIdOrNull(const QString &id) const;
    std::shared_ptr<ServiceItem> serviceById(const QString &id) const;
    std::shared_ptr<ServiceItem> serviceByIdOrNull(const QString &id) const;
    std::shared_ptr<StaffMember> staffById(const QString &id) const;
    std::shared_ptr<StaffMember> staffByIdOrNull(const QString &id) const;
    static bool isAnonymousCustomerId(const QString &id);
    static bool isAnonymousWalkInCustomerId(const QString &id);
    static bool isAnonymousAppointmentCustomerId(const QString &id);
    // Name and phone of a guest id with this prefix; two empty texts when it holds none.
    static QStringList _anonymousIdentity(const QString &id, const QString &prefix);
    // The trimmed notes; nothing happens without appointmentsManage or for an appointment the user may not see.
    void updateAppointmentNotes(Appointment &appointment, const QString &notes);
    // Active items at or below their minimum level: those at or below zero first, then by quantity.
    RecordList<StockItem> lowStockItems() const;

    // ---- Sign-in, sign-out and registration (login page, shell)
    // The e-mail of the user signed in to the backend, else the one kept from the last cloud sign-in.
    QString cloudEmail() const;
    // Asks the backend to e-mail a password-reset link; answers the Turkish refusal or nothing.
    QCoro::Task<std::optional<QString>> sendPasswordResetEmail(QString email);
    // Signs up a new business with its owner; nothing = the owner is signed in, a text beginning with
    // "KAYIT_TAMAMLANDI|" = created but the e-mail must be confirmed first, any other text = a refusal.
    QCoro::Task<std::optional<QString>> registerCloudBusiness(QString businessName, QString city,
                                                              CustomerProfileSector customerProfileSector,
                                                              QString email, QString ownerName, QString password,
                                                              QString phone);
    // The loaded announcements not yet seen that are marked for showing at sign-in, in list order.
    std::vector<CloudAnnouncement> loginAnnouncements() const;
    // Remembers the announcement as seen and notifies; an empty or already seen id changes nothing.
    void markAnnouncementSeen(const QString &id);
    // Signs in with the business's cloud account; answers the Turkish refusal or nothing.
    QCoro::Task<std::optional<QString>> loginCloudUser(QString email, QString password);
    static QString _friendlyLoginError(std::exception_ptr error);
    // Waits (at most 10 s) until the cloud start-up has set the backend client up.
    QCoro::Task<> _waitForCloudStartup();
    // Saves, uploads what is pending and signs out of the backend; the local data stays.
    QCoro::Task<> logout();
    // Empties the local business state before another business's records come in (a safety backup
    // of it is written first by the caller); no save, no notification.
    void _prepareEmptyBusinessStateForCloudSwitch();
    bool _applyRegistrationCustomerProfileSectorFromCloud();

    // ---- Cloud accounts, users and announcements
    // The account operations answer a Turkish text or nothing (success); a text beginning with
    // "KAYIT_TAMAMLANDI|" is information: the account was made and awaits e-mail confirmation.
    QCoro::Task<std::optional<QString>> connectCloudAccount(QString email, QString password);
    QCoro::Task<std::optional<QString>> createCloudAccount(QString businessName, QString email, QString password);
    // Stops the timers and ends this device's backend session; the local data stays. Errors reach the caller.
    QCoro::Task<> disconnectCloudAccount();
    // Links the owner (first "İşletme sahibi", else the first user) to the cloud identity; no notification.
    void _bindOwnerToCloudContext(const CloudUserContext &context);
    static QString _friendlyRegistrationError(std::exception_ptr error);
    // Default settings, no records, only the owner of a new business, nobody signed in; no save, no notification.
    void _prepareCleanBusinessState(const QString &email, const QString &ownerName, const QString &password);
    // The copy of the local records written before they are replaced by another business's state.
    QCoro::Task<> _backupBeforeBusinessStateReplaced();
    // The number of record states in the local cloud metadata.
    int cloudRecordCount() const;
    // The cloud login of a local user (users and staff pages); each answers a Turkish text or nothing.
    QCoro::Task<std::optional<QString>> provisionCloudUser(std::shared_ptr<AppUser> user, QString email,
                                                           QString temporaryPassword);
    QCoro::Task<std::optional<QString>> updateCloudUserProfile(std::shared_ptr<AppUser> user);
    QCoro::Task<std::optional<QString>> resetCloudUserPassword(std::shared_ptr<AppUser> user, QString password);
    QCoro::Task<std::optional<QString>> repairCloudUserCredentials(std::shared_ptr<AppUser> user, QString email,
                                                                   QString password);
    // The loaded announcements whose id is not among the seen ones, in list order.
    std::vector<CloudAnnouncement> unseenAnnouncements() const;
    // Release notices are not published for this program: completes at once and changes nothing.
    QCoro::Task<> refreshAppRelease(bool notify = true);
    static constexpr int kInstalledBuild = 101;
    static inline const QString kInstalledVersion = QStringLiteral("0.19.4");
    bool hasAvailableUpdate() const;
    bool updateIsMandatory() const;
    bool updateIsImportant() const;

    // ---- Stock and cash defaults
    void _ensureDefaultCashCategories();
    void _ensureDefaultBranchStockBalances();

    // Timer intervals, shortened by tests.
    void setTimerIntervalsForTesting(int saveMs, int syncMs, int pollMs);
    bool saveTimerActive() const { return saveTimer_.isActive(); }
    bool syncTimerActive() const { return syncTimer_.isActive(); }

    // Counts the store's asynchronous operations in flight; the store is not destroyed under them.
    struct OperationGuard {
        explicit OperationGuard(AppStore *store) : store_(store) { ++store_->activeOperations_; }
        ~OperationGuard() {
            if (--store_->activeOperations_ == 0) Q_EMIT store_->operationsIdle();
        }
        OperationGuard(const OperationGuard &) = delete;
        OperationGuard &operator=(const OperationGuard &) = delete;

    private:
        AppStore *store_;
    };
    int activeOperations() const { return activeOperations_; }

Q_SIGNALS:
    // What an operation changed in the records, the settings or the current branch.
    void stateChanged(const StoreChange &change);
    // The cloud phase or its message changed (cloudPhase, cloudMessage, lastCloudSyncAt).
    void cloudStatusChanged();
    // Somebody signed in or out, or the signed-in user changed.
    void sessionChanged();
    // Any of the three above; for views that show a little of everything.
    void changed();
    void disposalFinished();
    void operationsIdle();

private:
    void readSettings(const class JsonValue &settings);
    void announce(const StoreChange &change);
    void endBatch();
    void announceSessionIfChanged();

    int batchDepth_ = 0;
    StoreChange pendingChange_;
    bool pendingSave_ = false;
    QString announcedSession_;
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
    int syncIntervalMs_ = 3000;
    int activeOperations_ = 0;
    mutable std::shared_ptr<void> recordParser_;  // reused by the record scoping tests
};
