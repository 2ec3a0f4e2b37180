#pragma once

// The imaging studies of a pet: the list, the detail page with the attached files and the editor, whose new
// study holds its files on a draft until it is saved.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <memory>
#include <optional>

#include "core/records/record_edit.h"
#include "core/records/veterinary_diagnostics.h"
#include "shared/clinical_page.h"

class ImagingAttachmentsSection;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The pet's list of studies.
QCoro::Task<> openVeterinaryImagingPage(QWidget *context, PatientContext patient);
// The detail page of one study; completes when it is closed.
QCoro::Task<> openVeterinaryImagingDetailPage(QWidget *context, PatientContext patient,
                                              std::shared_ptr<VeterinaryImagingRecord> record);
// The editor of a new study (none) or of a given one; true when it was saved. Leaving a new study unsaved
// deletes the files attached to its draft.
QCoro::Task<bool> openVeterinaryImagingEditorPage(QWidget *context, PatientContext patient,
                                                  std::shared_ptr<VeterinaryImagingRecord> record = nullptr);

class VeterinaryImagingPage : public ClinicalPage {
public:
    explicit VeterinaryImagingPage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;

    QLineEdit *searchField() const { return search_; }
    void setShowArchived(bool archived);

private:
    QWidget *card(const std::shared_ptr<VeterinaryImagingRecord> &record, bool manage);
    void setArchived(const std::shared_ptr<VeterinaryImagingRecord> &record, bool archived);

    PatientContext patient_;
    QLineEdit *search_;
    bool showArchived_ = false;
};

class VeterinaryImagingEditorPage : public ClinicalPage {
public:
    VeterinaryImagingEditorPage(PatientContext patient, std::shared_ptr<VeterinaryImagingRecord> record);
    void build() override;
    QCoro::Task<> save();

    // The unsaved record that lends its id to the files of a new study (none when editing).
    const std::shared_ptr<VeterinaryImagingRecord> &draft() const { return draft_; }
    bool saved() const { return saved_; }

private:
    QCoro::Task<> pickDate(bool performed);

    PatientContext patient_;
    std::shared_ptr<VeterinaryImagingRecord> record_;
    std::optional<OpenedRecord<VeterinaryImagingRecord>> opened_;
    std::shared_ptr<VeterinaryImagingRecord> draft_;
    VeterinaryImagingType type_;
    LocalDateTime requestedAt_;
    std::optional<LocalDateTime> performedAt_;
    QString staffId_;
    QLineEdit *studyName_;
    QLineEdit *bodyRegion_;
    QLineEdit *projections_;
    QPlainTextEdit *findings_;
    QPlainTextEdit *impression_;
    QPlainTextEdit *notes_;
    QPointer<ImagingAttachmentsSection> attachments_;
    std::optional<QString> errorText_;
    bool saved_ = false;
};

// Deletes the files of a draft that was never saved (failures are left as they are) and empties its list.
void discardImagingDraftFiles(VeterinaryImagingRecord &draft);
