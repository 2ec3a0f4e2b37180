#pragma once

// The hospital stays of a pet: the list with its three filters, the detail page with the care log, the admission
// editor, and the care entry and discharge pages.

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>

#include "shared/clinical_page.h"

class QLineEdit;
struct VeterinaryHospitalization;

enum class HospitalizationFilter { active, discharged, archived };

class VeterinaryHospitalizationsPage : public ClinicalPage {
public:
    explicit VeterinaryHospitalizationsPage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;

    QLineEdit *searchField() const { return search_; }
    HospitalizationFilter filter() const { return filter_; }
    void setFilter(HospitalizationFilter filter);
    // The owner's branch is the one selected in the shell.
    bool branchMatchesSelection() const { return patient_.branchMatches(); }
    QCoro::Task<> openEditor(std::shared_ptr<VeterinaryHospitalization> item);
    QCoro::Task<> openDischarge(std::shared_ptr<VeterinaryHospitalization> stay);
    QCoro::Task<> openDetails(std::shared_ptr<VeterinaryHospitalization> stay);
    void toggleArchive(const std::shared_ptr<VeterinaryHospitalization> &stay);

private:
    QWidget *summaryRow(int active, int discharged, int archived, const QString &addRefusal);
    QWidget *card(const std::shared_ptr<VeterinaryHospitalization> &stay, bool manage);

    PatientContext patient_;
    QLineEdit *search_;
    HospitalizationFilter filter_ = HospitalizationFilter::active;
};

// The detail page of one stay; completes when it is closed.
QCoro::Task<> openVeterinaryHospitalizationDetailPage(QWidget *context, PatientContext patient,
                                                      std::shared_ptr<VeterinaryHospitalization> stay);
// The admission editor: a new stay (none) or the admission data of the given one.
QCoro::Task<> openVeterinaryHospitalizationEditorPage(QWidget *context, PatientContext patient,
                                                      std::shared_ptr<VeterinaryHospitalization> stay);
// One timestamped care entry of an ongoing stay.
QCoro::Task<> openVeterinaryHospitalizationCareEntryPage(QWidget *context, AppStore &store,
                                                         std::shared_ptr<VeterinaryHospitalization> stay,
                                                         QString petName);
// The discharge of an ongoing stay.
QCoro::Task<> openVeterinaryHospitalizationDischargePage(QWidget *context, AppStore &store,
                                                         std::shared_ptr<VeterinaryHospitalization> stay,
                                                         QString petName);

// A reading with at most two decimals, trailing zeros dropped and a decimal comma: 38.5 → "38,5", 40 → "40".
QString compactReading(double value);
