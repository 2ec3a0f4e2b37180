#pragma once

// The state the document holds: the record lists, the settings, the device's branch and the id sequence.
// The store derives from it; the state reader and writer, the repairs, the migrations and the sample clinic
// work on it alone.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records/local_date_time.h"

// The records are declared only: a file includes the record headers it uses (core/records/…), so a change to
// one kind of record rebuilds its users, not every file that knows the store.
struct Customer;
struct ServiceItem;
struct BusinessBranch;
struct StaffMember;
struct Appointment;
struct VeterinaryExamination;
struct VeterinaryVaccination;
struct VeterinaryLabResult;
struct VeterinaryImagingRecord;
struct VeterinaryPrescription;
struct VeterinaryHospitalization;
struct VeterinarySurgeryRecord;
struct VeterinaryVitalRecord;
struct CashEntry;
struct FinancialAccount;
struct FinancialTransfer;
struct CashCategoryDefinition;
struct AppUser;
struct MembershipPlan;
struct LoyaltyTransaction;
struct ReminderLog;
struct StockItem;
struct BranchStockBalance;
struct StockMovement;
struct StockTransfer;
struct SalesTicket;
struct StaffLedgerEntry;
struct SupplierAccount;
struct SupplierLedgerEntry;
enum class CustomerProfileSector;

template <class T>
using RecordList = std::vector<std::shared_ptr<T>>;

struct StoreState {
    StoreState();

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

    QStringList seenAnnouncementIds;  // a set kept in the order the ids were added

    // ---- Settings
    bool automaticBackupEnabled = true;
    int automaticBackupRetention = 15;
    std::optional<LocalDateTime> lastAutomaticBackupAt;
    QString lastBackupPath;
    double loyaltySpendPerPoint = 10.0;
    int loyaltyRedeemThreshold = 100;
    double loyaltyPointValue = 1.0;
    QString reminderTemplate = kDefaultReminderTemplate;
    CustomerProfileSector customerProfileSector;  // veterinary, set by the constructor
    bool customerProfileSectorConfirmed = true;
    // The device's own branch; stored among the settings.
    QString currentBranchId = QStringLiteral("branch-main");

    // ---- Identifiers
    QString nextId(std::string_view prefix);
    static QString formatRecordId(std::string_view prefix, std::int64_t micros, std::int64_t sequence,
                                  std::uint32_t random);
    std::int64_t sequence() const { return _sequence; }
    // The number the next drawn id takes; the reader moves it on by the numbers its records drew.
    std::int64_t _sequence = 100;
    // How many ids `nextId` made: a read that made one gave the state something its text does not hold.
    std::uint64_t _idsMade = 0;

    // The sector is veterinary and confirmed, whatever was stored.
    void _enforceVeterinaryState();
};
