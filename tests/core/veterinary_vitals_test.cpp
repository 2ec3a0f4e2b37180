/*
 * Checks the limits on vital readings, the parsing of typed values, and how the store adds, edits,
 * archives and lists a pet's measurements. The rule tests call plain functions with tables of
 * inputs and expected refusals. The store tests work on a fixture with one stored record, and
 * change the signed-in user to see whose name a record gets and who may see it. The history test
 * adds hospital stays, whose care entries are turned into vital records when the history is read
 * and are not saved in the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/clinical_checks_support.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/vital_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/app_store_vitals.h"

using namespace vettest;

namespace {

// The tests compare whole messages, so a change to a limit or its wording in the rules has to be
// repeated here.
const QString kTemperature = QStringLiteral("Vücut sıcaklığı 25-45 °C aralığında olmalı.");
const QString kPulse = QStringLiteral("Nabız 10-400 atım/dk aralığında olmalı.");
const QString kRespiration = QStringLiteral("Solunum 1-200/dk aralığında olmalı.");
const QString kWeight = QStringLiteral("Kilo 0-500 kg aralığında olmalı.");
const QString kManualOnlyEdit = QStringLiteral("Yalnız manuel vital ölçüm kayıtları düzenlenebilir.");
const QString kManualOnlyArchive = QStringLiteral("Yalnız manuel vital ölçüm kayıtları arşivlenebilir.");

// Signed in as the nurse's "Personel" login (linked, so her records name her); one record of Pamuk by the nurse.
struct VitalClinic : ClinicalClinic {
    std::shared_ptr<VeterinaryVitalRecord> held = std::make_shared<VeterinaryVitalRecord>();
    // The form carries a temperature and no weight, while the held record gets a weight and no
    // temperature. An edit therefore shows both a value written and a value cleared.
    VitalForm form{.recordedAt = day(0, 8), .temperatureC = 38.5};

    VitalClinic() {
        scope(*held, "vet-vital-1", *ayse);
        held->staffId = nurse->id;
        held->recordedAt = day(-2);
        held->weightKg = 7.5;
        // The store and held share one object, so a change made by the store can be read through
        // held.
        store.veterinaryVitalRecords.push_back(held);
    }
    std::optional<QString> add() { return addVeterinaryVitalRecord(store, *ayse, pamuk(), form); }
    std::optional<QString> update() { return updateVeterinaryVitalRecord(store, *held, *ayse, pamuk(), form); }

    // A stay of Pamuk with care entries (id, day offset, staff, temperature, note only when no reading).
    std::shared_ptr<VeterinaryHospitalization> stay(const char *id, const QString &staffId) {
        // The caller gets the same object the store holds, so care entries added after this call
        // still reach the history.
        auto s = std::make_shared<VeterinaryHospitalization>();
        scope(*s, id, *ayse);
        s->staffId = staffId;
        s->admittedAt = day(-5);
        s->updatedAt = day(-1);
        store.veterinaryHospitalizations.push_back(s);
        return s;
    }
    static void entry(VeterinaryHospitalization &s, const char *id, int offset, const QString &staffId,
                      std::optional<double> temperature) {
        VeterinaryHospitalizationCareEntry e;
        e.id = QString::fromUtf8(id);
        e.recordedAt = day(offset);
        e.staffId = staffId;
        // Every entry gets this note, with or without a temperature. Passing std::nullopt as the
        // temperature therefore leaves an entry that has a note and no reading.
        e.note = QStringLiteral("Kontrol");
        e.temperatureC = temperature;
        s.careEntries.push_back(e);
    }
};
using Checks = std::vector<OrderedCheck<VitalClinic>>;

// Tail shared by the add and update lists: time first, then an empty form, then the range, then
// the staff member. The step that empties the form keeps its time, so that it does not also change
// the time check.
Checks measurementAndStaffChecks() {
    return {
        {"Ölçüm zamanı gelecekte olamaz.", [](VitalClinic &t) { t.form.recordedAt = LocalDateTime::now().addDays(1); }},
        {"En az bir ölçüm değeri girin.", [](VitalClinic &t) { t.form = {.recordedAt = t.form.recordedAt}; }},
        // Out of range only when a reading is left to be.
        {"Vücut sıcaklığı 25-45 °C aralığında olmalı.",
         [](VitalClinic &t) {
             // If the form was already emptied by the step above, writing 45.1 would give it a
             // reading again and hide the refusal for an empty form.
             if (t.form.temperatureC) t.form.temperatureC = 45.1;
         }},
        // Her own member, switched off: the member the store chose is checked.
        {"Seçilen personel bu mağazada aktif değil.", [](VitalClinic &t) { t.nurse->isActive = false; }},
    };
}

// Keeps the order of the records, so comparing the result checks sorting as well as membership.
QStringList ids(const RecordList<VeterinaryVitalRecord> &records) {
    QStringList result;
    for (const auto &r : records) result << r->id;
    return result;
}

}  // namespace

// Both ends of the temperature, pulse and respiration ranges are accepted, as is 500 kg. Weight
// excludes its lower end: 0 is refused and 0.01 passes.
TEST(VitalRules, ReadingsStayInTheirRanges) {
    // Every ordered comparison with NaN is false, so a rule that merely asks whether a value is
    // below the minimum or above the maximum would let it through. The table has NaN for
    // temperature and weight to guard against that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        VitalReadings readings;
        std::optional<QString> refusal;
    } cases[] = {
        {{.temperatureC = 25, .heartRateBpm = 10, .respiratoryRateBpm = 1, .weightKg = 500}, std::nullopt},
        {{.temperatureC = 45, .heartRateBpm = 400, .respiratoryRateBpm = 200, .weightKg = 0.01}, std::nullopt},
        {{.temperatureC = 24.9}, kTemperature},
        {{.temperatureC = nan}, kTemperature},
        {{.temperatureC = -inf}, kTemperature},
        {{.heartRateBpm = 9}, kPulse},
        {{.heartRateBpm = 725}, kPulse},
        {{.respiratoryRateBpm = 0}, kRespiration},
        {{.respiratoryRateBpm = 201}, kRespiration},
        {{.weightKg = 0}, kWeight},
        {{.weightKg = 500.01}, kWeight},
        {{.weightKg = nan}, kWeight},
        {{.weightKg = inf}, kWeight},
        {{.temperatureC = 50, .heartRateBpm = 5}, kTemperature},  // the first in the table's order
    };
    for (const auto &c : cases) EXPECT_EQ(vitalReadingsRefusal(c.readings), c.refusal);

    // One captured time is used both as the base for the offsets and as the current time passed to
    // the rule, so the limit can be tested to the microsecond without the clock moving in between.
    const LocalDateTime now = LocalDateTime::now();
    const VitalReadings some{.weightKg = 7.5};
    EXPECT_EQ(vitalMeasurementRefusal(now.addMicros(4 * 60 * 1000000LL), now, some), std::nullopt);
    // Five minutes ahead is the last moment taken.
    EXPECT_EQ(vitalMeasurementRefusal(now.addMicros(300 * 1000000LL), now, some), std::nullopt);
    // The limit is 300 * 1,000,000 = 300,000,000 microseconds. That offset was accepted above, and
    // a single microsecond more is refused.
    EXPECT_EQ(vitalMeasurementRefusal(now.addMicros(300 * 1000000LL + 1), now, some),
              QStringLiteral("Ölçüm zamanı gelecekte olamaz."));
    EXPECT_EQ(vitalMeasurementRefusal(now.addMicros(6 * 60 * 1000000LL), now, some),
              QStringLiteral("Ölçüm zamanı gelecekte olamaz."));
    // The time is fine here, so the refusal comes from the empty readings alone.
    EXPECT_EQ(vitalMeasurementRefusal(now, now, {}), QStringLiteral("En az bir ölçüm değeri girin."));
}

// A comma is the decimal mark, and a dot before a group of three digits followed by a comma
// separates thousands: "1.250,5" becomes 1250.5. A lone dot as in "7.5" is read as a decimal mark.
// Parsing does not apply the ranges, which is why 1250.5 kg passes here. A blank field is left out
// rather than refused, and 99999999999, too large for a 32-bit integer, is refused instead of
// wrapping round.
TEST(VitalRules, TypedReadingsTakeWholeNumbersWhereNoDecimalBelongs) {
    const struct {
        TypedVitals typed;
        VitalReadings readings;
        std::optional<VitalField> refused;
    } cases[] = {
        {{.weightKg = QStringLiteral("7,5")}, {.weightKg = 7.5}, std::nullopt},
        {{.weightKg = QStringLiteral(" 7.5 ")}, {.weightKg = 7.5}, std::nullopt},
        {{.weightKg = QStringLiteral("1.250,5")}, {.weightKg = 1250.5}, std::nullopt},
        {{.temperatureC = QStringLiteral("38,4"), .heartRateBpm = QStringLiteral("110")},
         {.temperatureC = 38.4, .heartRateBpm = 110},
         std::nullopt},
        {{.weightKg = QStringLiteral("  "), .respiratoryRateBpm = QStringLiteral("28")},
         {.respiratoryRateBpm = 28},
         std::nullopt},
        // A decimal mark in a whole-number field is no number, never 75 or 725.
        {{.heartRateBpm = QStringLiteral("72,5")}, {}, VitalField::heartRate},
        {{.respiratoryRateBpm = QStringLiteral("7.5")}, {}, VitalField::respiratoryRate},
        {{.heartRateBpm = QStringLiteral("abc")}, {}, VitalField::heartRate},
        {{.heartRateBpm = QStringLiteral("99999999999")}, {}, VitalField::heartRate},
        {{.temperatureC = QStringLiteral("38 derece")}, {}, VitalField::temperature},
        {{.weightKg = QStringLiteral("yirmi sekiz")}, {}, VitalField::weight},
        // The first refused field in the editor's order is the one marked.
        {{.temperatureC = QStringLiteral("x"), .respiratoryRateBpm = QStringLiteral("y")}, {}, VitalField::temperature},
    };
    for (const auto &c : cases) {
        const auto result = readTypedVitals(c.typed);
        // The message and the marked field must be set together or both be absent. The pulse text
        // is printed to tell the cases apart, and is empty for cases that type no pulse.
        EXPECT_EQ(result.refusal.has_value(), c.refused.has_value()) << c.typed.heartRateBpm.toStdString();
        EXPECT_EQ(result.refusedField, c.refused) << c.typed.heartRateBpm.toStdString();
        // After a refusal the readings are not compared, so the tests promise nothing about what
        // they then contain.
        if (c.refused) {
            EXPECT_EQ(result.refusal, QStringLiteral("Ölçüm değerlerinden biri geçerli sayı değil."));
            continue;
        }
        EXPECT_EQ(result.readings.temperatureC, c.readings.temperatureC);
        EXPECT_EQ(result.readings.heartRateBpm, c.readings.heartRateBpm);
        EXPECT_EQ(result.readings.respiratoryRateBpm, c.readings.respiratoryRateBpm);
        EXPECT_EQ(result.readings.weightKg, c.readings.weightKg);
    }
}

// An empty or blank weight is accepted, so the weight is optional. Text that is no number and a
// number outside the range get different messages: "-3" parses and then fails the range. "10.000"
// is read as ten thousand and is out of range, whereas "1.2500" has four digits after the dot and
// is refused as a number.
TEST(VitalRules, PetWeightIsReadAsATypedNumber) {
    const QString notANumber = QStringLiteral("Kilo için geçerli bir sayı girin (örn. 7,50).");
    const QString outOfRange = QStringLiteral("Kilo 0-500 kg aralığında olmalı.");
    const struct {
        const char *typed;
        std::optional<QString> refusal;
    } cases[] = {
        {"", std::nullopt},    {"  ", std::nullopt},        {"28", std::nullopt},   {"7,50", std::nullopt},
        {"7.5", std::nullopt}, {"yirmi sekiz", notANumber}, {"28 kg", notANumber},  {"1.2500", notANumber},
        {"0", outOfRange},     {"-3", outOfRange},          {"10.000", outOfRange},
    };
    for (const auto &c : cases) EXPECT_EQ(petWeightRefusal(QString::fromUtf8(c.typed)), c.refusal) << c.typed;
}

TEST(VitalChecks, RefusalsComeInOrder) {
    expectRefusalOrder<VitalClinic>(
        addScopeChecks<VitalClinic>("Vital ölçüm kaydı oluşturma yetkiniz yok.") + measurementAndStaffChecks(),
        [](VitalClinic &t) { return t.add(); });
    // A record that the store does not hold as a manual one gets the manual-only message, where
    // the vaccination list has a message for a record not found. The mismatch step moves the
    // record to another branch and leaves the pet alone.
    expectRefusalOrder<VitalClinic>(
        updateScopeChecks<VitalClinic>("Vital ölçüm kaydını düzenleme yetkiniz yok.",
                                       "Yalnız manuel vital ölçüm kayıtları düzenlenebilir.",
                                       "Vital ölçüm kaydı seçili mağaza/hasta ile eşleşmiyor.",
                                       [](VitalClinic &t) { t.held->branchId = QStringLiteral("branch-2"); }) +
            measurementAndStaffChecks(),
        [](VitalClinic &t) { return t.update(); });
    // The byte array made by toUtf8() lives until the end of this whole statement, so the pointer
    // from data() stays valid during the call but must not be kept after it.
    expectRefusalOrder<VitalClinic>(
        archiveChecks<VitalClinic>("Vital ölçüm kaydını arşivleme yetkiniz yok.", kManualOnlyArchive.toUtf8().data(),
                                   "Bu vital ölçüm kaydı seçili mağazaya ait değil."),
        [](VitalClinic &t) { return setVeterinaryVitalRecordArchived(t.store, *t.held, true); });

    // A member the user may not work for is named in the refusal's action.
    VitalClinic t;
    // Without this permission the nurse's login may not act for the vet. The action text passed in
    // is placed inside the sentence: "Bu personel için" + action + "yetkiniz yok."
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    EXPECT_EQ(_validateVeterinaryVitalStaff(t.store, t.vet->id, QStringLiteral("vital ölçüm kaydı oluşturma")),
              QStringLiteral("Bu personel için vital ölçüm kaydı oluşturma yetkiniz yok."));
    // A blank member id counts as no member chosen, so there is nothing to refuse.
    EXPECT_EQ(_validateVeterinaryVitalStaff(t.store, QStringLiteral(" "), QStringLiteral("x")), std::nullopt);
}

TEST(VitalChecks, TheStoreChoosesTheStaffMember) {
    VitalClinic t;
    t.form.notes = QStringLiteral("  sakin ");
    ASSERT_EQ(t.add(), std::nullopt);
    const auto own = t.store.veterinaryVitalRecords.back();
    t.expectAnnounced(Collection::veterinaryVitalRecords, {own->id});
    EXPECT_TRUE(own->id.startsWith(QStringLiteral("vet-vital-")));
    // The form sets no staff member, so the nurse's id can come only from the signed-in user.
    EXPECT_EQ(own->staffId, t.nurse->id);
    EXPECT_EQ(own->notes, QStringLiteral("sakin"));
    EXPECT_EQ(own->source, VeterinaryVitalSource::manual);

    // A manager's record names nobody, and his edit of the nurse's record takes her off it, clearing what the
    // form leaves out.
    t.signInAs(roles::manager, AppStore::normalizePermissions({UserPermission::appointmentsManage}, roles::manager),
               t.nurse->id);
    // The manager's login is linked to the nurse as well, yet the new record must stay without a
    // name. The role decides here, not the link.
    ASSERT_EQ(t.add(), std::nullopt);
    EXPECT_EQ(t.store.veterinaryVitalRecords.back()->staffId, QString());
    // Drops the announcement of the add above, so that the next check sees the edit alone.
    t.announced.clear();
    ASSERT_EQ(t.update(), std::nullopt);
    t.expectAnnounced(Collection::veterinaryVitalRecords, {t.held->id});
    EXPECT_EQ(t.held->staffId, QString());
    EXPECT_EQ(t.held->temperatureC, 38.5);
    // An edit replaces the full set of readings instead of merging them: the held record's 7.5 kg
    // is gone because the form has no weight.
    EXPECT_EQ(t.held->weightKg, std::nullopt);

    // ...so a "Personel" user who sees only his own member's records no longer sees it.
    t.signInAs(roles::staff, {UserPermission::appointmentsManage}, t.nurse->id);
    // Three records are stored by now: the held one and the manager's, both without a member, and
    // the nurse's own. A record without a member is not shown to a user limited to one member, so
    // just the last of these remains.
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinaryVitalRecord>(t.store, kMain,
                                                                  {t.ayse->id, QStringLiteral("pet-pamuk"), true})),
              QStringList{own->id});
}

// Entries are added out of date order on purpose of the sort check: days -3, -4 and -1, with the
// stored record at -2. The expected list is newest first, -1, -2, -3. The entry without readings,
// the archived stay and the archived record must all be missing from it.
TEST(VitalHistory, MergesTheReadingsOfCareEntries) {
    VitalClinic t;
    const auto stay = t.stay("vet-hosp-1", t.vet->id);
    VitalClinic::entry(*stay, "care-1", -3, t.nurse->id, 38.9);
    VitalClinic::entry(*stay, "care-2", -4, {}, std::nullopt);  // a note without readings
    VitalClinic::entry(*stay, "care-3", -1, QStringLiteral("  "), 39.2);
    const auto archivedStay = t.stay("vet-hosp-old", t.vet->id);
    archivedStay->isArchived = true;
    VitalClinic::entry(*archivedStay, "care-old", -20, {}, 37.0);
    // Copies the record into a new object, so the new id and the archive flag do not touch held.
    auto archived = std::make_shared<VeterinaryVitalRecord>(*t.held);
    archived->id = QStringLiteral("vet-vital-archived");
    archived->isArchived = true;
    t.store.veterinaryVitalRecords.push_back(archived);

    // A record made from a care entry has the id "hospitalization-vital-" followed by the entry's
    // id, and its sourceRecordId names the stay, not the entry.
    const auto history = veterinaryVitalHistoryForPet(t.store, *t.ayse, t.pamuk());
    EXPECT_EQ(ids(history),
              (QStringList{"hospitalization-vital-care-3", "vet-vital-1", "hospitalization-vital-care-1"}));
    const auto &fromStay = *history[0];
    EXPECT_EQ(fromStay.source, VeterinaryVitalSource::hospitalization);
    EXPECT_EQ(fromStay.sourceRecordId, QStringLiteral("vet-hosp-1"));
    // The entry's member id is two spaces, which must count as empty, so the vet of the stay is
    // used.
    EXPECT_EQ(fromStay.staffId, t.vet->id) << "an entry without its own member shows the stay's";
    EXPECT_EQ(history[2]->staffId, t.nurse->id);
    EXPECT_EQ(fromStay.temperatureC, 39.2);
    EXPECT_EQ(fromStay.notes, QStringLiteral("Kontrol"));
    EXPECT_EQ(fromStay.updatedAt, day(-1));
    // The two are the held record and its archived copy. The count would be higher if reading the
    // history saved the merged records.
    EXPECT_EQ(t.store.veterinaryVitalRecords.size(), 2u) << "hospital records are never stored";

    // A hospital record can be neither edited nor archived.
    EXPECT_EQ(updateVeterinaryVitalRecord(t.store, *history[0], *t.ayse, t.pamuk(), t.form), kManualOnlyEdit);
    // The record comes from the history and is not in the store, so the refusal must be given
    // without finding it there.
    EXPECT_EQ(setVeterinaryVitalRecordArchived(t.store, *history[0], true), kManualOnlyArchive);

    // A "Personel" user linked to the nurse sees her records only; an owner of another branch has no history.
    t.signInAs(roles::staff, {UserPermission::appointmentsManage}, t.nurse->id);
    // The entry care-1 names the nurse, yet it is left out along with care-3; the stay they belong
    // to is the vet's.
    EXPECT_EQ(ids(veterinaryVitalHistoryForPet(t.store, *t.ayse, t.pamuk())), QStringList{"vet-vital-1"});
    // Only the owner is moved. The pet's records keep their branch, and the history must still
    // come back empty.
    t.ayse->branchId = QStringLiteral("branch-2");
    EXPECT_TRUE(veterinaryVitalHistoryForPet(t.store, *t.ayse, t.pamuk()).empty());
}
