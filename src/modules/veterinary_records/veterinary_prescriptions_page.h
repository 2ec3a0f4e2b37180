#pragma once

// The structured prescriptions of a pet: the list, the editor with its medicine lines and the detail page.

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/records/local_date_time.h"
#include "modules/veterinary_records/veterinary_examinations_page.h"

struct VeterinaryPrescription;

class VeterinaryPrescriptionsPage : public ClinicalPage {
public:
    explicit VeterinaryPrescriptionsPage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;

    QLineEdit *searchField() const { return search_; }
    void setShowArchived(bool archived);
    QCoro::Task<> openEditor(std::shared_ptr<VeterinaryPrescription> prescription);
    QCoro::Task<> archive(std::shared_ptr<VeterinaryPrescription> prescription);

private:
    QWidget *card(const std::shared_ptr<VeterinaryPrescription> &prescription, bool manage);

    PatientContext patient_;
    QLineEdit *search_;
    bool showArchived_ = false;
};

// The values a new prescription starts with (the examination editor passes its examination's).
struct PrescriptionStart {
    QString diagnosis{};
    QString examinationId{};
    QString staffId{};
    std::optional<LocalDateTime> prescribedAt{};
};

// The editor for a new prescription (none) or a given one; the saved prescription, or null when left unsaved.
QCoro::Task<std::shared_ptr<VeterinaryPrescription>> openVeterinaryPrescriptionEditorPage(
    QWidget *context, PatientContext patient, PrescriptionStart start,
    std::shared_ptr<VeterinaryPrescription> prescription = nullptr);
// The detail page of one prescription; completes when it is closed.
QCoro::Task<> openVeterinaryPrescriptionDetailPage(QWidget *context, PatientContext patient,
                                                   std::shared_ptr<VeterinaryPrescription> prescription);
