#pragma once

#include <QString>

#include "core/export/export_document.h"

// How the clinical PDF layout draws a section. Builders choose the look of a section only through its
// title and headers, so these rules are what a builder and the layout agree on.
enum class VeterinarySectionKind {
    compactApproval,  // "Onay / İmza": one labelled value and a signature line under a band
    approval,         // "Onay": two empty signature boxes, no band
    noRows,           // any other section without rows
    fieldValue,       // "Alan" + "Bilgi" / "Değer": label and value rows
    paragraph,        // one header: free paragraphs
    healthTimeline,   // "Tarih", "Tür", "Başlık", "Detay", "Personel / Hekim"
    medicationPlan,   // "İlaç" first, with "Doz", "Sıklık" and "Süre"
    safetyChecklist,  // the surgery's two-pair checklist table
    usedItems,        // the surgery's used drugs and materials table
    record,           // everything else: one card of tiles per row
};

// Trimmed and lower-cased one character for one, whatever the locale ("İlaç" → "ilaç", "I" → "i").
QString normalizedVeterinaryText(const QString &text);

VeterinarySectionKind veterinarySectionKind(const ExportSection &section);

// A record field printed as a labelled block of its own rather than as a tile: a value longer than 180
// characters, or a label that names free text (açıklama, detay, talimat, not, yorum).
bool isLongVeterinaryField(const QString &label, const QString &value);
