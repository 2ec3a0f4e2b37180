#pragma once

// Steps of the state reader that bring documents of older versions up to date, and repairs of data
// that older versions wrote wrongly. Each runs at a fixed point of the read, after the lists it needs;
// the gated ones take the document's schema version and do nothing at or above their version. None
// notifies or saves.

#include <QString>
#include <cstdint>
#include <functional>

#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"

struct StoreState;
struct Customer;
struct SalesTicket;

// Every read. Older versions stamped the ticket billing a surgery's used items with the surgery's time:
// such a ticket created within a second of its surgery but not of the surgery's own saves (its creation
// or last change), and changed on a later day, takes its change time as its creation time. A ticket made
// when its surgery was saved keeps its date.
void repairSurgeryTicketCreatedDates(StoreState &store);
// Whether the repair above looks at the ticket at all (it bills a surgery's used items).
bool surgeryTicketRepairLooksAt(const SalesTicket &ticket);

// Below 14. Lines of a later visit that piled up on an open, partly paid ticket move to a new open
// ticket per visit day, when what stays behind still covers the payments collected.
void repairMixedPartialTicketVisits(StoreState &store, std::int64_t schemaVersion);

// Below 16. Every cash entry gets a category id: income by its legacy category, expenses by supplier
// name, keywords of the description, then the legacy category.
void migrateCashCategoryIds(StoreState &store, std::int64_t schemaVersion);

// Permissions that did not exist yet: suppliers (below 5), closed tickets for managers (below 15) and,
// for every role but staff that may see appointments, all staff's appointments (below 12). Runs just
// before the permissions are normalised.
void addLegacyUserPermissions(StoreState &store, std::int64_t schemaVersion);

// Below 23. A customer served in several branches becomes one customer per branch: it stays in
// "branch-main" (or the first of its branches) and gets a copy for each other branch; appointments,
// tickets, loyalty transactions and reminders of those branches move to the copy. Runs after the
// branch foundation. `forEachClinicalRecord` calls its argument on every clinical record of the store.
using ClinicalRecordWalk = std::function<void(const std::function<void(VeterinaryClinicalRecord &)> &)>;
void bindCustomersToBranches(StoreState &store, std::int64_t schemaVersion,
                             const ClinicalRecordWalk &forEachClinicalRecord);

// The customer for another branch: same fields, no loyalty points and no membership.
Customer branchCopy(const Customer &customer, const QString &branchId, const QString &copyId);
