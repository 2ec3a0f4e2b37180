#pragma once

// Pure rules of surgeries and hospital stays: the readings' limits, the used items' own fields, the recovery
// and discharge times, and which used items move stock or ticket lines when a surgery is saved again.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/records/local_date_time.h"
#include "core/records/veterinary_surgery.h"

// Bounds included; a value that is not a number lies outside every range.
constexpr bool valueWithin(double value, double low, double high) { return value >= low && value <= high; }

// The optional vitals of a care entry, checked as temperature, heart rate, respiratory rate, weight.
std::optional<QString> hospitalizationCareVitalsRefusal(const std::optional<double> &temperatureC,
                                                        const std::optional<int> &heartRateBpm,
                                                        const std::optional<int> &respiratoryRateBpm,
                                                        const std::optional<double> &weightKg);

std::optional<QString> _validateVeterinaryAnesthesiaMonitoring(
    VeterinaryAnesthesiaType type, const std::vector<VeterinaryAnesthesiaMonitoringEntry> &entries);
std::optional<QString> _validateVeterinarySurgeryUsedItems(const std::vector<VeterinarySurgeryUsedItem> &items);
// `entries` oldest first; `surgeryDate` is the performed time, else the planned one.
std::optional<QString> _validateVeterinarySurgeryRecovery(const std::optional<LocalDateTime> &dischargedAt,
                                                          const std::vector<VeterinarySurgeryRecoveryEntry> &entries,
                                                          const std::optional<LocalDateTime> &followUpAt,
                                                          VeterinarySurgeryRecoveryStatus status,
                                                          const LocalDateTime &surgeryDate);

// Quantities below this apart are the same; a net stock change below it moves nothing.
inline constexpr double kSurgeryQuantityTolerance = 0.000001;

// Two versions of a used item that bill and deduct alike (name, type, unit, route, lot and notes aside).
bool _veterinarySurgeryIntegrationEqual(const VeterinarySurgeryUsedItem &a, const VeterinarySurgeryUsedItem &b);

// Net stock change per trimmed stock item id, in the order the ids are first met: the earlier deducted
// quantities given back (positive), the new ones taken (negative).
std::vector<std::pair<QString, double>> surgeryStockChanges(const std::vector<VeterinarySurgeryUsedItem> &earlier,
                                                            const std::vector<VeterinarySurgeryUsedItem> &current);

// The item ids of the earlier items followed by those of new items not among them, each with its earlier
// and new version (null for none).
struct UsedItemVersions {
    QString id;
    const VeterinarySurgeryUsedItem *earlier = nullptr;
    const VeterinarySurgeryUsedItem *current = nullptr;
    // Unchanged for billing and stock: both versions exist and are equal.
    bool unchanged() const { return earlier && current && _veterinarySurgeryIntegrationEqual(*earlier, *current); }
};
std::vector<UsedItemVersions> usedItemVersions(const std::vector<VeterinarySurgeryUsedItem> &earlier,
                                               const std::vector<VeterinarySurgeryUsedItem> &current);
