#pragma once

// The readings of a vital measurement (a manual record or a hospital care entry): their accepted ranges, the
// checks of a measurement, and how the typed texts of a vital editor are read.

#include <QString>
#include <optional>

#include "core/records/local_date_time.h"

struct VitalReadings {
    std::optional<double> temperatureC{};
    std::optional<int> heartRateBpm{};
    std::optional<int> respiratoryRateBpm{};
    std::optional<double> weightKg{};

    bool any() const {
        return temperatureC.has_value() || heartRateBpm.has_value() || respiratoryRateBpm.has_value() ||
               weightKg.has_value();
    }
};

// The first reading outside its range, in the order temperature, pulse, respiration, weight; bounds are
// included except a weight of 0. A value that is not a number lies outside every range.
std::optional<QString> vitalReadingsRefusal(const VitalReadings &readings);

// A measurement may be dated at most this far ahead of now (clocks of two devices differ a little).
inline constexpr std::int64_t kVitalFutureToleranceSeconds = 300;
// The checks of a measurement: not dated in the future, at least one reading, every reading in its range.
std::optional<QString> vitalMeasurementRefusal(const LocalDateTime &recordedAt, const LocalDateTime &now,
                                               const VitalReadings &readings);

inline const QString kVitalNotANumberText = QStringLiteral("Ölçüm değerlerinden biri geçerli sayı değil.");

// The texts typed in a vital editor. A blank text gives no reading; weight and temperature take "," or "." as
// the decimal mark; pulse and respiration take whole numbers only, so "7,5" there is refused rather than read
// as 75. Answers the readings, or kVitalNotANumberText when a filled text is no number.
struct TypedVitals {
    QString weightKg{};
    QString temperatureC{};
    QString heartRateBpm{};
    QString respiratoryRateBpm{};
};
enum class VitalField { weight, temperature, heartRate, respiratoryRate };
struct TypedVitalsResult {
    VitalReadings readings;
    std::optional<QString> refusal;
    // The first refused field, in the order of TypedVitals: the editor marks it.
    std::optional<VitalField> refusedField;
};
TypedVitalsResult readTypedVitals(const TypedVitals &typed);

// The weight typed on a pet's card: blank is none; otherwise read as every typed number is and kept in the
// range of a measured weight. Answers the refusal, or none when it may be saved.
std::optional<QString> petWeightRefusal(const QString &text);
