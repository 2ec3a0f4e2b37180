/*
 * Checks surgery, anesthesia, recovery and care entries before they are accepted, and compares two
 * versions of a surgery's used items. Each check returns the text of the first rule broken, or
 * nullopt when the input passes, so the order of the tests decides which message the user sees.
 * The comparison functions work out what an edit means for stock and which rows were added, kept
 * or removed. They change no records themselves; applying the result is up to the caller.
 */
#include "core/rules/surgery_rules.h"

#include <algorithm>
#include <cmath>

namespace {

// A missing value is not outside: measurements are optional, and the limits apply only to those
// that were given.
bool outside(const std::optional<int> &value, int low, int high) { return value && !valueWithin(*value, low, high); }
bool outside(const std::optional<double> &value, double low, double high) {
    return value && !valueWithin(*value, low, high);
}
// Finite and above 0.
bool positive(double value) { return std::isfinite(value) && value > 0; }

// Looks only at the entries before the index, so the first of two equal ids passes and the second
// is refused. Ids are compared exactly, without trimming.
template <class Entry>
bool idSeenBefore(const std::vector<Entry> &entries, std::size_t index) {
    return std::any_of(entries.begin(), entries.begin() + std::ptrdiff_t(index),
                       [&](const Entry &earlier) { return earlier.id == entries[index].id; });
}

std::optional<QString> monitoringLimitsRefusal(const VeterinaryAnesthesiaMonitoringEntry &e) {
    if (outside(e.heartRateBpm, 1, 400)) return QStringLiteral("Nabız değeri 1-400/dk aralığında olmalı.");
    if (outside(e.respiratoryRateBpm, 1, 200)) return QStringLiteral("Solunum değeri 1-200/dk aralığında olmalı.");
    if (outside(e.spo2Percent, 1, 100)) return QStringLiteral("SpO₂ değeri %1-%100 aralığında olmalı.");
    if (outside(e.temperatureC, 20.0, 45.0)) return QStringLiteral("Vücut ısısı 20-45 °C aralığında olmalı.");
    if (outside(e.systolicBloodPressure, 1, 350) || outside(e.diastolicBloodPressure, 1, 350) ||
        outside(e.meanArterialPressure, 1, 350))
        return QStringLiteral("Kan basıncı 1-350 mmHg aralığında olmalı.");
    // Needs both pressures; with one of them missing there is nothing to compare. Equal values
    // pass.
    if (e.systolicBloodPressure && e.diastolicBloodPressure && *e.systolicBloodPressure < *e.diastolicBloodPressure)
        return QStringLiteral("Sistolik kan basıncı diyastolik değerden düşük olamaz.");
    if (outside(e.etco2MmHg, 1, 150)) return QStringLiteral("ETCO₂ değeri 1-150 mmHg aralığında olmalı.");
    return std::nullopt;
}

std::optional<QString> recoveryLimitsRefusal(const VeterinarySurgeryRecoveryEntry &e) {
    if (outside(e.painScore, 0, 10)) return QStringLiteral("Ağrı skoru 0-10 aralığında olmalı.");
    if (outside(e.temperatureC, 20.0, 45.0)) return QStringLiteral("Recovery vücut ısısı 20-45 °C aralığında olmalı.");
    if (outside(e.heartRateBpm, 1, 400)) return QStringLiteral("Recovery nabız değeri 1-400/dk aralığında olmalı.");
    if (outside(e.respiratoryRateBpm, 1, 200))
        return QStringLiteral("Recovery solunum değeri 1-200/dk aralığında olmalı.");
    return std::nullopt;
}

// Quantities that went through text or arithmetic can differ in their last digits; such a
// difference is not a change.
bool sameQuantity(double a, double b) { return std::abs(a - b) < kSurgeryQuantityTolerance; }

}  // namespace

// These limits are separate from the surgery ones and narrower at the low end: temperature starts
// at 25 instead of 20 and pulse at 10 instead of 1. Changing one set does not change the other.
std::optional<QString> hospitalizationCareVitalsRefusal(const std::optional<double> &temperatureC,
                                                        const std::optional<int> &heartRateBpm,
                                                        const std::optional<int> &respiratoryRateBpm,
                                                        const std::optional<double> &weightKg) {
    if (outside(temperatureC, 25.0, 45.0)) return QStringLiteral("Vücut sıcaklığı 25-45 °C aralığında olmalı.");
    if (outside(heartRateBpm, 10, 400)) return QStringLiteral("Nabız 10-400 atım/dk aralığında olmalı.");
    if (outside(respiratoryRateBpm, 1, 200)) return QStringLiteral("Solunum 1-200/dk aralığında olmalı.");
    // 0 is refused and 500 accepted. The test is written as a negated range so that a value that
    // is not a number is refused too.
    if (weightKg && !(*weightKg > 0 && *weightKg <= 500)) return QStringLiteral("Kilo 0-500 kg aralığında olmalı.");
    return std::nullopt;
}

std::optional<QString> _validateVeterinaryAnesthesiaMonitoring(
    VeterinaryAnesthesiaType type, const std::vector<VeterinaryAnesthesiaMonitoringEntry> &entries) {
    // Without anesthesia an empty list is the one accepted input, and it passes the loop below
    // untouched.
    if (type == VeterinaryAnesthesiaType::none && !entries.empty())
        return QStringLiteral("Anestezi yok seçiliyken monitörizasyon ölçümü kullanılamaz.");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry with no measurement at all would pass every limit check, since missing values
        // are not outside, so it has to be caught here.
        if (!entries[i].hasClinicalValue()) return QStringLiteral("Boş anestezi monitörizasyon ölçümü kaydedilemez.");
        if (idSeenBefore(entries, i))
            return QStringLiteral("Aynı anestezi monitörizasyon ölçümü birden fazla kez eklenmiş.");
        if (auto refusal = monitoringLimitsRefusal(entries[i])) return refusal;
    }
    return std::nullopt;
}

std::optional<QString> _validateVeterinarySurgeryUsedItems(const std::vector<VeterinarySurgeryUsedItem> &items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        if (item.id.trimmed().isEmpty()) return QStringLiteral("İlaç / malzeme kayıt kimliği boş olamaz.");
        if (idSeenBefore(items, i)) return QStringLiteral("Aynı ilaç / malzeme kaydı birden fazla kez eklenemez.");
        if (item.name.trimmed().isEmpty()) return QStringLiteral("Kullanılan ilaç / malzeme adını girin.");
        // 1000000 itself is still accepted. positive also turns away infinity and values that are
        // not numbers.
        if (!positive(item.quantity) || item.quantity > 1000000)
            return QStringLiteral("İlaç / malzeme miktarı 0’dan büyük ve geçerli olmalı.");
        if (item.unit.trimmed().isEmpty()) return QStringLiteral("İlaç / malzeme birimini girin.");
        // A row may name a stock item without deducting it, but it cannot deduct without naming
        // one.
        const bool linked = !item.stockItemId.trimmed().isEmpty();
        if (item.deductFromStock && !linked) return QStringLiteral("Stoktan düşmek için bir stok ürünü eşleştirin.");
        // stockQuantity is checked only for rows that deduct; otherwise its value does not matter
        // here.
        if (item.deductFromStock && !positive(item.stockQuantity))
            return QStringLiteral("Stoktan düşülecek miktar sıfırdan büyük olmalı.");
        // The ticket fields below are checked only when the row goes on the ticket, so other rows
        // may leave them unset.
        if (!item.addToTicket) continue;
        if (!positive(item.ticketQuantity)) return QStringLiteral("Adisyona eklenecek miktar sıfırdan büyük olmalı.");
        if (!positive(item.ticketUnitPrice)) return QStringLiteral("Adisyon birim satış fiyatı sıfırdan büyük olmalı.");
        // A linked row may leave its tax unspecified; a row without a stock item has to state it.
        if (!linked && item.ticketTaxSpec.treatment() == TaxTreatment::unspecified)
            return QStringLiteral("Stok ürünü olmayan adisyon kaleminde KDV durumunu seçin.");
    }
    return std::nullopt;
}

std::optional<QString> _validateVeterinarySurgeryRecovery(const std::optional<LocalDateTime> &dischargedAt,
                                                          const std::vector<VeterinarySurgeryRecoveryEntry> &entries,
                                                          const std::optional<LocalDateTime> &followUpAt,
                                                          VeterinarySurgeryRecoveryStatus status,
                                                          const LocalDateTime &surgeryDate) {
    // Status and discharge date require each other: the two tests below refuse the status without
    // the date and the date without the status.
    const bool discharged = status == VeterinarySurgeryRecoveryStatus::discharged;
    if (discharged && !dischargedAt) return QStringLiteral("Taburcu edildi durumunda taburcu tarihini girin.");
    if (!discharged && dischargedAt)
        return QStringLiteral("Taburcu tarihi yalnız “Taburcu edildi” durumunda kullanılabilir.");
    // A discharge at the very moment of the surgery date passes; only an earlier one is refused.
    if (dischargedAt && *dischargedAt < surgeryDate)
        return QStringLiteral("Taburcu tarihi operasyon tarihinden önce olamaz.");
    // The follow-up is compared only with a discharge date. While the patient is not discharged,
    // any follow-up date passes here.
    if (dischargedAt && followUpAt && *followUpAt < *dischargedAt)
        return QStringLiteral("Kontrol tarihi taburcu tarihinden önce olamaz.");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].hasClinicalValue()) return QStringLiteral("Boş recovery / uyanma takip kaydı kaydedilemez.");
        if (idSeenBefore(entries, i))
            return QStringLiteral("Aynı recovery / uyanma takip kaydı birden fazla kez eklenmiş.");
        if (auto refusal = recoveryLimitsRefusal(entries[i])) return refusal;
    }
    return std::nullopt;
}

// Compares just the fields that touch stock or ticket. A changed name, unit or used quantity
// leaves two items equal, so such an edit does not count as a change of integration.
bool _veterinarySurgeryIntegrationEqual(const VeterinarySurgeryUsedItem &a, const VeterinarySurgeryUsedItem &b) {
    return a.stockItemId.trimmed() == b.stockItemId.trimmed() && sameQuantity(a.stockQuantity, b.stockQuantity) &&
           sameQuantity(a.ticketQuantity, b.ticketQuantity) && sameQuantity(a.ticketUnitPrice, b.ticketUnitPrice) &&
           a.deductFromStock == b.deductFromStock && a.addToTicket == b.addToTicket &&
           a.ticketTaxSpec == b.ticketTaxSpec;
}

// Returns the change to apply to each stock item: what the earlier version took is given back,
// then what the current one takes is subtracted. 3 earlier and 5 now give 3 - 5 = -2; a removed
// row of 3 gives +3. Rows of the same item are summed. An unchanged item stays in the list with a
// change of 0.
std::vector<std::pair<QString, double>> surgeryStockChanges(const std::vector<VeterinarySurgeryUsedItem> &earlier,
                                                            const std::vector<VeterinarySurgeryUsedItem> &current) {
    std::vector<std::pair<QString, double>> changes;
    const auto add = [&changes](const VeterinarySurgeryUsedItem &item, double sign) {
        const QString id = item.stockItemId.trimmed();
        if (!item.deductFromStock || id.isEmpty()) return;
        auto entry = std::find_if(changes.begin(), changes.end(), [&id](const auto &e) { return e.first == id; });
        // Inserting may move the vector's contents, so the iterator is taken anew from insert
        // before it is used.
        if (entry == changes.end()) entry = changes.insert(changes.end(), {id, 0.0});
        entry->second += sign * item.stockQuantity;
    };
    for (const auto &item : earlier) add(item, 1.0);
    for (const auto &item : current) add(item, -1.0);
    return changes;
}

// Pairs the rows of both versions by id: a removed row has no current item, a new one no earlier
// item. The results point into the two vectors passed in, so those must outlive them and not be
// resized meanwhile. Earlier rows come first in their order, then the new ones.
std::vector<UsedItemVersions> usedItemVersions(const std::vector<VeterinarySurgeryUsedItem> &earlier,
                                               const std::vector<VeterinarySurgeryUsedItem> &current) {
    const auto find = [](const std::vector<VeterinarySurgeryUsedItem> &items,
                         const QString &id) -> const VeterinarySurgeryUsedItem * {
        // Takes the first row with the id, so the pairing relies on ids being unique within a
        // version.
        const auto it = std::find_if(items.begin(), items.end(), [&id](const auto &i) { return i.id == id; });
        return it == items.end() ? nullptr : &*it;
    };
    std::vector<UsedItemVersions> versions;
    for (const auto &item : earlier) versions.push_back({item.id, &item, find(current, item.id)});
    for (const auto &item : current)
        if (!find(earlier, item.id)) versions.push_back({item.id, nullptr, &item});
    return versions;
}
