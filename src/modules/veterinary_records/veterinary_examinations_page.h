#pragma once

// The examinations of a pet: the list, the editor (with the control visit mode and "Kaydet + Reçete") and the
// detail page with its sales ticket.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/records/customer.h"
#include "shared/clinical_page.h"

class QLineEdit;
struct VeterinaryExamination;

class VeterinaryExaminationsPage : public ClinicalPage {
public:
    explicit VeterinaryExaminationsPage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;

    QLineEdit *searchField() const { return search_; }
    void setShowArchived(bool archived);
    QCoro::Task<> openEditor(std::shared_ptr<VeterinaryExamination> examination);
    QCoro::Task<> archive(std::shared_ptr<VeterinaryExamination> examination);

private:
    QWidget *card(const std::shared_ptr<VeterinaryExamination> &examination, bool manage);

    PatientContext patient_;
    QLineEdit *search_;
    bool showArchived_ = false;
    // The pet's examinations as the store lists them and their search texts (made at the first search): kept
    // for the keystrokes of the search while the store does not change.
    std::vector<std::shared_ptr<VeterinaryExamination>> examinations_;
    std::vector<QString> searchTexts_;
    bool listed_ = false;
    bool keystroke_ = false;
};

// The detail page of one examination; completes when it is closed.
QCoro::Task<> openVeterinaryExaminationDetailPage(QWidget *context, PatientContext patient,
                                                  std::shared_ptr<VeterinaryExamination> examination);
// The editor for a new (none) or a given examination; true when it saved.
QCoro::Task<bool> openVeterinaryExaminationEditorPage(QWidget *context, PatientContext patient,
                                                      std::shared_ptr<VeterinaryExamination> examination);
// A new control examination of an earlier examination or surgery ("examination" or "surgery"), starting with
// the complaint given; `onOpenSource` opens the record followed up. True when it saved.
QCoro::Task<bool> openVeterinaryFollowUpExaminationEditorPage(QWidget *context, PatientContext patient,
                                                              QString followUpSourceId, QString followUpSourceType,
                                                              QString initialComplaint,
                                                              std::function<QCoro::Task<>()> onOpenSource = {});
// The 17 diagnosis categories offered, in order.
const QStringList &examinationDiagnosisCategories();
