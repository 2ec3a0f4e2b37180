// The vaccinations and the vital signs of a pet: the tracking status of a repeat, the list, editor and detail
// pages of both, the trend chart and how the pet's buttons reach them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_vaccinations.h"
#include "core/store/app_store_vitals.h"
#include "kit/page_kit.h"
#include "modules/veterinary_care/veterinary_care_area.h"
#include "modules/veterinary_care/veterinary_vaccinations_page.h"
#include "modules/veterinary_care/veterinary_vitals_page.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/export_menu_button.h"
#include "shared/staff_picker_page.h"
#include "shared/trend_chart.h"
#include "support/test_environment.h"

using P = UserPermission;
using Care = VeterinaryPreventiveCareType;
using Status = PreventiveTrackingStatus;

// GoogleTest finds this overload by argument-dependent lookup in the namespace of QString. It
// therefore stands in the global namespace and not in the unnamed one below, which that lookup
// would not search. Thanks to it a failed EXPECT_EQ on texts, or on a QStringList, prints quoted
// words instead of a sequence of single characters.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace clinicaltest;

// Runs the entry of a card's "⋮" menu whose text is given.
void chooseFromMenu(QWidget *card, const char *menuName, const QString &entry) {
    // The ASSERT macros of this helper return from the helper alone, so after a failure here the
    // calling test still runs on to its own checks.
    auto *more = part<QToolButton>(card, menuName);
    ASSERT_TRUE(more) << menuName;
    more->click();
    settle();
    // The menu is looked up as a child of the button, and after the click has settled, so a menu
    // that is built on opening is found as well.
    auto *menu = more->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    // Entries are compared by their whole visible text, so a renamed entry makes the helper fail
    // instead of running a neighbouring one.
    for (QAction *action : menu->actions())
        if (action->text() == entry) {
            // trigger() runs the action without a mouse and leaves the popup open, hence the
            // explicit close(). The close comes before settle(), because the handled events may
            // rebuild the card that owns the button and its menu.
            action->trigger();
            menu->close();
            settle();
            return;
        }
    FAIL() << entry.toStdString();
}

// Several chips share one object name, so a single comparison of the returned list checks their
// texts, their counts and their order.
QStringList chipTexts(QWidget *root, const char *name) {
    QStringList texts;
    for (auto *chip : pagetest::shown<QPushButton>(root, name)) texts << chip->text();
    return texts;
}

// Builds a record by hand, without a store, a customer or a pet, since the functions under test
// judge by type, name and times. A due date left out stays empty, which stands for an application
// without a planned repeat.
std::shared_ptr<VeterinaryVaccination> record(const char *id, Care type, const QString &name, LocalDateTime applied,
                                              std::optional<LocalDateTime> due = std::nullopt) {
    auto v = std::make_shared<VeterinaryVaccination>();
    v->id = QString::fromLatin1(id);
    v->careType = type;
    v->vaccineName = name;
    v->appliedAt = applied;
    v->nextDueAt = due;
    return v;
}

}  // namespace

// The repeat of an application is done by a later one of its track; else its due day, against today, decides.
TEST(PreventiveTracking, StatusFollowsTheTrackAndTheDueDay) {
    // The time of day matters: at 09:05 a comparison of full times would treat 6 March 23:59 and 7
    // March 23:59 by hours, while the expected results depend on the calendar day.
    const LocalDateTime today(2026, 3, 7, 9, 5);
    const LocalDateTime past(2026, 1, 1, 10);
    const LocalDateTime later(2026, 2, 1, 10);
    // One row of the table: the record to judge, the other active records of the pet, and the
    // status that must come out. The text is printed on failure, since the loop shares one EXPECT
    // line among all rows.
    const struct Case {
        const char *what;
        std::shared_ptr<VeterinaryVaccination> judged;
        RecordList<VeterinaryVaccination> others;
        Status expected;
    } cases[] = {
        {"a later vaccine of the same name, spelt otherwise",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), past, LocalDateTime(2026, 2, 1)),
         {record("b", Care::vaccine, QStringLiteral("  kuduz "), later)},
         Status::completed},
        {"a capital I lowers to i",
         record("a", Care::vaccine, QStringLiteral("IBR"), past),
         {record("b", Care::vaccine, QStringLiteral("ibr"), later)},
         Status::completed},
        {"another vaccine is another track",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), past, LocalDateTime(2026, 3, 6)),
         {record("b", Care::vaccine, QStringLiteral("Karma"), later)},
         Status::overdue},
        {"any later internal parasite product",
         record("a", Care::internalParasite, QStringLiteral("Drontal"), past),
         {record("b", Care::internalParasite, QStringLiteral("Milbemax"), later)},
         Status::completed},
        {"an external treatment completes no internal one",
         record("a", Care::internalParasite, QStringLiteral("Drontal"), past),
         {record("b", Care::externalParasite, QStringLiteral("Drontal"), later)},
         Status::noPlan},
        {"the same time completes nothing",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), past),
         {record("b", Care::vaccine, QStringLiteral("Kuduz"), past)},
         Status::noPlan},
        {"an earlier one completes nothing",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), later),
         {record("b", Care::vaccine, QStringLiteral("Kuduz"), past)},
         Status::noPlan},
        {"due today, late in the day",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), past, LocalDateTime(2026, 3, 7, 23, 59)),
         {},
         Status::upcoming},
        {"due yesterday",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), past, LocalDateTime(2026, 3, 6, 23, 59)),
         {},
         Status::overdue},
        {"due in 30 days",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), past, LocalDateTime(2026, 4, 6, 0, 1)),
         {},
         Status::upcoming},
        {"due in 31 days",
         record("a", Care::vaccine, QStringLiteral("Kuduz"), past, LocalDateTime(2026, 4, 7)),
         {},
         Status::planned},
    };
    // The judged record is put into the active list too, as it would be on the list page, so each
    // row also shows that a record does not count as a later application of its own track.
    for (const Case &c : cases) {
        RecordList<VeterinaryVaccination> active = c.others;
        active.push_back(c.judged);
        // The window for "upcoming" is 30 calendar days, with both ends included. From 7 March
        // there are 24 days to 31 March and 6 more to 6 April, so 6 April 00:01 is upcoming and 7
        // April, day 31, is planned. On the other side 7 March 23:59 is still upcoming and 6 March
        // 23:59 is overdue.
        EXPECT_EQ(preventiveStatus(*c.judged, active, today), c.expected) << c.what;
    }
    // The record itself alone never completes itself; an archived later one is not in the active list.
    const auto alone = record("a", Care::other, QStringLiteral("Mikroçip"), past);
    EXPECT_EQ(preventiveStatus(*alone, {alone}, today), Status::noPlan);
    // For this type the key joins the type with the trimmed, lower-cased name, so two spellings of
    // one product share a track. For a parasite treatment the type alone is the key, which is why
    // a different product can complete it.
    EXPECT_EQ(preventiveTrackKey(*record("x", Care::other, QStringLiteral(" Mikroçip "), past)),
              QStringLiteral("other:mikroçip"));
    EXPECT_EQ(preventiveTrackKey(*record("x", Care::externalParasite, QStringLiteral("Bravecto"), past)),
              QStringLiteral("externalParasite"));
}

// The chart's coordinates: time spaces the points, the scale keeps the extremes clear of the edges.
TEST(TrendChartGeometry, PlacesPointsByTimeAndValue) {
    const LocalDateTime day0(2026, 3, 1, 10);
    // The canvas is 300 by 76 with insets of 5 at the sides and 7 above and below. That leaves x
    // from 5 to 295 and y from 7 to 69, with the middle grid line at (7 + 69) / 2 = 38.
    const auto two = trendGeometry({{day0, 7.9}, {day0.addDays(14), 7.5}}, 300, 76);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->left, 5);
    EXPECT_EQ(two->right, 295);
    EXPECT_EQ(two->gridY, (std::array<double, 3>{7, 38, 69}));
    EXPECT_NEAR(two->points[0].x(), 5, 1e-9);
    // The 62 pixels of height hold the span of 0.4 plus a margin of 12 % of it on both sides: 62 /
    // 1.24 = 50 pixels for the span and 6 for each margin. The larger value lies at 7 + 6 = 13,
    // the smaller at 13 + 50 = 63, because y grows downwards.
    EXPECT_NEAR(two->points[0].y(), 13, 1e-9);
    EXPECT_NEAR(two->points[1].x(), 295, 1e-9);
    EXPECT_NEAR(two->points[1].y(), 63, 1e-9);

    // A width of 310 leaves a plot of 300, which makes the thirds round numbers. Day 10 of 30
    // belongs at 5 + 100 = 105; spacing by index would put the middle point at 155.
    const auto three = trendGeometry({{day0, 100}, {day0.addDays(10), 112}, {day0.addDays(30), 106}}, 310, 76);
    EXPECT_NEAR(three->points[1].x(), 5 + 300.0 / 3, 1e-9) << "a third of the plot after a third of the time";

    // Equal values have a span of zero, by which no scale can divide, so they need a case of their
    // own: the line runs at the height of the middle grid line.
    const auto equal = trendGeometry({{day0, 7}, {day0.addDays(1), 7}, {day0.addDays(2), 7}}, 300, 76);
    for (const QPointF &p : equal->points) EXPECT_NEAR(p.y(), 38, 1e-9) << "equal values run through the middle";

    // Here the time span is zero instead. The two points must not fall on each other, so the first
    // takes the left edge of the plot and the second the right one.
    const auto sameTime = trendGeometry({{day0, 1}, {day0, 2}}, 300, 76);
    EXPECT_EQ(sameTime->points[0].x(), 5);
    EXPECT_EQ(sameTime->points[1].x(), 295);

    // No geometry comes back when there is nothing to draw a line in: a single point, a width of
    // 10 that the two side insets of 5 use up, or a height of 14 that the two insets of 7 use up.
    EXPECT_FALSE(trendGeometry({{day0, 1}}, 300, 76));
    EXPECT_FALSE(trendGeometry({{day0, 1}, {day0.addDays(1), 2}}, 10, 76));
    EXPECT_FALSE(trendGeometry({{day0, 1}, {day0.addDays(1), 2}}, 300, 14));
}

TEST(TrendChartGeometry, RepaintsOnlyForNewPoints) {
    TrendChart chart(Qt::blue, Qt::gray);
    chart.resize(200, 76);
    // A widget receives paint events only while it is shown, so without this the counter would
    // stay still and the comparison below would prove nothing.
    chart.show();
    const LocalDateTime day0(2026, 3, 1, 10);
    chart.setPoints({{day0, 1}, {day0.addDays(1), 2}});
    settle();
    // The baseline is taken after settle(), when the paints caused by showing the chart and by the
    // first points have been delivered. Taken earlier, those pending paints would look like an
    // unwanted repaint.
    const int painted = chart.paintCount();
    // The list is a new object with equal content, so the chart has to compare values and not
    // identity. Setting the same colours again must cost nothing either.
    chart.setPoints({{day0, 1}, {day0.addDays(1), 2}});
    chart.setColours(Qt::blue, Qt::gray);
    settle();
    EXPECT_EQ(chart.paintCount(), painted);
    chart.setPoints({{day0, 1}, {day0.addDays(1), 3}});
    settle();
    // Greater, not exactly one more: the window system may deliver further paint events for the
    // same change.
    EXPECT_GT(chart.paintCount(), painted);
}

namespace {

// The clinic on 07.03.2026 09:05: Ayşe's cat Pamuk in the main branch and a vet.
struct CareFixture : ::testing::Test {
    // Members are destroyed in reverse order of declaration: the window and the pages in it go
    // first, then the area registry, then the store, and the test environment last. A page can
    // thus still reach the store and the registry while it is torn down, so keep this order when
    // adding members.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> owner;
    // A copy taken in SetUp, not a reference into the owner's list. A test that changes the
    // profile inside the owner would have to refresh this copy as well.
    CustomerLinkedProfile pet;
    // What the replaced time picker answers. An empty value plays the user who cancels it, and a
    // test may change the value between two pickings because the picker reads it anew on each
    // call.
    std::optional<QTime> pickedTime = QTime(10, 30);

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        // The second branch holds no records of the pet. Tests switch to it to see the pages from
        // outside the patient's branch.
        accesstest::addBranch(store, QStringLiteral("branch-2"))->name = QStringLiteral("Şube");
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::defaultPermissionsForRole(roles::owner));
        // The tests start with the default rights of the owner role. The one about rights signs in
        // other users over this.
        accesstest::signIn(store, QStringLiteral("owner"));
        auto vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {QStringLiteral("branch-main")});
        vet->name = QStringLiteral("Dr. Deniz");
        vet->title = QStringLiteral("Veteriner hekim");
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                                 QStringLiteral("Pamuk"), {});
        // The profile has to be added to the owner first, since the copy is taken from the owner's
        // list.
        pet = owner->linkedProfiles.front();
        registerVeterinaryCareArea(areas);
        // Only the time of day is replaced; the day is still chosen in the real date dialog, which
        // the tests confirm through answer(). The function captures this fixture, so it must not
        // outlive it, and TearDown takes it out again.
        setTimeOfDayPickerForTesting([this](QTime) { return pickedTime; });
        window.resize(1280, 860);
        window.show();
        settle();
    }
    void TearDown() override {
        // An empty function removes the replacement. Left in place, it would point to a destroyed
        // fixture when the next test opened the time picker.
        setTimeOfDayPickerForTesting({});
        // A test may end, above all after a failed ASSERT, with dialogs still open. Rejecting one
        // lets its waiting code run on, which can show another, so the sweep is repeated and
        // events are handled after each round.
        for (int round = 0; round < 6; ++round) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
            settle(10);
        }
        // The pages are left after the dialogs, so that no dialog still waits on top of a page
        // when that page goes.
        for (ClinicalPage *page : openClinicalPages()) page->leave();
        settle();
    }

    PatientContext patient() { return {store, areas, owner, pet}; }
    ClinicalPage *open(ClinicalPage *page) {
        // The task object ends with this function while the page stays open, which is also how the
        // tests use the other openers in their small blocks. The page is then taken from the top
        // of the stack and not from the argument, so a page that did not open is noticed in the
        // next checks.
        auto task = openClinicalPage(&window, page);
        return topPage();
    }
    // Adds through the store's own function, with its checks, and expects no refusal. The result
    // is the stored record itself, so a test can set fields that the helper does not offer, such
    // as the interval, and later watch the pages change the same object.
    std::shared_ptr<VeterinaryVaccination> vaccination(Care type, const QString &name, LocalDateTime applied,
                                                       std::optional<LocalDateTime> due = std::nullopt) {
        VaccinationForm form{.careType = type, .vaccineName = name, .appliedAt = applied, .nextDueAt = due};
        EXPECT_EQ(addVeterinaryVaccination(store, *owner, pet, form), std::nullopt);
        return store.veterinaryVaccinations.back();
    }
    // Takes a whole form, so that a test names only the measures it needs. Measures that are not
    // named stay empty and must not appear as a zero in the summary or the trends.
    std::shared_ptr<VeterinaryVitalRecord> vital(VitalForm form) {
        EXPECT_EQ(addVeterinaryVitalRecord(store, *owner, pet, form), std::nullopt);
        return store.veterinaryVitalRecords.back();
    }
    // A stay of Pamuk with one care entry holding a pulse.
    void stayWithPulse(LocalDateTime at, int pulse) {
        // The stay goes straight into the store's list, so the fields that tie it to the business,
        // the branch, the customer and the pet are filled in by hand. The ids are fixed, which
        // limits the helper to one call in a test.
        auto stay = std::make_shared<VeterinaryHospitalization>();
        stay->id = QStringLiteral("vet-hosp-1");
        stay->businessId = AppStore::kBusinessId;
        stay->branchId = owner->branchId;
        stay->customerId = owner->id;
        stay->petProfileId = pet.id;
        stay->admittedAt = at.addDays(-1);
        stay->staffId = QStringLiteral("staff-vet");
        VeterinaryHospitalizationCareEntry entry;
        // The readings of a stay get the id of their entry behind a prefix: the registry test
        // opens this one as "hospitalization-vital-care-1".
        entry.id = QStringLiteral("care-1");
        entry.recordedAt = at;
        // The pulse is the one measure of the entry, so it must raise the count of the pulse trend
        // and leave the other three as they are.
        entry.heartRateBpm = pulse;
        entry.note = QStringLiteral("Serum takılı");
        stay->careEntries.push_back(entry);
        store.veterinaryHospitalizations.push_back(stay);
    }
};

}  // namespace

// Counts follow the search, not the chosen filters; the archive view hides the status chips; "Arşive al" acts
// at once.
TEST_F(CareFixture, TheVaccinationListFiltersCountsAndArchives) {
    // With today at 7 March 2026 the four records cover four statuses: due on 1 March is overdue,
    // due on 20 March is 13 days away and upcoming, due on 1 June is 86 days away and planned, and
    // the last has no due date at all. None completes another, as their tracks differ.
    vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2025, 3, 1, 10), LocalDateTime(2026, 3, 1));
    const auto karma =
        vaccination(Care::vaccine, QStringLiteral("Karma"), LocalDateTime(2026, 2, 20, 10), LocalDateTime(2026, 3, 20));
    vaccination(Care::externalParasite, QStringLiteral("Bravecto"), LocalDateTime(2026, 2, 1, 10),
                LocalDateTime(2026, 6, 1));
    vaccination(Care::internalParasite, QStringLiteral("Drontal"), LocalDateTime(2026, 1, 5, 10));
    auto *page = static_cast<VeterinaryVaccinationsPage *>(open(new VeterinaryVaccinationsPage(patient())));
    EXPECT_EQ(page->title(), QStringLiteral("Pamuk • Aşı / Parazit"));
    EXPECT_EQ(part<QPushButton>(page, "archiveChip")->text(), QStringLiteral("Aktif 4"));
    // A type without records keeps its chip and shows 0, so the row of chips does not change its
    // shape with the data.
    EXPECT_EQ(chipTexts(page, "careTypeChip"),
              (QStringList{QStringLiteral("Aşı 2"), QStringLiteral("İç parazit 1"), QStringLiteral("Dış parazit 1"),
                           QStringLiteral("Diğer koruyucu uygulama 0")}));
    EXPECT_EQ(part<QPushButton>(page, "statusOverdue")->text(), QStringLiteral("Gecikenler 1"));
    EXPECT_EQ(part<QPushButton>(page, "statusUpcoming")->text(), QStringLiteral("Yaklaşanlar 1"));
    QStringList badges;
    // The badges are read card by card and so fix the order too: newest application first, from 20
    // February 2026 down to 1 March 2025, whatever the order of adding or the status.
    for (QWidget *card : pagetest::shown(page, "vaccinationCard")) badges << text(card, "trackingBadge");
    EXPECT_EQ(badges, (QStringList{QStringLiteral("YAKLAŞIYOR"), QStringLiteral("PLANLANDI"),
                                   QStringLiteral("TEKRAR YOK"), QStringLiteral("GECİKMİŞ")}));
    QWidget *first = pagetest::shown(page, "vaccinationCard").front();
    // The label shortens its visible text to the width it gets, so the full text is compared. The
    // line gives the time of the application but only the day of the repeat.
    EXPECT_EQ(part<kit::ElidedLabel>(first, "vaccinationLine")->fullText(),
              QStringLiteral("Aşı • 20.02.2026 10:00 • Tekrar: 20.03.2026"));
    EXPECT_EQ(text(first, "vaccinationStaff"), QStringLiteral("Personel belirtilmedi"));

    // A type chip narrows the cards but leaves every number.
    page->setCareTypeFilter(Care::vaccine);
    EXPECT_EQ(pagetest::shown(page, "vaccinationCard").size(), 2u);
    EXPECT_EQ(part<QPushButton>(page, "careTypeAll")->text(), QStringLiteral("Tümü 4"));
    EXPECT_EQ(part<QPushButton>(page, "statusOverdue")->text(), QStringLiteral("Gecikenler 1"));
    // The two filters work together: of the two vaccine cards only the one that is also overdue
    // remains.
    page->setStatusFilter(Status::overdue);
    EXPECT_EQ(pagetest::shown(page, "vaccinationCard").size(), 1u);
    // Only the type filter is lifted. The overdue filter stays on purpose and meets the search
    // below.
    page->setCareTypeFilter(std::nullopt);

    // The label of a type is searched as well; the counts follow the search.
    page->searchField()->setText(QStringLiteral("Dış PARAZİT"));
    settle();
    EXPECT_EQ(part<QPushButton>(page, "careTypeAll")->text(), QStringLiteral("Tümü 1"));
    EXPECT_TRUE(part(page, "vaccinationsEmpty")) << "the remembered overdue filter hides the one found";
    page->setStatusFilter(std::nullopt);
    EXPECT_EQ(pagetest::shown(page, "vaccinationCard").size(), 1u);
    page->searchField()->setText(QStringLiteral("yok böyle"));
    settle();
    EXPECT_EQ(text(page, "emptyText"), QStringLiteral("Bu hayvan için henüz aşı / parazit kaydı yok."));
    page->searchField()->clear();
    settle();

    // Archived at once; the archive view shows it without the status chips and offers it back.
    page->setStatusFilter(Status::upcoming);
    // With the upcoming filter on, the first card is surely Karma's. The pointer is good for this
    // one use, since archiving changes the cards of the page.
    QWidget *karmaCard = pagetest::shown(page, "vaccinationCard").front();
    chooseFromMenu(karmaCard, "vaccinationMenu", QStringLiteral("Arşive al"));
    EXPECT_TRUE(karma->isArchived);
    // The menu archives without a question, unlike the button on the detail page, which opens this
    // very dialog first.
    EXPECT_EQ(pickertest::openDialog(QStringLiteral("archiveVaccinationDialog")), nullptr);
    EXPECT_EQ(part<QPushButton>(page, "archiveChip")->text(), QStringLiteral("Aktif 3")) << "one fewer";
    page->setShowArchived(true);
    EXPECT_EQ(part<QPushButton>(page, "archiveChip")->text(), QStringLiteral("Arşiv 1"));
    EXPECT_FALSE(part(page, "trackingStatusFilter"));
    ASSERT_EQ(pagetest::shown(page, "vaccinationCard").size(), 1u) << "the status filter is not applied here";
    // The card is looked up again because the archive view has built its own. The same menu now
    // offers the way back.
    chooseFromMenu(pagetest::shown(page, "vaccinationCard").front(), "vaccinationMenu",
                   QStringLiteral("Arşivden çıkar"));
    EXPECT_FALSE(karma->isArchived);
}

// An archived record is judged against the active ones: its track's later active application completes it.
TEST_F(CareFixture, AnArchivedRecordIsJudgedAgainstTheActiveOnes) {
    const auto old =
        vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2025, 3, 1, 10), LocalDateTime(2026, 3, 1));
    // Archiving goes through the store after each record was added as active, so the list ends
    // with one active application between two archived ones.
    ASSERT_EQ(setVeterinaryVaccinationArchived(store, *old, true), std::nullopt);
    const auto later = vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2026, 3, 1, 10));
    const auto newest = vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2026, 3, 5, 10));
    ASSERT_EQ(setVeterinaryVaccinationArchived(store, *newest, true), std::nullopt);
    auto *page = static_cast<VeterinaryVaccinationsPage *>(open(new VeterinaryVaccinationsPage(patient())));
    EXPECT_EQ(text(page, "trackingBadge"), QStringLiteral("TEKRAR YOK")) << "an archived later one completes nothing";
    page->setShowArchived(true);
    QStringList badges;
    for (QWidget *card : pagetest::shown(page, "vaccinationCard")) badges << text(card, "trackingBadge");
    // Newest first again. The application of 5 March has none after it and no due date. The one of
    // 2025 was due on 1 March 2026 and would be overdue by its date, but the active application of
    // 1 March 2026 completes it, and completion is decided before the date is looked at.
    EXPECT_EQ(badges, (QStringList{QStringLiteral("TEKRAR YOK"), QStringLiteral("TAMAMLANDI")}));
}

// Repeat plans set the next date from the application time and follow it; a date by hand or the clear button
// makes the plan manual; a refusal stays under the form.
TEST_F(CareFixture, TheVaccinationEditorKeepsTheNextDateInStepWithThePlan) {
    auto *list = open(new VeterinaryVaccinationsPage(patient()));
    press(list, "newVaccination");
    ClinicalPage *editor = topPage();
    ASSERT_EQ(editor->objectName(), QStringLiteral("vaccinationEditor"));
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni aşı / parazit"));
    EXPECT_EQ(part<QComboBox>(editor, "careType")->currentText(), QStringLiteral("Aşı"));
    // A new record starts with the clinic's current time as its application time, and everything
    // that a plan calculates starts from there.
    EXPECT_EQ(part<ClinicalPickField>(editor, "appliedAtField")->value(), QStringLiteral("07.03.2026 09:05"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "nextDueAtField")->value(), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(part<QComboBox>(editor, "repeatPlan")->currentText(), QStringLiteral("Manuel tarih"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "staffField")->value(), QStringLiteral("Personel / hekim seçilmedi"));
    // The clear button belongs to the next date and exists only while there is one to clear.
    EXPECT_FALSE(part<QToolButton>(editor, "pickFieldClear"));

    // The refusal leaves the editor open and the store empty, and the rest of the test goes on in
    // this same editor.
    press(editor, "vaccinationSave");
    EXPECT_EQ(text(editor, "vaccinationError"), QStringLiteral("Aşı / ürün adını girin."));
    EXPECT_TRUE(store.veterinaryVaccinations.empty());

    // Chooses an entry of a combo box by its text, as a user would. The ASSERT inside leaves only
    // the lambda, so a missing entry shows up again in the checks that follow.
    const auto choose = [&](const char *combo, const QString &item) {
        auto *box = part<QComboBox>(editor, combo);
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        // Setting the index in code does not emit activated(), which Qt keeps for a choice made by
        // the user. The signal is sent by hand so that an editor listening for real choices
        // reacts.
        box->activated(index);
        settle();
    };
    choose("careType", QStringLiteral("İç parazit"));
    QStringList labels;
    for (auto *label : editor->findChildren<QLabel *>()) labels << label->text();
    // The caption of the name field follows the chosen type, so all labels are collected and the
    // new caption is searched among them.
    EXPECT_TRUE(labels.contains(QStringLiteral("İç parazit ürünü *")));
    part<QLineEdit>(editor, "vaccineName")->setText(QStringLiteral("Milbemax"));
    choose("repeatPlan", QStringLiteral("1 ay / 30 gün"));
    // 30 days after 7 March is 6 April, and the time of day, 09:05, is carried over from the
    // application.
    EXPECT_EQ(part<ClinicalPickField>(editor, "nextDueAtField")->value(), QStringLiteral("06.04.2026 09:05"));
    // A new application time moves the next date with it (the picker gives the day, the test 10:30).
    QTest::mouseClick(part<ClinicalPickField>(editor, "appliedAtField"), Qt::LeftButton);
    // The dialog is confirmed without touching the day, so 7 March stays and only the time
    // changes, to the 10:30 that the replaced time picker returns.
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    EXPECT_EQ(part<ClinicalPickField>(editor, "appliedAtField")->value(), QStringLiteral("07.03.2026 10:30"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "nextDueAtField")->value(), QStringLiteral("06.04.2026 10:30"));
    // A date by hand: the plan turns manual and the date stays when the application moves.
    pickedTime = QTime(8, 15);
    QTest::mouseClick(part<ClinicalPickField>(editor, "nextDueAtField"), Qt::LeftButton);
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    EXPECT_EQ(part<ClinicalPickField>(editor, "nextDueAtField")->value(), QStringLiteral("06.04.2026 08:15"));
    // The day picked by hand is the one the plan had set, and the time alone differs. Even so the
    // plan turns manual: it is the act of picking that counts, not the distance between the dates.
    EXPECT_EQ(part<QComboBox>(editor, "repeatPlan")->currentText(), QStringLiteral("Manuel tarih"));
    QTest::mouseClick(part<ClinicalPickField>(editor, "appliedAtField"), Qt::LeftButton);
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    EXPECT_EQ(part<ClinicalPickField>(editor, "nextDueAtField")->value(), QStringLiteral("06.04.2026 08:15"));
    // A cancelled time changes nothing.
    pickedTime.reset();
    QTest::mouseClick(part<ClinicalPickField>(editor, "appliedAtField"), Qt::LeftButton);
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    // The day was confirmed, but without a time the whole picking is dropped. What remains is the
    // 08:15 of the picking before.
    EXPECT_EQ(part<ClinicalPickField>(editor, "appliedAtField")->value(), QStringLiteral("07.03.2026 08:15"));
    // Clearing: no next date, a manual plan, no clear button.
    choose("repeatPlan", QStringLiteral("3 ay / 90 gün"));
    press(editor, "pickFieldClear");
    EXPECT_EQ(part<ClinicalPickField>(editor, "nextDueAtField")->value(), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(part<QComboBox>(editor, "repeatPlan")->currentText(), QStringLiteral("Manuel tarih"));
    choose("repeatPlan", QStringLiteral("1 yıl / 365 gün"));

    press(editor, "vaccinationSave");
    ASSERT_EQ(store.veterinaryVaccinations.size(), 1u);
    const auto saved = store.veterinaryVaccinations.front();
    EXPECT_EQ(saved->careType, Care::internalParasite);
    EXPECT_EQ(saved->vaccineName, QStringLiteral("Milbemax"));
    EXPECT_EQ(saved->appliedAt, LocalDateTime(2026, 3, 7, 8, 15));
    // The plan chosen after the clearing sets the date again: 365 days after 7 March 2026 is 7
    // March 2027, as no 29 February lies between, with the application's 08:15 kept.
    EXPECT_EQ(saved->nextDueAt, LocalDateTime(2027, 3, 7, 8, 15));
    EXPECT_EQ(saved->repeatIntervalDays, 365);
    // A successful save closes the editor and uncovers the list, which already shows the new
    // record without being opened again.
    EXPECT_EQ(topPage(), list);
    EXPECT_EQ(pagetest::shown(list, "vaccinationCard").size(), 1u);
}

// The staff member is picked on a page of its own: the branch's active members in the order of the characters'
// codes, searched in name, title and phone with the search lower-cased language-neutrally.
TEST_F(CareFixture, TheVaccinationStaffIsPickedOnItsOwnPage) {
    // Adds a staff member and then fills in the fields the picker shows or searches. Names and
    // titles are read as UTF-8, ids and phone numbers as Latin-1, so keep the latter to plain
    // ASCII.
    const auto member = [this](const char *id, const char *name, const char *title, const char *phone,
                               const char *branch, bool active) {
        auto m = accesstest::addStaff(store, QLatin1String(id), {QLatin1String(branch)});
        m->name = QString::fromUtf8(name);
        m->title = QString::fromUtf8(title);
        m->phone = QLatin1String(phone);
        m->isActive = active;
    };
    member("staff-ayla", "ayla", " Teknisyen ", "05320001122", "branch-main", true);
    member("staff-bora", "Bora", "Cerrah", "05329998877", "branch-main", true);
    // This member is inactive and the next one belongs to the other branch. Neither may be
    // offered, although their titles and phone numbers match queries used below.
    member("staff-off", "Ali", "Hekim", "05001", "branch-main", false);
    member("staff-away", "Cem", "Hekim", "05002", "branch-2", true);
    { auto task = openVeterinaryVaccinationEditorPage(&window, patient(), nullptr); }
    ClinicalPage *editor = topPage();
    QTest::mouseClick(part<ClinicalPickField>(editor, "staffField"), Qt::LeftButton);
    auto *picker = static_cast<StaffPickerPage *>(topPage());
    ASSERT_EQ(picker->objectName(), QStringLiteral("staffPickerPage"));
    EXPECT_EQ(picker->title(), QStringLiteral("Personel / hekim seç"));
    auto *search = part<QLineEdit>(picker, "staffPickerSearch");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Ad, görev veya telefon"));
    QStringList labels;
    for (auto *label : part(picker, "staffPickerSearchBox")->findChildren<QLabel *>()) labels << label->text();
    EXPECT_EQ(labels, QStringList{QStringLiteral("Personel ara")}) << "the field's label stands above it";
    EXPECT_TRUE(search->hasFocus());
    // Reads the ids from a property of the rows and not from their texts, so the checks on order
    // and search do not depend on how a row is laid out.
    const auto offered = [picker] {
        QStringList ids;
        for (auto *row : picker->findChildren<QWidget *>(QStringLiteral("staffPickerRow")))
            ids << row->property("staffId").toString();
        return ids;
    };
    // Compared by character code, the capitals B (66) and D (68) come before the small a (97). An
    // order by the rules of a language would put the lower-case name first.
    EXPECT_EQ(offered(), (QStringList{"staff-bora", "staff-vet", "staff-ayla"}));
    EXPECT_EQ(text(picker, "staffPickerTitle"), QStringLiteral("Cerrah"));
    const struct {
        const char *query;
        QStringList ids;
    } searches[] = {
        {"998877", {"staff-bora"}}, {" TEKNISYEN ", {"staff-ayla"}}, {"hekim", {"staff-vet"}}, {"05001", {}}};
    for (const auto &c : searches) {
        search->setText(QLatin1String(c.query));
        settle();
        EXPECT_EQ(offered(), c.ids) << c.query;
    }
    EXPECT_EQ(text(picker, "staffPickerEmpty"), QStringLiteral("Bu mağazada uygun aktif personel bulunamadı."));
    // The search leaves one row, so the findChild() below can only return the wanted member.
    search->setText(QStringLiteral("ayl"));
    settle();
    QTest::mouseClick(picker->findChild<QWidget *>(QStringLiteral("staffPickerRow")), Qt::LeftButton);
    settle();
    // Choosing a row closes the picker and returns to the same editor object, with what was
    // entered there still in place.
    ASSERT_EQ(topPage(), editor);
    EXPECT_EQ(part<ClinicalPickField>(editor, "staffField")->value(), QStringLiteral("ayla"));
    // Leaving the picker without a choice keeps the member.
    QTest::mouseClick(part<ClinicalPickField>(editor, "staffField"), Qt::LeftButton);
    ASSERT_EQ(topPage()->objectName(), QStringLiteral("staffPickerPage"));
    topPage()->leave();
    settle();
    EXPECT_EQ(part<ClinicalPickField>(editor, "staffField")->value(), QStringLiteral("ayla"));
    part<QLineEdit>(editor, "vaccineName")->setText(QStringLiteral("Kuduz"));
    press(editor, "vaccinationSave");
    ASSERT_EQ(store.veterinaryVaccinations.size(), 1u);
    // The editor shows the name, but the record keeps the id, so a later change of the name
    // reaches old records too.
    EXPECT_EQ(store.veterinaryVaccinations.front()->staffId, QStringLiteral("staff-ayla"));
}

// An interval outside the plans shows "Manuel tarih" and is saved as it was unless the plan is touched.
TEST_F(CareFixture, AnUnofferedIntervalIsKept) {
    // The two dates are 45 days apart, 21 to the end of January and 24 in February, which agrees
    // with the interval set next.
    const auto v = vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2026, 1, 10, 14, 30),
                               LocalDateTime(2026, 2, 24, 14, 30));
    // Set directly on the stored record, because the helper passes no interval and the editor has
    // no entry for 45 days.
    v->repeatIntervalDays = 45;
    { auto task = openVeterinaryVaccinationEditorPage(&window, patient(), v); }
    ClinicalPage *editor = topPage();
    EXPECT_EQ(editor->title(), QStringLiteral("Koruyucu takip kaydını düzenle"));
    EXPECT_EQ(part<QComboBox>(editor, "repeatPlan")->currentText(), QStringLiteral("Manuel tarih"));
    // Another field is changed and the plan is left alone, so the save has something to write
    // while the interval must pass through untouched.
    part<QLineEdit>(editor, "lotNumber")->setText(QStringLiteral("L-22"));
    press(editor, "vaccinationSave");
    // If the editor derived the interval from the entry it displays, a record opened for a small
    // correction would silently lose its 45 days.
    EXPECT_EQ(v->repeatIntervalDays, 45);
    EXPECT_EQ(v->lotNumber, QStringLiteral("L-22"));
    EXPECT_EQ(v->nextDueAt, LocalDateTime(2026, 2, 24, 14, 30));
}

// The detail page: "Belirtilmedi" for what is missing, "Sil" asks, "Geri yükle" does not and closes.
TEST_F(CareFixture, TheVaccinationDetailArchivesAndRestores) {
    const auto v = vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2026, 1, 10, 14, 30));
    // An interval that no plan offers is shown as "Manuel tarih" on the detail page as well,
    // seventh in the list of values below.
    v->repeatIntervalDays = 45;
    auto *list = open(new VeterinaryVaccinationsPage(patient()));
    press(pagetest::shown(list, "vaccinationCard").front(), "vaccinationDetail");
    ClinicalPage *detail = topPage();
    ASSERT_EQ(detail->objectName(), QStringLiteral("vaccinationDetail"));
    EXPECT_EQ(detail->title(), QStringLiteral("Aşı detayı"));
    // The blocks are read in the order they are shown, so the comparison fixes their sequence as
    // well. The name of the creator is taken from the record, since the store filled it in when
    // the record was added.
    QStringList values;
    for (QWidget *block : pagetest::shown(detail, "detailBlock"))
        values << block->findChild<QLabel *>(QStringLiteral("detailValue"))->text();
    EXPECT_EQ(values, (QStringList{QStringLiteral("Belirtilmedi"), v->createdByName, QStringLiteral("10.01.2026 14:30"),
                                   QStringLiteral("Belirtilmedi"), QStringLiteral("Aşı"), QStringLiteral("Kuduz"),
                                   QStringLiteral("Manuel tarih"), QStringLiteral("Belirtilmedi"),
                                   QStringLiteral("Belirtilmedi")}));
    auto *exportMenu = detail->findChild<ExportMenuButton *>();
    ASSERT_TRUE(exportMenu);
    EXPECT_FALSE(exportMenu->allowExcel());

    press(detail, "veterinary-vaccination-detail-delete");
    answer("archiveVaccinationDialog", "confirmNo");
    // A refused question changes neither the record nor the page. The second press then shows that
    // the question can be asked again.
    EXPECT_FALSE(v->isArchived);
    EXPECT_EQ(topPage(), detail);
    press(detail, "veterinary-vaccination-detail-delete");
    answer("archiveVaccinationDialog", "confirmYes");
    EXPECT_TRUE(v->isArchived);
    EXPECT_EQ(topPage(), list);

    { auto task = openVeterinaryVaccinationDetailPage(list, patient(), v); }
    detail = topPage();
    // An archived record cannot be edited. The button for deleting keeps its object name but
    // carries another text and does the opposite.
    EXPECT_FALSE(part(detail, "veterinary-vaccination-detail-edit"));
    EXPECT_EQ(part<QAbstractButton>(detail, "veterinary-vaccination-detail-delete")->text(),
              QStringLiteral("Geri yükle"));
    press(detail, "veterinary-vaccination-detail-delete");
    EXPECT_FALSE(v->isArchived);
    EXPECT_EQ(topPage(), list);
}

// Changing controls need the right and the patient's branch; reading and exporting never.
TEST_F(CareFixture, EditingNeedsTheManageRightAndThePatientsBranch) {
    const auto v = vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2026, 1, 10, 14, 30));
    const auto m = vital({.recordedAt = LocalDateTime(2026, 3, 1, 10), .weightKg = 4.2});
    // All four combinations of right and branch run against the same two records in the same
    // store, so each round has to close its pages before the next begins.
    for (const auto &[manage, ownBranch] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
        SCOPED_TRACE(testing::Message() << "manage " << manage << ", own branch " << ownBranch);
        // The rights to view are the same in each round, so that a difference between rounds can
        // only come from the right to manage or from the branch.
        UserPermissionSet rights{P::appointmentsView, P::appointmentsAllStaff, P::customersView};
        if (manage) rights.insert(P::appointmentsManage);
        // The store is not reset between the rounds, so each combination gets a user with an id of
        // its own.
        const QString userId = QStringLiteral("user-%1-%2").arg(manage).arg(ownBranch);
        accesstest::addUser(store, userId, roles::staff, rights);
        accesstest::signIn(store, userId);
        // Set after signing in, so that the branch of the round holds whatever signing in may have
        // chosen.
        store.currentBranchId = ownBranch ? QStringLiteral("branch-main") : QStringLiteral("branch-2");
        const bool mayChange = manage && ownBranch;

        ClinicalPage *list = open(new VeterinaryVaccinationsPage(patient()));
        EXPECT_EQ(part<QPushButton>(list, "newVaccination")->isEnabled(), mayChange);
        // The two controls react differently: the button for a new record stays visible and is
        // only disabled, while the menu of a card is missing altogether. The branch warning
        // depends on the branch alone.
        EXPECT_EQ(part(list, "vaccinationMenu") != nullptr, mayChange);
        EXPECT_EQ(part(list, "clinicalBranchWarning") != nullptr, !ownBranch);
        press(pagetest::shown(list, "vaccinationCard").front(), "vaccinationDetail");
        ClinicalPage *detail = topPage();
        EXPECT_EQ(part(detail, "veterinary-vaccination-detail-edit") != nullptr, mayChange);
        EXPECT_EQ(part(detail, "veterinary-vaccination-detail-delete") != nullptr, mayChange);
        EXPECT_TRUE(detail->findChild<ExportMenuButton *>());
        detail->leave();
        { auto task = openVeterinaryVaccinationEditorPage(list, patient(), v); }
        ClinicalPage *editor = topPage();
        EXPECT_EQ(part<QPushButton>(editor, "vaccinationSave")->isEnabled(), ownBranch);
        EXPECT_EQ(part<QComboBox>(editor, "repeatPlan")->isEnabled(), ownBranch);
        editor->leave();
        list->leave();

        // The vitals page is stricter than the vaccination list. From another branch it shows no
        // history, its archive filter is disabled and its export is switched off, whereas the
        // vaccination list above still shows its card there.
        ClinicalPage *vitals = open(new VeterinaryVitalsPage(patient()));
        EXPECT_EQ(part<QPushButton>(vitals, "vet-vitals-add")->isEnabled(), mayChange);
        EXPECT_EQ(part<QPushButton>(vitals, "vet-vitals-archive-filter")->isEnabled(), ownBranch);
        EXPECT_EQ(part(vitals, "vitalsBranchWarning") != nullptr, !ownBranch);
        EXPECT_EQ(pagetest::shown(vitals, "vitalHistoryCard").size(), ownBranch ? 1u : 0u);
        EXPECT_EQ(vitals->findChild<ExportMenuButton *>()->exportEnabled(), ownBranch);
        vitals->leave();
        { auto task = openVeterinaryVitalDetailPage(&window, patient(), m); }
        detail = topPage();
        EXPECT_EQ(part(detail, "veterinary-vital-detail-edit") != nullptr, mayChange);
        EXPECT_EQ(part(detail, "veterinary-vital-detail-delete") != nullptr, mayChange);
        // A vital record that is opened directly can be exported in all four rounds, even where
        // the page with the history cannot.
        EXPECT_TRUE(detail->findChild<ExportMenuButton *>()->exportEnabled());
        detail->leave();
        settle();
    }
}

// The summary takes each measure's newest value; a care entry's reading stands among the manual ones, in the
// count and in the trend of its measure.
TEST_F(CareFixture, TheVitalsPageMergesManualAndHospitalReadings) {
    // The measures are spread so that no single record holds all the newest values: the
    // temperature is only in the older record, the weight in both, and the pulse in the newer one
    // and in the stay.
    vital({.recordedAt = LocalDateTime(2026, 3, 1, 9), .temperatureC = 38.4, .weightKg = 7.9});
    vital({.recordedAt = LocalDateTime(2026, 3, 5, 9), .heartRateBpm = 100, .weightKg = 7.5});
    stayWithPulse(LocalDateTime(2026, 3, 3, 12), 112);
    // Archived straight away, this weight of 6.8 kg must stay out of the summary, the count of
    // active readings and the range of the trend.
    const auto gone = vital({.recordedAt = LocalDateTime(2026, 2, 1, 9), .weightKg = 6.8});
    ASSERT_EQ(setVeterinaryVitalRecordArchived(store, *gone, true), std::nullopt);
    auto *page = static_cast<VeterinaryVitalsPage *>(open(new VeterinaryVitalsPage(patient())));
    EXPECT_EQ(page->title(), QStringLiteral("Pamuk • Kilo + Vital Takip"));

    QStringList summary;
    // A measure without any reading shows a dash and has no label for the time, so the label is
    // tested before its text is read.
    for (QWidget *tile : pagetest::shown(page, "vitalSummaryTile"))
        summary << text(tile, "vitalSummaryValue") + QStringLiteral(" @ ") +
                       (part<QLabel>(tile, "vitalSummaryTime") ? text(tile, "vitalSummaryTime") : QString());
    // Each tile takes its value from the newest record that has the measure: the weight from 5
    // March, but the temperature from 1 March. The pulse is the 100 of 5 March and not the 112 the
    // stay recorded two days before.
    EXPECT_EQ(summary,
              (QStringList{QStringLiteral("7,50 kg @ 05.03.2026 09:00"), QStringLiteral("38,4 °C @ 01.03.2026 09:00"),
                           QStringLiteral("100 /dk @ 05.03.2026 09:00"), QStringLiteral("— @ ")}));

    QStringList cards;
    for (QWidget *card : pagetest::shown(page, "vitalHistoryCard"))
        cards << text(card, "vitalTime") + QStringLiteral(" ") + text(card, "sourceChip");
    EXPECT_EQ(cards, (QStringList{QStringLiteral("05.03.2026 09:00 Manuel ölçüm"),
                                  QStringLiteral("03.03.2026 12:00 Yatış takibi"),
                                  QStringLiteral("01.03.2026 09:00 Manuel ölçüm")}));
    EXPECT_EQ(part<QPushButton>(page, "vet-vitals-archive-filter")->text(), QStringLiteral("Aktif 3"));

    // Trends: two weights, two pulses (one from the stay), one temperature, no respiration.
    QStringList trends;
    // Only the count is on each card. The other parts are added to the line when present, so the
    // comparison also proves what is absent.
    for (QWidget *card : pagetest::shown(page, "vitalTrendCard")) {
        QString line = text(card, "trendCount");
        if (part<QLabel>(card, "trendLatest")) line += QStringLiteral(" | ") + text(card, "trendLatest");
        if (part<QLabel>(card, "trendDelta")) line += QStringLiteral(" | ") + text(card, "trendDelta");
        if (part<QLabel>(card, "trendRange")) line += QStringLiteral(" | ") + text(card, "trendRange");
        if (part(card, "trendInsufficient")) line += QStringLiteral(" | kısa");
        trends << line;
    }
    // The change is the latest reading minus the earlier one: 7.50 - 7.90 = -0.40 and 100 - 112 =
    // -12. The range goes from the lowest to the highest value. With fewer than two readings there
    // is no change and no range, only the note that the data are too few.
    EXPECT_EQ(trends, (QStringList{
                          QStringLiteral("2 ölçüm | Son: 7,50 kg | Değişim -0,40 kg | 7,50 kg – 7,90 kg"),
                          QStringLiteral("1 ölçüm | Son: 38,4 °C | kısa"),
                          QStringLiteral("2 ölçüm | Son: 100 /dk | Değişim -12 /dk | 100 /dk – 112 /dk"),
                          QStringLiteral("0 ölçüm | kısa"),
                      }));
    auto *pulseChart = part<TrendChart>(page, "vet-vitals-trend-heart-chart");
    ASSERT_TRUE(pulseChart);
    // The chart runs in the opposite direction to the cards: the 112 of 3 March comes before the
    // 100 of 5 March.
    EXPECT_EQ(pulseChart->points().front().value, 112) << "oldest first, the stay's reading included";

    // The archive view: only archived manual records, the summary unchanged.
    page->setShowArchived(true);
    EXPECT_EQ(text(page, "vitalHistoryHeading"), QStringLiteral("Ölçüm arşivi"));
    EXPECT_EQ(part<QPushButton>(page, "vet-vitals-archive-filter")->text(), QStringLiteral("Arşiv 1"));
    ASSERT_EQ(pagetest::shown(page, "vitalHistoryCard").size(), 1u);
    EXPECT_TRUE(part(page, "vitalArchiveChip"));
    // The summary still describes the current state, so it shows 7.50 kg although the only card on
    // view is the archived 6.8 kg.
    EXPECT_EQ(text(pagetest::shown(page, "vitalSummaryTile").front(), "vitalSummaryValue"), QStringLiteral("7,50 kg"));

    // A change of branch empties the archive view and closes the toggle.
    store.currentBranchId = QStringLiteral("branch-2");
    // The branch is set directly on the store, so the test asks for the rebuild itself. The page
    // stays in the archive view, which is why the count reads "Arşiv 0" and the empty text is that
    // of the archive.
    page->rebuild();
    EXPECT_EQ(part<QPushButton>(page, "vet-vitals-archive-filter")->text(), QStringLiteral("Arşiv 0"));
    EXPECT_FALSE(part<QPushButton>(page, "vet-vitals-archive-filter")->isEnabled());
    EXPECT_EQ(text(page, "emptyText"), QStringLiteral("Arşivlenmiş manuel vital ölçüm kaydı yok."));
}

// The typed values: either decimal mark for weight, whole numbers for pulse; the store's ranges and its
// at-least-one rule reach the user; the editor stays open with what was typed.
TEST_F(CareFixture, TheVitalEditorReadsTypedValuesAndShowsRefusals) {
    auto *page = open(new VeterinaryVitalsPage(patient()));
    EXPECT_EQ(text(page, "emptyText"), QStringLiteral("Henüz kilo veya vital ölçüm kaydı yok."));
    EXPECT_FALSE(part(page, "vitalTrends"));
    press(page, "vet-vitals-add");
    ClinicalPage *editor = topPage();
    ASSERT_EQ(editor->objectName(), QStringLiteral("vitalEditor"));
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni kilo / vital ölçümü"));
    const auto typeIn = [&](const char *name, const QString &value) { part<QLineEdit>(editor, name)->setText(value); };
    const QString notANumber = QStringLiteral("Ölçüm değerlerinden biri geçerli sayı değil.");
    // One row per refusal. "1.250,5" is read as 1250.5, with the dot for thousands, so it fails on
    // the range of 500 kg and not as a number. "72,5" is a number but not a whole one, and the
    // pulse needs one. Only values that cannot be read mark a field; the two refusals about range
    // and missing values mark none.
    const struct {
        QString weight, pulse;
        QString snack;
        const char *marked;  // the field the refusal is about, marked red
    } refused[] = {
        {{}, {}, QStringLiteral("En az bir ölçüm değeri girin."), nullptr},
        {QStringLiteral("1.250,5"), {}, QStringLiteral("Kilo 0-500 kg aralığında olmalı."), nullptr},
        {QStringLiteral("7,5"), QStringLiteral("abc"), notANumber, "vitalHeart"},
        {QStringLiteral("7,5"), QStringLiteral("72,5"), notANumber, "vitalHeart"},
        {QStringLiteral("yirmi sekiz"), QStringLiteral("72"), notANumber, "vitalWeight"},
    };
    // Typed once before the refusals and compared after the successful save, so the notes have to
    // survive five failed attempts.
    part<QPlainTextEdit>(editor, "vitalNotes")->setPlainText(QStringLiteral("Sakin"));
    for (const auto &c : refused) {
        typeIn("vitalWeight", c.weight);
        typeIn("vitalHeart", c.pulse);
        press(editor, "vet-vital-save");
        EXPECT_EQ(snackText(editor), c.snack);
        EXPECT_EQ(topPage(), editor);
        EXPECT_EQ(part<QLineEdit>(editor, "vitalWeight")->text(), c.weight);
        // All four fields are checked in each round, so a mark left over from the round before is
        // caught: the last row moves it from the pulse to the weight.
        for (const char *field : {"vitalWeight", "vitalTemperature", "vitalHeart", "vitalRespiratory"})
            EXPECT_EQ(part<QLineEdit>(editor, field)->property("error").toBool(),
                      c.marked && QLatin1String(field) == QLatin1String(c.marked))
                << field;
        // The last three rows expect the same message. Without hiding it, the text of an earlier
        // round could pass for the answer to the next one.
        hideSnackBar(editor);
    }
    EXPECT_TRUE(store.veterinaryVitalRecords.empty());

    // A time picked later than the moment the picking began becomes that moment.
    press(editor, "vet-vital-recorded-at");
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    // The replaced picker returns 10:30, later than the clinic's 09:05. A measurement cannot lie
    // in the future, so the time is cut back to 09:05, while the 08:00 picked next is kept as it
    // is.
    EXPECT_EQ(part<QPushButton>(editor, "vet-vital-recorded-at")->text(), QStringLiteral("07.03.2026 09:05"));
    pickedTime = QTime(8, 0);
    press(editor, "vet-vital-recorded-at");
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    EXPECT_EQ(part<QPushButton>(editor, "vet-vital-recorded-at")->text(), QStringLiteral("07.03.2026 08:00"));
    // A cancelled time leaves the 08:00 of the picking before, and this is the time the saved
    // record must carry.
    pickedTime.reset();
    press(editor, "vet-vital-recorded-at");
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    EXPECT_EQ(part<QPushButton>(editor, "vet-vital-recorded-at")->text(), QStringLiteral("07.03.2026 08:00"));

    // The decimal point is accepted here as well as the comma, and the spaces around the pulse are
    // ignored. The exact comparison of 7.5 below is sound because a double holds that value
    // exactly.
    typeIn("vitalWeight", QStringLiteral("7.5"));
    typeIn("vitalHeart", QStringLiteral(" 110 "));
    press(editor, "vet-vital-save");
    ASSERT_EQ(store.veterinaryVitalRecords.size(), 1u);
    const auto saved = store.veterinaryVitalRecords.front();
    EXPECT_EQ(saved->weightKg, 7.5);
    EXPECT_EQ(saved->heartRateBpm, 110);
    EXPECT_EQ(saved->recordedAt, LocalDateTime(2026, 3, 7, 8, 0));
    EXPECT_EQ(saved->notes, QStringLiteral("Sakin"));
    EXPECT_EQ(topPage(), page);
    EXPECT_EQ(pagetest::shown(page, "vitalHistoryCard").size(), 1u);

    // Editing starts from the record's values in the local form and keeps them when nothing changes.
    { auto task = openVeterinaryVitalEditorPage(page, patient(), saved); }
    editor = topPage();
    EXPECT_EQ(editor->title(), QStringLiteral("Ölçümü düzenle"));
    // The editor fills the field with two decimals and a comma. The unchanged save must read
    // "7,50" back as 7.5, so writing and reading have to agree.
    EXPECT_EQ(part<QLineEdit>(editor, "vitalWeight")->text(), QStringLiteral("7,50"));
    EXPECT_EQ(part<QPushButton>(editor, "vet-vital-save")->text(), QStringLiteral("Değişiklikleri kaydet"));
    press(editor, "vet-vital-save");
    EXPECT_EQ(saved->weightKg, 7.5);
    EXPECT_EQ(saved->heartRateBpm, 110);
}

// A reading of a stay is read-only here; a manual one is archived after a question and restored without one.
TEST_F(CareFixture, TheVitalDetailSeparatesHospitalAndManualRecords) {
    stayWithPulse(LocalDateTime(2026, 3, 3, 12), 112);
    const auto manual = vital({.recordedAt = LocalDateTime(2026, 3, 5, 9), .weightKg = 7.5});
    auto *page = open(new VeterinaryVitalsPage(patient()));
    const auto cards = pagetest::shown(page, "vitalHistoryCard");
    ASSERT_EQ(cards.size(), 2u);
    // The cards run newest first, so the second is the reading from the stay on 3 March. The click
    // goes near the upper left corner of the card and not to its centre.
    QTest::mouseClick(cards[1], Qt::LeftButton, {}, QPoint(20, 10));
    ClinicalPage *detail = topPage();
    ASSERT_EQ(detail->objectName(), QStringLiteral("vitalDetail"));
    EXPECT_TRUE(part(detail, "vitalHospitalInfo"));
    EXPECT_FALSE(part(detail, "veterinary-vital-detail-edit"));
    EXPECT_FALSE(part(detail, "veterinary-vital-detail-delete"));
    QStringList values;
    for (QWidget *block : pagetest::shown(detail, "detailBlock"))
        values << block->findChild<QLabel *>(QStringLiteral("detailValue"))->text();
    // The entry has no staff member of its own, so the name shown comes from the staff id of the
    // stay. Measures that the entry lacks read "Belirtilmedi" and not 0.
    EXPECT_EQ(values,
              (QStringList{QStringLiteral("03.03.2026 12:00"), QStringLiteral("Yatış takibi"),
                           QStringLiteral("Dr. Deniz"), QStringLiteral("Belirtilmedi"), QStringLiteral("Belirtilmedi"),
                           QStringLiteral("112 /dk"), QStringLiteral("Belirtilmedi"), QStringLiteral("Belirtilmedi")}));
    EXPECT_TRUE(detail->findChild<ExportMenuButton *>()->exportEnabled());
    detail->leave();
    settle();

    { auto task = openVeterinaryVitalDetailPage(page, patient(), manual); }
    detail = topPage();
    press(detail, "veterinary-vital-detail-delete");
    answer("archiveVitalDialog", "confirmNo");
    EXPECT_FALSE(manual->isArchived);
    press(detail, "veterinary-vital-detail-delete");
    answer("archiveVitalDialog", "confirmYes");
    EXPECT_TRUE(manual->isArchived);
    EXPECT_EQ(topPage(), page);
    // The reading of the stay is left: it has no archived state of its own here and stays in the
    // active view.
    EXPECT_EQ(pagetest::shown(page, "vitalHistoryCard").size(), 1u);

    { auto task = openVeterinaryVitalDetailPage(page, patient(), manual); }
    detail = topPage();
    EXPECT_FALSE(part(detail, "veterinary-vital-detail-edit"));
    press(detail, "veterinary-vital-detail-delete");
    EXPECT_FALSE(manual->isArchived);
    // This differs from the vaccination detail, which closes after restoring. Here the page
    // rebuilds in place, and the edit button and the text "Sil" come back.
    EXPECT_EQ(topPage(), detail) << "restoring keeps the page";
    EXPECT_TRUE(part(detail, "veterinary-vital-detail-edit"));
    EXPECT_EQ(part<QAbstractButton>(detail, "veterinary-vital-detail-delete")->text(), QStringLiteral("Sil"));
}

// The pet's buttons and the record openers of the two kinds reach these pages.
TEST_F(CareFixture, TheRegistryOpensThePagesAndTheRecords) {
    const auto v = vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2026, 1, 10, 14, 30));
    stayWithPulse(LocalDateTime(2026, 3, 3, 12), 112);
    // Each pair links the key under which the area registers a page with the object name of the
    // page that must open.
    for (const auto &[key, name] : {std::pair{"vaccinations", "vaccinationsPage"}, {"vitals", "vitalsPage"}}) {
        const PetPageSpec *petPage = nullptr;
        for (const PetPageSpec &candidate : areas.petPages())
            if (candidate.key == QLatin1String(key)) petPage = &candidate;
        // Both the entry and its function are checked before the call, because calling an empty
        // std::function would throw and end the test without naming the key.
        ASSERT_TRUE(petPage && petPage->open) << key;
        petPage->open(&window, store, owner, pet);
        ClinicalPage *page = topPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->objectName(), QLatin1String(name));
        page->leave();
        settle();
    }
    areas.openRecord(Collection::veterinaryVaccinations, &window, store, owner, pet, v->id);
    EXPECT_EQ(topPage()->objectName(), QStringLiteral("vaccinationDetail"));
    topPage()->leave();
    // The reading has no record of its own in the list of vital records. Its id is made of a
    // prefix and the id of the care entry, and the opener has to find it in the stay.
    areas.openRecord(Collection::veterinaryVitalRecords, &window, store, owner, pet,
                     QStringLiteral("hospitalization-vital-care-1"));
    EXPECT_EQ(topPage()->objectName(), QStringLiteral("vitalDetail"));
}

// Pictures of the six pages at three widths, only when asked for (VORLA_SHOT_DIR names the folder): trends with
// one, two, many and equal values.
TEST_F(CareFixture, ThePagesAtThreeWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // Without the variable the test counts as skipped and not as passed, and no files are written.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    pickertest::ThemeScope look;
    vaccination(Care::vaccine, QStringLiteral("Kuduz"), LocalDateTime(2025, 3, 1, 10), LocalDateTime(2026, 3, 1));
    const auto karma = vaccination(Care::vaccine, QStringLiteral("Karma (FVRCP)"), LocalDateTime(2026, 2, 20, 10),
                                   LocalDateTime(2026, 3, 20));
    karma->staffId = QStringLiteral("staff-vet");
    karma->lotNumber = QStringLiteral("FV-2291");
    karma->manufacturer = QStringLiteral("Zoetis");
    karma->repeatIntervalDays = 30;
    karma->notes = QStringLiteral("Aşı sonrası 30 dk gözlem; reaksiyon yok.");
    vaccination(Care::externalParasite, QStringLiteral("Bravecto Spot-on"), LocalDateTime(2026, 2, 1, 10),
                LocalDateTime(2026, 6, 1));
    vaccination(Care::internalParasite, QStringLiteral("Milbemax"), LocalDateTime(2026, 1, 5, 10));
    // Eight weights for the trend with many points, rising overall with small drops.
    const double weights[] = {6.9, 7.1, 7.0, 7.3, 7.4, 7.2, 7.6, 7.5};
    for (int i = 0; i < 8; ++i)
        vital({.recordedAt = LocalDateTime(2025, 11, 1, 9).addDays(i * 15 + (i % 3) * 4),
               .temperatureC = i % 4 == 0 ? std::optional<double>(38.5) : std::nullopt,
               .respiratoryRateBpm = i == 7 ? std::optional<int>(28) : std::nullopt,
               .weightKg = weights[i],
               .notes = i == 7 ? QStringLiteral("Kontrol sonrası tartım") : QString()});
    stayWithPulse(LocalDateTime(2026, 3, 3, 12), 112);
    // The stay is kept in another list, so this is still the eighth reading, the one with
    // respiration and notes, which fills the most fields in the pictures of the editor and the
    // detail page.
    const auto last = store.veterinaryVitalRecords.back();

    // The page is handed over as a function and not as an object, so shootPage decides when it is
    // opened. Inside this lambda the parameter hides the fixture's open(); the functions passed in
    // below still call the fixture's one.
    const auto shoot = [&](const char *name, const std::function<void()> &open) {
        shootPage(window, folder, QLatin1String(name), open, {800, 1100, 1400});
    };
    shoot("vaccinations", [&] { open(new VeterinaryVaccinationsPage(patient())); });
    shoot("vaccination_editor", [&] { auto task = openVeterinaryVaccinationEditorPage(&window, patient(), karma); });
    shoot("vaccination_detail", [&] { auto task = openVeterinaryVaccinationDetailPage(&window, patient(), karma); });
    // The picker is opened directly with the active staff of the branch, without going through an
    // editor, and whatever it returns is not used.
    shoot("staff_picker", [&] {
        auto task = pickStaffOnPage(&window, store, activeStaffOfBranch(store, QStringLiteral("branch-main")));
    });
    shoot("vitals", [&] { open(new VeterinaryVitalsPage(patient())); });
    shoot("vital_editor", [&] { auto task = openVeterinaryVitalEditorPage(&window, patient(), last); });
    shoot("vital_detail", [&] { auto task = openVeterinaryVitalDetailPage(&window, patient(), last); });
}
