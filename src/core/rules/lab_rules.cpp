/*
 * Compares, checks and words laboratory measurements for display; the functions keep no shared
 * state and leave their inputs unchanged. Names and units pass through one comparison form into a
 * key, and that key both finds duplicates within a result and pairs a measurement with its
 * counterpart in an earlier result. Completion is decided in one place and reused for the time
 * text, and the range text uses one number format for both bounds.
 */
#include "core/rules/lab_rules.h"

#include <cmath>
#include <set>

#include "core/rules/formatters.h"
#include "core/rules/text_folding.h"

QString labComparisonText(const QString &text) { return simpleLower(text.simplified()); }

// The bar keeps the two parts apart: without it, name "ab" with unit "c" and name "a" with unit
// "bc" would share a key. Duplicate checking and matching with an earlier result both depend on
// this form, so a change here alters both.
QString _labMeasurementKey(const VeterinaryLabMeasurement &measurement) {
    return labComparisonText(measurement.name) + QLatin1Char('|') + labComparisonText(measurement.unit);
}

// Only the ends are trimmed; case and inner spacing stay as typed, unlike in the key.
VeterinaryLabMeasurement _copyVeterinaryLabMeasurement(const VeterinaryLabMeasurement &measurement) {
    VeterinaryLabMeasurement copy = measurement;
    copy.name = measurement.name.trimmed();
    copy.unit = measurement.unit.trimmed();
    return copy;
}

// Stops at the first problem in list order and returns its text; no value means that the whole
// list passed.
std::optional<QString> _validateVeterinaryLabMeasurements(const std::vector<VeterinaryLabMeasurement> &measurements) {
    if (measurements.size() > kMaxLabMeasurements)
        return QStringLiteral("Bir tahlil kaydına en fazla 40 yapılandırılmış sonuç eklenebilir.");
    std::set<QString> seen;
    for (const auto &m : measurements) {
        const QString name = m.name.trimmed();
        if (name.isEmpty()) return QStringLiteral("Tahlil parametre adını girin.");
        if (!std::isfinite(m.value)) return name + QStringLiteral(" için geçerli bir sonuç değeri girin.");
        // Bounds are tested for finiteness before they are compared, because a comparison with NaN
        // is false and would let a NaN bound through the crossing check. Equal bounds, such as 5
        // and 5, are accepted.
        if (m.referenceMin && !std::isfinite(*m.referenceMin))
            return name + QStringLiteral(" için alt referans değeri geçersiz.");
        if (m.referenceMax && !std::isfinite(*m.referenceMax))
            return name + QStringLiteral(" için üst referans değeri geçersiz.");
        if (m.referenceMin && m.referenceMax && *m.referenceMin > *m.referenceMax)
            return name + QStringLiteral(" için alt referans üst referanstan büyük olamaz.");
        // insert reports false when the key is already there. The same name in another unit has a
        // different key and is accepted.
        if (!seen.insert(_labMeasurementKey(m)).second)
            return name + QStringLiteral(" parametresi aynı birimle birden fazla kez eklenemez.");
    }
    return std::nullopt;
}

LabCompletion _labCompletionMeta(const VeterinaryLabResult &result) {
    if (result.resultAt || !result.resultText.trimmed().isEmpty() || !result.measurements.empty())
        return {true, QStringLiteral("Sonuçlandı")};
    return {false, QStringLiteral("Sonuç bekliyor")};
}

QString labResultTimeText(const VeterinaryLabResult &result) {
    if (result.resultAt) return formatDateTime(*result.resultAt);
    return _labCompletionMeta(result).completed ? QStringLiteral("Belirtilmedi") : QStringLiteral("Sonuç bekleniyor");
}

QString _formatLabMeasurementNumber(double value) {
    // For 10 the text goes "10.000", "10.", "10"; for 7.25 it goes "7.250", "7.25", "7,25".
    QString text = QString::number(value, 'f', 3);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString labMeasurementFlag(const VeterinaryLabMeasurement &m) {
    // A missing bound is skipped, so with only a minimum of 3, a value of 2 is low and 50 counts
    // as within the reference.
    if (m.referenceMin && m.value < *m.referenceMin) return QStringLiteral("Düşük");
    if (m.referenceMax && m.value > *m.referenceMax) return QStringLiteral("Yüksek");
    if (!m.referenceMin && !m.referenceMax) return QStringLiteral("Referans yok");
    return QStringLiteral("Referans içinde");
}

QString _referenceText(const VeterinaryLabMeasurement &m) {
    const QString unit = m.unit.trimmed();
    const QString unitPart = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    if (!m.referenceMin && !m.referenceMax) return QStringLiteral("Referans yok");
    if (!m.referenceMin) return QStringLiteral("≤ ") + _formatLabMeasurementNumber(*m.referenceMax) + unitPart;
    if (!m.referenceMax) return QStringLiteral("≥ ") + _formatLabMeasurementNumber(*m.referenceMin) + unitPart;
    return _formatLabMeasurementNumber(*m.referenceMin) + QStringLiteral(" – ") +
           _formatLabMeasurementNumber(*m.referenceMax) + unitPart;
}

const VeterinaryLabMeasurement *_matchingLabMeasurement(const VeterinaryLabResult *previous,
                                                        const VeterinaryLabMeasurement &measurement) {
    // The returned pointer refers into previous->measurements, so it lasts only as long as that
    // vector is unchanged.
    if (!previous) return nullptr;
    const QString key = _labMeasurementKey(measurement);
    for (const auto &candidate : previous->measurements)
        if (_labMeasurementKey(candidate) == key) return &candidate;
    return nullptr;
}

QString labBranchMismatchText(const QString &petBranchName, const QString &selectedBranchName) {
    return QStringLiteral("Bu hasta ") + petBranchName + QStringLiteral(" mağazasına bağlı. Şu anda ") +
           selectedBranchName +
           QStringLiteral(" seçili. Mağazalar arası kayıt karışmasını önlemek için yeni tahlil/düzenleme kapatıldı.");
}
