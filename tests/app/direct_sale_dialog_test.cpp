/*
 * Drives the direct sale panel, its product picker, split payment editor, refund dialog and sales
 * history through their widgets, then checks both what they show and what lands in the store. A
 * fixture builds a clinic and a shown window for each test; panels become children of that window
 * and work on the clinic's store. Widgets are looked up by object name, and settle() has to run
 * between an edit and a look at rebuilt widgets. Dialogs are awaited, so the code that answers
 * them is queued or handed over before the wait begins. Two tests check no result of the panels
 * and only save pictures, when a folder is given in the environment.
 */
#include "modules/tickets/direct_sale_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/money_test_support.h"
#include "app/picker_test_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_direct_sales.h"
#include "core/ticket_support.h"
#include "kit/busy_indicator.h"
#include "kit/page_kit.h"
#include "modules/tickets/direct_sale_history_dialog.h"
#include "shared/financial_account_field.h"

namespace {

using namespace pickertest;
using moneytest::labelText;
using moneytest::named;

// Member order matters: store is a reference into clinic, so clinic must be declared first.
// Members are destroyed in reverse, so window goes first and takes its child panels with it while
// the store still exists.
struct DirectSaleTest : ::testing::Test {
    tickettest::Clinic clinic;
    AppStore &store = clinic.store;
    QWidget window;

    void SetUp() override {
        // Both products must be retail to be offered for direct sale; the picker test counts these
        // two among its 16.
        clinic.food->isRetailProduct = true;
        clinic.glove->isRetailProduct = true;
        window.resize(1100, 900);
        // A child counts as visible only when its ancestors are shown, so the isVisible() checks
        // on the panel's widgets depend on this.
        window.show();
    }
    // An assertion that returns early can leave a dialog open. Rejecting the visible ones here
    // keeps them from being found by the next test.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    // Shows what the last edit built and drops what it replaced.
    static void settle() {
        QApplication::processEvents();
        // processEvents() does not by itself carry out deleteLater() requests made at the same
        // event loop level. Sending them explicitly, with a null receiver for all objects, keeps a
        // lookup by name from finding a widget that was already replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DirectSalePanel *panel() {
        // The window owns the panel, so tests need not delete it. A test that calls this
        // repeatedly gathers several panels in the window unless it deletes them itself.
        auto *p = new DirectSalePanel(store, &window);
        p->resize(900, 700);
        p->show();
        QApplication::processEvents();
        return p;
    }
    // The returned item is the one the store uses, so a test can still change it afterwards, for
    // example to give it a barcode. A quantity of 0 makes a product that is for retail but out of
    // stock.
    std::shared_ptr<StockItem> retail(const QString &name, double price, double quantity) {
        auto item = clinic.addItem(name.toUtf8().constData(), price, 1, quantity);
        item->isRetailProduct = true;
        return item;
    }
    void signInLinked(std::optional<QString> staffId) {
        // The number of users grows with each call, so the id is new each time and one test can
        // sign in several sellers in turn.
        const QString id = QStringLiteral("seller-%1").arg(store.users.size());
        // staffManage is left out on purpose: these sellers may sell but not choose another staff
        // member.
        accesstest::addUser(store, id, roles::staff, {UserPermission::ticketsView, UserPermission::ticketsManage});
        // The link has to be in place before a panel is built, because the panel picks its
        // starting staff member from the signed-in user.
        store.users.back()->linkedStaffId = staffId;
        accesstest::signIn(store, id);
    }
};

}  // namespace

// Zero-rated and exempt products can be sold without a price mode. A taxable one needs both a rate
// above 0 and a known price mode, so 10 without a mode and 0 with a mode are both unusable, though
// each still gets a label. Whole rates print without decimals (20), others with two and a comma
// (8,50).
TEST(DirectSaleRules, TaxLabelAndUsableSaleTax) {
    struct Case {
        TaxSpec spec;
        QString label;
        bool usable;
    };
    for (const Case &c : {
             Case{TaxSpec{}, QStringLiteral("KDV belirtilmemiş"), false},
             Case{TaxSpec{0, TaxPriceMode::unspecified, TaxTreatment::zeroRated}, QStringLiteral("KDV %0"), true},
             Case{TaxSpec{0, TaxPriceMode::unspecified, TaxTreatment::exempt}, QStringLiteral("KDV istisna/muaf"),
                  true},
             Case{TaxSpec{20, TaxPriceMode::inclusive, TaxTreatment::taxable}, QStringLiteral("KDV %20 dahil"), true},
             Case{TaxSpec{8.5, TaxPriceMode::exclusive, TaxTreatment::taxable}, QStringLiteral("KDV %8,50 hariç"),
                  true},
             Case{TaxSpec{10, TaxPriceMode::unspecified, TaxTreatment::taxable},
                  QStringLiteral("KDV %10 fiyat türü belirtilmemiş"), false},
             Case{TaxSpec{0, TaxPriceMode::inclusive, TaxTreatment::taxable}, QStringLiteral("KDV %0 dahil"), false},
         }) {
        EXPECT_EQ(directSaleTaxLabel(c.spec), c.label);
        // The label is printed on failure because it tells the cases apart.
        EXPECT_EQ(directSaleTaxUsable(c.spec), c.usable) << c.label.toStdString();
    }
}

TEST_F(DirectSaleTest, StartsOnTheBranchWithTheUsersOwnStaffMemberOnly) {
    auto idle = accesstest::addStaff(store, QStringLiteral("staff-idle"), {QStringLiteral("branch-main")});
    idle->isActive = false;
    auto away = accesstest::addStaff(store, QStringLiteral("staff-away"), {QStringLiteral("branch-2")});
    struct Case {
        std::optional<QString> linked;
        QString chosen;
    };
    // Only the nurse passes both conditions. The second member is in the right branch but
    // inactive, the third is active but belongs to branch-2, and the last user has no linked staff
    // member; these three start with nobody chosen.
    for (const Case &c : {Case{clinic.nurse->id, clinic.nurse->id}, Case{idle->id, QString()},
                          Case{away->id, QString()}, Case{std::nullopt, QString()}}) {
        signInLinked(c.linked);
        auto *p = panel();
        EXPECT_EQ(p->branchId(), QStringLiteral("branch-main"));
        EXPECT_EQ(p->staffId(), c.chosen) << c.linked.value_or(QStringLiteral("none")).toStdString();
        // Without staffManage the staff member is shown, not chosen.
        EXPECT_EQ(named(p, "directSaleStaff"), nullptr);
        // Removed before the next user signs in, so no panel built for an earlier user stays in
        // the window.
        delete p;
    }
    QStringList names;
    clinic.vet->name = QStringLiteral("dr. Deniz");  // small letters after capitals
    for (const auto &member : panel()->staffForBranch()) names << member->name;
    // The order is case-sensitive: S (83) sorts before d (100), while an order that ignored case
    // would put Deniz first. The inactive member and the one from branch-2 are missing from the
    // list.
    EXPECT_EQ(names, QStringList({"Selin", "dr. Deniz"}));
}

TEST_F(DirectSaleTest, BasketKeepsToTheBranchStock) {
    auto shampoo = retail(QStringLiteral("Şampuan"), 30, 3);
    auto *p = panel();
    // Four additions meet a stock of 3. They share one basket line, which stops at 3 without any
    // message; only a product with no stock at all is refused with one, as checked below.
    for (int i = 0; i < 4; ++i) p->addProduct(shampoo);
    ASSERT_EQ(p->basket().size(), 1u);
    EXPECT_EQ(p->basket()[0].quantity, 3);
    EXPECT_FALSE(p->message().has_value());
    settle();
    EXPECT_FALSE(named(p, "directSaleMore")->isEnabled());
    // The quantity goes from 3 to 1, which frees stock and enables the plus button again. The next
    // decrease goes from 1 to 0 and removes the line instead of keeping it at zero.
    p->decreaseQuantity(0);
    p->decreaseQuantity(0);
    settle();
    EXPECT_TRUE(named(p, "directSaleMore")->isEnabled());
    p->decreaseQuantity(0);
    EXPECT_TRUE(p->basket().empty());

    auto empty = retail(QStringLiteral("Tasma"), 50, 0);
    p->addProduct(empty);
    EXPECT_EQ(p->message(), QStringLiteral("Tasma için bu mağazada stok yok."));
    EXPECT_TRUE(p->basket().empty());
}

TEST_F(DirectSaleTest, PickerOffersTwelveOfTheProductsInStock) {
    // Thirteen products named with two digits, from 00 to 12. With Vitamin and the two clinic
    // products that makes 16, enough to exceed the limit of 12 shown at once.
    for (int i = 0; i < 13; ++i) retail(QStringLiteral("Ürün %1").arg(i, 2, 10, QLatin1Char('0')), 10, 2);
    auto barcoded = retail(QStringLiteral("Vitamin"), 10, 2);
    barcoded->barcode = QStringLiteral("869123");
    // In stock but not for retail, so it must appear neither in the count of 16 nor in a search
    // for its name.
    clinic.addItem("Sarf", 5, 1, 4)->isRetailProduct = false;
    auto *p = panel();
    EXPECT_EQ(p->offeredProducts().size(), 16u);  // Mama, Eldiven and the ones above
    EXPECT_EQ(p->products(QString()).size(), 12u);
    EXPECT_EQ(labelText(p, "directSaleProductCount"),
              QStringLiteral("16 ürün seçime hazır · Ürün listesi yalnız seçim ekranında açılır."));
    // The search ignores surrounding blanks and matches inside the barcode: 9123 is found in
    // 869123.
    ASSERT_EQ(p->products(QStringLiteral(" 9123 ")).size(), 1u);
    EXPECT_EQ(p->products(QStringLiteral("9123"))[0], barcoded);
    EXPECT_TRUE(p->products(QStringLiteral("sarf")).empty());

    // The panel is passed as a parameter, not captured: a coroutine copies its parameters into its
    // own frame, while captures stay in the lambda object and die with it.
    runTask([](DirectSalePanel *p) -> QCoro::Task<> {
        // Queued before the picker opens, because the await below returns only once the picker has
        // closed. The timer fires when the event loop runs with the dialog already up.
        QTimer::singleShot(0, [] {
            auto *dialog = openDialog(QStringLiteral("directSaleProductPicker"));
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit *>(QStringLiteral("directSaleProductSearch"))->setText(QStringLiteral("vitam"));
            // The cast is unchecked, so this object name must belong to a PickerList. The filter
            // leaves Vitamin as the first row, which is why row 0 is clicked.
            clickShownRow(
                static_cast<PickerList *>(dialog->findChild<QWidget *>(QStringLiteral("directSaleProductList"))), 0);
        });
        co_await p->openProductPicker();
    }(p));
    ASSERT_EQ(p->basket().size(), 1u);
    EXPECT_EQ(p->basket()[0].item, barcoded);
}

TEST_F(DirectSaleTest, SaveStopsOnDiscountAndTaxProblems) {
    auto *p = panel();
    // An empty basket is refused before anything else can be wrong, so this must run before the
    // first product is added.
    EXPECT_FALSE(p->save());
    EXPECT_EQ(p->message(), QStringLiteral("Satışa en az bir ürün ekleyin."));
    p->addProduct(clinic.food);
    struct Case {
        bool percent;
        QString text;
        std::optional<QString> message;
    };
    const QString check = QStringLiteral("İndirim ve satış toplamını kontrol edin.");
    // The basket holds one product at 20. A discount of 100 percent would leave a total of 0,
    // 20,01 is one hundredth more than the price, and -1 would raise it; these share the general
    // message, while a percentage above 100 has its own.
    for (const Case &c : {Case{true, QStringLiteral("100"), check},
                          Case{true, QStringLiteral("150"), QStringLiteral("Yüzde indirim 100 değerini aşamaz.")},
                          Case{false, QStringLiteral("20,01"), check}, Case{false, QStringLiteral("-1"), check}}) {
        p->setPercentDiscount(c.percent);
        p->discountField()->setText(c.text);
        EXPECT_FALSE(p->save()) << c.text.toStdString();
        EXPECT_EQ(p->message(), c.message) << c.text.toStdString();
    }
    // Unreadable text counts as no discount.
    p->discountField()->setText(QStringLiteral("abc"));
    EXPECT_DOUBLE_EQ(p->total(), 20);
    // The last case left the discount in amount mode, so 10 means 20 - 10 = 10; as a percentage it
    // would give 18.
    p->discountField()->setText(QStringLiteral("10"));
    EXPECT_DOUBLE_EQ(p->total(), 10);

    clinic.food->saleTaxSpec = TaxSpec{};
    // The product was changed behind the panel's back, so the panel has to be told to read it
    // again.
    p->refresh();
    settle();
    EXPECT_FALSE(p->allTaxSpecified());
    EXPECT_TRUE(named(p, "directSaleTaxWarning")->isVisible());
    EXPECT_FALSE(p->completeButton()->isEnabled());
    // Called directly although the button is disabled: save() must refuse by itself and not rely
    // on the button. The discount of 10 is valid at this point, so tax is the only thing left to
    // complain about.
    EXPECT_FALSE(p->save());
    EXPECT_EQ(p->message(),
              QStringLiteral("Satış tamamlanamaz: sepette satış KDV bilgisi eksik veya geçersiz ürün var."));
}

// The refusal of "Satışı tamamla" stands under the payment card, below the fold of a low window: it
// scrolls into sight.
TEST_F(DirectSaleTest, ARefusalOfCompletingScrollsIntoSight) {
    ThemeScope look;
    auto *p = panel();
    // Low enough that the message under the payment card starts out of view; at the usual height
    // of 700 the test could pass without any scrolling.
    p->resize(900, 480);
    p->addProduct(clinic.food);
    p->discountField()->setText(QStringLiteral("-1"));
    settle();
    auto *scroll = p->findChild<QScrollArea *>(QStringLiteral("directSaleScroll"));
    ASSERT_TRUE(scroll);
    // Starting from the top means that a value above 0 at the end can only come from the scrolling
    // that follows the refusal.
    scroll->verticalScrollBar()->setValue(0);
    // click() does nothing on a disabled button, so this also relies on the button staying enabled
    // with a bad discount; the refusal comes from the attempt to save.
    p->completeButton()->click();
    // Showing the message, laying it out and scrolling to it may each need a round of events, so
    // one pass might not be enough.
    for (int i = 0; i < 3; ++i) settle();
    auto *message = qobject_cast<QLabel *>(named(p, "directSaleMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("İndirim ve satış toplamını kontrol edin."));
    ASSERT_TRUE(message->isVisible());
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // The message's rectangle is moved into viewport coordinates and must lie there whole; a
    // partly visible message fails.
    EXPECT_TRUE(
        scroll->viewport()->rect().contains(QRect(message->mapTo(scroll->viewport(), QPoint()), message->size())));
}

TEST_F(DirectSaleTest, ASinglePaymentSaleIsRecordedAndRefusalsComeBackAsTheMessage) {
    auto *p = panel();
    p->addProduct(clinic.food);
    p->addProduct(clinic.food);
    p->setLinePrice(0, 25);
    p->discountField()->setText(QStringLiteral("10"));
    p->setPercentDiscount(true);
    p->noteField()->setPlainText(QStringLiteral("Kasa önü"));
    p->chooseStaff(clinic.vet->id);
    p->setSingleMethod(QStringLiteral("Havale / EFT"));
    // 2 × 25 = 50, less 10 percent = 45. The price includes 20 percent tax, so the base is 45 /
    // 1.2 = 37.50 and the tax 7.50, as the label below shows.
    EXPECT_DOUBLE_EQ(p->total(), 45);
    EXPECT_EQ(
        labelText(p, "directSaleTotals"),
        QStringLiteral("Matrah %1 &nbsp; KDV %2 &nbsp; <b>Toplam %3</b>").arg(money(37.5), money(7.5), money(45)));
    const std::size_t before = store.salesTickets.size();
    // A bank transfer needs an account. The refusal must leave no trace: no new ticket, and the
    // basket stays so the user can correct the payment and try again.
    EXPECT_FALSE(p->save());
    EXPECT_EQ(p->message(), QStringLiteral("Tahsilat hesabı seçin."));
    EXPECT_EQ(store.salesTickets.size(), before);
    EXPECT_EQ(p->basket().size(), 1u);

    p->setSingleAccount(clinic.bank->id);
    ASSERT_TRUE(p->save());
    // The new ticket may stand at either end of the list, so the origin decides which one to take.
    const auto sale = store.salesTickets.back()->origin == TicketOrigin::directSale ? store.salesTickets.back()
                                                                                    : store.salesTickets.front();
    EXPECT_EQ(sale->origin, TicketOrigin::directSale);
    EXPECT_EQ(sale->status, TicketStatus::paid);
    EXPECT_EQ(sale->notes, QStringLiteral("Kasa önü"));
    // The discount is stored as an amount, not as the percentage typed: 10 percent of 50 is 5.
    EXPECT_DOUBLE_EQ(sale->discountAmount, 5);
    EXPECT_EQ(sale->lines[0].staffId, clinic.vet->id);
    ASSERT_EQ(sale->payments.size(), 1u);
    EXPECT_DOUBLE_EQ(sale->payments[0].amount, 45);
    EXPECT_EQ(sale->payments[0].financialAccountId, clinic.bank->id);
    // Two units were sold, and saving takes them out of the branch's stock.
    EXPECT_DOUBLE_EQ(clinic.inBranch(*clinic.food), 8);
}

TEST_F(DirectSaleTest, SplitPaymentsMustComeToTheTotal) {
    auto *p = panel();
    p->addProduct(clinic.food);
    p->addProduct(clinic.food);
    p->setLinePrice(0, 150);
    p->setSplitMode(true);
    // With a total of 300 and no payments yet, the split does not match and the sale cannot be
    // completed.
    EXPECT_FALSE(p->completeButton()->isEnabled());

    // The editor proposes what remains; a card needs an account.
    runTask([](DirectSalePanel *p, AppStore *store) -> QCoro::Task<> {
        QTimer::singleShot(0, [] {
            auto *dialog = openDialog(QStringLiteral("splitPaymentDialog"));
            ASSERT_NE(dialog, nullptr);
            auto *amount = dialog->findChild<QLineEdit *>(QStringLiteral("splitPaymentAmount"));
            EXPECT_EQ(amount->text(), QStringLiteral("300,00"));
            amount->setText(QStringLiteral("150"));
            dialog->findChild<QPushButton *>(QStringLiteral("splitPaymentSave"))->click();
        });
        co_await p->addSplitPaymentDialog();
        // Queued only after the first editor has closed; queued earlier, it would act on that one.
        // The first payment covered 150 of 300, so the editor now proposes the other 150.
        QTimer::singleShot(0, [store] {
            auto *dialog = openDialog(QStringLiteral("splitPaymentDialog"));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("splitPaymentAmount"))->text(),
                      QStringLiteral("150,00"));
            auto *method = dialog->findChild<QComboBox *>(QStringLiteral("splitPaymentMethod"));
            method->setCurrentText(QStringLiteral("Kredi kartı"));
            // Setting the current text in code does not emit activated(), which Qt sends only for
            // a choice by the user, so it is emitted by hand to make the editor react.
            Q_EMIT method->activated(method->currentIndex());
            dialog->findChild<QPushButton *>(QStringLiteral("splitPaymentSave"))->click();
            // The refused save keeps the editor open, so the same dialog can be completed below.
            EXPECT_EQ(labelText(dialog, "splitPaymentError"), QStringLiteral("Tahsilat hesabı seçin."));
            auto *field = static_cast<FinancialAccountField *>(
                dialog->findChild<QWidget *>(QStringLiteral("splitPaymentAccount")));
            ASSERT_NE(field->comboBox(), nullptr);
            const int card = field->comboBox()->findData(store->financialAccounts[1]->id);
            // findData() gives -1 when the account is not offered for this method; the check stops
            // the test before an invalid index is set.
            ASSERT_GE(card, 0);
            field->comboBox()->setCurrentIndex(card);
            Q_EMIT field->comboBox()->activated(card);
            dialog->findChild<QPushButton *>(QStringLiteral("splitPaymentSave"))->click();
        });
        co_await p->addSplitPaymentDialog();
    }(p, &store));
    ASSERT_EQ(p->splitPayments().size(), 2u);
    EXPECT_EQ(p->splitPayments()[1].paymentMethod, QStringLiteral("Kredi kartı"));
    EXPECT_TRUE(p->splitPaymentMatchesTotal());
    EXPECT_TRUE(p->completeButton()->isEnabled());
    settle();
    EXPECT_FALSE(named(p, "directSaleAddPayment")->isEnabled());

    // A smaller basket leaves the payments above the total.
    p->decreaseQuantity(0);
    settle();
    EXPECT_EQ(labelText(p, "directSaleRemaining"), QStringLiteral("Aşım: ") + money(150));
    EXPECT_EQ(named<QLabel>(p, "directSaleSplitWarning")->text(),
              QStringLiteral("Ödeme toplamı satış toplamını aşıyor."));
    EXPECT_FALSE(p->completeButton()->isEnabled());
    // Removes the card payment and leaves 150 against a total of 150, so the sale can be completed
    // again.
    p->removeSplitPayment(1);
    EXPECT_TRUE(p->completeButton()->isEnabled());
    ASSERT_TRUE(p->save());
    EXPECT_EQ(store.salesTickets.back()->payments.size(), 1u);
}

TEST_F(DirectSaleTest, SplitEditorLimit) {
    struct Case {
        QString typed;
        QString error;
    };
    // The remaining amount is 100. Half a hundredth above it is still accepted, a full hundredth
    // is not, and zero is refused with a message of its own.
    for (const Case &c : {Case{QStringLiteral("100,005"), QString()},
                          Case{QStringLiteral("100,01"),
                               QStringLiteral("Bu ödeme kalan tutarı aşamaz (") + money(100) + QStringLiteral(").")},
                          Case{QStringLiteral("0"), QStringLiteral("Sıfırdan büyük geçerli bir tutar girin.")}}) {
        QString error;
        const auto payment = answerAfter(showSplitPaymentEditor(&window, store, 100, std::nullopt), [&] {
            auto *dialog = openDialog(QStringLiteral("splitPaymentDialog"));
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit *>(QStringLiteral("splitPaymentAmount"))->setText(c.typed);
            dialog->findChild<QPushButton *>(QStringLiteral("splitPaymentSave"))->click();
            // An accepted payment closes the editor, so the error is read only while it is still
            // open; otherwise it stays empty, as the accepted case expects.
            if (dialog->isVisible()) error = labelText(dialog, "splitPaymentError");
        });
        EXPECT_EQ(payment.has_value(), c.error.isEmpty()) << c.typed.toStdString();
        EXPECT_EQ(error, c.error);
    }
}

// "Satış notu" grows with its text from one line to three, then scrolls inside.
TEST_F(DirectSaleTest, TheSaleNoteGrowsFromOneLineToThree) {
    auto *p = panel();
    auto *note = p->findChild<QPlainTextEdit *>(QStringLiteral("directSaleNote"));
    ASSERT_TRUE(note);
    std::vector<int> heights;
    // Texts of no, one, two, three and five lines. An empty note is as high as one line, and five
    // lines are no higher than three.
    for (const char *text : {"", "Kapıda teslim", "Kapıda teslim\nFatura adrese", "1\n2\n3", "1\n2\n3\n4\n5"}) {
        note->setPlainText(QString::fromUtf8(text));
        settle();
        heights.push_back(note->height());
    }
    EXPECT_EQ(heights[0], heights[1]);
    EXPECT_LT(heights[1], heights[2]);
    EXPECT_LT(heights[2], heights[3]);
    EXPECT_EQ(heights[3], heights[4]);
    // Three lines show whole; a long line wraps and counts as the lines it takes.
    EXPECT_GE(note->viewport()->height(), 3 * note->fontMetrics().lineSpacing());
    // Every fifth letter becomes a blank, giving 80 words of four letters without a line break.
    // The text can only grow by wrapping, and it must reach the same three-line limit.
    note->setPlainText(QString(400, QLatin1Char('a')).replace(QStringLiteral("aaaaa"), QStringLiteral("aaaa ")));
    settle();
    EXPECT_EQ(note->height(), heights[3]);
}

// The split payment editor scrolls on a window narrower than 650 px (and on a short one, where it would not fit
// whole); on a wide and tall one it stands whole without a scroll bar.
TEST_F(DirectSaleTest, TheSplitEditorScrollsOnNarrowWindows) {
    ThemeScope look;
    struct Case {
        int width;
        int height;
        bool scrolls;
    };
    // 649 is just under the limit for narrow windows. The last case is wide enough but only 600
    // high, so height alone must bring the scroll area too.
    for (const Case &c : {Case{649, 900, true}, Case{1100, 900, false}, Case{1100, 600, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        window.resize(c.width, c.height);
        // The window must have taken its new size before the editor opens, since the editor
        // chooses its layout and size by it.
        settle();
        answerAfter(showSplitPaymentEditor(&window, store, 100, std::nullopt), [&] {
            auto *dialog = openDialog(QStringLiteral("splitPaymentDialog"));
            ASSERT_NE(dialog, nullptr);
            bool scrolls = false;
            // Climbs from the form through its parents and stops at the dialog, so only a scroll
            // area around the form inside the editor counts.
            for (QWidget *up = dialog->findChild<QWidget *>(QStringLiteral("splitPaymentForm")); up && up != dialog;
                 up = up->parentWidget())
                scrolls = scrolls || qobject_cast<QScrollArea *>(up);
            EXPECT_EQ(scrolls, c.scrolls);
            EXPECT_LE(dialog->width(), c.width);
            EXPECT_LE(dialog->height(), c.height);
            if (const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR"); !folder.isEmpty())
                dialog->grab().save(QStringLiteral("%1/split_editor_%2x%3.png").arg(folder).arg(c.width).arg(c.height));
            // Nothing was confirmed, so the editor is closed here before the window is resized for
            // the next case.
            static_cast<QDialog *>(dialog)->reject();
        });
    }
}

TEST_F(DirectSaleTest, ChangingTheBranchEmptiesTheBasket) {
    auto *p = panel();
    EXPECT_TRUE(named<QComboBox>(p, "directSaleBranch")->isEnabled());  // the owner sees both branches
    p->addProduct(clinic.food);
    p->chooseCustomer(clinic.customer);
    // Added straight to the list without switching to split mode, to show that the change of
    // branch drops payments in either mode.
    p->appendSplitPayment(tickettest::Clinic::payment(20));
    p->chooseBranch(QStringLiteral("branch-2"));
    EXPECT_TRUE(p->basket().empty());
    EXPECT_TRUE(p->splitPayments().empty());
    EXPECT_EQ(p->customer(), nullptr);
    EXPECT_EQ(p->message(), QStringLiteral("Mağaza değiştiği için sepet temizlendi."));
    // The clinic's products have no stock in branch-2, so nothing is offered there.
    EXPECT_TRUE(p->offeredProducts().empty());
}

// ---- History and refund

namespace {

// Makes sales through the store function instead of the panel, so the history tests do not depend
// on the form. The ids already handed out are remembered, so each successful call returns the
// ticket it has just made, wherever the store puts it.
struct DirectSaleHistoryTest : DirectSaleTest {
    // Sells two units at half of price, so the payments must add up to price: by default 2 × 10 =
    // 20. The result is null when the sale was refused.
    std::shared_ptr<SalesTicket> sell(std::vector<TicketPayment> payments, double price = 20) {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(createDirectSale(store, QStringLiteral("branch-main"), std::nullopt, LocalDateTime::now(),
                                   {tickettest::Clinic::product(*clinic.food, 2, price / 2, clinic.vet->id)},
                                   QStringLiteral("Kasa"), 0, payments, std::nullopt),
                  std::nullopt);
        for (const auto &t : store.salesTickets)
            if (t->origin == TicketOrigin::directSale && !listed.contains(t->id)) {
                listed << t->id;
                return t;
            }
        return nullptr;
    }
    QStringList listed;
};

}  // namespace

TEST_F(DirectSaleHistoryTest, ListsTheBranchsSalesAndRefundsOneWhole) {
    auto mixed =
        sell({tickettest::Clinic::payment(5), tickettest::Clinic::payment(15, "Kredi kartı", clinic.card->id)});
    auto plain = sell({tickettest::Clinic::payment(20)});
    // Closed a day earlier, so the mixed sale is the newest and must come first in the list.
    plain->closedAt = plain->closedAt->addDays(-1);
    auto elsewhere = sell({tickettest::Clinic::payment(20)});
    // Moved after the sale was made, so the history of the main branch has to leave it out: two of
    // three remain.
    elsewhere->branchId = QStringLiteral("branch-2");

    DirectSaleHistoryPanel history(store);
    history.resize(900, 700);
    history.show();
    EXPECT_EQ(history.sales().size(), 2u);
    EXPECT_EQ(history.sales().front(), mixed);
    EXPECT_EQ(directSaleCardTitle(store, *mixed), money(20) + QStringLiteral(" • Misafir / Hızlı satış"));
    EXPECT_EQ(directSaleCardSubtitle(store, *mixed),
              formatDateTime(*mixed->closedAt) + QStringLiteral(" • Tamamlandı • Dr. Deniz"));
    // The payments, lines and refund button belong to the expanded card, so it has to be opened
    // before they can be checked.
    history.setExpanded(mixed->id, true);
    settle();
    EXPECT_EQ(labelText(&history, "directSalePayments"), QStringLiteral("Ödeme: Nakit, Kredi kartı"));
    EXPECT_EQ(labelText(&history, "directSaleLineQuantity"), QStringLiteral("2 × ") + money(10));
    ASSERT_NE(named(&history, "directSaleRefund"), nullptr);

    // The dialog opens on the last payment; a blank reason and an account that does not fit keep it open.
    const bool refunded = answerAfter(showDirectSaleRefundDialog(&window, mixed, store), [&] {
        auto *dialog = openDialog(QStringLiteral("directSaleRefundDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(labelText(dialog, "directSaleRefundAmount"), QStringLiteral("İade tutarı: ") + money(20));
        auto *method = dialog->findChild<QComboBox *>(QStringLiteral("directSaleRefundMethod"));
        EXPECT_EQ(method->currentText(), QStringLiteral("Kredi kartı"));
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("directSaleRefundConfirm"));
        auto *reason = dialog->findChild<QPlainTextEdit *>(QStringLiteral("directSaleRefundReason"));
        // Blanks alone do not count as a reason.
        reason->setPlainText(QStringLiteral("   "));
        confirm->click();
        EXPECT_EQ(labelText(dialog, "directSaleRefundError"), QStringLiteral("İade nedeni girin."));
        // After going to cash and back, the card method has no account chosen, so the confirmation
        // below fails on the account now that the reason is filled in.
        method->setCurrentText(QStringLiteral("Nakit"));
        Q_EMIT method->activated(method->currentIndex());
        method->setCurrentText(QStringLiteral("Kredi kartı"));
        Q_EMIT method->activated(method->currentIndex());
        reason->setPlainText(QStringLiteral("Ürün değişimi"));
        confirm->click();
        EXPECT_EQ(labelText(dialog, "directSaleRefundError"), QStringLiteral("İade hesabı seçin."));
        // Cash needs no account, so with the reason already given this confirmation goes through
        // and closes the dialog.
        method->setCurrentText(QStringLiteral("Nakit"));
        Q_EMIT method->activated(method->currentIndex());
        confirm->click();
    });
    ASSERT_TRUE(refunded);
    EXPECT_TRUE(mixed->isFullyRefunded());
    EXPECT_EQ(mixed->status, TicketStatus::cancelled);
    EXPECT_EQ(mixed->refunds[0].reason, QStringLiteral("Ürün değişimi"));

    // The refund was made through a separate dialog, so the list has to be rebuilt to show it.
    history.rebuild();
    settle();
    EXPECT_TRUE(directSaleCardSubtitle(store, *mixed).contains(QStringLiteral(" • İade edildi")));
    EXPECT_EQ(named(&history, "directSaleRefund"), nullptr);
    EXPECT_TRUE(labelText(&history, "directSaleRefundText").endsWith(QStringLiteral("\nNeden: Ürün değişimi")));

    // The search reads refund reasons, case-insensitive and trimmed.
    history.searchField()->setText(QStringLiteral("  ÜRÜN DEĞİŞİMİ "));
    EXPECT_EQ(history.sales().size(), 1u);

    // Without ticketsManage there is no refund.
    history.searchField()->clear();
    history.setExpanded(plain->id, true);
    settle();
    // The button is there for the current user, so its absence further down can only come from the
    // change of user.
    EXPECT_NE(named(&history, "directSaleRefund"), nullptr);
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {UserPermission::ticketsView});
    accesstest::signIn(store, QStringLiteral("viewer"));
    history.rebuild();
    settle();
    EXPECT_EQ(named(&history, "directSaleRefund"), nullptr);
}

// Takes pictures of the panel in split and single payment mode and checks nothing, so it is
// skipped unless the folder variable is set.
TEST_F(DirectSaleTest, DialogAtTwoWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    ThemeScope look;
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(folder);
    // A rate without a price mode is not usable for a sale, so the pictures include the tax
    // warning.
    clinic.glove->saleTaxSpec = TaxSpec{10, TaxPriceMode::unspecified, TaxTreatment::taxable};
    for (int width : {800, 1400}) {
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *p = new DirectSalePanel(store);
        // Leaves 48 pixels beside the panel and never exceeds 920: a width of 800 gives 752, and
        // 1400 gives 920.
        p->setFixedSize(std::min(920, width - 48), 720);
        layout->addWidget(new CompactFormScope(p));
        frame.show();
        p->addProduct(clinic.food);
        p->addProduct(clinic.food);
        p->addProduct(clinic.glove);
        p->chooseCustomer(clinic.customer);
        p->setSplitMode(true);
        p->appendSplitPayment(tickettest::Clinic::payment(20));
        p->appendSplitPayment(tickettest::Clinic::payment(15, "Kredi kartı", clinic.card->id));
        for (int i = 0; i < 3; ++i) settle();
        p->grab().save(QStringLiteral("%1/direct_sale_%2.png").arg(folder).arg(width));
        p->setSplitMode(false);
        p->setSingleMethod(QStringLiteral("Kredi kartı"));
        for (int i = 0; i < 3; ++i) settle();
        p->grab().save(QStringLiteral("%1/direct_sale_single_%2.png").arg(folder).arg(width));
    }
}

// Saves a picture with a split payment sale and a refunded one expanded and a plain sale closed;
// like the other picture test, it is skipped without a folder.
TEST_F(DirectSaleHistoryTest, HistoryPicture) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    ThemeScope look;
    QDir().mkpath(folder);
    auto first =
        sell({tickettest::Clinic::payment(5), tickettest::Clinic::payment(15, "Kredi kartı", clinic.card->id)});
    sell({tickettest::Clinic::payment(20)});
    auto refunded = sell({tickettest::Clinic::payment(20)});
    // Refunded directly in the store before the panel is built, so the list shows the refund
    // without a rebuild.
    ASSERT_EQ(
        refundDirectSale(store, *refunded, QStringLiteral("Nakit"), std::nullopt, QStringLiteral("Ürün değişimi")),
        std::nullopt);
    DirectSaleHistoryPanel history(store);
    history.resize(900, 700);
    history.setExpanded(first->id, true);
    history.setExpanded(refunded->id, true);
    history.show();
    for (int i = 0; i < 3; ++i) settle();
    history.grab().save(QStringLiteral("%1/direct_sale_history.png").arg(folder));
}
