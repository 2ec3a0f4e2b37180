#pragma once

// Vital measurements of a pet: manual records added, edited and archived in the shape all clinical kinds share
// (app_store_clinical.h), and the pet's vital history, which adds the readings of its hospital care entries.
// The store decides a manual record's staff member: a "Personel" user's own, else none.

#include <QString>
#include <optional>

#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/store_face.h"

struct Customer;
struct CustomerLinkedProfile;

struct VitalForm {
    LocalDateTime recordedAt{};
    std::optional<double> temperatureC{};
    std::optional<int> heartRateBpm{};
    std::optional<int> respiratoryRateBpm{};
    std::optional<double> weightKg{};
    QString notes{};
};

std::optional<QString> addVeterinaryVitalRecord(AppStore &store, const Customer &owner,
                                                const CustomerLinkedProfile &pet, const VitalForm &form);
// Only manual records; a missing reading clears the stored one, and the staff member becomes the editor's.
std::optional<QString> updateVeterinaryVitalRecord(AppStore &store, VeterinaryVitalRecord &record,
                                                   const Customer &owner, const CustomerLinkedProfile &pet,
                                                   const VitalForm &form,
                                                   OpenedRecord<VeterinaryVitalRecord> *edit = nullptr);
std::optional<QString> setVeterinaryVitalRecordArchived(AppStore &store, VeterinaryVitalRecord &record, bool archived);

// The pet's active manual records and, made afresh from the care entries with a reading of its active stays, the
// hospital ones ("hospitalization-vital-" and the entry's id; never stored), latest first. Empty for an owner
// who is not of the current branch or whose branch the user may not access.
RecordList<VeterinaryVitalRecord> veterinaryVitalHistoryForPet(const StoreFace &store, const Customer &owner,
                                                               const CustomerLinkedProfile &pet);

// The staff member of a manual record the signed-in user writes: his linked member when his role is "Personel".
QString _effectiveVeterinaryVitalStaffId(const StoreFace &store);
// The clinical staff check, refusing a member the user may not work for with "Bu personel için <action> yetkiniz
// yok.".
std::optional<QString> _validateVeterinaryVitalStaff(const StoreFace &store, const QString &staffId,
                                                     const QString &action);
