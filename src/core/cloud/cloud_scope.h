#pragma once

// Which records take part in synchronisation and which of them the signed-in cloud user may read and write
// (cloud_scope.cpp; the host's entityAllowed and recordAllowed, and the same rights as a value for a worker).

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "core/cloud/cloud_types.h"

class CloudSyncHost;
struct StoreState;

// The branches of a login linked to this staff member: the member's (an empty list meaning the main branch);
// none when no such member exists; the main branch alone for a login without a staff member.
QStringList linkedStaffBranchIds(const StoreState &store, const std::optional<QString> &linkedStaffId);

// The login's rights as the host answered them at one moment (cloudRightsOf): the context and what the record
// test reads of other records (the linked staff member's branches, each customer's branch, each appointment's
// branch and staff member) copied, so that a worker asks them while the store goes on. A copy may be asked on
// another thread than the original; one value is never asked by two threads at once.
class CloudRights {
public:
    bool entityAllowed(const QString &collection, bool write = false) const;
    bool recordAllowed(const QString &collection, const std::string *record, bool write = false) const;

    struct Records;

private:
    friend CloudRights cloudRightsOf(const CloudSyncHost &host);
    // Made on first use by whoever asks; never shared by a copy.
    struct Scratch {
        std::shared_ptr<void> parser;
        std::shared_ptr<void> indexes;
        Scratch() = default;
        Scratch(const Scratch &) {}
        Scratch &operator=(const Scratch &) { return *this; }
    };
    std::optional<CloudUserContext> context_;
    std::shared_ptr<const Records> records_;  // only for a login whose record rights depend on other records
    mutable Scratch scratch_;
};

CloudRights cloudRightsOf(const CloudSyncHost &host);
