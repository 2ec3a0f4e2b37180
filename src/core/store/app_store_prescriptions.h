#pragma once

// Prescriptions of a pet: adding, editing and archiving, in the shape all clinical kinds share
// (app_store_clinical.h). A prescription names its clinician and holds at least one medicine line; it may be
// tied to an active examination of the same pet.

#include <QString>
#include <optional>
#include <vector>

#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"
#include "core/records/veterinary_clinical.h"

class AppStore;
struct Customer;
struct CustomerLinkedProfile;

struct PrescriptionForm {
    QString staffId{};        // required: the prescribing clinician
    QString examinationId{};  // blank: an independent prescription
    LocalDateTime prescribedAt{};
    QString diagnosis{};
    QString notes{};
    // The editor's rows; the store keeps copies. A row without an id gets a new one.
    std::vector<VeterinaryPrescriptionItem> items{};
};

std::optional<QString> addVeterinaryPrescription(AppStore &store, const Customer &owner,
                                                 const CustomerLinkedProfile &pet, const PrescriptionForm &form);
// Replaces every field but the creator's and all medicine lines, in the form's order; a blank examination id
// unlinks.
std::optional<QString> updateVeterinaryPrescription(AppStore &store, VeterinaryPrescription &prescription,
                                                    const Customer &owner, const CustomerLinkedProfile &pet,
                                                    const PrescriptionForm &form,
                                                    OpenedRecord<VeterinaryPrescription> *edit = nullptr);
std::optional<QString> setVeterinaryPrescriptionArchived(AppStore &store, VeterinaryPrescription &prescription,
                                                         bool archived);
// At least one line, each with a medicine name ("3. ilaç satırında …" for the third).
std::optional<QString> _validateVeterinaryPrescriptionItems(const std::vector<VeterinaryPrescriptionItem> &items);
