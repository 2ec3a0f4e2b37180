/*
 * Repairs the branch data of a store state in place. The steps build on each other: a branch must
 * exist before a default is chosen, and the current branch and the staff then fall back to that
 * default's id.
 */
#include "core/persistence/branch_foundation.h"

#include "core/records/business.h"

namespace {

const QString kMainBranchId = QStringLiteral("branch-main");

}  // namespace

void _ensureBranchFoundation(StoreState &store) {
    auto &branches = store.branches;
    if (branches.empty()) {
        auto main = std::make_shared<BusinessBranch>();
        main->id = kMainBranchId;
        main->businessId = StoreState::kBusinessId;
        main->name = QStringLiteral("Ana Mağaza");
        main->isDefault = true;
        main->createdAt = main->updatedAt = LocalDateTime::now();
        branches.push_back(std::move(main));
    }
    std::shared_ptr<BusinessBranch> chosen;
    // The main id beats an earlier default flag, hence no break at the flag: with A flagged and
    // "branch-main" second, the latter is chosen and A loses its flag.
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
        if (branch->isActive && branch->id == store.currentBranchId) currentIsActive = true;
    if (!currentIsActive) store.currentBranchId = defaultId;

    // Only empty lists are filled; existing assignments stay.
    for (const auto &member : store.staff)
        if (member->branchIds.isEmpty()) member->branchIds = {defaultId};
}
