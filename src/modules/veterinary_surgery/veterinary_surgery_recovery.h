#pragma once

// After the operation: recovery tracking, its quick actions on the list, discharge home, and the read-only
// pieces of the other surgery pages. Every change is one update of the whole surgery record.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/veterinary_surgery.h"
#include "shared/clinical_page.h"

bool hasSurgeryRecoveryData(const VeterinarySurgeryRecord &surgery);

// The button that starts or continues the post-operative work, labelled by the recovery status.
QWidget *surgeryPostopAction(int windowWidth, const VeterinarySurgeryRecord &surgery, std::function<void()> press);
QWidget *surgeryRecoveryDetail(const VeterinarySurgeryRecord &surgery);
QWidget *surgeryRecoveryEditorSummary(VeterinarySurgeryStatus status, VeterinarySurgeryRecoveryStatus recovery,
                                      const std::vector<VeterinarySurgeryRecoveryEntry> &entries,
                                      const std::optional<LocalDateTime> &followUpAt, bool instructionsGiven);
// On a card of the list's recovery filter.
QWidget *surgeryRecoveryQueuePanel(const VeterinarySurgeryRecord &surgery, bool canEdit, std::function<void()> onAdd,
                                   std::function<void(VeterinarySurgeryRecoveryStatus)> onStatus,
                                   std::function<void()> onDischarge);

// Opens the tracking page or the discharge editor by the recovery status and saves what comes back; the
// results show as snack bars on `context`.
QCoro::Task<> openSurgeryPostopWorkflow(QWidget *context, PatientContext patient,
                                        std::shared_ptr<VeterinarySurgeryRecord> surgery);
// A completed surgery not started yet goes to `recovering`; true when it did.
bool startSurgeryRecovery(QWidget *context, PatientContext patient, VeterinarySurgeryRecord &surgery);
void setSurgeryRecoveryStatus(QWidget *context, PatientContext patient, VeterinarySurgeryRecord &surgery,
                              VeterinarySurgeryRecoveryStatus status);
QCoro::Task<> addSurgeryRecoveryEntry(QWidget *context, PatientContext patient,
                                      std::shared_ptr<VeterinarySurgeryRecord> surgery);
