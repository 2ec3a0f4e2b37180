/*
 * Numbers the record collections from 0 without gaps, so that a value doubles as the index of its
 * entry in kCollections.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The record collections, in the order of the state document.
enum class Collection : std::uint8_t {
    branches,
    customers,
    services,
    staff,
    appointments,
    veterinaryExaminations,
    veterinaryVaccinations,
    veterinaryImagingRecords,
    veterinaryLabResults,
    veterinaryPrescriptions,
    veterinaryHospitalizations,
    veterinarySurgeryRecords,
    veterinaryVitalRecords,
    cashCategories,
    cashEntries,
    financialAccounts,
    financialTransfers,
    users,
    membershipPlans,
    loyaltyTransactions,
    reminderLogs,
    stockItems,
    branchStockBalances,
    stockMovements,
    stockTransfers,
    salesTickets,
    staffLedgerEntries,
    suppliers,
    supplierLedgerEntries,
};
// Taken from the last enumerator: one appended after supplierLedgerEntries must be named here
// instead, or the count falls short.
inline constexpr std::size_t kCollectionCount = std::size_t(Collection::supplierLedgerEntries) + 1;
