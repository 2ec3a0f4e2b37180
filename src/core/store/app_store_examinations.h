#pragma once

// Examinations of a pet: adding (with the check of the earlier record a control visit follows up), editing,
// archiving and restoring, in the shape all clinical kinds share (app_store_clinical.h).

#include <QString>
#include <memory>
#include <optional>

#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"
#include "core/records/veterinary_clinical.h"

class AppStore;
class StoreFace;
struct Customer;
struct CustomerLinkedProfile;
struct VeterinaryExamination;
struct SalesTicket;
struct ServiceItem;

struct ExaminationForm {
    QString staffId{};
    LocalDateTime examinedAt{};
    QString complaint{};
    QString anamnesis{};
    QString findings{};
    QString diagnosisCategory{};
    QString diagnosis{};
    QString treatment{};
    QString prescription{};
    QString notes{};
    std::optional<LocalDateTime> controlAt{};
    // The record a control visit follows up ("examination" or "surgery" and its id); both blank for none.
    // Set when adding only: an update keeps the link.
    QString followUpSourceType{};
    QString followUpSourceId{};
};

// Appends a new examination of the pet in the current branch; texts are stored trimmed.
std::optional<QString> addVeterinaryExamination(AppStore &store, const Customer &owner,
                                                const CustomerLinkedProfile &pet, const ExaminationForm &form);
// Replaces the staff member, the times and the texts; the follow-up link, the visit status, the archive flag and
// the creator fields stay. An archived examination may be edited.
std::optional<QString> updateVeterinaryExamination(AppStore &store, VeterinaryExamination &examination,
                                                   const Customer &owner, const CustomerLinkedProfile &pet,
                                                   const ExaminationForm &form,
                                                   OpenedRecord<VeterinaryExamination> *edit = nullptr);
std::optional<QString> setVeterinaryExaminationArchived(AppStore &store, VeterinaryExamination &examination,
                                                        bool archived);
// The record a new control examination follows up: an examination or a surgery of this owner and pet in the
// current branch (an archived one counts), not yet followed up by another examination.
std::optional<QString> _validateVeterinaryFollowUpSource(const StoreFace &store, const Customer &owner,
                                                         const CustomerLinkedProfile &pet, const QString &sourceType,
                                                         const QString &sourceId);

// The live ticket (neither cancelled nor deleted, paid or not) of the examination's branch and owner with a line
// billed from the examination, newest first; none once that ticket is cancelled or deleted.
std::shared_ptr<SalesTicket> veterinaryExaminationTicketFor(const StoreFace &store,
                                                            const VeterinaryExamination &examination);
// Bills the examination once: a new ticket at the head of the list with one line of the service at the owner's
// price, naming the examination. The caller finds the ticket with veterinaryExaminationTicketFor.
std::optional<QString> addVeterinaryExaminationToTicket(AppStore &store, const Customer &owner,
                                                        const VeterinaryExamination &examination,
                                                        const CustomerLinkedProfile &pet, const ServiceItem &service);
