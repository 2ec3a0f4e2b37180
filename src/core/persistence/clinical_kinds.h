#pragma once

// The clinical kinds: the collections of a pet's health records. Each record names its owner ("customerId") and
// its pet ("petProfileId") through VeterinaryClinicalRecord. Every list of the kinds is derived from this table:
// the store's checks, the state reader, the views that follow them, the pet pages and the cloud record names; the
// backend's read and write rights are checked against it by backend/tests/sql_clinical_kinds.test.js, which reads
// this file. Cheap to include; the kinds bound to the lists are `forEachClinicalList` in state_lists.h, and what
// the views ask of a change is in store/clinical_kinds.h.

#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "core/persistence/collection_registry.h"
#include "core/records/veterinary_clinical.h"

struct ClinicalKindInfo {
    Collection collection;        // its key is the state document's and the cloud's
    std::string_view recordName;  // one record as a message names it: Muayene kaydı “…”
    std::string_view petPageKey;  // the pet page that lists the kind: button "pet-<key>-<pet id>"
    std::string_view petPageLabel;
    int petPageOrder;  // place among the pet card's buttons
    // The follow-ups its records put on the agenda and the appointment book (none for most kinds), the source
    // type their visit status is kept under and the refusal when that record is not at hand.
    std::optional<VeterinaryAgendaKind> agendaKind;
    std::string_view agendaSource;
    std::string_view agendaSourceMissing;
    // The pet's health history (timeline and its PDF): the kind's place among the summary boxes and in the
    // history's counts, its key (summary box "health-summary-<key>"), the label of its entries, the label of
    // its count in the PDF ("… sayısı") and its icon by name (shared/clinical_kind_icons.h).
    int historyOrder;
    std::string_view historyKey;
    std::string_view historyLabel;
    std::string_view historyCountLabel;
    std::string_view historyIcon;
    // An entry opens the kind's pet page rather than the one record (the vitals of care entries are no records).
    bool historyOpensPetPage;

    constexpr bool agendaFollowUps() const { return agendaKind.has_value(); }
    QString recordNameText() const { return QString::fromUtf8(recordName.data(), qsizetype(recordName.size())); }
    QString petPageKeyText() const { return QString::fromLatin1(petPageKey.data(), qsizetype(petPageKey.size())); }
    QString petPageLabelText() const { return QString::fromUtf8(petPageLabel.data(), qsizetype(petPageLabel.size())); }
    QString historyKeyText() const { return QString::fromLatin1(historyKey.data(), qsizetype(historyKey.size())); }
    QString historyLabelText() const { return QString::fromUtf8(historyLabel.data(), qsizetype(historyLabel.size())); }
    QString agendaSourceText() const {
        return QString::fromLatin1(agendaSource.data(), qsizetype(agendaSource.size()));
    }
    QString historyCountLabelText() const {
        return QString::fromUtf8(historyCountLabel.data(), qsizetype(historyCountLabel.size()));
    }
};

// In the order of Collection (the state document reads them in this order).
inline constexpr std::array<ClinicalKindInfo, 8> kClinicalKinds = [] {
    using C = Collection;
    using A = VeterinaryAgendaKind;
    return std::array<ClinicalKindInfo, 8>{{
        {C::veterinaryExaminations, "Muayene kaydı", "examinations", "Muayene", 20, A::control, "examination",
         "Kontrol kaydı bulunamadı veya seçili mağazaya ait değil.", 0, "examination", "Muayene", "Muayene sayısı",
         "medicalBag", false},
        {C::veterinaryVaccinations, "Aşı kaydı", "vaccinations", "Aşı/Parazit", 30, A::preventive, "preventive",
         "Aşı / parazit takibi bulunamadı veya seçili mağazaya ait değil.", 1, "vaccination", "Aşı / Parazit",
         "Aşı sayısı", "vaccine", false},
        {C::veterinaryImagingRecords, "Görüntüleme kaydı", "imaging", "Görüntüleme", 50, std::nullopt, "", "", 3,
         "imaging", "Görüntüleme", "Görüntüleme sayısı", "search", false},
        {C::veterinaryLabResults, "Tahlil sonucu", "lab", "Tahlil", 40, std::nullopt, "", "", 2, "lab", "Tahlil",
         "Tahlil sayısı", "bolt", false},
        {C::veterinaryPrescriptions, "Reçete", "prescriptions", "Reçete", 60, std::nullopt, "", "", 4, "prescription",
         "Reçete", "Reçete sayısı", "medicine", false},
        {C::veterinaryHospitalizations, "Yatış kaydı", "hospitalizations", "Yatış", 80, std::nullopt, "", "", 5,
         "hospitalization", "Yatış", "Yatış sayısı", "homeWork", false},
        {C::veterinarySurgeryRecords, "Ameliyat kaydı", "surgeries", "Operasyon", 90, A::surgeryControl, "surgery",
         "Operasyon kontrolü bulunamadı veya seçili mağazaya ait değil.", 6, "surgery", "Operasyon", "Operasyon sayısı",
         "healing", false},
        {C::veterinaryVitalRecords, "Vital bulgu kaydı", "vitals", "Kilo/Vital", 70, std::nullopt, "", "", 7, "vital",
         "Kilo/Vital", "Kilo/Vital sayısı", "monitorHeart", true},
    }};
}();

inline constexpr std::size_t kClinicalKindCount = kClinicalKinds.size();

// The kind's place in the table; kClinicalKindCount for a collection that is no clinical kind.
constexpr std::size_t clinicalKindIndex(Collection c) {
    std::size_t i = 0;
    while (i < kClinicalKindCount && kClinicalKinds[i].collection != c) ++i;
    return i;
}
constexpr bool isClinicalCollection(Collection c) { return clinicalKindIndex(c) < kClinicalKindCount; }
// Only for a clinical collection.
constexpr const ClinicalKindInfo &clinicalKind(Collection c) { return kClinicalKinds.at(clinicalKindIndex(c)); }

// The kind whose records put follow-ups of that agenda kind on the agenda; null for an appointment.
constexpr const ClinicalKindInfo *clinicalKindOfAgenda(VeterinaryAgendaKind agendaKind) {
    for (const ClinicalKindInfo &kind : kClinicalKinds)
        if (kind.agendaKind == agendaKind) return &kind;
    return nullptr;
}

// The kinds' places in the table, in the order of the health history (`historyOrder`).
inline constexpr std::array<std::size_t, kClinicalKindCount> kClinicalHistoryOrder = [] {
    std::array<std::size_t, kClinicalKindCount> order{};
    for (std::size_t i = 0; i < kClinicalKindCount; ++i) order[i] = i;
    for (std::size_t i = 1; i < kClinicalKindCount; ++i)
        for (std::size_t j = i;
             j > 0 && kClinicalKinds[order[j]].historyOrder < kClinicalKinds[order[j - 1]].historyOrder; --j)
            std::swap(order[j], order[j - 1]);
    return order;
}();

namespace clinical_kinds_detail {
// In enum order, each once; a kind travels to the cloud under the rights of the appointment book, and every
// collection scoped like the clinical records (but the appointments) is a kind.
constexpr bool wellFormed() {
    for (std::size_t i = 0; i < kClinicalKinds.size(); ++i) {
        if (i > 0 && !(kClinicalKinds[i - 1].collection < kClinicalKinds[i].collection)) return false;
        const CollectionInfo &info = collectionInfo(kClinicalKinds[i].collection);
        if (!info.sharedWithCloud || info.cloudScope.recordScope != RecordScope::veterinary ||
            info.cloudScope.writePermission != "appointmentsManage")
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kClinicalKinds[j].petPageKey == kClinicalKinds[i].petPageKey ||
                kClinicalKinds[j].historyKey == kClinicalKinds[i].historyKey ||
                kClinicalKinds[j].historyOrder == kClinicalKinds[i].historyOrder ||
                (kClinicalKinds[i].agendaKind && kClinicalKinds[j].agendaKind == kClinicalKinds[i].agendaKind))
                return false;
        if (kClinicalKinds[i].agendaKind == VeterinaryAgendaKind::appointment ||
            kClinicalKinds[i].agendaFollowUps() == kClinicalKinds[i].agendaSource.empty() ||
            kClinicalKinds[i].agendaSource.empty() != kClinicalKinds[i].agendaSourceMissing.empty())
            return false;
    }
    for (const CollectionInfo &info : kCollections)
        if (info.cloudScope.recordScope == RecordScope::veterinary && info.collection != Collection::appointments &&
            !isClinicalCollection(info.collection))
            return false;
    return true;
}
static_assert(wellFormed(),
              "clinical kinds in enum order, each a shared collection with the clinical rights, "
              "their keys, history places and agenda follow-ups unique, a follow-up with its source type");
}  // namespace clinical_kinds_detail
