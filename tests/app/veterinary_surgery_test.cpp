// A pet's surgeries: the list's queues, planning and performing one with its used items (branch stock and the
// surgery's ticket), the detail page, and who may change them.

#include "core/records/veterinary_surgery.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_surgeries.h"
#include "kit/page_kit.h"
#include "modules/veterinary_surgery/veterinary_surgery_area.h"
#include "modules/veterinary_surgery/veterinary_surgery_items.h"
#include "modules/veterinary_surgery/veterinary_surgery_monitoring.h"
#include "modules/veterinary_surgery/veterinary_surgery_page.h"
#include "modules/veterinary_surgery/veterinary_surgery_recovery.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/area_registry.h"
#include "shared/barcode_scanner_dialog.h"
#include "shared/clinical_page.h"
#include "shared/export_menu_button.h"
#include "shared/export_service.h"
#include "support/test_environment.h"

// This stands outside the unnamed namespace because gtest finds PrintTo by argument-dependent
// lookup in QString's own namespace, the global one. Inside the unnamed namespace it would not be
// found, and failed comparisons would fall back to gtest's generic printing instead of the quoted
// text.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace clinicaltest;

// setText emits textChanged but not textEdited, so a field whose logic hangs on textEdited would
// not react to this helper. The ASSERT inside returns from the helper alone: a missing field is
// reported by name and the calling test goes on.
void type(QWidget *root, const char *name, const QString &text) {
    auto *edit = part<QLineEdit>(root, name);
    ASSERT_TRUE(edit) << name;
    edit->setText(text);
}

// The index is set first and activated is emitted by hand afterwards, because setCurrentIndex
// emits only the change signals and activated is reserved for a user's choice. A handler that
// reads the current index therefore already sees the new one.
void choose(QWidget *root, const char *name, const QString &label) {
    auto *box = part<QComboBox>(root, name);
    ASSERT_TRUE(box) << name;
    // findText matches the whole label, case included, and gives -1 when nothing matches. The
    // check below stops there, since setting -1 would clear the box instead of choosing an entry.
    const int index = box->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    settle();
}

// Polls the top-level windows up to twenty times, settling after each fruitless look, because the
// scanner may become visible only some time after the button press. It gives nullptr when no
// scanner appears, so the caller must check the result before feeding it a barcode.
BarcodeScannerDialog *scanner() {
    for (int i = 0; i < 20; ++i) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<BarcodeScannerDialog *>(w); dialog && dialog->isVisible()) return dialog;
        settle(20);
    }
    return nullptr;
}

// Looks only among the window's direct children, so a label of the same name deeper inside a page
// is not taken for the snack bar. A hidden or missing bar gives an empty text, which means an
// expected message must still be on screen when this is called.
QString snackOn(QWidget *page) {
    auto *snack = page->window()->findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    return snack && snack->isVisible() ? snack->text() : QString();
}

// Collects the record ids in the order in which the shown cards are found. Callers that care only
// about which cards are there have to sort both sides before comparing.
QStringList cardIds(ClinicalPage *page) {
    QStringList ids;
    for (QWidget *card : pagetest::shown(page, "surgeryCard")) ids << card->property("recordId").toString();
    return ids;
}

// The clinic on 07.03.2026: Ayşe's dog Karamel in the main branch, two vets, a suture on stock.
struct SurgeryFixture : ::testing::Test {
    // The declaration order matters: members are destroyed in reverse, so the window and the
    // widgets it owns go before the areas and the store, and the test environment goes last.
    // Moving the window above the store would leave its widgets alive after the data behind them.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> owner;
    CustomerLinkedProfile pet;
    std::shared_ptr<StockItem> suture;
    std::vector<std::shared_ptr<SalesTicket>> ticketsShown;

    // Builds the starting state that the tests' numbers rest on: ten sutures at 40 TL with the VAT
    // included, one customer and one pet. The front() calls below rely on the suture and the pet
    // being the first entries of their lists.
    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        accesstest::addBranch(store, QStringLiteral("branch-2"))->name = QStringLiteral("Şube");
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::defaultPermissionsForRole(roles::owner));
        accesstest::signIn(store, QStringLiteral("owner"));
        auto vet = accesstest::addStaff(store, QStringLiteral("staff-vet"), {QStringLiteral("branch-main")});
        vet->name = QStringLiteral("Dr. Deniz");
        vet->title = QStringLiteral("Veteriner hekim");
        auto nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {QStringLiteral("branch-main")});
        nurse->name = QStringLiteral("Ece Tekniker");
        StockItemForm stock{.name = QStringLiteral("Sütür 3/0"),
                            .barcode = QStringLiteral("8690001112223"),
                            .quantity = 10,
                            .salePrice = 40,
                            .saleTaxSpec = TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable)};
        // The store's functions answer with an optional refusal text, so nullopt means that the
        // change was made. The same convention is used for adding and archiving surgeries further
        // down.
        EXPECT_EQ(addStockItem(store, stock), std::nullopt);
        suture = store.stockItems.front();
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Köpek")}},
                                 QStringLiteral("Karamel"), {});
        pet = owner->linkedProfiles.front();
        registerVeterinarySurgeryArea(areas);
        // Replaces the navigation to a ticket with a recorder. A test can then check which ticket
        // object was asked for without a sales page opening over the one under test.
        areas.actions.showSalesTicket = [this](QWidget *, std::shared_ptr<SalesTicket> t, AppStore &) {
            ticketsShown.push_back(t);
        };
        // The hook replaces the time dialog and ignores the time it is offered, so a time picked
        // in a test is 10:30 unless the test installs another function. It is set through a free
        // function and outlives the fixture, which is why TearDown clears it.
        setTimeOfDayPickerForTesting([](QTime) { return QTime(10, 30); });
        window.resize(1280, 860);
        window.show();
        settle();
    }
    void TearDown() override {
        setTimeOfDayPickerForTesting({});
        // Several rounds are made because closing one dialog can bring up or uncover another, and
        // settling lets each close take effect. gtest runs TearDown even when a fatal assertion
        // ended the test early, so a dialog left open there does not reach the next test.
        for (int round = 0; round < 6; ++round) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
            settle(10);
        }
    }

    PatientContext patient() { return {store, areas, owner, pet}; }
    // The task is a local that is gone on return, yet the page stays open; the tests depend on
    // that and work with the page pointer alone. Callers may cast the result to
    // VeterinarySurgeryPage, because that is what is created here.
    ClinicalPage *openList() {
        auto task = openClinicalPage(&window, new VeterinarySurgeryPage(patient()));
        return topPage();
    }
    // Adds a surgery through the store's own function, so the record passes the same checks as one
    // saved from the editor. The dates follow the state: planned for 2 March 09:00, performed at
    // 11:00 when completed, and discharged on 3 March at 10:00 when the recovery says so. The new
    // record is taken from the back of the list, where additions land.
    std::shared_ptr<VeterinarySurgeryRecord> surgery(const QString &name, VeterinarySurgeryStatus status,
                                                     VeterinarySurgeryRecoveryStatus recovery = {},
                                                     bool archived = false) {
        SurgeryForm form{.operationName = name, .scheduledAt = LocalDateTime(2026, 3, 2, 9, 0), .status = status};
        if (status == VeterinarySurgeryStatus::completed) form.performedAt = LocalDateTime(2026, 3, 2, 11, 0);
        form.recoveryStatus = recovery;
        if (recovery == VeterinarySurgeryRecoveryStatus::discharged)
            form.recoveryDischargedAt = LocalDateTime(2026, 3, 3, 10, 0);
        EXPECT_EQ(addVeterinarySurgeryRecord(store, *owner, pet, form), std::nullopt) << name.toStdString();
        auto record = store.veterinarySurgeryRecords.back();
        // Archiving is a second step on the stored record, not a value of the form. It suits
        // completed or cancelled surgeries; the store refuses it for a planned one, which would
        // fail the expectation here.
        if (archived) {
            EXPECT_EQ(setVeterinarySurgeryArchived(store, *record, true), std::nullopt);
        }
        return record;
    }
    // Sutures taken from the branch stock and billed at 40 TL each.
    VeterinarySurgeryUsedItem billedSuture(double quantity) const {
        // The id is fixed, so at most one such item belongs in a surgery. The price repeats the
        // stock card's 40 TL, which makes two sutures come to 80 TL on the ticket.
        VeterinarySurgeryUsedItem item;
        item.id = QStringLiteral("item-1");
        item.name = suture->name;
        // The used, deducted and billed amounts are three separate fields. Setting them alike
        // keeps the expected numbers simple: a quantity of 2 lowers the stock by 2 and bills 2.
        item.quantity = item.stockQuantity = item.ticketQuantity = quantity;
        item.unit = QStringLiteral("adet");
        item.stockItemId = suture->id;
        item.deductFromStock = item.addToTicket = true;
        item.ticketUnitPrice = 40;
        return item;
    }
    // Reads the stock from the store at each call, so comparing it before and after a save shows
    // what that save moved. Two sutures used from the opening ten leave 8.
    double sutureInBranch() const { return stockQuantityForBranch(store, *suture); }
};

}  // namespace

// Seven surgeries are spread over five chips, and the expected counts 1 + 2 + 2 + 1 + 1 add up to
// seven, so each surgery belongs to one queue alone. A completed surgery whose recovery has not
// begun or has ended in discharge counts as completed; one recovering or ready for discharge
// counts under recovery; an archived one leaves both.
TEST_F(SurgeryFixture, TheListCountsEveryQueueAndEachFilterShowsOnlyItsOwn) {
    using S = VeterinarySurgeryStatus;
    using R = VeterinarySurgeryRecoveryStatus;
    const auto planned = surgery(QStringLiteral("Kısırlaştırma"), S::planned);
    const auto done = surgery(QStringLiteral("Diş taşı temizliği"), S::completed, R::notStarted);
    const auto discharged = surgery(QStringLiteral("Apse drenajı"), S::completed, R::discharged);
    const auto recovering = surgery(QStringLiteral("Kırık tespiti"), S::completed, R::recovering);
    const auto ready = surgery(QStringLiteral("Tümör eksizyonu"), S::completed, R::readyForDischarge);
    const auto cancelled = surgery(QStringLiteral("Göz kapağı"), S::cancelled);
    // The stable recovery would place this surgery in the recovery queue if the archive flag did
    // not take precedence. Its absence from that chip's count of 2 proves the precedence.
    const auto archived = surgery(QStringLiteral("Eski kist"), S::completed, R::stable, true);

    ClinicalPage *list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), QStringLiteral("Karamel • Operasyon / Cerrahi"));
    auto *page = static_cast<VeterinarySurgeryPage *>(list);
    const struct {
        const char *chip;
        QString text;
        QStringList shown;
    } rows[] = {
        {"surgeryChipPlanned", "Planlı: 1", {planned->id}},
        {"surgeryChipCompleted", "Tamamlandı: 2", {done->id, discharged->id}},
        {"surgeryChipRecovery", "Recovery: 2", {recovering->id, ready->id}},
        {"surgeryChipCancelled", "İptal: 1", {cancelled->id}},
        {"surgeryChipArchived", "Arşiv: 1", {archived->id}},
    };
    // The chip is pressed before its text and cards are read, so a row checks the count and the
    // filter together. The trace names the chip, since the assertions are shared by the five rows.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.chip);
        press(list, row.chip);
        EXPECT_EQ(part<QPushButton>(list, row.chip)->text(), row.text);
        // Both lists are sorted copies: this test fixes which surgeries a queue holds and leaves
        // their order on screen open.
        QStringList shown = cardIds(list), wanted = row.shown;
        shown.sort();
        wanted.sort();
        EXPECT_EQ(shown, wanted);
    }

    // The search narrows the cards, never the counts; blanks only filter nothing.
    page->setFilter(SurgeryFilter::completed);
    page->searchField()->setText(QStringLiteral("   "));
    settle();
    EXPECT_EQ(cardIds(list).size(), 2);
    // The capital İ is the point of this search. Plain Unicode lowercasing turns it into an i
    // followed by a combining dot, which does not match the i of "Diş", so the search has to fold
    // case the Turkish way to find the card.
    page->searchField()->setText(QStringLiteral("DİŞ"));
    settle();
    EXPECT_EQ(cardIds(list), QStringList{done->id});
    EXPECT_EQ(part<QPushButton>(list, "surgeryChipCompleted")->text(), QStringLiteral("Tamamlandı: 2"));
    page->searchField()->setText(QStringLiteral("yok böyle"));
    settle();
    EXPECT_TRUE(part(list, "surgeryEmpty"));

    // A planned operation is not archived from the card's menu: the store's refusal shows.
    page->searchField()->clear();
    // The toggle is called directly on the page, which still goes through the store's check. Both
    // halves of the result matter: the record stays unarchived, and the refusal reaches the user
    // as a snack bar text.
    page->toggleArchive(planned);
    settle();
    EXPECT_FALSE(planned->isArchived);
    EXPECT_EQ(snackOn(list), QStringLiteral("Planlı operasyon arşivlenemez. Önce tamamlayın veya iptal edin."));
}

// Follows one surgery from the blank editor to the detail page. The item lives in the batch page
// until it is applied, then in the editor until the surgery is saved; the save alone moves stock
// and fills the ticket. A second save with the item unchanged must move nothing again.
TEST_F(SurgeryFixture, ASurgeryIsPlannedPerformedWithAScannedItemAndReachesStockAndTicket) {
    ClinicalPage *list = openList();
    press(list, "newSurgery");
    ClinicalPage *editor = topPage();
    ASSERT_EQ(editor->objectName(), QStringLiteral("surgeryEditor"));
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni operasyon"));
    EXPECT_EQ(part<QComboBox>(editor, "surgeryStatus")->currentText(), QStringLiteral("Planlı"));
    EXPECT_EQ(part<QComboBox>(editor, "surgeryType")->currentText(), QStringLiteral("Yumuşak doku"));
    EXPECT_EQ(part<QComboBox>(editor, "surgeryAnesthesiaType")->currentText(), QStringLiteral("Genel anestezi"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "surgeryPerformedAt")->value(),
              QStringLiteral("Tamamlanınca belirlenir"));
    EXPECT_EQ(part<QLabel>(editor, "surgeryChecklistProgress")->text(), QStringLiteral("0/8"));

    type(editor, "surgeryOperationName", QStringLiteral("Ovariohisterektomi"));
    choose(editor, "surgeryStatus", QStringLiteral("Tamamlandı"));
    // Choosing the completed state fills the performed time with the test clock's present moment.
    // The next steps cancel and complete again, to show that leaving the state takes the time back
    // and that returning to it fills it once more.
    EXPECT_EQ(part<ClinicalPickField>(editor, "surgeryPerformedAt")->value(), QStringLiteral("07.03.2026 09:05"));
    choose(editor, "surgeryStatus", QStringLiteral("İptal"));
    EXPECT_EQ(part<ClinicalPickField>(editor, "surgeryPerformedAt")->value(),
              QStringLiteral("Tamamlanınca belirlenir"));
    choose(editor, "surgeryStatus", QStringLiteral("Tamamlandı"));
    for (int i = 0; i < 8; ++i) {  // each tap builds the tiles again
        // The tiles are looked up afresh for each tap, because a pointer kept from an earlier pass
        // could refer to a widget that has since been replaced. Index i reaches each of the eight
        // tiles once only as long as a rebuild keeps their order.
        QTest::mouseClick(pagetest::shown(editor, "surgeryCheckTile").at(i), Qt::LeftButton, {}, QPoint(8, 8));
        settle(5);
    }
    EXPECT_EQ(part<QLabel>(editor, "surgeryChecklistProgress")->text(), QStringLiteral("8/8"));

    // The operator picker does not offer the assistant.
    QTest::mouseClick(part<ClinicalPickField>(editor, "surgeryAssistant"), Qt::LeftButton);
    QWidget *picker = pickertest::openDialog(QStringLiteral("search-picker-dialog"));
    ASSERT_TRUE(picker);
    pickertest::clickShownRow(pickertest::part<PickerList>(picker, "pickerList"), 0);
    settle(60);
    EXPECT_EQ(part<ClinicalPickField>(editor, "surgeryAssistant")->value(), QStringLiteral("Dr. Deniz"));

    // The batch editor: a scanned barcode links the stock card, then the line goes to stock and ticket.
    press(editor, "usedItemsAdd");
    ClinicalPage *batch = topPage();
    ASSERT_EQ(batch->objectName(), QStringLiteral("surgeryUsedItemsBatch"));
    press(batch, "batchScan");
    BarcodeScannerDialog *dialog = scanner();
    ASSERT_TRUE(dialog);
    // Hands the dialog a detection directly, so no camera is needed. The blanks around the code
    // are deliberate: the stock card holds it without them, so the lookup succeeds only if the
    // text is trimmed first.
    dialog->handleDetection({DetectedBarcode{QStringLiteral(" 8690001112223 ")}});
    settle(100);
    EXPECT_EQ(part<QLineEdit>(batch, "batchProduct")->text(), QStringLiteral("Sütür 3/0"));
    EXPECT_EQ(part<QLineEdit>(batch, "batchUnit")->text(), QStringLiteral("adet"));
    // Once the line is linked to a stock card the unit comes from that card and is locked, which
    // keeps the quantity used and the quantity deducted in the same unit.
    EXPECT_FALSE(part<QLineEdit>(batch, "batchUnit")->isEnabled());
    EXPECT_EQ(part<QLineEdit>(batch, "batchPrice")->text(), QStringLiteral("40,00"));
    // Ten sutures read as ten on a Turkish screen, never as "10.000".
    EXPECT_EQ(part<QLabel>(batch, "batchStockLine")->text(),
              QStringLiteral("Stok: 10 adet • KDV adisyonda stok kartının satış KDV ayarından hesaplanır."));
    type(batch, "batchQuantity", QStringLiteral("2"));
    part<QCheckBox>(batch, "batchDeduct")->setChecked(true);
    part<QCheckBox>(batch, "batchToTicket")->setChecked(true);
    press(batch, "batchAdd");
    ASSERT_EQ(pagetest::shown(batch, "usedItemRow").size(), 1);
    // Adding the line puts the quantity back to 1 for the next product. Without that reset the 2
    // just typed would carry over to the following item.
    EXPECT_EQ(part<QLineEdit>(batch, "batchQuantity")->text(), QStringLiteral("1"));
    // Two sutures at 40 TL make 80. The stock card's price already includes its 20 % VAT, so
    // nothing is added on top, and the notice after the save shows the same 80,00 TL.
    EXPECT_EQ(part<QWidget>(batch, "batchSummary")->property("ticketTotal").toDouble(), 80.0);
    press(batch, "batchApply");
    ASSERT_EQ(topPage(), editor);
    EXPECT_EQ(part<QLabel>(editor, "usedItemsCount")->text(), QStringLiteral("1 kayıt"));
    EXPECT_EQ(sutureInBranch(), 10.0) << "nothing moves before the surgery is saved";

    press(editor, "surgerySave");
    ASSERT_EQ(store.veterinarySurgeryRecords.size(), 1u);
    // This keeps the shared record itself, not a copy. Later edits write into the same object,
    // which is why the name can be read through this pointer after the second save.
    const auto saved = store.veterinarySurgeryRecords.front();
    EXPECT_EQ(saved->operationName, QStringLiteral("Ovariohisterektomi"));
    EXPECT_EQ(saved->status, VeterinarySurgeryStatus::completed);
    EXPECT_EQ(saved->assistantStaffId, QStringLiteral("staff-vet"));
    EXPECT_EQ(saved->safetyChecklistCompletedCount(), 8);
    // Ten less the two used sutures. The deduction and the ticket line below both come from the
    // single save above.
    EXPECT_EQ(sutureInBranch(), 8.0);
    const auto ticket = veterinarySurgeryEditableTicketFor(store, *saved);
    ASSERT_TRUE(ticket);
    ASSERT_EQ(ticket->lines.size(), 1u);
    EXPECT_EQ(ticket->lines.front().quantity, 2.0);
    EXPECT_EQ(topPage(), list) << "the editor closed";
    settle(50);
    // The notice is searched from the window, not from the list page, and only after settling,
    // because it is shown once the editor has closed.
    auto *notice = list->window()->findChild<QWidget *>(QStringLiteral("surgeryTicketNotice"));
    ASSERT_TRUE(notice && notice->isVisible());
    EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("surgeryTicketNoticeText"))->text(),
              QStringLiteral("Operasyon adisyonu oluşturuldu/güncellendi • 1 kalem • 80,00 TL"));
    // Opening the ticket from the notice ends in the recorder set up by the fixture. The check
    // that follows compares pointers, so it must be the very ticket that the save filled and not
    // an equal one.
    notice->findChild<QPushButton *>(QStringLiteral("surgeryTicketNoticeOpen"))->click();
    ASSERT_EQ(ticketsShown.size(), 1u);
    EXPECT_EQ(ticketsShown.front(), ticket);

    // Editing without touching the item moves neither stock nor ticket; the detail page shows the item.
    press(list, "surgeryChipCompleted");
    press(list, "surgeryDetail");
    ClinicalPage *detail = topPage();
    ASSERT_EQ(detail->objectName(), QStringLiteral("vet-surgery-detail-page-layout"));
    EXPECT_TRUE(part(detail, "surgeryUsedItemsDetail"));
    press(detail, "vet-surgery-detail-edit");
    // The earlier editor page has closed, so the variable must be pointed at the new one before it
    // is used again.
    editor = topPage();
    type(editor, "surgeryOperationName", QStringLiteral("OHE"));
    press(editor, "surgerySave");
    EXPECT_EQ(saved->operationName, QStringLiteral("OHE"));
    // A save that deducted the unchanged item again would leave 6 here. The stock stays at 8
    // because only a difference between the stored items and the edited ones may move it.
    EXPECT_EQ(sutureInBranch(), 8.0);
    EXPECT_EQ(ticket->lines.size(), 1u);
    EXPECT_EQ(topPage(), detail);
}

// Covers a save that succeeds for the surgery but not for its ticket. The editor stays open with a
// warning and must from then on treat the surgery as existing; otherwise pressing save again would
// create a second record, bill a second line and lower the stock from 9 to 8.
TEST_F(SurgeryFixture, AfterASavedAddWithTheTicketWarningTheNextSaveUpdatesTheSameSurgery) {
    ClinicalPage *list = openList();
    press(list, "newSurgery");
    ClinicalPage *editor = topPage();
    type(editor, "surgeryOperationName", QStringLiteral("Kastrasyon"));
    choose(editor, "surgeryStatus", QStringLiteral("Tamamlandı"));
    press(editor, "usedItemsAdd");
    ClinicalPage *batch = topPage();
    type(batch, "batchProduct", QStringLiteral("sütür"));
    // The signal is emitted by hand in place of the Enter key. It makes the page resolve the typed
    // name, here in lower case, to the stock card that the deduction below needs.
    part<QLineEdit>(batch, "batchProduct")->returnPressed();
    settle();
    part<QCheckBox>(batch, "batchDeduct")->setChecked(true);
    part<QCheckBox>(batch, "batchToTicket")->setChecked(true);
    press(batch, "batchAdd");
    press(batch, "batchApply");

    // The ticket the save fills is taken off the editable ones at once (its stock applied elsewhere).
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&store, &AppStore::stateChanged, [&, once](const StoreChange &change) {
        // Changes to other collections are let through without disconnecting, so the handler waits
        // for the first change that touches the tickets and not merely for the first change of the
        // save.
        if (!change.touches(Collection::salesTickets)) return;
        QObject::disconnect(*once);
        // A ticket whose stock has been applied no longer counts as editable. Marking it from
        // inside the store's own signal puts the change between the moment the ticket is written
        // and the moment the save looks for it.
        for (const auto &t : store.salesTickets) t->stockApplied = true;
    });
    press(editor, "surgerySave");
    ASSERT_EQ(topPage(), editor);
    EXPECT_EQ(part<QLabel>(editor, "surgeryError")->text(),
              QStringLiteral("Adisyona eklenecek 1 kalem var ancak operasyon adisyonu oluşturulamadı. Kayıt "
                             "oluşturuldu; adisyonu kontrol edin."));
    ASSERT_EQ(store.veterinarySurgeryRecords.size(), 1u);
    // Ten less one: the batch was added without typing a quantity, so it used the preset of 1. The
    // stock moves even though the editor reports the ticket warning.
    EXPECT_EQ(sutureInBranch(), 9.0);

    // The second save starts from the stored surgery and its stored item, finds no difference, and
    // leaves one surgery, one ticket with one line, and a stock of 9.
    press(editor, "surgerySave");
    EXPECT_EQ(store.veterinarySurgeryRecords.size(), 1u);
    EXPECT_EQ(store.salesTickets.size(), 1u);
    EXPECT_EQ(store.salesTickets.front()->lines.size(), 1u);
    EXPECT_EQ(sutureInBranch(), 9.0);
}

TEST_F(SurgeryFixture, OnAnotherBranchOnlyTheExportRemainsAndTheEditorSavesNothing) {
    const auto done = surgery(QStringLiteral("Diş çekimi"), VeterinarySurgeryStatus::completed);
    // The branch is switched only after the surgery was added, so the record belongs to the main
    // branch while the pages open under the other one. With the two lines exchanged the surgery
    // would have been added under branch-2 instead.
    store.currentBranchId = QStringLiteral("branch-2");
    ClinicalPage *list = openList();
    EXPECT_TRUE(part(list, "clinicalBranchWarning"));
    // The list treats its actions in two ways: the button for a new surgery stays in sight but
    // disabled, while the card's menu and the detail's edit and delete are left out altogether. A
    // test of the latter has to look for absence, not for a disabled state.
    EXPECT_FALSE(part<QPushButton>(list, "newSurgery")->isEnabled());
    press(list, "surgeryChipCompleted");
    EXPECT_FALSE(part(list, "surgeryMenu"));
    press(list, "surgeryDetail");
    ClinicalPage *detail = topPage();
    EXPECT_FALSE(part(detail, "vet-surgery-detail-edit"));
    EXPECT_FALSE(part(detail, "vet-surgery-detail-delete"));
    EXPECT_TRUE(part(detail, "vet-surgery-pdf-preview"));
    // Gathers the texts of the detail's value labels so that the checks below can ask for a text
    // without depending on where its block stands on the page.
    const QStringList blocks = [&] {
        QStringList texts;
        for (QLabel *l : detail->findChildren<QLabel *>(QStringLiteral("detailValue"))) texts << l->text();
        return texts;
    }();
    // The helper confirms none of the safety checks, so the count reads 0/8 and the eight missing
    // steps are listed by name in checklist order. The match is on the whole text, so renaming or
    // moving one step breaks it.
    EXPECT_TRUE(
        blocks.contains(QStringLiteral("0/8 tamamlandı • Eksik: Hasta kimliği, Operasyon / bölge, Açlık, "
                                       "Sahip onamı, Alerji / reaksiyon riski, Preop tetkik / risk, IV / "
                                       "sıvı planı, Ekipman / sterilite")));
    EXPECT_TRUE(blocks.contains(QStringLiteral("Ölçüm yok")));
}

// The inline block's label column follows the block's own width: 240 / 220 / 180 px from 1100 / 800 px (or the width
// given) from 560 px up, above the value below 560 px unless the block stays inline.
TEST(InlineDetailBlock, TheLabelColumnFollowsTheBlocksWidth) {
    // The rows come in pairs around each limit, such as 1100 against 1099 and 560 against 559. A
    // width given by the caller replaces the three steps, yet does not keep the block inline: 559
    // px with 160 given still stacks, whereas 559 px marked inline keeps its 180 px column.
    const struct {
        int width;
        bool inlineLabel;
        std::optional<int> labelWidth;
        int column;  // 0: the label above the value
    } cases[] = {{1100, false, {}, 240}, {1099, false, {}, 220}, {800, false, {}, 220}, {799, false, {}, 180},
                 {560, false, {}, 180},  {559, false, {}, 0},    {559, true, {}, 180},  {400, true, 130, 130},
                 {700, false, 160, 160}, {559, false, 160, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(inlineDetailLabelColumn(c.width, c.inlineLabel, c.labelWidth), c.column)
            << c.width << (c.inlineLabel ? " inline" : "");

    // The block has no parent, so the unique_ptr owns it and its labels. The value passed is
    // blanks only, which must count as not given and show the placeholder.
    std::unique_ptr<QWidget> block(inlineDetailBlock(QStringLiteral("Recovery durumu"), QStringLiteral("  ")));
    auto *label = block->findChild<QLabel *>(QStringLiteral("detailLabel"));
    auto *value = block->findChild<QLabel *>(QStringLiteral("detailValue"));
    EXPECT_EQ(value->text(), QStringLiteral("Belirtilmedi"));
    // Setting the layout's geometry by hand arranges the labels without showing the block. The
    // height is asked for the given width first, because wrapped text needs more height when it is
    // narrow.
    const auto layOut = [&block](int width) {
        block->layout()->setGeometry(QRect(0, 0, width, block->layout()->heightForWidth(width)));
    };
    layOut(559);
    // The stacked label carries no colon while the inline one does, so the text changes with the
    // arrangement and must be brought up to date on a width change as well as the positions.
    EXPECT_EQ(label->text(), QStringLiteral("Recovery durumu"));
    EXPECT_EQ(value->x(), label->x());
    EXPECT_GT(value->y(), label->geometry().bottom());
    layOut(1100);
    EXPECT_EQ(label->text(), QStringLiteral("Recovery durumu:"));
    EXPECT_EQ(label->width(), 240);
    // The value begins after the 240 px column and a gap of 10 px, that is 250 px to the right of
    // the label's left edge.
    EXPECT_EQ(value->x(), label->x() + 240 + 10);
    EXPECT_EQ(value->y(), label->y());
}

// Below 700 px the detail's "Kapat" is an icon with its tooltip and its own key.
TEST_F(SurgeryFixture, TheNarrowDetailClosesWithItsOwnKey) {
    const auto done = surgery(QStringLiteral("Kısırlaştırma"), VeterinarySurgeryStatus::completed);
    // The two widths are the last narrow one and the first wide one, each with the key of the
    // close control that the page must have there.
    for (const auto &[width, key] : {std::pair{699, "vet-surgery-detail-close"}, std::pair{700, "clinicalClose"}}) {
        window.resize(width, 860);
        settle();
        { auto task = openVeterinarySurgeryDetailPage(&window, patient(), done); }
        // The braces above end the task as soon as the page has opened, and the page remains. The
        // resize was settled before that, so the page is built at its final width.
        ClinicalPage *detail = topPage();
        ASSERT_TRUE(detail);
        auto *close = part<QToolButton>(detail, key);
        ASSERT_TRUE(close) << key;
        EXPECT_EQ(close->toolTip(), QStringLiteral("Kapat"));
        press(detail, key);
        // No page may be left over: the next pass takes the topmost page, and a survivor of this
        // one could stand in for the page it means to open.
        EXPECT_TRUE(openClinicalPages().isEmpty()) << key;
    }
}

// The identity row follows the page's width, not its own (the body's margins make the row narrower).
TEST_F(SurgeryFixture, TheIdentityBlocksStandSideBySideFromAPageOf700) {
    const auto done = surgery(QStringLiteral("Kısırlaştırma"), VeterinarySurgeryStatus::completed);
    for (const auto &[width, sideBySide] : {std::pair{699, false}, std::pair{700, true}, std::pair{1280, true}}) {
        window.resize(width, 860);
        settle();
        { auto task = openVeterinarySurgeryDetailPage(&window, patient(), done); }
        ClinicalPage *detail = topPage();
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->width(), width);
        QWidget *row = part(detail, "hf12-detail-identity-row");
        QWidget *operation = part(detail, "hf12-detail-operation");
        QWidget *creator = part(detail, "hf12-detail-created-by");
        ASSERT_TRUE(row && operation && creator);
        // This line is what gives the 700 px case its meaning. The row is narrower than 700 there
        // and the blocks must still stand side by side, so a rule that measured the row instead of
        // the page would fail.
        EXPECT_LT(row->width(), width);
        // Equal tops mean side by side and different tops mean stacked. Comparing the result with
        // the expected flag checks both arrangements in one statement.
        EXPECT_EQ(operation->y() == creator->y(), sideBySide) << width;
        EXPECT_EQ(creator->x() > operation->x(), sideBySide) << width;
        // A picture is written only when the variable names a folder, so an ordinary run leaves no
        // files. The width goes into the name because the loop would otherwise overwrite its own
        // picture.
        if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty())
            detail->window()->grab().save(QStringLiteral("%1/surgery_identity_%2.png").arg(folder).arg(width));
        detail->leave();
        settle();
    }
}

// The detail's frame follows the window while the page is open: narrowed below 700 px it takes the short title,
// the icon actions in their own row under the patient and the narrow "Kapat"; widened again, the wide frame.
TEST_F(SurgeryFixture, TheDetailsFrameFollowsTheWindowWhileOpen) {
    const auto done = surgery(QStringLiteral("Kısırlaştırma"), VeterinarySurgeryStatus::completed);
    { auto task = openVeterinarySurgeryDetailPage(&window, patient(), done); }
    ClinicalPage *detail = topPage();
    ASSERT_TRUE(detail);
    // Resizes the window and checks one and the same open page, so it proves that the frame is
    // replaced while in use and not merely chosen at opening. Child widgets are looked up anew at
    // each call, since a change of frame may have replaced them.
    const auto expectFrame = [&](int width, bool wide) {
        SCOPED_TRACE(width);
        window.resize(width, 860);
        settle();
        ASSERT_EQ(detail->width(), width);
        EXPECT_EQ(detail->title(),
                  wide ? QStringLiteral("Operasyon / cerrahi detayı") : QStringLiteral("Operasyon detayı"));
        QWidget *mobileRow = part(detail, "vet-surgery-detail-mobile-actions");
        // Asked for by the common base class because the edit control is a labelled button in the
        // wide frame and a tool button in the narrow one, under the same name. The cast further
        // down tells the two apart.
        auto *edit = part<QAbstractButton>(detail, "vet-surgery-detail-edit");
        ASSERT_TRUE(edit);
        EXPECT_EQ(mobileRow != nullptr, !wide);
        EXPECT_EQ(mobileRow && mobileRow->isAncestorOf(edit), !wide);
        // Labelled in the bar, an icon with its tooltip in the row.
        EXPECT_EQ(edit->text(), wide ? QStringLiteral("Düzenle") : QString());
        EXPECT_EQ(qobject_cast<QToolButton *>(edit) != nullptr, !wide);
        EXPECT_EQ(part<QToolButton>(detail, "vet-surgery-detail-close") != nullptr, !wide);
        QWidget *operation = part(detail, "hf12-detail-operation");
        QWidget *creator = part(detail, "hf12-detail-created-by");
        ASSERT_TRUE(operation && creator);
        EXPECT_EQ(operation->y() == creator->y(), wide);
        if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty())
            detail->window()->grab().save(QStringLiteral("%1/surgery_detail_resized_%2.png").arg(folder).arg(width));
    };
    // The order crosses the limit three times: down to 699, up to 700 and down to 520. The
    // neighbouring widths pin the limit, and the way back up shows that the narrow frame is fully
    // undone.
    expectFrame(1280, true);
    expectFrame(699, false);
    expectFrame(700, true);
    expectFrame(520, false);
    detail->leave();
    settle();
}

// The quick-add box of the used items lays its fields on one line from 980 px of its own width, not the window's.
TEST_F(SurgeryFixture, TheQuickAddBoxFollowsItsOwnWidth) {
    const auto done = surgery(QStringLiteral("Kısırlaştırma"), VeterinarySurgeryStatus::completed);
    // 1000 comes a second time after 1280, so the same width is tried again after the widest one
    // and has to give an arrangement that again fits the box's width.
    for (const int width : {980, 1000, 1040, 1280, 1000}) {
        window.resize(width, 860);
        settle();
        { auto task = openSurgeryUsedItemsBatchEditorPage(&window, patient(), done->operationName, {}); }
        ClinicalPage *batch = topPage();
        ASSERT_TRUE(batch);
        QWidget *box = part(batch, "batchQuickAdd");
        QWidget *product = part(batch, "batchProduct");
        QWidget *add = part(batch, "batchAdd");
        ASSERT_TRUE(box && product && add);
        // The fields share a line when the button's top lies above the bottom edge of the product
        // field. Both points are mapped into the box because the two widgets may have different
        // parents, whose own coordinates could not be compared.
        const bool oneLine = add->mapTo(box, QPoint()).y() < product->mapTo(box, QPoint(0, product->height())).y();
        // The expectation is taken from the box's measured width, so the test needs no knowledge
        // of the margins around it and keeps holding if they change.
        EXPECT_EQ(oneLine, box->width() >= 980) << "window " << width << ", box " << box->width();
        if (width == 980) {
            EXPECT_FALSE(oneLine) << "the box is the body's margins narrower than the window";
        }
        // Together with the 980 case this ensures that both arrangements really occur. Without it
        // the comparison above could pass on stacked boxes alone if the box stayed narrow at each
        // width.
        if (width == 1280) {
            EXPECT_TRUE(oneLine);
        }
        batch->leave();
        settle();
    }
}

// Fixes the number texts and their way back. plainDecimal rounds to one decimal and drops a zero
// one, so 38.46 gives "38,5" and 38.04 gives "38"; usedItemNumber keeps finer amounts such as
// 0,125 and puts a dot between thousands. typedNumber must undo this: "1.500" is fifteen hundred,
// not one and a half, and a second comma makes the text invalid.
TEST(SurgeryTexts, NumbersAreWrittenPlainly) {
    EXPECT_EQ(plainDecimal(38.0), QStringLiteral("38"));
    EXPECT_EQ(plainDecimal(38.46), QStringLiteral("38,5"));
    EXPECT_EQ(plainDecimal(38.04), QStringLiteral("38"));
    EXPECT_EQ(plainDecimal(0.04), QStringLiteral("0"));
    EXPECT_EQ(usedItemNumber(2.5), QStringLiteral("2,5"));
    EXPECT_EQ(usedItemNumber(0.125), QStringLiteral("0,125"));
    EXPECT_EQ(usedItemNumber(2), QStringLiteral("2"));
    EXPECT_EQ(usedItemNumber(1500), QStringLiteral("1.500"));
    EXPECT_EQ(typedNumber(QStringLiteral(" 2,5 ")), 2.5);
    EXPECT_EQ(typedNumber(QStringLiteral("2,5,1")), std::nullopt);
    // What a field is filled with reads back as the same number.
    EXPECT_EQ(typedNumber(usedItemNumber(1500)), 1500.0);
    EXPECT_EQ(typedNumber(QStringLiteral("1.250,00")), 1250.0);
}

// Covers two risks of editing through text fields: the order in which the checks of a reading
// answer, and the loss of precision when a stored value is shown rounded. The readings pass from
// their own page to the editor and reach the record with the editor's save.
TEST_F(SurgeryFixture, AReadingIsCheckedOnItsPageAndAnUnrelatedEditKeepsTheStoredTemperature) {
    SurgeryForm form{.operationName = QStringLiteral("Kastrasyon"),
                     .scheduledAt = LocalDateTime(2026, 3, 2, 9, 0),
                     .performedAt = LocalDateTime(2026, 3, 2, 9, 40),
                     .status = VeterinarySurgeryStatus::completed};
    VeterinaryAnesthesiaMonitoringEntry stored;
    stored.id = QStringLiteral("reading-1");
    stored.recordedAt = LocalDateTime(2026, 3, 2, 10, 0);
    stored.heartRateBpm = 90;
    // The value is chosen because its field shows 38,5. If saving read the text back without
    // noticing that the field was untouched, the stored 38.46 would silently turn into 38.5.
    stored.temperatureC = 38.46;
    form.anesthesiaMonitoringEntries = {stored};
    ASSERT_EQ(addVeterinarySurgeryRecord(store, *owner, pet, form), std::nullopt);
    const auto saved = store.veterinarySurgeryRecords.back();
    auto task = openVeterinarySurgeryEditorPage(&window, patient(), saved);
    ClinicalPage *editor = topPage();
    // The editor builds the row's object name from the reading's id, which is how the test later
    // edits this reading and not the newly added one.
    ASSERT_TRUE(part(editor, "hf12-monitoring-entry-reading-1"));

    // A new reading starts at the performed time; the checks answer in their order.
    press(editor, "hf12-monitoring-add");
    ClinicalPage *reading = topPage();
    ASSERT_EQ(reading->objectName(), QStringLiteral("surgeryMonitoringEntry"));
    EXPECT_EQ(part<ClinicalPickField>(reading, "hf12-monitor-field-0")->value(), QStringLiteral("02.03.2026 09:40"));
    // The rows also fix the order of the checks. With "401" and "abc" together the temperature is
    // refused first, so both texts must be valid numbers before the range of the pulse is looked
    // at; with "72.5" and "abc" the pulse answers first, as its text is read earlier.
    const struct {
        QString heart, temperature, systolic, diastolic, refusal;
    } cases[] = {
        {"", "", "", "", "En az bir ölçüm veya monitörizasyon notu girin."},
        {"72.5", "abc", "", "", "Nabız için geçerli bir tam sayı girin."},
        {"401", "abc", "", "", "Vücut ısısı için geçerli bir sayı girin."},
        {"0", "", "", "", "Nabız 1-400/dk aralığında olmalı."},
        {"", "19,9", "", "", "Vücut ısısı 20-45 °C aralığında olmalı."},
        {"", "", "79", "80", "Sistolik değer diyastolik değerden düşük olamaz."},
    };
    // Each pass writes all four fields, including the empty ones, so no value from the row before
    // can cause the refusal expected here.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        type(reading, "monitoringInt0", c.heart);
        type(reading, "monitoringTemperature", c.temperature);
        type(reading, "monitoringInt3", c.systolic);
        type(reading, "monitoringInt4", c.diastolic);
        press(reading, "hf12-monitoring-save");
        EXPECT_EQ(part<QLabel>(reading, "monitoringError")->text(), c.refusal);
    }
    // These values sit on the limits: 400 is the highest pulse allowed, and a systolic value equal
    // to the diastolic one is accepted because only a lower one is refused.
    type(reading, "monitoringInt0", QStringLiteral("400"));
    type(reading, "monitoringTemperature", QStringLiteral("38,5"));
    type(reading, "monitoringInt3", QStringLiteral("80"));
    type(reading, "monitoringInt4", QStringLiteral("80"));
    press(reading, "hf12-monitoring-save");
    ASSERT_EQ(topPage(), editor);
    EXPECT_EQ(part<QLabel>(editor, "hf12-monitoring-count")->text(), QStringLiteral("2 ölçüm"));

    // Editing the first reading's pulse only: its temperature stays 38.46, not the 38.5 its field shows.
    part<QToolButton>(part(editor, "hf12-monitoring-entry-reading-1"), "monitoringEdit")->click();
    reading = topPage();
    EXPECT_EQ(part<QLineEdit>(reading, "monitoringTemperature")->text(), QStringLiteral("38,5"));
    type(reading, "monitoringInt0", QStringLiteral("96"));
    press(reading, "hf12-monitoring-save");
    press(editor, "surgerySave");
    ASSERT_EQ(saved->anesthesiaMonitoringEntries.size(), 2u);
    // The reading added last comes first in the record because the stored readings are in order of
    // time. The ids and values below are checked by that position.
    const auto &added = saved->anesthesiaMonitoringEntries.front();  // 09:40, before the stored one
    const auto &edited = saved->anesthesiaMonitoringEntries.back();
    EXPECT_EQ(edited.id, QStringLiteral("reading-1"));
    EXPECT_EQ(edited.heartRateBpm, 96);
    // The pulse changed and the temperature did not, though both were saved from the same page. A
    // field whose text is still what the page filled in keeps the stored value.
    EXPECT_EQ(edited.temperatureC, 38.46);
    EXPECT_EQ(added.temperatureC, 38.5);
}

// Takes one surgery through the whole recovery: started, recorded, ready, discharged and exported.
// The signed-in user lacks the rights to stock and tickets, so the steps must be saved without
// touching the item used earlier; the stock of 9 and the single ticket line prove it.
TEST_F(SurgeryFixture, RecoveryIsRecordedWithoutStockOrTicketRightsThenTheSurgeryIsDischargedAndExported) {
    // Performed with a suture taken from stock and billed; then a vet without stock and ticket rights follows it.
    SurgeryForm form{.operationName = QStringLiteral("Kastrasyon"),
                     .scheduledAt = LocalDateTime(2026, 3, 6, 9, 0),
                     .performedAt = LocalDateTime(2026, 3, 6, 9, 30),
                     .status = VeterinarySurgeryStatus::completed};
    form.usedItems = {billedSuture(1)};
    ASSERT_EQ(addVeterinarySurgeryRecord(store, *owner, pet, form), std::nullopt);
    const auto saved = store.veterinarySurgeryRecords.back();
    // Starts from the owner's full set and removes exactly two rights, so a refusal in the steps
    // below could only come from one of these two. The surgery was added before the change of user
    // because its item needs stock and a ticket.
    auto rights = AppStore::defaultPermissionsForRole(roles::owner);
    rights.erase(UserPermission::stockManage);
    rights.erase(UserPermission::ticketsManage);
    accesstest::addUser(store, QStringLiteral("vet"), roles::owner, rights);
    accesstest::signIn(store, QStringLiteral("vet"));

    ClinicalPage *list = openList();
    auto *page = static_cast<VeterinarySurgeryPage *>(list);
    press(list, "surgeryChipCompleted");
    // The same button stands for the next sensible step and changes with the state of the
    // recovery. It is pressed four times in this test and leads to a different place each time.
    press(list, "surgeryPostopAction");  // "Recovery başlat"
    EXPECT_EQ(saved->recoveryStatus, VeterinarySurgeryRecoveryStatus::recovering);
    // Starting the recovery takes the surgery out of the completed queue, so the page switches its
    // filter along with it. Without that the card just acted on would vanish from view, and the
    // queue panel used next would not be there.
    EXPECT_EQ(page->filter(), SurgeryFilter::recovery);

    // An entry from the queue panel, then "Taburcuya hazır" on the tracking page.
    press(list, "recoveryQueueAdd");
    ClinicalPage *entry = topPage();
    ASSERT_EQ(entry->objectName(), QStringLiteral("surgeryRecoveryEntry"));
    // One above the highest score. The page stays open after the refusal, so the next lines can
    // correct the value in place and save again.
    type(entry, "recoveryPain", QStringLiteral("11"));
    press(entry, "recoveryEntrySave");
    EXPECT_EQ(part<QLabel>(entry, "recoveryEntryError")->text(), QStringLiteral("Ağrı skoru 0-10 aralığında olmalı."));
    type(entry, "recoveryPain", QStringLiteral("3"));
    type(entry, "recoveryTemperature", QStringLiteral("38,2"));
    press(entry, "recoveryEntrySave");
    ASSERT_EQ(saved->recoveryEntries.size(), 1u);
    EXPECT_EQ(saved->recoveryEntries.front().temperatureC, 38.2);
    // The author of the entry is the user signed in at that moment, not the one who added the
    // surgery.
    EXPECT_EQ(saved->recoveryEntries.front().createdByUserId, QStringLiteral("vet"));
    auto task = openVeterinarySurgeryDetailPage(&window, patient(), saved);
    ClinicalPage *detail = topPage();
    press(detail, "surgeryPostopAction");  // "Recovery takibi"
    ClinicalPage *tracking = topPage();
    ASSERT_EQ(tracking->objectName(), QStringLiteral("surgeryRecoveryTracking"));
    choose(tracking, "recoveryStatus", QStringLiteral("Taburcuya hazır"));
    press(tracking, "recoveryApply");
    EXPECT_EQ(saved->recoveryStatus, VeterinarySurgeryRecoveryStatus::readyForDischarge);
    EXPECT_EQ(snackOn(detail), QStringLiteral("Recovery kaydı güncellendi. Hasta taburcuya hazır."));
    // The opening ten less the one suture deducted when the surgery was added.
    EXPECT_EQ(sutureInBranch(), 9.0) << "the untouched item moves nothing";
    EXPECT_EQ(store.salesTickets.front()->lines.size(), 1u);

    // Discharge: the page checks the dates, then the record is discharged with its instructions.
    press(detail, "surgeryPostopAction");  // "Taburcu et"
    ClinicalPage *discharge = topPage();
    ASSERT_EQ(discharge->objectName(), QStringLiteral("surgeryDischarge"));
    // There is nothing to export before the discharge is stored. The same page offers the button
    // once it is opened on a discharged surgery.
    EXPECT_FALSE(part(discharge, "dischargeExport"));
    EXPECT_EQ(part<ClinicalPickField>(discharge, "dischargeFollowUp")->value(), QStringLiteral("Belirtilmedi"));
    // The two texts cover both sides of the trimming: outer blanks are cut from real instructions,
    // and a text of blanks alone is stored as empty.
    part<QPlainTextEdit>(discharge, "dischargeWoundCare")->setPlainText(QStringLiteral("  Günde bir pansuman  "));
    part<QPlainTextEdit>(discharge, "dischargeDiet")->setPlainText(QStringLiteral("   "));
    press(discharge, "dischargeGivenYes");
    // Replaces the fixture's 10:30 for the rest of this test. With the day left as the picker
    // offers it, the follow-up becomes 07.03.2026 08:00, an hour and five minutes before the
    // discharge, which the page must refuse.
    setTimeOfDayPickerForTesting([](QTime) { return QTime(8, 0); });  // before the discharge at 09:05
    QTest::mouseClick(part<ClinicalPickField>(discharge, "dischargeFollowUp"), Qt::LeftButton);
    QWidget *picker = pickertest::openDialog(QStringLiteral("compact-date-picker-dialog"));
    ASSERT_TRUE(picker);
    press(picker, "compact-date-picker-apply");
    settle(300);
    EXPECT_EQ(part<ClinicalPickField>(discharge, "dischargeFollowUp")->value(), QStringLiteral("07.03.2026 08:00"));
    press(discharge, "dischargeConfirm");
    ASSERT_TRUE(part<QLabel>(discharge, "dischargeError"));
    EXPECT_EQ(part<QLabel>(discharge, "dischargeError")->text(),
              QStringLiteral("Kontrol tarihi taburcu tarihinden önce olamaz."));
    // The tool button inside the pick field clears the chosen date. A follow-up is optional, so
    // the discharge then goes through and the record is left without one.
    part<ClinicalPickField>(discharge, "dischargeFollowUp")->findChild<QToolButton *>()->click();
    settle();
    press(discharge, "dischargeConfirm");
    EXPECT_EQ(saved->recoveryStatus, VeterinarySurgeryRecoveryStatus::discharged);
    ASSERT_TRUE(saved->recoveryDischargedAt);
    EXPECT_FALSE(saved->followUpAt);
    EXPECT_TRUE(saved->dischargeInstructionsGiven);
    EXPECT_EQ(saved->dischargeWoundCareInstructions, QStringLiteral("Günde bir pansuman"));
    EXPECT_EQ(saved->dischargeDietInstructions, QString());
    EXPECT_EQ(snackOn(detail), QStringLiteral("Taburcu kaydı güncellendi."));
    EXPECT_TRUE(part(detail, "surgeryRecoveryDetail"));

    // Opened again it is the discharge record, with the export of the stored surgery.
    press(detail, "surgeryPostopAction");  // "Taburcu kaydı"
    discharge = topPage();
    EXPECT_EQ(discharge->title(), QStringLiteral("Taburcu kaydı"));
    auto *exportButton = static_cast<ExportMenuButton *>(part(discharge, "dischargeExport"));
    ASSERT_TRUE(exportButton);
    EXPECT_TRUE(exportButton->allowExcel());
    const QString path = env.root() + QStringLiteral("/operasyon.xlsx");
    // Answers the question for a file name with a path inside the test's own folder, so no native
    // dialog opens and waits for a user.
    ExportService::setSaveDialogForTesting([&](auto &&...) { return std::optional<QString>(path); });
    exportButton->openMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportButton->menu()->isVisible(); }, 2000));
    // The tiles share one object name, so the Excel one is found by the text of its title label.
    for (QWidget *tile : exportButton->menu()->findChildren<QWidget *>(QStringLiteral("exportMenuTile")))
        if (tile->findChild<QLabel *>(QStringLiteral("title"))->text() == QStringLiteral("Excel olarak kaydet"))
            QTest::mouseClick(tile, Qt::LeftButton);
    // The file's existence alone is not enough, since it can appear before its content is
    // complete. Waiting for the button to stop being busy as well keeps the read below from
    // meeting a half-written file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path) && !exportButton->busy(); }, 5000));
    ExportService::setSaveDialogForTesting({});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An xlsx workbook is a zip archive, and zip files begin with the letters PK. Two bytes are
    // enough to tell a real workbook from an empty or plain text file.
    EXPECT_TRUE(file.read(2) == "PK");
}

// The editor's body ends below its buttons at every width: no blank stretch to scroll into.
TEST_F(SurgeryFixture, TheEditorEndsAtItsButtons) {
    const auto done = surgery(QStringLiteral("Ovariohisterektomi"), VeterinarySurgeryStatus::completed);
    window.show();
    for (int width : {800, 1100, 1400}) {
        window.resize(width, 900);
        settle();
        auto task = openVeterinarySurgeryEditorPage(&window, patient(), done);
        ClinicalPage *editor = topPage();
        ASSERT_NE(editor, nullptr);
        // The rebuild at an already settled width lays the body out a second time, so that space
        // left over from the first build would show up in the measurement.
        editor->rebuild();
        settle(80);
        auto *scroll = editor->findChild<QScrollArea *>(QStringLiteral("clinicalScroll"));
        auto *save = part<QPushButton>(editor, "surgerySave");
        ASSERT_TRUE(scroll && save);
        // The button's lower edge is mapped into the scrolled widget, so the result does not
        // depend on how far the page is scrolled.
        const int buttonsBottom = save->mapTo(scroll->widget(), QPoint(0, save->height())).y();
        // The body may be as tall as the viewport, because a short page is stretched to fill it,
        // or reach 26 px below the buttons. With the buttons ending at 1500 in a viewport of 850,
        // for instance, a body of up to 1526 passes.
        EXPECT_LE(scroll->widget()->height(), std::max(scroll->viewport()->height(), buttonsBottom + 24 + 2)) << width;
        editor->leave();
        settle();
    }
}

// Pictures of the surgery pages at two widths, only when asked for (VORLA_SHOT_DIR names the folder).
TEST_F(SurgeryFixture, ThePagesAtTwoWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // Skipping ends the test here and reports it as skipped, so an ordinary run does not count the
    // pictures as checked.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    pickertest::ThemeScope look;
    SurgeryForm form{.staffId = QStringLiteral("staff-vet"),
                     .assistantStaffId = QStringLiteral("staff-nurse"),
                     .surgeryType = VeterinarySurgeryType::reproductive,
                     .operationName = QStringLiteral("Ovariohisterektomi"),
                     .scheduledAt = LocalDateTime(2026, 3, 6, 9, 0),
                     .performedAt = LocalDateTime(2026, 3, 6, 9, 40),
                     .status = VeterinarySurgeryStatus::completed,
                     .preoperativeDiagnosis = QStringLiteral("Elektif kısırlaştırma"),
                     .anesthesiaProtocol = QStringLiteral("Propofol indüksiyon, izofluran idame")};
    // Six of the eight safety checks are confirmed and two left open, so the pictures show a
    // checklist that is partly done.
    form.patientIdentityVerified = form.procedureSiteVerified = form.fastingVerified = true;
    form.ownerConsentConfirmed = form.allergyRiskReviewed = form.preopTestsReviewed = true;
    VeterinaryAnesthesiaMonitoringEntry reading;
    reading.id = QStringLiteral("reading-1");
    reading.recordedAt = LocalDateTime(2026, 3, 6, 9, 50);
    reading.heartRateBpm = 96;
    reading.respiratoryRateBpm = 18;
    reading.spo2Percent = 98;
    reading.temperatureC = 38.2;
    reading.systolicBloodPressure = 118;
    reading.diastolicBloodPressure = 76;
    reading.meanArterialPressure = 90;
    reading.etco2MmHg = 36;
    reading.notes = QStringLiteral("Stabil, derinlik yeterli");
    form.anesthesiaMonitoringEntries = {reading};
    VeterinarySurgeryUsedItem item = billedSuture(2);
    item.type = VeterinarySurgeryUsedItemType::consumable;
    item.administrationRoute = QStringLiteral("Cilt altı");
    form.usedItems = {item};
    form.recoveryStatus = VeterinarySurgeryRecoveryStatus::stable;
    VeterinarySurgeryRecoveryEntry entry;
    entry.id = QStringLiteral("recovery-1");
    entry.recordedAt = LocalDateTime(2026, 3, 6, 11, 0);
    entry.consciousness = VeterinarySurgeryRecoveryConsciousness::responsive;
    entry.painScore = 3;
    entry.temperatureC = 37.9;
    entry.heartRateBpm = 92;
    entry.notes = QStringLiteral("Ayağa kalktı, su içti");
    form.recoveryEntries = {entry};
    ASSERT_EQ(addVeterinarySurgeryRecord(store, *owner, pet, form), std::nullopt);
    // Taken before the planned surgery is added on the next line. Afterwards the back of the list
    // would be that one, and the detail and recovery pictures would show the wrong record.
    const auto done = store.veterinarySurgeryRecords.back();
    surgery(QStringLiteral("Diş taşı temizliği"), VeterinarySurgeryStatus::planned);

    // Each picture gets its own function to open the page, which shootPage can call when its
    // window is ready. The captured records must therefore stay alive until the last picture is
    // taken.
    const auto shoot = [&](const char *name, const std::function<void()> &open) {
        shootPage(window, folder, QStringLiteral("surgery_") + QLatin1String(name), open);
    };
    shoot("list", [&] { openList(); });
    shoot("recovery_queue",
          [&] { static_cast<VeterinarySurgeryPage *>(openList())->setFilter(SurgeryFilter::recovery); });
    shoot("detail", [&] { auto task = openVeterinarySurgeryDetailPage(&window, patient(), done); });
    shoot("editor", [&] { auto task = openVeterinarySurgeryEditorPage(&window, patient(), done); });
    shoot("monitoring", [&] {
        auto task = openSurgeryMonitoringEntryPage(&window, patient(), done->operationName, done->anesthesiaType,
                                                   done->scheduledAt, reading);
    });
    shoot("recovery", [&] { auto task = openSurgeryPostopWorkflow(&window, patient(), done); });
    shoot("batch", [&] {
        auto task = openSurgeryUsedItemsBatchEditorPage(&window, patient(), done->operationName, done->usedItems);
    });
}

// Shows that an item's VAT comes from its stock card for as long as it has one. Unlinking removes
// the deduction but keeps the ticket line, so the page has to ask for the VAT itself before it
// gives the item back.
TEST_F(SurgeryFixture, TheItemEditorOpensWithPlainNumbersAndAsksForTheVatOfATicketItemWithoutStock) {
    VeterinarySurgeryUsedItem item = billedSuture(2.5);
    // Shows the two ways of writing numbers side by side: the price appears with two decimals as
    // "12,50", the quantity of 2.5 plainly as "2,5".
    item.ticketUnitPrice = 12.5;
    std::optional<VeterinarySurgeryUsedItem> returned;
    // The coroutine lambda must outlive its task: it holds the captures.
    const auto edit = [&]() -> QCoro::Task<> {
        // The result is set only when the page closes with an item, so an empty value during the
        // test means that the editor is still open or returned nothing.
        returned = co_await openSurgeryUsedItemEditorPage(&window, patient(), QStringLiteral("Kastrasyon"), item);
    };
    auto task = edit();
    ClinicalPage *page = topPage();
    ASSERT_EQ(page->objectName(), QStringLiteral("surgeryUsedItemEditor"));
    EXPECT_EQ(part<QLineEdit>(page, "usedItemQuantity")->text(), QStringLiteral("2,5"));
    EXPECT_EQ(part<QLineEdit>(page, "usedItemTicketPrice")->text(), QStringLiteral("12,50"));
    EXPECT_FALSE(part(page, "usedItemTax")) << "a stock card gives the VAT";

    // Unlinked, the item stays on the ticket without the deduction and now needs its VAT.
    press(page, "usedItemUnlink");
    EXPECT_FALSE(part<QCheckBox>(page, "usedItemDeduct")->isChecked());
    EXPECT_TRUE(part<QCheckBox>(page, "usedItemToTicket")->isChecked());
    // The quantity and the missing VAT are both wrong at this point, and the quantity is reported
    // first. Correcting it brings the VAT message up at the next save.
    type(page, "usedItemQuantity", QStringLiteral("2,5,1"));
    press(page, "usedItemSave");
    EXPECT_EQ(part<QLabel>(page, "usedItemError")->text(), QStringLiteral("Geçerli bir miktar girin."));
    type(page, "usedItemQuantity", QStringLiteral("3,5"));
    press(page, "usedItemSave");
    EXPECT_EQ(part<QLabel>(page, "usedItemError")->text(),
              QStringLiteral("Stok ürünü olmayan ücret kalemi için KDV durumunu seçin."));
    choose(page, "usedItemTax", QStringLiteral("KDV %10 • fiyat KDV dahil"));
    press(page, "usedItemSave");
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->id, item.id);
    EXPECT_EQ(returned->quantity, 3.5);
    // Unlinking must clear the id as well as the deduction flag; a leftover id would still tie the
    // item to the stock card.
    EXPECT_EQ(returned->stockItemId, QString());
    EXPECT_FALSE(returned->deductFromStock);
    EXPECT_EQ(returned->ticketTaxSpec.rate(), 10.0);
    EXPECT_EQ(returned->createdByUserId, QStringLiteral("owner"));
}

// The item fields: one line of 2:4:2:2 from 850 px, else the type and the name each on a line over quantity and
// unit; the stock field three parts to its quantity's one from 800 px; units stand inside the fields.
TEST_F(SurgeryFixture, TheItemEditorsFieldsFollowTheirWidth) {
    const VeterinarySurgeryUsedItem item = billedSuture(2);
    // One width for each arrangement. The checks below branch on the measured width of the fields,
    // so the numbers here only need to land on either side of the limits.
    for (const int width : {640, 1280}) {
        window.resize(width, 860);
        settle();
        std::optional<VeterinarySurgeryUsedItem> returned;
        // The lambda is declared before its task in the same pass, so the task is destroyed first.
        // The page is also left before the pass ends, while the captured variables still exist.
        const auto edit = [&]() -> QCoro::Task<> {
            returned = co_await openSurgeryUsedItemEditorPage(&window, patient(), QStringLiteral("Kastrasyon"), item);
        };
        auto task = edit();
        ClinicalPage *page = topPage();
        ASSERT_EQ(page->objectName(), QStringLiteral("surgeryUsedItemEditor"));
        settle();
        QWidget *fields = part(page, "usedItemFields");
        ASSERT_TRUE(fields);
        // Measures the box that holds label and field together, since the box is what takes part
        // in the row's shares. Positions are mapped into the common container so that they can be
        // compared across parents.
        const auto at = [&](const char *name) {
            QWidget *w = part(page, name)->parentWidget();  // the labelled box
            return QRect(w->mapTo(fields, QPoint()), w->size());
        };
        const QRect type = at("usedItemType"), name = at("usedItemName"), quantity = at("usedItemQuantity"),
                    unit = at("usedItemUnit");
        if (fields->width() >= 850) {
            EXPECT_TRUE(type.y() == name.y() && name.y() == quantity.y() && quantity.y() == unit.y()) << width;
            // In shares of 2:4:2:2 the name gets twice the width of the type. The few pixels of
            // tolerance absorb the rounding when the row's width does not divide evenly.
            EXPECT_NEAR(name.width(), 2 * type.width(), 4) << width;
            EXPECT_NEAR(quantity.width(), type.width(), 2) << width;
            EXPECT_NEAR(unit.width(), type.width(), 2) << width;
        } else {
            EXPECT_LT(type.y(), name.y()) << width;
            EXPECT_LT(name.y(), quantity.y()) << width;
            EXPECT_EQ(quantity.y(), unit.y()) << width;
            EXPECT_EQ(type.width(), name.width()) << width;
            EXPECT_NEAR(quantity.width(), unit.width(), 2) << width;
            // The name spans the full line while quantity and unit divide theirs with a gap
            // between them, so the name must be wider than both together.
            EXPECT_GT(name.width(), quantity.width() + unit.width()) << width;
        }
        QWidget *stockLine = part(page, "usedItemStockLine");
        ASSERT_TRUE(stockLine);
        const QWidget *stockField = part(page, "usedItemStock");
        const QWidget *stockQuantity = part(page, "usedItemStockQuantity");
        if (stockLine->width() >= 800) {
            EXPECT_NEAR(double(stockField->width()) / stockQuantity->width(), 3.0, 0.3) << width;
        } else {
            EXPECT_GT(stockQuantity->mapTo(stockLine, QPoint()).y(), stockField->mapTo(stockLine, QPoint()).y());
        }
        // Gives an empty text when the suffix label is missing or hidden, so a unit that exists
        // but is not on screen fails the comparison too.
        const auto suffix = [&](const char *name) {
            auto *label = part(page, name)->findChild<QLabel *>(QStringLiteral("fieldSuffix"));
            return label && label->isVisible() ? label->text() : QString();
        };
        EXPECT_EQ(suffix("usedItemStockQuantity"), QStringLiteral("adet"));
        EXPECT_EQ(suffix("usedItemTicketPrice"), QStringLiteral("TL"));
        // Only visible labels are collected, and the exact texts asked for below contain no unit.
        // This is the other half of the rule: the unit shown inside the field is not repeated
        // above it.
        QStringList labels;
        for (auto *label : page->findChildren<QLabel *>())
            if (label->isVisible()) labels << label->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("Stok miktarı")));
        EXPECT_TRUE(labels.contains(QStringLiteral("Birim satış fiyatı *")));
        if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty())
            page->window()->grab().save(QStringLiteral("%1/surgery_item_editor_%2.png").arg(folder).arg(width));
        page->leave();
        settle();
    }
}

// The quick-add price carries "TL" inside the field, not in its label.
TEST_F(SurgeryFixture, TheQuickAddPriceHasItsUnitInside) {
    const auto done = surgery(QStringLiteral("Kısırlaştırma"), VeterinarySurgeryStatus::completed);
    { auto task = openSurgeryUsedItemsBatchEditorPage(&window, patient(), done->operationName, {}); }
    ClinicalPage *batch = topPage();
    ASSERT_TRUE(batch);
    // Searched inside the price field itself, so a "TL" standing anywhere else on the page would
    // not satisfy the check.
    auto *unit = part(batch, "batchPrice")->findChild<QLabel *>(QStringLiteral("fieldSuffix"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->text(), QStringLiteral("TL"));
    QStringList labels;
    for (auto *label : batch->findChildren<QLabel *>())
        if (label->isVisible()) labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Fiyat")));
    // The absence is checked as well as the presence of the plain label, because a page showing
    // both forms would pass the line above.
    EXPECT_FALSE(labels.contains(QStringLiteral("Fiyat (TL)")));
    batch->leave();
    settle();
}

// The readings' add control: a labelled button from 700 px of the section's width, an icon button with its tooltip
// below; either adds a reading.
TEST_F(SurgeryFixture, TheReadingsAddControlNarrowsToAnIconBelow700) {
    SurgeryForm form{.operationName = QStringLiteral("Kastrasyon"),
                     .scheduledAt = LocalDateTime(2026, 3, 2, 9, 0),
                     .anesthesiaType = VeterinaryAnesthesiaType::general};
    ASSERT_EQ(addVeterinarySurgeryRecord(store, *owner, pet, form), std::nullopt);
    auto task = openVeterinarySurgeryEditorPage(&window, patient(), store.veterinarySurgeryRecords.back());
    ClinicalPage *editor = topPage();
    ASSERT_TRUE(editor);
    settle();
    for (const int target : {700, 699}) {
        // The window's width that gives the section this width (the page's frame around it may change with it).
        for (int round = 0; round < 4 && part(editor, "hf12-anesthesia-monitoring")->width() != target; ++round) {
            // Corrects the window by the amount the section is off. With a window of 1280 and a
            // section of 1180, a target of 700 gives 1280 + 700 - 1180 = 800. The section is
            // measured again after each resize, and four rounds at most keep the loop from running
            // on if it does not converge.
            window.resize(window.width() + target - part(editor, "hf12-anesthesia-monitoring")->width(), 860);
            settle();
        }
        QWidget *section = part(editor, "hf12-anesthesia-monitoring");
        // The loop can end without reaching its target, so this makes sure that the checks below
        // really run at 700 and 699 px.
        ASSERT_EQ(section->width(), target);
        auto *labelled = part<QPushButton>(editor, "hf12-monitoring-add");
        auto *icon = part<QToolButton>(editor, "hf12-monitoring-add-icon");
        // The two controls have different names, and the checks below require exactly the one for
        // this width and the absence of the other.
        const bool wide = target >= 700;
        ASSERT_EQ(labelled != nullptr, wide) << target;
        ASSERT_EQ(icon != nullptr, !wide) << target;
        // The common base type lets the rest of the pass handle either control. One branch is cast
        // explicitly because the conditional operator cannot unite the two button pointer types by
        // itself.
        QAbstractButton *add = wide ? static_cast<QAbstractButton *>(labelled) : icon;
        if (wide) {
            EXPECT_EQ(labelled->text(), QStringLiteral("Ölçüm ekle"));
        } else {
            EXPECT_EQ(icon->toolTip(), QStringLiteral("Anestezi ölçümü ekle"));
        }
        // Inside the section, clear of its count chip.
        const QRect at(add->mapTo(section, QPoint()), add->size());
        EXPECT_TRUE(section->rect().contains(at)) << target;
        if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty())
            section->grab().save(QStringLiteral("%1/surgery_monitoring_add_%2.png").arg(folder).arg(target));
        QTest::mouseClick(add, Qt::LeftButton);
        settle();
        ClinicalPage *reading = topPage();
        ASSERT_EQ(reading->objectName(), QStringLiteral("surgeryMonitoringEntry")) << target;
        // Leaving without saving adds no reading, so the second width starts from the same editor
        // content as the first.
        reading->leave();
        settle();
        ASSERT_EQ(topPage(), editor);
    }
    editor->leave();
    settle();
}

// A saved operation is listed as soon as the editor closes when it falls under the chip shown; one saved in
// another state is counted on its chip at once and listed there (the chips alone choose the list).
TEST_F(SurgeryFixture, ASavedOperationShowsAtOnceUnderItsChip) {
    ClinicalPage *list = openList();
    // The empty notice is checked first, so that its disappearance after the save is a real
    // change.
    EXPECT_TRUE(part(list, "surgeryEmpty"));
    press(list, "newSurgery");
    ClinicalPage *editor = topPage();
    type(editor, "surgeryOperationName", QStringLiteral("Kastrasyon"));
    press(editor, "surgerySave");
    ASSERT_EQ(topPage(), list);
    settle();
    ASSERT_EQ(store.veterinarySurgeryRecords.size(), 1u);
    // The new surgery is planned, as the editor presets, and the list opened on the planned queue,
    // so the card must appear without a chip being pressed.
    EXPECT_EQ(cardIds(list), QStringList{store.veterinarySurgeryRecords.front()->id});
    EXPECT_FALSE(part(list, "surgeryEmpty"));

    press(list, "newSurgery");
    editor = topPage();
    type(editor, "surgeryOperationName", QStringLiteral("Diş taşı"));
    choose(editor, "surgeryStatus", QStringLiteral("Tamamlandı"));
    press(editor, "surgerySave");
    ASSERT_EQ(topPage(), list);
    settle();
    // The count is read before the chip is pressed: it has to be refreshed by the save itself,
    // even while the list still shows another queue.
    EXPECT_EQ(part<QPushButton>(list, "surgeryChipCompleted")->text(), QStringLiteral("Tamamlandı: 1"));
    press(list, "surgeryChipCompleted");
    // The whole list is compared, so the planned surgery saved earlier must be absent here as well
    // as the completed one present.
    EXPECT_EQ(cardIds(list), QStringList{store.veterinarySurgeryRecords.back()->id});
}
