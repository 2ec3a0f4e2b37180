#pragma once

#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <initializer_list>

// The store's record collections, in the order of the state document.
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
inline constexpr std::size_t kCollectionCount = std::size_t(Collection::supplierLedgerEntries) + 1;

// One batch of what a store operation changed: which collections (with the ids where they are cheap to
// name), whether the settings changed, whether the current branch moved, and whether the announcements
// were loaded again. Views refresh only when a batch touches what they show.
struct StoreChange {
    std::bitset<kCollectionCount> collections;
    bool settings = false;
    bool currentBranch = false;
    bool announcements = false;
    QStringList ids;  // changed record ids when the operation names them; empty means "not said"

    static StoreChange of(std::initializer_list<Collection> list) {
        StoreChange change;
        for (Collection c : list) change.collections.set(std::size_t(c));
        return change;
    }
    static StoreChange record(Collection c, const QString &id) {
        StoreChange change = of({c});
        if (!id.isEmpty()) change.ids.append(id);
        return change;
    }
    // Everything: a reload, a restore, a switch of business.
    static StoreChange everything() {
        StoreChange change;
        change.collections.set();
        change.settings = true;
        change.currentBranch = true;
        change.announcements = true;
        return change;
    }
    static StoreChange ofAnnouncements() {
        StoreChange change;
        change.announcements = true;
        return change;
    }
    static StoreChange ofSettings() {
        StoreChange change;
        change.settings = true;
        return change;
    }
    static StoreChange ofCurrentBranch() {
        StoreChange change;
        change.currentBranch = true;
        return change;
    }

    bool touches(Collection c) const { return collections.test(std::size_t(c)); }
    bool touchesAny(std::initializer_list<Collection> list) const {
        for (Collection c : list)
            if (touches(c)) return true;
        return false;
    }
    bool isEmpty() const { return collections.none() && !settings && !currentBranch && !announcements; }
    StoreChange &merge(const StoreChange &other) {
        if (isEmpty()) return *this = other;
        // Ids stay meaningful only while every part of the batch names its ids.
        const bool keepIds = !ids.isEmpty() && !other.ids.isEmpty();
        collections |= other.collections;
        settings = settings || other.settings;
        currentBranch = currentBranch || other.currentBranch;
        announcements = announcements || other.announcements;
        if (keepIds)
            ids += other.ids;
        else
            ids.clear();
        return *this;
    }
};
