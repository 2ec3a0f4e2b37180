#pragma once

// The weight and vital signs of a pet: the page with the latest values, the trends and the history (manual
// measurements beside the readings of hospital care entries), the editor of a manual measurement and the
// detail page of one measurement.

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/records/veterinary_clinical.h"
#include "shared/clinical_page.h"

class VeterinaryVitalsPage : public ClinicalPage {
public:
    explicit VeterinaryVitalsPage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;
    void setShowArchived(bool archived);

private:
    QWidget *historyCard(const std::shared_ptr<VeterinaryVitalRecord> &record);

    PatientContext patient_;
    bool showArchived_ = false;
};

// The editor of a new manual measurement (none) or a given one; true when it was saved.
QCoro::Task<bool> openVeterinaryVitalEditorPage(QWidget *context, PatientContext patient,
                                                std::shared_ptr<VeterinaryVitalRecord> record = nullptr);
// The detail page of one measurement (manual or from a hospital stay); completes when it is closed.
QCoro::Task<> openVeterinaryVitalDetailPage(QWidget *context, PatientContext patient,
                                            std::shared_ptr<VeterinaryVitalRecord> record);
