#pragma once

// Laboratory results of a pet: adding, editing and archiving in the shape all clinical kinds share
// (app_store_clinical.h), their attachment entries, and the earlier result the pages compare one with.

#include <QString>
#include <optional>
#include <vector>

#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"
#include "core/records/veterinary_diagnostics.h"

class AppStore;
class StoreFace;
struct Customer;
struct CustomerLinkedProfile;

struct LabResultForm {
    QString staffId{};
    QString testName{};
    LocalDateTime requestedAt{};
    std::optional<LocalDateTime> resultAt{};
    QString sampleType{};
    QString laboratoryName{};
    QString resultText{};
    QString referenceText{};
    QString interpretation{};
    QString notes{};
    // The editor's list; the store keeps trimmed copies.
    std::vector<VeterinaryLabMeasurement> measurements{};
};

std::optional<QString> addVeterinaryLabResult(AppStore &store, const Customer &owner, const CustomerLinkedProfile &pet,
                                              const LabResultForm &form);
// Replaces the fields and all measurements; attachments, the archive flag and the creator stay.
std::optional<QString> updateVeterinaryLabResult(AppStore &store, VeterinaryLabResult &result, const Customer &owner,
                                                 const CustomerLinkedProfile &pet, const LabResultForm &form,
                                                 OpenedRecord<VeterinaryLabResult> *edit = nullptr);
std::optional<QString> setVeterinaryLabResultArchived(AppStore &store, VeterinaryLabResult &result, bool archived);

// At most 12 files of up to 25 MB each, no digest twice, and none while the result is archived.
std::optional<QString> addVeterinaryLabAttachment(AppStore &store, VeterinaryLabResult &result,
                                                  const VeterinaryLabAttachment &attachment);
// A file just imported for the result (its managed copy made), added as above; a refused one's copy is deleted
// again. Answers the refusal.
std::optional<QString> takeImportedLabAttachment(AppStore &store, VeterinaryLabResult &result,
                                                 const VeterinaryLabAttachment &imported);
// `attachment` must be an element of the result's attachments.
std::optional<QString> removeVeterinaryLabAttachment(AppStore &store, VeterinaryLabResult &result,
                                                     const VeterinaryLabAttachment &attachment);
// The checks of the removal above without changing anything: a caller that must delete the cloud copy first asks
// this before it does.
std::optional<QString> veterinaryLabAttachmentRemovalRefusal(const StoreFace &store, const VeterinaryLabResult &result,
                                                             const VeterinaryLabAttachment &attachment);

// The latest active result of the same pet, branch and test (name compared without case and extra blanks), seen
// by the user, timed strictly before this one (result time, else request time) and sharing a measurement key
// with it; none for a result without measurements or not listed.
std::shared_ptr<VeterinaryLabResult> previousComparableVeterinaryLabResult(const StoreFace &store,
                                                                           const VeterinaryLabResult &result);
