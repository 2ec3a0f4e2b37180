#pragma once

// The collections bound to the state's record lists, for the code that handles records of every type (the state
// document, cloud records, clearing, reloads).

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/persistence/clinical_kinds.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/store_state.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"

template <class T>
struct CollectionMember {
    using Record = T;
    Collection collection;
    RecordList<T> StoreState::*list;
};

// In the order of Collection.
inline constexpr auto kCollectionMembers = std::make_tuple(
    CollectionMember<BusinessBranch>{Collection::branches, &StoreState::branches},
    CollectionMember<Customer>{Collection::customers, &StoreState::customers},
    CollectionMember<ServiceItem>{Collection::services, &StoreState::services},
    CollectionMember<StaffMember>{Collection::staff, &StoreState::staff},
    CollectionMember<Appointment>{Collection::appointments, &StoreState::appointments},
    CollectionMember<VeterinaryExamination>{Collection::veterinaryExaminations, &StoreState::veterinaryExaminations},
    CollectionMember<VeterinaryVaccination>{Collection::veterinaryVaccinations, &StoreState::veterinaryVaccinations},
    CollectionMember<VeterinaryImagingRecord>{Collection::veterinaryImagingRecords,
                                              &StoreState::veterinaryImagingRecords},
    CollectionMember<VeterinaryLabResult>{Collection::veterinaryLabResults, &StoreState::veterinaryLabResults},
    CollectionMember<VeterinaryPrescription>{Collection::veterinaryPrescriptions, &StoreState::veterinaryPrescriptions},
    CollectionMember<VeterinaryHospitalization>{Collection::veterinaryHospitalizations,
                                                &StoreState::veterinaryHospitalizations},
    CollectionMember<VeterinarySurgeryRecord>{Collection::veterinarySurgeryRecords,
                                              &StoreState::veterinarySurgeryRecords},
    CollectionMember<VeterinaryVitalRecord>{Collection::veterinaryVitalRecords, &StoreState::veterinaryVitalRecords},
    CollectionMember<CashCategoryDefinition>{Collection::cashCategories, &StoreState::cashCategories},
    CollectionMember<CashEntry>{Collection::cashEntries, &StoreState::cashEntries},
    CollectionMember<FinancialAccount>{Collection::financialAccounts, &StoreState::financialAccounts},
    CollectionMember<FinancialTransfer>{Collection::financialTransfers, &StoreState::financialTransfers},
    CollectionMember<AppUser>{Collection::users, &StoreState::users},
    CollectionMember<MembershipPlan>{Collection::membershipPlans, &StoreState::membershipPlans},
    CollectionMember<LoyaltyTransaction>{Collection::loyaltyTransactions, &StoreState::loyaltyTransactions},
    CollectionMember<ReminderLog>{Collection::reminderLogs, &StoreState::reminderLogs},
    CollectionMember<StockItem>{Collection::stockItems, &StoreState::stockItems},
    CollectionMember<BranchStockBalance>{Collection::branchStockBalances, &StoreState::branchStockBalances},
    CollectionMember<StockMovement>{Collection::stockMovements, &StoreState::stockMovements},
    CollectionMember<StockTransfer>{Collection::stockTransfers, &StoreState::stockTransfers},
    CollectionMember<SalesTicket>{Collection::salesTickets, &StoreState::salesTickets},
    CollectionMember<StaffLedgerEntry>{Collection::staffLedgerEntries, &StoreState::staffLedgerEntries},
    CollectionMember<SupplierAccount>{Collection::suppliers, &StoreState::suppliers},
    CollectionMember<SupplierLedgerEntry>{Collection::supplierLedgerEntries, &StoreState::supplierLedgerEntries});

static_assert(std::tuple_size_v<decltype(kCollectionMembers)> == kCollectionCount);
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
    return ((std::get<I>(kCollectionMembers).collection == Collection(I)) && ...);
}(std::make_index_sequence<kCollectionCount>{}));

// Calls f(info, list) for every collection in the order of the state document; the list is const
// when the state is.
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

// Calls f(kind, list) for every clinical kind in the order of the table; the list is const when the state is.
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

// A kind with agenda follow-ups keeps their visit status on its records.
static_assert([]<std::size_t... K>(std::index_sequence<K...>) {
    return ((!kClinicalKinds[K].agendaFollowUps() ||
             requires(typename std::remove_cvref_t<decltype(std::get<std::size_t(kClinicalKinds[K].collection)>(
                          kCollectionMembers))>::Record record) { record.agendaVisitStatus; }) &&
            ...);
}(std::make_index_sequence<kClinicalKindCount>{}));

// The record type of a collection, and the collection of a record type.
template <Collection C>
using CollectionRecord = typename std::remove_cvref_t<decltype(std::get<std::size_t(C)>(kCollectionMembers))>::Record;
template <class T>
inline constexpr Collection kCollectionOf = []<std::size_t... I>(std::index_sequence<I...>) {
    Collection found = Collection(kCollectionCount);
    ((std::is_same_v<CollectionRecord<Collection(I)>, T> ? (found = Collection(I), 0) : 0), ...);
    return found;
}
(std::make_index_sequence<kCollectionCount>{});
// The state's list of a record type.
template <class T>
const RecordList<T> &stateListOf(const StoreState &state) {
    return state.*(std::get<std::size_t(kCollectionOf<T>)>(kCollectionMembers).list);
}

namespace state_lists_detail {
template <class Sequence>
struct ClinicalListTuple;
template <std::size_t... K>
struct ClinicalListTuple<std::index_sequence<K...>> {
    using type = std::tuple<RecordList<CollectionRecord<kClinicalKinds[K].collection>>...>;
};
}  // namespace state_lists_detail

// One list per clinical kind, in the order of the table (a selection of the records, e.g. one pet's).
struct ClinicalRecordLists {
    typename state_lists_detail::ClinicalListTuple<std::make_index_sequence<kClinicalKindCount>>::type lists;

    template <class T>
    RecordList<T> &of() {
        return std::get<RecordList<T>>(lists);
    }
    template <class T>
    const RecordList<T> &of() const {
        return std::get<RecordList<T>>(lists);
    }
    // Calls f(kind, list) for every kind in the order of the table.
    template <class F>
    void forEach(F &&f) const {
        [&]<std::size_t... K>(std::index_sequence<K...>) { (f(kClinicalKinds[K], std::get<K>(lists)), ...); }
        (std::make_index_sequence<kClinicalKindCount>{});
    }
    template <class F>
    void forEach(F &&f) {
        [&]<std::size_t... K>(std::index_sequence<K...>) { (f(kClinicalKinds[K], std::get<K>(lists)), ...); }
        (std::make_index_sequence<kClinicalKindCount>{});
    }
    // The same in the order of the health history.
    template <class F>
    void forEachInHistoryOrder(F &&f) const {
        [&]<std::size_t... P>(std::index_sequence<P...>) {
            (f(kClinicalKinds[kClinicalHistoryOrder[P]], std::get<kClinicalHistoryOrder[P]>(lists)), ...);
        }
        (std::make_index_sequence<kClinicalKindCount>{});
    }
    // The list of a kind's collection, as its count.
    std::size_t sizeOf(Collection kind) const {
        std::size_t size = 0;
        forEach([&](const ClinicalKindInfo &info, const auto &list) {
            if (info.collection == kind) size = list.size();
        });
        return size;
    }
};

// Calls f on every clinical record, kind by kind.
inline void forEachClinicalRecord(StoreState &store, const std::function<void(VeterinaryClinicalRecord &)> &f) {
    forEachClinicalList(store, [&f](const ClinicalKindInfo &, auto &list) {
        for (const auto &record : list) f(static_cast<VeterinaryClinicalRecord &>(*record));
    });
}
