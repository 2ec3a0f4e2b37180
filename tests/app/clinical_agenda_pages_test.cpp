// The clinic's agenda page, a pet's health timeline and the clinical statistics page over a small clinic.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/program_areas.h"
#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "kit/page_kit.h"
#include "modules/agenda/agenda_area.h"
#include "modules/clinical_agenda/clinical_agenda_area.h"
#include "modules/clinical_agenda/clinical_statistics_page.h"
#include "modules/clinical_agenda/health_timeline_page.h"
#include "modules/clinical_agenda/veterinary_agenda_page.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/clinical_page.h"
#include "shared/export_menu_button.h"
#include "shared/export_service.h"
#include "support/test_environment.h"

using P = UserPermission;

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using pagetest::shown;

// qWait runs the event loop for the given time, so timers of the page fire as well. Deferred
// deletions are sent at the end, so a later findChild does not meet widgets that a rebuild has
// replaced.
void settle(int ms = 30) {
    QTest::qWait(ms);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Looks in the window of the given widget, not under the widget itself; an empty text means that
// no message is on show.
QString snack(QWidget *any) {
    auto *label = any->window()->findChild<QLabel *>(QStringLiteral("snackBar"));
    return label && label->isVisible() ? label->text() : QString();
}

// Counts from midnight of 7 March 2026, so at(-2, 11) is 5 March at 11:00. The 64-bit type is
// needed: ten hours are 36,000,000,000 microseconds, more than a 32-bit int holds.
LocalDateTime at(int dayOffset, int hour = 10) {
    return LocalDateTime(2026, 3, 7).addDays(dayOffset).addMicros(std::int64_t(hour) * 3600 * 1000000);
}

// The sample clinic on 07.03.2026: Ayşe's cat Pamuk with a control due today, a rabies repeat two days late, a
// control after her operation tomorrow and a history of every kind; Bora of another owner with a repeat today.
struct ClinicalPages : ::testing::Test {
    // Members are destroyed in reverse order: the window and the pages in it go before the areas
    // and the store that the pages refer to, and the environment goes last. Keep that order when
    // adding members.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> ayse;
    std::shared_ptr<VeterinaryExamination> control;
    std::shared_ptr<VeterinaryVaccination> rabies;
    std::shared_ptr<VeterinaryVaccination> boraRepeat;
    std::shared_ptr<VeterinarySurgeryRecord> surgery;
    // Filled by the stubs set at the end of SetUp: opened gets the agenda items whose source was
    // asked for, openedRecords gets pet id and record id as in pet-pamuk/exam-ear.
    std::vector<VeterinaryAgendaItem> opened;
    QStringList openedRecords;

    void SetUp() override {
        store._seed();
        _ensureBranchFoundation(store);
        accesstest::signIn(store, QStringLiteral("user-owner"));
        ayse = store.customers[0];
        ayse->linkedProfiles.push_back(pet("pet-pamuk", "Pamuk", "Kedi"));
        auto ali = store.customers[1];
        ali->branchId = store.currentBranchId;
        ali->linkedProfiles.push_back(pet("pet-bora", "Bora", "Köpek"));

        control = record<VeterinaryExamination>("exam-ear", *ayse, "pet-pamuk");
        // This is 20 February, so the statistics count the visit in the previous month, while its
        // control is due today at 14:00.
        control->examinedAt = at(-15);
        control->diagnosisCategory = QStringLiteral("Otitis externa");
        control->diagnosis = QStringLiteral("Sol kulakta otitis externa");
        control->complaint = QStringLiteral("Kulak kaşıntısı");
        control->treatment = QStringLiteral("Kulak damlası");
        control->controlAt = at(0, 14);
        store.veterinaryExaminations.push_back(control);

        rabies = record<VeterinaryVaccination>("vaccine-rabies", *ayse, "pet-pamuk");
        rabies->vaccineName = QStringLiteral("Kuduz");
        // Given more than a year ago and due on 5 March, two days before today: the one late item
        // of the sample.
        rabies->appliedAt = at(-367);
        rabies->nextDueAt = at(-2, 11);
        store.veterinaryVaccinations.push_back(rabies);

        boraRepeat = record<VeterinaryVaccination>("vaccine-bora", *ali, "pet-bora");
        boraRepeat->careType = VeterinaryPreventiveCareType::externalParasite;
        boraRepeat->vaccineName = QStringLiteral("Bravecto");
        boraRepeat->appliedAt = at(-90);
        boraRepeat->nextDueAt = at(0, 9);
        store.veterinaryVaccinations.push_back(boraRepeat);

        // Performed on 1 March with its follow-up on 8 March, which puts the control into the week
        // but not into today.
        surgery = record<VeterinarySurgeryRecord>("surgery-spay", *ayse, "pet-pamuk");
        surgery->operationName = QStringLiteral("Kısırlaştırma");
        surgery->status = VeterinarySurgeryStatus::completed;
        surgery->scheduledAt = at(-6, 9);
        surgery->performedAt = at(-6, 9);
        surgery->followUpAt = at(1, 16);
        store.veterinarySurgeryRecords.push_back(surgery);

        auto vital = record<VeterinaryVitalRecord>("vital-1", *ayse, "pet-pamuk");
        vital->recordedAt = at(-6, 8);
        vital->weightKg = 4.2;
        vital->temperatureC = 38.6;
        store.veterinaryVitalRecords.push_back(vital);
        auto rx = record<VeterinaryPrescription>("rx-1", *ayse, "pet-pamuk");
        rx->prescribedAt = at(-15, 11);
        rx->items.push_back({QStringLiteral("i1"),
                             QStringLiteral("Otomax"),
                             QStringLiteral("3 damla"),
                             QStringLiteral("günde 2"),
                             {},
                             {},
                             {}});
        store.veterinaryPrescriptions.push_back(rx);

        // The areas register first and the stubs follow, so a registration cannot replace them. A
        // click then adds to a list instead of opening a page.
        registerAgendaArea(areas);
        registerClinicalAgendaArea(areas);
        areas.actions.openAgendaItemSource = [this](QWidget *, const VeterinaryAgendaItem &item, AppStore &) {
            opened.push_back(item);
        };
        areas.addRecordOpener(Collection::veterinaryExaminations,
                              [this](QWidget *, AppStore &, std::shared_ptr<Customer>, const CustomerLinkedProfile &pet,
                                     const QString &id) { openedRecords << pet.id + QLatin1Char('/') + id; });
    }
    static CustomerLinkedProfile pet(const char *id, const char *name, const char *species) {
        CustomerLinkedProfile p;
        p.id = QString::fromLatin1(id);
        p.name = QString::fromUtf8(name);
        p.profileType = QStringLiteral("pet");
        p.fields.emplace_back(QStringLiteral("species"), QString::fromUtf8(species));
        p.createdAt = at(-400);
        return p;
    }
    // Sets what the clinical record types share and leaves the dates, the texts and the push into
    // the store's list to the caller. The staff member is the first of the store, or an empty id
    // if there is none.
    template <class Record>
    std::shared_ptr<Record> record(const char *id, const Customer &owner, const char *petId) {
        auto r = std::make_shared<Record>();
        r->id = QString::fromLatin1(id);
        r->branchId = store.currentBranchId;
        r->customerId = owner.id;
        r->petProfileId = QString::fromLatin1(petId);
        r->staffId = store.staff.empty() ? QString() : store.staff[0]->id;
        return r;
    }
    template <class Page>
    Page *show(Page *page, int width) {
        return pagetest::showPage(window, page, width, 900);
    }
    // ASSERT_NE leaves this method and not the calling test, so after a null widget the test goes
    // on with a recorded failure. The settle at the end lets a rebuild finish before the next
    // lookup.
    void click(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }
    QWidget *named(QWidget *root, const QString &name) { return root->findChild<QWidget *>(name); }
};

// Keeps the order of the list, so a comparison also checks the sorting.
QStringList shownIds(const VeterinaryAgendaPage &page) {
    QStringList ids;
    for (const auto *item : page.view().shown) ids << item->sourceId;
    return ids;
}

}  // namespace

TEST_F(ClinicalPages, AgendaFiltersCountsAndRows) {
    auto *page = show(new VeterinaryAgendaPage(store, areas), 1400);
    // Today: the items of today, not the late repeat; the overdue card counts it.
    EXPECT_TRUE(shownIds(*page).contains(control->id));
    EXPECT_TRUE(shownIds(*page).contains(boraRepeat->id));
    EXPECT_FALSE(shownIds(*page).contains(rabies->id));
    EXPECT_EQ(page->view().counts.overdue, 1);
    ASSERT_NE(named(page, QStringLiteral("veterinary-agenda-open-control-exam-ear")), nullptr);

    click(named(page, QStringLiteral("agendaOverdueCard")));
    EXPECT_EQ(shownIds(*page), QStringList{rabies->id});
    // An overdue open repeat offers "Geldi" and the no-show button; the wide row's chevron is not there.
    auto *arrived =
        page->findChild<QPushButton *>(QStringLiteral("veterinary-agenda-arrived-preventive-vaccine-rabies"));
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->text(), QStringLiteral("Geldi"));
    arrived->click();
    settle();
    // The store and the test share the record, so the mark can be read from it directly.
    EXPECT_EQ(rabies->agendaVisitStatus, VeterinaryAgendaVisitStatus::arrived);

    click(named(page, QStringLiteral("agendaWeekCard")));
    EXPECT_TRUE(shownIds(*page).contains(surgery->id));
    // The control after surgery is due tomorrow: no actions yet.
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("veterinary-agenda-arrived-surgeryControl-surgery-spay")),
              nullptr);

    // Kind chips change the counts; the search does not.
    page->setKindFilter(AgendaKindFilter::preventive);
    settle();
    // Two preventive items are left, the rabies repeat and Bora's; the control and the surgery
    // control are of other kinds.
    EXPECT_EQ(page->view().counts.all, 2);
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("veterinary-agenda-search"));
    QTest::keyClicks(search, QStringLiteral("bravecto"));
    settle();
    EXPECT_EQ(shownIds(*page), QStringList{boraRepeat->id});
    EXPECT_EQ(page->view().counts.all, 2);
    // The field outlives the rebuilds its typing causes.
    EXPECT_EQ(page->findChild<QLineEdit *>(QStringLiteral("veterinary-agenda-search")), search);

    // A row opens its record; the customer link opens the card instead.
    QStringList cards;
    // Set after the page was made and still used, because the page asks the registry for the
    // action at the moment of the click.
    areas.actions.showCustomerProfile = [&cards](QWidget *, bool canEdit, std::shared_ptr<Customer> customer,
                                                 AppStore &, std::shared_ptr<Appointment>) {
        cards << customer->name + (canEdit ? QStringLiteral(" (düzenlenebilir)") : QString());
    };
    QWidget *row = named(page, QStringLiteral("veterinary-agenda-open-preventive-vaccine-bora"));
    click(row);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].sourceId, boraRepeat->id);
    // The link sits inside the row, so its click must not reach the row as well: opened stays at
    // one item.
    click(row->findChild<QWidget *>(QStringLiteral("agendaCustomerLink")));
    EXPECT_EQ(cards, QStringList{store.customers[1]->name + QStringLiteral(" (düzenlenebilir)")});
    EXPECT_EQ(opened.size(), 1u);

    // The range card: a range of the past lists the past items of those days.
    search->clear();
    page->setKindFilter(AgendaKindFilter::all);
    // Both ends name the same day and count as inside, so the range covers 5 March and its card
    // shows one date. The rabies repeat was marked as arrived above and is listed all the same;
    // the search and the kind are cleared first because the filters add up.
    page->setRange(AgendaDayRange{at(-2).dateOnly(), at(-2).dateOnly()});
    settle();
    EXPECT_EQ(shownIds(*page), QStringList{rabies->id});
    auto *rangeCard = named(page, QStringLiteral("veterinary-agenda-date-range-picker"));
    EXPECT_EQ(rangeCard->property("count").toString(), QStringLiteral("05.03.2026"));
}

// A long list makes the rows in sight first and the others as the page scrolls, in the list's order, up to
// "Daha fazla göster".
TEST_F(ClinicalPages, AgendaMakesALongListsRowsAsTheyComeIntoSight) {
    constexpr int step = VeterinaryAgendaPage::kRowStep;
    std::shared_ptr<Appointment> model;
    // Copying an appointment that is already in the store gives the copies filled-in fields. The
    // loop has no break, so the last one that fits is used.
    for (const auto &appointment : store.appointments)
        if (appointment->branchId == store.currentBranchId && appointment->status != AppointmentStatus::cancelled)
            model = appointment;
    ASSERT_TRUE(model);
    // Twice the step, on top of the items already due today, leaves rows to show after one click
    // on the button. The copies start one minute apart from 07:00, which gives them a fixed order.
    for (int i = 0; i < 2 * step; ++i) {
        auto appointment = std::make_shared<Appointment>(*model);
        appointment->id = QStringLiteral("appointment-many-%1").arg(i, 3, 10, QLatin1Char('0'));
        appointment->startAt = at(0, 7).addMicros(std::int64_t(i) * 60'000'000);
        store.appointments.push_back(appointment);
    }
    auto *page = show(new VeterinaryAgendaPage(store, areas), 1400);
    // The object name of a row ends in its item, so rows are found by the start of the name. The
    // ids come in the order of the child widgets, which must equal that of the list.
    const auto madeRows = [page] {
        QStringList ids;
        for (auto *row : page->findChildren<QWidget *>())
            if (row->objectName().startsWith(QStringLiteral("veterinary-agenda-open-")))
                ids << row->property("sourceId").toString();
        return ids;
    };
    const QStringList listed = shownIds(*page);
    ASSERT_GT(listed.size(), 2 * step);
    EXPECT_GT(madeRows().size(), 0);
    EXPECT_LT(madeRows().size(), step) << "rows out of sight wait";

    auto *bar = page->findChild<QScrollArea *>(QStringLiteral("veterinary-agenda-natural-scroll"))->verticalScrollBar();
    // New rows make the page longer and move the end of the scroll bar, so one jump may not be
    // enough. The limit of 40 rounds stops the loop if no rows come.
    for (int i = 0; i < 40 && madeRows().size() < step; ++i) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(madeRows(), listed.mid(0, step));
    auto *more = page->findChild<QPushButton *>(QStringLiteral("agendaMoreRows"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), QStringLiteral("Daha fazla göster (%1 kayıt daha)").arg(listed.size() - step));
    if (const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR"); !dir.isEmpty()) {
        bar->setValue(bar->maximum());
        settle();
        window.grab().save(dir + QStringLiteral("/agenda_long_end.png"));
    }
    more->click();
    settle();
    EXPECT_GT(madeRows().size(), step) << "the kept scroll position shows rows past the first step";
    // How many rows exist now depends on the scroll position, so the check compares as many from
    // the start of the list: no gap and no row out of order.
    EXPECT_EQ(madeRows(), listed.mid(0, madeRows().size()));
}

TEST_F(ClinicalPages, AgendaVisitMarksAskAndCheckTheRight) {
    auto *page = show(new VeterinaryAgendaPage(store, areas), 1400);
    // Returns a copy, because a rebuild may replace the items in the view. An unknown id fails
    // through ADD_FAILURE, as ASSERT cannot be used in a function that returns a value.
    const auto itemOf = [page](const QString &id) {
        for (const auto *item : page->view().shown)
            if (item->sourceId == id) return *item;
        ADD_FAILURE() << id.toStdString();
        return VeterinaryAgendaItem{};
    };
    const VeterinaryAgendaItem bora = itemOf(boraRepeat->id);
    // The refusal comes first: it must leave the repeat waiting, which could not be seen once the
    // other answer has set noShow.
    for (const char *answer : {"confirmNo", "confirmYes"}) {
        pickertest::answerAfter(page->markNoShow(bora), [answer] {
            QWidget *dialog = pickertest::openDialog(QStringLiteral("agendaNoShowDialog"));
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QPushButton *>(QLatin1String(answer))->click();
        });
        settle();
        EXPECT_EQ(boraRepeat->agendaVisitStatus, QLatin1String(answer) == QLatin1String("confirmYes")
                                                     ? VeterinaryAgendaVisitStatus::noShow
                                                     : VeterinaryAgendaVisitStatus::waiting)
            << answer;
    }
    // The item in the view was built before the mark, so the page has to read the store again for
    // its label.
    page->rebuild();
    EXPECT_EQ(itemOf(boraRepeat->id).statusLabel(), QStringLiteral("Gelmedi"));

    // No follow-up examination to open: nothing is recorded.
    runTask(page->openControlArrival(itemOf(control->id)));
    EXPECT_EQ(snack(page), QStringLiteral("Kontrol için bağlı klinik kayıt açılamadı."));
    EXPECT_EQ(control->agendaVisitStatus, VeterinaryAgendaVisitStatus::waiting);

    // The control arrival is recorded, then the follow-up examination opens with the control's texts.
    QStringList editors;
    // The stub answers false, as an editor closed without saving might, and the arrival is still
    // expected: the mark is not taken back when the editor gives no result.
    areas.actions.openFollowUpExamination =
        [&editors](QWidget *, AppStore &, std::shared_ptr<Customer>, const CustomerLinkedProfile &pet, QString sourceId,
                   QString sourceType, QString complaint, std::function<void()>) -> QCoro::Task<bool> {
        editors << pet.id + QLatin1Char('|') + sourceId + QLatin1Char('|') + sourceType + QLatin1Char('|') + complaint;
        co_return false;
    };
    runTask(page->openControlArrival(itemOf(control->id)));
    EXPECT_EQ(control->agendaVisitStatus, VeterinaryAgendaVisitStatus::arrived);
    EXPECT_EQ(editors, QStringList{QStringLiteral("pet-pamuk|exam-ear|examination|Kontrol muayenesi")});

    // Without appointmentsManage nothing is recorded.
    control->agendaVisitStatus = VeterinaryAgendaVisitStatus::waiting;
    // This user may see the agenda of the whole staff, so the item is there to act on, but has
    // neither the right to manage appointments nor the one to see customers. The status was set
    // back by hand, so waiting proves that nothing was written.
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {P::appointmentsView, P::appointmentsAllStaff});
    accesstest::signIn(store, QStringLiteral("viewer"));
    runTask(page->openControlArrival(itemOf(control->id)));
    EXPECT_EQ(snack(page), QStringLiteral("Kontrol muayenesi oluşturma yetkiniz yok."));
    EXPECT_EQ(control->agendaVisitStatus, VeterinaryAgendaVisitStatus::waiting);
    runTask(page->openCustomerCard(itemOf(control->id)));
    EXPECT_EQ(snack(page), QStringLiteral("Müşteri kartını görüntüleme yetkiniz yok."));
}

// A long history makes its cards as they come into sight and reaches every one by scrolling.
TEST_F(ClinicalPages, ALongTimelineGrowsAsItScrolls) {
    constexpr int kExtra = 150;
    for (int i = 0; i < kExtra; ++i) {
        // The bytes must live in a variable: constData() points into them until record() has
        // copied the id.
        const QByteArray id = "exam-" + QByteArray::number(i);
        auto exam = record<VeterinaryExamination>(id.constData(), *ayse, "pet-pamuk");
        exam->examinedAt = at(-400 + i);
        exam->diagnosis = QStringLiteral("Kontrol %1").arg(i);
        store.veterinaryExaminations.push_back(exam);
    }
    window.resize(1100, 900);
    window.show();
    // The task lives as long as the page; leave() at the end closes the page before the window and
    // the store go.
    auto task = openHealthTimelinePage(&window, {store, areas, ayse, ayse->linkedProfiles.back()});
    settle();
    auto *page = dynamic_cast<HealthTimelinePage *>(openClinicalPages().last());
    ASSERT_NE(page, nullptr);
    const int total = int(page->shownEvents().size());
    ASSERT_GT(total, kExtra);
    const auto made = [page] { return int(page->findChildren<QWidget *>(QStringLiteral("healthEventCard")).size()); };
    EXPECT_GT(made(), 0);
    EXPECT_LT(made(), total) << "only the cards in sight and a view more";
    auto *bar = page->findChild<QScrollArea *>(QStringLiteral("clinicalScroll"))->verticalScrollBar();
    // Scrolling to the end makes more cards, which moves the end further down, so the loop repeats
    // until the count is full; 200 rounds are the limit.
    for (int round = 0; round < 200 && made() < total; ++round) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(made(), total);
    page->leave();
    settle();
}

TEST_F(ClinicalPages, TimelineOpensFromThePetAndFiltersItsHistory) {
    const PetPageSpec *history = nullptr;
    for (const PetPageSpec &page : areas.petPages())
        if (page.key == QLatin1String("history")) history = &page;
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->open);
    EXPECT_EQ(history->label, QStringLiteral("Geçmiş"));
    window.resize(1100, 900);
    window.show();
    history->open(&window, store, ayse, ayse->linkedProfiles.back());
    settle();
    ASSERT_EQ(openClinicalPages().size(), 1);
    auto *page = static_cast<HealthTimelinePage *>(openClinicalPages().front());
    EXPECT_EQ(page->title(), QStringLiteral("Pamuk • Sağlık geçmişi"));

    // A missing box gives -1, which no check expects, so it cannot pass for a count of 0.
    const auto count = [page](const char *key) {
        for (QWidget *box : page->findChildren<QWidget *>())
            if (box->property("key").toString() == QLatin1String(key)) return box->property("count").toInt();
        return -1;
    };
    // One each of examination, vaccination, surgery, vital and prescription makes 5; Bora's repeat
    // belongs to another pet.
    EXPECT_EQ(count("health-summary-total"), 5);
    EXPECT_EQ(count("health-summary-examination"), 1);
    EXPECT_EQ(count("health-summary-vital"), 1);
    // Follow-ups: the late repeat first.
    ASSERT_FALSE(page->reminders().empty());
    EXPECT_EQ(page->reminders().front().title, QStringLiteral("Aşı gecikti"));

    page->selectType(Collection::veterinaryPrescriptions);
    ASSERT_EQ(page->shownEvents().size(), 1u);
    EXPECT_EQ(page->shownEvents()[0].detail, QStringLiteral("Otomax"));
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("health-summary-active-filter")), nullptr);

    page->selectType(std::nullopt);
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("healthTimelineSearch"));
    // No text stored in SetUp has this word, so the examination is found by what the timeline
    // itself writes about the treatment. The summary boxes follow the search, unlike the agenda's
    // counts.
    search->setText(QStringLiteral("tedavi"));
    settle();
    EXPECT_EQ(count("health-summary-total"), 1);
    ASSERT_EQ(page->shownEvents().size(), 1u);
    QWidget *card = nullptr;
    for (QWidget *c : shown(page, "healthEventCard")) card = c;
    click(card);
    EXPECT_EQ(openedRecords, QStringList{QStringLiteral("pet-pamuk/exam-ear")});
    search->setText(QStringLiteral("hiçbiri"));
    settle();
    EXPECT_EQ(count("health-summary-total"), 0);
    EXPECT_EQ(shown(page, "healthEmptyText").size(), 1);

    // The output menu prints the whole history, whatever the search: PDF only.
    auto *output = page->findChild<ExportMenuButton *>(QStringLiteral("healthHistoryOutput"));
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->allowExcel());
    const auto rowsOf = [](const ExportDocumentData &document) {
        QStringList cells;
        for (const ExportSection &section : document.sections)
            for (const QStringList &row : section.rows) cells << row.join(QLatin1Char('|'));
        return cells.join(QLatin1Char('\n'));
    };
    // The search still matches nothing here, yet the print holds the prescription.
    const QString printed = rowsOf(page->healthHistoryDocument());
    EXPECT_TRUE(printed.contains(QStringLiteral("Otomax"))) << printed.toStdString();

    // Another branch selected: the warning shows and the vitals leave, from the page and from the print.
    accesstest::addBranch(store, QStringLiteral("branch-2"));
    store.currentBranchId = QStringLiteral("branch-2");
    // The search is cleared so that a count of 0 for the vitals can come from the branch alone.
    search->clear();
    page->rebuild();
    settle();
    ASSERT_EQ(shown(page, "branchWarningText").size(), 1);
    EXPECT_EQ(static_cast<QLabel *>(shown(page, "branchWarningText")[0])->text(),
              QStringLiteral("Bu hasta ") + clinicalBranchName(store, ayse->branchId) +
                  QStringLiteral(" mağazasına bağlı. Şu anda branch-2 seçili. Sağlık geçmişi mağaza kimliğiyle "
                                 "izole edilir."));
    EXPECT_EQ(count("health-summary-vital"), 0);
    EXPECT_LT(rowsOf(page->healthHistoryDocument()).size(), printed.size());
    page->leave();
    settle();
    EXPECT_TRUE(openClinicalPages().isEmpty());
}

// The owner weighs the cat himself and types a care entry on the vet's stay: the timeline and its print name the
// stay's vet for the care entry and nobody for the owner's own reading, never the owner as the clinician.
TEST_F(ClinicalPages, TheTimelineAndItsPrintNameOneClinicianPerVitalEntry) {
    const auto user = store.currentUser();
    ASSERT_TRUE(user);
    ASSERT_EQ(user->role, roles::owner);
    // A name of its own for the owner, so that the checks below can tell it from the vet's.
    user->name = QStringLiteral("Selin Sahip");
    ASSERT_FALSE(store.staff.empty());
    const QString vetName = store.staff[0]->name;
    auto own = record<VeterinaryVitalRecord>("vital-owner", *ayse, "pet-pamuk");
    // record() fills in the first staff member; clearing it makes this a reading without a
    // clinician, though the owner is named as its creator.
    own->staffId.clear();
    own->recordedAt = at(-1, 9);
    own->weightKg = 4.3;
    own->createdByUserId = user->id;
    own->createdByName = user->name;
    store.veterinaryVitalRecords.push_back(own);
    // The stay keeps the vet set by record(). Its care entry names the owner as creator, and the
    // vet is expected on the card, so the clinician comes from the stay and not from the one who
    // typed.
    auto stay = record<VeterinaryHospitalization>("stay-1", *ayse, "pet-pamuk");
    stay->admittedAt = at(-3, 9);
    stay->status = VeterinaryHospitalizationStatus::discharged;
    stay->dischargedAt = at(-2, 18);
    VeterinaryHospitalizationCareEntry entry;
    entry.id = QStringLiteral("care-1");
    entry.recordedAt = at(-2, 10);
    entry.note = QStringLiteral("Ateş takibi");
    entry.temperatureC = 39.1;
    entry.createdByUserId = user->id;
    entry.createdByName = user->name;
    stay->careEntries.push_back(entry);
    store.veterinaryHospitalizations.push_back(stay);

    window.resize(1100, 900);
    window.show();
    auto task = openHealthTimelinePage(&window, {store, areas, ayse, ayse->linkedProfiles.back()});
    settle(150);
    auto *page = dynamic_cast<HealthTimelinePage *>(openClinicalPages().last());
    ASSERT_NE(page, nullptr);
    QHash<QString, QString> onCards;  // the time of each vital card and the name under it
    for (QWidget *card : shown(page, "healthEventCard")) {
        const auto labels = card->findChildren<QLabel *>();
        QString staff;
        QString when;
        for (QLabel *label : labels) {
            if (label->objectName() == QLatin1String("healthEventStaff")) staff = label->text();
            // The time label is known by its form, as in 06.03.2026 09:00. The leading 0 works
            // because the vital entries here fall on the first nine days of a month.
            if (label->text().startsWith(QStringLiteral("0")) && label->text().contains(QLatin1Char(':')))
                when = label->text();
        }
        if (card->findChild<QLabel *>(QStringLiteral("healthEventTitle"))->text().contains(QStringLiteral("ölçüm")) ||
            card->findChild<QLabel *>(QStringLiteral("healthEventTitle"))->text() == QStringLiteral("Yatış takibi"))
            onCards.insert(when, staff.mid(QStringLiteral("Personel / Hekim: ").size()));
    }
    const ExportDocumentData printed = page->healthHistoryDocument();
    QHash<QString, QString> inPrint;
    // In the print the kind is column 1, the time column 0 and the name column 4; the time is the
    // key in both tables, so two entries at one minute would fall together.
    for (const QStringList &row : printed.sections[0].rows)
        if (row[1] == QLatin1String("Kilo/Vital")) inPrint.insert(row[0], row[4]);
    EXPECT_EQ(inPrint, onCards);
    EXPECT_EQ(inPrint.value(QStringLiteral("06.03.2026 09:00")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(inPrint.value(QStringLiteral("05.03.2026 10:00")), vetName);
    for (const QString &name : inPrint) EXPECT_NE(name, user->name);

    if (const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR"); !dir.isEmpty()) {
        page->window()->grab().save(dir + QStringLiteral("/timeline_vitals.png"));
        QFile file(dir + QStringLiteral("/timeline_vitals.pdf"));
        if (file.open(QIODevice::WriteOnly)) file.write(runTask(ExportService::buildPdfBytes(printed)));
    }
    page->leave();
    settle();
}

// Every pet page of a login that sees only its own staff member's records says so above the list; a login that
// sees all records reads no such notice.
TEST_F(ClinicalPages, PetPagesOfALimitedLoginSayThatRecordsAreHidden) {
    // The fixture registers two areas; this registry has those of the whole program, so that the
    // pet pages of other modules are opened too.
    AreaRegistry all;
    registerProgramAreas(all);
    // Without the appointmentsAllStaff right this login sees the records of staff-vet alone, which
    // is the case the notice is for.
    accesstest::addUser(store, QStringLiteral("vet"), roles::staff,
                        {P::appointmentsView, P::customersView, P::appointmentsManage}, QStringLiteral("staff-vet"));
    window.resize(1100, 900);
    window.show();
    // Opens the pet page, reads the notice and closes the page again, so the next call finds one
    // page. The text is copied out before leave(), and a page that does not open gives a text that
    // neither check accepts.
    const auto noticeOn = [&](const PetPageSpec &spec) {
        spec.open(&window, store, ayse, ayse->linkedProfiles.back());
        settle();
        const auto pages = openClinicalPages();
        EXPECT_EQ(pages.size(), 1) << spec.key.toStdString();
        if (pages.isEmpty()) return QString(QStringLiteral("<no page>"));
        ClinicalPage *page = pages.last();
        auto *notice = page->findChild<QLabel *>(QStringLiteral("clinicalScopeText"));
        const QString text = notice && notice->isVisibleTo(page) ? notice->text() : QString();
        page->leave();
        settle();
        return text;
    };
    int pagesSeen = 0;
    for (const PetPageSpec &spec : all.petPages()) {
        if (!spec.open) continue;
        ++pagesSeen;
        accesstest::signIn(store, QStringLiteral("user-owner"));
        EXPECT_EQ(noticeOn(spec), QString()) << spec.key.toStdString();
        accesstest::signIn(store, QStringLiteral("vet"));
        EXPECT_EQ(noticeOn(spec), kClinicalScopeNote) << spec.key.toStdString();
    }
    // Guards the loop: with no pages registered the checks above would not run and the test would
    // pass.
    EXPECT_GE(pagesSeen, 9);
}

TEST_F(ClinicalPages, StatisticsOfTheBranchWithTheirDetails) {
    // A current branch id that names no branch: "Mağaza", and the figures are still computed.
    store.currentBranchId = QStringLiteral("branch-gone");
    auto *page = show(new ClinicalStatisticsPage(store, areas), 1400);
    EXPECT_EQ(page->branchName(), QStringLiteral("Mağaza"));
    EXPECT_EQ(page->current().visits, 0);
    store.currentBranchId = ayse->branchId;
    page->rebuild();
    settle();
    EXPECT_EQ(page->preset(), clinicalstats::Preset::thisMonth);
    // The range is the full calendar month and the previous one is February, where the examination
    // of the 20th counts.
    EXPECT_EQ(page->range().label, QStringLiteral("01.03.2026 - 31.03.2026"));
    EXPECT_EQ(page->current().visits, 0);  // the control's examination was in February
    EXPECT_EQ(page->previous().visits, 1);

    page->selectPreset(clinicalstats::Preset::thisYear);
    settle();
    // This year takes in February, so the one diagnosis of the sample makes one bucket, named
    // after its category and not its longer diagnosis text.
    ASSERT_EQ(page->current().diagnosisBuckets.size(), 1u);
    QStringList rows;
    for (QWidget *row : shown(page, "clinicalRankRow")) rows << row->property("label").toString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Otitis externa")));
    pickertest::answerAfter(
        page->showBucketDetails(QStringLiteral("En sık vaka / teşhis"), page->current().diagnosisBuckets[0]), [] {
            QWidget *dialog = pickertest::openDialog(QStringLiteral("bucketDetailDialog"));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(shown(dialog, "bucketDetailRow").size(), 1);
            dialog->findChild<QPushButton *>(QStringLiteral("bucketDetailClose"))->click();
        });

    // Without the reports right the page computes nothing.
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {P::appointmentsView, P::appointmentsAllStaff});
    accesstest::signIn(store, QStringLiteral("viewer"));
    page->rebuild();
    // Neither count can be negative, so a sum of 0 means that both are 0.
    EXPECT_EQ(page->current().visits + page->previous().visits, 0);
}

TEST_F(ClinicalPages, PagesAtThreeWidths) {
    const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "screenshots only on request";
    pickertest::ThemeScope theme;
    auto *agenda = show(new VeterinaryAgendaPage(store, areas), 1400);
    agenda->setTimeFilter(AgendaTimeFilter::week);
    for (int width : {1400, 1100, 800}) {
        // The page is rebuilt after the window has its new size, because its layout may depend on
        // the width; the second wait lets the new rows appear before the picture.
        window.resize(width, 900);
        settle(100);
        agenda->rebuild();
        settle(100);
        window.grab().save(dir + QStringLiteral("/agenda_%1.png").arg(width));
    }
    // The agenda makes room for the statistics page in the same window, whose layout exists since
    // show() above.
    delete agenda;
    auto *stats = new ClinicalStatisticsPage(store, areas);
    window.layout()->addWidget(stats);
    stats->selectPreset(clinicalstats::Preset::thisYear);
    for (int width : {1400, 1100, 800}) {
        window.resize(width, 1400);
        settle(100);
        stats->rebuild();
        settle(100);
        window.grab().save(dir + QStringLiteral("/statistics_%1.png").arg(width));
    }
    delete stats;
    for (int width : {1400, 1100, 800}) {
        window.resize(width, 900);
        // A new page is opened for each width; the task stays in scope until leave() and settle()
        // have closed it.
        auto task = openHealthTimelinePage(&window, {store, areas, ayse, ayse->linkedProfiles.back()});
        settle(150);
        ClinicalPage *page = openClinicalPages().last();
        page->window()->grab().save(dir + QStringLiteral("/timeline_%1.png").arg(width));
        page->leave();
        settle();
    }
}
