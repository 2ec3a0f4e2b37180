#pragma once

// What is known of each record collection apart from its record type: its key in the state
// document and in cloud record keys, whether the cloud shares it, where it stands in the cloud record
// order and which cloud rights scope it. Cheap to include; the typed binding to the store's lists is in
// state_lists.h.

#include <QString>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/persistence/collections.h"

// What a cloud user without the whole business's rights must match to see a record of a collection.
enum class RecordScope : std::uint8_t {
    none,             // never
    wholeCollection,  // every record
    branchField,      // its "branchId" is one of the user's branches
    veterinary,       // branch, and the user's own staff member unless he sees all staff's appointments
    staffLedger,      // branch, and for the staff role his own staff member
    viaCustomer,      // its customer is in one of the user's branches
    reminderLog,      // its appointment is visible to him, or its customer is
    stockTransfer,    // it leaves from or arrives at one of his branches
    branchItself,     // the branch record is one of his branches
    staffMember,      // his own staff member, or one working in one of his branches
};

struct CloudScopeRule {
    std::span<const std::string_view> readPermissions;  // any of them allows reading
    std::string_view writePermission;                   // empty: nobody but the owner writes
    RecordScope recordScope = RecordScope::none;
};

struct CollectionInfo {
    Collection collection;
    std::string_view key;
    bool sharedWithCloud;
    std::size_t cloudPosition;  // place in the cloud record order; unused when not shared
    CloudScopeRule cloudScope;

    QString keyText() const { return QString::fromLatin1(key.data(), qsizetype(key.size())); }
};

namespace collection_registry_detail {
using P = std::string_view;
inline constexpr std::array<P, 2> kCustomers = {"customersView", "customersManage"};
inline constexpr std::array<P, 4> kServices = {"servicesView", "servicesManage", "appointmentsView",
                                               "appointmentsManage"};
inline constexpr std::array<P, 6> kStaff = {"staffView",          "staffManage",      "staffFinanceView",
                                            "staffFinanceManage", "appointmentsView", "appointmentsManage"};
inline constexpr std::array<P, 10> kBranches = {
    "appointmentsView", "appointmentsManage", "staffView",     "staffManage", "stockView",
    "stockManage",      "ticketsView",        "ticketsManage", "cashView",    "cashManage"};
inline constexpr std::array<P, 2> kAppointments = {"appointmentsView", "appointmentsManage"};
inline constexpr std::array<P, 2> kCash = {"cashView", "cashManage"};
inline constexpr std::array<P, 2> kEngagement = {"engagementView", "engagementManage"};
inline constexpr std::array<P, 2> kStock = {"stockView", "stockManage"};
inline constexpr std::array<P, 2> kTickets = {"ticketsView", "ticketsManage"};
inline constexpr std::array<P, 2> kStaffFinance = {"staffFinanceView", "staffFinanceManage"};
inline constexpr std::array<P, 2> kSuppliers = {"suppliersView", "suppliersManage"};
inline constexpr std::array<P, 1> kSettings = {"settingsView"};

constexpr CollectionInfo shared(Collection c, std::string_view key, std::size_t cloudPosition, std::span<const P> read,
                                std::string_view write, RecordScope scope) {
    return {c, key, true, cloudPosition, {read, write, scope}};
}
constexpr CollectionInfo local(Collection c, std::string_view key) {
    return {c, key, false, 0, {{}, {}, RecordScope::none}};
}
}  // namespace collection_registry_detail

// Every collection, in the order of the state document (the order of Collection).
inline constexpr std::array<CollectionInfo, kCollectionCount> kCollections = [] {
    using namespace collection_registry_detail;
    using C = Collection;
    using S = RecordScope;
    return std::array<CollectionInfo, kCollectionCount>{{
        shared(C::branches, "branches", 3, kBranches, "staffManage", S::branchItself),
        shared(C::customers, "customers", 0, kCustomers, "customersManage", S::branchField),
        shared(C::services, "services", 1, kServices, "servicesManage", S::wholeCollection),
        shared(C::staff, "staff", 2, kStaff, "staffManage", S::staffMember),
        shared(C::appointments, "appointments", 4, kAppointments, "appointmentsManage", S::veterinary),
        shared(C::veterinaryExaminations, "veterinaryExaminations", 5, kAppointments, "appointmentsManage",
               S::veterinary),
        shared(C::veterinaryVaccinations, "veterinaryVaccinations", 6, kAppointments, "appointmentsManage",
               S::veterinary),
        shared(C::veterinaryImagingRecords, "veterinaryImagingRecords", 8, kAppointments, "appointmentsManage",
               S::veterinary),
        shared(C::veterinaryLabResults, "veterinaryLabResults", 7, kAppointments, "appointmentsManage", S::veterinary),
        shared(C::veterinaryPrescriptions, "veterinaryPrescriptions", 9, kAppointments, "appointmentsManage",
               S::veterinary),
        shared(C::veterinaryHospitalizations, "veterinaryHospitalizations", 10, kAppointments, "appointmentsManage",
               S::veterinary),
        shared(C::veterinarySurgeryRecords, "veterinarySurgeryRecords", 11, kAppointments, "appointmentsManage",
               S::veterinary),
        shared(C::veterinaryVitalRecords, "veterinaryVitalRecords", 12, kAppointments, "appointmentsManage",
               S::veterinary),
        shared(C::cashCategories, "cashCategories", 14, kCash, "cashManage", S::wholeCollection),
        shared(C::cashEntries, "cashEntries", 13, kCash, "cashManage", S::branchField),
        local(C::financialAccounts, "financialAccounts"),
        local(C::financialTransfers, "financialTransfers"),
        local(C::users, "users"),
        shared(C::membershipPlans, "membershipPlans", 15, kEngagement, "engagementManage", S::wholeCollection),
        shared(C::loyaltyTransactions, "loyaltyTransactions", 16, kEngagement, "engagementManage", S::viaCustomer),
        shared(C::reminderLogs, "reminderLogs", 17, kEngagement, "engagementManage", S::reminderLog),
        shared(C::stockItems, "stockItems", 18, kStock, "stockManage", S::wholeCollection),
        shared(C::branchStockBalances, "branchStockBalances", 19, kStock, "stockManage", S::branchField),
        shared(C::stockMovements, "stockMovements", 20, kStock, "stockManage", S::branchField),
        shared(C::stockTransfers, "stockTransfers", 21, kStock, "stockManage", S::stockTransfer),
        shared(C::salesTickets, "salesTickets", 22, kTickets, "ticketsManage", S::branchField),
        shared(C::staffLedgerEntries, "staffLedgerEntries", 23, kStaffFinance, "staffFinanceManage", S::staffLedger),
        shared(C::suppliers, "suppliers", 24, kSuppliers, "suppliersManage", S::wholeCollection),
        shared(C::supplierLedgerEntries, "supplierLedgerEntries", 25, kSuppliers, "suppliersManage", S::branchField),
    }};
}();

// The shared settings travel as one record, "settings/settings", with rights of their own.
inline constexpr std::string_view kSettingsCollectionKey = "settings";
inline constexpr CloudScopeRule kSettingsCloudScope{collection_registry_detail::kSettings, "settingsView",
                                                    RecordScope::wholeCollection};

// The settings every device of the business shares, in the order the state document writes them.
enum class SharedSetting : std::uint8_t {
    loyaltySpendPerPoint,
    loyaltyRedeemThreshold,
    loyaltyPointValue,
    reminderTemplate,
    customerProfileSector,
    customerProfileSectorConfirmed,
    automaticBackupEnabled,
    automaticBackupRetention,
};
// Indexed by SharedSetting.
inline constexpr std::array<std::string_view, 8> kSharedSettingKeys = {
    "loyaltySpendPerPoint",  "loyaltyRedeemThreshold",         "loyaltyPointValue",      "reminderTemplate",
    "customerProfileSector", "customerProfileSectorConfirmed", "automaticBackupEnabled", "automaticBackupRetention",
};
bool isSharedSettingKey(std::string_view key);

inline constexpr std::size_t kSharedCollectionCount = [] {
    std::size_t n = 0;
    for (const CollectionInfo &info : kCollections) n += info.sharedWithCloud ? 1 : 0;
    return n;
}();

// The shared collections in the order their records go to the cloud (uploads depend on it).
inline constexpr std::array<Collection, kSharedCollectionCount> kCloudRecordOrder = [] {
    std::array<Collection, kSharedCollectionCount> order{};
    for (const CollectionInfo &info : kCollections)
        if (info.sharedWithCloud) order[info.cloudPosition] = info.collection;
    return order;
}();

constexpr const CollectionInfo &collectionInfo(Collection c) { return kCollections[std::size_t(c)]; }

namespace collection_registry_detail {
constexpr bool wellFormed() {
    std::array<int, kSharedCollectionCount> seen{};
    for (std::size_t i = 0; i < kCollections.size(); ++i) {
        if (kCollections[i].collection != Collection(i)) return false;
        if (!kCollections[i].sharedWithCloud) continue;
        if (kCollections[i].cloudPosition >= kSharedCollectionCount || seen[kCollections[i].cloudPosition]++)
            return false;
    }
    return true;
}
static_assert(wellFormed(), "one entry per collection in enum order, each cloud position once");
}  // namespace collection_registry_detail

// The collection with this key; null for any other text (including "settings").
const CollectionInfo *collectionByKey(const QString &key);
// The cloud rights of a collection key, settings included; null for a key the cloud does not share.
const CloudScopeRule *cloudScopeByKey(const QString &key);
