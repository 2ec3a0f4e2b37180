#pragma once

// Clinical records as the clinic-wide views read them (by branch, owner, pet, archive state and the user's
// staff scoping), the visit status of agenda follow-ups and the log of clinical WhatsApp reminders.

#include <algorithm>
#include <optional>

#include "core/persistence/state_lists.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/store_face.h"

// Filters of a branch list; none means any owner, any pet.
struct ClinicalListFilter {
    std::optional<QString> customerId{};
    std::optional<QString> petProfileId{};
    bool includeArchived = false;
};

// Which staff members' records the signed-in user sees: all when nobody is signed in or he holds
// appointmentsAllStaff, else only his linked member's (none without one). Decided once per list.
struct ClinicalStaffScope {
    bool all = true;
    std::optional<QString> staffId;

    explicit ClinicalStaffScope(const StoreFace &store);
    // A blank link names no member, so it admits no record either.
    bool admits(const QString &recordStaffId) const {
        return all || (staffId && !staffId->isEmpty() && recordStaffId == *staffId);
    }
};

// The branch list of any clinical kind: records of this business and branch that pass the filter and the staff
// scope, sorted by `key` (a time of the record), latest first. Empty for a branch the signed-in user may not
// access.
bool clinicalBranchOpenToUser(const StoreFace &store, const QString &branchId);
template <class T, class Key>
RecordList<T> clinicalBranchList(const StoreFace &store, const RecordList<T> &records, const QString &branchId,
                                 const ClinicalListFilter &filter, Key key) {
    RecordList<T> result;
    if (!clinicalBranchOpenToUser(store, branchId)) return result;
    const ClinicalStaffScope scope(store);
    for (const auto &record : records) {
        if (record->businessId != StoreState::kBusinessId || record->branchId != branchId) continue;
        if (filter.customerId && record->customerId != *filter.customerId) continue;
        if (filter.petProfileId && record->petProfileId != *filter.petProfileId) continue;
        if (record->isArchived && !filter.includeArchived) continue;
        if (!scope.admits(record->staffId)) continue;
        result.push_back(record);
    }
    std::stable_sort(result.begin(), result.end(), [&key](const auto &a, const auto &b) { return key(*b) < key(*a); });
    return result;
}

// The branch list of a kind's own records, latest first by the record's `listedAt` (examination time,
// application time, request time of a lab result, operation time or the planned time of a surgery not yet
// performed, …). Empty for a branch the signed-in user may not access.
template <class T>
RecordList<T> clinicalRecordsForBranch(const StoreFace &store, const QString &branchId,
                                       const ClinicalListFilter &filter = {}) {
    return clinicalBranchList(store, stateListOf<T>(static_cast<const StoreState &>(store)), branchId, filter,
                              [](const T &record) -> const LocalDateTime & { return record.listedAt(); });
}

// Source types of an agenda follow-up.
inline const QString kAgendaSourceExamination = clinicalKind(Collection::veterinaryExaminations).agendaSourceText();
inline const QString kAgendaSourceSurgery = clinicalKind(Collection::veterinarySurgeryRecords).agendaSourceText();
inline const QString kAgendaSourcePreventive = clinicalKind(Collection::veterinaryVaccinations).agendaSourceText();
// The source type a follow-up's visit status is kept under; none for an appointment.
inline std::optional<QString> agendaSourceType(VeterinaryAgendaKind kind) {
    if (const ClinicalKindInfo *info = clinicalKindOfAgenda(kind)) return info->agendaSourceText();
    return std::nullopt;
}
// Source types of a clinical reminder in the log.
inline const QString kReminderSourceControl = QStringLiteral("veterinaryControl");
inline const QString kReminderSourcePreventive = QStringLiteral("veterinaryPreventive");

// Sets the visit status of the follow-up's record (an active record of the current branch).
std::optional<QString> updateVeterinaryAgendaVisitStatus(AppStore &store, const QString &sourceId,
                                                         const QString &sourceType, VeterinaryAgendaVisitStatus status);
// The latest sending logged over WhatsApp for the source whose due date falls on the day of `date`.
std::optional<LocalDateTime> lastReminderSentAtForSource(const StoreFace &store, const LocalDateTime &date,
                                                         const QString &sourceId, const QString &sourceType);
// Logs a sent clinical reminder at the head of the reminder logs, for a user who manages appointments and a
// branch open to him.
std::optional<QString> markVeterinaryReminderSent(AppStore &store, const QString &branchId, const QString &customerId,
                                                  const QString &message, const QString &petProfileId,
                                                  const LocalDateTime &scheduledAt, const QString &sourceId,
                                                  const QString &sourceType);
QString buildVeterinaryReminderMessage(const Customer &customer, const QString &detail, const LocalDateTime &dueDate,
                                       const CustomerLinkedProfile &pet, const QString &title);
