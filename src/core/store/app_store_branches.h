#pragma once

// Branches and what the signed-in user may see of them.

#include <memory>
#include <optional>
#include <vector>

#include "core/cloud/cloud_scope.h"
#include "core/persistence/branch_foundation.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/store/store_face.h"

struct BranchForm {
    QString address{};
    QString name{};
    QString phone{};
};

std::vector<std::shared_ptr<BusinessBranch>> activeBranches(const StoreFace &store);
std::vector<std::shared_ptr<BusinessBranch>> accessibleBranches(const StoreFace &store);
bool branchAvailableToCurrentUser(const StoreFace &store, const QString &branchId);
// Throws AppError when no branch has the id.
std::shared_ptr<BusinessBranch> branchById(const StoreFace &store, const QString &branchId);
std::optional<QString> addBranch(AppStore &store, const BranchForm &form);
std::optional<QString> updateBranch(AppStore &store, const QString &branchId, const BranchForm &form, bool isActive);
std::optional<QString> selectBranch(AppStore &store, const QString &branchId);
// Keeps the current branch among those the signed-in user may work in; no notification.
void _ensureCurrentBranchAccess(AppStore &store);
bool staffAssignedToBranch(const StoreFace &store, const StaffMember &member);
bool staffAvailableToCurrentUser(const StoreFace &store, const StaffMember &member);
bool appointmentVisibleToCurrentUser(const StoreFace &store, const Appointment &appointment);
bool stockTransferVisibleToCurrentUser(const StoreFace &store, const StockTransfer &transfer);
