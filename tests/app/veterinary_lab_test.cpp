// The laboratory results of a pet: the list with its search and cards, the editor with its measurement rows, the
// detail page with the structured results and the comparison, and the trend of one parameter.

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
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/export/veterinary_export_documents.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lab_results.h"
#include "modules/veterinary_diagnostics/veterinary_lab_pieces.h"
#include "modules/veterinary_diagnostics/veterinary_lab_results_page.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/export_menu_button.h"
#include "shared/trend_chart.h"
#include "support/test_environment.h"

using P = UserPermission;

// GoogleTest finds PrintTo through argument-dependent lookup, and QString lives in the global
// namespace, so this overload has to stay outside the anonymous namespace below. With it a failed
// comparison shows the text in quotes instead of a dump of its characters.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace clinicaltest;
using Measurement = VeterinaryLabMeasurement;

// The id stays empty and each bound is optional by itself, so a one-sided range is made by giving
// only one of them: low 3 without high is later shown as "≥ 3". The designated initializers must
// keep the order in which the struct declares its members.
Measurement measure(const QString &name, double value, const QString &unit = {},
                    std::optional<double> low = std::nullopt, std::optional<double> high = std::nullopt) {
    return {.id = {}, .name = name, .value = value, .unit = unit, .referenceMin = low, .referenceMax = high};
}

// The ids come in the order in which the cards are found, so comparing the whole list checks the
// sorting as well as the selection.
QStringList cardIds(ClinicalPage *page) {
    QStringList ids;
    for (QWidget *card : pagetest::shown(page, "labCard")) ids << card->property("recordId").toString();
    return ids;
}

// A card that the search or the archive mode leaves out is not among the shown ones, and the
// result is then nullptr.
QWidget *cardOf(ClinicalPage *page, const QString &id) {
    for (QWidget *card : pagetest::shown(page, "labCard"))
        if (card->property("recordId").toString() == id) return card;
    return nullptr;
}

// The texts of a card's "⋮" menu, and running the one given.
QStringList menuEntries(QWidget *card, const QString &run = {}) {
    auto *more = part<QToolButton>(card, "labMenu");
    if (!more) return {};
    more->click();
    settle();
    // The menu is looked up only after the click has been processed, as a child of the button. A
    // button without one gives an empty list, which fails the caller's comparison.
    auto *menu = more->findChild<QMenu *>();
    QStringList texts;
    if (!menu) return texts;
    // With run left empty no action that has a text is triggered, so the call only reads.
    // Otherwise the loop goes on after the trigger and the menu is closed below, so an action
    // tested this way must not destroy its menu synchronously.
    for (QAction *action : menu->actions()) {
        texts << action->text();
        if (action->text() == run) action->trigger();
    }
    menu->close();
    settle();
    return texts;
}

// The rows are collected anew on each call, so an index means the current position and shifts once
// an earlier row is removed. An index past the end gives nullptr, which fillRow turns into a test
// failure.
QLineEdit *rowEdit(ClinicalPage *editor, int row, const char *name) {
    const auto rows = pagetest::shown(editor, "labMeasurementRow");
    return row < rows.size() ? part<QLineEdit>(rows[row], name) : nullptr;
}

// Fills a measurement row: name, value, unit, lower and upper reference.
void fillRow(ClinicalPage *editor, int row, const QStringList &texts) {
    // The order here fixes the meaning of the texts by position; each list passed to fillRow
    // relies on it.
    const char *names[] = {"labMeasurementName", "labMeasurementValue", "labMeasurementUnit", "labMeasurementMin",
                           "labMeasurementMax"};
    for (int i = 0; i < 5; ++i) {
        QLineEdit *edit = rowEdit(editor, row, names[i]);
        // ASSERT_TRUE returns from this void function only; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(edit) << names[i];
        // QStringList::value gives an empty string past the end, so a short list blanks the
        // remaining fields. Three texts leave both references empty, and {} clears the whole row.
        edit->setText(texts.value(i));
    }
}

// Ayşe's cat Pamuk in the main branch ("Merkez"), a second branch ("Şube") and a vet, on 07.03.2026.
struct LabFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the environment is ready before
    // the store and outlives the store, the areas and the window.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> owner;
    // A copy of the profile taken in SetUp; later changes to the owner's linkedProfiles do not
    // reach it.
    CustomerLinkedProfile pet;

    void SetUp() override {
        // The pet belongs to this branch. Tests move store.currentBranchId to "branch-2" to get
        // the state in which another branch is selected.
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        accesstest::addBranch(store, QStringLiteral("branch-2"))->name = QStringLiteral("Şube");
        // The tests run with the owner role's default permissions unless they sign in another
        // user, so a refusal in them does not come from a missing right.
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::defaultPermissionsForRole(roles::owner));
        accesstest::signIn(store, QStringLiteral("owner"));
        auto vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {QStringLiteral("branch-main")});
        vet->name = QStringLiteral("Dr. Deniz");
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                                 QStringLiteral("Pamuk"), {});
        pet = owner->linkedProfiles.front();
        // The time picker is replaced by one that answers 10:30 at once, whatever time it is
        // offered. The hook is not a member of the fixture, so TearDown has to clear it or it
        // would stay set for later tests.
        setTimeOfDayPickerForTesting([](QTime) { return QTime(10, 30); });
        // A child widget counts as visible in Qt only when its ancestors are shown, so the window
        // must be up before a test looks for shown cards and rows.
        window.resize(1280, 860);
        window.show();
        settle();
    }
    // This also runs after a failed ASSERT has cut a test short, so it cannot count on the test
    // having closed its own pages and dialogs.
    void TearDown() override {
        setTimeOfDayPickerForTesting({});
        // Pages are left before the dialogs are rejected, and the event loop then gets time to
        // finish what either has started.
        for (ClinicalPage *page : openClinicalPages()) page->leave();
        // Rejecting a dialog can let waiting code go on and bring up another one, so the sweep is
        // repeated with a short wait after each round. The fixed count makes sure that it ends.
        for (int round = 0; round < 6; ++round) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
            settle(10);
        }
    }

    PatientContext patient() { return {store, areas, owner, pet}; }
    // Goes through the store's own function, which returns no value on success and an error
    // otherwise. The new result is taken from the end of the store's list; the pointer is shared,
    // so a test that writes through it changes the stored result.
    std::shared_ptr<VeterinaryLabResult> lab(LabResultForm form) {
        EXPECT_EQ(addVeterinaryLabResult(store, *owner, pet, form), std::nullopt);
        return store.veterinaryLabResults.back();
    }
    // Sets the request and the result time to the same moment, so the result counts as completed
    // even without a text or measurements. Tests that need a waiting result or a missing result
    // time use the form overload instead.
    std::shared_ptr<VeterinaryLabResult> lab(const QString &test, LocalDateTime at, std::vector<Measurement> ms = {}) {
        return lab({.testName = test, .requestedAt = at, .resultAt = at, .measurements = std::move(ms)});
    }
    // The task is dropped on return while the page stays open; the tests work on the returned page
    // afterwards. The page has to be opened first, since topPage reads whichever page is on top at
    // that moment.
    ClinicalPage *openList() {
        auto task = openVeterinaryLabResultsPage(&window, patient());
        return topPage();
    }
    ClinicalPage *openDetail(std::shared_ptr<VeterinaryLabResult> result) {
        auto task = openVeterinaryLabDetailPage(&window, patient(), std::move(result));
        return topPage();
    }
    // A null result opens an empty form for a new one; a given result is edited in place, so the
    // caller's pointer shows the saved values.
    ClinicalPage *openEditor(std::shared_ptr<VeterinaryLabResult> result) {
        auto task = openVeterinaryLabEditorPage(&window, patient(), std::move(result));
        return topPage();
    }
};

}  // namespace

// Comma and dot both serve as the decimal sign and outer blanks are ignored, but a grouped number
// is refused: "1.234,5" gives nothing rather than 1234.5. Only finite numbers pass, so "1e999",
// which overflows a double, is refused like "nan" and "inf". No fixture is needed, as both
// functions work on their argument alone.
TEST(LabNumbers, TypedDecimalsAndThePlainFormTheSearchUses) {
    const std::pair<const char *, std::optional<double>> typed[] = {{"12,5", 12.5},
                                                                    {" 12.5 ", 12.5},
                                                                    {"-3", -3.0},
                                                                    {"0", 0.0},
                                                                    {"1.234,5", std::nullopt},
                                                                    {"", std::nullopt},
                                                                    {"  ", std::nullopt},
                                                                    {"abc", std::nullopt},
                                                                    {"1e999", std::nullopt},
                                                                    {"nan", std::nullopt},
                                                                    {"inf", std::nullopt}};
    // Comparing optionals checks presence as well as value, so "0" has to give 0.0 and not an
    // empty result.
    for (const auto &[input, expected] : typed) EXPECT_EQ(parseLabDecimal(QString::fromUtf8(input)), expected) << input;
    // A whole number keeps one decimal and the separator is a dot, whatever the display uses: 12
    // becomes "12.0". Very large values turn to exponent form, as 1e21 shows. The list's search
    // depends on this, which is why "12.0" finds a value of 12 and "12,0" does not.
    const std::pair<double, const char *> plain[] = {{12, "12.0"}, {7.25, "7.25"},         {-3, "-3.0"},
                                                     {0.1, "0.1"}, {1234567, "1234567.0"}, {1e21, "1e+21"}};
    for (const auto &[value, expected] : plain) EXPECT_EQ(labPlainNumber(value), QLatin1String(expected)) << value;
}

// The search reads every text, the measurements in their plain form and the files' names; the chip counts what
// the search leaves in the mode shown; a card's menu archives and restores at once.
TEST_F(LabFixture, TheListSearchesCountsAndArchivesFromTheCard) {
    const auto liver = lab({.staffId = QStringLiteral("staff-vet"),
                            .testName = QStringLiteral("Biyokimya"),
                            .requestedAt = LocalDateTime(2026, 3, 1, 9),
                            .interpretation = QStringLiteral("Karaciğer enzimleri hafif yüksek"),
                            .measurements = {measure(QStringLiteral("ALT"), 12, QStringLiteral("U/L"))}});
    // The author and the file name are written straight into the stored result. This has to happen
    // before the list opens, since nothing tells an open page about such a change.
    liver->createdByName = QStringLiteral("Dr. Selin");
    liver->attachments.push_back({});
    liver->attachments.back().fileName = QStringLiteral("biyokimya-mart.pdf");
    const auto blood = lab({.testName = QStringLiteral("Hemogram"),
                            .requestedAt = LocalDateTime(2026, 3, 2, 9),
                            .sampleType = QStringLiteral("Kan"),
                            .laboratoryName = QStringLiteral("Vetlab"),
                            .resultText = QStringLiteral("Normal")});
    const auto urine = lab({.testName = QStringLiteral("İdrar"), .requestedAt = LocalDateTime(2026, 3, 3, 9)});

    ClinicalPage *list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), QStringLiteral("Pamuk • Tahliller"));
    // The newest request comes first: 3, 2 and 1 March, the reverse of the order in which the
    // results were added.
    EXPECT_EQ(cardIds(list), (QStringList{urine->id, blood->id, liver->id}));
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Aktif 3"));
    // Completion: a result text alone completes; nothing at all waits. The staff name is always on the facts line.
    EXPECT_TRUE(part(cardOf(list, blood->id), "labDoneIcon"));
    EXPECT_TRUE(part(cardOf(list, urine->id), "labWaitingIcon"));
    // Empty facts are left out together with their separator, while a missing staff member gets a
    // placeholder. The urine test, with neither sample nor laboratory, therefore shows the
    // placeholder alone.
    EXPECT_EQ(text(cardOf(list, blood->id), "labFacts"), QStringLiteral("Kan • Vetlab • Personel belirtilmedi"));
    EXPECT_EQ(text(cardOf(list, urine->id), "labFacts"), QStringLiteral("Personel belirtilmedi"));
    EXPECT_EQ(text(cardOf(list, liver->id), "labFacts"), QStringLiteral("Dr. Deniz"));
    EXPECT_EQ(text(cardOf(list, liver->id), "labParameters"), QStringLiteral("1 parametre"));
    EXPECT_EQ(text(cardOf(list, liver->id), "labFiles"), QStringLiteral("1 dosya"));

    // The pairs cover the search's edge cases: outer blanks, the Turkish capitals İ and Ğ matched
    // to small letters, the creator's name, which differs from the staff member's, a piece of a
    // file name, and a query that spans a measurement's name, value and unit.
    const std::pair<const char *, QStringList> searches[] = {
        {"12.0", {liver->id}},         {"12,0", {}},
        {"  KARACİĞER ", {liver->id}}, {"dr. selin", {liver->id}},
        {"u/l", {liver->id}},          {"mart.pdf", {liver->id}},
        {"vetlab", {blood->id}},       {"alt 12.0 u/l", {liver->id}}};
    for (const auto &[query, ids] : searches) {
        SCOPED_TRACE(query);
        list->findChild<QLineEdit *>(QStringLiteral("labSearch"))->setText(QString::fromUtf8(query));
        settle();
        EXPECT_EQ(cardIds(list), ids);
        // The count follows the search and not the store: "Aktif 1" for a query that only the
        // liver result matches, "Aktif 0" for "12,0".
        EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Aktif %1").arg(ids.size()));
        EXPECT_EQ(part(list, "labEmpty") != nullptr, ids.isEmpty());
    }
    // The search has to be emptied first, or the cards needed below would still be filtered out.
    list->findChild<QLineEdit *>(QStringLiteral("labSearch"))->clear();
    settle();

    // No question either way; the archived card still offers "Düzenle".
    EXPECT_EQ(menuEntries(cardOf(list, blood->id), QStringLiteral("Arşive al")),
              (QStringList{QStringLiteral("Düzenle"), QStringLiteral("Arşive al")}));
    settle();
    EXPECT_TRUE(blood->isArchived);
    EXPECT_EQ(cardIds(list), (QStringList{urine->id, liver->id}));
    // The chip switches the list from active to archived results, and its text then counts the
    // archived ones.
    press(list, "archiveChip");
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Arşiv 1"));
    EXPECT_EQ(cardIds(list), QStringList{blood->id});
    EXPECT_EQ(menuEntries(cardOf(list, blood->id), QStringLiteral("Arşivden çıkar")),
              (QStringList{QStringLiteral("Düzenle"), QStringLiteral("Arşivden çıkar")}));
    settle();
    EXPECT_FALSE(blood->isArchived);
    // Restoring does not switch the mode back: the list still shows the archive, which has just
    // lost its only card, so the empty notice and "Arşiv 0" appear.
    EXPECT_TRUE(part(list, "labEmpty"));
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Arşiv 0"));
}

// Changing needs the right to manage appointments and the pet's branch selected; reading and exporting never.
TEST_F(LabFixture, ChangingNeedsTheRightAndThePetsBranch) {
    // Added while the owner is still signed in, so the setup does not depend on the limited rights
    // that are tested below.
    const auto result = lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 1, 9),
                            {measure(QStringLiteral("ALT"), 12, QStringLiteral("U/L"))});
    // The right and the branch vary independently; all four combinations are run, which shows
    // which of the two each control depends on.
    struct Case {
        bool manage;
        bool ownBranch;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "manage " << c.manage << ", own branch " << c.ownBranch);
        // The viewing rights stay the same in every round, so a difference between rounds can come
        // only from the manage right or the branch.
        UserPermissionSet rights{P::appointmentsView, P::appointmentsAllStaff, P::customersView};
        if (c.manage) rights.insert(P::appointmentsManage);
        // The store keeps the users of earlier rounds, so each combination gets its own id, such
        // as "user-1-0" for the right without the branch.
        const QString userId = QStringLiteral("user-%1-%2").arg(c.manage).arg(c.ownBranch);
        accesstest::addUser(store, userId, roles::staff, rights);
        accesstest::signIn(store, userId);
        store.currentBranchId = c.ownBranch ? QStringLiteral("branch-main") : QStringLiteral("branch-2");
        const bool mayChange = c.manage && c.ownBranch;

        ClinicalPage *list = openList();
        // Without permission the add button stays visible but disabled, while the card menu and
        // the detail page's buttons are not there at all. The warning depends on the branch alone,
        // so a missing right gives no warning.
        EXPECT_EQ(part<QPushButton>(list, "vet-lab-add")->isEnabled(), mayChange);
        EXPECT_EQ(part(list, "labMenu") != nullptr, mayChange);
        EXPECT_EQ(part(list, "labBranchWarning") != nullptr, !c.ownBranch);
        ClinicalPage *detail = openDetail(result);
        EXPECT_EQ(part(detail, "veterinary-lab-detail-edit") != nullptr, mayChange);
        EXPECT_EQ(part(detail, "veterinary-lab-detail-delete") != nullptr, mayChange);
        // Checked in all four rounds without a condition: the export is there even without the
        // right and with the other branch selected.
        EXPECT_TRUE(part<ExportMenuButton>(detail, "vet-lab-export"));
        detail->leave();

        // The editor is opened directly, past the buttons tested above, so this shows the form's
        // own state. That state follows the selected branch alone.
        ClinicalPage *editor = openEditor(result);
        EXPECT_EQ(part<QPushButton>(editor, "labSave")->isEnabled(), c.ownBranch);
        EXPECT_EQ(part<QPushButton>(editor, "vet-lab-measurement-add")->isEnabled(), c.ownBranch);
        EXPECT_EQ(rowEdit(editor, 0, "labMeasurementValue")->isEnabled(), c.ownBranch);
        EXPECT_EQ(part(editor, "labBranchWarning") != nullptr, !c.ownBranch);
        EXPECT_TRUE(part<QPushButton>(editor, "labCancel")->isEnabled());
        // Without the branch the date field shows its value and does nothing.
        QTest::mouseClick(part(editor, "labRequestedAt"), Qt::LeftButton);
        settle();
        QWidget *picker = pickertest::openDialog(QStringLiteral("compact-date-picker-dialog"));
        EXPECT_EQ(picker != nullptr, c.ownBranch);
        // The cast of a null picker gives null, so nothing is rejected in the rounds where no
        // dialog opened. Where one did, it must go before the editor is left.
        if (auto *dialog = qobject_cast<QDialog *>(picker)) dialog->reject();
        settle();
        // The editor lies on top of the list, so it is left first. The longer wait lets both
        // finish before the next round signs in another user.
        editor->leave();
        list->leave();
        settle(60);
    }
}

// The warning names both branches; the cards lose their menu but still open the detail page.
TEST_F(LabFixture, AnotherBranchSelectedWarnsAndKeepsTheCardsReadable) {
    const auto result = lab(QStringLiteral("Hemogram"), LocalDateTime(2026, 3, 1, 9));
    // The owner stays signed in with full rights, so what the page withholds here is due to the
    // branch alone.
    store.currentBranchId = QStringLiteral("branch-2");
    ClinicalPage *list = openList();
    auto *warning = part(list, "labBranchWarning");
    ASSERT_TRUE(warning);
    QStringList texts;
    // The warning holds several widgets, so the sentence is searched among all its labels; on
    // failure the collected texts are printed.
    for (auto *label : warning->findChildren<QLabel *>()) texts << label->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Bu hasta Merkez mağazasına bağlı. Şu anda Şube seçili. Mağazalar arası "
                                      "kayıt karışmasını önlemek için yeni tahlil/düzenleme kapatıldı.")))
        << texts.join(QLatin1Char('|')).toStdString();
    QWidget *card = cardOf(list, result->id);
    ASSERT_TRUE(card);
    EXPECT_FALSE(part(card, "labMenu"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, 12));
    ClinicalPage *detail = topPage();
    // The page is identified by its object name. This also shows that the click opened the detail
    // page, since topPage would otherwise return the list.
    ASSERT_EQ(detail->objectName(), QStringLiteral("labDetail"));
    EXPECT_TRUE(part(detail, "patientHeader"));
}

// A new result with its rows: every faulty row is refused on the form before the store is asked, then the store's
// own checks are shown the same way.
TEST_F(LabFixture, TheEditorChecksItsRowsFirstAndShowsTheStoresRefusals) {
    ClinicalPage *list = openList();
    press(list, "vet-lab-add");
    ClinicalPage *editor = topPage();
    ASSERT_EQ(editor->objectName(), QStringLiteral("labEditor"));
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni tahlil"));
    // A new result starts without a result time. The field shows its placeholder and has no clear
    // button, as there is nothing to clear.
    EXPECT_EQ(part<ClinicalPickField>(editor, "labResultAt")->value(), QStringLiteral("Sonuç bekleniyor"));
    EXPECT_FALSE(part(part(editor, "labResultAt"), "pickFieldClear"));
    press(editor, "vet-lab-measurement-add");
    press(editor, "vet-lab-measurement-add");
    ASSERT_EQ(pagetest::shown(editor, "labMeasurementRow").size(), 2);
    // The two name fields must have different parents, which shows that each index leads to a row
    // of its own and filling row 1 cannot overwrite row 0.
    EXPECT_NE(rowEdit(editor, 0, "labMeasurementName")->parentWidget(),
              rowEdit(editor, 1, "labMeasurementName")->parentWidget());

    const QString name = QStringLiteral("ALT");
    // Each entry fills the first row while the second stays blank, so the error can come only from
    // the first. A unit alone already makes a row count as filled and demands a name, and a
    // missing number gets the same message as an unreadable one. Bounds are refused only when the
    // lower exceeds the upper, as with 10 and 5.
    const struct {
        QStringList row;
        QString error;
    } refused[] = {
        {{QString(), QString(), QStringLiteral("U/L")},
         QStringLiteral("Yapılandırılmış sonuçlarda parametre adını girin.")},
        {{name, QStringLiteral("abc"), {}, {}, {}}, QStringLiteral("ALT için geçerli bir sayısal sonuç girin.")},
        {{name, {}, {}, {}, {}}, QStringLiteral("ALT için geçerli bir sayısal sonuç girin.")},
        {{name, QStringLiteral("1.234,5"), {}, {}, {}}, QStringLiteral("ALT için geçerli bir sayısal sonuç girin.")},
        {{name, QStringLiteral("5"), {}, QStringLiteral("x"), {}},
         QStringLiteral("ALT için alt referans değeri geçersiz.")},
        {{name, QStringLiteral("5"), {}, {}, QStringLiteral("1,2,3")},
         QStringLiteral("ALT için üst referans değeri geçersiz.")},
        {{name, QStringLiteral("5"), {}, QStringLiteral("10"), QStringLiteral("5")},
         QStringLiteral("ALT için alt referans üst referanstan büyük olamaz.")},
    };
    // The test name is still empty: the row's text comes first.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.error.toStdString());
        fillRow(editor, 0, c.row);
        press(editor, "labSave");
        EXPECT_EQ(text(editor, "labError"), c.error);
        // A refused save leaves nothing behind in the store, not even a result without its faulty
        // row.
        EXPECT_TRUE(store.veterinaryLabResults.empty());
    }
    // Equal bounds of 5 and 5 are a valid range. That the message now concerns the test name shows
    // that the row has passed its checks.
    fillRow(editor, 0, {name, QStringLiteral("12,5"), QStringLiteral("U/L"), QStringLiteral("5"), QStringLiteral("5")});
    press(editor, "labSave");
    EXPECT_EQ(text(editor, "labError"), QStringLiteral("Tahlil / test adını girin."));
    part<QLineEdit>(editor, "labTestName")->setText(QStringLiteral("Biyokimya"));
    // Duplicates are found with case and outer blanks ignored in both name and unit: "alt " with
    // "u/l" collides with "ALT" with "U/L". The message uses the later row's name as typed,
    // without its blank.
    fillRow(editor, 1, {QStringLiteral("alt "), QStringLiteral("3"), QStringLiteral("u/l"), {}, {}});
    press(editor, "labSave");
    EXPECT_EQ(text(editor, "labError"), QStringLiteral("alt parametresi aynı birimle birden fazla kez eklenemez."));
    EXPECT_EQ(part<QLineEdit>(editor, "labTestName")->text(), QStringLiteral("Biyokimya")) << "typed texts stay";

    // A blank row is left out; "12.5" and "12,5" are the same number. The result time is picked and cleared again.
    fillRow(editor, 1, {});
    // The third row is filled while the second is blank, so the saved result shows that the gap
    // closes: GLU, from form row 2, becomes measurement 1.
    press(editor, "vet-lab-measurement-add");
    fillRow(editor, 2, {QStringLiteral("GLU"), QStringLiteral("12.5"), {}, {}, {}});
    // Applying the date dialog runs on into the time picker, which the fixture has fixed at 10:30,
    // so the field holds both parts.
    QTest::mouseClick(part(editor, "labResultAt"), Qt::LeftButton);
    answer("compact-date-picker-dialog", "compact-date-picker-apply");
    EXPECT_EQ(part<ClinicalPickField>(editor, "labResultAt")->value(), QStringLiteral("07.03.2026 10:30"));
    press(part(editor, "labResultAt"), "pickFieldClear");
    EXPECT_EQ(part<ClinicalPickField>(editor, "labResultAt")->value(), QStringLiteral("Sonuç bekleniyor"));
    press(editor, "labSave");
    ASSERT_EQ(store.veterinaryLabResults.size(), 1u);
    const auto saved = store.veterinaryLabResults.front();
    ASSERT_EQ(saved->measurements.size(), 2u);
    EXPECT_EQ(saved->measurements[0].value, 12.5);
    EXPECT_EQ(saved->measurements[0].referenceMin, 5.0);
    EXPECT_EQ(saved->measurements[0].referenceMax, 5.0);
    EXPECT_EQ(saved->measurements[1].value, 12.5);
    // An empty reference field is stored as no bound and not as 0, which would be a real limit.
    EXPECT_EQ(saved->measurements[1].referenceMin, std::nullopt);
    // Each saved row gets an id of its own.
    EXPECT_NE(saved->measurements[0].id, saved->measurements[1].id);
    EXPECT_EQ(saved->resultAt, std::nullopt);
    EXPECT_EQ(topPage(), list) << "a saved form closes";

    // A new result with only its test name saves with no measurement.
    press(list, "vet-lab-add");
    // The first editor has closed, so the pointer is fetched again; the old page must not be used
    // any more.
    editor = topPage();
    part<QLineEdit>(editor, "labTestName")->setText(QStringLiteral("Hemogram"));
    press(editor, "labSave");
    ASSERT_EQ(store.veterinaryLabResults.size(), 2u);
    EXPECT_TRUE(store.veterinaryLabResults.back()->measurements.empty());
    EXPECT_EQ(topPage(), list);
}

// Forty rows at most, empty ones counted; removing one clears the text and makes room again.
TEST_F(LabFixture, TheEditorTakesFortyRows) {
    ClinicalPage *editor = openEditor(nullptr);
    for (int i = 0; i < 40; ++i) press(editor, "vet-lab-measurement-add");
    EXPECT_EQ(pagetest::shown(editor, "labMeasurementRow").size(), 40);
    // Reaching the limit is no error. Only the press for the forty-first row is refused, and it
    // leaves the forty rows as they are.
    EXPECT_FALSE(part(editor, "labError")) << "no error shown";
    press(editor, "vet-lab-measurement-add");
    EXPECT_EQ(pagetest::shown(editor, "labMeasurementRow").size(), 40);
    EXPECT_EQ(text(editor, "labError"),
              QStringLiteral("Bir tahlil kaydına en fazla 40 yapılandırılmış sonuç eklenebilir."));
    // The removed row was never filled, so this also shows that blank rows count towards the
    // limit: taking one away brings the count to 39, and the next press is accepted.
    press(pagetest::shown(editor, "labMeasurementRow").front(), "labMeasurementRemove");
    EXPECT_FALSE(part(editor, "labError")) << "no error shown";
    press(editor, "vet-lab-measurement-add");
    EXPECT_EQ(pagetest::shown(editor, "labMeasurementRow").size(), 40);
}

// The form shows three decimals at most; saving must not round a stored number whose text nobody touched.
TEST_F(LabFixture, AnEditKeepsTheStoredNumbersOfUntouchedFields) {
    // 0.45678 is shown as "0,457" and 0.12345 as "0,123". Reading those texts back on save would
    // store the rounded numbers, so an untouched field has to keep its original value.
    const auto result = lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 1, 9),
                            {measure(QStringLiteral("ALT"), 0.45678, QStringLiteral("U/L"), 0.12345, 10.5),
                             measure(QStringLiteral("AST"), 7.25, QStringLiteral("U/L"), 3, 10.5)});
    const QString altId = result->measurements[0].id;
    const QString astId = result->measurements[1].id;
    ClinicalPage *editor = openEditor(result);
    EXPECT_EQ(editor->title(), QStringLiteral("Tahlili düzenle"));
    EXPECT_EQ(rowEdit(editor, 0, "labMeasurementValue")->text(), QStringLiteral("0,457"));
    EXPECT_EQ(rowEdit(editor, 0, "labMeasurementMin")->text(), QStringLiteral("0,123"));
    EXPECT_EQ(rowEdit(editor, 1, "labMeasurementValue")->text(), QStringLiteral("7,25"));
    EXPECT_EQ(rowEdit(editor, 1, "labMeasurementMax")->text(), QStringLiteral("10,5"));

    // Only the AST value and the notes are changed. The save must take the 8 as typed and leave
    // all other numbers alone.
    rowEdit(editor, 1, "labMeasurementValue")->setText(QStringLiteral("8"));
    part<QPlainTextEdit>(editor, "labNotes")->setPlainText(QStringLiteral("Kontrol"));
    press(editor, "labSave");
    ASSERT_EQ(result->measurements.size(), 2u);
    EXPECT_EQ(result->measurements[0].value, 0.45678);
    EXPECT_EQ(result->measurements[0].referenceMin, 0.12345);
    EXPECT_EQ(result->measurements[1].value, 8.0);
    EXPECT_EQ(result->measurements[1].referenceMin, 3.0);
    // The ids survive the save, so an edit changes the existing measurements instead of replacing
    // them with new ones.
    EXPECT_EQ(result->measurements[0].id, altId);
    EXPECT_EQ(result->measurements[1].id, astId);
    EXPECT_EQ(result->notes, QStringLiteral("Kontrol"));

    // A changed value is taken as typed while its untouched bounds stay exact.
    editor = openEditor(result);
    rowEdit(editor, 0, "labMeasurementValue")->setText(QStringLiteral("0,5"));
    press(editor, "labSave");
    EXPECT_EQ(result->measurements[0].value, 0.5);
    EXPECT_EQ(result->measurements[0].referenceMin, 0.12345);
    EXPECT_EQ(result->measurements[0].referenceMax, 10.5);
}

// Archiving asks and closes the page; restoring asks nothing, stays and offers the edit again.
TEST_F(LabFixture, TheDetailPageArchivesAfterAskingAndRestoresAtOnce) {
    const auto result = lab(QStringLiteral("Hemogram"), LocalDateTime(2026, 3, 1, 9));
    ClinicalPage *detail = openDetail(result);
    EXPECT_EQ(detail->title(), QStringLiteral("Tahlil detayı"));
    // Without measurements the structured section and the trend are left out altogether, while the
    // supplemental grid and the attachments remain.
    EXPECT_FALSE(part(detail, "vet-lab-structured-results"));
    EXPECT_FALSE(part(detail, "vet-lab-trends"));
    EXPECT_TRUE(part(detail, "vet-lab-supplemental-grid"));
    EXPECT_TRUE(part(detail, "labAttachments"));
    press(detail, "veterinary-lab-detail-delete");
    answer("archiveLabDialog", "confirmNo");
    EXPECT_FALSE(result->isArchived);
    EXPECT_EQ(topPage(), detail);
    press(detail, "veterinary-lab-detail-delete");
    answer("archiveLabDialog", "confirmYes");
    EXPECT_TRUE(result->isArchived);
    // Confirming closes the page, and as it was opened directly over the window no page is left.
    EXPECT_TRUE(openClinicalPages().isEmpty());

    detail = openDetail(result);
    EXPECT_FALSE(part(detail, "veterinary-lab-detail-edit"));
    // The pointer is kept to compare it after the restore: the page rebuilds its content, but the
    // attachments section has to remain the same widget.
    QWidget *attachments = part(detail, "labAttachments");
    // The same button serves both ways; on an archived result it restores, so no dialog may be
    // open after the press.
    press(detail, "veterinary-lab-detail-delete");
    EXPECT_EQ(pickertest::openDialog(QStringLiteral("archiveLabDialog")), nullptr);
    EXPECT_FALSE(result->isArchived);
    EXPECT_EQ(topPage(), detail);
    EXPECT_TRUE(part(detail, "veterinary-lab-detail-edit"));
    EXPECT_EQ(part(detail, "labAttachments"), attachments) << "the files' section outlives the rebuild";

    // The edit opens the editor of this result; a saved change shows at once.
    press(detail, "veterinary-lab-detail-edit");
    ClinicalPage *editor = topPage();
    ASSERT_EQ(editor->objectName(), QStringLiteral("labEditor"));
    part<QLineEdit>(editor, "labLaboratory")->setText(QStringLiteral("Vetlab"));
    press(editor, "labSave");
    EXPECT_EQ(topPage(), detail);
    // The labels are read anew after the save, because the grid's earlier widgets may have been
    // replaced by the rebuild.
    QStringList values;
    for (auto *label : part(detail, "vet-lab-detail-grid")->findChildren<QLabel *>()) values << label->text();
    EXPECT_TRUE(values.contains(QStringLiteral("Vetlab")));
}

// The result time never says a result is awaited beside "Durum: Sonuçlandı": a result given by its text or its
// measurements without a time reads "Belirtilmedi", on the page and in its print.
TEST_F(LabFixture, TheResultTimeAgreesWithTheStatus) {
    const LocalDateTime at(2026, 3, 1, 9);
    struct Case {
        const char *name;
        LabResultForm form;
        QString time;
        QString status;
    };
    // One case for each way a result can be completed, plus the waiting one. A result time alone
    // is enough for "Sonuçlandı", and it is the only case in which a date is shown.
    const Case cases[] = {
        {"waiting", {.testName = QStringLiteral("Bekleyen"), .requestedAt = at}, "Sonuç bekleniyor", "Sonuç bekliyor"},
        {"text",
         {.testName = QStringLiteral("Metin"), .requestedAt = at, .resultText = QStringLiteral("Normal")},
         "Belirtilmedi",
         "Sonuçlandı"},
        {"measured",
         {.testName = QStringLiteral("Ölçülen"), .requestedAt = at, .measurements = {measure("ALT", 40, "U/L")}},
         "Belirtilmedi",
         "Sonuçlandı"},
        {"timed",
         {.testName = QStringLiteral("Zamanlı"), .requestedAt = at, .resultAt = LocalDateTime(2026, 3, 2, 14, 5)},
         "02.03.2026 14:05",
         "Sonuçlandı"},
    };
    for (const Case &c : cases) {
        const auto result = lab(c.form);
        ClinicalPage *detail = openDetail(result);
        QHash<QString, QString> facts;
        // The blocks are nested, so label and value are paired only when both are direct children
        // of the same widget. A search through all levels would let an outer container join its
        // first label to its first value a second time.
        for (QWidget *block : part(detail, "vet-lab-detail-grid")->findChildren<QWidget *>()) {
            auto *label = block->findChild<QLabel *>(QStringLiteral("detailLabel"), Qt::FindDirectChildrenOnly);
            auto *value = block->findChild<QLabel *>(QStringLiteral("detailValue"), Qt::FindDirectChildrenOnly);
            if (label && value) facts.insert(label->text(), value->text());
        }
        // QHash::value gives an empty string for a missing key, so a fact that is not on the page
        // fails here too.
        EXPECT_EQ(facts.value(QStringLiteral("Sonuç tarihi")), c.time) << c.name;
        EXPECT_EQ(facts.value(QStringLiteral("Durum")), c.status) << c.name;
        const ExportDocumentData printed = veterinaryLabResultDocument(*result, *owner, pet, store, nullptr);
        // Stays empty when the print has no such field, and the comparison below then fails.
        QString printedTime;
        for (const ExportField &field : printed.summary)
            if (field.label == QStringLiteral("Sonuç tarihi")) printedTime = field.value;
        EXPECT_EQ(printedTime, c.time) << c.name;
        detail->leave();
        settle();
    }
}

// Each line: the reference range and the flag, the value, and the change from the previous comparable result.
TEST_F(LabFixture, StructuredResultsShowRangeFlagAndComparison) {
    // The earlier result holds only ALT and GLU, so just these two lines can get a comparison.
    lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 1, 9),
        {measure(QStringLiteral("ALT"), 12, QStringLiteral("U/L")),
         measure(QStringLiteral("GLU"), 5, QStringLiteral("mmol/L"))});
    // Both bounds belong to the range: ALT at 10 and PLT at 3, each with the range 3 to 10, are
    // inside, while 2 is low and 11 is high. The change is the new value minus the previous one,
    // 10 - 12 = -2, and an unchanged value reads "+0". Numbers are shown with at most three
    // decimals, so 9.4567 becomes "9,457". A null comparison means that the line has none.
    const struct {
        Measurement m;
        const char *reference;
        const char *value;
        const char *comparison;
    } cases[] = {
        {measure(QStringLiteral("ALT"), 10, QStringLiteral("U/L"), 3, 10), "3 – 10 U/L • Referans içinde", "10 U/L",
         "Önceki 12 U/L • Değişim -2 U/L"},
        {measure(QStringLiteral("GLU"), 5, QStringLiteral("mmol/L"), 3), "≥ 3 mmol/L • Referans içinde", "5 mmol/L",
         "Önceki 5 mmol/L • Değişim +0 mmol/L"},
        {measure(QStringLiteral("WBC"), 2, {}, 3, 10), "3 – 10 • Düşük", "2", nullptr},
        {measure(QStringLiteral("RBC"), 12, {}, std::nullopt, 10), "≤ 10 • Yüksek", "12", nullptr},
        {measure(QStringLiteral("HCT"), 11, QStringLiteral("%"), 3, 10), "3 – 10 % • Yüksek", "11 %", nullptr},
        {measure(QStringLiteral("PLT"), 3, {}, 3, 10), "3 – 10 • Referans içinde", "3", nullptr},
        {measure(QStringLiteral("Ca"), 9.4567, QStringLiteral("mg/dL")), "Referans yok • Referans yok", "9,457 mg/dL",
         nullptr},
    };
    std::vector<Measurement> ms;
    for (const auto &c : cases) ms.push_back(c.m);
    // The test name differs from the earlier one only in case, so the comparison has to ignore
    // case to find it.
    const auto result = lab(QStringLiteral("biyokimya"), LocalDateTime(2026, 3, 5, 11), ms);
    ClinicalPage *detail = openDetail(result);
    QWidget *section = part(detail, "vet-lab-structured-results");
    ASSERT_TRUE(section);
    EXPECT_EQ(text(section, "labStructuredHeading"), QStringLiteral("Yapılandırılmış sonuçlar (7)"));
    EXPECT_EQ(text(section, "labPreviousResult"), QStringLiteral("Önceki sonuç: 01.03.2026 09:00"));
    const auto lines = pagetest::shown(section, "labMeasurementLine");
    // The lines are matched to the cases by index, so the counts must agree before the loop runs.
    ASSERT_EQ(lines.size(), int(std::size(cases)));
    for (int i = 0; i < lines.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.m.name.toStdString());
        EXPECT_EQ(text(lines[i], "labMeasurementReference"), QString::fromUtf8(c.reference));
        EXPECT_EQ(text(lines[i], "labMeasurementValue"), QString::fromUtf8(c.value));
        EXPECT_EQ(text(lines[i], "labMeasurementComparison"),
                  c.comparison ? QString::fromUtf8(c.comparison) : QStringLiteral("<none>"));
    }
    detail->leave();
    settle();
    // The first result has a later one with the same parameters, but the comparison only looks
    // back in time, so it finds nothing.
    const auto first = store.veterinaryLabResults.front();
    detail = openDetail(first);
    EXPECT_EQ(text(detail, "labPreviousResult"), QStringLiteral("Karşılaştırılabilir önceki sonuç yok"));
}

// The trend of one parameter: the same pet, test name (case and blanks aside), name and unit, active results only.
TEST_F(LabFixture, TheTrendFollowsOneParameterOfTheSameTest) {
    // Gives a list with a single ALT measurement; only the value and, where a case needs it, the
    // unit vary.
    const auto alt = [](double value, const char *unit = "U/L") {
        return std::vector<Measurement>{measure(QStringLiteral("ALT"), value, QString::fromUtf8(unit))};
    };
    struct Shown {
        QString count, latest, change, range, first, last;
        std::vector<double> values;
        bool insufficient;
    };
    // The results are made by a function and not beforehand, so they are added only after the loop
    // has cleared the store and no case sees the points of another.
    const struct {
        const char *name;
        std::function<std::shared_ptr<VeterinaryLabResult>()> make;
        Shown shown;
    } cases[] = {
        {"case and a trailing blank in the test name",
         [&] {
             lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 1, 9), alt(12));
             // Without a result time it stands at its request time.
             return lab({.testName = QStringLiteral("biyokimya "),
                         .requestedAt = LocalDateTime(2026, 3, 5, 9),
                         .measurements = alt(10)});
         },
         {"2 sonuç", "Son: 10 U/L", "Değişim -2 U/L", "10 U/L – 12 U/L", "01.03.2026", "05.03.2026", {12, 10}, false}},
        {"another unit, another test, an archived result",
         [&] {
             // Three results that must each stay out of the trend, for the unit, the test name and
             // the archive. Their values 40, 41 and 42 differ from the expected ones, so a wrongly
             // included one shows in the count, the range and the points.
             lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 2, 1, 9), alt(40, "IU/L"));
             lab(QStringLiteral("Hemogram"), LocalDateTime(2026, 2, 2, 9), alt(41));
             setVeterinaryLabResultArchived(
                 store, *lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 2, 3, 9), alt(42)), true);
             lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 1, 9), alt(12));
             return lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 5, 9), alt(10));
         },
         {"2 sonuç", "Son: 10 U/L", "Değişim -2 U/L", "10 U/L – 12 U/L", "01.03.2026", "05.03.2026", {12, 10}, false}},
        {"one point",
         [&] { return lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 5, 9), alt(10)); },
         {"1 sonuç", "Son: 10 U/L", "<none>", "<none>", "<none>", "<none>", {}, true}},
        {"the shown result archived and alone",
         [&] {
             // Even the result whose page is open gives no point once it is archived. The card
             // still names the parameter, but it shows 0 results and the notice that there are too
             // few.
             const auto r = lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 5, 9), alt(10));
             setVeterinaryLabResultArchived(store, *r, true);
             return r;
         },
         {"0 sonuç", "<none>", "<none>", "<none>", "<none>", "<none>", {}, true}},
        {"equal values",
         [&] {
             lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 1, 9), alt(10));
             return lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 5, 9), alt(10));
         },
         {"2 sonuç", "Son: 10 U/L", "Değişim +0 U/L", "10 U/L – 10 U/L", "01.03.2026", "05.03.2026", {10, 10}, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store.veterinaryLabResults.clear();
        const auto shown = c.make();
        ClinicalPage *detail = openDetail(shown);
        QWidget *card = part(detail, "vet-lab-trends");
        ASSERT_TRUE(card);
        EXPECT_FALSE(part(card, "vet-lab-trend-parameter")) << "one measurement, no choice";
        EXPECT_EQ(text(card, "labTrendParameter"), QStringLiteral("ALT • U/L"));
        EXPECT_EQ(text(card, "labTrendCount"), c.shown.count);
        EXPECT_EQ(text(card, "labTrendLatest"), c.shown.latest);
        EXPECT_EQ(text(card, "labTrendChange"), c.shown.change);
        EXPECT_EQ(text(card, "labTrendRange"), c.shown.range);
        EXPECT_EQ(text(card, "labTrendFirst"), c.shown.first);
        EXPECT_EQ(text(card, "labTrendLast"), c.shown.last);
        EXPECT_EQ(part(card, "vet-lab-trend-insufficient") != nullptr, c.shown.insufficient);
        // Stays empty when the card has no chart, which is what the cases with fewer than two
        // points expect.
        std::vector<double> values;
        if (auto *chart = part<TrendChart>(card, "vet-lab-trend-chart"))
            for (const auto &p : chart->points()) values.push_back(p.value);
        EXPECT_EQ(values, c.shown.values);
        detail->leave();
        settle();
    }
}

// Results of the same time keep the order of their ids and take the two edges; a flat line runs mid-height.
TEST_F(LabFixture, TheTrendOrdersEqualTimesByIdAndDrawsEqualValuesFlat) {
    const LocalDateTime at(2026, 3, 5, 9);
    const auto a = lab(QStringLiteral("Biyokimya"), at, {measure(QStringLiteral("ALT"), 12, QStringLiteral("U/L"))});
    const auto b = lab(QStringLiteral("Biyokimya"), at, {measure(QStringLiteral("ALT"), 12, QStringLiteral("U/L"))});
    // Ids by plain text order, whatever the order of adding.
    a->id = QStringLiteral("vet-lab-b");
    // The ids run against the order of adding: the result added second gets the smaller one.
    // Sorting by id therefore puts its 12 before the 14, while the order of adding would give 14
    // first.
    b->id = QStringLiteral("vet-lab-a");
    // Two equal values could not show which point comes first, so one is changed directly, before
    // the page opens.
    a->measurements[0].value = 14;
    ClinicalPage *detail = openDetail(a);
    auto *chart = part<TrendChart>(detail, "vet-lab-trend-chart");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->points().size(), 2u);
    EXPECT_EQ(chart->points()[0].value, 12.0) << "vet-lab-a first";
    EXPECT_EQ(chart->points()[1].value, 14.0);
    // Equal times leave no time span to spread the points over, so they go to the two edges: x is
    // 5 and 300 - 5 = 295.
    const auto geometry = trendGeometry(chart->points(), 300, 86);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->points[0].x(), 5.0);
    EXPECT_EQ(geometry->points[1].x(), 295.0);
    // Equal values leave no value range to scale by, so both points lie at half the height, 86 / 2
    // = 43.
    const auto flat = trendGeometry({{at, 10}, {at.addDays(1), 10}}, 300, 86);
    ASSERT_TRUE(flat);
    EXPECT_DOUBLE_EQ(flat->points[0].y(), 43.0);
    EXPECT_DOUBLE_EQ(flat->points[1].y(), 43.0);
}

// With several measurements a drop-down chooses the parameter; the choice survives the page's rebuilds and falls
// back to the first one when the result no longer has it.
TEST_F(LabFixture, TheTrendParameterIsChosenAndKept) {
    // Glukoz has no unit, so its entry and its texts must do without one: "Glukoz" and not an
    // empty pair of brackets, and "+20" for the step from 90 to 110.
    lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 1, 9),
        {measure(QStringLiteral("ALT"), 12, QStringLiteral("U/L")), measure(QStringLiteral("Glukoz"), 90)});
    const auto result =
        lab(QStringLiteral("Biyokimya"), LocalDateTime(2026, 3, 5, 9),
            {measure(QStringLiteral("ALT"), 10, QStringLiteral("U/L")), measure(QStringLiteral("Glukoz"), 110)});
    ClinicalPage *detail = openDetail(result);
    auto *choice = part<QComboBox>(detail, "vet-lab-trend-parameter");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->count(), 2);
    EXPECT_EQ(choice->itemText(0), QStringLiteral("ALT (U/L)"));
    EXPECT_EQ(choice->itemText(1), QStringLiteral("Glukoz"));
    EXPECT_EQ(text(detail, "labTrendLatest"), QStringLiteral("Son: 10 U/L"));
    choice->setCurrentIndex(1);
    // QComboBox emits activated only when the user chooses an entry, not on setCurrentIndex, so
    // the test sends the signal itself.
    Q_EMIT choice->activated(1);
    settle();
    EXPECT_EQ(text(detail, "labTrendParameter"), QStringLiteral("Glukoz"));
    EXPECT_EQ(text(detail, "labTrendChange"), QStringLiteral("Değişim +20"));
    // A store change rebuilds the page; the choice stays.
    ASSERT_EQ(setVeterinaryLabResultArchived(store, *store.veterinaryLabResults.front(), true), std::nullopt);
    settle();
    EXPECT_EQ(text(detail, "labTrendParameter"), QStringLiteral("Glukoz"));
    EXPECT_EQ(text(detail, "labTrendCount"), QStringLiteral("1 sonuç"));
    // Glukoz is removed straight from the shared result. No store function is involved that could
    // trigger a rebuild, so the page is rebuilt by hand, and the kept choice no longer matches a
    // measurement.
    result->measurements.pop_back();
    detail->rebuild();
    settle();
    EXPECT_EQ(text(detail, "labTrendParameter"), QStringLiteral("ALT • U/L"));
}

// Pictures of the list, the editor, the detail page and the trend at two widths, only when asked for
// (VORLA_SHOT_DIR names the folder).
TEST_F(LabFixture, ThePagesAtTwoWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // An unset variable reads as empty, so an ordinary run is skipped here before a folder is
    // made.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    // A scope object: the look it sets up holds until the test ends, so it has to exist before the
    // first page is opened.
    pickertest::ThemeScope look;
    // An earlier result of the same test, so the detail page has a comparison and the trend has
    // two points to draw.
    lab({.staffId = QStringLiteral("staff-vet"),
         .testName = QStringLiteral("Biyokimya paneli"),
         .requestedAt = LocalDateTime(2026, 2, 10, 9, 30),
         .resultAt = LocalDateTime(2026, 2, 10, 15, 0),
         .sampleType = QStringLiteral("Kan (serum)"),
         .laboratoryName = QStringLiteral("Vetlab Tanı Merkezi"),
         .measurements = {measure(QStringLiteral("ALT"), 64, QStringLiteral("U/L"), 10, 100),
                          measure(QStringLiteral("Kreatinin"), 1.9, QStringLiteral("mg/dL"), 0.8, 1.8)}});
    // The four measurements bring up each kind of flag: ALT 48 within 10 to 100, Kreatinin 2.15
    // above 1.8, Glukoz 62 below 70, and Albumin without a reference.
    const auto result =
        lab({.staffId = QStringLiteral("staff-vet"),
             .testName = QStringLiteral("Biyokimya paneli"),
             .requestedAt = LocalDateTime(2026, 3, 5, 9, 15),
             .resultAt = LocalDateTime(2026, 3, 5, 16, 40),
             .sampleType = QStringLiteral("Kan (serum)"),
             .laboratoryName = QStringLiteral("Vetlab Tanı Merkezi"),
             .resultText = QStringLiteral("Karaciğer enzimleri referans aralığında; kreatinin hafif yüksek."),
             .referenceText = QStringLiteral("Laboratuvarın kedi referans aralıkları kullanıldı."),
             .interpretation = QStringLiteral("Böbrek fonksiyonu için iki hafta sonra kontrol önerilir."),
             .notes = QStringLiteral("Açlık kanı."),
             .measurements = {measure(QStringLiteral("ALT"), 48, QStringLiteral("U/L"), 10, 100),
                              measure(QStringLiteral("Kreatinin"), 2.15, QStringLiteral("mg/dL"), 0.8, 1.8),
                              measure(QStringLiteral("Glukoz"), 62, QStringLiteral("mg/dL"), 70, 150),
                              measure(QStringLiteral("Albumin"), 3.1, QStringLiteral("g/dL"))}});
    // Has neither a result nor a result time, so the list also shows a waiting card.
    lab({.testName = QStringLiteral("İdrar tahlili"), .requestedAt = LocalDateTime(2026, 3, 6, 11, 0)});

    const auto shoot = [&](const char *name, const std::function<void()> &open) {
        shootPage(window, folder, QLatin1String(name), open, {800, 1100, 1400});
    };
    // The helpers return the page, but shootPage takes a function without a result, hence the
    // lambdas around them.
    shoot("lab_results", [&] { openList(); });
    shoot("lab_editor", [&] { openEditor(result); });
    shoot("lab_detail", [&] { openDetail(result); });
    shoot("lab_trend", [&] {
        ClinicalPage *detail = openDetail(result);
        // The page needs time to lay itself out first; scrolling before that would work with
        // positions that are not final yet.
        settle(80);
        if (QWidget *trend = part(detail, "vet-lab-trends"))
            if (auto *scroll = detail->findChild<QScrollArea *>()) scroll->ensureWidgetVisible(trend, 0, 40);
    });
}
