// The agenda page's filters and counts, the clinic's statistics of a period and a pet's health timeline.

#include <gtest/gtest.h>

#include "core/export/veterinary_export_documents.h"
#include "core/records/customer.h"
#include "core/rules/agenda_view.h"
#include "core/rules/formatters.h"
#include "core/store/app_store_lookups.h"
#include "core/store/clinical_statistics.h"
#include "core/store/pet_health_timeline.h"
#include "core/vet_clinic_support.h"

using namespace vettest;
using Status = VeterinaryAgendaWorkStatus;
using Care = VeterinaryPreventiveCareType;

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the global
// namespace, where QString lives. Inside the unnamed namespace below it would not be found, and a
// failed comparison would not show readable text.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Builds an item whose owner, patient, title and detail are the same on every call. Cases
// therefore differ just by id, date, status and kind, and a search for one of these texts matches
// every item built here.
VeterinaryAgendaItem agendaItem(const char *id, const LocalDateTime &date, Status status = Status::waiting,
                                VeterinaryAgendaKind kind = VeterinaryAgendaKind::control) {
    VeterinaryAgendaItem item;
    item.kind = kind;
    item.sourceId = QString::fromLatin1(id);
    item.date = date;
    item.workStatus = status;
    item.customerName = QStringLiteral("Ayşe Kaya");
    item.patientName = QStringLiteral("Pamuk");
    item.title = QStringLiteral("Kontrol randevusu");
    item.detail = QStringLiteral("Otit");
    return item;
}

// Copies the ids out of the pointed-to items, so the result stays valid after the temporary view
// passed in is gone. The order is kept, which lets a test check sorting as well as membership.
QStringList ids(const std::vector<const VeterinaryAgendaItem *> &items) {
    QStringList result;
    for (const auto *item : items) result << item->sourceId;
    return result;
}

}  // namespace

// Overdue: an unresolved item of an earlier day. Today: the same day, resolved or not. The week: today and the
// seven days after it.
TEST(AgendaView, OverdueTodayAndWeekRules) {
    // One item and what each filter must say of it; the three flags are independent, so an item of
    // today is expected in both the today and the week filter.
    struct Case {
        const char *name;
        LocalDateTime date;
        Status status;
        bool overdue;
        bool today;
        bool week;
    };
    // The rows sit on the edges of calendar days. One minute before midnight yesterday is already
    // overdue, while midnight today is not. In seven days at 23:30 is still in the week, and half
    // an hour later, at the start of the eighth day, it is out. Arrived still counts as
    // unresolved, but no-show and completed do not.
    const Case cases[] = {
        {"yesterday late at night, waiting", day(-1, 23, 59), Status::waiting, true, false, false},
        {"years ago, arrived", day(-900), Status::arrived, true, false, false},
        {"yesterday, no-show", day(-1), Status::noShow, false, false, false},
        {"yesterday, completed", day(-1), Status::completed, false, false, false},
        {"today at midnight, waiting", day(0, 0, 0), Status::waiting, false, true, true},
        {"today, next date given", day(0, 18), Status::nextDateGiven, false, true, true},
        {"in seven days", day(7, 23, 30), Status::waiting, false, false, true},
        {"in eight days", day(8, 0, 0), Status::waiting, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VeterinaryAgendaItem item = agendaItem("x", c.date, c.status);
        EXPECT_EQ(item.isOverdueAt(kToday), c.overdue);
        EXPECT_EQ(item.isTodayAt(kToday), c.today);
        // The item's own predicates and the page's filter are held to the same expectation, so the
        // two can't drift apart. The empty range passed here must not influence any filter other
        // than the range one.
        EXPECT_EQ(agendaTimeAdmits(AgendaTimeFilter::overdue, item, kToday, {}), c.overdue);
        EXPECT_EQ(agendaTimeAdmits(AgendaTimeFilter::today, item, kToday, {}), c.today);
        EXPECT_EQ(agendaTimeAdmits(AgendaTimeFilter::week, item, kToday, {}), c.week);
        EXPECT_TRUE(agendaTimeAdmits(AgendaTimeFilter::all, item, kToday, {}));
    }
}

// The items are three controls (late, done, far), one appointment and one preventive item, so a
// count of three can come from the control kind alone.
TEST(AgendaView, RangesCountsKindsAndSearch) {
    const std::vector<VeterinaryAgendaItem> items{
        agendaItem("late", day(-3)),
        agendaItem("visit", day(0, 11), Status::waiting, VeterinaryAgendaKind::appointment),
        agendaItem("done", day(0, 12), Status::completed),
        agendaItem("rabies", day(2), Status::waiting, VeterinaryAgendaKind::preventive),
        agendaItem("far", day(40)),
    };
    // No range chosen: the range filter shows nothing; a range keeps both of its end days.
    EXPECT_TRUE(agendaView(items, AgendaKindFilter::all, AgendaTimeFilter::range, {}, {}, kToday).shown.empty());
    // From three days ago to today: late lies on the first day, visit and done on the last, at 11
    // and 12 o'clock. Done is kept although it is completed, because a range looks at dates and
    // not at statuses.
    const AgendaDayRange past{kToday.addDays(-3), kToday};
    EXPECT_EQ(ids(agendaView(items, AgendaKindFilter::all, AgendaTimeFilter::range, past, {}, kToday).shown),
              (QStringList{"late", "visit", "done"}));

    // The search text matches nothing, which empties the shown list and proves that the counts
    // below are taken before the search is applied.
    const AgendaView controls =
        agendaView(items, AgendaKindFilter::control, AgendaTimeFilter::today, {}, QStringLiteral("zzz"), kToday);
    EXPECT_TRUE(controls.shown.empty());
    // The counts follow the kind, not the time filter or the search.
    EXPECT_EQ(controls.counts.all, 3);
    // Done is the single control of today and also the single one of the week, since far is 40
    // days ahead. Late is the overdue one.
    EXPECT_EQ(controls.counts.today, 1);
    EXPECT_EQ(controls.counts.overdue, 1);
    EXPECT_EQ(controls.counts.week, 1);

    // The search looks at the owner, the patient, the title and the detail, whatever the case.
    EXPECT_EQ(ids(agendaView(items, AgendaKindFilter::all, AgendaTimeFilter::all, {}, QStringLiteral("  OTİT "), kToday)
                      .shown)
                  .size(),
              5);
    // Every item carries the owner's name, so the search lets all five through and the kind filter
    // alone narrows them to rabies.
    EXPECT_EQ(
        ids(agendaView(items, AgendaKindFilter::preventive, AgendaTimeFilter::all, {}, QStringLiteral("ayşe"), kToday)
                .shown),
        QStringList{"rabies"});
}

// --- statistics ---

TEST(ClinicalStatistics, PeriodsAndThePreviousPeriod) {
    using clinicalstats::Preset;
    // The time of day must be dropped: all presets below start and end at midnight although it is
    // 16:20 now.
    const LocalDateTime now(2025, 3, 14, 16, 20);
    const LocalDateTime customStart(2025, 3, 5, 13);
    const LocalDateTime customEnd(2025, 3, 3, 9);  // before the start: the picker never allows it
    struct Case {
        Preset preset;
        LocalDateTime start;
        LocalDateTime end;
        const char *label;
        LocalDateTime previousStart;
    };
    // The end is exclusive and the label names the day before it. For the last 30 days the range
    // is 13 February to 15 March, 16 days of February and 14 of March, and the label ends on
    // 14.03. The reversed custom choice gives a length of minus one day, so its previous period
    // starts one day after its start, on 6 March.
    const Case cases[] = {
        {Preset::today, LocalDateTime(2025, 3, 14), LocalDateTime(2025, 3, 15), "14.03.2025",
         LocalDateTime(2025, 3, 13)},
        // The month before is the same number of days, not the calendar month.
        {Preset::thisMonth, LocalDateTime(2025, 3, 1), LocalDateTime(2025, 4, 1), "01.03.2025 - 31.03.2025",
         LocalDateTime(2025, 1, 29)},
        // 365 days back from 2025 reach into leap 2024 by one day less.
        {Preset::thisYear, LocalDateTime(2025, 1, 1), LocalDateTime(2026, 1, 1), "01.01.2025 - 31.12.2025",
         LocalDateTime(2024, 1, 2)},
        {Preset::last30Days, LocalDateTime(2025, 2, 13), LocalDateTime(2025, 3, 15), "13.02.2025 - 14.03.2025",
         LocalDateTime(2025, 1, 14)},
        {Preset::custom, LocalDateTime(2025, 3, 5), LocalDateTime(2025, 3, 4), "05.03.2025 - 03.03.2025",
         LocalDateTime(2025, 3, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto range = clinicalstats::rangeFor(c.preset, now, customStart, customEnd);
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.end, c.end);
        EXPECT_EQ(range.label, QString::fromLatin1(c.label));
        // The previous period is as long as the range and ends exactly where the range starts.
        // With exclusive ends, no day is counted in both or lost between them.
        const auto previous = clinicalstats::previousRange(range);
        EXPECT_EQ(previous.start, c.previousStart);
        EXPECT_EQ(previous.end, range.start);
        EXPECT_EQ(previous.label, QStringLiteral("Önceki dönem"));
    }
    // December rolls into January.
    EXPECT_EQ(clinicalstats::rangeFor(Preset::thisMonth, LocalDateTime(2025, 12, 9), now, now).end,
              LocalDateTime(2026, 1, 1));
}

// A previous value of zero can't be a divisor, so it has texts of its own: no change for zero to
// zero, new activity for anything above. Otherwise the text is the difference divided by the
// previous value, as in (6 - 4) / 4 = +50%.
TEST(ClinicalStatistics, ChangeTextsAndTones) {
    using clinicalstats::ChangeTone;
    // The flag lowerIsBetter is for figures where growth is bad news; it swaps good and bad but
    // leaves the text alone.
    struct Case {
        int value;
        int previous;
        bool lowerIsBetter;
        const char *text;
        ChangeTone tone;
    };
    // The sign and the tone come from the raw difference, not from the rounded percentage: 249
    // after 250 is -0.4%, which rounds to zero yet reads -0% and counts as bad. A half is rounded
    // away from zero, so 201 after 200 is 0.5% and reads +1%.
    const Case cases[] = {
        {0, 0, false, "Değişim yok", ChangeTone::neutral},
        {3, 0, false, "Yeni hareket", ChangeTone::good},
        {6, 4, false, "+50%", ChangeTone::good},
        {1, 3, false, "-67%", ChangeTone::bad},
        {249, 250, false, "-0%", ChangeTone::bad},
        {5, 5, false, "0%", ChangeTone::neutral},
        {2, 1, true, "+100%", ChangeTone::bad},
        {1, 2, true, "-50%", ChangeTone::good},
        {0, 3, false, "-100%", ChangeTone::bad},
        {201, 200, false, "+1%", ChangeTone::good},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clinicalstats::changeText(c.value, c.previous), QString::fromUtf8(c.text));
        EXPECT_EQ(clinicalstats::changeTone(c.value, c.previous, c.lowerIsBetter), c.tone);
    }
}

// Free-typed labels are grouped by a key that folds Turkish letters to plain ones, lowers the case
// and turns runs of punctuation and blanks into one blank. A label of punctuation alone has an
// empty key.
TEST(ClinicalStatistics, LabelsGroupIntoRankedBuckets) {
    EXPECT_EQ(clinicalstats::groupKey(QStringLiteral("  Dış Otitis (Sol)  ")), QStringLiteral("dis otitis sol"));
    EXPECT_EQ(clinicalstats::groupKey(QStringLiteral("dis otitis - sol")), QStringLiteral("dis otitis sol"));
    EXPECT_EQ(clinicalstats::groupKey(QStringLiteral("İSHAL")), QStringLiteral("ishal"));
    EXPECT_EQ(clinicalstats::groupKey(QStringLiteral("—")), QString());
    // A cleaned label keeps its letters and case, unlike the key; inner runs of blanks and tabs
    // shrink to one blank. The second argument is used when nothing is left, as in the next check.
    EXPECT_EQ(clinicalstats::cleanLabel(QStringLiteral("  Otitis \t Externa "), QStringLiteral("x")),
              QStringLiteral("Otitis Externa"));
    EXPECT_EQ(clinicalstats::cleanLabel(QStringLiteral("  "), QStringLiteral("Belirtilmedi")),
              QStringLiteral("Belirtilmedi"));

    std::vector<clinicalstats::DetailEvent> events;
    // Seven events give five buckets: the two spellings of Otitis Externa share a key, and the
    // dash is dropped. The shared bucket shows the spelling of the event that comes first in this
    // list.
    for (const char *label : {"Otitis Externa", "aşı", "otitis-externa", "Zona", "Kuduz", "Köpek", "—"})
        events.push_back({QString::fromUtf8(label), kNow, {}, {}, std::nullopt});
    QStringList order;
    for (const auto &bucket : clinicalstats::buckets(events))
        order << bucket.label + QLatin1Char('=') + QString::number(bucket.count());
    // Most first; equal counts by character code (upper case first, Turkish letters after z); "—" has no key.
    EXPECT_EQ(order, (QStringList{"Otitis Externa=2", "Kuduz=1", "Köpek=1", "Zona=1", "aşı=1"}));
}

TEST(ClinicalStatistics, TrendByDayWeekOrMonth) {
    // A custom range includes its chosen end day, so a period of the given number of days ends
    // that number minus one after the start. Passing the full number would make each period one
    // day too long.
    const auto custom = [](const LocalDateTime &start, int days) {
        return clinicalstats::rangeFor(clinicalstats::Preset::custom, kNow, start, start.addDays(days - 1));
    };
    // The visits are placed around the ends of the periods below. Starting on 1 January, 45 days
    // end with 14 February and 46 days end with 15 February.
    const LocalDateTime jan(2025, 1, 1);
    const std::vector<LocalDateTime> visits{LocalDateTime(2025, 1, 1), LocalDateTime(2025, 1, 15, 10),
                                            LocalDateTime(2025, 2, 14, 23, 59), LocalDateTime(2025, 2, 15),
                                            LocalDateTime(2025, 2, 16)};
    // At 45 days the trend still has one point per day, and index 14 is 15 January. One day more,
    // below, switches it to weeks.
    const auto daily = clinicalstats::visitTrend(visits, custom(jan, 45));
    ASSERT_EQ(daily.size(), 45u);
    EXPECT_EQ(daily.front().label, QStringLiteral("01.01"));
    EXPECT_EQ(daily[14].count, 1);

    const auto weekly = clinicalstats::visitTrend(visits, custom(jan, 46));
    // The weeks are counted from the start of the period and not from Mondays: 6 x 7 = 42 days
    // after 1 January is 12 February, the label of the short last point.
    ASSERT_EQ(weekly.size(), 7u);  // six of 7 days and one of 4
    EXPECT_EQ(weekly[6].label, QStringLiteral("12.02"));
    int sum = 0;
    for (const auto &point : weekly) sum += point.count;
    EXPECT_EQ(sum, 4);  // 15 February is the last day; 16 February lies at the end, outside

    const auto monthly = clinicalstats::visitTrend(visits, custom(LocalDateTime(2025, 1, 15), 151));
    // Calendar months touched by the period are counted, not blocks of 30 days, so two half months
    // make six points out of 151 days. February then holds the visits of the 14th, 15th and 16th.
    ASSERT_EQ(monthly.size(), 6u);  // 15 January to 14 June
    EXPECT_EQ(monthly.front().label, QStringLiteral("01.2025"));
    EXPECT_EQ(monthly.front().count, 1);  // 1 January lies before the period
    EXPECT_EQ(monthly[1].count, 3);
}

// A clinic with records inside, at the edge of and outside one week of March. The tests share this
// data and rely on its exact dates and counts, so a record added here can change the expectations
// of several of them.
struct Statistics : ::testing::Test, VetClinic {
    // Runs from 1 March up to but not including 8 March. Being a custom range, it is fixed by the
    // two dates given and not by the current time.
    clinicalstats::Range march = clinicalstats::rangeFor(clinicalstats::Preset::custom, kNow, LocalDateTime(2026, 3, 1),
                                                         LocalDateTime(2026, 3, 7));

    void SetUp() override {
        ayse->linkedProfiles.front().fields.emplace_back(QStringLiteral("species"), QStringLiteral("Kedi"));
        ayse->linkedProfiles.front().createdAt = LocalDateTime(2026, 3, 2);
        auto e1 = examination("e1", LocalDateTime(2026, 3, 1));  // at the start: in
        // One visit has a category and the next just a diagnosis text in another spelling. Both
        // must end up in one bucket of two.
        e1->diagnosisCategory = QStringLiteral("Otitis Externa");
        e1->staffId = vet->id;
        auto e2 = examination("e2", LocalDateTime(2026, 3, 4));
        e2->diagnosis = QStringLiteral("otitis-externa");
        examination("e3", LocalDateTime(2026, 3, 8));  // at the end: out
        // Lies in the week before, so it feeds the comparison with the previous period. Its
        // diagnosis is the placeholder text itself, which must not become a bucket.
        examination("e4", LocalDateTime(2026, 2, 27))->diagnosis = QStringLiteral("Belirtilmedi");
        vaccination("v1", Care::vaccine, "Kuduz", LocalDateTime(2026, 3, 2), std::nullopt);
        // A parasite treatment in the same week, to prove that the vaccination figure counts
        // vaccines alone: two applications, one counted.
        vaccination("v2", Care::internalParasite, "Drontal", LocalDateTime(2026, 3, 2), std::nullopt);
        auto s1 = surgery("s1", VeterinarySurgeryStatus::completed, LocalDateTime(2026, 3, 3), std::nullopt);
        // A blank operation name can't label a bucket, so the surgery must appear under the name
        // of its type, Yumuşak doku. The planned surgery added next must not be counted at all.
        s1->operationName = QStringLiteral("  ");
        surgery("s2", VeterinarySurgeryStatus::planned, LocalDateTime(2026, 3, 3), std::nullopt);
        auto rx = std::make_shared<VeterinaryPrescription>();
        scope(*rx, "rx", *ayse);
        rx->prescribedAt = LocalDateTime(2026, 3, 5);
        rx->items.push_back(
            {QStringLiteral("i1"), QStringLiteral("Amoksisilin"), QStringLiteral(" 1 tablet "), {}, {}, {}, {}});
        // An item with a blank name must be left out, which keeps the medicine buckets at one. The
        // blanks around the dose of the first item must be trimmed in the detail.
        rx->items.push_back({QStringLiteral("i2"), QStringLiteral(" "), {}, {}, {}, {}, {}});
        store.veterinaryPrescriptions.push_back(rx);
        // A second owner with a pet that died inside the week. The variable is named after the pet
        // but holds the customer.
        auto bora = customer("customer-ali", "Ali Demir", "pet-bora", "Bora");
        CustomerLinkedProfile &pet = bora->linkedProfiles.front();
        // A death is read from the pet's text fields and not from a record. No cause is given, so
        // it must be grouped under Belirtilmedi, with the trimmed notes as its detail.
        pet.fields.emplace_back(QStringLiteral("lifeStatus"), QStringLiteral("deceased"));
        pet.fields.emplace_back(QStringLiteral("deathDate"), QStringLiteral("2026-03-06"));
        pet.fields.emplace_back(QStringLiteral("deathNotes"), QStringLiteral(" Evde "));
    }
};

// Two visits of the same pet count as one unique patient. The visits e3 and e4 stay out: one lies
// exactly on the exclusive end, the other before the start.
TEST_F(Statistics, CountsBucketsAndTrendOfThePeriod) {
    const auto s = clinicalstats::snapshot(store, kMain, march);
    EXPECT_EQ(s.visits, 2);
    EXPECT_EQ(s.uniquePatients, 1);
    EXPECT_EQ(s.newPatients, 1);  // Pamuk
    EXPECT_EQ(s.vaccinations, 1);
    EXPECT_EQ(s.surgeries, 1);
    EXPECT_EQ(s.deaths, 1);
    ASSERT_EQ(s.diagnosisBuckets.size(), 1u);
    EXPECT_EQ(s.diagnosisBuckets[0].label, QStringLiteral("Otitis Externa"));
    EXPECT_EQ(s.diagnosisBuckets[0].count(), 2);
    EXPECT_EQ(s.diagnosisBuckets[0].events[0].patient, QStringLiteral("Pamuk · Ayşe Kaya"));
    ASSERT_EQ(s.surgeryBuckets.size(), 1u);
    EXPECT_EQ(s.surgeryBuckets[0].label, QStringLiteral("Yumuşak doku"));
    ASSERT_EQ(s.medicineBuckets.size(), 1u);
    EXPECT_EQ(s.medicineBuckets[0].events[0].detail, QStringLiteral("1 tablet"));
    ASSERT_EQ(s.deathCauseBuckets.size(), 1u);
    EXPECT_EQ(s.deathCauseBuckets[0].label, QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(s.deathCauseBuckets[0].events[0].detail, QStringLiteral("Evde"));
    ASSERT_EQ(s.speciesBuckets.size(), 1u);
    EXPECT_EQ(s.speciesBuckets[0].label, QStringLiteral("Kedi"));
    ASSERT_EQ(s.trend.size(), 7u);
    // Index 0 is 1 March and index 3 is 4 March, the days of the two visits.
    EXPECT_EQ(s.trend[0].count + s.trend[3].count, 2);

    // An archived owner: the visits still count, the patient is not found.
    ayse->isArchived = true;
    // The snapshot is taken anew because it is a result and not a live view. Losing the owner must
    // cost the visit its patient name and species but not its place in the counts.
    const auto archived = clinicalstats::snapshot(store, kMain, march);
    EXPECT_EQ(archived.visits, 2);
    EXPECT_EQ(archived.diagnosisBuckets[0].events[0].patient, QStringLiteral("Hasta kaydı bulunamadı"));
    EXPECT_EQ(archived.speciesBuckets[0].label, QStringLiteral("Belirtilmedi"));
}

TEST_F(Statistics, ThePeriodAndThePreviousOneAreReadTogether) {
    // Both periods come from one call, and the previous one must match what a separate snapshot of
    // that range gives, as the last check does for the visits.
    const auto both = clinicalstats::periods(store, kMain, march);
    EXPECT_EQ(both.current.visits, 2);
    EXPECT_EQ(both.current.deaths, 1);
    // 22 to 28 February: e4 only, its pet found as in the current period; the boundary day belongs to March.
    const auto &before = both.previous;
    EXPECT_EQ(before.visits, 1);
    EXPECT_EQ(before.uniquePatients, 1);
    // Counts are not negative, so a sum of zero means that each of the three is zero.
    EXPECT_EQ(before.newPatients + before.deaths + before.vaccinations, 0);
    EXPECT_TRUE(before.diagnosisBuckets.empty());  // "Belirtilmedi" is no diagnosis
    ASSERT_EQ(before.speciesBuckets.size(), 1u);
    EXPECT_EQ(before.speciesBuckets[0].label, QStringLiteral("Kedi"));
    EXPECT_EQ(before.speciesBuckets[0].events[0].patient, QStringLiteral("Pamuk · Ayşe Kaya"));
    ASSERT_EQ(before.trend.size(), 7u);
    // The previous week starts on 22 February, so index 5 is 27 February, the day of the visit e4.
    EXPECT_EQ(before.trend[5].count, 1);
    EXPECT_EQ(clinicalstats::snapshot(store, kMain, clinicalstats::previousRange(march)).visits, 1);
}

// The clerk's staff member works in another branch, and the clerk must be signed in before the
// snapshot, which reads the rights of the current user. The trend keeps its seven points, so a
// chart still has its days while every figure is zero.
TEST_F(Statistics, ABranchTheUserMayNotAccessGivesEmptyFigures) {
    auto clerk = accesstest::addUser(store, QStringLiteral("clerk"), roles::staff,
                                     {UserPermission::reportsView, UserPermission::appointmentsView},
                                     QStringLiteral("staff-clerk"));
    accesstest::addStaff(store, QStringLiteral("staff-clerk"), {QStringLiteral("branch-2")});
    accesstest::signIn(store, clerk->id);
    const auto s = clinicalstats::snapshot(store, kMain, march);
    EXPECT_EQ(s.visits + s.vaccinations + s.surgeries + s.deaths + s.newPatients, 0);
    EXPECT_TRUE(s.diagnosisBuckets.empty());
    ASSERT_EQ(s.trend.size(), 7u);
    // A branch id that names no branch gives empty figures too, without failing.
    EXPECT_EQ(clinicalstats::snapshot(store, QStringLiteral("branch-gone"), march).visits, 0);
}

// The snapshot is taken once, while the owner is signed in, and its buckets keep both visits. The
// filter by staff scope runs later, each time events are listed, so the same bucket shows two
// events to the owner and one to the clerk.
TEST_F(Statistics, DetailsListOnlyTheRecordsOfTheUsersStaffScope) {
    auto clerk = accesstest::addUser(store, QStringLiteral("clerk"), roles::staff,
                                     {UserPermission::reportsView, UserPermission::appointmentsView},
                                     QStringLiteral("staff-vet"));
    const auto s = clinicalstats::snapshot(store, kMain, march);
    const auto &bucket = s.diagnosisBuckets.at(0);
    ASSERT_EQ(clinicalstats::visibleEvents(store, bucket).size(), 2u);  // the owner sees all, newest first
    EXPECT_EQ(clinicalstats::visibleEvents(store, bucket)[0].date, LocalDateTime(2026, 3, 4));
    accesstest::signIn(store, clerk->id);
    const auto own = clinicalstats::visibleEvents(store, bucket);
    // The remaining event is e1, the one visit the setup gave to the clerk's staff member.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].date, LocalDateTime(2026, 3, 1));
    // A death has no staff member: it stays listed.
    EXPECT_EQ(clinicalstats::visibleEvents(store, s.deathCauseBuckets.at(0)).size(), 1u);
}

// --- health timeline ---

struct Timeline : ::testing::Test, VetClinic {
    // Reads the store again at each call, so a change of user, branch or records made by a test
    // shows up in the next call.
    PetClinicalLists lists() const { return petClinicalLists(store, *ayse, ayse->linkedProfiles.front()); }
    // The name lookup hands back the staff id itself, so these tests need no staff records to
    // build the events; an empty id gives the placeholder.
    std::vector<HealthEvent> events() const {
        return buildHealthEvents(
            store, lists(), [](const QString &id) { return id.isEmpty() ? QStringLiteral("Belirtilmedi") : id; },
            kToday);
    }
    // Returns a reference into the vector passed in, so the caller must keep that vector alive and
    // can't pass a temporary and hold on to the result.
    const HealthEvent &event(const std::vector<HealthEvent> &all, const char *id) const {
        for (const auto &e : all)
            if (e.recordId == QLatin1String(id)) return e;
        // A missing record ends the test with its id as the message, since there is no event a
        // reference could point to.
        throw std::runtime_error(id);
    }
};

// The status of a visit's entry comes from its control date and the follow-ups linked to it; a
// visit without a control date has no status at all.
TEST_F(Timeline, EntriesTitlesDetailsAndControlStatuses) {
    // With neither complaint nor diagnosis the title falls back to the plain kind name, Muayene.
    auto plain = examination("plain", day(-30));
    auto complaint = examination("complaint", day(-29));
    complaint->complaint = QStringLiteral(" Kaşıntı ");
    complaint->treatment = QStringLiteral("Şampuan");
    auto late = examination("late", day(-20), day(-1));
    // Due at eight today: lateness goes by the day, so this must read as waiting and not as
    // overdue, whereas the control of yesterday above is late.
    auto dueToday = examination("due-today", day(-19), day(0, 8));
    auto twice = examination("twice", day(-18), day(-10));
    // Two follow-ups of the same day answer one control. The earlier gives a next date and the
    // later does not, and the status must still say that a next date was given.
    followUp("first", day(-10, 9), QStringLiteral("examination"), twice->id, day(20));
    followUp("second", day(-10, 11), QStringLiteral("examination"), twice->id);
    // An archived follow-up must be ignored, which leaves the visit's own stored status, arrived,
    // to decide. That status also keeps the past control date from reading as overdue.
    auto onlyArchived = examination("only-archived", day(-17), day(-5));
    followUp("archived-follow-up", day(-5), QStringLiteral("examination"), onlyArchived->id)->isArchived = true;
    onlyArchived->agendaVisitStatus = VeterinaryAgendaVisitStatus::arrived;

    auto rx = std::make_shared<VeterinaryPrescription>();
    scope(*rx, "rx", *ayse);
    rx->prescribedAt = day(-2);
    // Six medicines, to show that the title counts them all while the detail names the first four.
    for (const char *name : {"A", "B", "C", "D", "E", "F"})
        rx->items.push_back({{}, QString::fromLatin1(name), {}, {}, {}, {}, {}});
    store.veterinaryPrescriptions.push_back(rx);
    auto stay = std::make_shared<VeterinaryHospitalization>();
    scope(*stay, "stay", *ayse);
    stay->admittedAt = day(-3);
    stay->status = VeterinaryHospitalizationStatus::discharged;
    // The discharge is later than the prescription, yet the prescription must come first in the
    // list: a stay takes its place by its admission, three days ago.
    stay->dischargedAt = day(-1);
    stay->cageNumber = QStringLiteral(" 4 ");
    store.veterinaryHospitalizations.push_back(stay);
    auto imaging = std::make_shared<VeterinaryImagingRecord>();
    scope(*imaging, "imaging", *ayse);
    // Only the request date is set, so the entry has to be dated by it. The type of study is left
    // at its default, which shows as Röntgen.
    imaging->requestedAt = day(-4);
    imaging->studyName = QStringLiteral("Toraks");
    store.veterinaryImagingRecords.push_back(imaging);

    const auto all = events();
    EXPECT_EQ(all.front().recordId, QStringLiteral("rx"));  // newest first
    EXPECT_EQ(event(all, "plain").title, QStringLiteral("Muayene"));
    EXPECT_EQ(event(all, "complaint").title, QStringLiteral("Kaşıntı"));
    EXPECT_EQ(event(all, "complaint").detail, QStringLiteral("Kaşıntı • Tedavi: Şampuan"));
    EXPECT_FALSE(event(all, "plain").status.has_value());
    struct Case {
        const char *id;
        const char *status;
    };
    for (const Case &c : {Case{"late", "GECİKMİŞ"}, Case{"due-today", "BEKLİYOR"},
                          Case{"twice", "SONRAKİ TARİH VERİLDİ"}, Case{"only-archived", "GELDİ"}}) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(event(all, c.id).status.has_value());
        EXPECT_EQ(event(all, c.id).status->label, QString::fromUtf8(c.status));
    }
    EXPECT_EQ(event(all, "rx").title, QStringLiteral("6 ilaçlık reçete"));
    EXPECT_EQ(event(all, "rx").detail, QStringLiteral("A, B, C, D"));
    EXPECT_EQ(event(all, "stay").detail, QStringLiteral("Taburcu • Kafes 4 • 0 takip notu"));
    EXPECT_EQ(event(all, "stay").badge->label, QStringLiteral("TABURCU"));
    EXPECT_EQ(event(all, "imaging").title, QStringLiteral("Röntgen • Toraks"));
    EXPECT_EQ(event(all, "imaging").date, day(-4));
    // The status takes part in the search, the kind label too.
    EXPECT_TRUE(event(all, "late").searchLine().contains(QStringLiteral("gecikmiş")));
    EXPECT_TRUE(event(all, "plain").searchLine().contains(QStringLiteral("muayene")));
}

// Open dates are collected from visits, preventive care and planned surgeries, sorted by date and
// cut to seven. Eight are open here, so the control in 400 days is the one that drops out.
TEST_F(Timeline, FollowUpsOverdueFirstAtMostSeven) {
    examination("control-late", day(-40), day(-2))->diagnosis = QStringLiteral("Otit");
    examination("control-ahead", day(-40), day(400));
    // A past control answered with no-show is resolved, so it must not be listed as late.
    examination("no-show", day(-40), day(-3))->agendaVisitStatus = VeterinaryAgendaVisitStatus::noShow;
    // One track whatever the letter case and blanks: only the later application's date is open.
    vaccination("rabies-old", Care::vaccine, "Kuduz", day(-400), day(-35));
    // The newer application replaces the older one's repeat date, so the date of 35 days ago is no
    // longer overdue. Only the comparison ignores blanks and case; the reminder shows the product
    // as typed, blanks included.
    vaccination("rabies-new", Care::vaccine, " kuduz ", day(-35), day(330));
    // Internal parasite treatments form one track whatever the product; the later one has no next date.
    vaccination("worm-old", Care::internalParasite, "A", day(-100), day(-10));
    // The newest application decides even without a next date, so the whole track gives no
    // reminder and the older date of ten days ago is not reported as late.
    vaccination("worm-new", Care::internalParasite, "B", day(-10), std::nullopt);
    // The same product under another kind is a track of its own and is not merged with the
    // vaccine.
    vaccination("other", Care::other, "Kuduz", day(-20), day(5));
    // Without an operation name the reminder shows the surgery's type instead.
    surgery("planned-late", VeterinarySurgeryStatus::planned, day(-1), std::nullopt)->operationName.clear();
    surgery("planned", VeterinarySurgeryStatus::planned, day(3), std::nullopt);
    surgery("done", VeterinarySurgeryStatus::completed, day(-5), std::nullopt);
    examination("control-4", day(-40), day(10));
    examination("control-5", day(-40), day(11));

    const auto reminders = buildHealthReminders(lists(), kToday);
    QStringList titles;
    for (const auto &r : reminders) titles << r.title + QLatin1Char('|') + r.detail;
    // The dates behind this order are 2 and 1 days ago, then 3, 5, 10, 11 and 330 days ahead.
    EXPECT_EQ(titles, (QStringList{"Kontrol gecikti|Otit", "Planlanan operasyon gecikti|Yumuşak doku",
                                   "Planlanan operasyon|Operasyon", "Diğer koruyucu uygulama tekrarı|Kuduz",
                                   "Kontrol|Planlanan muayene kontrolü", "Kontrol|Planlanan muayene kontrolü",
                                   "Aşı tekrarı| kuduz "}));
}

// The same records are read three times: as the owner, as a clerk tied to the vet, and with
// another branch selected. Only the user or the branch changes between the readings, so every
// difference comes from the scope rules.
TEST_F(Timeline, ListsFollowTheUsersScopeAndTheSelectedBranch) {
    auto mine = examination("mine", day(-3));
    mine->staffId = vet->id;
    examination("theirs", day(-2))->staffId = QStringLiteral("staff-other");
    // Archived, so it must be missing even for the owner: three visits remain out of four.
    examination("archived", day(-1))->isArchived = true;
    auto vital = std::make_shared<VeterinaryVitalRecord>();
    scope(*vital, "vital", *ayse);
    vital->weightKg = 4.25;
    vital->staffId = vet->id;
    store.veterinaryVitalRecords.push_back(vital);
    auto stay = std::make_shared<VeterinaryHospitalization>();
    scope(*stay, "stay", *ayse);
    stay->staffId = vet->id;
    VeterinaryHospitalizationCareEntry entry;
    entry.id = QStringLiteral("care");
    entry.note = QStringLiteral("Ateş");
    entry.temperatureC = 39.5;
    stay->careEntries.push_back(entry);
    // The entry is reused: the list holds a copy of the first, so changing the id and clearing the
    // temperature affects just the second. Without a measured value it counts as a note but gives
    // no vital reading.
    entry.id = QStringLiteral("note-only");
    entry.temperatureC.reset();
    stay->careEntries.push_back(entry);
    store.veterinaryHospitalizations.push_back(stay);
    examination("unstaffed", day(-4));
    auto unstaffedStay = std::make_shared<VeterinaryHospitalization>();
    scope(*unstaffedStay, "unstaffed-stay", *ayse);
    store.veterinaryHospitalizations.push_back(unstaffedStay);

    EXPECT_EQ(lists().of<VeterinaryExamination>().size(), 3u);
    EXPECT_EQ(lists().of<VeterinaryHospitalization>().size(), 2u);
    ASSERT_EQ(lists().of<VeterinaryVitalRecord>().size(), 2u);  // the reading and the care entry with a temperature
    const auto all = events();
    EXPECT_EQ(event(all, "vital").detail, QStringLiteral("Kilo 4,25 kg"));
    EXPECT_EQ(event(all, "stay").detail.endsWith(QStringLiteral("2 takip notu")), true);

    // Linked to the vet's staff member and without the right to see all staff, so just the vet's
    // own records should remain.
    auto clerk =
        accesstest::addUser(store, QStringLiteral("clerk"), roles::staff, {UserPermission::appointmentsView}, vet->id);
    accesstest::signIn(store, clerk->id);
    EXPECT_EQ(lists().of<VeterinaryExamination>().size(), 1u);
    EXPECT_EQ(lists().of<VeterinaryExamination>().front()->id, QStringLiteral("mine"));
    // Records without a staff member are hidden; a stay of his own comes with all its care entries, also those
    // typed without a staff member, and their readings.
    ASSERT_EQ(lists().of<VeterinaryHospitalization>().size(), 1u);
    EXPECT_EQ(lists().of<VeterinaryHospitalization>().front()->careEntries.size(), 2u);
    // The vet's own reading and the one derived from the care entry, which is visible because its
    // stay is.
    ASSERT_EQ(lists().of<VeterinaryVitalRecord>().size(), 2u);

    store.currentBranchId = QStringLiteral("branch-2");  // another branch selected: no vitals
    EXPECT_TRUE(lists().of<VeterinaryVitalRecord>().empty());
    // Stays do not depend on the selected branch, unlike vitals: the stay is still listed here
    // although the reading derived from it is gone.
    EXPECT_EQ(lists().of<VeterinaryHospitalization>().size(), 1u);
}

// The timeline and the printed history name one clinician per vital entry, by one rule: the record's staff member
// (a care entry's, else its stay's), else the user who typed it unless that is the business owner.
TEST_F(Timeline, VitalEntriesNameTheSameClinicianOnThePageAndInThePrint) {
    auto ece = accesstest::addStaff(store, QStringLiteral("staff-ece"), {kMain});
    ece->name = QStringLiteral("Dr. Ece");
    auto nurse = accesstest::addUser(store, QStringLiteral("user-nurse"), roles::staff, {});
    nurse->name = QStringLiteral("Hemşire Can");
    owner->name = QStringLiteral("Sahip Ali");
    // One reading typed by hand: the staff id stored on it, the user who typed it, if any, and the
    // clinician name both outputs must show.
    struct Typed {
        const char *id;
        QString staffId;
        std::shared_ptr<AppUser> by;
        QString expected;
    };
    // The staff member wins over the typist, so the owner typing for the vet gives Dr. Deniz. An
    // id that names no staff member counts as none and falls back to the typist, and to the
    // placeholder when that is the owner.
    const Typed manual[] = {
        {"by-owner", {}, owner, QStringLiteral("Belirtilmedi")},
        {"by-vet", vet->id, owner, QStringLiteral("Dr. Deniz")},
        {"by-nurse", {}, nurse, QStringLiteral("Hemşire Can")},
        {"member-gone", QStringLiteral("staff-gone"), nurse, QStringLiteral("Hemşire Can")},
        {"member-gone-owner", QStringLiteral("staff-gone"), owner, QStringLiteral("Belirtilmedi")},
        {"nobody", {}, nullptr, QStringLiteral("Belirtilmedi")},
    };
    // Counts on through both loops, so each of the eight readings has its own time. The maps below
    // are keyed by the printed time, and two equal times would silently merge into one entry.
    int hour = 0;
    for (const Typed &t : manual) {
        auto vital = std::make_shared<VeterinaryVitalRecord>();
        scope(*vital, t.id, *ayse);
        vital->recordedAt = day(-1, ++hour);
        vital->weightKg = 4.0;
        vital->staffId = t.staffId;
        if (t.by) {
            vital->createdByUserId = t.by->id;
            vital->createdByName = t.by->name;
        }
        store.veterinaryVitalRecords.push_back(vital);
    }
    // The owner types care entries on Dr. Deniz's stay: one for the stay's vet, one naming Dr. Ece.
    auto stay = std::make_shared<VeterinaryHospitalization>();
    scope(*stay, "stay", *ayse);
    stay->staffId = vet->id;
    stay->admittedAt = day(-3);
    // The first entry leaves its staff id empty and so must take the stay's vet; the second names
    // its own. The owner is the typist of both, which must not matter.
    for (const auto &[id, staffId] : {std::pair{"care-stay-vet", QString()}, std::pair{"care-ece", ece->id}}) {
        VeterinaryHospitalizationCareEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.recordedAt = day(-2, ++hour);
        entry.staffId = staffId;
        entry.note = QStringLiteral("Takip");
        entry.temperatureC = 38.5;
        entry.createdByUserId = owner->id;
        entry.createdByName = owner->name;
        stay->careEntries.push_back(entry);
    }
    store.veterinaryHospitalizations.push_back(stay);

    const PetClinicalLists all = lists();
    // Uses the real name lookup, unlike the fixture's helper that returns ids, because the names
    // themselves are compared here.
    const auto events = buildHealthEvents(
        store, all, [this](const QString &id) { return staffNameOr(store, id, QStringLiteral("Belirtilmedi")); },
        kToday);
    VeterinaryHealthHistoryRecords records;
    // The printed history gets the very lists the page was built from, so a difference in names
    // can only come from how each side chooses them.
    records.of<VeterinaryHospitalization>() = all.of<VeterinaryHospitalization>();
    records.of<VeterinaryVitalRecord>() = all.of<VeterinaryVitalRecord>();
    const ExportDocumentData printed =
        veterinaryHealthHistoryDocument(records, *ayse, ayse->linkedProfiles.front(), store);
    QHash<QString, QString> onPage;
    for (const HealthEvent &e : events)
        if (e.type == Collection::veterinaryVitalRecords) onPage.insert(formatDateTime(e.date), e.staffName);
    QHash<QString, QString> inPrint;
    // Column 0 is the time, 1 the kind and 4 the clinician. The kind is checked because the
    // section also gets rows for the stay.
    for (const QStringList &row : printed.sections[0].rows)
        if (row[1] == QLatin1String("Kilo/Vital")) inPrint.insert(row[0], row[4]);
    // Six typed readings and two from care entries. Checking the size first shows that no two
    // times collided, without which the comparison of the maps would prove less.
    ASSERT_EQ(onPage.size(), 8);
    EXPECT_EQ(inPrint, onPage);
    // Equal maps could still be equally wrong, so each name is also compared with the expected
    // one.
    for (const auto &vital : all.of<VeterinaryVitalRecord>()) {
        const QString shown = onPage.value(formatDateTime(vital->recordedAt));
        QString expected;
        for (const Typed &t : manual)
            if (vital->id == QLatin1String(t.id)) expected = t.expected;
        // A reading derived from a care entry has the entry's id behind a fixed prefix, so it
        // can't match an id of the table above and is given its name here.
        if (vital->id == QLatin1String("hospitalization-vital-care-stay-vet")) expected = QStringLiteral("Dr. Deniz");
        if (vital->id == QLatin1String("hospitalization-vital-care-ece")) expected = QStringLiteral("Dr. Ece");
        EXPECT_EQ(shown, expected) << vital->id.toStdString();
        EXPECT_NE(shown, owner->name) << vital->id.toStdString();
    }
}
