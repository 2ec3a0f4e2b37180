// The hospital stays of a pet: admitting, the care log with its vitals, the discharge, the list's filters and
// search, archiving, and who may change what.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <functional>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_examinations.h"
#include "core/store/app_store_hospitalizations.h"
#include "core/store/app_store_imaging.h"
#include "core/store/app_store_lab_results.h"
#include "core/store/app_store_prescriptions.h"
#include "core/store/app_store_surgeries.h"
#include "core/store/app_store_vaccinations.h"
#include "core/store/app_store_vitals.h"
#include "kit/page_kit.h"
#include "modules/customers/customer_profile_dialog.h"
#include "modules/veterinary_care/veterinary_vaccinations_page.h"
#include "modules/veterinary_care/veterinary_vitals_page.h"
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "modules/veterinary_diagnostics/veterinary_lab_pieces.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_area.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_page.h"
#include "modules/veterinary_records/veterinary_examinations_page.h"
#include "modules/veterinary_records/veterinary_prescriptions_page.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/export_menu_button.h"
#include "shared/staff_picker_page.h"
#include "support/test_environment.h"

using P = UserPermission;

// gtest finds this printer by argument-dependent lookup, which searches the global namespace of
// QString but does not follow into an unnamed one. It therefore has to stay outside the namespace
// below, or failed comparisons would no longer show the texts as quoted strings.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace clinicaltest;

QString textOf(QWidget *root, const char *name) {
    auto *label = part<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// The ids come back in the order the cards are found, so comparing the whole list checks both
// which stays the page shows and how they are sorted.
QStringList cardIds(ClinicalPage *page) {
    QStringList ids;
    for (QWidget *card : pagetest::shown(page, "hospitalizationCard")) ids << card->property("recordId").toString();
    return ids;
}

// The search starts from the window, so any widget inside it will do as the argument. A hidden bar
// counts as no message: the text of an earlier message that has since gone must not satisfy a
// test.
QString snack(QWidget *any) {
    auto *label = any->window()->findChild<QLabel *>(QStringLiteral("snackBar"));
    return label && label->isVisible() ? label->text() : QString();
}

// The chip's text is read raw, markup included, which is why the tests compare with strings such
// as "Yatıyor: <b>1</b>".
QString chipText(ClinicalPage *page, const char *key) { return textOf(part(page, key), "chipText"); }

// The menu entries of a stay's card, read from the menu its button pops up.
QStringList menuEntries(QWidget *card) {
    auto *more = part<QToolButton>(card, "hospitalizationMenu");
    if (!more) return {};
    more->click();
    // The popup is looked up through the application, so events have to run after the click before
    // it can be found there.
    settle();
    QStringList entries;
    // With no popup open the cast gives null and the list stays empty, so a button that opens
    // nothing shows up as missing entries rather than as a crash.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        for (QAction *action : menu->actions()) entries << action->text();
        // The menu is closed again here, since an open popup would still be the active one when
        // the next card's menu is read.
        menu->close();
        settle();
    }
    return entries;
}

// Ayşe's cat Pamuk in the main branch on 07.03.2026, a vet of that branch and one of another.
struct StaysFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the environment is in place before
    // the store and the window exist and goes away after both of them.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> owner;
    CustomerLinkedProfile pet;
    // The hour the replaced time picker answers with. It is read at the moment the picker is
    // asked, so a test can set it at any point before it opens a date field.
    QTime nextTime{10, 30};

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        accesstest::addBranch(store, QStringLiteral("branch-2"))->name = QStringLiteral("Şube");
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::defaultPermissionsForRole(roles::owner));
        // The owner signs in before the records are made, so the tests start with that role's
        // default rights. A test about rights signs somebody else in later.
        accesstest::signIn(store, QStringLiteral("owner"));
        auto vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {QStringLiteral("branch-main")});
        vet->name = QStringLiteral("Dr. Deniz");
        vet->title = QStringLiteral("Veteriner hekim");
        vet->phone = QStringLiteral("05321234567");
        auto other = accesstest::addStaff(store, QStringLiteral("staff-other"), {QStringLiteral("branch-2")});
        other->name = QStringLiteral("Dr. Başka");
        // This person belongs to the main branch as Dr. Deniz does, so being left out of the staff
        // picker rests on isActive being false, while the one above is told apart by the branch.
        auto idle = accesstest::addStaff(store, QStringLiteral("staff-idle"), {QStringLiteral("branch-main")});
        idle->name = QStringLiteral("Dr. Emekli");
        idle->isActive = false;
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                                 QStringLiteral("Pamuk"), {});
        // This is a copy, taken after the profile was added to the customer. Later changes to the
        // profile in the owner's list would not show up in it.
        pet = owner->linkedProfiles.front();
        registerVeterinaryHospitalizationsArea(areas);
        // The hook replaces the time dialog and ignores the time offered to it. It captures this
        // fixture, so TearDown has to clear it before the fixture is destroyed.
        setTimeOfDayPickerForTesting([this](QTime) { return std::optional<QTime>(nextTime); });
        window.resize(1280, 860);
        window.show();
        settle();
    }
    void TearDown() override {
        setTimeOfDayPickerForTesting({});
        // Rejecting one dialog can bring up another or leave one still closing, so the sweep is
        // repeated with events run in between. The fixed number of rounds keeps a dialog that
        // refuses to close from hanging the run.
        for (int round = 0; round < 6; ++round) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
            settle(10);
        }
    }

    PatientContext patient() { return {store, areas, owner, pet}; }
    ClinicalPage *openList() {
        // The local task is destroyed when this helper returns, yet the callers go on working with
        // the page. Nothing in a test may therefore count on the task object to keep the page
        // open.
        auto task = openClinicalPage(&window, new VeterinaryHospitalizationsPage(patient()));
        return topPage();
    }
    ClinicalPage *openDetail(const std::shared_ptr<VeterinaryHospitalization> &stay) {
        auto task = openVeterinaryHospitalizationDetailPage(&window, patient(), stay);
        return topPage();
    }
    // Admits through the store's own functions, so its rules apply to test data too. One ongoing
    // stay per pet is allowed, hence a test that wants several must pass a discharge time for each
    // one but the last. The discharge runs before the archiving, so that a stay meant for the
    // archive is already finished when it gets there.
    std::shared_ptr<VeterinaryHospitalization> admit(const QString &reason, LocalDateTime at,
                                                     std::optional<LocalDateTime> dischargedAt = std::nullopt,
                                                     bool archived = false) {
        HospitalizationForm form{.admittedAt = at, .admissionReason = reason};
        // EXPECT is used because gtest's ASSERT macros return from the function without a value,
        // which a function with a result does not allow.
        EXPECT_EQ(addVeterinaryHospitalization(store, *owner, pet, form), std::nullopt);
        // The new record is taken from the end of the store's list. The pointer is shared with the
        // store, so a test sees in it whatever a page saves later without fetching it again.
        auto stay = store.veterinaryHospitalizations.back();
        if (dischargedAt) {
            EXPECT_EQ(dischargeVeterinaryHospitalization(store, *stay, *dischargedAt, QStringLiteral("İyileşti")),
                      std::nullopt);
        }
        if (archived) {
            EXPECT_EQ(setVeterinaryHospitalizationArchived(store, *stay, true), std::nullopt);
        }
        return stay;
    }
};

// A record of one kind in the store with its editor open: what another desk changes in it and how its three
// texts read (the one only the other desk changes, the one both change, the one only the editor changes).
struct Opened {
    std::function<void()> otherDesk;
    // Reads the record anew at each call, so calling it before and after otherDesk gives two
    // different lists. Positions 0, 1 and 2 follow the order described above, and the checks
    // depend on it.
    std::function<QStringList()> texts;
};

// Sets a text field of the editor, a line or a plain text.
void type(QWidget *page, const char *name, const QString &text) {
    // The line edit is tried first, then the plain text. A name that fits neither is recorded as a
    // failure without ending the test, since this helper can't return from its caller.
    if (auto *line = part<QLineEdit>(page, name))
        line->setText(text);
    else if (auto *plain = part<QPlainTextEdit>(page, name))
        plain->setPlainText(text);
    else
        ADD_FAILURE() << "no field " << name;
}

// Callers write R out because a lambda can't be matched to std::function while the template
// argument is being deduced. Both results hold the shared record by value and so keep it alive,
// whereas the store is held by reference and has to outlive them.
template <class R>
Opened openedRecord(AppStore &store, std::shared_ptr<R> record, Collection collection,
                    std::function<void(R &)> otherDesk, std::function<QStringList(const R &)> texts) {
    return {[&store, record, collection, otherDesk] {
                otherDesk(*record);
                // Writing the fields tells nobody. The change is announced afterwards, so whoever
                // listens, such as an open editor, already finds the new values in the record.
                store.notifyListeners(StoreChange::record(collection, record->id));
            },
            [record, texts] { return texts(*record); }};
}

}  // namespace

TEST_F(StaysFixture, AnAdmissionTakesCareEntriesWithVitalsAndIsDischarged) {
    ClinicalPage *list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), QStringLiteral("Pamuk • Yatan hasta"));
    EXPECT_TRUE(part(list, "hospitalizationsEmpty"));

    press(list, "newHospitalization");
    ClinicalPage *editor = topPage();
    ASSERT_EQ(editor->objectName(), QStringLiteral("hospitalizationEditor"));
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni yatış kaydı"));
    EXPECT_EQ(part<QLineEdit>(editor, "ward")->text(), QStringLiteral("Klinik yatış"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "admittedAtField")->value(), QStringLiteral("07.03.2026 09:05"));
    // A blank reason comes back from the store, every typed text kept.
    part<QLineEdit>(editor, "cageNumber")->setText(QStringLiteral("K3"));
    press(editor, "hospitalizationSave");
    EXPECT_EQ(textOf(editor, "hospitalizationError"), QStringLiteral("Yatış nedenini girin."));
    EXPECT_EQ(part<QLineEdit>(editor, "cageNumber")->text(), QStringLiteral("K3"));
    // The blanks around the reason are deliberate: the stored text is expected below without them.
    part<QPlainTextEdit>(editor, "admissionReason")->setPlainText(QStringLiteral("  Kusma ve dehidratasyon "));
    QTest::mouseClick(part(editor, "hospitalizationStaffField"), Qt::LeftButton);
    auto *picker = static_cast<StaffPickerPage *>(topPage());
    // The object name is asserted before the picker's title and rows are used, so a click that
    // opened some other page stops the test here.
    ASSERT_EQ(picker->objectName(), QStringLiteral("staffPickerPage"));
    EXPECT_EQ(picker->title(), QStringLiteral("Sorumlu hekim / personel seç"));
    // Neither the inactive vet nor the other branch's one is offered.
    const auto rows = picker->findChildren<QWidget *>(QStringLiteral("staffPickerRow"));
    ASSERT_EQ(rows.size(), 1);
    QTest::mouseClick(rows.front(), Qt::LeftButton);
    // The choice closes the picker and returns to the editor, so events run for a while before the
    // top page is read.
    settle(60);
    EXPECT_EQ(topPage(), editor);
    EXPECT_EQ(part<ClinicalPickField>(editor, "hospitalizationStaffField")->value(), QStringLiteral("Dr. Deniz"));
    press(editor, "hospitalizationSave");
    // Asserted rather than expected, because the next line reads the first element and must not
    // run on an empty list.
    ASSERT_EQ(store.veterinaryHospitalizations.size(), 1u);
    const auto stay = store.veterinaryHospitalizations.front();
    EXPECT_EQ(stay->admissionReason, QStringLiteral("Kusma ve dehidratasyon"));
    EXPECT_EQ(stay->staffId, QStringLiteral("staff-vet"));

    // One ongoing stay per pet: the button says why it opens no editor, and the store refuses a second one with
    // the same text.
    ASSERT_EQ(topPage(), list);
    EXPECT_EQ(cardIds(list), QStringList{stay->id});
    EXPECT_EQ(chipText(list, "vet-hospital-summary-active"), QStringLiteral("Yatıyor: <b>1</b>"));
    // While the stay goes on the button is disabled, and its tooltip, shown on hover, says why.
    auto *again = part<QPushButton>(list, "newHospitalization");
    EXPECT_FALSE(again->isEnabled());
    EXPECT_EQ(again->toolTip(), QStringLiteral("Bu hasta için devam eden bir yatış kaydı var."));
    // Qt does not deliver mouse clicks to a disabled widget, so this click must have no effect: no
    // page on top of the list and no message in the snack bar.
    QTest::mouseClick(again, Qt::LeftButton);
    settle();
    EXPECT_EQ(topPage(), list);
    EXPECT_EQ(clinicaltest::snackText(list), QString());
    {
        const QPoint at = again->rect().center();
        // The tooltip event is sent directly instead of moving the mouse and waiting for Qt's
        // hover delay. Unlike a click, it still reaches a disabled widget, and that is what lets
        // the button explain itself.
        QHelpEvent hover(QEvent::ToolTip, at, again->mapToGlobal(at));
        QApplication::sendEvent(again, &hover);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Bu hasta için devam eden bir yatış kaydı var."));
        // The tooltip belongs to the whole application, so it is taken down here and can't linger
        // into the steps that follow.
        QToolTip::hideText();
    }
    {
        // The disabled button can't lead here, so the editor is opened directly, with a null stay
        // meaning a new admission. Saving must then be refused by the store itself, which shows
        // that the rule does not hang on the button's state.
        auto task = openVeterinaryHospitalizationEditorPage(list, patient(), nullptr);
        ClinicalPage *second = topPage();
        part<QPlainTextEdit>(second, "admissionReason")->setPlainText(QStringLiteral("Yeni"));
        press(second, "hospitalizationSave");
        EXPECT_EQ(textOf(second, "hospitalizationError"),
                  QStringLiteral("Bu hasta için devam eden bir yatış kaydı var."));
        second->leave();
    }

    // A care entry with vitals shows on the detail page and in the pet's vital history.
    QTest::mouseClick(pagetest::shown(list, "hospitalizationCard").front(), Qt::LeftButton, {}, QPoint(30, 10));
    ClinicalPage *detail = topPage();
    ASSERT_EQ(detail->objectName(), QStringLiteral("hospitalizationDetail"));
    EXPECT_EQ(detail->title(), QStringLiteral("Pamuk • Yatış detayı"));
    EXPECT_TRUE(part(detail, "careEmpty"));
    press(detail, "addCareEntry");
    ClinicalPage *care = topPage();
    EXPECT_EQ(care->title(), QStringLiteral("Pamuk • Takip notu"));
    // The blanks and the decimal comma are part of the check: " 38,4 " must be stored as 38.4, and
    // "7,60" as 7.6, which the detail page then writes as "7,6".
    part<QLineEdit>(care, "careTemperature")->setText(QStringLiteral(" 38,4 "));
    part<QLineEdit>(care, "careWeight")->setText(QStringLiteral("7,60"));
    auto *type = part<QComboBox>(care, "careTypeChoice");
    type->setCurrentIndex(2);
    // Setting the index in code does not emit activated, which QComboBox keeps for a choice made
    // by the user. It is emitted by hand so that a page listening to it takes the choice as if it
    // had been clicked. Index 2 is medication, as the stored type shows below.
    Q_EMIT type->activated(2);
    part<QPlainTextEdit>(care, "careNoteText")->setPlainText(QStringLiteral("Serum verildi"));
    press(care, "careSave");
    ASSERT_EQ(stay->careEntries.size(), 1u);
    const auto &entry = stay->careEntries.front();
    EXPECT_EQ(entry.type, VeterinaryHospitalizationCareType::medication);
    // Comparing doubles exactly is sound here, since the typed "38,4" and the literal 38.4 both
    // have to become the double nearest to the same decimal.
    EXPECT_EQ(entry.temperatureC, 38.4);
    EXPECT_EQ(entry.weightKg, 7.6);
    // A vital left blank is stored as no value, not as zero, and so it is missing from the line of
    // vitals checked below.
    EXPECT_EQ(entry.heartRateBpm, std::nullopt);
    EXPECT_EQ(topPage(), detail);
    EXPECT_EQ(textOf(detail, "careType"), QStringLiteral("İlaç uygulaması"));
    EXPECT_EQ(textOf(detail, "careVitals"), QStringLiteral("Ateş 38,4 °C • Kilo 7,6 kg"));
    // No separate vital record was added. The history takes the reading from the care entry and
    // marks where it came from through the source.
    const auto history = veterinaryVitalHistoryForPet(store, *owner, pet);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front()->source, VeterinaryVitalSource::hospitalization);
    EXPECT_EQ(history.front()->temperatureC, 38.4);

    // The discharge: an empty summary comes back, then the stay is discharged and takes no more entries.
    press(detail, "dischargeStay");
    ClinicalPage *discharge = topPage();
    EXPECT_EQ(discharge->title(), QStringLiteral("Pamuk • Taburcu"));
    press(discharge, "dischargeSave");
    EXPECT_EQ(textOf(discharge, "dischargeError"), QStringLiteral("Taburcu özetini girin."));
    part<QPlainTextEdit>(discharge, "dischargeSummary")->setPlainText(QStringLiteral("Evde mama düzeni"));
    press(discharge, "dischargeSave");
    EXPECT_EQ(stay->status, VeterinaryHospitalizationStatus::discharged);
    EXPECT_EQ(topPage(), detail);
    EXPECT_EQ(textOf(detail, "hospitalizationStatus"), QStringLiteral("TABURCU"));
    // For a finished stay these buttons are not built at all, so the check is for a missing widget
    // rather than a disabled one.
    EXPECT_FALSE(part(detail, "addCareEntry"));
    EXPECT_FALSE(part(detail, "dischargeStay"));
    press(detail, "clinicalClose");

    // The list stayed open beneath the detail page through the discharge. The enabled button and
    // the changed counts show that it follows the store without being opened again.
    EXPECT_TRUE(part<QPushButton>(list, "newHospitalization")->isEnabled());
    EXPECT_EQ(chipText(list, "vet-hospital-summary-active"), QStringLiteral("Yatıyor: <b>0</b>"));
    EXPECT_EQ(chipText(list, "vet-hospital-summary-discharged"), QStringLiteral("Taburcu: <b>1</b>"));
}

// The times a page sends are checked against the stay's admission (and, on an edit, its discharge); the time
// picked is the day offered with the hour chosen.
TEST_F(StaysFixture, TimesAreCheckedAgainstAdmissionAndDischarge) {
    enum class Page { care, discharge, edit };
    struct Case {
        Page page;
        // The pages get a time beyond their limit and one exactly on it. With the admission at
        // 08:00 a care entry at 07:59 is refused and one at 08:00 saved; with the discharge at
        // 09:00 an admission at 09:01 is refused and one at 09:00 saved. Both limits are therefore
        // inclusive.
        QTime picked;
        const char *refusal;  // none: saved
    };
    // Admitted 07.03.2026 08:00; the edited stay was discharged at 09:00.
    const Case cases[] = {
        {Page::care, QTime(7, 59), "Takip zamanı yatış tarihinden önce olamaz."},
        {Page::care, QTime(8, 0), nullptr},
        {Page::discharge, QTime(7, 30), "Taburcu tarihi yatış tarihinden önce olamaz."},
        {Page::discharge, QTime(8, 0), nullptr},
        {Page::edit, QTime(9, 1), "Yatış tarihi taburcu tarihinden sonra olamaz."},
        {Page::edit, QTime(9, 0), nullptr},
    };
    struct Names {
        const char *field, *save, *error;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.page) << " " << c.picked.toString().toStdString());
        // The stay of the previous round may still be ongoing, and a second one would be refused
        // for the same pet, so each round starts with an empty list.
        store.veterinaryHospitalizations.clear();
        // Only the edit round has a discharge to be checked against. The care and discharge pages
        // need a stay that is still going on.
        const auto stay = admit(QStringLiteral("Gözlem"), LocalDateTime(2026, 3, 7, 8, 0),
                                c.page == Page::edit ? std::optional(LocalDateTime(2026, 3, 7, 9, 0)) : std::nullopt);
        Names names{};
        if (c.page == Page::care) {
            auto task = openVeterinaryHospitalizationCareEntryPage(&window, store, stay, pet.name);
            names = {"recordedAtField", "careSave", "careError"};
        } else if (c.page == Page::discharge) {
            auto task = openVeterinaryHospitalizationDischargePage(&window, store, stay, pet.name);
            names = {"dischargedAtField", "dischargeSave", "dischargeError"};
        } else {
            auto task = openVeterinaryHospitalizationEditorPage(&window, patient(), stay);
            names = {"admittedAtField", "hospitalizationSave", "hospitalizationError"};
        }
        ClinicalPage *page = topPage();
        // The hour has to be set before the field is clicked, since the replaced time picker hands
        // it over in the course of choosing the date. The date dialog is accepted unchanged, so
        // the day stays the 07.03.2026 that was offered.
        nextTime = c.picked;
        QTest::mouseClick(part(page, names.field), Qt::LeftButton);
        answer("compact-date-picker-dialog", "compact-date-picker-apply");
        EXPECT_EQ(part<ClinicalPickField>(page, names.field)->value(),
                  QStringLiteral("07.03.2026 ") + c.picked.toString(QStringLiteral("HH:mm")));
        // The required texts are filled in so that a refusal can only be about the time. The
        // edited stay already has its reason from the admission.
        if (c.page == Page::care) part<QPlainTextEdit>(page, "careNoteText")->setPlainText(QStringLiteral("Not"));
        if (c.page == Page::discharge)
            part<QPlainTextEdit>(page, "dischargeSummary")->setPlainText(QStringLiteral("Özet"));
        press(page, names.save);
        if (c.refusal) {
            // A refused page stays on top with its message and is closed by hand, so that the next
            // round finds no page left over.
            EXPECT_EQ(topPage(), page);
            EXPECT_EQ(textOf(page, names.error), QString::fromUtf8(c.refusal));
            page->leave();
            settle();
            continue;
        }
        EXPECT_TRUE(openClinicalPages().isEmpty());
        const LocalDateTime at(2026, 3, 7, c.picked.hour(), c.picked.minute());
        // Each page writes a different field. A stay left without a discharge time falls back to a
        // default time, which fails the comparison instead of reading an empty optional.
        const LocalDateTime saved = c.page == Page::care        ? stay->careEntries.front().recordedAt
                                    : c.page == Page::discharge ? stay->dischargedAt.value_or(LocalDateTime())
                                                                : stay->admittedAt;
        EXPECT_EQ(saved, at);
    }
}

// Another desk changed the stay while its editor was open: a field only this editor changed goes on, the other desk's
// change stays, and a field both changed is asked about by name before anything is replaced.
TEST_F(StaysFixture, TheEditorPutsOnlyItsChangesOnAStayChangedElsewhereAndAsksAboutTheSameField) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "the user replaces it" : "the user keeps the other desk's");
        // The first round leaves its stay ongoing, and that would block the admission of the
        // second round.
        store.veterinaryHospitalizations.clear();
        const auto stay = admit(QStringLiteral("Gözlem"), LocalDateTime(2026, 3, 7, 8, 0));
        auto task = openVeterinaryHospitalizationEditorPage(&window, patient(), stay);
        ClinicalPage *editor = topPage();
        ASSERT_TRUE(editor);
        // The other desk's save, as a run puts it in.
        stay->carePlan = QStringLiteral("Diğer masa: serum");
        // The three fields play three parts: the notes are changed by the other desk alone, the
        // care plan by both, and the diet plan in this editor alone. The editor was opened before
        // any of these changes, so it still starts from the old, empty values.
        stay->notes = QStringLiteral("Diğer masa: sahibi arayacak");
        // The notification comes after both writes and before anything is typed, so the editor
        // learns of the other desk's change while it is still open and unsaved.
        store.notifyListeners(StoreChange::record(Collection::veterinaryHospitalizations, stay->id));
        part<QPlainTextEdit>(editor, "carePlan")->setPlainText(QStringLiteral("Bu masa: antibiyotik"));
        part<QPlainTextEdit>(editor, "dietPlan")->setPlainText(QStringLiteral("Bu masa: yumuşak mama"));
        press(editor, "hospitalizationSave");
        QWidget *question = topDialog("editConflictDialog");
        ASSERT_TRUE(question);
        QString asked;
        // The sentence is found by a fixed part of its wording among all labels of the dialog. If
        // none matches, asked stays empty and the checks below fail.
        for (QLabel *label : question->findChildren<QLabel *>())
            if (label->text().contains(QStringLiteral("başka bir cihazda da"))) asked = label->text();
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Pamuk hastasının yatış kaydı"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("“Bakım / tedavi planı”"))) << asked.toStdString();
        // The notes differ from what the editor was opened with, but nobody touched them here, so
        // there is nothing to ask about.
        EXPECT_FALSE(asked.contains(QStringLiteral("Ek not"))) << asked.toStdString();
        // The diet plan has no conflict of its own, yet it waits for the answer too: the save goes
        // through as a whole or not at all.
        EXPECT_EQ(stay->dietPlan, QString()) << "nothing replaced before the answer";
        answer("editConflictDialog", replace ? "confirmYes" : "confirmNo");
        // The other desk's notes survive either answer, since replacing covers the fields changed
        // in this editor and not the rest of the record.
        EXPECT_EQ(stay->notes, QStringLiteral("Diğer masa: sahibi arayacak"));
        if (replace) {
            EXPECT_TRUE(openClinicalPages().isEmpty());
            EXPECT_EQ(stay->carePlan, QStringLiteral("Bu masa: antibiyotik"));
            EXPECT_EQ(stay->dietPlan, QStringLiteral("Bu masa: yumuşak mama"));
        } else {
            EXPECT_EQ(topPage(), editor) << "the editor stays open with what was typed";
            EXPECT_EQ(stay->carePlan, QStringLiteral("Diğer masa: serum"));
            // Saying no also holds back the diet plan. Nothing typed is lost, as the editor stays
            // open, but nothing of it reaches the record.
            EXPECT_EQ(stay->dietPlan, QString());
            editor->leave();
            settle();
        }
    }
}

// The other clinical editors meet a record changed elsewhere as the stay's editor does; a surgery is one field as a
// whole.
TEST_F(StaysFixture, AnEditorPutsOnlyItsChangesOnARecordChangedElsewhereAndAsksAboutTheSameField) {
    // The digits in these names are positions in the list that texts returns: 0 is changed by the
    // other desk alone, 1 by both. Position 2 belongs to the editor and is given per case.
    const QString theirs0 = QStringLiteral("Diğer masa: bir"), theirs1 = QStringLiteral("Diğer masa: iki");
    const QString mine1 = QStringLiteral("Bu masa: iki");
    struct Case {
        const char *kind;
        // Adds a fresh record, opens its editor on the fixture's window and returns the two
        // handles to the record. The editor is already open when this returns, so the other desk's
        // change made afterwards meets an editor holding the old values.
        std::function<Opened(StaysFixture &)> open;
        const char *bothField, *mineField, *save;
        const char *mineTyped, *mineRead;  // what the editor types in its own field and how the record reads it
        const char *record, *asked;        // the record and the field the question names
        bool whole = false;                // one field as a whole
    };
    const auto at = LocalDateTime(2026, 3, 6, 10, 0);
    // The first two names after each opener are widgets, not record fields: the one whose text
    // both desks change, then the one changed in the editor alone. They must match positions 1 and
    // 2 of that entry's texts, or the comparison would look at the wrong field.
    const Case cases[] = {
        {"examination",
         [&](StaysFixture &f) {
             EXPECT_EQ(addVeterinaryExamination(f.store, *f.owner, f.pet,
                                                {.examinedAt = at, .diagnosis = QStringLiteral("Otit")}),
                       std::nullopt);
             auto r = f.store.veterinaryExaminations.back();
             auto task = openVeterinaryExaminationEditorPage(&f.window, f.patient(), r);
             return openedRecord<VeterinaryExamination>(
                 f.store, r, Collection::veterinaryExaminations,
                 [&](auto &e) { e.anamnesis = theirs0, e.diagnosis = theirs1; },
                 [](const auto &e) {
                     return QStringList{e.anamnesis, e.diagnosis, e.treatment};
                 });
         },
         "diagnosis", "treatment", "examinationSave", "Damla", "Damla", "Pamuk hastasının muayene kaydı", "Teşhis"},
        {"vaccination",
         [&](StaysFixture &f) {
             EXPECT_EQ(addVeterinaryVaccination(f.store, *f.owner, f.pet,
                                                {.vaccineName = QStringLiteral("Karma"), .appliedAt = at}),
                       std::nullopt);
             auto r = f.store.veterinaryVaccinations.back();
             auto task = openVeterinaryVaccinationEditorPage(&f.window, f.patient(), r);
             return openedRecord<VeterinaryVaccination>(
                 f.store, r, Collection::veterinaryVaccinations,
                 [&](auto &v) { v.manufacturer = theirs0, v.notes = theirs1; },
                 [](const auto &v) {
                     return QStringList{v.manufacturer, v.notes, v.lotNumber};
                 });
         },
         "vaccinationNotes", "lotNumber", "vaccinationSave", "LOT-7", "LOT-7", "Pamuk hastasının koruyucu takip kaydı",
         "Aşı / parazit / takip notu"},
        {"prescription",
         [&](StaysFixture &f) {
             PrescriptionForm form{
                 .staffId = QStringLiteral("staff-vet"), .prescribedAt = at, .diagnosis = QStringLiteral("Otit")};
             // The prescription gets one medicine so that the other desk has a dose to change.
             // This puts position 0 inside the list of items, and the check covers a change within
             // an item as well as one in a plain field.
             VeterinaryPrescriptionItem item;
             item.medicineName = QStringLiteral("Damla");
             item.dose = QStringLiteral("4 damla");
             form.items.push_back(item);
             EXPECT_EQ(addVeterinaryPrescription(f.store, *f.owner, f.pet, form), std::nullopt);
             auto r = f.store.veterinaryPrescriptions.back();
             auto task = openVeterinaryPrescriptionEditorPage(&f.window, f.patient(), {}, r);
             return openedRecord<VeterinaryPrescription>(
                 f.store, r, Collection::veterinaryPrescriptions,
                 [&](auto &p) { p.items.front().dose = theirs0, p.diagnosis = theirs1; },
                 [](const auto &p) {
                     return QStringList{p.items.front().dose, p.diagnosis, p.notes};
                 });
         },
         "prescriptionDiagnosis", "prescriptionNotes", "prescriptionSave", "Tok karnına", "Tok karnına",
         "Pamuk hastasının reçetesi", "Teşhis / reçete nedeni"},
        {"lab result",
         [&](StaysFixture &f) {
             EXPECT_EQ(addVeterinaryLabResult(f.store, *f.owner, f.pet,
                                              {.testName = QStringLiteral("Hemogram"), .requestedAt = at}),
                       std::nullopt);
             auto r = f.store.veterinaryLabResults.back();
             auto task = openVeterinaryLabEditorPage(&f.window, f.patient(), r);
             return openedRecord<VeterinaryLabResult>(
                 f.store, r, Collection::veterinaryLabResults,
                 [&](auto &l) { l.sampleType = theirs0, l.interpretation = theirs1; },
                 [](const auto &l) {
                     return QStringList{l.sampleType, l.interpretation, l.notes};
                 });
         },
         "labInterpretation", "labNotes", "labSave", "Tekrar", "Tekrar", "Pamuk hastasının tahlil kaydı",
         "Değerlendirme / yorum"},
        {"imaging",
         [&](StaysFixture &f) {
             EXPECT_EQ(addVeterinaryImagingRecord(f.store, *f.owner, f.pet,
                                                  {.studyName = QStringLiteral("Toraks"), .requestedAt = at}),
                       std::nullopt);
             auto r = f.store.veterinaryImagingRecords.back();
             auto task = openVeterinaryImagingEditorPage(&f.window, f.patient(), r);
             return openedRecord<VeterinaryImagingRecord>(
                 f.store, r, Collection::veterinaryImagingRecords,
                 [&](auto &i) { i.bodyRegion = theirs0, i.findings = theirs1; },
                 [](const auto &i) {
                     return QStringList{i.bodyRegion, i.findings, i.notes};
                 });
         },
         "imagingFindings", "imagingNotes", "imagingSave", "Kontrol", "Kontrol", "Pamuk hastasının görüntüleme kaydı",
         "Bulgular"},
        {"vital",
         [&](StaysFixture &f) {
             EXPECT_EQ(addVeterinaryVitalRecord(f.store, *f.owner, f.pet, {.recordedAt = at, .weightKg = 4.0}),
                       std::nullopt);
             auto r = f.store.veterinaryVitalRecords.back();
             auto task = openVeterinaryVitalEditorPage(&f.window, f.patient(), r);
             // Turns a reading into text so that it fits the list of strings; no reading gives an
             // empty string. QString::number writes a point whatever the language, so the typed
             // "7,5" is expected back as "7.5".
             const auto number = [](std::optional<double> v) { return v ? QString::number(*v) : QString(); };
             return openedRecord<VeterinaryVitalRecord>(
                 f.store, r, Collection::veterinaryVitalRecords,
                 [&](auto &v) { v.temperatureC = 38.5, v.notes = theirs1; },
                 [number](const auto &v) {
                     return QStringList{number(v.temperatureC), v.notes, number(v.weightKg)};
                 });
         },
         "vitalNotes", "vitalWeight", "vet-vital-save", "7,5", "7.5", "Pamuk hastasının ölçüm kaydı", "Not"},
        {"surgery",
         [&](StaysFixture &f) {
             EXPECT_EQ(addVeterinarySurgeryRecord(f.store, *f.owner, f.pet,
                                                  {.operationName = QStringLiteral("Kastrasyon"), .scheduledAt = at}),
                       std::nullopt);
             auto r = f.store.veterinarySurgeryRecords.back();
             auto task = openVeterinarySurgeryEditorPage(&f.window, f.patient(), r);
             return openedRecord<VeterinarySurgeryRecord>(
                 f.store, r, Collection::veterinarySurgeryRecords,
                 [&](auto &s) { s.complications = theirs0, s.findings = theirs1; },
                 [](const auto &s) {
                     return QStringList{s.complications, s.findings, s.notes};
                 });
         },
         "findings", "notes", "surgerySave", "Dikiş kontrolü", "Dikiş kontrolü", "Pamuk hastasının operasyon kaydı",
         "tüm kayıt", true},
    };
    for (const Case &c : cases) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (replace ? ", the user replaces it" : ", the user keeps theirs"));
            // Each round adds a record of its own, seven kinds with two answers each, and the
            // opener takes the newest from the end of the list. Records left by earlier rounds
            // therefore don't interfere.
            const Opened opened = c.open(*this);
            ClinicalPage *editor = topPage();
            ASSERT_TRUE(editor);
            // This has to be read before the other desk writes. It is the value the editor was
            // opened with, and the surgery case expects it back.
            const QString untouched = opened.texts().at(0);
            opened.otherDesk();
            // Read from the record rather than taken from theirs0, because the vital case changes
            // a temperature there and reads "38.5".
            const QString otherDeskOnly = opened.texts().at(0);
            type(editor, c.bothField, mine1);
            type(editor, c.mineField, QString::fromUtf8(c.mineTyped));
            press(editor, c.save);
            QWidget *question = topDialog("editConflictDialog");
            ASSERT_TRUE(question);
            QString asked;
            for (QLabel *label : question->findChildren<QLabel *>())
                if (label->text().contains(QStringLiteral("başka bir cihazda da"))) asked = label->text();
            EXPECT_TRUE(asked.startsWith(QString::fromUtf8(c.record))) << asked.toStdString();
            EXPECT_TRUE(asked.contains(QStringLiteral("“%1”").arg(QString::fromUtf8(c.asked)))) << asked.toStdString();
            // What the record must hold as long as nobody has agreed to replace anything: both
            // changes of the other desk, and in the last place the value from before the editor,
            // for instance "4" for the weight.
            const QStringList theirs{otherDeskOnly, theirs1, opened.texts().at(2)};
            EXPECT_EQ(opened.texts(), theirs) << "nothing replaced before the answer";
            answer("editConflictDialog", replace ? "confirmYes" : "confirmNo");
            if (replace) {
                EXPECT_TRUE(openClinicalPages().isEmpty());
                // For an examination the result is the other desk's anamnesis, this editor's
                // diagnosis and "Damla" as the treatment. For a surgery the editor's whole state
                // is written, so the other desk's complications give way to the value from before
                // its change.
                EXPECT_EQ(opened.texts(),
                          (QStringList{c.whole ? untouched : otherDeskOnly, mine1, QString::fromUtf8(c.mineRead)}));
            } else {
                EXPECT_EQ(topPage(), editor) << "the editor stays open with what was typed";
                EXPECT_EQ(opened.texts(), theirs);
                editor->leave();
                settle();
            }
        }
    }
}

// The page reads the typed vitals itself (a comma is a decimal mark, the pulse is whole) and leaves the ranges,
// the note and the rest to the store; every refusal keeps what was typed.
TEST_F(StaysFixture, TheCareEntryPageReadsTypedVitals) {
    struct Case {
        // These are the texts as typed; an empty string leaves the field blank.
        const char *temperature, *pulse, *respiration, *weight, *note;
        const char *refusal;
        // Null where the page could read all numbers and the store refused the entry. Then the
        // message appears without a field being marked.
        const char *marked = nullptr;  // the field marked as the one the refusal is about
    };
    // "112.5" fails because a pulse must be whole, and "otuz" because it is no number; both stop
    // at the page. "46" is readable but lies above 45, and a weight of "0" is refused although the
    // message says 0-500, so that lower end is exclusive. A note of blanks counts as empty, while
    // a note without any vitals is enough to save.
    const Case cases[] = {
        {"", "112.5", "", "", "Not", "Vital alanlarına geçerli sayısal değer girin.", "carePulse"},
        {"otuz", "", "", "", "Not", "Vital alanlarına geçerli sayısal değer girin.", "careTemperature"},
        {"46", "", "", "", "Not", "Vücut sıcaklığı 25-45 °C aralığında olmalı."},
        {"", "", "", "0", "Not", "Kilo 0-500 kg aralığında olmalı."},
        {"38,4", "", "", "", "   ", "Takip açıklamasını girin."},
        {"", "10", "200", "", "Not", nullptr},
        {"", "", "", "", "Not", nullptr},
    };
    const auto stay = admit(QStringLiteral("Gözlem"), LocalDateTime(2026, 3, 7, 8, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "saved");
        // All rounds share one stay, so the entries are emptied for the size checks below to count
        // this round alone.
        stay->careEntries.clear();
        auto task = openVeterinaryHospitalizationCareEntryPage(&window, store, stay, pet.name);
        ClinicalPage *page = topPage();
        // One table of field names and texts serves for typing, for checking that the typed text
        // is still there, and for finding the marked field.
        const std::pair<const char *, const char *> typed[] = {{"careTemperature", c.temperature},
                                                               {"carePulse", c.pulse},
                                                               {"careRespiration", c.respiration},
                                                               {"careWeight", c.weight}};
        for (const auto &[name, text] : typed) part<QLineEdit>(page, name)->setText(QString::fromUtf8(text));
        part<QPlainTextEdit>(page, "careNoteText")->setPlainText(QString::fromUtf8(c.note));
        press(page, "careSave");
        if (c.refusal) {
            EXPECT_EQ(textOf(page, "careError"), QString::fromUtf8(c.refusal));
            EXPECT_TRUE(stay->careEntries.empty());
            for (const auto &[name, text] : typed) {
                EXPECT_EQ(part<QLineEdit>(page, name)->text(), QString::fromUtf8(text));
                // The null check comes first, so that no string is made from a missing name.
                // QLatin1String then compares the characters, where comparing the bare pointers
                // would compare addresses.
                const bool marked = c.marked && QLatin1String(name) == QLatin1String(c.marked);
                // Checked on all four fields, so a mark on the wrong one fails too. A field that
                // never got the property reads as false.
                EXPECT_EQ(part<QLineEdit>(page, name)->property("error").toBool(), marked) << name;
            }
            page->leave();
            settle();
            continue;
        }
        ASSERT_EQ(stay->careEntries.size(), 1u);
        const auto &entry = stay->careEntries.front();
        EXPECT_EQ(entry.temperatureC, std::nullopt);
        EXPECT_EQ(entry.weightKg, std::nullopt);
        // The first character tells a filled text from an empty one. The numbers can be fixed
        // because the saved cases type either "10" and "200" or nothing.
        EXPECT_EQ(entry.heartRateBpm, *c.pulse ? std::optional(10) : std::nullopt);
        EXPECT_EQ(entry.respiratoryRateBpm, *c.respiration ? std::optional(200) : std::nullopt);
    }
}

// Three filters over the pet's stays, a search that reaches the care notes, the card's lines and menus, and
// archiving from the list without a question.
TEST_F(StaysFixture, TheListFiltersSearchesAndArchives) {
    // The stays are made oldest first and the first two are discharged at once, as the store would
    // not admit the pet again during an ongoing stay. The last one remains open, which leaves one
    // stay for each of the three filters.
    const auto old =
        admit(QStringLiteral("Kırık bacak"), LocalDateTime(2026, 1, 10, 9), LocalDateTime(2026, 1, 12, 9), true);
    const auto done = admit(QStringLiteral("İshal"), LocalDateTime(2026, 2, 1, 9), LocalDateTime(2026, 2, 3, 9));
    // The fields are written straight into the records, past the form, to get a blank ward and a
    // cage with blanks around it. No notification is needed because the list is not open yet.
    done->cageNumber = QStringLiteral("K7");
    done->ward.clear();
    const auto lying = admit(QStringLiteral("Kusma"), LocalDateTime(2026, 3, 6, 9));
    lying->ward = QStringLiteral("Kedi servisi");
    lying->cageNumber = QStringLiteral(" Kafes 3 ");
    ASSERT_EQ(
        addVeterinaryHospitalizationCareEntry(
            store, *lying, {.recordedAt = LocalDateTime(2026, 3, 6, 12), .note = QStringLiteral("Serum takıldı")}),
        std::nullopt);

    ClinicalPage *list = openList();
    // The helper returns the common page type, while the filter, the search field and the
    // archiving belong to this page.
    auto *page = static_cast<VeterinaryHospitalizationsPage *>(list);
    EXPECT_EQ(cardIds(list), QStringList{lying->id});
    QWidget *lyingCard = pagetest::shown(list, "hospitalizationCard").front();
    // The stored " Kafes 3 " is shown without its blanks. The other stay has no ward, so its line
    // below is the cage alone, and "K7" reads "Kafes K7".
    EXPECT_EQ(textOf(lyingCard, "hospitalizationPlace"), QStringLiteral("Kedi servisi • Kafes 3"));
    EXPECT_EQ(textOf(lyingCard, "hospitalizationStaff"), QStringLiteral("Belirtilmedi • 1 takip notu"));
    // The second entry follows the state of the stay: discharge while it goes on, archiving once
    // it is finished, and restoring when it is archived. An ongoing stay thus has no way into the
    // archive from its menu.
    EXPECT_EQ(menuEntries(lyingCard), (QStringList{QStringLiteral("Düzenle"), QStringLiteral("Taburcu et")}));

    // The summary chips are also the filter buttons, so a click on one switches the list to the
    // stays it counts.
    QTest::mouseClick(part(list, "vet-hospital-summary-discharged"), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->filter(), HospitalizationFilter::discharged);
    EXPECT_EQ(cardIds(list), QStringList{done->id});
    QWidget *doneCard = pagetest::shown(list, "hospitalizationCard").front();
    EXPECT_EQ(textOf(doneCard, "hospitalizationPlace"), QStringLiteral("Kafes K7"));
    EXPECT_EQ(textOf(doneCard, "hospitalizationTimes"),
              QStringLiteral("Yatış: 01.02.2026 09:00 • Taburcu: 03.02.2026 09:00"));
    EXPECT_EQ(menuEntries(doneCard), (QStringList{QStringLiteral("Düzenle"), QStringLiteral("Arşive al")}));

    // The archive holds archived stays whatever their status; the other two never do.
    page->setFilter(HospitalizationFilter::archived);
    EXPECT_EQ(cardIds(list), QStringList{old->id});
    EXPECT_EQ(chipText(list, "vet-hospital-summary-archived"), QStringLiteral("Arşiv: <b>1</b>"));

    // The search reaches a care entry's note, ignores the blanks around it and survives a filter change.
    page->searchField()->setText(QStringLiteral("  SERUM takıldı "));
    settle();
    // The matching note belongs to the ongoing stay, so the search finds nothing while the archive
    // is shown.
    EXPECT_TRUE(cardIds(list).isEmpty());
    page->setFilter(HospitalizationFilter::active);
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("  SERUM takıldı "));
    // "  SERUM takıldı " finds the note "Serum takıldı": case and outer blanks don't matter to the
    // match, though the field keeps the text exactly as typed.
    EXPECT_EQ(cardIds(list), QStringList{lying->id});
    // The search has to go before the archive is checked, since neither of the stays listed there
    // has a care note that it would match.
    page->searchField()->clear();

    // Archiving and restoring from the list ask nothing.
    page->toggleArchive(done);
    settle();
    EXPECT_TRUE(done->isArchived);
    EXPECT_EQ(pickertest::openDialog(QStringLiteral("archiveHospitalizationDialog")), nullptr);
    page->setFilter(HospitalizationFilter::archived);
    // The stay admitted in February stands before the one from January.
    EXPECT_EQ(cardIds(list), (QStringList{done->id, old->id}));
    EXPECT_EQ(menuEntries(pagetest::shown(list, "hospitalizationCard").front()),
              (QStringList{QStringLiteral("Düzenle"), QStringLiteral("Arşivden çıkar")}));
    page->toggleArchive(done);
    EXPECT_FALSE(done->isArchived);
}

// On the detail page an ongoing stay is refused before any question, a finished one is archived after one and
// the page closes, and restoring asks nothing and stays.
TEST_F(StaysFixture, TheDetailPageArchivesAndRestores) {
    const auto done = admit(QStringLiteral("İshal"), LocalDateTime(2026, 2, 1, 9), LocalDateTime(2026, 2, 3, 9));
    const auto lying = admit(QStringLiteral("Kusma"), LocalDateTime(2026, 3, 6, 9));
    ClinicalPage *detail = openDetail(lying);
    press(detail, "veterinary-hospitalization-detail-delete");
    EXPECT_EQ(pickertest::openDialog(QStringLiteral("archiveHospitalizationDialog")), nullptr);
    EXPECT_FALSE(lying->isArchived);
    // The refusal comes as a message in the snack bar. Looking for the dialog first shows that the
    // user is not asked to confirm something that would be turned down anyway.
    EXPECT_EQ(snack(detail), QStringLiteral("Aktif yatış kaydı silinemez. Önce hastayı taburcu edin."));
    detail->leave();
    settle();

    detail = openDetail(done);
    EXPECT_EQ(textOf(detail, "hospitalizationStatus"), QStringLiteral("TABURCU"));
    press(detail, "veterinary-hospitalization-detail-delete");
    answer("archiveHospitalizationDialog", "confirmYes");
    EXPECT_TRUE(done->isArchived);
    // Archiving from here closes the page, so the next step opens the same stay again to look at
    // its archived state.
    EXPECT_TRUE(openClinicalPages().isEmpty());

    detail = openDetail(done);
    // An archived stay can be restored but not edited from this page, and the button comes back on
    // the same page once it is restored.
    EXPECT_FALSE(part(detail, "veterinary-hospitalization-detail-edit"));
    // The same button works both ways: it archives a finished stay and restores an archived one.
    press(detail, "veterinary-hospitalization-detail-delete");
    EXPECT_FALSE(done->isArchived);
    EXPECT_EQ(topPage(), detail);
    EXPECT_TRUE(part(detail, "veterinary-hospitalization-detail-edit"));

    // The short fields stand 4, 2 or 1 a line by the width; a blank ward reads "Belirtilmedi".
    done->ward.clear();
    // The ward was cleared directly in the record without a notification, so the page has to be
    // told to build itself again.
    detail->rebuild();
    settle();
    auto *grid = static_cast<ColumnsGrid *>(part(detail, "hospitalizationShortFields"));
    ASSERT_TRUE(grid);
    // The column count is asked for a given width, so the three layouts are checked without
    // resizing the window.
    EXPECT_EQ(grid->columnsAt(1200), 4);
    EXPECT_EQ(grid->columnsAt(800), 2);
    EXPECT_EQ(grid->columnsAt(600), 1);
    QStringList values;
    for (QLabel *value : grid->findChildren<QLabel *>(QStringLiteral("detailValue"))) values << value->text();
    // The ward is the fourth short field. QStringList::value gives an empty string when the list
    // is too short, so a missing field fails the comparison instead of reading out of range.
    EXPECT_EQ(values.value(3), QStringLiteral("Belirtilmedi"));
}

// Changing controls need the right to manage and the patient's branch selected; the export stays for readers.
TEST_F(StaysFixture, ChangingNeedsTheManageRightAndThePatientsBranch) {
    // Admitted while the owner is still signed in; the users of the rounds below may lack the
    // right to do it.
    const auto lying = admit(QStringLiteral("Kusma"), LocalDateTime(2026, 3, 6, 9));
    struct Case {
        bool manage;
        bool ownBranch;
    };
    // Each condition is taken away once on its own, with the other still met, so a page that
    // looked at just one of them would fail a round.
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "manage " << c.manage << ", own branch " << c.ownBranch);
        // All rounds share the viewing rights, so the pages open for everyone and the manage right
        // is the one right that differs.
        UserPermissionSet rights{P::appointmentsView, P::appointmentsAllStaff, P::customersView};
        if (c.manage) rights.insert(P::appointmentsManage);
        // The id is built from the two flags, for example user-1-0, so that each round adds a user
        // of its own.
        const QString userId = QStringLiteral("user-%1-%2").arg(c.manage).arg(c.ownBranch);
        // The account is tied to Dr. Deniz's staff record. That is where the default staff of a
        // new admission comes from further down.
        accesstest::addUser(store, userId, roles::staff, rights, QStringLiteral("staff-vet"));
        accesstest::signIn(store, userId);
        // Set after signing in, so that the branch the pages see is the one chosen here. The
        // patient and the stay stay in the main branch throughout.
        store.currentBranchId = c.ownBranch ? QStringLiteral("branch-main") : QStringLiteral("branch-2");
        const bool mayChange = c.manage && c.ownBranch;

        ClinicalPage *list = openList();
        // Without permission the menu is absent, not disabled, so the check is whether the widget
        // exists at all.
        EXPECT_EQ(part(list, "hospitalizationMenu") != nullptr, mayChange);
        // The warning is about the branch alone: a user who may only read sees none in the
        // patient's own branch.
        EXPECT_EQ(part(list, "clinicalBranchWarning") != nullptr, !c.ownBranch);
        ClinicalPage *detail = openDetail(lying);
        for (const char *action : {"veterinary-hospitalization-detail-edit", "veterinary-hospitalization-detail-delete",
                                   "addCareEntry", "dischargeStay"})
            EXPECT_EQ(part(detail, action) != nullptr, mayChange) << action;
        EXPECT_TRUE(detail->findChild<ExportMenuButton *>());
        detail->leave();
        settle();
        // The editor's date, staff and save are off in another branch; its default staff is the user's own.
        { auto task = openVeterinaryHospitalizationEditorPage(list, patient(), nullptr); }
        ClinicalPage *editor = topPage();
        EXPECT_EQ(part<QPushButton>(editor, "hospitalizationSave")->isEnabled(), c.ownBranch);
        EXPECT_EQ(part<ClinicalPickField>(editor, "hospitalizationStaffField")->value(), QStringLiteral("Dr. Deniz"));
        editor->leave();
        list->leave();
        settle();
    }
    // An edited stay without staff keeps none rather than taking the user's.
    { auto task = openVeterinaryHospitalizationEditorPage(&window, patient(), lying); }
    // The user of the last round is still signed in and tied to Dr. Deniz, so a default wrongly
    // applied to an existing stay would show that name here. The stay itself has no staff, as the
    // admit helper sets none.
    EXPECT_EQ(part<ClinicalPickField>(topPage(), "hospitalizationStaffField")->value(), QStringLiteral("Seçilmedi"));
}

TEST_F(StaysFixture, ThePetsButtonOpensTheListAndARecordOpenerItsDetail) {
    registerVeterinaryHospitalizationsArea(areas);
    const auto stay = admit(QStringLiteral("Kusma"), LocalDateTime(2026, 3, 6, 9));
    // Created without a parent, so nothing else deletes it. It is deleted by hand at the end,
    // after the pages opened from it have been left.
    auto *card = new CustomerProfileCard(store, areas, owner, true, nullptr);
    card->resize(1080, 780);
    card->show();
    card->selectTab(CustomerProfileCard::petsTab);
    settle();
    // The button's object name ends in the pet's id, which tells the buttons of several pets
    // apart.
    auto *button = card->findChild<QPushButton *>(QStringLiteral("pet-hospitalizations-") + pet.id);
    ASSERT_TRUE(button && button->isEnabled());
    button->click();
    ClinicalPage *page = topPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), QStringLiteral("hospitalizationsPage"));
    page->leave();
    settle();
    // The registry gets the kind of record and its id, not the page to open. The detail page comes
    // up through the opener that the area registered for this collection.
    areas.openRecord(Collection::veterinaryHospitalizations, card, store, owner, pet, stay->id);
    page = topPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), QStringLiteral("hospitalizationDetail"));
    page->leave();
    delete card;
}

TEST(CompactReading, DropsTrailingZerosAndWritesADecimalComma) {
    // Zeros go only from the end of the decimals: 7.60 becomes "7,6" and 38.0 becomes "38", with
    // no comma left behind, while 40 and 100 keep theirs and a plain 0 stays "0".
    const std::pair<double, const char *> cases[] = {{38.5, "38,5"}, {40, "40"},   {7.25, "7,25"}, {0, "0"},
                                                     {7.60, "7,6"},  {38.0, "38"}, {100, "100"},   {0.05, "0,05"}};
    for (const auto &[value, text] : cases) EXPECT_EQ(compactReading(value), QLatin1String(text)) << value;
}

// Pictures of the pages at 800 and 1400 px, only when asked for (VORLA_SHOT_DIR names the folder).
TEST_F(StaysFixture, ThePagesAtTwoWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // GTEST_SKIP leaves the test at once, so an ordinary run makes no folder, no records and no
    // pictures.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    // Held in a variable until the end of the test, so that it covers all the pictures taken
    // below.
    pickertest::ThemeScope look;
    // This stay is already discharged, which is what lets the ongoing one below be admitted for
    // the same pet.
    admit(QStringLiteral("Kırık bacak, cerrahi sonrası gözlem"), LocalDateTime(2026, 1, 10, 9),
          LocalDateTime(2026, 1, 14, 11));
    // The form is filled in here because the admit helper sets just the time and the reason, and
    // the pictures should show a stay with all its texts.
    HospitalizationForm form{.staffId = QStringLiteral("staff-vet"),
                             .admittedAt = LocalDateTime(2026, 3, 5, 14, 20),
                             .admissionReason = QStringLiteral("Kusma ve dehidratasyon"),
                             .ward = QStringLiteral("Kedi servisi"),
                             .cageNumber = QStringLiteral("K3"),
                             .diagnosis = QStringLiteral("Akut gastroenterit şüphesi"),
                             .carePlan = QStringLiteral("IV sıvı 12 saat, 4 saatte bir vital takibi."),
                             .dietPlan = QStringLiteral("12 saat aç, sonra az az gastrointestinal mama."),
                             .notes = QStringLiteral("Sahibi her akşam arayacak.")};
    ASSERT_EQ(addVeterinaryHospitalization(store, *owner, pet, form), std::nullopt);
    const auto stay = store.veterinaryHospitalizations.back();
    ASSERT_EQ(addVeterinaryHospitalizationCareEntry(store, *stay,
                                                    {.recordedAt = LocalDateTime(2026, 3, 5, 16, 0),
                                                     .note = QStringLiteral("Genel durum orta, mukozalar soluk."),
                                                     .staffId = QStringLiteral("staff-vet"),
                                                     .temperatureC = 39.2,
                                                     .heartRateBpm = 168,
                                                     .respiratoryRateBpm = 32,
                                                     .weightKg = 4.35}),
              std::nullopt);
    // This entry has no vitals, unlike the one before, so the detail picture shows both kinds of
    // care entry.
    ASSERT_EQ(addVeterinaryHospitalizationCareEntry(store, *stay,
                                                    {.recordedAt = LocalDateTime(2026, 3, 6, 8, 30),
                                                     .type = VeterinaryHospitalizationCareType::medication,
                                                     .note = QStringLiteral("Maropitant 1 mg/kg SC uygulandı."),
                                                     .staffId = QStringLiteral("staff-vet")}),
              std::nullopt);

    // The caller passes a function that opens the page rather than an open page, which leaves it
    // to shootPage when the page is opened. The captures by reference are sound because the calls
    // are made within this test.
    const auto shoot = [&](const char *name, const std::function<void()> &open) {
        shootPage(window, folder, QLatin1String(name), open);
    };
    shoot("stays", [&] { openList(); });
    shoot("stay_detail", [&] { openDetail(stay); });
    shoot("stay_editor", [&] { auto task = openVeterinaryHospitalizationEditorPage(&window, patient(), stay); });
    shoot("stay_care", [&] { auto task = openVeterinaryHospitalizationCareEntryPage(&window, store, stay, pet.name); });
    shoot("stay_discharge",
          [&] { auto task = openVeterinaryHospitalizationDischargePage(&window, store, stay, pet.name); });
}
