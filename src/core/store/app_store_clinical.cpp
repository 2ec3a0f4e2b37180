/*
 * Holds the checks and creator fields that the clinical record templates share across record
 * kinds. The validators only read the store and return the first refusal as a user text, or
 * nullopt to go on; the templates run the patient scope before the staff member. Branch access is
 * asked only when somebody is signed in.
 */
#include "core/store/app_store_clinical.h"

#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_lookups.h"

std::optional<QString> _validateVeterinaryPatientScope(const StoreFace &store, const Customer &owner,
                                                       const CustomerLinkedProfile &pet,
                                                       const std::optional<QString> &expectedBranchId) {
    // Adding passes no branch and so means the current one; updating passes the record's own
    // branch, which must still equal the current one below.
    const QString branchId = expectedBranchId.value_or(store.currentBranchId);
    if (owner.businessId != AppStore::kBusinessId) return QStringLiteral("Hasta sahibi bu işletmeye ait değil.");
    if (owner.branchId != branchId) return QStringLiteral("Hasta sahibi seçili mağazaya ait değil.");
    if (branchId != store.currentBranchId)
        return QStringLiteral("Muayene işlemi yalnız seçili mağaza üzerinden yapılabilir.");
    if (store.isAuthenticated() && !branchAvailableToCurrentUser(store, branchId))
        return QStringLiteral("Bu mağazaya erişim yetkiniz yok.");
    // The owner's own entry decides, not the caller's copy of it.
    const auto listed = std::find_if(owner.linkedProfiles.begin(), owner.linkedProfiles.end(),
                                     [&pet](const CustomerLinkedProfile &profile) { return profile.id == pet.id; });
    // A blank pet id is refused even if a listed profile has a blank id too. The end test must
    // stay ahead of the dereferences.
    if (pet.id.isEmpty() || listed == owner.linkedProfiles.end() || !listed->isPet() || listed->isArchived)
        return QStringLiteral("Hayvan kartı bu müşterinin aktif kayıtları arasında değil.");
    return std::nullopt;
}

std::optional<QString> _validateClinicalStaff(const StoreFace &store, const QString &staffId,
                                              const QString &notForUser) {
    const QString id = staffId.trimmed();
    if (id.isEmpty()) return std::nullopt;
    // A record may name a member deleted since; the editor then passes that id again.
    const auto member = staffByIdOrNull(store, id);
    if (!member) return QStringLiteral("Seçilen personel kaydı bulunamadı.");
    if (!member->isActive || !staffAssignedToBranch(store, *member))
        return QStringLiteral("Seçilen personel bu mağazada aktif değil.");
    if (!staffAvailableToCurrentUser(store, *member)) return notForUser;
    return std::nullopt;
}

bool clinicalRecordOfCurrentBranch(const StoreFace &store, const VeterinaryClinicalRecord &record) {
    // Business and branch must match even when nobody is signed in; only the access check depends
    // on a session.
    if (record.businessId != AppStore::kBusinessId || record.branchId != store.currentBranchId) return false;
    return !store.isAuthenticated() || branchAvailableToCurrentUser(store, record.branchId);
}

void setClinicalCreator(const StoreFace &store, VeterinaryClinicalRecord &record) {
    // Cleared first, so that without a signed-in user both fields end up empty and keep no earlier
    // creator.
    record.createdByUserId.reset();
    record.createdByName.clear();
    if (!store.isAuthenticated()) return;
    record.createdByUserId = store.currentUserId;
    record.createdByName = clinicalCreatorName(store);
}

QString clinicalCreatorName(const StoreFace &store) {
    if (!store.isAuthenticated()) return {};
    const auto user = store.currentUser();
    if (!user) return {};
    const QString name = user->name.trimmed();
    return name.isEmpty() ? user->username : name;
}
