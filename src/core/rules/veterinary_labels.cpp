/*
 * Maps clinical enumeration values to the fixed Turkish words shown to users, and builds the place
 * text of a cage. The label functions keep no state and don't call one another. In most of them
 * the last enumerator breaks out of the switch, so the return below it serves both that enumerator
 * and a value without a case. The cage text is the only one made from typed input.
 */
#include "core/rules/veterinary_labels.h"

#include "core/rules/text_folding.h"

QString preventiveCareTypeLabel(VeterinaryPreventiveCareType type) {
    switch (type) {
        case VeterinaryPreventiveCareType::vaccine:
            return QStringLiteral("Aşı");
        case VeterinaryPreventiveCareType::internalParasite:
            return QStringLiteral("İç parazit");
        case VeterinaryPreventiveCareType::externalParasite:
            return QStringLiteral("Dış parazit");
        case VeterinaryPreventiveCareType::other:
            // Leaves the switch for the shared return, so a care type added without its own case
            // would also read as other care.
            break;
    }
    return QStringLiteral("Diğer koruyucu uygulama");
}

QString imagingTypeLabel(VeterinaryImagingType type) {
    switch (type) {
        case VeterinaryImagingType::radiography:
            return QStringLiteral("Röntgen");
        case VeterinaryImagingType::ultrasound:
            return QStringLiteral("Ultrason");
        case VeterinaryImagingType::ct:
            return QStringLiteral("BT / CT");
        case VeterinaryImagingType::mri:
            return QStringLiteral("MR / MRI");
        case VeterinaryImagingType::endoscopy:
            return QStringLiteral("Endoskopi");
        case VeterinaryImagingType::other:
            break;
    }
    return QStringLiteral("Diğer");
}

QString vitalSourceLabel(VeterinaryVitalSource source) {
    // Two-way choice: each source but hospitalization reads as a manual measurement, so a new
    // source needs its own branch here.
    return source == VeterinaryVitalSource::hospitalization ? QStringLiteral("Yatış takibi")
                                                            : QStringLiteral("Manuel ölçüm");
}

QString hospitalizationCareTypeLabel(VeterinaryHospitalizationCareType type) {
    switch (type) {
        case VeterinaryHospitalizationCareType::clinicalNote:
            return QStringLiteral("Klinik gözlem");
        case VeterinaryHospitalizationCareType::treatment:
            return QStringLiteral("Tedavi / uygulama");
        case VeterinaryHospitalizationCareType::medication:
            return QStringLiteral("İlaç uygulaması");
        case VeterinaryHospitalizationCareType::feeding:
            return QStringLiteral("Beslenme / bakım");
        // Shares the return below, which speaks of a note and not of a care type.
        case VeterinaryHospitalizationCareType::other:
            break;
    }
    return QStringLiteral("Diğer not");
}

QString surgeryTypeLabel(VeterinarySurgeryType type) {
    switch (type) {
        case VeterinarySurgeryType::softTissue:
            return QStringLiteral("Yumuşak doku");
        case VeterinarySurgeryType::orthopedic:
            return QStringLiteral("Ortopedi");
        case VeterinarySurgeryType::dental:
            return QStringLiteral("Diş / ağız");
        case VeterinarySurgeryType::reproductive:
            return QStringLiteral("Üreme / kısırlaştırma");
        case VeterinarySurgeryType::ophthalmic:
            return QStringLiteral("Göz");
        case VeterinarySurgeryType::emergency:
            return QStringLiteral("Acil cerrahi");
        case VeterinarySurgeryType::other:
            break;
    }
    return QStringLiteral("Diğer");
}

// Unlike the type labels, the shared return here is a definite state, not a neutral "other". A
// status added without a case would be shown as cancelled, so give each new one its own case.
QString surgeryStatusLabel(VeterinarySurgeryStatus status) {
    switch (status) {
        case VeterinarySurgeryStatus::planned:
            return QStringLiteral("Planlı");
        case VeterinarySurgeryStatus::completed:
            return QStringLiteral("Tamamlandı");
        case VeterinarySurgeryStatus::cancelled:
            break;
    }
    return QStringLiteral("İptal");
}

QString anesthesiaTypeLabel(VeterinaryAnesthesiaType type) {
    switch (type) {
        case VeterinaryAnesthesiaType::none:
            return QStringLiteral("Anestezi yok");
        case VeterinaryAnesthesiaType::sedation:
            return QStringLiteral("Sedasyon");
        case VeterinaryAnesthesiaType::local:
            return QStringLiteral("Lokal anestezi");
        case VeterinaryAnesthesiaType::general:
            return QStringLiteral("Genel anestezi");
        case VeterinaryAnesthesiaType::other:
            break;
    }
    return QStringLiteral("Diğer");
}

QString surgeryRecoveryStatusLabel(VeterinarySurgeryRecoveryStatus status) {
    switch (status) {
        case VeterinarySurgeryRecoveryStatus::notStarted:
            return QStringLiteral("Başlamadı");
        case VeterinarySurgeryRecoveryStatus::recovering:
            return QStringLiteral("Uyanma takibi");
        case VeterinarySurgeryRecoveryStatus::stable:
            return QStringLiteral("Stabil");
        case VeterinarySurgeryRecoveryStatus::readyForDischarge:
            return QStringLiteral("Taburcuya hazır");
        // Discharged takes the return after the switch. A recovery status added without a case
        // would therefore tell the reader that the patient has already left.
        case VeterinarySurgeryRecoveryStatus::discharged:
            break;
    }
    return QStringLiteral("Taburcu edildi");
}

QString surgeryRecoveryConsciousnessLabel(VeterinarySurgeryRecoveryConsciousness consciousness) {
    switch (consciousness) {
        case VeterinarySurgeryRecoveryConsciousness::sedated:
            return QStringLiteral("Sedasyon altında");
        case VeterinarySurgeryRecoveryConsciousness::drowsy:
            return QStringLiteral("Uykulu");
        case VeterinarySurgeryRecoveryConsciousness::responsive:
            return QStringLiteral("Yanıtlı");
        // The fully awake state takes the shared return, so a new level without a case would read
        // as awake.
        case VeterinarySurgeryRecoveryConsciousness::alert:
            break;
    }
    return QStringLiteral("Uyanık");
}

QString surgeryUsedItemTypeLabel(VeterinarySurgeryUsedItemType type) {
    switch (type) {
        case VeterinarySurgeryUsedItemType::medication:
            return QStringLiteral("İlaç");
        case VeterinarySurgeryUsedItemType::consumable:
            return QStringLiteral("Sarf malzeme");
        case VeterinarySurgeryUsedItemType::implant:
            return QStringLiteral("İmplant");
        case VeterinarySurgeryUsedItemType::other:
            break;
    }
    return QStringLiteral("Diğer");
}

// Works in three steps: trim, return nothing for a blank text, then add the word "Kafes" unless
// the text already opens with it as a whole word. The typed spelling is kept, since folding serves
// the comparison alone.
QString hospitalizationCageText(const QString &cageNumber) {
    const QString cage = cageNumber.trimmed();
    // Tested after trimming, so a text of spaces gives no place instead of a bare "Kafes ".
    if (cage.isEmpty()) return {};
    const QString word = QStringLiteral("kafes");
    // The size test must come before the index: for "kafes" alone there is no character at
    // position 5 to read. A letter there means a longer word. "Kafes 3" has a space and "kafes3" a
    // digit, so both stay as typed, while "Kafesli 2" has an "l" and goes on to get the prefix.
    if (simpleLower(cage).startsWith(word) && (cage.size() == word.size() || !cage[word.size()].isLetter()))
        return cage;
    // "3" becomes "Kafes 3", and "Kafesli 2" becomes "Kafes Kafesli 2".
    return QStringLiteral("Kafes ") + cage;
}
