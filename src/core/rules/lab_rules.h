#pragma once

// The rules of laboratory results that need no store: which measurements measure the same thing, the checks of
// a result's structured measurements, whether a result is completed, and how a measured value is shown against
// its reference range.

#include <QString>
#include <vector>

#include "core/records/veterinary_diagnostics.h"

inline constexpr std::size_t kMaxLabMeasurements = 40;

// A name or unit compared without case (language-independent rules) and with white-space runs as one blank.
QString labComparisonText(const QString &text);
// Name and unit compared so: "ALT " in "U/L" and " alt" in "u/l" share the key "alt|u/l".
QString _labMeasurementKey(const VeterinaryLabMeasurement &measurement);
// The measurement with the same id and numbers, its name and unit trimmed.
VeterinaryLabMeasurement _copyVeterinaryLabMeasurement(const VeterinaryLabMeasurement &measurement);
// At most 40; each with a name, a finite value, finite bounds not crossing, and no key twice.
std::optional<QString> _validateVeterinaryLabMeasurements(const std::vector<VeterinaryLabMeasurement> &measurements);

struct LabCompletion {
    bool completed = false;
    QString label;  // "Sonuçlandı" or "Sonuç bekliyor"
};
// Completed once it has a result time, a result text or a measurement.
LabCompletion _labCompletionMeta(const VeterinaryLabResult &result);
// The result time as shown beside that status: the time; "Sonuç bekleniyor" only while the result is waiting;
// "Belirtilmedi" for a result given by its text or measurements without a time.
QString labResultTimeText(const VeterinaryLabResult &result);

// Three decimals at most, trailing zeros dropped, "," as the decimal mark, no grouping: 7.25 → "7,25".
QString _formatLabMeasurementNumber(double value);
// "Düşük", "Yüksek", "Referans yok" or "Referans içinde" (a value on a bound is within).
QString labMeasurementFlag(const VeterinaryLabMeasurement &measurement);
// "3 – 10 mg/dL", "≤ 10", "≥ 3" or "Referans yok".
QString _referenceText(const VeterinaryLabMeasurement &measurement);
// The first measurement of the previous result with the same key, or null.
const VeterinaryLabMeasurement *_matchingLabMeasurement(const VeterinaryLabResult *previous,
                                                        const VeterinaryLabMeasurement &measurement);
// The warning of a lab page whose pet belongs to another branch than the selected one.
QString labBranchMismatchText(const QString &petBranchName, const QString &selectedBranchName);
