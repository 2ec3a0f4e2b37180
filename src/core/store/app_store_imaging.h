#pragma once

// Imaging studies of a pet: adding (with the files attached to the editor's draft), editing and archiving in
// the shape all clinical kinds share (app_store_clinical.h), and attachment entries of a saved study.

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

struct ImagingForm {
    QString staffId{};
    VeterinaryImagingType imagingType = VeterinaryImagingType::radiography;
    QString studyName{};
    LocalDateTime requestedAt{};
    std::optional<LocalDateTime> performedAt{};  // not before requestedAt
    QString bodyRegion{};
    QString projections{};
    QString findings{};
    QString impression{};
    QString notes{};
    // Adding only: the editor's draft id (blank: a new one) and the files attached to the draft.
    QString draftId{};
    std::vector<VeterinaryImagingAttachment> attachments{};
};

std::optional<QString> addVeterinaryImagingRecord(AppStore &store, const Customer &owner,
                                                  const CustomerLinkedProfile &pet, const ImagingForm &form);
// Replaces the fields; the draft id and files of the form are not read, attachments and the creator stay.
std::optional<QString> updateVeterinaryImagingRecord(AppStore &store, VeterinaryImagingRecord &record,
                                                     const Customer &owner, const CustomerLinkedProfile &pet,
                                                     const ImagingForm &form,
                                                     OpenedRecord<VeterinaryImagingRecord> *edit = nullptr);
std::optional<QString> setVeterinaryImagingRecordArchived(AppStore &store, VeterinaryImagingRecord &record,
                                                          bool archived);

// At most 20 files of up to 50 MB each, no digest twice, and none while the record is archived.
std::optional<QString> addVeterinaryImagingAttachment(AppStore &store, VeterinaryImagingRecord &record,
                                                      const VeterinaryImagingAttachment &attachment);
// Whether the record can take one more file (before the user picks one).
std::optional<QString> veterinaryImagingAttachmentRoomRefusal(const VeterinaryImagingRecord &record);
// A file just imported for the record (its managed copy made): added to the saved record as above or, with
// `draft`, to the editor's unsaved record under the file checks alone; a refused one's copy is deleted again.
// Answers the refusal.
std::optional<QString> takeImportedImagingAttachment(AppStore &store, VeterinaryImagingRecord &record,
                                                     const VeterinaryImagingAttachment &imported, bool draft);
// `attachment` must be an element of the record's attachments.
std::optional<QString> removeVeterinaryImagingAttachment(AppStore &store, VeterinaryImagingRecord &record,
                                                         const VeterinaryImagingAttachment &attachment);
// The checks of the removal above without changing anything: a caller that must delete the cloud copy first asks
// this before it does.
std::optional<QString> veterinaryImagingAttachmentRemovalRefusal(const StoreFace &store,
                                                                 const VeterinaryImagingRecord &record,
                                                                 const VeterinaryImagingAttachment &attachment);
