#pragma once

// The vaccinations and parasite treatments of a pet: the list with its tracking status, the editor with the
// repeat plans and the detail page.

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/local_date_time.h"
#include "core/records/veterinary_clinical.h"
#include "shared/clinical_page.h"

// Whether the repeat of an application is done, missing, overdue, due soon or planned.
enum class PreventiveTrackingStatus { completed, noPlan, overdue, upcoming, planned };
QString preventiveTrackingStatusText(PreventiveTrackingStatus status);

// The track an application belongs to: a parasite treatment of either kind whatever its product, each vaccine
// and each other application by its name.
QString preventiveTrackKey(const VeterinaryVaccination &record);
// The status on the calendar day `today`, judged against the pet's active records.
PreventiveTrackingStatus preventiveStatus(const VeterinaryVaccination &record,
                                          const std::vector<std::shared_ptr<VeterinaryVaccination>> &active,
                                          const LocalDateTime &today);

// The repeat plan's label of an interval in days ("Manuel tarih" for any interval not offered).
QString repeatPlanLabel(int days);

class VeterinaryVaccinationsPage : public ClinicalPage {
public:
    explicit VeterinaryVaccinationsPage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;

    QLineEdit *searchField() const { return search_; }
    void setShowArchived(bool archived);
    void setCareTypeFilter(std::optional<VeterinaryPreventiveCareType> type);
    void setStatusFilter(std::optional<PreventiveTrackingStatus> status);
    QCoro::Task<> openEditor(std::shared_ptr<VeterinaryVaccination> vaccination);
    void archive(const std::shared_ptr<VeterinaryVaccination> &vaccination);

private:
    QWidget *card(const std::shared_ptr<VeterinaryVaccination> &vaccination, PreventiveTrackingStatus status,
                  bool mayEdit);

    PatientContext patient_;
    QLineEdit *search_;
    bool showArchived_ = false;
    std::optional<VeterinaryPreventiveCareType> careType_;
    std::optional<PreventiveTrackingStatus> status_;
};

// The editor for a new record (none) or a given one; true when it was saved.
QCoro::Task<bool> openVeterinaryVaccinationEditorPage(QWidget *context, PatientContext patient,
                                                      std::shared_ptr<VeterinaryVaccination> vaccination = nullptr);
// The detail page of one record; completes when it is closed.
QCoro::Task<> openVeterinaryVaccinationDetailPage(QWidget *context, PatientContext patient,
                                                  std::shared_ptr<VeterinaryVaccination> vaccination);
