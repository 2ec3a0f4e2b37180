#pragma once

#include <QString>

#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"

// The Turkish names of the clinical enumerations, as screens and documents show them.
QString preventiveCareTypeLabel(VeterinaryPreventiveCareType type);
QString imagingTypeLabel(VeterinaryImagingType type);
QString vitalSourceLabel(VeterinaryVitalSource source);
QString hospitalizationCareTypeLabel(VeterinaryHospitalizationCareType type);
QString surgeryTypeLabel(VeterinarySurgeryType type);
QString surgeryStatusLabel(VeterinarySurgeryStatus status);
QString anesthesiaTypeLabel(VeterinaryAnesthesiaType type);
QString surgeryRecoveryStatusLabel(VeterinarySurgeryRecoveryStatus status);
QString surgeryRecoveryConsciousnessLabel(VeterinarySurgeryRecoveryConsciousness consciousness);
QString surgeryUsedItemTypeLabel(VeterinarySurgeryUsedItemType type);
// A stay's cage as a place line names it: "Kafes 3", or the typed text alone when it already begins with "Kafes";
// empty for a blank one.
QString hospitalizationCageText(const QString &cageNumber);
