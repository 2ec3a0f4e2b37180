/*
 * Checks a three-way merge of a record: the state the editor opened, the editor's own copy, and
 * the record as it stands after another desk's change. The merge writes into that last copy and
 * returns the keys on which both sides disagree. A table of hospital stays covers plain fields and
 * care entries, a customer covers a text map and grouped fields, and the last test goes through
 * putEdit, which holds back the whole write while a conflict is open. Agreeing means passing the
 * reported keys back in and running the same step again.
 */
#include "core/records/edit_merge.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/records/customer.h"
#include "core/records/veterinary_surgery.h"

namespace {

// Starting values that the cases move away from. The stamp of 09:00 lies before both later stamps
// in the table (09:30 and 10:00), so each side counts as having changed it.
VeterinaryHospitalization mergeTestStay() {
    VeterinaryHospitalization s;
    s.id = QStringLiteral("vet-hosp-1");
    s.admissionReason = QStringLiteral("Kusma");
    s.carePlan = QStringLiteral("Serum");
    s.dietPlan = QStringLiteral("Aç");
    s.updatedAt = LocalDateTime(2026, 3, 1, 9, 0);
    return s;
}

// Sets just the id and the note, so two entries built with the same id differ at most in their
// note.
VeterinaryHospitalizationCareEntry mergeTestCare(const char *id, const char *note) {
    VeterinaryHospitalizationCareEntry e;
    e.id = QString::fromUtf8(id);
    e.note = QString::fromUtf8(note);
    return e;
}

}  // namespace

// Each case: what the editor changed (mine), what another desk changed meanwhile (current), and what the record
// holds after the save with the conflicts not agreed to.
TEST(EditMerge, PutsOnlyTheEditorsChangesOntoTheRecordAsItStands) {
    using Change = std::function<void(VeterinaryHospitalization &)>;
    // The three Change members each run on their own copy of the same opened record, so a row
    // describes differences and not whole records. The conflicts are field names, or list/id for
    // an entry inside a list.
    struct Case {
        const char *name;
        Change mine;
        Change other;
        QStringList conflicts;
        Change expected;  // applied to the opened record
        // The default lets a row leave this out, which means that nothing was agreed to.
        QStringList agreed = {};
    };
    // Each helper returns a closure that keeps the bare pointer, which is fine for string literals
    // because they live as long as the program.
    const auto carePlan = [](const char *t) { return [t](auto &s) { s.carePlan = QString::fromUtf8(t); }; };
    const auto dietPlan = [](const char *t) { return [t](auto &s) { s.dietPlan = QString::fromUtf8(t); }; };
    // Captures both changes by value, since the arguments are temporaries that are gone by the
    // time the row runs. The first runs before the second.
    const auto both = [](Change a, Change b) { return [a, b](auto &s) { a(s), b(s); }; };
    const Change none = [](auto &) {};
    const Case cases[] = {
        {"different fields: both stay",
         dietPlan("Yumuşak"),
         carePlan("Antibiyotik"),
         {},
         both(dietPlan("Yumuşak"), carePlan("Antibiyotik"))},
        {"the same field to different values: told, the other desk's value stays",
         both(carePlan("Ağrı kesici"), dietPlan("Yumuşak")),
         carePlan("Antibiyotik"),
         {QStringLiteral("carePlan")},
         both(carePlan("Antibiyotik"), dietPlan("Yumuşak"))},
        {"agreed to: mine replaces it",
         carePlan("Ağrı kesici"),
         carePlan("Antibiyotik"),
         {},
         carePlan("Ağrı kesici"),
         {QStringLiteral("carePlan")}},
        {"the same field to the same value: no conflict",
         carePlan("Antibiyotik"),
         carePlan("Antibiyotik"),
         {},
         carePlan("Antibiyotik")},
        {"nothing changed here: the other desk's change stays",
         none,
         carePlan("Antibiyotik"),
         {},
         carePlan("Antibiyotik")},
        {"the change stamp follows mine without a conflict",
         [](auto &s) { s.notes = QStringLiteral("n"), s.updatedAt = LocalDateTime(2026, 3, 1, 10, 0); },
         [](auto &s) { s.updatedAt = LocalDateTime(2026, 3, 1, 9, 30); },
         {},
         [](auto &s) { s.notes = QStringLiteral("n"), s.updatedAt = LocalDateTime(2026, 3, 1, 10, 0); }},
        {"care entries merge by id: each side's new entry stays",
         [](auto &s) { s.careEntries.insert(s.careEntries.begin(), mergeTestCare("c-mine", "biz")); },
         [](auto &s) { s.careEntries.insert(s.careEntries.begin(), mergeTestCare("c-other", "onlar")); },
         {},
         [](auto &s) {
             // Both inserts go to the front, so the order here matters: c-other first and c-mine
             // after it leaves c-mine, c-other, c1.
             s.careEntries.insert(s.careEntries.begin(), mergeTestCare("c-other", "onlar"));
             s.careEntries.insert(s.careEntries.begin(), mergeTestCare("c-mine", "biz"));
         }},
        {"an entry changed on both sides is told by its id",
         [](auto &s) { s.careEntries[0].note = QStringLiteral("x"); },
         [](auto &s) { s.careEntries[0].note = QStringLiteral("y"); },
         {QStringLiteral("careEntries/c1")},
         [](auto &s) { s.careEntries[0].note = QStringLiteral("y"); }},
        {"an entry removed here, another added there",
         [](auto &s) { s.careEntries.clear(); },
         [](auto &s) { s.careEntries.push_back(mergeTestCare("c2", "yeni")); },
         {},
         [](auto &s) { s.careEntries = {mergeTestCare("c2", "yeni")}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VeterinaryHospitalization opened = mergeTestStay();
        // The shared entry c1 has to be there before the copies are made. Otherwise the rows that
        // index careEntries[0] would reach into an empty list, and there would be no common entry
        // to match by id.
        opened.careEntries = {mergeTestCare("c1", "ilk")};
        VeterinaryHospitalization mine = opened, current = opened, expected = opened;
        c.mine(mine);
        c.other(current);
        c.expected(expected);
        // A field that is equal in opened and mine counts as untouched here and keeps the value in
        // current. In the first row, dietPlan moves over from mine while the other desk's carePlan
        // stays.
        const auto outcome = editmerge::merge(opened, mine, current, c.agreed);
        EXPECT_EQ(outcome.conflicts, c.conflicts);
        // Compared even when a conflict was reported: merge still applies the uncontested fields.
        // In the second row carePlan stays "Antibiyotik" but dietPlan becomes "Yumuşak".
        EXPECT_TRUE(editmerge::sameValue(current, expected));
    }
}

// The customer card's sector notes are entries of one map: two desks filling two of them keep both, and the
// pets merge by id.
TEST(EditMerge, ATextMapMergesByEntryAndAGroupAsOneField) {
    Customer opened;
    opened.id = QStringLiteral("customer-1");
    opened.sectorData = {{QStringLiteral("clinicPreferences"), QString()}};
    Customer mine = opened, current = opened;
    // The empty clinicPreferences is the same as in the opened record, so it is no change and must
    // not wipe out the text the other desk entered.
    mine.sectorData = {{QStringLiteral("clinicPreferences"), QString()},
                       {QStringLiteral("ownerInstructions"), QStringLiteral("Günde iki kez")}};
    current.sectorData = {{QStringLiteral("clinicPreferences"), QStringLiteral("Sabah randevusu")}};
    EXPECT_TRUE(editmerge::merge(opened, mine, current).conflicts.isEmpty());
    EXPECT_EQ(current.sectorData,
              (OrderedTextMap{{QStringLiteral("clinicPreferences"), QStringLiteral("Sabah randevusu")},
                              {QStringLiteral("ownerInstructions"), QStringLiteral("Günde iki kez")}}));

    // Fields that belong together: one changed here and the other there is one conflict, told by the first key.
    mine = current = opened;
    // Two different fields, which without a group would merge silently like the first row of the
    // table above.
    mine.membershipName = QStringLiteral("Altın");
    current.membershipPlanId = QStringLiteral("plan-2");
    const editmerge::FieldGroups membership = {{"membershipName", "membershipPlanId"}};
    EXPECT_EQ(editmerge::merge(opened, mine, current, {}, membership).conflicts, QStringList{"membershipName"});
    EXPECT_EQ(current.membershipPlanId, QStringLiteral("plan-2"));
    // The editor's name is held back along with the plan, so current never ends up with a name
    // from one side and a plan from the other.
    EXPECT_TRUE(current.membershipName.isEmpty());
    // Can run on the same current, because the refused merge left both grouped fields as they
    // were. Agreement is given by the group's first key and covers its other field too.
    EXPECT_TRUE(editmerge::merge(opened, mine, current, {"membershipName"}, membership).conflicts.isEmpty());
    EXPECT_EQ(current.membershipName, QStringLiteral("Altın"));
    // The editor never touched the plan, yet plan-2 gives way to the empty value from mine.
    EXPECT_EQ(current.membershipPlanId, std::nullopt) << "the group is taken whole";
}

TEST(EditMerge, PutEditChangesNothingUntilEveryConflictIsAgreedTo) {
    VeterinaryHospitalization current = mergeTestStay();
    // Has to be built before the next line changes current: its base must still hold "Serum" for
    // the two carePlan edits to collide.
    OpenedRecord<VeterinaryHospitalization> edit{current, {}, {}};
    current.carePlan = QStringLiteral("Antibiyotik");
    // Touches one contested field and one uncontested field, to show that both wait for the
    // agreement.
    const auto write = [](VeterinaryHospitalization &s) {
        s.carePlan = QStringLiteral("Ağrı kesici");
        s.dietPlan = QStringLiteral("Yumuşak");
    };
    EXPECT_EQ(putEdit(current, &edit, write), kEditConflictText);
    EXPECT_EQ(edit.conflicts, QStringList{"carePlan"});
    // Unlike a bare merge, a refused putEdit does not let the uncontested dietPlan through either.
    EXPECT_EQ(current.dietPlan, QStringLiteral("Aç"));
    // The reported keys are handed back as the agreed ones, and the same write is then repeated
    // against the same record.
    edit.agreed = edit.conflicts;
    EXPECT_EQ(putEdit(current, &edit, write), std::nullopt);
    EXPECT_EQ(current.carePlan, QStringLiteral("Ağrı kesici"));
    EXPECT_EQ(current.dietPlan, QStringLiteral("Yumuşak"));
}
