/*
 * Keeps the list of branches and decides what the signed-in user may see through them.
 * accessibleBranches is the centre: selecting a branch, correcting the current one and the
 * visibility of appointments and stock transfers all build on its answer. The staff tests look at
 * the current branch instead, so their results change with the selection. The changing functions
 * check everything first, answer a refusal text or nothing, and notify the store once the change
 * is complete.
 */
#include "core/store/app_store_branches.h"

#include "core/platform/app_error.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"

namespace {

const QString kMainBranchId = QStringLiteral("branch-main");

// Compares without regard to case and over inactive branches too. Stored names are trimmed here,
// but the caller must pass a trimmed name. When a branch is edited, exceptId names it, so that
// keeping its own name is no clash.
bool nameTaken(const RecordList<BusinessBranch> &branches, const QString &name, const QString *exceptId) {
    const QString wanted = simpleLower(name);
    for (const auto &branch : branches) {
        if (exceptId && branch->id == *exceptId) continue;
        if (simpleLower(branch->name.trimmed()) == wanted) return true;
    }
    return false;
}

}  // namespace

std::vector<std::shared_ptr<BusinessBranch>> activeBranches(const StoreFace &store) {
    std::vector<std::shared_ptr<BusinessBranch>> result;
    for (const auto &branch : store.branches)
        if (branch->isActive) result.push_back(branch);
    return result;
}

std::vector<std::shared_ptr<BusinessBranch>> accessibleBranches(const StoreFace &store) {
    auto active = activeBranches(store);
    // Filters the active branches only, so an inactive branch stays out even when the user's list
    // names it.
    auto keep = [&active](auto test) {
        std::vector<std::shared_ptr<BusinessBranch>> result;
        for (const auto &branch : active)
            if (test(*branch)) result.push_back(branch);
        return result;
    };
    const auto user = store.isAuthenticated() ? store.currentUser() : nullptr;
    // Nobody signed in (or nobody the session names): only the default branch.
    if (!user) return keep([](const BusinessBranch &b) { return b.isDefault; });
    // The owner and anyone who may manage staff get every active branch, whatever their own
    // assignment says.
    if (user->role == roles::owner || store.hasPermission(UserPermission::staffManage)) return active;

    // The branches the backend holds this login to, when his session names them; else his staff member's.
    const std::optional<CloudUserContext> &context = store._cloudUserContext;
    // The cloud context counts only if it belongs to this user, by id or by email in any case. The
    // empty test matters: without it, a context and a user who both lack an email would match.
    const bool ownSession =
        context && (context->appUserId == user->id ||
                    (!context->email.isEmpty() && simpleLower(context->email) == simpleLower(user->cloudEmail)));
    // A list that is present but empty is still used and gives no branch; only an absent list
    // falls back to the linked staff member.
    const QStringList allowed =
        ownSession && context->branchIds ? *context->branchIds : linkedStaffBranchIds(store, user->linkedStaffId);
    return keep([&allowed](const BusinessBranch &b) { return allowed.contains(b.id); });
}

bool branchAvailableToCurrentUser(const StoreFace &store, const QString &branchId) {
    for (const auto &branch : accessibleBranches(store))
        if (branch->id == branchId) return true;
    return false;
}

// Finds inactive branches as well, so records of a closed branch can still be resolved.
std::shared_ptr<BusinessBranch> branchById(const StoreFace &store, const QString &branchId) {
    for (const auto &branch : store.branches)
        if (branch->id == branchId) return branch;
    throw AppError(QStringLiteral("Mağaza bulunamadı."));
}

std::optional<QString> addBranch(AppStore &store, const BranchForm &form) {
    if (!store.canManageBranches()) return QStringLiteral("Mağaza yönetimi yetkiniz yok.");
    const QString name = form.name.trimmed();
    // Measured after trimming, so " A " counts as one character and is refused.
    if (name.size() < 2) return QStringLiteral("Mağaza adını girin.");
    if (nameTaken(store.branches, name, nullptr)) return QStringLiteral("Bu mağaza adı zaten kullanılıyor.");
    auto branch = std::make_shared<BusinessBranch>();
    branch->id = store.nextId("branch");
    branch->businessId = AppStore::kBusinessId;
    branch->name = name;
    branch->address = form.address.trimmed();
    branch->phone = form.phone.trimmed();
    branch->isActive = true;
    branch->isDefault = false;
    branch->createdAt = branch->updatedAt = LocalDateTime::now();
    // Copied before the move below, which leaves the pointer empty.
    const QString id = branch->id;
    store.branches.push_back(std::move(branch));
    store.notifyListeners(StoreChange::record(Collection::branches, id));
    return std::nullopt;
}

std::optional<QString> updateBranch(AppStore &store, const QString &branchId, const BranchForm &form, bool isActive) {
    if (!store.canManageBranches()) return QStringLiteral("Mağaza yönetimi yetkiniz yok.");
    std::shared_ptr<BusinessBranch> branch;
    for (const auto &candidate : store.branches) {
        if (candidate->id != branchId) continue;
        branch = candidate;
        break;
    }
    if (!branch) return QStringLiteral("Mağaza bulunamadı.");
    const QString name = form.name.trimmed();
    if (name.size() < 2) return QStringLiteral("Mağaza adını girin.");
    // The main branch has to stay active, because it is the one _ensureCurrentBranchAccess falls
    // back to.
    if (branch->id == kMainBranchId && !isActive) return QStringLiteral("Ana Mağaza pasif yapılamaz.");
    if (nameTaken(store.branches, name, &branch->id)) return QStringLiteral("Bu mağaza adı zaten kullanılıyor.");
    branch->name = name;
    branch->address = form.address.trimmed();
    branch->phone = form.phone.trimmed();
    branch->isActive = isActive;
    branch->updatedAt = LocalDateTime::now();
    // Remembered because the next call may switch the current branch; the change then reports both
    // the record and the switch in a single notification.
    const QString previousBranchId = store.currentBranchId;
    _ensureBranchFoundation(store);  // a deactivated current branch hands over to the default one
    StoreChange change = StoreChange::record(Collection::branches, branch->id);
    change.currentBranch = store.currentBranchId != previousBranchId;
    store.notifyListeners(change);
    return std::nullopt;
}

std::optional<QString> selectBranch(AppStore &store, const QString &branchId) {
    const QString id = branchId.trimmed();
    if (!branchAvailableToCurrentUser(store, id)) return QStringLiteral("Bu mağazada işlem yapma yetkiniz yok.");
    // Choosing the branch that is already current succeeds without a notification.
    if (id != store.currentBranchId) {
        store.currentBranchId = id;
        store.notifyListeners(StoreChange::ofCurrentBranch());
    }
    return std::nullopt;
}

// Leaves the current branch alone if the user may still work in it, otherwise moves to the first
// accessible one in the store's order. With none accessible it settles on the main branch, so the
// id is never left empty.
void _ensureCurrentBranchAccess(AppStore &store) {
    if (!store.isAuthenticated()) return;
    const auto accessible = accessibleBranches(store);
    if (accessible.empty()) {
        store.currentBranchId = kMainBranchId;
        return;
    }
    for (const auto &branch : accessible)
        if (branch->id == store.currentBranchId) return;
    store.currentBranchId = accessible.front()->id;
}

bool staffAssignedToBranch(const StoreFace &store, const StaffMember &member) {
    // A member without any branch belongs to the main branch alone, not to all of them.
    if (member.branchIds.isEmpty()) return store.currentBranchId == kMainBranchId;
    return member.branchIds.contains(store.currentBranchId);
}

// The member must work in the current branch in either case. Without the right to see all staff, a
// user then gets only the staff member linked to him, and nobody when no link exists.
bool staffAvailableToCurrentUser(const StoreFace &store, const StaffMember &member) {
    if (!staffAssignedToBranch(store, member)) return false;
    if (store.hasPermission(UserPermission::appointmentsAllStaff)) return true;
    const auto user = store.isAuthenticated() ? store.currentUser() : nullptr;
    if (!user || !user->linkedStaffId) return false;
    return member.id == *user->linkedStaffId;
}

bool appointmentVisibleToCurrentUser(const StoreFace &store, const Appointment &appointment) {
    if (!store.isAuthenticated()) return false;
    if (!store.hasPermission(UserPermission::appointmentsView)) return false;
    // Tested against all accessible branches, not just the current one, so an appointment of
    // another permitted branch stays visible.
    if (!branchAvailableToCurrentUser(store, appointment.branchId)) return false;
    if (store.hasPermission(UserPermission::appointmentsAllStaff)) return true;
    const auto user = store.currentUser();
    if (!user || !user->linkedStaffId) return false;
    return appointment.staffId == *user->linkedStaffId;
}

bool stockTransferVisibleToCurrentUser(const StoreFace &store, const StockTransfer &transfer) {
    if (!store.isAuthenticated()) return true;
    const auto user = store.currentUser();
    if (user && user->role == roles::owner) return true;
    if (store.hasPermission(UserPermission::staffManage)) return true;
    if (!store.hasPermission(UserPermission::stockView) && !store.hasPermission(UserPermission::stockManage))
        return false;
    // Either end is enough: a transfer from branch A to branch B is visible to a user who may work
    // only in B.
    return branchAvailableToCurrentUser(store, transfer.fromBranchId) ||
           branchAvailableToCurrentUser(store, transfer.toBranchId);
}
