// The examinations and prescriptions of a pet: recording, billing and chaining them, where they show, who may
// change them, and how the pet's buttons reach them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_examinations.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_prescriptions.h"
#include "core/store/app_store_veterinary.h"
#include "kit/page_kit.h"
#include "modules/appointments/appointments_page.h"
#include "modules/clinical_agenda/clinical_agenda_area.h"
#include "modules/customers/customer_profile_dialog.h"
#include "modules/veterinary_records/veterinary_examinations_page.h"
#include "modules/veterinary_records/veterinary_prescriptions_page.h"
#include "modules/veterinary_records/veterinary_records_area.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/export_menu_button.h"
#include "support/test_environment.h"

using P = UserPermission;

// GoogleTest finds this printer by argument-dependent lookup, which searches the namespace of the
// argument's type. QString is global, so the function has to stay outside the unnamed namespace
// below or the lookup would miss it. The quotes make empty texts and outer spaces visible in a
// failure message.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace clinicaltest;

// An ASSERT returns from the function it stands in, so this helper must return void, and a failure
// here ends the helper but not the test that called it. The settle at the end lets whatever waited
// for the dialog's answer go on before the caller checks the result.
void pickRow(const char *dialogName, int row) {
    QWidget *dialog = topDialog(dialogName);
    ASSERT_TRUE(dialog) << dialogName;
    auto *list = pickertest::part<PickerList>(dialog, "pickerList");
    pickertest::clickShownRow(list, row);
    settle(60);
}

// Reads the record ids off the cards in the order in which they are found, so comparing the result
// with a list checks the filter and the sorting at once.
QStringList cardIds(ClinicalPage *page, const char *cardName) {
    QStringList ids;
    for (QWidget *card : pagetest::shown(page, cardName)) ids << card->property("recordId").toString();
    return ids;
}

// The owner's clinic on 07.03.2026: Ayşe's cat Pamuk in the main branch, a vet and an examination service.
struct RecordsFixture : ::testing::Test {
    // Members are destroyed in reverse order of declaration, so window, with the widgets it owns,
    // goes before the areas and the store, and the environment goes last. Keep env first and
    // window below the store when adding members.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> owner;
    // A copy of the profile taken at the end of the setup. A later change to the owner's linked
    // profile does not reach it, and patient() hands out this copy.
    CustomerLinkedProfile pet;
    // Filled by the showSalesTicket action set in SetUp, so tests can check how often a ticket was
    // to be shown, and which one, without a ticket dialog opening.
    std::vector<std::shared_ptr<SalesTicket>> ticketsShown;

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        accesstest::addBranch(store, QStringLiteral("branch-2"))->name = QStringLiteral("Şube");
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::defaultPermissionsForRole(roles::owner));
        accesstest::signIn(store, QStringLiteral("owner"));
        auto vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {QStringLiteral("branch-main")});
        vet->name = QStringLiteral("Dr. Deniz");
        vet->title = QStringLiteral("Veteriner hekim");
        auto service = std::make_shared<ServiceItem>();
        service->id = QStringLiteral("svc-exam");
        service->name = QStringLiteral("Muayene");
        service->standardPrice = 450;
        store.services.push_back(service);
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                                 QStringLiteral("Pamuk"), {});
        pet = owner->linkedProfiles.front();
        registerVeterinaryRecordsArea(areas);
        // Set after the area is registered, so that nothing the registration puts into the actions
        // can replace it. The lambda captures the fixture, which outlives the calls made during a
        // test.
        areas.actions.showSalesTicket = [this](QWidget *, std::shared_ptr<SalesTicket> t, AppStore &) {
            ticketsShown.push_back(t);
        };
        // Replaces the time picker with the fixed answer 10:30, so choosing a date and time waits
        // for the date dialog alone. The replacement is not tied to the fixture's lifetime, which
        // is why TearDown takes it back.
        setTimeOfDayPickerForTesting([](QTime) { return QTime(10, 30); });
        window.resize(1280, 860);
        // Qt counts a child widget as visible only when its parents are shown, so the window has
        // to be up before a test looks for shown parts or clicks them.
        window.show();
        settle();
    }
    // Closes what a test left open while the store and the owner still exist, since fixture
    // members are destroyed after TearDown. Rejecting one dialog can let waiting code go on and
    // bring up another, so the sweep is repeated, with a settle after each round. The six rounds
    // run even when nothing is open.
    void TearDown() override {
        setTimeOfDayPickerForTesting({});
        for (int round = 0; round < 6; ++round) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
            settle(10);
        }
    }

    PatientContext patient() { return {store, areas, owner, pet}; }
    // Opens the list as a user would and returns the page now on top. The task ends with this
    // function while the page stays open, so the caller closes it with leave() or leaves it to
    // TearDown.
    ClinicalPage *openExaminations() {
        auto task = openClinicalPage(&window, new VeterinaryExaminationsPage(patient()));
        return topPage();
    }
    ClinicalPage *openPrescriptions() {
        auto task = openClinicalPage(&window, new VeterinaryPrescriptionsPage(patient()));
        return topPage();
    }
    // Adds a record through the store's own rules, where nullopt means success and a text means
    // refusal. EXPECT is used because ASSERT cannot stand in a function that returns a value. The
    // result is the store's own shared record, taken from the end where new ones are appended, so
    // a test that changes it changes what the pages read.
    std::shared_ptr<VeterinaryExamination> examination(const QString &diagnosis, LocalDateTime at) {
        ExaminationForm form{.examinedAt = at, .diagnosis = diagnosis};
        EXPECT_EQ(addVeterinaryExamination(store, *owner, pet, form), std::nullopt);
        return store.veterinaryExaminations.back();
    }
};

}  // namespace

// Follows one record through the whole chain: list, editor, prescription, detail, ticket and
// appointments page. Each stage works on what the stage before it left in the store and on the
// page stack, so the steps cannot be reordered, and ASSERT guards the places where a later line
// would use a missing object.
TEST_F(RecordsFixture, AnExaminationWithAControlIsBilledChainsAPrescriptionAndShowsEverywhere) {
    ClinicalPage *list = openExaminations();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), QStringLiteral("Pamuk • Muayeneler"));
    EXPECT_TRUE(part(list, "examinationsEmpty"));

    press(list, "newExamination");
    ClinicalPage *editor = topPage();
    ASSERT_EQ(editor->objectName(), QStringLiteral("examinationEditor"));
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni muayene"));
    part<QPlainTextEdit>(editor, "complaint")->setPlainText(QStringLiteral("Kulak kaşıntısı"));
    part<QPlainTextEdit>(editor, "diagnosis")->setPlainText(QStringLiteral("  Otitis externa  "));
    // The control proposal is a week after the examination; the time comes from the time picker.
    auto *control = part<ClinicalPickField>(editor, "controlAtField");
    // The date dialog is applied as it opens. The examination's own date is left untouched at
    // 07.03.2026, so seven days on gives 14.03.2026, and the replaced time picker adds 10:30.
    QTest::mouseClick(control, Qt::LeftButton);
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    EXPECT_EQ(part<ClinicalPickField>(editor, "controlAtField")->value(), QStringLiteral("14.03.2026 10:30"));
    QTest::mouseClick(part<ClinicalPickField>(editor, "staffField"), Qt::LeftButton);
    pickRow("search-picker-dialog", 0);
    EXPECT_EQ(part<ClinicalPickField>(editor, "staffField")->value(), QStringLiteral("Dr. Deniz"));

    // "Kaydet + Reçete": saved, then the prescription editor linked to it.
    press(editor, "saveWithPrescription");
    ASSERT_EQ(store.veterinaryExaminations.size(), 1u);
    const auto exam = store.veterinaryExaminations.front();
    // The diagnosis was typed with two spaces on either side, so this also checks that saving
    // trims it. The linked field and the prescription's diagnosis below show the trimmed text too.
    EXPECT_EQ(exam->diagnosis, QStringLiteral("Otitis externa"));
    EXPECT_EQ(exam->controlAt, LocalDateTime(2026, 3, 14, 10, 30));
    ClinicalPage *rxEditor = topPage();
    ASSERT_EQ(rxEditor->objectName(), QStringLiteral("prescriptionEditor"));
    EXPECT_EQ(part<ClinicalPickField>(rxEditor, "linkedExaminationField")->value(),
              QStringLiteral("07.03.2026 • Otitis externa"));
    EXPECT_EQ(part<QLineEdit>(rxEditor, "prescriptionDiagnosis")->text(), QStringLiteral("Otitis externa"));
    EXPECT_EQ(part<ClinicalPickField>(rxEditor, "staffField")->value(), QStringLiteral("Dr. Deniz"));
    // Just the medicine is filled in by hand. The diagnosis and the staff member were carried over
    // from the saved examination, and the save relies on that.
    part<QLineEdit>(rxEditor, "medicineName")->setText(QStringLiteral("Otomax"));
    part<QLineEdit>(rxEditor, "medicineDose")->setText(QStringLiteral("4 damla"));
    press(rxEditor, "prescriptionSave");
    ASSERT_EQ(store.veterinaryPrescriptions.size(), 1u);
    const auto rx = store.veterinaryPrescriptions.front();
    EXPECT_EQ(rx->examinationId, exam->id);

    // The new prescription's detail page follows; closing it closes the examination editor too.
    ClinicalPage *rxDetail = topPage();
    ASSERT_EQ(rxDetail->objectName(), QStringLiteral("prescriptionDetail"));
    EXPECT_EQ(part<QLabel>(rxDetail, "medicineHeading")->text(), QStringLiteral("1. Otomax"));
    press(rxDetail, "clinicalClose");
    EXPECT_EQ(topPage(), list);
    // The list was opened while the store was still empty and has not been reopened since, so
    // finding the card here shows that the page followed the change of the store by itself.
    EXPECT_EQ(cardIds(list, "examinationCard"), QStringList{exam->id});

    // The detail page bills the examination on a new ticket, and opens that same ticket afterwards.
    QWidget *card = pagetest::shown(list, "examinationCard").front();
    // The point lies near the card's top left corner. Without a position QTest clicks the centre,
    // where a child widget of the card could take the click instead.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, 10));
    ClinicalPage *detail = topPage();
    ASSERT_EQ(detail->objectName(), QStringLiteral("examinationDetail"));
    EXPECT_EQ(part<QLabel>(part(detail, "examination-structured-prescription-block"), "detailValue")->text(),
              QStringLiteral("Otomax"));
    // The first press has to ask which service to bill, and row 0 is the one service the fixture
    // has. After that the examination has its ticket, so the second press further down must show
    // it without asking, which the check for a closed picker confirms.
    press(detail, "examination-ticket-action");
    pickRow("search-picker-dialog", 0);
    ASSERT_EQ(ticketsShown.size(), 1u);
    const auto ticket = veterinaryExaminationTicketFor(store, *exam);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticketsShown.front(), ticket);
    press(detail, "examination-ticket-action");
    EXPECT_EQ(ticketsShown.size(), 2u);
    EXPECT_EQ(ticketsShown.back(), ticket);
    EXPECT_EQ(pickertest::openDialog(QStringLiteral("search-picker-dialog")), nullptr);
    press(detail, "clinicalClose");

    // Both on their pages, the control among the follow-ups of the appointments page.
    ClinicalPage *prescriptions = openPrescriptions();
    EXPECT_EQ(cardIds(prescriptions, "prescriptionCard"), QStringList{rx->id});
    AppointmentsPage appointments(store, areas);
    appointments.resize(1280, 800);
    // The range is the day of the control alone. The examination itself is dated 07.03.2026,
    // outside of it, so its id can turn up here through the control on 14.03.2026 and not through
    // its own date.
    appointments.setRange({LocalDateTime(2026, 3, 14), LocalDateTime(2026, 3, 14)});
    appointments.rebuildNow();
    QStringList followUps;
    for (const auto &item : appointments.clinicalItems()) followUps << item.sourceId;
    EXPECT_EQ(followUps, QStringList{exam->id});
}

// Changing controls need the right to manage appointments and the patient's branch selected; reading never.
TEST_F(RecordsFixture, EditingNeedsTheManageRightAndThePatientsBranch) {
    // Made while the owner is still signed in, because the users created in the loop do not all
    // have the right to manage appointments.
    const auto exam = examination(QStringLiteral("Otit"), LocalDateTime(2026, 3, 1, 10));
    struct Case {
        bool manage;
        bool ownBranch;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "manage " << c.manage << ", own branch " << c.ownBranch);
        // The rights to view stay the same in all four cases, so a difference between them comes
        // from the manage right or from the branch.
        UserPermissionSet rights{P::appointmentsView, P::appointmentsAllStaff, P::customersView};
        if (c.manage) rights.insert(P::appointmentsManage);
        // The store is kept across the loop, so each case needs a user id of its own.
        const QString userId = QStringLiteral("user-%1-%2").arg(c.manage).arg(c.ownBranch);
        accesstest::addUser(store, userId, roles::staff, rights);
        accesstest::signIn(store, userId);
        // Set after the sign-in, so that signing in cannot change the selected branch again. The
        // patient belongs to branch-main, which makes branch-2 the foreign one.
        store.currentBranchId = c.ownBranch ? QStringLiteral("branch-main") : QStringLiteral("branch-2");
        // True for one of the four cases, {true, true}. The other three must show the lists and
        // the details without the controls for changing them.
        const bool mayChange = c.manage && c.ownBranch;

        ClinicalPage *list = openExaminations();
        EXPECT_EQ(part<QPushButton>(list, "newExamination")->isEnabled(), mayChange);
        EXPECT_EQ(part(list, "examinationMenu") != nullptr, mayChange);
        // The warning follows the branch alone: it shows for {true, false} and {false, false}, and
        // a user who merely lacks the right in the patient's own branch does not see it.
        EXPECT_EQ(part(list, "clinicalBranchWarning") != nullptr, !c.ownBranch);
        ClinicalPage *detail = nullptr;
        {
            // The task is dropped at the closing brace while the page stays open, so the checks
            // below work on a page that nobody waits for any more.
            auto task = openVeterinaryExaminationDetailPage(list, patient(), exam);
            detail = topPage();
        }
        EXPECT_EQ(part(detail, "veterinary-examination-detail-edit") != nullptr, mayChange);
        EXPECT_EQ(part(detail, "veterinary-examination-detail-delete") != nullptr, mayChange);
        EXPECT_TRUE(detail->findChild<ExportMenuButton *>()) << "export stays for readers";
        detail->leave();
        settle();
        { auto task = openVeterinaryExaminationEditorPage(list, patient(), exam); }
        ClinicalPage *editor = topPage();
        // The editor is opened directly here, past the list's buttons, so it can be examined in
        // all four cases. Its two save buttons are expected to follow the selected branch and not
        // the manage right, unlike the buttons of the lists and the detail page.
        EXPECT_EQ(part<QPushButton>(editor, "examinationSave")->isEnabled(), c.ownBranch);
        EXPECT_EQ(part<QPushButton>(editor, "saveWithPrescription")->isEnabled(), c.ownBranch);
        editor->leave();
        list->leave();
        ClinicalPage *rxList = openPrescriptions();
        EXPECT_EQ(part<QPushButton>(rxList, "newPrescription")->isEnabled(), mayChange);
        rxList->leave();
        settle();
    }
}

TEST_F(RecordsFixture, ThePetsButtonsOpenTheirPagesAndATapOnTheCardItsDetail) {
    registerVeterinaryRecordsArea(areas);
    registerClinicalAgendaArea(areas);
    // Without a parent the card is a window of its own. It is therefore the window whose geometry
    // the opened pages are compared with, and the test has to delete it itself.
    auto *card = new CustomerProfileCard(store, areas, owner, true, nullptr);
    card->resize(1080, 780);
    card->show();
    card->selectTab(CustomerProfileCard::petsTab);
    settle();
    // Each key is the start of an object name that ends in the pet's id, for example
    // "pet-history-" followed by that id. The titles hold letters outside Latin-1, so they are
    // read as UTF-8, while the keys and the page names are plain ASCII.
    const struct {
        const char *key;
        const char *page;
        const char *title;
    } buttons[] = {{"pet-examinations-", "examinationsPage", "Pamuk • Muayeneler"},
                   {"pet-prescriptions-", "prescriptionsPage", "Pamuk • Reçeteler"},
                   {"pet-history-", "healthTimelinePage", "Pamuk • Sağlık geçmişi"}};
    for (const auto &b : buttons) {
        auto *button = card->findChild<QPushButton *>(QLatin1String(b.key) + pet.id);
        ASSERT_TRUE(button && button->isEnabled()) << b.key;
        button->click();
        ClinicalPage *page = topPage();
        ASSERT_TRUE(page) << b.key;
        EXPECT_EQ(page->objectName(), QLatin1String(b.page));
        EXPECT_EQ(page->title(), QString::fromUtf8(b.title));
        // The page covers the program's window, also when opened from the card.
        EXPECT_EQ(page->window()->geometry(), card->window()->geometry());
        // The page has to go before the next button is tried, otherwise topPage() could return the
        // old page when a button opens nothing.
        page->leave();
        settle();
    }

    QWidget *petCard = card->findChild<QWidget *>(QStringLiteral("pet-card-") + pet.id);
    ASSERT_TRUE(petCard);
    // Clicks 12 pixels below the upper edge, on the card's own surface, since the buttons inside
    // the card would take the click for themselves.
    QTest::mouseClick(petCard, Qt::LeftButton, {}, QPoint(petCard->width() / 2, 12));
    EXPECT_TRUE(topDialog("petDetailDialog"));
    delete card;
}

// A card's staff line tells a record without a member from one whose member is gone.
TEST_F(RecordsFixture, TheCardsStaffLine) {
    // A single space counts as no id at all, so a blank id is not reported as a member who is
    // gone.
    EXPECT_EQ(clinicalStaffLine(store, QStringLiteral(" ")), QStringLiteral("Personel belirtilmedi"));
    EXPECT_EQ(clinicalStaffLine(store, QStringLiteral("staff-gone")), QStringLiteral("Personel kaydı bulunamadı"));
    // SetUp gives this member a title as well, and the line is expected to hold the name without
    // it.
    EXPECT_EQ(clinicalStaffLine(store, QStringLiteral("staff-vet")),
              staffById(store, QStringLiteral("staff-vet"))->name);
}

// Pictures of the six pages at the three widths, only when asked for (VORLA_SHOT_DIR names the folder).
TEST_F(RecordsFixture, ThePagesAtThreeWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // GTEST_SKIP returns from the test, so without a folder none of the records below are made and
    // no picture is taken.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    // Not read again: the object works by its lifetime and has to stay in scope until the last
    // picture is taken.
    pickertest::ThemeScope look;
    // The three examinations cover a card with every text, one with some and one with none. Their
    // controls differ too: seen from 07.03.2026, the one on 05.03. is overdue, the one on 20.03.
    // lies ahead, and the empty record has no control.
    ExaminationForm otitis{.staffId = QStringLiteral("staff-vet"),
                           .examinedAt = LocalDateTime(2026, 3, 2, 10, 15),
                           .complaint = QStringLiteral("Sağ kulağını sürekli kaşıyor, başını sallıyor."),
                           .anamnesis = QStringLiteral("İki haftadır sürüyor; daha önce benzer şikâyet yok."),
                           .findings = QStringLiteral("Sağ kulak kanalında eritem ve kahverengi akıntı."),
                           .diagnosisCategory = QStringLiteral("Kulak"),
                           .diagnosis = QStringLiteral("Otitis externa"),
                           .treatment = QStringLiteral("Kulak temizliği, topikal damla."),
                           .prescription = QStringLiteral("Otomax 2x4 damla, 7 gün"),
                           .notes = QStringLiteral("Bir hafta sonra kontrol."),
                           .controlAt = LocalDateTime(2026, 3, 5, 11, 0)};
    ASSERT_EQ(addVeterinaryExamination(store, *owner, pet, otitis), std::nullopt);
    // Taken before the other two are added, because back() moves on with each new record. The
    // prescription and the detail page below belong to this one.
    const auto exam = store.veterinaryExaminations.back();
    ExaminationForm vaccine{.staffId = QStringLiteral("staff-vet"),
                            .examinedAt = LocalDateTime(2026, 2, 14, 16, 40),
                            .complaint = QStringLiteral("Genel kontrol ve aşı öncesi muayene"),
                            .diagnosis = QStringLiteral("Sağlıklı"),
                            .controlAt = LocalDateTime(2026, 3, 20, 9, 30)};
    ASSERT_EQ(addVeterinaryExamination(store, *owner, pet, vaccine), std::nullopt);
    ExaminationForm empty{.examinedAt = LocalDateTime(2026, 1, 9, 12, 0)};
    ASSERT_EQ(addVeterinaryExamination(store, *owner, pet, empty), std::nullopt);
    PrescriptionForm rxForm{.staffId = QStringLiteral("staff-vet"),
                            .examinationId = exam->id,
                            .prescribedAt = LocalDateTime(2026, 3, 2, 10, 40),
                            .diagnosis = QStringLiteral("Otitis externa"),
                            .notes = QStringLiteral("Tedavi süresince kulağın ıslanmamasına dikkat edin.")};
    rxForm.items = {{.id = {},
                     .medicineName = QStringLiteral("Otomax kulak damlası"),
                     .dose = QStringLiteral("4 damla"),
                     .frequency = QStringLiteral("12 saatte bir"),
                     .duration = QStringLiteral("7 gün"),
                     .route = QStringLiteral("Topikal"),
                     .instructions = QStringLiteral("Damlatmadan önce kulağı temizleyin.")},
                    {.id = {},
                     .medicineName = QStringLiteral("Meloksikam"),
                     .dose = QStringLiteral("0,1 mg/kg"),
                     .frequency = QStringLiteral("Günde bir"),
                     .duration = QStringLiteral("3 gün"),
                     .route = QStringLiteral("Oral"),
                     .instructions = {}}};
    ASSERT_EQ(addVeterinaryPrescription(store, *owner, pet, rxForm), std::nullopt);
    const auto rx = store.veterinaryPrescriptions.back();

    // The page is handed over as a callback, so opening it is left to shootPage, which gets the
    // three widths. In the callbacks that hold a task, the task ends with the callback while the
    // page stays open for the picture.
    const auto shoot = [&](const char *name, const std::function<void()> &open) {
        shootPage(window, folder, QLatin1String(name), open, {800, 1100, 1400});
    };
    shoot("examinations", [&] { openExaminations(); });
    shoot("examination_editor", [&] { auto task = openVeterinaryExaminationEditorPage(&window, patient(), exam); });
    shoot("examination_detail", [&] { auto task = openVeterinaryExaminationDetailPage(&window, patient(), exam); });
    shoot("prescriptions", [&] { openPrescriptions(); });
    shoot("prescription_editor", [&] { auto task = openVeterinaryPrescriptionEditorPage(&window, patient(), {}, rx); });
    shoot("prescription_detail", [&] { auto task = openVeterinaryPrescriptionDetailPage(&window, patient(), rx); });
}

// A long list makes its cards as they come into sight and reaches every one by scrolling, in the store's order;
// a keystroke of the search filters the whole list and a change of the store lists it again.
TEST_F(RecordsFixture, ALongExaminationListGrowsAsItScrolls) {
    constexpr int kCount = 120;
    // One examination a day from 01.01.2025 to 30.04.2025, the 120th day of that year. The order
    // of adding is therefore the order of the dates, which makes the store's last record the
    // newest and its first the oldest in the checks below.
    for (int i = 0; i < kCount; ++i)
        examination(QStringLiteral("Teşhis %1").arg(i), LocalDateTime(2025, 1, 1, 10).addDays(i));
    ClinicalPage *list = openExaminations();
    // Counts the card widgets that exist, wherever they lie in the scroll area, and searches
    // afresh on each call. That is what tells a list that makes its cards on demand from one that
    // makes them at once.
    const auto made = [&] { return int(list->findChildren<QWidget *>(QStringLiteral("examinationCard")).size()); };
    EXPECT_GT(made(), 0);
    EXPECT_LT(made(), kCount) << "only the cards in sight and a view more";
    // The chip shows the number of matching records, 120, although fewer cards than that exist at
    // this point.
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Aktif %1").arg(kCount));

    auto *bar = part<QScrollArea>(list, "clinicalScroll")->verticalScrollBar();
    // New cards lengthen the scroll range, so the maximum has to be read again in each round. The
    // bound of 200 ends the loop when the list stops growing, and the size check after it then
    // fails instead of the test hanging.
    for (int round = 0; round < 200 && made() < kCount; ++round) {
        bar->setValue(bar->maximum());
        settle();
    }
    const QStringList ids = cardIds(list, "examinationCard");
    ASSERT_EQ(ids.size(), kCount);
    EXPECT_EQ(ids.front(), store.veterinaryExaminations.back()->id) << "newest first";
    EXPECT_EQ(ids.back(), store.veterinaryExaminations.front()->id);

    // The cast is unchecked but valid, because openExaminations() creates exactly this type of
    // page.
    auto *page = static_cast<VeterinaryExaminationsPage *>(list);
    // Typed in lower case against "Teşhis", so the search must ignore case. It also matches inside
    // the text, which gives 1 + 10 = 11 hits.
    page->searchField()->setText(QStringLiteral("teşhis 11"));  // 11 and 110 to 119
    settle();
    EXPECT_EQ(cardIds(list, "examinationCard").size(), 11);
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Aktif 11"));
    // The new diagnosis matches the search still in the field, so the count has to go from 11 to
    // 12 without a keystroke. The added "y" further down then rules out the older eleven and
    // leaves this record alone.
    ExaminationForm form{.examinedAt = LocalDateTime(2026, 3, 5, 10), .diagnosis = QStringLiteral("Teşhis 11 yeni")};
    ASSERT_EQ(addVeterinaryExamination(store, *owner, pet, form), std::nullopt);
    settle();
    EXPECT_EQ(cardIds(list, "examinationCard").size(), 12);
    page->searchField()->setText(QStringLiteral("teşhis 11 y"));
    settle();
    EXPECT_EQ(cardIds(list, "examinationCard"), QStringList{store.veterinaryExaminations.back()->id});
}

// The search looks in the eight texts only, both counts follow it, and archiving asks (naming what stays
// linked) while restoring does not.
TEST_F(RecordsFixture, TheExaminationListSearchesCountsAndArchives) {
    // The texts are set on the store's shared record before the page opens, so the list reads them
    // when it is built. "Kulak" stands in both the category and the notes, which the search checks
    // below depend on.
    const auto otitis = examination(QStringLiteral("Otit"), LocalDateTime(2026, 3, 1, 10));
    otitis->diagnosisCategory = QStringLiteral("Kulak");
    otitis->notes = QStringLiteral("Kulak DAMLASI verildi");
    const auto other = examination(QStringLiteral("Aşı öncesi"), LocalDateTime(2026, 3, 2, 10));
    // An empty diagnosis is allowed, and its card falls back to the title "Muayene kaydı". As the
    // newest of the three it comes first in the expected titles, before 02.03. and 01.03.
    examination(QString(), LocalDateTime(2026, 3, 3, 10));
    ClinicalPage *list = openExaminations();
    auto *page = static_cast<VeterinaryExaminationsPage *>(list);
    auto *chip = part<QPushButton>(list, "archiveChip");
    EXPECT_EQ(chip->text(), QStringLiteral("Aktif 3"));
    const QStringList titles = [&] {
        QStringList t;
        for (QWidget *card : pagetest::shown(list, "examinationCard"))
            t << part<QLabel>(card, "examinationTitle")->text();
        return t;
    }();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Muayene kaydı"), QStringLiteral("Aşı öncesi"), QStringLiteral("Otit")}));

    // The notes have one space before this word and the search has two, so it matches only if the
    // outer spaces are ignored.
    page->searchField()->setText(QStringLiteral("  DAMLASI "));
    settle();
    EXPECT_EQ(cardIds(list, "examinationCard"), QStringList{otitis->id});
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Aktif 1"));
    page->searchField()->setText(QStringLiteral("Kulak"));  // the notes, not the category
    settle();
    EXPECT_EQ(cardIds(list, "examinationCard"), QStringList{otitis->id});
    // Changed on the record directly and not through a store function, hence the rebuild by hand.
    // "Kulak" is now left in the category alone, so the empty result shows that the category is
    // not searched.
    otitis->notes.clear();
    page->rebuild();
    settle();
    EXPECT_TRUE(part(list, "examinationsEmpty"));
    // Cleared so that the counts further down cover the whole list again.
    page->searchField()->clear();
    settle();

    // Two linked prescriptions and a ticket are named in the question; cancelling changes nothing.
    for (int i = 0; i < 2; ++i) {
        PrescriptionForm form{.staffId = QStringLiteral("staff-vet"), .examinationId = otitis->id};
        form.prescribedAt = LocalDateTime(2026, 3, 1, 11, i);
        form.items = {{.id = {},
                       .medicineName = QStringLiteral("Otomax"),
                       .dose = {},
                       .frequency = {},
                       .duration = {},
                       .route = {},
                       .instructions = {}}};
        ASSERT_EQ(addVeterinaryPrescription(store, *owner, pet, form), std::nullopt);
    }
    // Billed through the store without the page, so that the question has a ticket to mention
    // besides the two prescriptions.
    ASSERT_EQ(addVeterinaryExaminationToTicket(store, *owner, *otitis, pet, *store.services.front()), std::nullopt);
    // The call starts the archiving and comes back while the question is still open. The task is
    // kept in a variable so that the test can look at the dialog and answer it.
    auto task = page->archive(otitis);
    QWidget *dialog = topDialog("archiveExaminationDialog");
    ASSERT_TRUE(dialog);
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>()) texts << label->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Kayıt kalıcı olarak yok edilmeyecek; Arşiv’e taşınacak ve geri "
                                      "yüklenebilecek.\n\nBağlı 2 reçete korunacak.\nBağlı adisyon/finans "
                                      "kaydı korunacak.")))
        << texts.join(QLatin1Char('|')).toStdString();
    press(dialog, "confirmNo");
    // That nothing was archived can be told only once the answer has been worked off, hence a
    // longer wait than the usual one.
    settle(400);
    EXPECT_FALSE(otitis->isArchived);
    auto again = page->archive(other);
    answer("archiveExaminationDialog", "confirmYes");
    EXPECT_TRUE(other->isArchived);
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Aktif 2"));
    // Switches the list to the archive. The same three records now split into 2 active and 1
    // archived, and the chip changes its word along with the number.
    page->setShowArchived(true);
    settle();
    EXPECT_EQ(cardIds(list, "examinationCard"), QStringList{other->id});
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Arşiv 1"));
    // The same method restores a record that is already archived. The check for an absent dialog
    // comes after the settle, so a question that opened late would still be noticed.
    auto restore = page->archive(other);
    settle();
    EXPECT_EQ(pickertest::openDialog(QStringLiteral("archiveExaminationDialog")), nullptr);
    EXPECT_FALSE(other->isArchived);
}

// Rows are numbered and removable only while two or more; the store's refusal names the row and keeps the draft.
TEST_F(RecordsFixture, ThePrescriptionEditorsRowsAndTheStoresRefusal) {
    auto task = openVeterinaryPrescriptionEditorPage(&window, patient(), {});
    ClinicalPage *editor = topPage();
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni reçete"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "staffField")->value(), QStringLiteral("Personel / hekim seçilmedi"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "linkedExaminationField")->value(), QStringLiteral("Bağımsız reçete"));
    // Reads the headings afresh on each call, because rows are added, removed and renumbered
    // between the checks.
    const auto headings = [editor] {
        QStringList h;
        for (QLabel *l : pagetest::shown<QLabel>(editor, "medicineHeading")) h << l->text();
        return h;
    };
    EXPECT_EQ(headings(), QStringList{QStringLiteral("1. ilaç")});
    EXPECT_FALSE(part(editor, "removeMedicine"));
    // Filled in before the second row exists, while there is a single field of this name to find.
    part<QLineEdit>(editor, "medicineName")->setText(QStringLiteral("Otomax"));
    press(editor, "addMedicine");
    EXPECT_EQ(headings(), (QStringList{QStringLiteral("1. ilaç"), QStringLiteral("2. ilaç")}));
    EXPECT_EQ(pagetest::shown(editor, "removeMedicine").size(), 2);
    EXPECT_EQ(part<QLabel>(editor, "medicinesHeading")->text(), QStringLiteral("İlaçlar (2)"));

    // A staff member is chosen first, so that the refusal below is about the empty medicine name
    // and not about a missing member.
    QTest::mouseClick(part<ClinicalPickField>(editor, "staffField"), Qt::LeftButton);
    pickRow("search-picker-dialog", 0);
    press(editor, "prescriptionSave");
    // Row 1 has its name and row 2 is empty, so the message has to count from one and name the
    // second row.
    EXPECT_EQ(part<QLabel>(editor, "prescriptionError")->text(), QStringLiteral("2. ilaç satırında ilaç adını girin."));
    EXPECT_TRUE(store.veterinaryPrescriptions.empty());
    EXPECT_EQ(part<QLineEdit>(editor, "medicineName")->text(), QStringLiteral("Otomax")) << "the draft stays";

    // Removing the empty second row lets the save pass.
    auto *second = pagetest::shown(editor, "medicineRow").at(1);
    // Both rows have a button of this name, so it is looked up inside the second row and not in
    // the whole editor.
    press(second, "removeMedicine");
    EXPECT_EQ(headings(), QStringList{QStringLiteral("1. ilaç")});
    EXPECT_FALSE(part(editor, "removeMedicine"));
    press(editor, "prescriptionSave");
    ASSERT_EQ(store.veterinaryPrescriptions.size(), 1u);
    EXPECT_EQ(store.veterinaryPrescriptions.front()->items.size(), 1u);
    // Opened on its own, the editor closes after saving and nothing follows. In the chain from an
    // examination, the prescription's detail page comes up instead.
    EXPECT_TRUE(openClinicalPages().isEmpty());
}

// The control block's tone by day, and the linked prescriptions block by their number.
TEST_F(RecordsFixture, TheDetailShowsTheControlsToneAndTheLinkedPrescriptions) {
    const auto exam = examination(QStringLiteral("Otit"), LocalDateTime(2026, 3, 1, 10));
    // The border is the day and not the time. Against 07.03.2026, the last minute of the 6th is
    // overdue, while the first minute of the 7th is not, however late in the day it is looked at.
    // No control means not overdue.
    const struct {
        std::optional<LocalDateTime> control;
        bool overdue;
        QString value;
    } controls[] = {{LocalDateTime(2026, 3, 6, 23, 59), true, QStringLiteral("06.03.2026 23:59")},
                    {LocalDateTime(2026, 3, 7, 0, 0), false, QStringLiteral("07.03.2026 00:00")},
                    {std::nullopt, false, QStringLiteral("Belirtilmedi")}};
    for (const auto &c : controls) {
        // Written straight to the shared record, so the detail page has to be opened anew for each
        // case to read it.
        exam->controlAt = c.control;
        auto task = openVeterinaryExaminationDetailPage(&window, patient(), exam);
        ClinicalPage *detail = topPage();
        QWidget *block = part(detail, "examination-control-date-highlight");
        EXPECT_EQ(block->property("overdue").toBool(), c.overdue) << c.value.toStdString();
        EXPECT_EQ(part<QLabel>(block, "detailValue")->text(), c.value);
        detail->leave();
        settle();
    }

    // The ASSERT inside leaves the lambda and not the test, and requires that it returns nothing.
    // The minute gives each prescription a time of its own.
    const auto prescribe = [&](const QString &name, int minute) {
        PrescriptionForm form{.staffId = QStringLiteral("staff-vet"), .examinationId = exam->id};
        form.prescribedAt = LocalDateTime(2026, 3, 1, 11, minute);
        form.items = {{.id = {},
                       .medicineName = name,
                       .dose = {},
                       .frequency = {},
                       .duration = {},
                       .route = {},
                       .instructions = {}}};
        ASSERT_EQ(addVeterinaryPrescription(store, *owner, pet, form), std::nullopt);
    };
    // Opens a fresh detail page and folds two facts into one text: the block's value and, as "
    // +aç", whether the button to the linked prescriptions is there. One comparison then covers
    // both.
    const auto linkedValue = [&] {
        auto task = openVeterinaryExaminationDetailPage(&window, patient(), exam);
        ClinicalPage *detail = topPage();
        // The label can shorten its visible text to fit the width, so the full text is read, which
        // does not depend on the size of the window.
        const QString value =
            static_cast<kit::ElidedLabel *>(
                part<QLabel>(part(detail, "examination-structured-prescription-block"), "detailValue"))
                ->fullText();
        const bool action = part(detail, "openLinkedPrescription") != nullptr;
        detail->leave();
        settle();
        return value + (action ? QStringLiteral(" +aç") : QString());
    };
    EXPECT_EQ(linkedValue(), QStringLiteral("Belirtilmedi"));
    prescribe(QStringLiteral("Otomax"), 1);
    // A single linked prescription is shown by its medicine. With three the block gives the number
    // instead, and the button is there in both cases but not when nothing is linked.
    EXPECT_EQ(linkedValue(), QStringLiteral("Otomax +aç"));
    prescribe(QStringLiteral("Meloksikam"), 2);
    prescribe(QStringLiteral("Sefaleksin"), 3);
    EXPECT_EQ(linkedValue(), QStringLiteral("3 reçete +aç"));
}
