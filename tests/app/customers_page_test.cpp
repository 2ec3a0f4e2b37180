/*
 * Drives the customers page, its dialogs and the customer card through real widgets and compares
 * what they show with the records in an in-process store. A base fixture signs in an owner and
 * hosts the page in a window; a derived one hosts the card by itself. Tests put records in first
 * and open the page or card afterwards, so the first build sees them; later changes reach the
 * widgets through the store's notices. Dialogs run as coroutines and are answered by callbacks,
 * which find inputs and buttons by object name. Event processing between an action and its check
 * lets layouts and rebuilds finish. A few tests save pictures, and they do so when an environment
 * variable names a folder.
 */
#include "modules/customers/customers_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/clinical_page_test_support.h"
#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "kit/clamped_paragraph.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "modules/clinical_agenda/clinical_agenda_area.h"
#include "modules/customers/customer_add_dialogs.h"
#include "modules/customers/customer_profile_dialog.h"
#include "modules/customers/customer_widgets.h"
#include "modules/customers/customers_area.h"
#include "modules/customers/veterinary_profiles_section.h"
#include "modules/veterinary_care/veterinary_care_area.h"
#include "modules/veterinary_diagnostics/veterinary_diagnostics_area.h"
#include "modules/veterinary_hospitalizations/veterinary_hospitalizations_area.h"
#include "modules/veterinary_records/veterinary_records_area.h"
#include "modules/veterinary_surgery/veterinary_surgery_area.h"
#include "shared/customer_dialogs.h"
#include "shared/pagination_bar.h"
#include "support/test_environment.h"

namespace {

// An empty clinic signed in as its owner; customers are added by each test.
struct CustomersFixture : ::testing::Test {
    // Members are destroyed in reverse order, so the window goes first and takes its child page
    // with it while the store and the areas the page refers to still exist. Keep the window below
    // those two.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    // Null until a test builds the page. The window owns it as its parent, so nothing here deletes
    // it.
    CustomersPage *page = nullptr;
    std::vector<std::shared_ptr<Customer>> profilesOpened;

    // The user has to exist before the sign-in names it. Tests that need fewer rights add a second
    // user and sign in again over this one.
    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true);
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner);
        accesstest::signIn(store, QStringLiteral("owner"));
    }
    void TearDown() override {
        // A failed assertion can end a test with its dialog still on screen. Rejecting what is
        // visible keeps it from being found by name in the next test.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }

    // Returns the stored record itself, not a copy. Tests use this to set tags, archive the
    // customer or move it to another branch before the page is opened.
    std::shared_ptr<Customer> add(const QString &name, CustomerGroup group = CustomerGroup::standard,
                                  const QString &phone = QStringLiteral("0555")) {
        // The phone is filled by default because most tests do not care about it, though the
        // customer forms treat it as required.
        return addCustomer(store, name, phone, group, {});
    }

    // Call it once per test, after the records are in place: it gives the window its layout, and a
    // widget takes just one. A test that registers the real customers area must not call it,
    // because the profile action is overwritten here.
    void open(int width = 1280, int height = 800) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Set before the page is made. The recorder takes the place of the real profile dialog, so
        // a click on a row leaves an entry to check and no dialog to close.
        areas.actions.showCustomerProfile = [this](QWidget *, bool, std::shared_ptr<Customer> c, AppStore &,
                                                   std::shared_ptr<Appointment>) { profilesOpened.push_back(c); };
        page = new CustomersPage(store, areas, &window);
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        settle();
    }
    // Three rounds, because handling one event can post another, as a resize does with a layout
    // request. It does not wait for time to pass, so a timer that is not yet due stays pending.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Reads the page's own list for the current page of the pager, in display order. It says
    // nothing about widgets; rows() covers those.
    QStringList shownNames() const {
        QStringList names;
        for (const auto &c : page->shownCustomers()) names << c->name;
        return names;
    }
    // A widget counts as visible when its ancestors are shown too, so the result is empty before
    // the window is shown. The filter also drops rows that exist but are hidden.
    QList<QWidget *> rows() const {
        QList<QWidget *> found;
        for (auto *w : page->findChildren<QWidget *>(QStringLiteral("customerRow")))
            if (w->isVisible()) found << w;
        return found;
    }
    // An absent label and an empty one both give an empty string, so expecting an empty text holds
    // either way. The row itself must not be null.
    QString rowText(QWidget *row, const char *name) const {
        auto *label = row->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QString();
    }
    QPushButton *chip(const char *name) const { return page->findChild<QPushButton *>(QLatin1String(name)); }

    void saveShot(QWidget &target, const QString &name) {
        const AppTheme look = buildAppTheme();
        target.setPalette(look.palette);
        target.setFont(look.font);
        target.setStyleSheet(look.styleSheet);
        settle();
        QDir().mkpath(QStringLiteral("/tmp/shots19"));
        target.grab().save(QStringLiteral("/tmp/shots19/%1.png").arg(name));
    }
};

// The amount owed is total minus paid: 100 with 64.5 paid leaves a debt of 35.5, while 80 with 100
// paid leaves a credit of 20. The ticket goes straight into the store without a notice, so with a
// page already open the caller has to announce it.
std::shared_ptr<SalesTicket> ticketWithBalance(AppStore &store, const QString &customerId, double total, double paid) {
    auto t = std::make_shared<SalesTicket>();
    t->id = store.nextId("ticket");
    t->customerId = customerId;
    TicketLine line;
    line.unitPrice = total;
    t->lines.push_back(line);
    TicketPayment payment;
    payment.amount = paid;
    t->payments.push_back(payment);
    store.salesTickets.push_back(t);
    return t;
}

}  // namespace

// Walks one list through sorting, paging, search, group and archive in a row. The steps build on
// each other: the search starts from page 3 and the group is chosen while the search is still set.
TEST_F(CustomersFixture, SortsFiltersAndPagesTheBranchsCustomers) {
    // The number is padded to two digits so that text order equals number order: "09" comes before
    // "10", whereas a bare "9" would come after it.
    for (int i = 0; i < 23; ++i) add(QStringLiteral("Müşteri %1").arg(i, 2, 10, QLatin1Char('0')));
    add(QStringLiteral("ali Kaya"), CustomerGroup::vip);
    // The name does not contain the later search word; the tag does. That makes this customer the
    // proof that tags are searched.
    add(QStringLiteral("Zeki"), CustomerGroup::loyal)->tags = {QStringLiteral("Ali'nin komşusu")};
    // This archived customer and the next one, moved to another branch, must stay out of the
    // normal list.
    add(QStringLiteral("Eski"))->isArchived = true;
    add(QStringLiteral("Başka şube"))->branchId = QStringLiteral("branch-2");
    open();

    // 23 numbered customers plus "ali Kaya" and "Zeki" make 25; the archived one and the one of
    // the other branch are not counted.
    EXPECT_EQ(page->listed().rowCount(), 25);
    EXPECT_EQ(shownNames().front(), QStringLiteral("Müşteri 00")) << "upper case sorts before lower case";
    EXPECT_EQ(rows().size(), 10);
    EXPECT_TRUE(page->findChild<PaginationBar *>(QStringLiteral("customersPager")));
    page->setPage(3);
    settle();
    // With 10 rows a page, page 3 holds entries 21 to 25: the last three numbered names, then
    // "Zeki", then the name in lower case.
    EXPECT_EQ(shownNames(),
              QStringList({QStringLiteral("Müşteri 20"), QStringLiteral("Müşteri 21"), QStringLiteral("Müşteri 22"),
                           QStringLiteral("Zeki"), QStringLiteral("ali Kaya")}));
    page->setPage(9);
    EXPECT_EQ(page->shownPage(), 3) << "a page past the end shows the last";

    // The search matches name, phone, e-mail and tags, lower-cased.
    page->setSearchText(QStringLiteral("ALİ"));
    settle();
    // The query is written in capitals with the dotted İ, yet it finds "ali Kaya" by name and
    // "Zeki" by its tag.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Zeki"), QStringLiteral("ali Kaya")}));
    // The search was entered on page 3. Two hits fill a single page, so the page number has to
    // come back to 1.
    EXPECT_EQ(page->shownPage(), 1);
    chip("chipVip")->click();
    settle();
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("ali Kaya")}));
    EXPECT_TRUE(chip("chipVip")->isChecked());
    EXPECT_FALSE(chip("chipAll")->isChecked());
    chip("chipVip")->click();
    EXPECT_TRUE(chip("chipVip")->isChecked()) << "choosing the chosen chip keeps it";
    // Clearing the search keeps the group.
    page->findChild<QLineEdit *>(QStringLiteral("customerSearch"))->actions()[1]->trigger();
    settle();
    EXPECT_EQ(page->searchText(), QString());
    // The search text and the group are separate filters: clearing one leaves the other as it was.
    EXPECT_EQ(page->groupFilter(), CustomerGroup::vip);

    // "Eski" is a standard customer, so the VIP choice is undone first and cannot be what decides
    // the archive list.
    chip("chipAll")->click();
    chip("chipArchive")->click();
    settle();
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Eski")}));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("customerCount"))->text(),
              QStringLiteral("1 arşivlenmiş müşteri"));
}

// "Ali" is a standard customer while the VIP filter is on, so the picked name could not show
// unless picking also clears the group.
TEST_F(CustomersFixture, PickingACustomerSearchesByItsNameAndClearsTheGroup) {
    add(QStringLiteral("Ali"), CustomerGroup::standard);
    add(QStringLiteral("Veli Alioğlu"), CustomerGroup::vip);
    add(QStringLiteral("Cem"), CustomerGroup::vip);
    open();
    page->setGroupFilter(CustomerGroup::vip);
    // The callback answers the dialog while the coroutine that opened it waits. In tests that need
    // a result, answerAfter hands back what that coroutine returned.
    pickertest::answerAfter(page->openSearch(), [] {
        auto *dialog = pickertest::openDialog(QStringLiteral("customer-picker-dialog"));
        // Inside a callback ASSERT leaves just the lambda, not the test, so the checks after the
        // call still run when the dialog was not found.
        ASSERT_NE(dialog, nullptr);
        auto *panel = pickertest::part<CustomerPickerPanel>(dialog, "customerPickerPanel");
        ASSERT_NE(panel, nullptr);
        pickertest::clickShownRow(panel->list(), 0);  // "Ali"
    });
    EXPECT_EQ(page->searchText(), QStringLiteral("Ali"));
    EXPECT_EQ(page->groupFilter(), std::nullopt);
    settle();
    // The picked name becomes an ordinary search text, so "Veli Alioğlu" matches as well because
    // it contains "Ali". "Cem" does not.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Ali"), QStringLiteral("Veli Alioğlu")}));
}

// Three customers cover the three balance cases: owing, in credit and settled.
TEST_F(CustomersFixture, RowsShowFiguresAlertsAndOpenTheCard) {
    auto debt = add(QStringLiteral("Borçlu"));
    auto credit = add(QStringLiteral("Alacaklı"));
    auto even = add(QStringLiteral("Denk"));
    ticketWithBalance(store, debt->id, 100, 64.5);
    ticketWithBalance(store, credit->id, 80, 100);
    // 10 minus 9.995 leaves 0.005. A remainder that small counts as settled, so the row must show
    // no balance line.
    ticketWithBalance(store, even->id, 10, 9.995);
    // The last argument marks a note as a staff alert. The plain note is added after it, so the
    // row must pick the alert and not simply the latest note.
    addCustomerNote(store, *debt, QStringLiteral("Isırır"), true);
    addCustomerNote(store, *debt, QStringLiteral("Sakin not"), false);
    open();
    // Rows are found by the id they carry, not by position, because the page sorts by name. The
    // result is null when the customer is not on the shown page.
    const auto rowOf = [this](const std::shared_ptr<Customer> &c) -> QWidget * {
        for (auto *row : rows())
            if (row->property("customerId").toString() == c->id) return row;
        return nullptr;
    };
    EXPECT_EQ(rowText(rowOf(debt), "balanceLine"), QStringLiteral("Borç: ") + money(35.5));
    EXPECT_EQ(rowText(rowOf(credit), "balanceLine"), QStringLiteral("Alacak: ") + money(20));
    EXPECT_EQ(rowText(rowOf(even), "balanceLine"), QString());
    EXPECT_EQ(rowText(rowOf(debt), "staffAlertText"), QStringLiteral("Isırır"));
    EXPECT_EQ(rowText(rowOf(even), "lastVisit"), QStringLiteral("Tamamlanan ziyaret yok"));

    // The event is sent to the row widget itself, at a point inside it, so this checks the row's
    // own click handling and not that of a child.
    QTest::mouseClick(rowOf(even), Qt::LeftButton, {}, QPoint(30, 20));
    // Exactly one entry: a single click must not ask for the profile twice.
    ASSERT_EQ(profilesOpened.size(), 1u);
    EXPECT_EQ(profilesOpened[0], even);
}

TEST_F(CustomersFixture, NarrowWindowPutsTheFiguresUnderTheRow) {
    auto debt = add(QStringLiteral("Borçlu"));
    ticketWithBalance(store, debt->id, 100, 64.5);
    // At this width the row folds visits, spending and balance into one line, where the wide row
    // gives the balance its own label.
    open(760, 700);
    ASSERT_EQ(rows().size(), 1);
    // The middle figure is the ticket's total of 100, not the 64.5 paid; the rest, 100 - 64.5 =
    // 35.5, follows as debt.
    EXPECT_EQ(rowText(rows()[0], "visitsValue"),
              QStringLiteral("0 ziyaret · %1 · Borç %2").arg(money(100), money(35.5)));
    // The narrow row uses a shorter text than the wide one, which says "Tamamlanan ziyaret yok".
    EXPECT_EQ(rowText(rows()[0], "lastVisit"), QStringLiteral("Ziyaret yok"));
}

// The sign-in comes before open(), so the page is built under the viewer's rights from the start.
TEST_F(CustomersFixture, WithoutTheManageRightThereIsNoAddButtonAndNoRowMenu) {
    add(QStringLiteral("Ali"));
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {UserPermission::customersView});
    accesstest::signIn(store, QStringLiteral("viewer"));
    open();
    // findChild also finds hidden widgets, so null means the button was not made at all, rather
    // than hidden or disabled. The same goes for the row menu below.
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("addCustomer")), nullptr);
    EXPECT_EQ(page->findChild<QToolButton *>(QStringLiteral("customerActions")), nullptr);
}

// Covers two outcomes of the row actions: a deletion the store turns down, and an archiving that
// empties the page being looked at.
TEST_F(CustomersFixture, DeleteRefusalAndArchivingTheLastRowOfAPage) {
    // Eleven customers at ten a page leave exactly one, "M10", alone on page 2.
    for (int i = 0; i < 11; ++i) add(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')));
    open();
    // The listed records are in display order over the pages together, so the back is "M10" and
    // the front "M00".
    auto last = page->listed().records().back();
    auto kept = page->listed().records().front();
    // One appointment carrying the customer's id is enough history to block the deletion; its
    // other fields are left at their defaults.
    auto a = std::make_shared<Appointment>();
    a->customerId = kept->id;
    store.appointments.push_back(a);

    // Deleting a customer with an appointment shows the store's refusal.
    bool told = false;
    // Two dialogs follow one another in this one task: the question, then the refusal. The
    // callback has to answer both, or the task would keep waiting on the second.
    pickertest::answerAfter(page->handleCustomerAction(kept, QStringLiteral("delete")), [&told] {
        pickertest::openDialog(QStringLiteral("deleteCustomerDialog"))
            ->findChild<QPushButton *>(QStringLiteral("confirmYes"))
            ->click();
        // The refusal follows once the question has closed and settled.
        for (int i = 0; i < 100 && !told; ++i) {
            // Polls for up to 100 times 20 ms, two seconds in all, and stops once the refusal has
            // been read. qWait runs the event loop, which the second dialog needs in order to
            // appear.
            QTest::qWait(20);
            QWidget *refusal = pickertest::openDialog(QStringLiteral("customerNotDeletedDialog"));
            if (!refusal) continue;
            // Compared with the store's own constant, so the dialog has to show the store's reason
            // and not a wording of its own.
            for (QLabel *label : refusal->findChildren<QLabel *>()) told = told || label->text() == kCustomerHasHistory;
            refusal->findChild<QPushButton *>(QStringLiteral("tellOk"))->click();
        }
    });
    EXPECT_TRUE(told);
    // The yes to the question alone must not have removed the record.
    EXPECT_TRUE(AppStore::isListed(store.customers, *kept));

    page->setPage(2);
    settle();
    ASSERT_EQ(shownNames(), QStringList({last->name}));
    pickertest::answerAfter(page->handleCustomerAction(last, QStringLiteral("archive")), [] {
        pickertest::openDialog(QStringLiteral("archiveCustomerDialog"))
            ->findChild<QPushButton *>(QStringLiteral("confirmYes"))
            ->click();
    });
    settle();
    EXPECT_TRUE(last->isArchived);
    // Archiving took the sole row of page 2. Ten customers are left, which fill one page, so the
    // page number falls back to 1.
    EXPECT_EQ(page->shownPage(), 1);
    EXPECT_EQ(rows().size(), 10);

    // Restoring asks no question, so the task can simply be run to its end without a callback.
    runTask(page->handleCustomerAction(last, QStringLiteral("restore")));
    EXPECT_FALSE(last->isArchived);
}

// One dialog is used for a refused and then an accepted save, which shows that a refusal keeps it
// open with its input.
TEST_F(CustomersFixture, AddCustomerDialogNeedsNameAndPhone) {
    open();
    // Compared from inside the dialog, so that a refused save is caught before the later one adds
    // a customer.
    const std::size_t before = store.customers.size();
    auto added = pickertest::answerAfter(showAddCustomerDialog(page, store), [this, before] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("addCustomerDialog"));
        ASSERT_NE(dialog, nullptr);
        // Three blanks count as no name, because the field is trimmed before it is checked. The
        // phone is filled, so the name alone causes the refusal.
        dialog->findChild<QLineEdit *>(QStringLiteral("customerName"))->setText(QStringLiteral("   "));
        dialog->findChild<QLineEdit *>(QStringLiteral("customerPhone"))->setText(QStringLiteral("555"));
        dialog->findChild<QPushButton *>(QStringLiteral("addCustomerSave"))->click();
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("customerFormError"))->text(),
                  QStringLiteral("Ad soyad ve telefon zorunludur."));
        EXPECT_EQ(store.customers.size(), before);
        // The phone from the first attempt is still in its field, so just the name has to be
        // corrected.
        dialog->findChild<QLineEdit *>(QStringLiteral("customerName"))->setText(QStringLiteral("Ayşe"));
        dialog->findChild<QLineEdit *>(QStringLiteral("customerEmail"))->setText(QStringLiteral(" Ayse@X.com "));
        auto *group = dialog->findChild<QComboBox *>(QStringLiteral("customerGroup"));
        // Position 2 of the box stands for VIP, as the stored group shows; changing the order of
        // the entries breaks this step.
        group->setCurrentIndex(2);
        dialog->findChild<QPushButton *>(QStringLiteral("addCustomerSave"))->click();
    });
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->email, QStringLiteral("Ayse@X.com"));
    EXPECT_EQ(added->group, CustomerGroup::vip);
    // No source was chosen, so the record gets the text for "not specified" and not an empty one.
    EXPECT_EQ(added->source, QStringLiteral("Belirtilmedi"));
    settle();
    // The page picks up the new customer by itself; no rebuild is asked for here.
    EXPECT_EQ(shownNames(), QStringList({QStringLiteral("Ayşe")}));

    // The short form takes just a name and a phone, trims both, and marks the record with its own
    // source so it can be told from a full entry.
    auto quick = pickertest::answerAfter(showQuickCustomerDialog(page, store), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("quickCustomerDialog"));
        dialog->findChild<QLineEdit *>(QStringLiteral("customerName"))->setText(QStringLiteral(" Cem "));
        dialog->findChild<QLineEdit *>(QStringLiteral("customerPhone"))->setText(QStringLiteral(" 1 "));
        dialog->findChild<QPushButton *>(QStringLiteral("quickCustomerSave"))->click();
    });
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->source, QStringLiteral("Hızlı randevu kaydı"));
    EXPECT_EQ(quick->name, QStringLiteral("Cem"));
}

// open() is left out on purpose: it would replace the registered profile action with the recorder.
TEST_F(CustomersFixture, TheAreaFillsTheDashboardsCustomerCard) {
    registerCustomersArea(areas);
    ASSERT_TRUE(areas.actions.showCustomerProfile);
    ASSERT_NE(areas.destination(DestinationId::customers), nullptr);
    auto c = add(QStringLiteral("Ali"));
    window.resize(1280, 800);
    window.show();
    areas.actions.showCustomerProfile(&window, true, c, store, nullptr);
    settle();
    QWidget *dialog = pickertest::openDialog(QStringLiteral("customerProfileDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("Ali"));
    // The card follows the window: 94 % of a small one, 1080 × 780 of a large one, back again when it shrinks.
    auto *card = dialog->findChild<QWidget *>(QStringLiteral("customerProfileCard"));
    ASSERT_NE(card, nullptr);
    // 94 % of 1280 is about 1203, which the limit of 1080 cuts; 94 % of 800 is 752, which is under
    // the limit of 780.
    EXPECT_EQ(card->size(), QSize(1080, 752));
    // Worked sizes: 800 × 700 gives 752 × 658, both by the percentage. 1400 × 900 would give 1316
    // × 846 and is held at 1080 × 780. 1100 × 800 gives 1034 × 752, so the card must also shrink
    // again after having been at its limit.
    const struct {
        QSize window;
        QSize card;
    } sizes[] = {{{800, 700}, {752, 658}}, {{1400, 900}, {1080, 780}}, {{1100, 800}, {1034, 752}}};
    for (const auto &c : sizes) {
        window.resize(c.window);
        settle();
        EXPECT_EQ(card->size(), c.card) << c.window.width();
    }
    // Closed here, while the window it belongs to is still there, and then given time to finish.
    static_cast<QDialog *>(dialog)->reject();
    settle();
}

// ---- The customer card

namespace {

// Hosts the card by itself, without the page or the profile dialog around it. A test sets the
// customer first, then opens the card, and may open another one later in the same test.
struct CardFixture : CustomersFixture {
    // Has to be set before openCard(), which hands it to the card.
    std::shared_ptr<Customer> customer;
    // Owned by the fixture. A test that deletes the card early must set this to null or open
    // another, since TearDown deletes whatever it points to.
    CustomerProfileCard *card = nullptr;

    // The id is plain ASCII and becomes part of the price field's object name, "price-" plus the
    // id. The name may hold Turkish letters and is therefore read as UTF-8.
    std::shared_ptr<ServiceItem> service(const char *id, const char *name) {
        auto s = std::make_shared<ServiceItem>();
        s->id = QString::fromLatin1(id);
        s->name = QString::fromUtf8(name);
        s->standardPrice = 200;
        store.services.push_back(s);
        return s;
    }
    // Replaces the pointer without deleting an earlier card, so delete that one first. The width
    // matters: the card is a window of its own here, and the pet section chooses dialogs or pages
    // by it.
    void openCard(bool canEdit = true, int width = 1080, int height = 780) {
        card = new CustomerProfileCard(store, areas, customer, canEdit, nullptr);
        card->resize(width, height);
        card->show();
        settle();
    }
    // The card refers to the store and the areas, so it goes before the base clean-up and before
    // those members are destroyed. Deleting a null pointer does nothing.
    void TearDown() override {
        delete card;
        CustomersFixture::TearDown();
    }
    // The areas whose pages the pet cards offer, as the program registers them.
    void registerClinicalAreas() {
        registerClinicalAgendaArea(areas);
        registerVeterinaryDiagnosticsArea(areas);
        registerVeterinaryRecordsArea(areas);
        registerVeterinaryHospitalizationsArea(areas);
        registerVeterinaryCareArea(areas);
        registerVeterinarySurgeryArea(areas);
    }
    // Looks up by type and name together, so null can mean either no such name or a widget of
    // another type. Hidden widgets and those on other tabs are found too.
    template <class T>
    T *in(const char *name) const {
        return card->findChild<T *>(QLatin1String(name));
    }
};

}  // namespace

// The refused save and the accepted one run on the same card, so the second also proves that the
// first left no half-written state behind.
TEST_F(CardFixture, SaveKeepsUntouchedPricesAndRefusesATextThatIsNoNumber) {
    service("svc-a", "Muayene");
    service("svc-b", "Aşı");
    service("svc-c", "Tıraş");
    customer = add(QStringLiteral("Ali"));
    // "svc-c" gets no price of its own here; it is the one that gains a price through its field
    // later.
    customer->customPrices = {{QStringLiteral("svc-a"), 149.5}, {QStringLiteral("svc-b"), 90}};
    openCard();
    // The field shows two decimals and a comma, but the stored value must stay 149.5 if nobody
    // edits it.
    EXPECT_EQ(in<QLineEdit>("price-svc-a")->text(), QStringLiteral("149,50"));

    in<QLineEdit>("price-svc-b")->setText(QStringLiteral("on beş"));
    in<QLineEdit>("profileNameField")->setText(QStringLiteral("Ali Veli"));
    // save() returns the reason for a refusal, or nothing on success, so a true value here means
    // the save was turned down.
    const auto refusal = card->save();
    ASSERT_TRUE(refusal);
    // The message names the service, so the user can tell which of several price fields to
    // correct.
    EXPECT_TRUE(refusal->contains(QStringLiteral("Aşı")));
    EXPECT_EQ(card->errorText(), *refusal);
    // The card moves to the prices tab by itself, because the refused field is not on the tab it
    // was opened with.
    EXPECT_EQ(card->tabBar()->currentIndex(), int(CustomerProfileCard::pricesTab));
    EXPECT_EQ(customer->name, QStringLiteral("Ali")) << "nothing is stored while a price is refused";
    EXPECT_EQ(customer->customPrices.size(), 2u);

    // A service that arrived while the card was open has no field and keeps its own price.
    service("svc-new", "Yeni");
    // Added to the record behind the card's back. A save that rebuilt the prices from its fields
    // alone would lose this entry.
    customer->customPrices.emplace_back(QStringLiteral("svc-new"), 12.25);
    // A blank field means no special price, so the 90 stored for this service is removed. It is
    // not taken as zero.
    in<QLineEdit>("price-svc-b")->setText(QStringLiteral(" "));
    in<QLineEdit>("price-svc-c")->setText(QStringLiteral("75,5"));
    int batches = 0;
    // Connected after the refused save, so the count covers the successful one. Name and prices
    // both change, yet must arrive as a single notice.
    QObject::connect(&store, &AppStore::stateChanged, [&batches](const StoreChange &) { ++batches; });
    ASSERT_EQ(card->save(), std::nullopt);
    EXPECT_EQ(batches, 1) << "one save, one announcement";
    EXPECT_EQ(customer->name, QStringLiteral("Ali Veli"));
    // "svc-a" and "svc-new" keep their values, "svc-b" is gone, and "svc-c" is appended with the
    // 75.5 read from "75,5".
    EXPECT_EQ(customer->customPrices, (OrderedRealMap{{QStringLiteral("svc-a"), 149.5},
                                                      {QStringLiteral("svc-new"), 12.25},
                                                      {QStringLiteral("svc-c"), 75.5}}));
    // The refusal text of the first attempt has to disappear once a save succeeds.
    EXPECT_EQ(card->errorText(), QString());
}

// Sets up values the form cannot represent, a source outside its list and a preferred member who
// does not exist, and checks that saving other fields does not lose them.
TEST_F(CardFixture, SaveChecksNameAndPhoneAndWritesTheDrafts) {
    customer = add(QStringLiteral("Ali"));
    customer->source = QStringLiteral("Fuar");
    customer->sectorData = {{QStringLiteral("clinicPreferences"), QStringLiteral("Sabah")}};
    customer->preferredStaffId = QStringLiteral("staff-gone");
    openCard();
    // The box can just show "Diğer" for a source it does not offer. Writing that back would
    // replace "Fuar", so the save has to notice that the box was not touched.
    EXPECT_EQ(in<QComboBox>("profileSourceField")->currentText(), QStringLiteral("Diğer"));
    // No entry fits the unknown staff id, so nothing is selected. The save further down must keep
    // the id all the same.
    EXPECT_EQ(in<QComboBox>("profileStaffField")->currentIndex(), -1);

    in<QLineEdit>("profileNameField")->setText(QStringLiteral("  "));
    EXPECT_EQ(card->save(), QStringLiteral("Ad soyad ve telefon zorunludur."));
    EXPECT_EQ(card->errorText(), QStringLiteral("Ad soyad ve telefon zorunludur."));
    EXPECT_EQ(customer->name, QStringLiteral("Ali"));

    in<QLineEdit>("profileNameField")->setText(QStringLiteral("Ali Can"));
    // Split at the commas, each part is trimmed, the empty one is dropped and the second "a" is a
    // duplicate, which leaves "a" and "b".
    in<QLineEdit>("profileTagsField")->setText(QStringLiteral(" a , , b, a "));
    // A blank text removes the key from the sector data instead of storing an empty value; the
    // comparison below expects just the other key.
    in<QPlainTextEdit>("clinicPreferences")->setPlainText(QStringLiteral(" "));
    in<QPlainTextEdit>("ownerInstructions")->setPlainText(QStringLiteral("Kafes ile gelir"));
    in<QCheckBox>("profileWhatsApp")->setChecked(true);
    ASSERT_EQ(card->save(), std::nullopt);
    EXPECT_EQ(customer->name, QStringLiteral("Ali Can"));
    EXPECT_EQ(customer->tags, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(customer->source, QStringLiteral("Fuar")) << "an untouched source outside the list stays";
    EXPECT_EQ(customer->preferredStaffId, QStringLiteral("staff-gone"));
    EXPECT_EQ(customer->sectorData,
              (OrderedTextMap{{QStringLiteral("ownerInstructions"), QStringLiteral("Kafes ile gelir")}}));
    EXPECT_TRUE(customer->whatsAppConsent);
}

// Inputs stay visible but disabled, while the buttons that would change something are not built at
// all.
TEST_F(CardFixture, WithoutEditEveryInputIsDisabledAndOnlyCloseIsOffered) {
    customer = add(QStringLiteral("Ali"));
    openCard(false);
    EXPECT_FALSE(in<QLineEdit>("profileNameField")->isEnabled());
    EXPECT_FALSE(in<QCheckBox>("profileReminder")->isEnabled());
    EXPECT_FALSE(in<QPlainTextEdit>("profileNotes")->isEnabled());
    EXPECT_EQ(in<QPushButton>("profileSave"), nullptr);
    EXPECT_EQ(in<QPushButton>("profileCancel")->text(), QStringLiteral("Kapat"));
    EXPECT_EQ(in<QPushButton>("addNote"), nullptr);
    EXPECT_EQ(in<QPushButton>("addPet"), nullptr);
    // Even a direct call is turned down without the edit right: the returned refusal is what makes
    // this true.
    EXPECT_TRUE(card->save());
}

TEST_F(CardFixture, SummaryFollowsTheStaffDraftAndNotesArriveAtOnce) {
    // The member is assigned to the signed-in branch, which is what makes a selectable entry for
    // the box.
    auto member = accesstest::addStaff(store, QStringLiteral("staff-1"), {QStringLiteral("branch-main")});
    member->name = QStringLiteral("Deniz");
    customer = add(QStringLiteral("Ali"));
    // Four alerts, one more than the summary lists: it shows the newest three, latest first, while
    // the chips show all four.
    for (int i = 1; i <= 4; ++i) addCustomerNote(store, *customer, QStringLiteral("Uyarı %1").arg(i), true);
    openCard();
    QStringList alerts;
    for (auto *line : card->findChildren<QLabel *>(QStringLiteral("staffAlertLine"))) alerts << line->text();
    EXPECT_EQ(alerts,
              QStringList({QStringLiteral("• Uyarı 4"), QStringLiteral("• Uyarı 3"), QStringLiteral("• Uyarı 2")}));
    EXPECT_EQ(card->findChildren<QLabel *>(QStringLiteral("alertChip")).size(), 4);

    auto *staff = in<QComboBox>("profileStaffField");
    // QComboBox sends activated() for a choice made by the user, not for setCurrentIndex, so the
    // test emits it to reach the card's handler.
    staff->setCurrentIndex(1);
    Q_EMIT staff->activated(1);
    settle();
    EXPECT_EQ(in<QWidget>("summaryStaff")->findChild<QLabel *>(QStringLiteral("summaryValue"))->text(),
              QStringLiteral("Deniz"));
    EXPECT_EQ(customer->preferredStaffId, std::nullopt) << "not stored before the save";

    // Unlike the form fields, a note is written by its own dialog at once; card->save() is not
    // called here.
    pickertest::answerAfter(card->showAddNote(), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("addNoteDialog"));
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("noteField"))->setPlainText(QStringLiteral(" Yeni not "));
        dialog->findChild<QPushButton *>(QStringLiteral("noteAdd"))->click();
    });
    settle();
    // The newest note stands first, and the blanks around the typed text are gone.
    EXPECT_EQ(customer->timelineNotes.front().text, QStringLiteral("Yeni not"));
    EXPECT_EQ(card->findChildren<QLabel *>(QStringLiteral("noteText")).front()->text(), QStringLiteral("Yeni not"));
}

// Photos bypass the draft too: adding and removing change the record directly, without a save.
TEST_F(CardFixture, PhotosAreAddedAndRemovedAtOnce) {
    customer = add(QStringLiteral("Ali"));
    openCard();
    QImage large(3200, 2000, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    QByteArray file;
    // The picture is encoded as PNG into memory, because the picker hands over file contents and
    // not a path.
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    large.save(&buffer, "PNG");
    // The picker is a static hook in place of a file dialog. It holds its own copy of the bytes
    // and stays set for later tests until it is reset.
    CustomerProfileCard::imagePicker = [file](QWidget *) { return std::optional<QByteArray>(file); };
    runTask(card->pickPhoto(ClientPhotoCategory::before));
    runTask(card->pickPhoto(ClientPhotoCategory::profile));
    settle();
    ASSERT_EQ(customer->photos.size(), 2u);
    // The profile photo was added second and stands first. The other one carries a label made from
    // its category.
    EXPECT_EQ(customer->photos[0].category, ClientPhotoCategory::profile);
    EXPECT_EQ(customer->photos[1].label, QStringLiteral("İşlem öncesi"));
    // 3200 × 2000 is halved to 1600 × 1000, so the proportions are kept.
    EXPECT_EQ(QImage::fromData(customer->photos[0].bytes).size(), QSize(1600, 1000)) << "stored scaled down";
    EXPECT_EQ(card->findChildren<QWidget *>(QStringLiteral("photoTile")).size(), 2);
    card->findChildren<QToolButton *>(QStringLiteral("removePhoto")).front()->click();
    EXPECT_EQ(customer->photos.size(), 1u);
    // An empty optional means the user closed the picker. It is no error, so no message may
    // appear, in contrast to the unreadable bytes tried next.
    CustomerProfileCard::imagePicker = [](QWidget *) { return std::optional<QByteArray>(); };
    runTask(card->pickPhoto(ClientPhotoCategory::other));
    EXPECT_EQ(customer->photos.size(), 1u) << "a cancelled picker stores nothing";
    EXPECT_TRUE(card->errorText().isEmpty());
    CustomerProfileCard::imagePicker = [](QWidget *) { return std::optional<QByteArray>(QByteArrayLiteral("notes")); };
    runTask(card->pickPhoto(ClientPhotoCategory::other));
    EXPECT_EQ(customer->photos.size(), 1u) << "a file that is no picture stores nothing";
    EXPECT_TRUE(card->errorText().startsWith(QStringLiteral("Seçilen dosya açılabilen bir fotoğraf değil.")))
        << card->errorText().toStdString();
    // Undoes the static hook, which would otherwise outlive this test and answer for the picker in
    // others.
    CustomerProfileCard::imagePicker = nullptr;
}

// Two appointments, one of them tied to a ticket that is still owed, show which of them the
// history may list.
TEST_F(CardFixture, HistoryKeepsOpenDebtsApartFromTheEntries) {
    customer = add(QStringLiteral("Ali"));
    auto a = std::make_shared<Appointment>();
    a->id = QStringLiteral("appointment-1");
    a->customerId = customer->id;
    a->startAt = LocalDateTime(2026, 3, 1, 10);
    store.appointments.push_back(a);
    // Copies the appointment into a separate object, so the new id and service set on it do not
    // change the first one.
    auto loose = std::make_shared<Appointment>(*a);
    loose->id = QStringLiteral("appointment-2");
    store.appointments.push_back(loose);
    auto debt = ticketWithBalance(store, customer->id, 100, 40);
    // Links the unpaid ticket to the first appointment. The debt card then stands for both, and
    // the list below must leave them out.
    debt->appointmentId = a->id;
    loose->serviceId = QStringLiteral("service-gone");  // removed on another device
    openCard();
    card->selectTab(CustomerProfileCard::historyTab);
    settle();
    EXPECT_EQ(card->findChildren<QWidget *>(QStringLiteral("debtCard")).size(), 1);
    QStringList entries;
    // An entry carries either id as a property; one that is not set reads as empty. Joining the
    // two therefore gives the id of whatever the entry shows.
    for (auto *entry : card->findChildren<QWidget *>(QStringLiteral("historyEntry")))
        entries << entry->property("appointmentId").toString() + entry->property("ticketId").toString();
    EXPECT_EQ(entries, QStringList({QStringLiteral("appointment-2")})) << "the debt's appointment is not listed again";
    const auto labels = card->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->text() == QStringLiteral("Bilinmeyen hizmet");
    })) << "a missing service shows a placeholder instead of ending the program";
}

// The action is left unset for the first card and set for the second, which checks both sides of
// the same condition.
TEST_F(CardFixture, TicketsOpenThroughTheTicketsAreaWhenItOffersTheirDialog) {
    customer = add(QStringLiteral("Ali"));
    auto debt = ticketWithBalance(store, customer->id, 100, 40);
    // Without the tickets area nothing offers to open a ticket.
    openCard();
    card->selectTab(CustomerProfileCard::historyTab);
    settle();
    EXPECT_EQ(in<QPushButton>("openDebtTicket"), nullptr);
    EXPECT_EQ(in<QToolButton>("openTicket"), nullptr);
    // The buttons are decided when the card is built, so the action set below needs a new card to
    // take effect.
    delete card;
    card = nullptr;

    std::vector<QString> opened;
    areas.actions.showSalesTicket = [&opened](QWidget *, std::shared_ptr<SalesTicket> ticket, AppStore &) {
        opened.push_back(ticket->id);
    };
    openCard();
    card->selectTab(CustomerProfileCard::historyTab);
    settle();
    auto *debtButton = in<QPushButton>("openDebtTicket");
    ASSERT_NE(debtButton, nullptr);
    ASSERT_TRUE(debtButton->isEnabled());
    debtButton->click();
    // One click, one request, carrying the id of the unpaid ticket.
    EXPECT_EQ(opened, std::vector<QString>{debt->id});
}

// The open debt card lays its parts out by its own width and opens its ticket from anywhere on it.
TEST_F(CardFixture, TheDebtCardFollowsItsWidthAndOpensFromAnywhere) {
    customer = add(QStringLiteral("Ali"));
    auto debt = ticketWithBalance(store, customer->id, 1250, 400);
    // Changed through the shared ticket before the card is built, so its label shows this id.
    debt->id = QStringLiteral("ticket-7");
    int opened = 0;
    areas.actions.showSalesTicket = [&opened](QWidget *, std::shared_ptr<SalesTicket>, AppStore &) { ++opened; };
    openCard();
    card->selectTab(CustomerProfileCard::historyTab);
    settle();
    auto *debtCard = card->findChild<QWidget *>(QStringLiteral("debtCard"));
    ASSERT_NE(debtCard, nullptr);
    // Alone in a frame, so that its width is the test's.
    QWidget frame;
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the debt card to this layout makes it a child of the frame and takes it out of the
    // profile card. The stretch after it absorbs spare height, so the card is not pulled taller.
    layout->addWidget(debtCard);
    layout->addStretch(1);
    auto *remaining = debtCard->findChild<QWidget *>(QStringLiteral("debtRemainingBox"));
    auto *id = debtCard->findChild<QLabel *>(QStringLiteral("debtTicketId"));
    auto *open = debtCard->findChild<QPushButton *>(QStringLiteral("openDebtTicket"));
    const QList<QWidget *> chips = debtCard->findChildren<QWidget *>(QStringLiteral("accountChip"));
    ASSERT_EQ(chips.size(), 3);
    // The parts sit in nested containers, and their own geometry is relative to those. Mapping
    // them to the debt card makes their positions comparable.
    const auto at = [&](const QWidget *w) { return QRect(w->mapTo(debtCard, QPoint()), w->size()); };
    // The cases sit on both sides of each limit. Measured without the 36 px, the remaining amount
    // moves to the right from 520 (556 - 36), while 519 keeps it below; the button moves beside
    // the texts from 560 (596 - 36). The third chip wraps at 384 but no longer at 452.
    struct Case {
        int width;
        bool remainingAtRight;
        bool buttonBeside;
        bool chipsWrap;
    };
    // The card's padding and borders take 36 px from the block's width.
    for (const Case c : {Case{420, false, false, true}, Case{488, false, false, false}, Case{506, false, false, false},
                         Case{555, false, false, false}, Case{556, true, false, false}, Case{595, true, false, false},
                         Case{596, true, true, false}, Case{900, true, true, false}}) {
        SCOPED_TRACE(c.width);
        frame.resize(c.width, 500);
        frame.show();
        settle();
        // A minimum width could make the card larger than its frame. The checks below would then
        // measure another case than the one named.
        ASSERT_EQ(debtCard->width(), c.width);
        const int block = c.width - 36;
        if (c.remainingAtRight) {
            // The remaining amount starts above the end of the id's line and to the right of it,
            // which means both share a line. Otherwise it starts below and fills the block.
            EXPECT_LT(at(remaining).top(), at(id).bottom());
            EXPECT_GT(at(remaining).left(), at(id).right());
        } else {
            EXPECT_GT(at(remaining).top(), at(id).bottom());
            EXPECT_EQ(at(remaining).width(), block);
        }
        if (c.buttonBeside) {
            EXPECT_LT(at(open).left(), c.width);
            EXPECT_GT(at(open).left(), c.width / 2);
        } else {
            EXPECT_EQ(at(open).width(), block);
        }
        // QRect::right() is the last pixel inside, hence the extra 1 to get the true gap: 9 px
        // between chips on a line, and in the same way 8 px between lines.
        EXPECT_EQ(at(chips[1]).left() - at(chips[0]).right() - 1, 9);
        if (c.chipsWrap)
            EXPECT_EQ(at(chips[2]).top() - at(chips[0]).bottom() - 1, 8);
        else
            EXPECT_EQ(at(chips[2]).top(), at(chips[0]).top());
    }
    EXPECT_TRUE(id->font().bold());
    // QIcon has no comparison of its own, so both icons are drawn at 18 px and compared as images.
    EXPECT_EQ(open->icon().pixmap(18, 18).toImage(),
              lineIcon(LineIcon::openInNew, theme::primary).pixmap(18, 18).toImage());
    // A click on its texts, its figures or its button opens the ticket.
    QTest::mouseClick(id, Qt::LeftButton);
    // A chip that does not take the click passes the event on to its parent, which is how the
    // press reaches the card.
    QTest::mouseClick(chips[1], Qt::LeftButton);
    QTest::mouseClick(open, Qt::LeftButton);
    // Three clicks, three requests: pressing the button must not also count as a click on the card
    // around it.
    EXPECT_EQ(opened, 3);
    // The profile card no longer owns this widget after the move into the frame, so the test
    // removes and deletes it itself.
    layout->removeWidget(debtCard);
    delete debtCard;
}

// Runs a pet through refused saves, a first save and archiving, with the same section showing the
// result each time.
TEST_F(CardFixture, PetsAreAddedEditedAndArchivedInTheSection) {
    customer = add(QStringLiteral("Ali"));
    openCard();
    card->selectTab(CustomerProfileCard::petsTab);
    auto *section = static_cast<VeterinaryProfilesSection *>(card->findChild<QWidget *>(QStringLiteral("petSection")));
    ASSERT_NE(section, nullptr);
    // No id means a new pet; passing the id of an existing one opens the editor on that pet.
    pickertest::answerAfter(section->openEditor(std::nullopt), [] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("petEditorDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *editor = pickertest::part<PetProfileEditor>(dialog, "petEditor");
        // The first save finds no name and is refused, and the editor stays open for the next
        // attempts.
        editor->findChild<QPushButton *>(QStringLiteral("petEditorSave"))->click();
        EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("petEditorError"))->text(),
                  QStringLiteral("Hayvan adını girin."));
        editor->setValue(QStringLiteral("name"), QStringLiteral(" Pamuk "));
        // A weight is read as a number: words are refused on the field, which is marked.
        editor->setValue(QStringLiteral("weightKg"), QStringLiteral("yirmi sekiz"));
        // The name is fine now, so this refusal comes from the weight alone.
        editor->findChild<QPushButton *>(QStringLiteral("petEditorSave"))->click();
        EXPECT_EQ(editor->findChild<QLabel *>(QStringLiteral("petEditorError"))->text(),
                  QStringLiteral("Kilo için geçerli bir sayı girin (örn. 7,50)."));
        EXPECT_TRUE(editor->findChild<QLineEdit *>(QStringLiteral("pet-field-weightKg"))->property("error").toBool());
        // The weight is optional: an emptied field passes where words did not.
        editor->setValue(QStringLiteral("weightKg"), QString());
        editor->setValue(QStringLiteral("lifeStatus"), QStringLiteral("deceased"));
        // The field for the cause of death exists once the status is "deceased".
        EXPECT_NE(editor->findChild<QWidget *>(QStringLiteral("pet-field-deathCause")), nullptr);
        editor->setValue(QStringLiteral("deathCause"), QStringLiteral("Travma"));
        editor->setValue(QStringLiteral("lifeStatus"), QStringLiteral("active"));
        EXPECT_EQ(editor->value(QStringLiteral("deathCause")), QString()) << "back to alive empties the death fields";
        editor->findChild<QPushButton *>(QStringLiteral("petEditorSave"))->click();
    });
    ASSERT_EQ(customer->linkedProfiles.size(), 1u);
    // Taken after the editor has closed, since adding a pet to the list could move the records
    // this refers to.
    const CustomerLinkedProfile &pet = customer->linkedProfiles.front();
    EXPECT_EQ(pet.name, QStringLiteral("Pamuk"));
    // Blank fields are not stored, and the name is kept outside the field map, so the status alone
    // remains.
    EXPECT_EQ(pet.fields, (OrderedTextMap{{QStringLiteral("lifeStatus"), QStringLiteral("active")}}));
    settle();
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("activePetCount"))->text(), QStringLiteral("1 aktif"));

    // Archiving asks no question and is written at once. The active count drops to 0 and the
    // archive heading counts the pet.
    section->toggleArchived(pet.id);
    settle();
    EXPECT_TRUE(customer->linkedProfiles.front().isArchived);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("activePetCount"))->text(), QStringLiteral("0 aktif"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("petArchiveHeading"))->text(), QStringLiteral("Arşiv (1)"));
    auto *archiveIcon = card->findChild<QLabel *>(QStringLiteral("petArchiveIcon"));
    ASSERT_TRUE(archiveIcon);
    EXPECT_FALSE(archiveIcon->pixmap().isNull());
    EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("pet-card-") + pet.id)) << "the card carries its pet's key";
}

// However long the species, breed and chip, the card's subtitle takes two lines and ends in "…".
TEST_F(CardFixture, APetsSubtitleTakesAtMostTwoLines) {
    customer = add(QStringLiteral("Ali"));
    const QString breed = QStringLiteral("Anadolu çoban köpeği melezi uzun tüylü ").repeated(6).trimmed();
    addCustomerLinkedProfile(store, *customer,
                             {{QStringLiteral("species"), QStringLiteral("Köpek")},
                              {QStringLiteral("breed"), breed},
                              {QStringLiteral("microchip"), QStringLiteral("9001").repeated(30)}},
                             QStringLiteral("Karabaş"), {});
    addCustomerLinkedProfile(store, *customer, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                             QStringLiteral("Alfa"), {});
    openCard(true, 640, 780);
    card->selectTab(CustomerProfileCard::petsTab);
    settle();
    const auto subtitles = card->findChildren<kit::ClampedParagraph *>(QStringLiteral("petSubtitle"));
    ASSERT_EQ(subtitles.size(), 2);
    kit::ClampedParagraph *shortOne = subtitles[0], *longOne = subtitles[1];  // Alfa comes first
    EXPECT_EQ(shortOne->text(), QStringLiteral("Kedi"));
    // The tooltip is there for text that was cut. A subtitle that fits must not have one.
    EXPECT_TRUE(shortOne->toolTip().isEmpty());
    // The widget's text holds the laid-out lines joined by line breaks, while fullText() keeps the
    // uncut original for the tooltip.
    const QStringList lines = longOne->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_EQ(longOne->toolTip(), longOne->fullText());
    // Allows two lines of the font, the top margin and 2 px for rounding, so a third line could
    // not fit.
    EXPECT_LE(longOne->height(), 2 * longOne->fontMetrics().lineSpacing() + longOne->contentsMargins().top() + 2);
    for (const QString &line : lines) EXPECT_LE(longOne->fontMetrics().horizontalAdvance(line), longOne->width());
}

// The buttons of the first pet card as the bar lays them out: "<page key>=<text>", the pet id left off.
QStringList petButtons(QWidget *card) {
    // The result is empty when the card has no action bar.
    QStringList buttons;
    auto *bar = card->findChild<QWidget *>(QStringLiteral("petActionBar"));
    if (!bar) return buttons;
    // The bar's parent carries the pet's id, which is needed to cut it off the button names.
    const QString petId = bar->parentWidget()->property("petId").toString();
    for (int i = 0; i < bar->layout()->count(); ++i) {
        QWidget *w = bar->layout()->itemAt(i)->widget();
        // Names have the form "pet-<key>-<id>". For "pet-lab-7" with the id "7", mid(4) gives
        // "lab-7" and chopping two characters leaves "lab".
        QString key = w->objectName().mid(4);
        key.chop(petId.size() + 1);
        auto *button = qobject_cast<QPushButton *>(w);
        // The menu button is no QPushButton, so it adds its key alone, "more", without a text.
        buttons << (button ? key + QLatin1Char('=') + button->text() : key);
    }
    return buttons;
}

// Takes any widget of a window and searches that whole window for the message bar. A bar that is
// hidden counts as no message.
QString snackText(QWidget *any) {
    auto *label = any->window()->findChild<QLabel *>(QStringLiteral("snackBar"));
    return label && label->isVisible() ? label->text() : QString();
}

// Pages come from the registry, so one extra page and one replacement are registered after the
// real areas to show that order and key are respected.
TEST_F(CardFixture, PetButtonsComeFromTheRegisteredPagesTwoClicksFromTheCard) {
    registerClinicalAreas();
    QStringList opened;
    const auto open = [&opened](QWidget *, AppStore &, std::shared_ptr<Customer> owner,
                                const CustomerLinkedProfile &pet) {
        opened << owner->name + QLatin1Char('/') + pet.name;
    };
    // The order 25 is meant to place this page between the examinations, at 20, and the page that
    // follows them.
    areas.addPetPage({.key = QStringLiteral("weights"), .label = QStringLiteral("Tartı"), .order = 25, .open = open});
    // Another examinations page registered later takes the first one's place.
    areas.addPetPage(
        {.key = QStringLiteral("examinations"), .label = QStringLiteral("Muayene"), .order = 20, .open = open});
    customer = add(QStringLiteral("Ali"));
    addCustomerLinkedProfile(store, *customer, {}, QStringLiteral("Pamuk"), {});
    openCard();
    // The first click: the pets tab.
    QTest::mouseClick(card->tabBar(), Qt::LeftButton, {},
                      card->tabBar()->tabRect(CustomerProfileCard::petsTab).center());
    settle();
    // "Detay" comes first, "Düzenle" and the menu last, with the registered pages between them by
    // their order. "Muayene" appears once, although two pages were registered under its key.
    EXPECT_EQ(petButtons(card), (QStringList{"detail=Detay", "history=Geçmiş", "examinations=Muayene", "weights=Tartı",
                                             "vaccinations=Aşı/Parazit", "lab=Tahlil", "imaging=Görüntüleme",
                                             "prescriptions=Reçete", "vitals=Kilo/Vital", "hospitalizations=Yatış",
                                             "surgeries=Operasyon", "edit=Düzenle", "more"}));
    const QString petId = customer->linkedProfiles.front().id;
    auto *examinations = card->findChild<QPushButton *>(QStringLiteral("pet-examinations-") + petId);
    ASSERT_TRUE(examinations && examinations->isVisible());
    // The second click: the page.
    examinations->click();
    // The owner and pet recorded here show that the later registration's handler was called, and
    // just once.
    EXPECT_EQ(opened, QStringList{QStringLiteral("Ali/Pamuk")});
    EXPECT_TRUE(card->findChild<QPushButton *>(QStringLiteral("pet-history-") + petId)->isEnabled());
    EXPECT_TRUE(card->findChild<QPushButton *>(QStringLiteral("pet-lab-") + petId)->isEnabled());
    EXPECT_TRUE(card->findChild<QPushButton *>(QStringLiteral("pet-surgeries-") + petId)->isEnabled());
}

// The card is opened without the edit right, and pet pages are still offered: looking at records
// is separate from editing the pet.
TEST_F(CardFixture, APetPageOpensOnlyInTheCustomersBranch) {
    QStringList opened;
    areas.addPetPage({.key = QStringLiteral("lab"),
                      .label = QStringLiteral("Tahlil"),
                      .open = [&opened](QWidget *, AppStore &, std::shared_ptr<Customer>,
                                        const CustomerLinkedProfile &pet) { opened << pet.name; }});
    customer = add(QStringLiteral("Ali"));
    addCustomerLinkedProfile(store, *customer, {}, QStringLiteral("Pamuk"), {});
    openCard(false);
    card->selectTab(CustomerProfileCard::petsTab);
    settle();
    EXPECT_EQ(petButtons(card), (QStringList{QStringLiteral("detail=Detay"), QStringLiteral("lab=Tahlil")}))
        << "without the edit right: no \"Düzenle\" and no menu";
    auto *lab = card->findChild<QPushButton *>(QStringLiteral("pet-lab-") + customer->linkedProfiles.front().id);
    ASSERT_NE(lab, nullptr);
    // The customer changes branch after the card was built. The button stays, so the branch has to
    // be checked at the moment of the click.
    customer->branchId = QStringLiteral("branch-other");
    lab->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(snackText(card), QStringLiteral("Hayvan kartı seçili mağazaya ait değil. Önce doğru mağazayı seçin."));
    // Back in the current branch the same button works again, without a new card.
    customer->branchId = store.currentBranchId;
    lab->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Pamuk")});
}

// The action bar flows from 560 px of its own width, each button as wide as its label; below, its buttons fill equal
// cells 32 px high, 3 a line from 330 px, else 2; 3 px apart either way.
TEST_F(CardFixture, ThePetActionBarFlowsFrom560AndFillsAGridBelow) {
    registerClinicalAreas();
    customer = add(QStringLiteral("Ali"));
    addCustomerLinkedProfile(store, *customer, {}, QStringLiteral("Pamuk"), {});
    openCard();
    card->selectTab(CustomerProfileCard::petsTab);
    settle();
    auto *bar = card->findChild<QWidget *>(QStringLiteral("petActionBar"));
    ASSERT_NE(bar, nullptr);
    QLayout *layout = bar->layout();
    ASSERT_EQ(layout->count(), 12);  // "Detay", the nine pages, "Düzenle" and the menu
    const struct {
        int width;
        int columns;  // 0: flowing
    } cases[] = {{560, 0}, {559, 3}, {330, 3}, {329, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // The layout is measured and placed directly, without resizing the widget, so the width is
        // exactly the one under test whatever the card around it does.
        const int height = layout->heightForWidth(c.width);
        layout->setGeometry(QRect(0, 0, c.width, height));
        int bottom = 0;
        for (int i = 0; i < layout->count(); ++i) {
            const QRect r = layout->itemAt(i)->widget()->geometry();
            bottom = std::max(bottom, r.bottom() + 1);
            EXPECT_LE(r.right(), c.width - 1) << i;
            if (c.columns == 0) {
                // While flowing, a button gets the width it asks for. In the grid below, the cell
                // decides instead.
                EXPECT_EQ(r.width(), layout->itemAt(i)->sizeHint().width()) << i;
                EXPECT_GE(r.height(), 32) << i;
                // The gap is checked between neighbours on the same line; a button that starts a
                // new line has none on its left.
                const QRect before = i > 0 ? layout->itemAt(i - 1)->widget()->geometry() : QRect();
                if (i > 0 && before.top() == r.top()) {
                    EXPECT_EQ(r.left(), before.right() + 1 + 3) << i;
                }
                continue;
            }
            // Cell widths with 3 px gaps: (559 - 6) / 3 is about 184.3, (330 - 6) / 3 is 108 and
            // (329 - 3) / 2 is 163. The tolerance of 1 px covers cells that do not divide evenly.
            const double cell = (c.width - (c.columns - 1) * 3) / double(c.columns);
            EXPECT_NEAR(r.width(), cell, 1.0) << i;
            EXPECT_EQ(r.height(), 32) << i;
            // Lines are 35 px apart: 32 px of button and 3 px of gap.
            EXPECT_EQ(r.top(), (i / c.columns) * 35) << i;
            EXPECT_NEAR(r.left(), (i % c.columns) * (cell + 3), 1.0) << i;
        }
        EXPECT_EQ(bottom, height) << "the bar is as tall as its lines";
        if (c.columns > 0) {
            // Twelve buttons in 3 columns make 4 lines, 4 × 35 - 3 = 137 px; in 2 columns they
            // make 6 lines and 207 px. The last line has no gap after it.
            EXPECT_EQ(height, ((12 + c.columns - 1) / c.columns) * 35 - 3);
        }
    }
}

// From 700 px of the window's width the pet editor and detail open as dialogs, narrower as full pages.
TEST_F(CardFixture, ThePetEditorAndDetailAreDialogsFrom700PxAndPagesBelow) {
    customer = add(QStringLiteral("Ali"));
    addCustomerLinkedProfile(store, *customer, {}, QStringLiteral("Pamuk"), {});
    const QString petId = customer->linkedProfiles.front().id;
    // Tells which kind of frame is open: "dialog", else the object name of the top page, else
    // "none".
    const auto shownFrame = [](const char *dialogName) {
        if (pickertest::openDialog(QLatin1String(dialogName))) return QStringLiteral("dialog");
        ClinicalPage *page = clinicaltest::topPage();
        return page ? page->objectName() : QStringLiteral("none");
    };
    // The two widths sit on either side of the limit, so moving it by a single pixel fails one of
    // the cases.
    for (const auto &[width, editorFrame, detailFrame] :
         {std::tuple{700, "dialog", "dialog"}, std::tuple{699, "petEditorPage", "petDetailPage"}}) {
        SCOPED_TRACE(width);
        openCard(true, width);
        card->selectTab(CustomerProfileCard::petsTab);
        settle();
        auto *section =
            static_cast<VeterinaryProfilesSection *>(card->findChild<QWidget *>(QStringLiteral("petSection")));
        QString editor, detail;
        pickertest::answerAfter(section->openEditor(petId),
                                [&editor, &shownFrame] { editor = shownFrame("petEditorDialog"); });
        pickertest::answerAfter(section->openDetails(petId),
                                [&detail, &shownFrame] { detail = shownFrame("petDetailDialog"); });
        EXPECT_EQ(editor, QLatin1String(editorFrame));
        EXPECT_EQ(detail, QLatin1String(detailFrame));
        // A new width needs a new card, and the old one must be gone before the pointer is reused.
        delete card;
        card = nullptr;
        settle();
    }
}

// On a narrow window the pages add a pet, show it and edit it from the detail, which stays below the editor and
// shows the saved values.
TEST_F(CardFixture, OnANarrowWindowThePetPagesAddShowAndEditAPet) {
    using clinicaltest::topPage;
    customer = add(QStringLiteral("Ali"));
    openCard(true, 600);
    card->selectTab(CustomerProfileCard::petsTab);
    settle();
    auto *section = static_cast<VeterinaryProfilesSection *>(card->findChild<QWidget *>(QStringLiteral("petSection")));
    { auto task = section->openEditor(std::nullopt); }
    // The task object was dropped at once, but the coroutine started when it was called and goes
    // on without it. The test then works with the page it opened.
    ClinicalPage *adding = topPage();
    ASSERT_TRUE(adding);
    EXPECT_EQ(adding->title(), QStringLiteral("Hayvan ekle"));
    EXPECT_EQ(clinicaltest::part(adding, "petEditorTitle"), nullptr) << "the title bar names the form";
    auto *editor = pickertest::part<PetProfileEditor>(adding, "petEditor");
    editor->setValue(QStringLiteral("name"), QStringLiteral("Pamuk"));
    clinicaltest::press(adding, "petEditorSave");
    ASSERT_EQ(customer->linkedProfiles.size(), 1u);
    // A successful save closes the page by itself.
    EXPECT_TRUE(openClinicalPages().isEmpty());
    const QString petId = customer->linkedProfiles.front().id;

    { auto task = section->openDetails(petId); }
    ClinicalPage *detail = topPage();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), QStringLiteral("Hayvan detayı"));
    // The editor opens above the detail, which is not closed: two pages are open until the save.
    clinicaltest::press(detail, "petDetailEdit");
    ClinicalPage *editing = topPage();
    ASSERT_NE(editing, detail);
    EXPECT_EQ(editing->title(), QStringLiteral("Hayvan kartını düzenle"));
    EXPECT_EQ(openClinicalPages().size(), 2);
    pickertest::part<PetProfileEditor>(editing, "petEditor")
        ->setValue(QStringLiteral("name"), QStringLiteral("Tarçın"));
    clinicaltest::press(editing, "petEditorSave");
    // The same detail page is on top again, not a new one, and it has to show the name that was
    // saved above it.
    ASSERT_EQ(topPage(), detail);
    EXPECT_EQ(clinicaltest::text(detail, "petDetailName"), QStringLiteral("Tarçın"));
    // Leaves the last page before the card is deleted, so that no page remains open for the
    // following tests.
    detail->leave();
    settle();
}

// Pictures of the pet section and its pages on narrow windows, only when asked for (VORLA_SHOT_DIR).
TEST_F(CardFixture, ThePetSectionOnNarrowWindows) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    pickertest::ThemeScope look;
    registerClinicalAreas();
    customer = add(QStringLiteral("Ali"));
    addCustomerLinkedProfile(store, *customer,
                             {{QStringLiteral("species"), QStringLiteral("Kedi")},
                              {QStringLiteral("breed"), QStringLiteral("Tekir")},
                              {QStringLiteral("microchip"), QStringLiteral("900123")}},
                             QStringLiteral("Pamuk"), QStringLiteral("Sakin"));
    const QString petId = customer->linkedProfiles.front().id;
    addCustomerLinkedProfile(
        store, *customer,
        {{QStringLiteral("species"), QStringLiteral("Köpek")},
         {QStringLiteral("breed"), QStringLiteral("Anadolu çoban köpeği melezi, uzun tüylü, iri yapılı ").repeated(3)},
         {QStringLiteral("microchip"), QStringLiteral("900123456789012")}},
        QStringLiteral("Zeytin"), {});
    // The second pet is archived so that the pictures show the active list and the archive
    // together. An empty result means the store accepted the change.
    EXPECT_EQ(setCustomerLinkedProfileArchived(store, true, *customer, customer->linkedProfiles.back().id),
              std::nullopt);
    // A new card is made for each width, so a picture shows the section as first laid out and not
    // after a resize.
    for (int width : {380, 520, 699, 1080}) {
        openCard(true, width, 900);
        card->selectTab(CustomerProfileCard::petsTab);
        settle();
        auto *section = card->findChild<QWidget *>(QStringLiteral("petSection"));
        section->grab().save(QStringLiteral("%1/pet_section_%2.png").arg(folder).arg(width));
        delete card;
        card = nullptr;
    }
    openCard(true, 600, 900);
    card->selectTab(CustomerProfileCard::petsTab);
    settle();
    auto *section = static_cast<VeterinaryProfilesSection *>(card->findChild<QWidget *>(QStringLiteral("petSection")));
    // The two lambdas have different types, so they are wrapped in std::function to fit in one
    // list.
    for (const auto &[name, open] : {std::pair<const char *, std::function<QCoro::Task<>()>>{
                                         "pet_editor_page", [&] { return section->openEditor(petId); }},
                                     std::pair<const char *, std::function<QCoro::Task<>()>>{
                                         "pet_detail_page", [&] { return section->openDetails(petId); }}}) {
        { auto task = open(); }
        ClinicalPage *page = clinicaltest::topPage();
        ASSERT_TRUE(page) << name;
        settle();
        page->window()->grab().save(QStringLiteral("%1/%2_600.png").arg(folder, QLatin1String(name)));
        // Left before the next round, so that topPage() then finds the page opened there.
        page->leave();
        settle();
    }
}

// The pet has a date of death but neither a cause nor notes, which checks that empty rows are
// listed with a placeholder and not dropped.
TEST_F(CardFixture, PetDetailShowsDeathRowsOnlyForADeceasedPet) {
    customer = add(QStringLiteral("Ali"));
    addCustomerLinkedProfile(store, *customer,
                             {{QStringLiteral("lifeStatus"), QStringLiteral("deceased")},
                              {QStringLiteral("deathDate"), QStringLiteral("2023-11-07")}},
                             QStringLiteral("Pamuk"), {});
    window.resize(1280, 800);
    window.show();
    QStringList rows;
    // The last argument withholds editing, so the dialog must come without its edit button.
    pickertest::answerAfter(showPetDetailDialog(&window, store, customer, customer->linkedProfiles.front().id, false),
                            [&rows] {
                                QWidget *dialog = pickertest::openDialog(QStringLiteral("petDetailDialog"));
                                ASSERT_NE(dialog, nullptr);
                                // Collected as "key=value", so the checks below depend neither on
                                // the order of the rows nor on their captions.
                                for (auto *row : dialog->findChildren<QWidget *>(QStringLiteral("petDetailRow")))
                                    rows << row->property("key").toString() + QLatin1Char('=') +
                                                row->findChild<QLabel *>(QStringLiteral("petDetailValue"))->text();
                                EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("petDetailEdit")), nullptr);
                            });
    EXPECT_TRUE(rows.contains(QStringLiteral("lifeStatus=Öldü")));
    // The stored date 2023-11-07 is shown with the day first.
    EXPECT_TRUE(rows.contains(QStringLiteral("deathDate=07.11.2023")));
    EXPECT_TRUE(rows.contains(QStringLiteral("deathCause=Belirtilmedi")));
    EXPECT_TRUE(rows.contains(QStringLiteral("notes=Belirtilmedi")));
    // The name is not among the rows.
    EXPECT_FALSE(rows.contains(QStringLiteral("name=Pamuk")));
}

// Plain functions without a store or a window, so no fixture is needed.
TEST(PetTexts, DatesLifeStatusAndSubtitles) {
    EXPECT_EQ(petDateLabel(QStringLiteral("2023-11-07")), QStringLiteral("07.11.2023"));
    // A text that is no date is shown as it was entered, so older free text is not lost.
    EXPECT_EQ(petDateLabel(QStringLiteral("geçen yıl")), QStringLiteral("geçen yıl"));
    // A status the program does not know reads as alive.
    EXPECT_EQ(petLifeStatusLabel(QStringLiteral("lost")), QStringLiteral("Hayatta"));
    CustomerLinkedProfile pet;
    pet.fields = {{QStringLiteral("species"), QStringLiteral("Kedi")},
                  {QStringLiteral("microchip"), QStringLiteral("  ")}};
    // A chip number of blanks counts as none, so neither its label nor a separator appears.
    EXPECT_EQ(petCardSubtitle(pet), QStringLiteral("Kedi"));
    pet.fields = {{QStringLiteral("breed"), QStringLiteral("Tekir")},
                  {QStringLiteral("microchip"), QStringLiteral("123")}};
    EXPECT_EQ(petCardSubtitle(pet), QStringLiteral("Tekir • Çip: 123"));
}

// A cloud login of limited rights receives only part of the records (no tickets without a tickets right,
// only its own appointments): its list and card say that their figures count only those.
TEST_F(CardFixture, FiguresOfALimitedLoginSayWhatTheyCount) {
    customer = add(QStringLiteral("Ayşe"));
    // Fully paid, so the customer has spent 1100 and owes nothing; the notes must depend on the
    // rights and not on an open balance.
    ticketWithBalance(store, customer->id, 1100, 1100);
    // Counts the notes that would show if the root were shown, so the result does not depend on
    // whether the root itself is on screen.
    const auto scopeNotes = [this](QWidget *root, const char *name) {
        int count = 0;
        for (auto *w : root->findChildren<QWidget *>(QLatin1String(name))) count += w->isVisibleTo(root);
        return count;
    };
    open();
    openCard();
    EXPECT_EQ(scopeNotes(page, "customerFiguresScope"), 0);
    EXPECT_EQ(scopeNotes(card, "metricScope"), 0);
    delete card;

    // The right to see appointments is given, the one for tickets is not, so the money figures can
    // cover just part of the records.
    accesstest::addUser(store, QStringLiteral("staff"), roles::staff,
                        {UserPermission::customersView, UserPermission::appointmentsView});
    accesstest::signIn(store, QStringLiteral("staff"));
    // The page is already open under the owner. The notice makes it look at the new rights; the
    // card is simply opened anew.
    store.notifyListeners();
    settle();
    EXPECT_EQ(scopeNotes(page, "customerFiguresScope"), 1);
    openCard();
    EXPECT_EQ(scopeNotes(card, "metricScope"), 2);  // the spending and the balance
    EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("metricSpending"))->toolTip(), customerui::kPartialFiguresNote);
}

// At 1400 × 900 the "Yeni müşteri" form shows whole, without scroll bars; an empty save shows its refusal
// in sight.
// The add-customer dialog opens as wide as its form and grows for its refusal: no scroll bar comes, the title stays
// in sight and "Kaydet" stays under the pointer. The quick dialog shows the same refusal under its fields.
TEST_F(CustomersFixture, TheAddCustomerDialogsGrowForTheirRefusal) {
    pickertest::ThemeScope look;
    open(1280, 880);
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    auto added = pickertest::answerAfter(showAddCustomerDialog(page, store), [&] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("addCustomerDialog"));
        ASSERT_NE(dialog, nullptr);
        settle();
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("alertBody"));
        auto *form = dialog->findChild<QWidget *>(QStringLiteral("addCustomerForm"));
        ASSERT_TRUE(scroll && form);
        // The form has a fixed width, and the view around it must be at least as wide, or a
        // horizontal scroll bar would come.
        EXPECT_EQ(form->width(), 580);
        EXPECT_GE(scroll->viewport()->width(), form->width());
        auto *save = dialog->findChild<QPushButton *>(QStringLiteral("addCustomerSave"));
        // Noted in screen coordinates before the refusal. The dialog grows, so a position inside
        // the dialog would not tell whether the button moved under the pointer.
        const QPoint saveAt = save->mapToGlobal(QPoint());
        const int before = dialog->height();
        save->click();
        settle();
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("customerFormError"));
        ASSERT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), QStringLiteral("Ad soyad ve telefon zorunludur."));
        EXPECT_GT(dialog->height(), before);
        // A scroll bar whose maximum is 0 has nothing to scroll, so the content fits in that
        // direction.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        // The title still starts at the top of the view: the body was not scrolled to bring the
        // error into sight.
        EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("alertTitle"))->mapTo(scroll->viewport(), QPoint()).y(),
                  0);
        EXPECT_EQ(save->mapToGlobal(QPoint()), saveAt);
        const QRect seen = scroll->viewport()->rect();
        // The whole label has to lie within the visible part, not just its first line.
        EXPECT_TRUE(seen.contains(QRect(error->mapTo(scroll->viewport(), QPoint()), error->size())));
        if (!folder.isEmpty()) dialog->grab().save(folder + QStringLiteral("/add_customer_refused_1280.png"));
    });
    // Nothing was saved, so the dialog returns no customer.
    EXPECT_EQ(added, nullptr);
    auto quick = pickertest::answerAfter(showQuickCustomerDialog(page, store), [&] {
        QWidget *dialog = pickertest::openDialog(QStringLiteral("quickCustomerDialog"));
        ASSERT_NE(dialog, nullptr);
        settle();
        const int before = dialog->height();
        dialog->findChild<QPushButton *>(QStringLiteral("quickCustomerSave"))->click();
        settle();
        auto *error = dialog->findChild<QLabel *>(QStringLiteral("customerFormError"));
        ASSERT_TRUE(error->isVisible());
        EXPECT_GT(dialog->height(), before);
        // The quick dialog is measured against its own height: the lower edge of the message must
        // not run past it.
        EXPECT_LE(error->mapTo(dialog, QPoint(0, error->height())).y(), dialog->height());
        if (!folder.isEmpty()) dialog->grab().save(folder + QStringLiteral("/quick_customer_refused_1280.png"));
    });
    EXPECT_EQ(quick, nullptr);
}

// Pictures of the page at the three widths, only when asked for (VORLA_SHOT_DIR names the folder).
TEST_F(CustomersFixture, ThePageAtThreeWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    pickertest::ThemeScope look;
    const char *names[] = {"Ayşe Demir", "Burak Yılmaz", "Canan Öztürk", "Deniz Kara", "Elif Şahin", "Fatih Arslan",
                           "Gül Aydın",  "Hakan Çelik",  "İrem Koç",     "Jale Tekin", "Kemal Uçar"};
    // The remainders mix the cases over eleven rows, one more than a page holds. Customers 1, 4, 7
    // and 10 owe money, for example 120 + 10 - 50 = 80 for number 1, while number 2 has a credit
    // of 30.
    for (int i = 0; i < 11; ++i) {
        auto c = add(QString::fromUtf8(names[i]), i % 3 == 0 ? CustomerGroup::vip : CustomerGroup::standard);
        if (i % 2) c->email = QStringLiteral("musteri%1@ornek.com").arg(i);
        if (i % 4 == 1) c->tags = {QStringLiteral("Kedi"), QStringLiteral("Aşı takibi")};
        if (i % 3 == 1) ticketWithBalance(store, c->id, 120 + 10 * i, 50);
        if (i == 2) ticketWithBalance(store, c->id, 50, 80);
    }
    addCustomerNote(store, *store.customers[0], QStringLiteral("Köpeği yabancılara karşı huysuz"), true);
    open(1400, 1300);
    for (int width : {800, 1100, 1400}) {
        window.resize(width, 1300);
        settle();
        // Rebuilt after the resize has settled, so the picture shows rows made for the new width.
        page->rebuild();
        settle();
        window.grab().save(QStringLiteral("%1/customers_%2.png").arg(folder).arg(width));
    }
}

// Without a rebuild from the test: an edit of one customer remakes its row alone; a ticket changes the row's
// figures; an archived customer leaves the list and the count.
TEST_F(CustomersFixture, ChangesReachTheRowsAndCountTheyTouch) {
    auto ali = add(QStringLiteral("Ali"));
    auto cem = add(QStringLiteral("Cem"));
    open();
    // Looks the row up afresh on every call, because a change can replace the widget.
    const auto rowOf = [this](const std::shared_ptr<Customer> &c) -> QWidget * {
        for (auto *row : rows())
            if (row->property("customerId").toString() == c->id) return row;
        return nullptr;
    };
    // The widgets are kept to compare identity later: the same pointer means the row was left
    // alone.
    QWidget *aliRow = rowOf(ali);
    QWidget *cemRow = rowOf(cem);
    ASSERT_TRUE(aliRow && cemRow);

    // The record is changed directly, which the page cannot notice; the notice below names the
    // collection and the id that changed.
    cem->phone = QStringLiteral("0555 111 22 33");
    store.notifyViews(StoreChange::record(Collection::customers, cem->id));
    settle();
    EXPECT_EQ(rowOf(ali), aliRow);
    ASSERT_NE(rowOf(cem), cemRow);
    EXPECT_EQ(rowText(rowOf(cem), "customerContact"), QStringLiteral("0555 111 22 33"));

    // The notice names the ticket and not the customer, so the page has to find whose row it
    // affects: 100 - 40 leaves 60 owed.
    const auto ticket = ticketWithBalance(store, ali->id, 100, 40);
    store.notifyViews(StoreChange::record(Collection::salesTickets, ticket->id));
    settle();
    EXPECT_EQ(rowText(rowOf(ali), "balanceLine"), QStringLiteral("Borç: ") + money(60));

    // No notice is sent by the test here: archiving through the store's function announces itself.
    archiveCustomer(store, *cem);
    settle();
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Ali")});
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("customerCount"))->text(), QStringLiteral("1 aktif müşteri"));
}

// Made in a window already shown, as the shell makes a page on a click in the sidebar: built once, at the size of
// its place, so its layout does not build it again; the rows are those first made, in order, each shown.
TEST_F(CustomersFixture, APageMadeInAShownWindowIsBuiltOnceAtTheSizeOfItsPlace) {
    for (int i = 0; i < 12; ++i) add(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')));
    // Set up by hand instead of through open(), because the window has to be visible before the
    // page is made.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 800);
    window.show();
    settle();
    page = new CustomersPage(store, areas, &window);
    // Collected straight after construction, before the page is in the layout, so a later rebuild
    // would show as different widgets. Twelve customers give the ten rows of page 1.
    const QList<QWidget *> made = page->findChildren<QWidget *>(QStringLiteral("customerRow"));
    QWidget *header = page->findChild<QWidget *>(QStringLiteral("customersHeader"));
    ASSERT_EQ(made.size(), 10);
    layout->addWidget(page);
    // A child made in a window that is already visible does not become visible with it and has to
    // be shown.
    page->show();
    settle();

    // Compares the pointers in order. Since rows() skips hidden widgets, this also proves that the
    // first rows are now on screen.
    EXPECT_EQ(rows(), made);
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("customersHeader")), header);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("customerCount"))->text(), QStringLiteral("12 aktif müşteri"));
    QStringList rowNames;
    // The names are read from the uncut text, because a label in a narrow column may show a
    // shortened one.
    for (QWidget *row : rows())
        rowNames << row->findChild<kit::ElidedLabel *>(QStringLiteral("customerName"))->fullText();
    EXPECT_EQ(rowNames, shownNames());
    // Twelve customers need a second page, so the pager has to be visible.
    EXPECT_TRUE(page->findChild<PaginationBar *>(QStringLiteral("customersPager"))->isVisible());
}
