#pragma once

// Vaccinations and parasite treatments of a pet: adding, editing and archiving, in the shape all clinical kinds
// share (app_store_clinical.h). The next date and the repeat interval are the editor's to agree; the store
// keeps what it is given.

#include <QString>
#include <optional>

#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"
#include "core/records/veterinary_clinical.h"

class AppStore;
struct Customer;
struct CustomerLinkedProfile;

struct VaccinationForm {
    QString staffId{};
    VeterinaryPreventiveCareType careType = VeterinaryPreventiveCareType::vaccine;
    QString vaccineName{};
    LocalDateTime appliedAt{};
    std::optional<LocalDateTime> nextDueAt{};
    int repeatIntervalDays = 0;  // a negative number is stored as 0
    QString lotNumber{};
    QString manufacturer{};
    QString notes{};
};

std::optional<QString> addVeterinaryVaccination(AppStore &store, const Customer &owner,
                                                const CustomerLinkedProfile &pet, const VaccinationForm &form);
// The visit status, the archive flag and the creator stay; an archived record may be edited.
std::optional<QString> updateVeterinaryVaccination(AppStore &store, VeterinaryVaccination &vaccination,
                                                   const Customer &owner, const CustomerLinkedProfile &pet,
                                                   const VaccinationForm &form,
                                                   OpenedRecord<VeterinaryVaccination> *edit = nullptr);
std::optional<QString> setVeterinaryVaccinationArchived(AppStore &store, VeterinaryVaccination &vaccination,
                                                        bool archived);
