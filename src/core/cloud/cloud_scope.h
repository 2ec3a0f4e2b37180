#pragma once

// Which records take part in synchronisation and which of them the signed-in cloud user may read and write
// (cloud_scope.cpp; the host's entityAllowed and recordAllowed).

#include <QString>
#include <QStringList>
#include <optional>

struct StoreState;

// The branches of a login linked to this staff member: the member's (an empty list meaning the main branch);
// none when no such member exists; the main branch alone for a login without a staff member.
QStringList linkedStaffBranchIds(const StoreState &store, const std::optional<QString> &linkedStaffId);
