#pragma once

// The Turkish names of the clinical record kinds' choices, as lists and documents show them.

#include <QString>

#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"

// "Aşı", "İç parazit", "Dış parazit", "Diğer koruyucu uygulama".
QString preventiveCareTypeLabel(VeterinaryPreventiveCareType type);
// "Röntgen", "Ultrason", "BT / CT", "MR / MRI", "Endoskopi", "Diğer".
QString imagingTypeLabel(VeterinaryImagingType type);
// "Yumuşak doku", "Ortopedi", "Diş / ağız", "Üreme / kısırlaştırma", "Göz", "Acil cerrahi", "Diğer".
QString surgeryTypeLabel(VeterinarySurgeryType type);
// "Anestezi yok", "Sedasyon", "Lokal anestezi", "Genel anestezi", "Diğer".
QString anesthesiaTypeLabel(VeterinaryAnesthesiaType type);
// "Planlı", "Tamamlandı", "İptal".
QString surgeryStatusLabel(VeterinarySurgeryStatus status);
