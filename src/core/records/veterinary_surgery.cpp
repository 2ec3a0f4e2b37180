/*
 * Settles surgeries and hospital stays once their fields are read, and tells which nested entries
 * hold enough to keep. The entry types' keepAfterRead calls the content tests here, while the two
 * afterRead methods first bring the optional times into line with the status and then sort the
 * entry lists by time.
 */
#include "core/records/veterinary_surgery.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

template <class Entry>
void sortOldestFirst(std::vector<Entry> &entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.recordedAt < b.recordedAt; });
}

}  // namespace

bool VeterinaryAnesthesiaMonitoringEntry::hasClinicalValue() const {
    // The optionals are tested for presence, not value, so a reading of 0 counts.
    return heartRateBpm || respiratoryRateBpm || spo2Percent || temperatureC || systolicBloodPressure ||
           diastolicBloodPressure || meanArterialPressure || etco2MmHg || !notes.trimmed().isEmpty();
}

bool VeterinarySurgeryRecoveryEntry::hasClinicalValue() const {
    return painScore || temperatureC || heartRateBpm || respiratoryRateBpm || !notes.trimmed().isEmpty();
}

bool VeterinarySurgeryUsedItem::hasContent() const {
    return !name.trimmed().isEmpty() && quantity > 0 && !unit.trimmed().isEmpty();
}

QString VeterinarySurgeryUsedItem::quantityText() const {
    static const QRegularExpression kTrailingZeros(QStringLiteral("\\.?0+$"));
    // Three fixed decimals guarantee a point, which shields the zeros of whole numbers: "10.000"
    // loses ".000" and gives "10", "2.500" gives "2.5", and "0.125" has no match.
    QString number = QString::number(quantity, 'f', 3);
    const QRegularExpressionMatch match = kTrailingZeros.match(number);
    if (match.hasMatch()) number.truncate(match.capturedStart());
    // The Turkish decimal comma: "2.5" would read as another amount on a Turkish screen.
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return (number + QLatin1Char(' ') + unit.trimmed()).trimmed();
}

int VeterinarySurgeryRecord::safetyChecklistCompletedCount() const {
    const bool flags[] = {patientIdentityVerified, procedureSiteVerified, fastingVerified,  ownerConsentConfirmed,
                          allergyRiskReviewed,     preopTestsReviewed,    ivFluidPlanReady, equipmentSterilityReady};
    return static_cast<int>(std::count(std::begin(flags), std::end(flags), true));
}

void VeterinarySurgeryRecord::afterRead(recordjson::ReadContext &) {
    // A planned or cancelled surgery loses a stored performance time; a completed one without it
    // takes the scheduled time.
    if (status != VeterinarySurgeryStatus::completed)
        performedAt.reset();
    else if (!performedAt)
        performedAt = scheduledAt;
    // The sort is stable, so entries sharing a time, such as those given the same fallback, keep
    // their stored order.
    sortOldestFirst(anesthesiaMonitoringEntries);
    sortOldestFirst(recoveryEntries);
}

void VeterinaryHospitalization::afterRead(recordjson::ReadContext &) {
    // A discharge without a time falls back to the admission time, giving a stay of zero length.
    if (status == VeterinaryHospitalizationStatus::discharged && !dischargedAt) dischargedAt = admittedAt;
    if (status == VeterinaryHospitalizationStatus::admitted) dischargedAt.reset();
    std::stable_sort(careEntries.begin(), careEntries.end(),
                     [](const VeterinaryHospitalizationCareEntry &a, const VeterinaryHospitalizationCareEntry &b) {
                         return a.recordedAt > b.recordedAt;
                     });
}
