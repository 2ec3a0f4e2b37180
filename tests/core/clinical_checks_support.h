#pragma once

// The clinic of the clinical operation tests: signed in as a "Personel" user who may manage appointments and
// work for every staff member, linked to a nurse of the main branch; every announcement is kept. And the table
// of an operation's order of checks: for each check, the faults from that check on are all made, so its own
// text must come; a refusal announces nothing and leaves the whole state as it was (ids drawn included).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/store/app_store.h"
#include "core/vet_clinic_support.h"

namespace vettest {

struct ClinicalClinic : VetClinic {
    std::shared_ptr<StaffMember> nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {kMain});
    std::shared_ptr<AppUser> user;
    std::vector<StoreChange> announced;

    ClinicalClinic() {
        user = accesstest::addUser(
            store, QStringLiteral("user-nurse"), roles::staff,
            AppStore::normalizePermissions({UserPermission::appointmentsManage, UserPermission::appointmentsAllStaff},
                                           roles::staff),
            nurse->id);
        user->name = QStringLiteral("  Hemşire Elif ");
        accesstest::signIn(store, user->id);
        QObject::connect(&store, &AppStore::stateChanged,
                         [this](const StoreChange &change) { announced.push_back(change); });
    }

    CustomerLinkedProfile &pamuk() { return ayse->linkedProfiles.front(); }
    void withoutPermission(UserPermission permission) { user->permissions.erase(permission); }
    // The one batch announced since the last call names exactly these records of the collection.
    void expectAnnounced(Collection collection, const QStringList &ids) {
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_TRUE(announced[0].touches(collection));
        EXPECT_EQ(announced[0].ids, ids);
        announced.clear();
    }
};

template <class Clinic>
struct OrderedCheck {
    const char *refusal;
    std::function<void(Clinic &)> fault;
};

template <class Clinic>
void expectRefusalOrder(const std::vector<OrderedCheck<Clinic>> &checks,
                        const std::function<std::optional<QString>(Clinic &)> &run) {
    for (std::size_t first = 0; first < checks.size(); ++first) {
        Clinic t;
        for (std::size_t i = first; i < checks.size(); ++i) checks[i].fault(t);
        const std::string before = t.store._stateJson();
        EXPECT_EQ(run(t), QString::fromUtf8(checks[first].refusal)) << "check " << first;
        EXPECT_TRUE(t.announced.empty()) << checks[first].refusal;
        EXPECT_TRUE(t.store._stateJson() == before) << checks[first].refusal << ": the state changed";
    }
}

// The faults every clinical operation checks, in their order.
inline void noManageRight(ClinicalClinic &t) { t.withoutPermission(UserPermission::appointmentsManage); }
inline void ownerOfOtherBusiness(ClinicalClinic &t) { t.ayse->businessId = QStringLiteral("baska"); }
inline void ownerOfOtherBranch(ClinicalClinic &t) { t.ayse->branchId = QStringLiteral("branch-2"); }
inline void noBranchAccess(ClinicalClinic &t) { t.nurse->branchIds = {QStringLiteral("branch-2")}; }
inline void archivedPet(ClinicalClinic &t) { t.pamuk().isArchived = true; }
inline void inactiveStaff(ClinicalClinic &t) { t.vet->isActive = false; }
inline void staffOfOthers(ClinicalClinic &t) { t.withoutPermission(UserPermission::appointmentsAllStaff); }
inline void notListed(ClinicalClinic &t) {
    t.store.veterinaryExaminations.clear();
    t.store.veterinaryPrescriptions.clear();
    t.store.veterinaryVaccinations.clear();
    t.store.veterinaryVitalRecords.clear();
    t.store.veterinaryLabResults.clear();
    t.store.veterinaryImagingRecords.clear();
}

// The checks an add operation shares, from the permission to the pet.
template <class Clinic>
std::vector<OrderedCheck<Clinic>> addScopeChecks(const char *rightText) {
    return {
        {rightText, noManageRight},
        {"Hasta sahibi bu işletmeye ait değil.", ownerOfOtherBusiness},
        {"Hasta sahibi seçili mağazaya ait değil.", ownerOfOtherBranch},
        {"Bu mağazaya erişim yetkiniz yok.", noBranchAccess},
        {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.", archivedPet},
    };
}

// The checks an update shares, from the permission to the pet; `mismatch` moves the held record to another pet.
template <class Clinic>
std::vector<OrderedCheck<Clinic>> updateScopeChecks(const char *rightText, const char *notFoundText,
                                                    const char *mismatchText, std::function<void(Clinic &)> mismatch) {
    return {
        {rightText, noManageRight},
        {notFoundText, notListed},
        {mismatchText, std::move(mismatch)},
        {"Hasta sahibi bu işletmeye ait değil.", ownerOfOtherBusiness},
        {"Bu mağazaya erişim yetkiniz yok.", noBranchAccess},
        {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.", archivedPet},
    };
}

// The archive checks: permission, listed, of the current branch and open to the user.
template <class Clinic>
std::vector<OrderedCheck<Clinic>> archiveChecks(const char *rightText, const char *notFoundText,
                                                const char *notOfBranchText) {
    return {{rightText, noManageRight}, {notFoundText, notListed}, {notOfBranchText, noBranchAccess}};
}

template <class Clinic>
std::vector<OrderedCheck<Clinic>> operator+(std::vector<OrderedCheck<Clinic>> a,
                                            const std::vector<OrderedCheck<Clinic>> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace vettest
