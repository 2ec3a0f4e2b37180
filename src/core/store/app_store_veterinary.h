#pragma once

// Clinical records as the clinic-wide views read them (by branch, owner, pet, archive state and the user's
// staff scoping), the visit status of agenda follow-ups and the log of clinical WhatsApp reminders.

#include <optional>

#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"

// Filters of a branch list; none means any owner, any pet.
struct ClinicalListFilter {
    std::optional<QString> customerId{};
    std::optional<QString> petProfileId{};
    bool includeArchived = false;
};

// New lists of the store's own records, latest first (examination time, application time, operation time or
// the planned time of a surgery not yet performed). Empty for a branch the signed-in user may not access.
RecordList<VeterinaryExamination> veterinaryExaminationsForBranch(const AppStore &store, const QString &branchId,
                                                                  const ClinicalListFilter &filter = {});
RecordList<VeterinaryVaccination> veterinaryVaccinationsForBranch(const AppStore &store, const QString &branchId,
                                                                  const ClinicalListFilter &filter = {});
RecordList<VeterinarySurgeryRecord> veterinarySurgeryRecordsForBranch(const AppStore &store, const QString &branchId,
                                                                      const ClinicalListFilter &filter = {});

// Source types of an agenda follow-up.
inline const QString kAgendaSourceExamination = QStringLiteral("examination");
inline const QString kAgendaSourceSurgery = QStringLiteral("surgery");
inline const QString kAgendaSourcePreventive = QStringLiteral("preventive");
// Source types of a clinical reminder in the log.
inline const QString kReminderSourceControl = QStringLiteral("veterinaryControl");
inline const QString kReminderSourcePreventive = QStringLiteral("veterinaryPreventive");

// Sets the visit status of the follow-up's record (an active record of the current branch).
std::optional<QString> updateVeterinaryAgendaVisitStatus(AppStore &store, const QString &sourceId,
                                                         const QString &sourceType, VeterinaryAgendaVisitStatus status);
// The latest sending logged over WhatsApp for the source whose due date falls on the day of `date`.
std::optional<LocalDateTime> lastReminderSentAtForSource(const AppStore &store, const LocalDateTime &date,
                                                         const QString &sourceId, const QString &sourceType);
// Logs a sent clinical reminder at the head of the reminder logs; checks nothing.
void markVeterinaryReminderSent(AppStore &store, const QString &branchId, const QString &customerId,
                                const QString &message, const QString &petProfileId, const LocalDateTime &scheduledAt,
                                const QString &sourceId, const QString &sourceType);
QString buildVeterinaryReminderMessage(const Customer &customer, const QString &detail, const LocalDateTime &dueDate,
                                       const CustomerLinkedProfile &pet, const QString &title);
