#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "core/export/export_document.h"
#include "core/store/pet_health_timeline.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"

class QLineEdit;

// One pet's whole clinical history newest first, with counts per kind that filter the list, a search and the
// open follow-ups; each entry opens its record. Reads only; rebuilds on every change of what it shows.
class HealthTimelinePage : public ClinicalPage {
public:
    explicit HealthTimelinePage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;

    // None: every kind ("Toplam").
    void selectType(std::optional<HealthEventType> type);
    const std::vector<HealthEvent> &shownEvents() const { return shown_; }
    const std::vector<HealthReminder> &reminders() const { return reminders_; }
    // The pet's health history: the lists of the last build, neither searched nor filtered by kind.
    ExportDocumentData healthHistoryDocument() const;
    void openEvent(const HealthEvent &event);

private:
    QWidget *buildSummary(const std::vector<HealthEvent> &passing);
    QWidget *buildUpcoming();
    QWidget *buildCard(const HealthEvent &event);

    PatientContext patient_;
    QLineEdit *search_;
    std::optional<HealthEventType> selected_;
    PetClinicalLists lists_;
    std::vector<HealthEvent> shown_;
    std::vector<HealthReminder> reminders_;
};

// Shows the pet's health timeline over the window; completes when it is closed.
QCoro::Task<> openHealthTimelinePage(QWidget *context, PatientContext patient);
