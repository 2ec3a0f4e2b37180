#pragma once

// Hospital stays of a pet: admitting, editing the admission, the care log with its optional vitals, the
// discharge, archiving and restoring, and the stays of a branch as the pages read them. A pet has at most one
// ongoing stay in a branch.

#include <QString>
#include <optional>

#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/store_face.h"

struct HospitalizationForm {
    QString staffId{};  // blank: none, or the signed-in "Personel" user's own staff member
    LocalDateTime admittedAt{};
    QString admissionReason{};
    QString ward{};
    QString cageNumber{};
    QString diagnosis{};
    QString carePlan{};
    QString dietPlan{};
    QString notes{};
};

struct HospitalizationCareForm {
    LocalDateTime recordedAt{};
    VeterinaryHospitalizationCareType type = VeterinaryHospitalizationCareType::clinicalNote;
    QString note{};
    QString staffId{};
    std::optional<double> temperatureC{};
    std::optional<int> heartRateBpm{};
    std::optional<int> respiratoryRateBpm{};
    std::optional<double> weightKg{};
};

// The staff id a stay, care entry or surgery stores: the given one trimmed, else the signed-in "Personel"
// user's linked staff member, else none.
QString _effectiveVeterinaryHospitalizationStaffId(const StoreFace &store, const QString &staffId);

// The refusal of a new stay while the pet still lies in the clinic.
inline const QString kOngoingStayText = QStringLiteral("Bu hasta için devam eden bir yatış kaydı var.");
std::optional<QString> addVeterinaryHospitalization(AppStore &store, const Customer &owner,
                                                    const CustomerLinkedProfile &pet, const HospitalizationForm &form);
// Replaces the admission data; status, discharge, care log and archive flag stay. A discharged stay may be edited.
std::optional<QString> updateVeterinaryHospitalization(AppStore &store, VeterinaryHospitalization &stay,
                                                       const Customer &owner, const CustomerLinkedProfile &pet,
                                                       const HospitalizationForm &form,
                                                       OpenedRecord<VeterinaryHospitalization> *edit = nullptr);
// Only while the stay is ongoing; the log stays newest first.
std::optional<QString> addVeterinaryHospitalizationCareEntry(AppStore &store, VeterinaryHospitalization &stay,
                                                             const HospitalizationCareForm &form);
std::optional<QString> dischargeVeterinaryHospitalization(AppStore &store, VeterinaryHospitalization &stay,
                                                          const LocalDateTime &dischargedAt,
                                                          const QString &dischargeSummary);
// An ongoing stay cannot be archived; restoring is always allowed.
std::optional<QString> setVeterinaryHospitalizationArchived(AppStore &store, VeterinaryHospitalization &stay,
                                                            bool archived);
