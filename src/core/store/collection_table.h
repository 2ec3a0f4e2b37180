#pragma once

// The registry bound to the store's record lists, for the code that handles records of every type
// (the state document, cloud records, clearing, reloads).

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "core/store/clinical_kinds.h"
#include "core/store/collection_registry.h"

class JsonTextWriter;
class JsonValue;

template <class T>
struct CollectionMember {
    using Record = T;
    Collection collection;
    RecordList<T> AppStore::*list;
};

// In the order of Collection.
inline constexpr auto kCollectionMembers = std::make_tuple(
    CollectionMember<BusinessBranch>{Collection::branches, &AppStore::branches},
    CollectionMember<Customer>{Collection::customers, &AppStore::customers},
    CollectionMember<ServiceItem>{Collection::services, &AppStore::services},
    CollectionMember<StaffMember>{Collection::staff, &AppStore::staff},
    CollectionMember<Appointment>{Collection::appointments, &AppStore::appointments},
    CollectionMember<VeterinaryExamination>{Collection::veterinaryExaminations, &AppStore::veterinaryExaminations},
    CollectionMember<VeterinaryVaccination>{Collection::veterinaryVaccinations, &AppStore::veterinaryVaccinations},
    CollectionMember<VeterinaryImagingRecord>{Collection::veterinaryImagingRecords,
                                              &AppStore::veterinaryImagingRecords},
    CollectionMember<VeterinaryLabResult>{Collection::veterinaryLabResults, &AppStore::veterinaryLabResults},
    CollectionMember<VeterinaryPrescription>{Collection::veterinaryPrescriptions, &AppStore::veterinaryPrescriptions},
    CollectionMember<VeterinaryHospitalization>{Collection::veterinaryHospitalizations,
                                                &AppStore::veterinaryHospitalizations},
    CollectionMember<VeterinarySurgeryRecord>{Collection::veterinarySurgeryRecords,
                                              &AppStore::veterinarySurgeryRecords},
    CollectionMember<VeterinaryVitalRecord>{Collection::veterinaryVitalRecords, &AppStore::veterinaryVitalRecords},
    CollectionMember<CashCategoryDefinition>{Collection::cashCategories, &AppStore::cashCategories},
    CollectionMember<CashEntry>{Collection::cashEntries, &AppStore::cashEntries},
    CollectionMember<FinancialAccount>{Collection::financialAccounts, &AppStore::financialAccounts},
    CollectionMember<FinancialTransfer>{Collection::financialTransfers, &AppStore::financialTransfers},
    CollectionMember<AppUser>{Collection::users, &AppStore::users},
    CollectionMember<MembershipPlan>{Collection::membershipPlans, &AppStore::membershipPlans},
    CollectionMember<LoyaltyTransaction>{Collection::loyaltyTransactions, &AppStore::loyaltyTransactions},
    CollectionMember<ReminderLog>{Collection::reminderLogs, &AppStore::reminderLogs},
    CollectionMember<StockItem>{Collection::stockItems, &AppStore::stockItems},
    CollectionMember<BranchStockBalance>{Collection::branchStockBalances, &AppStore::branchStockBalances},
    CollectionMember<StockMovement>{Collection::stockMovements, &AppStore::stockMovements},
    CollectionMember<StockTransfer>{Collection::stockTransfers, &AppStore::stockTransfers},
    CollectionMember<SalesTicket>{Collection::salesTickets, &AppStore::salesTickets},
    CollectionMember<StaffLedgerEntry>{Collection::staffLedgerEntries, &AppStore::staffLedgerEntries},
    CollectionMember<SupplierAccount>{Collection::suppliers, &AppStore::suppliers},
    CollectionMember<SupplierLedgerEntry>{Collection::supplierLedgerEntries, &AppStore::supplierLedgerEntries});

static_assert(std::tuple_size_v<decltype(kCollectionMembers)> == kCollectionCount);
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
    return ((std::get<I>(kCollectionMembers).collection == Collection(I)) && ...);
}(std::make_index_sequence<kCollectionCount>{}));

// Calls f(info, list) for every collection in the order of the state document; the list is const
// when the store is.
template <class Store, class F>
void forEachCollection(Store &store, F &&f) {
    std::apply([&](const auto &...member) { (f(collectionInfo(member.collection), store.*(member.list)), ...); },
               kCollectionMembers);
}

// Calls f(info, list) for the collections the cloud shares, in the cloud record order.
template <class Store, class F>
void forEachCloudCollection(Store &store, F &&f) {
    [&]<std::size_t... P>(std::index_sequence<P...>) {
        (f(collectionInfo(kCloudRecordOrder[P]),
           store.*(std::get<std::size_t(kCloudRecordOrder[P])>(kCollectionMembers).list)),
         ...);
    }
    (std::make_index_sequence<kSharedCollectionCount>{});
}

// Calls f(kind, list) for every clinical kind in the order of the table; the list is const when the store is.
template <class Store, class F>
void forEachClinicalList(Store &store, F &&f) {
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        (f(kClinicalKinds[K], store.*(std::get<std::size_t(kClinicalKinds[K].collection)>(kCollectionMembers).list)),
         ...);
    }
    (std::make_index_sequence<kClinicalKindCount>{});
}

// Every kind's record names its owner and pet as a clinical record does.
static_assert([]<std::size_t... K>(std::index_sequence<K...>) {
    return (std::is_base_of_v<VeterinaryClinicalRecord,
                              typename std::remove_cvref_t<decltype(std::get<std::size_t(kClinicalKinds[K].collection)>(
                                  kCollectionMembers))>::Record> &&
            ...);
}(std::make_index_sequence<kClinicalKindCount>{}));

// Calls f on every clinical record of the store, kind by kind.
inline void forEachClinicalRecord(AppStore &store, const std::function<void(VeterinaryClinicalRecord &)> &f) {
    forEachClinicalList(store, [&f](const ClinicalKindInfo &, auto &list) {
        for (const auto &record : list) f(static_cast<VeterinaryClinicalRecord &>(*record));
    });
}

// The value of one shared setting as the state document holds it (its key not included).
void writeSharedSetting(JsonTextWriter &w, const AppStore &store, SharedSetting setting);
// Reads one shared setting with its fallback and limits.
void readSharedSetting(AppStore &store, SharedSetting setting, const JsonValue &value);
