#pragma once

// The anaesthesia readings of a surgery: the editor's section, the detail page's view and the page that edits
// one reading.

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/records/veterinary_surgery.h"
#include "shared/clinical_page.h"

QString monitoringInt(const std::optional<int> &value, const QString &suffix = {});
QString monitoringDouble(const std::optional<double> &value);
QString monitoringBloodPressure(const VeterinaryAnesthesiaMonitoringEntry &entry);

QWidget *surgeryMonitoringSection(bool canEdit, VeterinaryAnesthesiaType type,
                                  const std::vector<VeterinaryAnesthesiaMonitoringEntry> &entries,
                                  std::function<void()> onAdd,
                                  std::function<void(const VeterinaryAnesthesiaMonitoringEntry &)> onEdit,
                                  std::function<void(const VeterinaryAnesthesiaMonitoringEntry &)> onDelete);
QWidget *surgeryMonitoringDetail(const std::vector<VeterinaryAnesthesiaMonitoringEntry> &entries);

// A new reading (none given) starting at `initialTime`, or the given one; none when left without saving.
QCoro::Task<std::optional<VeterinaryAnesthesiaMonitoringEntry>> openSurgeryMonitoringEntryPage(
    QWidget *context, PatientContext patient, QString operationLabel, VeterinaryAnesthesiaType type,
    LocalDateTime initialTime, std::optional<VeterinaryAnesthesiaMonitoringEntry> entry);
