/*
 * Exercises adding, editing and archiving vaccination and parasite-care records in the store. The
 * fixture extends the shared clinic with one stored record and a form that is accepted as it
 * stands. The first test lists the ways a call can be refused, in the order the refusals are
 * expected. The second lets calls succeed and reads the stored record back. A store call returns
 * std::nullopt on success and the refusal text otherwise.
 */
#include <gtest/gtest.h>

#include "core/clinical_checks_support.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store_vaccinations.h"

using namespace vettest;

namespace {

struct VaccineClinic : ClinicalClinic {
    std::shared_ptr<VeterinaryVaccination> held =
        vaccination("vaccine-1", VeterinaryPreventiveCareType::vaccine, "Kuduz", day(-30), day(335));
    // The base class is built before these members, so vet can already be read here. Care type and
    // name differ from those of the held record, which makes an edit visible.
    VaccinationForm form{.staffId = vet->id,
                         .careType = VeterinaryPreventiveCareType::internalParasite,
                         .vaccineName = QStringLiteral("İç parazit"),
                         .appliedAt = day(0, 9)};

    std::optional<QString> add() { return addVeterinaryVaccination(store, *ayse, pamuk(), form); }
    std::optional<QString> update() { return updateVeterinaryVaccination(store, *held, *ayse, pamuk(), form); }
};
using Checks = std::vector<OrderedCheck<VaccineClinic>>;

// Tail shared by the add and update lists, where only the last message differs. A name of three
// spaces must count as missing.
Checks nameAndStaffChecks(const char *staffText) {
    return {
        {"Aşı / ürün adını girin.", [](VaccineClinic &t) { t.form.vaccineName = QStringLiteral("   "); }},
        {"Seçilen personel bu mağazada aktif değil.", inactiveStaff},
        {staffText, staffOfOthers},
    };
}

}  // namespace

TEST(VaccinationChecks, RefusalsComeInOrder) {
    expectRefusalOrder<VaccineClinic>(
        addScopeChecks<VaccineClinic>("Aşı / parazit kaydı ekleme yetkiniz yok.") +
            nameAndStaffChecks("Bu personel için aşı / parazit kaydı oluşturma yetkiniz yok."),
        [](VaccineClinic &t) { return t.add(); });
    expectRefusalOrder<VaccineClinic>(
        updateScopeChecks<VaccineClinic>("Aşı / parazit kaydını düzenleme yetkiniz yok.",
                                         "Aşı / parazit kaydı bulunamadı.",
                                         "Aşı / parazit kaydı seçili mağaza/hasta ile eşleşmiyor.",
                                         [](VaccineClinic &t) { t.held->petProfileId = QStringLiteral("pet-diger"); }) +
            nameAndStaffChecks("Bu personel için aşı / parazit kaydı düzenleme yetkiniz yok."),
        [](VaccineClinic &t) { return t.update(); });
    // Archiving takes no form, so the name and staff checks are not appended.
    expectRefusalOrder<VaccineClinic>(
        archiveChecks<VaccineClinic>("Aşı / parazit kaydını arşivleme yetkiniz yok.", "Aşı / parazit kaydı bulunamadı.",
                                     "Bu aşı / parazit kaydı seçili mağazaya ait değil."),
        [](VaccineClinic &t) { return setVeterinaryVaccinationArchived(t.store, *t.held, true); });
}

TEST(VaccinationChecks, AddKeepsTheRepeatPlanAndEditingKeepsTheVisitAndArchive) {
    // A negative interval is stored as 0 while its due date is kept: -5 with day(30) gives 0 and
    // day(30). With interval 0 and no date, the date stays empty.
    const struct {
        int interval;
        int stored;
        std::optional<LocalDateTime> nextDueAt;
    } cases[] = {{-5, 0, day(30)}, {365, 365, day(365)}, {0, 0, std::nullopt}};
    for (const auto &c : cases) {
        VaccineClinic t;
        t.form.vaccineName = QStringLiteral("  Karma aşı ");
        t.form.repeatIntervalDays = c.interval;
        t.form.nextDueAt = c.nextDueAt;
        t.form.lotNumber = QStringLiteral(" L-42 ");
        ASSERT_EQ(t.add(), std::nullopt) << c.interval;
        // The new record is appended, so it sits behind the held one.
        const auto added = t.store.veterinaryVaccinations.back();
        t.expectAnnounced(Collection::veterinaryVaccinations, {added->id});
        EXPECT_TRUE(added->id.startsWith(QStringLiteral("vet-vaccine-")));
        EXPECT_EQ(added->vaccineName, QStringLiteral("Karma aşı"));
        EXPECT_EQ(added->careType, VeterinaryPreventiveCareType::internalParasite);
        EXPECT_EQ(added->repeatIntervalDays, c.stored);
        EXPECT_EQ(added->nextDueAt, c.nextDueAt);
        EXPECT_EQ(added->lotNumber, QStringLiteral("L-42"));
        EXPECT_EQ(added->agendaVisitStatus, VeterinaryAgendaVisitStatus::waiting);
    }

    VaccineClinic t;
    // Both values are set on the record directly and not in the form, so the edit has to leave
    // them alone.
    t.held->isArchived = true;
    t.held->agendaVisitStatus = VeterinaryAgendaVisitStatus::noShow;
    t.form.repeatIntervalDays = -1;
    ASSERT_EQ(t.update(), std::nullopt);
    t.expectAnnounced(Collection::veterinaryVaccinations, {t.held->id});
    EXPECT_EQ(t.held->vaccineName, QStringLiteral("İç parazit"));
    EXPECT_EQ(t.held->repeatIntervalDays, 0);
    // The form has no due date, and the edit takes that over as empty.
    EXPECT_EQ(t.held->nextDueAt, std::nullopt);
    EXPECT_TRUE(t.held->isArchived);
    EXPECT_EQ(t.held->agendaVisitStatus, VeterinaryAgendaVisitStatus::noShow);
    ASSERT_EQ(setVeterinaryVaccinationArchived(t.store, *t.held, false), std::nullopt);
    EXPECT_FALSE(t.held->isArchived);
}
