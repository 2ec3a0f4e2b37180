/*
 * Reads typed vital signs into numbers and checks readings against their accepted ranges. The two
 * stages are separate: readTypedVitals refuses only texts that are no usable number, and a value
 * such as 900 for the pulse passes it until vitalReadingsRefusal sees it. A refusal is the text to
 * show, and an empty optional means accepted.
 */
#include "core/rules/vital_rules.h"

#include <climits>
#include <cmath>

#include "core/rules/number_input.h"

namespace {

// Written so that NaN fails it.
bool within(double value, double low, double high) { return value >= low && value <= high; }

// Sets refused on failure but never clears it, so one flag can gather several fields.
std::optional<double> typedDecimal(const QString &text, bool &refused) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const auto value = readTypedNumber(text).value;
    if (!value) refused = true;
    return value;
}

std::optional<int> typedWhole(const QString &text, bool &refused) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const auto value = readTypedNumber(text).value;
    // NaN fails the first comparison, as it equals nothing; infinity passes that one and is
    // stopped by the INT_MAX bound, which also keeps the cast below in range.
    if (!value || *value != std::trunc(*value) || std::fabs(*value) > INT_MAX) {
        refused = true;
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

}  // namespace

std::optional<QString> vitalReadingsRefusal(const VitalReadings &r) {
    if (r.temperatureC && !within(*r.temperatureC, 25, 45))
        return QStringLiteral("Vücut sıcaklığı 25-45 °C aralığında olmalı.");
    if (r.heartRateBpm && !within(*r.heartRateBpm, 10, 400))
        return QStringLiteral("Nabız 10-400 atım/dk aralığında olmalı.");
    if (r.respiratoryRateBpm && !within(*r.respiratoryRateBpm, 1, 200))
        return QStringLiteral("Solunum 1-200/dk aralığında olmalı.");
    // The shared range test would let 0 through, hence the extra condition.
    if (r.weightKg && !(within(*r.weightKg, 0, 500) && *r.weightKg > 0))
        return QStringLiteral("Kilo 0-500 kg aralığında olmalı.");
    return std::nullopt;
}

std::optional<QString> vitalMeasurementRefusal(const LocalDateTime &recordedAt, const LocalDateTime &now,
                                               const VitalReadings &readings) {
    // Exactly 300 seconds ahead still passes.
    if (now.addMicros(kVitalFutureToleranceSeconds * 1000000) < recordedAt)
        return QStringLiteral("Ölçüm zamanı gelecekte olamaz.");
    if (!readings.any()) return QStringLiteral("En az bir ölçüm değeri girin.");
    return vitalReadingsRefusal(readings);
}

TypedVitalsResult readTypedVitals(const TypedVitals &typed) {
    bool refused = false;
    TypedVitalsResult result;
    // Must run right after each read: refused stays true, so the first field noted is the one that
    // raised it.
    const auto note = [&](VitalField field) {
        if (refused && !result.refusedField) result.refusedField = field;
    };
    result.readings.weightKg = typedDecimal(typed.weightKg, refused);
    note(VitalField::weight);
    result.readings.temperatureC = typedDecimal(typed.temperatureC, refused);
    note(VitalField::temperature);
    result.readings.heartRateBpm = typedWhole(typed.heartRateBpm, refused);
    note(VitalField::heartRate);
    result.readings.respiratoryRateBpm = typedWhole(typed.respiratoryRateBpm, refused);
    note(VitalField::respiratoryRate);
    if (refused) result.refusal = kVitalNotANumberText;
    return result;
}

std::optional<QString> petWeightRefusal(const QString &text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const TypedNumber typed = readTypedNumber(text);
    if (!typed.value) return QStringLiteral("Kilo için geçerli bir sayı girin (örn. 7,50).");
    // The other readings stay unset and are skipped.
    return vitalReadingsRefusal({.weightKg = typed.value});
}
