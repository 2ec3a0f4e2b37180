#pragma once

// The surgeries of a pet: the list with its queues, the read-only detail page and the editor with the safety
// checklist; and the labels and lookups the surgery pages share.

#include <qcoro/qcorotask.h>

#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "core/records/customer.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/veterinary_labels.h"
#include "shared/clinical_page.h"
#include "shared/clinical_status_badge.h"

class QLineEdit;

ClinicalStatusTone surgeryStatusTone(VeterinarySurgeryStatus status);
// Blank id: `empty`; an id of no member: "Personel kaydı bulunamadı".
QString surgeryStaffName(const StoreFace &store, const QString &staffId,
                         const QString &empty = QStringLiteral("Belirtilmedi"));
// One decimal with a point, a trailing ".0" dropped (38.0 → 38, 38.46 → 38.5).
QString plainDecimal(double value);

// The list's filters, in the order of the page's state; the chips show them in another order.
enum class SurgeryFilter { planned, completed, recovery, cancelled, archived };
bool surgeryInRecoveryQueue(const VeterinarySurgeryRecord &surgery);
bool surgeryInCompletedQueue(const VeterinarySurgeryRecord &surgery);
bool surgeryPassesFilter(const VeterinarySurgeryRecord &surgery, SurgeryFilter filter);
// The lower-cased texts a search looks in.
QString surgerySearchText(const VeterinarySurgeryRecord &surgery);
// The number of records each filter shows, by the filter's place in SurgeryFilter.
std::array<int, 5> surgeryFilterCounts(const std::vector<std::shared_ptr<VeterinarySurgeryRecord>> &records);

class VeterinarySurgeryPage : public ClinicalPage {
public:
    explicit VeterinarySurgeryPage(PatientContext patient, QWidget *parent = nullptr);
    void build() override;

    QLineEdit *searchField() const { return search_; }
    SurgeryFilter filter() const { return filter_; }
    void setFilter(SurgeryFilter filter);
    QCoro::Task<> openEditor(std::shared_ptr<VeterinarySurgeryRecord> surgery);
    void toggleArchive(const std::shared_ptr<VeterinarySurgeryRecord> &surgery);

private:
    QWidget *summary(const std::array<int, 5> &counts);
    QWidget *card(const std::shared_ptr<VeterinarySurgeryRecord> &surgery, bool canEdit);

    PatientContext patient_;
    QLineEdit *search_;
    SurgeryFilter filter_ = SurgeryFilter::planned;
};

// The detail page of one surgery; completes when it is closed.
QCoro::Task<> openVeterinarySurgeryDetailPage(QWidget *context, PatientContext patient,
                                              std::shared_ptr<VeterinarySurgeryRecord> surgery);
// The editor for a new (none) or a given surgery; completes when it is closed.
QCoro::Task<> openVeterinarySurgeryEditorPage(QWidget *context, PatientContext patient,
                                              std::shared_ptr<VeterinarySurgeryRecord> surgery);
