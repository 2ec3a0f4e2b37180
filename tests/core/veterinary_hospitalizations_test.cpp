/*
 * Checks the store functions that admit, edit, nurse, discharge, archive and list hospital stays.
 * The tests start from a fresh WardClinic, spoil its store or forms with small fault functions,
 * call the function and compare the refusal text; an empty optional means the call was accepted.
 * expectOrder runs the faults in rounds to pin which refusal wins when several apply. The flow
 * test drives one clinic through a chain of calls whose later steps need the state left by earlier
 * ones, then counts the announcements. The list test fills the store directly and checks filtering
 * and order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/records/business.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_veterinary.h"
#include "core/vet_clinic_support.h"

using namespace vettest;

namespace {

// Signed in as a "Personel" nurse who may manage and see every staff member's records, with one ongoing stay
// of Pamuk admitted two days ago under the vet. Every announcement is kept.
struct WardClinic : VetClinic {
    // The base class and its store are built before this initializer runs, so the nurse can be
    // added here. The constructor body then creates the user linked to this nurse.
    std::shared_ptr<StaffMember> nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {kMain});
    std::shared_ptr<AppUser> user;
    // Shared with the store's list: editing it edits the stored record, and it stays alive when a
    // fault empties that list.
    std::shared_ptr<VeterinaryHospitalization> stay = std::make_shared<VeterinaryHospitalization>();
    std::vector<StoreChange> announced;
    // The padded reason and ward are expected to be stored trimmed, as "Kusma" and "A". The form
    // names the vet, not the signed-in nurse, so accepting it depends on appointmentsAllStaff.
    HospitalizationForm form{.staffId = QStringLiteral("staff-vet"),
                             .admittedAt = day(0, 8),
                             .admissionReason = QStringLiteral("  Kusma  "),
                             .ward = QStringLiteral(" A "),
                             .cageNumber = QStringLiteral("3"),
                             .diagnosis = {},
                             .carePlan = {},
                             .dietPlan = {},
                             .notes = {}};
    // Names no staff member, so an entry given by the nurse is filed under the nurse.
    HospitalizationCareForm care{.recordedAt = day(-1, 9), .note = QStringLiteral("Serum takıldı")};

    WardClinic() {
        user = accesstest::addUser(
            store, QStringLiteral("user-nurse"), roles::staff,
            AppStore::normalizePermissions({UserPermission::appointmentsManage, UserPermission::appointmentsAllStaff},
                                           roles::staff),
            nurse->id);
        accesstest::signIn(store, user->id);
        scope(*stay, "hosp-1", *ayse);
        // The stay belongs to the vet, which makes it somebody else's record once the nurse loses
        // appointmentsAllStaff.
        stay->staffId = vet->id;
        stay->admittedAt = day(-2);
        stay->admissionReason = QStringLiteral("Zehirlenme");
        store.veterinaryHospitalizations.push_back(stay);
        // Connected last, so nothing announced during the setup above is recorded. The lambda
        // holds this, so a WardClinic must stay where it was built and not be copied or moved.
        QObject::connect(&store, &AppStore::stateChanged,
                         [this](const StoreChange &change) { announced.push_back(change); });
    }

    // A reference into the customer's own list, so archiving the pet through it changes the
    // customer record. The list must not be empty.
    CustomerLinkedProfile &pamuk() { return ayse->linkedProfiles.front(); }
    // Changes the user in place; the tests expect the next store call to notice without a new
    // sign-in.
    void withoutPermission(UserPermission permission) { user->permissions.erase(permission); }
    // Edits the record directly, so nothing is announced and no summary is set. The discharge at
    // day(-1) lies after the admission at day(-2) but before the form's day(0, 8), which the
    // update test uses.
    void discharge() {
        stay->status = VeterinaryHospitalizationStatus::discharged;
        stay->dischargedAt = day(-1);
    }
};

using Fault = std::function<void(WardClinic &)>;
// Pairs a refusal with the change that provokes it. The position in a list of checks is the order
// expected from the function under test.
struct Check {
    const char *refusal;
    Fault fault;
};

// For each check, the faults from that check on are all made: its own text must come first. A refusal
// announces nothing, draws no id and leaves the stays alone.
void expectOrder(
    const std::vector<Check> &checks, const std::function<std::optional<QString>(WardClinic &)> &run,
    const Fault &setup = [](WardClinic &) {}) {
    // With four checks, round 0 makes all four faults, round 1 the last three and round 3 only the
    // last. If the function tested two conditions the wrong way round, the round starting at the
    // earlier one would report the later one's text.
    for (std::size_t first = 0; first < checks.size(); ++first) {
        WardClinic t;
        // Runs before the faults so that a fault may undo it, as the ongoing-stay fault of the
        // admission test does.
        setup(t);
        for (std::size_t i = first; i < checks.size(); ++i) checks[i].fault(t);
        // The snapshots follow the faults, which themselves change the store and the stay. This
        // vector copies pointers, so comparing it reveals added, removed or reordered stays but no
        // edit inside one; the copied record below covers that.
        const auto stays = t.store.veterinaryHospitalizations;
        const auto sequence = t.store.sequence();
        const VeterinaryHospitalization before = *t.stay;
        // An accepted call returns an empty optional, which equals no text, so wrongly accepting
        // fails here as well.
        EXPECT_EQ(run(t), QString::fromUtf8(checks[first].refusal)) << "check " << first;
        EXPECT_TRUE(t.announced.empty()) << checks[first].refusal;
        EXPECT_EQ(t.store.veterinaryHospitalizations, stays) << checks[first].refusal;
        EXPECT_EQ(t.store.sequence(), sequence) << checks[first].refusal;
        // Read through t.stay and not through the list, which kNotListed has emptied.
        EXPECT_EQ(t.stay->careEntries.size(), before.careEntries.size()) << checks[first].refusal;
        EXPECT_EQ(t.stay->status, before.status) << checks[first].refusal;
        EXPECT_EQ(t.stay->isArchived, before.isArchived) << checks[first].refusal;
        EXPECT_EQ(t.stay->admissionReason, before.admissionReason) << checks[first].refusal;
    }
}

const Fault kNoManageRight = [](WardClinic &t) { t.withoutPermission(UserPermission::appointmentsManage); };
// Only the list loses the record. The call still receives a live object, but one the store does
// not know.
const Fault kNotListed = [](WardClinic &t) { t.store.veterinaryHospitalizations.clear(); };
const Fault kStayOfOtherBranch = [](WardClinic &t) { t.stay->branchId = QStringLiteral("branch-2"); };
const Fault kDischarged = [](WardClinic &t) { t.discharge(); };
const Fault kBlankReason = [](WardClinic &t) { t.form.admissionReason = QStringLiteral("  "); };
// Acts through the form or stay that names the vet; a form naming someone else would not be
// refused for it.
const Fault kInactiveStaff = [](WardClinic &t) { t.vet->isActive = false; };
// Leaves the nurse only their own records, so a form naming the vet must be refused.
const Fault kStaffOfOthers = [](WardClinic &t) { t.withoutPermission(UserPermission::appointmentsAllStaff); };

}  // namespace

TEST(HospitalizationChecks, AdmitRefusesInOrder) {
    // The setup discharges the existing stay, since an ongoing one would block the admission by
    // itself. The fourth fault brings it back, so rounds 0 to 3 have an ongoing stay and rounds 4
    // and 5 do not.
    expectOrder(
        {
            {"Yatış kaydı oluşturma yetkiniz yok.", kNoManageRight},
            {"Hasta sahibi seçili mağazaya ait değil.",
             [](WardClinic &t) { t.ayse->branchId = QStringLiteral("branch-2"); }},
            {"Yatış nedenini girin.", kBlankReason},
            {"Bu hasta için devam eden bir yatış kaydı var.",
             [](WardClinic &t) {
                 // Takes back both fields that discharge() sets, so the stay is ongoing again
                 // without a leftover discharge time.
                 t.stay->status = VeterinaryHospitalizationStatus::admitted;
                 t.stay->dischargedAt.reset();
             }},
            {"Seçilen personel bu mağazada aktif değil.", kInactiveStaff},
            {"Bu personel için yatış kaydı oluşturma yetkiniz yok.", kStaffOfOthers},
        },
        [](WardClinic &t) { return addVeterinaryHospitalization(t.store, *t.ayse, t.pamuk(), t.form); },
        [](WardClinic &t) { t.discharge(); });
}

TEST(HospitalizationChecks, UpdateRefusesInOrder) {
    // kDischarged serves as a date fault here: the stay's discharge becomes day(-1) while the form
    // asks for an admission at day(0, 8). Being discharged does not in itself prevent an edit, as
    // the flow test shows.
    expectOrder(
        {
            {"Yatış kaydını düzenleme yetkiniz yok.", kNoManageRight},
            {"Yatış kaydı bulunamadı.", kNotListed},
            {"Yatış kaydı seçili mağaza/hasta ile eşleşmiyor.",
             [](WardClinic &t) { t.stay->petProfileId = QStringLiteral("pet-diger"); }},
            {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.",
             [](WardClinic &t) { t.pamuk().isArchived = true; }},
            {"Yatış nedenini girin.", kBlankReason},
            {"Yatış tarihi taburcu tarihinden sonra olamaz.", kDischarged},
            {"Seçilen personel bu mağazada aktif değil.", kInactiveStaff},
            {"Bu personel için yatış kaydı düzenleme yetkiniz yok.", kStaffOfOthers},
        },
        [](WardClinic &t) { return updateVeterinaryHospitalization(t.store, *t.stay, *t.ayse, t.pamuk(), t.form); });
}

TEST(HospitalizationChecks, CareEntryRefusesInOrder) {
    // The values lie just outside their limits: one minute before the admission, 45.1 °C, 9 beats,
    // 201 breaths and 0.0 kg. The staff check comes after all of them.
    expectOrder(
        {
            {"Yatan hasta takip notu ekleme yetkiniz yok.", kNoManageRight},
            {"Yatış kaydı bulunamadı.", kNotListed},
            {"Bu yatış kaydı seçili mağazaya ait değil.", kStayOfOtherBranch},
            {"Taburcu edilmiş yatış kaydına yeni takip notu eklenemez.", kDischarged},
            {"Takip zamanı yatış tarihinden önce olamaz.",
             [](WardClinic &t) { t.care.recordedAt = t.stay->admittedAt.addMicros(-60'000'000); }},
            {"Takip açıklamasını girin.", [](WardClinic &t) { t.care.note = QStringLiteral(" "); }},
            {"Vücut sıcaklığı 25-45 °C aralığında olmalı.", [](WardClinic &t) { t.care.temperatureC = 45.1; }},
            {"Nabız 10-400 atım/dk aralığında olmalı.", [](WardClinic &t) { t.care.heartRateBpm = 9; }},
            {"Solunum 1-200/dk aralığında olmalı.", [](WardClinic &t) { t.care.respiratoryRateBpm = 201; }},
            {"Kilo 0-500 kg aralığında olmalı.", [](WardClinic &t) { t.care.weightKg = 0.0; }},
            {"Seçilen personel bu mağazada aktif değil.",
             [](WardClinic &t) {
                 // The care form names nobody by default, so the vet has to be entered before
                 // being inactive can matter.
                 t.care.staffId = t.vet->id;
                 t.vet->isActive = false;
             }},
        },
        [](WardClinic &t) { return addVeterinaryHospitalizationCareEntry(t.store, *t.stay, t.care); });
    // The vet is still active here, so only the missing right to act for other staff can cause the
    // refusal.
    WardClinic t;
    t.care.staffId = t.vet->id;
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    EXPECT_EQ(addVeterinaryHospitalizationCareEntry(t.store, *t.stay, t.care),
              QStringLiteral("Bu personel için takip notu ekleme yetkiniz yok."));
}

// The two accepted cases stand on the limits: 25.0 and 45.0 °C, 10 and 400 beats, 1 and 200
// breaths, and 500.0 kg. Zero weight is refused in the test above, so 0.001 stands for the open
// lower end.
TEST(HospitalizationChecks, CareVitalLimitsIncludeBoundsAndRefuseNonNumbers) {
    // Ordered comparisons with NaN are false, so a check written as "below 25 or above 45" would
    // let it through. The range test has to be one that NaN fails.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        // An empty value means no measurement and is skipped: a heart rate of 401 is reported
        // although the temperature before it is empty.
        std::optional<double> temperature;
        std::optional<int> heart;
        std::optional<int> breath;
        std::optional<double> weight;
        const char *refusal;  // null: accepted
    } cases[] = {
        {25.0, 10, 1, 500.0, nullptr},
        {45.0, 400, 200, 0.001, nullptr},
        {24.9, {}, {}, {}, "Vücut sıcaklığı 25-45 °C aralığında olmalı."},
        {nan, {}, {}, {}, "Vücut sıcaklığı 25-45 °C aralığında olmalı."},
        {{}, 401, {}, {}, "Nabız 10-400 atım/dk aralığında olmalı."},
        {{}, {}, 0, {}, "Solunum 1-200/dk aralığında olmalı."},
        {{}, {}, {}, 500.01, "Kilo 0-500 kg aralığında olmalı."},
        {{}, {}, {}, nan, "Kilo 0-500 kg aralığında olmalı."},
        {{}, {}, {}, inf, "Kilo 0-500 kg aralığında olmalı."},
        // Several out of range: the temperature comes first.
        {50.0, 5, 0, -1.0, "Vücut sıcaklığı 25-45 °C aralığında olmalı."},
    };
    for (const auto &c : cases) {
        // A new clinic per case keeps an accepted entry from affecting the next one.
        WardClinic t;
        t.care.temperatureC = c.temperature;
        t.care.heartRateBpm = c.heart;
        t.care.respiratoryRateBpm = c.breath;
        t.care.weightKg = c.weight;
        const auto refusal = addVeterinaryHospitalizationCareEntry(t.store, *t.stay, t.care);
        // The null text becomes an empty optional, not an empty QString, which would count as a
        // refusal.
        EXPECT_EQ(refusal, c.refusal ? std::optional(QString::fromUtf8(c.refusal)) : std::nullopt)
            << (c.refusal ? c.refusal : "accepted");
    }
}

TEST(HospitalizationChecks, DischargeAndArchiveRefuseInOrder) {
    expectOrder(
        {
            {"Hastayı taburcu etme yetkiniz yok.", kNoManageRight},
            {"Yatış kaydı bulunamadı.", kNotListed},
            {"Bu yatış kaydı seçili mağazaya ait değil.", kStayOfOtherBranch},
            {"Hasta zaten taburcu edilmiş.", kDischarged},
        },
        [](WardClinic &t) {
            return dischargeVeterinaryHospitalization(t.store, *t.stay, day(0), QStringLiteral("İyi"));
        });
    // These refusals depend on the arguments and not on the clinic, so they are called directly.
    // day(-2, 9) is expected to fall before the stay's day(-2), and a summary of spaces counts as
    // missing.
    for (const auto &[at, summary, refusal] :
         {std::tuple{day(-2, 9), "Özet", "Taburcu tarihi yatış tarihinden önce olamaz."},
          std::tuple{day(0), "  ", "Taburcu özetini girin."}}) {
        WardClinic t;
        EXPECT_EQ(dischargeVeterinaryHospitalization(t.store, *t.stay, at, QString::fromUtf8(summary)),
                  QString::fromUtf8(refusal));
    }
    // The stay is ongoing from the start, so the last check needs no fault. Its refusal applies in
    // each round and must still give way to the three before it.
    expectOrder(
        {
            {"Yatış kaydını arşivleme yetkiniz yok.", kNoManageRight},
            {"Yatış kaydı bulunamadı.", kNotListed},
            {"Bu yatış kaydı seçili mağazaya ait değil.", kStayOfOtherBranch},
            {"Aktif yatan hasta kaydı arşivlenemez. Önce taburcu edin.", [](WardClinic &) {}},
        },
        [](WardClinic &t) { return setVeterinaryHospitalizationArchived(t.store, *t.stay, true); });
}

TEST(HospitalizationFlow, AdmitCareDischargeArchiveAndAdmitAgain) {
    WardClinic t;
    // ASSERT stops the test on failure, because the steps below need this stay to be discharged.
    ASSERT_EQ(dischargeVeterinaryHospitalization(t.store, *t.stay, day(-2), QStringLiteral(" Eve gitti ")),
              std::nullopt);  // exactly at the admission time
    EXPECT_EQ(t.stay->status, VeterinaryHospitalizationStatus::discharged);
    EXPECT_EQ(t.stay->dischargeSummary, QStringLiteral("Eve gitti"));
    EXPECT_EQ(dischargeVeterinaryHospitalization(t.store, *t.stay, day(0), QStringLiteral("x")),
              QStringLiteral("Hasta zaten taburcu edilmiş."));

    // Once discharged, the pet may be admitted again; the "Personel" user's blank staff becomes his own.
    t.form.staffId = QStringLiteral(" ");
    ASSERT_EQ(addVeterinaryHospitalization(t.store, *t.ayse, t.pamuk(), t.form), std::nullopt);
    // Copies the shared pointer, so the record stays reachable whatever later calls do to the
    // list.
    const auto admitted = t.store.veterinaryHospitalizations.back();
    EXPECT_TRUE(admitted->id.startsWith(QStringLiteral("vet-hosp-")));
    EXPECT_EQ(admitted->staffId, t.nurse->id);
    EXPECT_EQ(admitted->admissionReason, QStringLiteral("Kusma"));
    EXPECT_EQ(admitted->ward, QStringLiteral("A"));
    EXPECT_EQ(admitted->status, VeterinaryHospitalizationStatus::admitted);
    EXPECT_EQ(admitted->createdByUserId, t.user->id);

    // Care entries: one at the admission time, then an earlier-recorded one given later; newest first.
    for (const auto &[at, note] : {std::pair{day(0, 12), "Öğle"}, std::pair{day(0, 8), "Kabul"}}) {
        // The 12 o'clock note goes in first and the 8 o'clock one second. Plain insertion at the
        // front would leave "Kabul" on top, so the order must come from the recorded time.
        t.care.recordedAt = at;
        t.care.note = QString::fromUtf8(note);
        ASSERT_EQ(addVeterinaryHospitalizationCareEntry(t.store, *admitted, t.care), std::nullopt) << note;
    }
    ASSERT_EQ(admitted->careEntries.size(), 2u);
    EXPECT_EQ(admitted->careEntries[0].note, QStringLiteral("Öğle"));
    EXPECT_EQ(admitted->careEntries[1].note, QStringLiteral("Kabul"));
    EXPECT_EQ(admitted->careEntries[0].staffId, t.nurse->id);
    EXPECT_TRUE(admitted->careEntries[0].id.startsWith(QStringLiteral("vet-hosp-care-")));

    // The admission may move after its care entries; an owner leaving the staff blank stores none.
    accesstest::signIn(t.store, t.owner->id);
    t.form.admittedAt = day(0, 20);
    ASSERT_EQ(updateVeterinaryHospitalization(t.store, *admitted, *t.ayse, t.pamuk(), t.form), std::nullopt);
    EXPECT_EQ(admitted->staffId, QString());
    EXPECT_EQ(admitted->careEntries.size(), 2u);

    // A discharged stay is edited up to its discharge time, archived and restored.
    t.form.admittedAt = day(-1);
    EXPECT_EQ(updateVeterinaryHospitalization(t.store, *t.stay, *t.ayse, t.pamuk(), t.form),
              QStringLiteral("Yatış tarihi taburcu tarihinden sonra olamaz."));
    t.form.admittedAt = day(-2);
    EXPECT_EQ(updateVeterinaryHospitalization(t.store, *t.stay, *t.ayse, t.pamuk(), t.form), std::nullopt);
    EXPECT_EQ(t.stay->status, VeterinaryHospitalizationStatus::discharged);
    for (const bool archived : {true, false}) {
        ASSERT_EQ(setVeterinaryHospitalizationArchived(t.store, *t.stay, archived), std::nullopt);
        EXPECT_EQ(t.stay->isArchived, archived);
    }
    for (const auto &change : t.announced) {
        EXPECT_EQ(change.collections.count(), 1u);
        EXPECT_TRUE(change.touches(Collection::veterinaryHospitalizations));
    }
    // One announcement per accepted call: first discharge, admission, two care entries, two edits,
    // archiving and restoring. The refused second discharge and the refused edit add none.
    EXPECT_EQ(t.announced.size(), 8u);
}

TEST(HospitalizationList, FiltersByPetArchiveAndStaffScopeLatestFirst) {
    WardClinic t;
    // The listing does not drop discharged stays: hosp-1 still appears in the results below.
    t.discharge();
    // Pushes straight into the store, bypassing the admission checks, so several stays of one pet
    // can stand side by side.
    auto add = [&t](const char *id, int dayOffset, const QString &staffId, bool archived = false) {
        auto s = std::make_shared<VeterinaryHospitalization>();
        WardClinic::scope(*s, id, *t.ayse);
        s->admittedAt = day(dayOffset);
        s->staffId = staffId;
        s->isArchived = archived;
        t.store.veterinaryHospitalizations.push_back(s);
    };
    add("hosp-nurse", -1, t.nurse->id);
    add("hosp-none", 0, {});
    add("hosp-archived", 1, t.nurse->id, true);
    // The archived flag widens the list: true returns archived and other stays together, false
    // leaves the archived ones out.
    const auto ids = [&t](bool archived) {
        QStringList out;
        for (const auto &s : clinicalRecordsForBranch<VeterinaryHospitalization>(
                 t.store, kMain, {t.ayse->id, QStringLiteral("pet-pamuk"), archived}))
            out << s->id;
        return out;
    };
    // Sorted by admission, latest first: day 0, day -1, day -2. They were inserted as hosp-1,
    // hosp-nurse, hosp-none, so insertion order would fail.
    EXPECT_EQ(ids(false), (QStringList{"hosp-none", "hosp-nurse", "hosp-1"}));
    EXPECT_EQ(ids(true), (QStringList{"hosp-archived", "hosp-none", "hosp-nurse", "hosp-1"}));
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    // Without the all-staff right only the nurse's own stays remain; the stay with no staff member
    // is hidden too.
    EXPECT_EQ(ids(true), (QStringList{"hosp-archived", "hosp-nurse"}));
    t.user->permissions.insert(UserPermission::appointmentsAllStaff);
    // The all-staff right is back, yet a nurse who no longer works in this branch sees nothing
    // there.
    t.nurse->branchIds = {QStringLiteral("branch-2")};
    EXPECT_TRUE(ids(true).isEmpty());
    t.nurse->branchIds = {kMain};
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    // A user linked to nobody must not match hosp-none, whose staff id is blank as well.
    t.user->linkedStaffId.reset();
    EXPECT_TRUE(ids(true).isEmpty());
}
