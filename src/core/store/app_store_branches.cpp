#include "core/rules/permissions.h"
#include "core/rules/text_folding.h"
#include "core/store/app_error.h"
#include "core/store/app_store.h"

namespace {

const QString kMainBranchId = QStringLiteral("branch-main");

bool nameTaken(const RecordList<BusinessBranch> &branches, const QString &name, const QString *exceptId) {
    const QString wanted = simpleLower(name);
    for (const auto &branch : branches) {
        if (exceptId && branch->id == *exceptId) continue;
        if (simpleLower(branch->name.trimmed()) == wanted) return true;
    }
    return false;
}

}  // namespace

std::vector<std::shared_ptr<BusinessBranch>> AppStore::activeBranches() const {
    std::vector<std::shared_ptr<BusinessBranch>> result;
    for (const auto &branch : branches)
        if (branch->isActive) result.push_back(branch);
    return result;
}

std::vector<std::shared_ptr<BusinessBranch>> AppStore::accessibleBranches() const {
    auto active = activeBranches();
    auto keep = [&active](auto test) {
        std::vector<std::shared_ptr<BusinessBranch>> result;
        for (const auto &branch : active)
            if (test(*branch)) result.push_back(branch);
        return result;
    };
    const auto user = isAuthenticated() ? currentUser() : nullptr;
    // Nobody signed in (or nobody the session names): only the default branch.
    if (!user) return keep([](const BusinessBranch &b) { return b.isDefault; });
    if (user->role == roles::owner || hasPermission(UserPermission::staffManage)) return active;

    QStringList allowed;
    if (user->linkedStaffId) {
        for (const auto &member : staff) {
            if (member->id != *user->linkedStaffId) continue;
            allowed = member->branchIds;
            break;
        }
    }
    if (allowed.isEmpty()) allowed = {kMainBranchId};
    auto result = keep([&allowed](const BusinessBranch &b) { return allowed.contains(b.id); });
    if (!result.empty()) return result;
    return keep([](const BusinessBranch &b) { return b.id == kMainBranchId; });
}

bool AppStore::branchAvailableToCurrentUser(const QString &branchId) const {
    for (const auto &branch : accessibleBranches())
        if (branch->id == branchId) return true;
    return false;
}

std::shared_ptr<BusinessBranch> AppStore::branchById(const QString &branchId) const {
    for (const auto &branch : branches)
        if (branch->id == branchId) return branch;
    throw AppError(QStringLiteral("Mağaza bulunamadı."));
}

std::optional<QString> AppStore::addBranch(const BranchForm &form) {
    if (!canManageBranches()) return QStringLiteral("Mağaza yönetimi yetkiniz yok.");
    const QString name = form.name.trimmed();
    if (name.size() < 2) return QStringLiteral("Mağaza adını girin.");
    if (nameTaken(branches, name, nullptr)) return QStringLiteral("Bu mağaza adı zaten kullanılıyor.");
    auto branch = std::make_shared<BusinessBranch>();
    branch->id = nextId("branch");
    branch->businessId = kBusinessId;
    branch->name = name;
    branch->address = form.address.trimmed();
    branch->phone = form.phone.trimmed();
    branch->isActive = true;
    branch->isDefault = false;
    branch->createdAt = branch->updatedAt = LocalDateTime::now();
    branches.push_back(std::move(branch));
    notifyListeners();
    return std::nullopt;
}

std::optional<QString> AppStore::updateBranch(const QString &branchId, const BranchForm &form, bool isActive) {
    if (!canManageBranches()) return QStringLiteral("Mağaza yönetimi yetkiniz yok.");
    std::shared_ptr<BusinessBranch> branch;
    for (const auto &candidate : branches) {
        if (candidate->id != branchId) continue;
        branch = candidate;
        break;
    }
    if (!branch) return QStringLiteral("Mağaza bulunamadı.");
    const QString name = form.name.trimmed();
    if (name.size() < 2) return QStringLiteral("Mağaza adını girin.");
    if (branch->id == kMainBranchId && !isActive) return QStringLiteral("Ana Mağaza pasif yapılamaz.");
    if (nameTaken(branches, name, &branch->id)) return QStringLiteral("Bu mağaza adı zaten kullanılıyor.");
    branch->name = name;
    branch->address = form.address.trimmed();
    branch->phone = form.phone.trimmed();
    branch->isActive = isActive;
    branch->updatedAt = LocalDateTime::now();
    _ensureBranchFoundation();  // a deactivated current branch hands over to the default one
    notifyListeners();
    return std::nullopt;
}

std::optional<QString> AppStore::selectBranch(const QString &branchId) {
    const QString id = branchId.trimmed();
    if (!branchAvailableToCurrentUser(id)) return QStringLiteral("Bu mağazada işlem yapma yetkiniz yok.");
    if (id != currentBranchId) {
        currentBranchId = id;
        notifyListeners();
    }
    return std::nullopt;
}

void AppStore::_ensureBranchFoundation() {
    if (branches.empty()) {
        auto main = std::make_shared<BusinessBranch>();
        main->id = kMainBranchId;
        main->businessId = kBusinessId;
        main->name = QStringLiteral("Ana Mağaza");
        main->isDefault = true;
        main->createdAt = main->updatedAt = LocalDateTime::now();
        branches.push_back(std::move(main));
    }
    std::shared_ptr<BusinessBranch> chosen;
    for (const auto &branch : branches) {
        if (branch->id == kMainBranchId) {
            chosen = branch;
            break;
        }
        if (!chosen && branch->isDefault) chosen = branch;
    }
    if (!chosen) chosen = branches.front();
    // Copied: duplicate ids are possible, and the flag follows the id.
    const QString defaultId = chosen->id;
    for (const auto &branch : branches) branch->isDefault = branch->id == defaultId;

    bool currentIsActive = false;
    for (const auto &branch : branches)
        if (branch->isActive && branch->id == currentBranchId) currentIsActive = true;
    if (!currentIsActive) currentBranchId = defaultId;

    for (const auto &member : staff)
        if (member->branchIds.isEmpty()) member->branchIds = {defaultId};
}

void AppStore::_ensureCurrentBranchAccess() {
    if (!isAuthenticated()) return;
    const auto accessible = accessibleBranches();
    if (accessible.empty()) {
        currentBranchId = kMainBranchId;
        return;
    }
    for (const auto &branch : accessible)
        if (branch->id == currentBranchId) return;
    currentBranchId = accessible.front()->id;
}

bool AppStore::staffAssignedToBranch(const StaffMember &member) const {
    if (member.branchIds.isEmpty()) return currentBranchId == kMainBranchId;
    return member.branchIds.contains(currentBranchId);
}

bool AppStore::staffAvailableToCurrentUser(const StaffMember &member) const {
    if (!staffAssignedToBranch(member)) return false;
    if (hasPermission(UserPermission::appointmentsAllStaff)) return true;
    const auto user = isAuthenticated() ? currentUser() : nullptr;
    if (!user || !user->linkedStaffId) return false;
    return member.id == *user->linkedStaffId;
}

bool AppStore::appointmentVisibleToCurrentUser(const Appointment &appointment) const {
    if (!isAuthenticated()) return false;
    if (!hasPermission(UserPermission::appointmentsView)) return false;
    if (!branchAvailableToCurrentUser(appointment.branchId)) return false;
    if (hasPermission(UserPermission::appointmentsAllStaff)) return true;
    const auto user = currentUser();
    if (!user || !user->linkedStaffId) return false;
    return appointment.staffId == *user->linkedStaffId;
}

bool AppStore::stockTransferVisibleToCurrentUser(const StockTransfer &transfer) const {
    if (!isAuthenticated()) return true;
    const auto user = currentUser();
    if (user && user->role == roles::owner) return true;
    if (hasPermission(UserPermission::staffManage)) return true;
    if (!hasPermission(UserPermission::stockView) && !hasPermission(UserPermission::stockManage)) return false;
    return branchAvailableToCurrentUser(transfer.fromBranchId) || branchAvailableToCurrentUser(transfer.toBranchId);
}
