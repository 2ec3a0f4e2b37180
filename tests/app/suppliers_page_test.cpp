/*
 * Drives the suppliers page and the dialogs around it the way a user would, then checks both what
 * the widgets show and what the store holds afterwards. Test data goes in through the store's own
 * add functions, so purchases, payments and stock follow the real rules. A dialog test hands the
 * opened dialog to answerAfter with a lambda that finds widgets by object name, types, clicks and
 * closes; the checks after it read the store. gtest builds a new fixture for each test, so
 * suppliers and balances don't carry over. Changes reach the widgets through the event loop, so a
 * check on the page usually needs settle or waitFor before it.
 */
#include "modules/suppliers/suppliers_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/rules/number_input.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_suppliers.h"
#include "kit/line_icons.h"
#include "kit/row_list.h"
#include "kit/stat_card.h"
#include "kit/theme_icons.h"
#include "modules/stock/stock_area.h"
#include "modules/stock/stock_dialogs.h"
#include "modules/suppliers/purchase_dialog.h"
#include "modules/suppliers/supplier_dialogs.h"
#include "modules/suppliers/suppliers_area.h"
#include "shared/area_registry.h"
#include "shared/financial_account_field.h"
#include "support/test_environment.h"

using pickertest::answerAfter;
using pickertest::openDialog;
using pickertest::part;

namespace {

// The tax of the cards that item makes unless told otherwise. The entered cost already holds the
// 20 % tax, so 30 pieces at 10 make an invoice of exactly 300, which keeps the expected debts easy
// to follow.
const TaxSpec kInclusive20(20, TaxPriceMode::inclusive, TaxTreatment::taxable);

// Holds one signed-in owner, a branch, the store and the window the page is shown in. Members are
// destroyed in reverse order: window, and the page inside it, goes before the areas and the store
// the page was built with, and env goes after them. Keep window below store and areas when adding
// members.
struct SupplierPages : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<AppUser> owner;

    // Runs before each test. The dialogs that open one another need both areas registered first,
    // and the user has to exist with permissions before the sign-in. The test of the invoice
    // buttons later takes a permission away through owner.
    void SetUp() override {
        // The stock and suppliers dialogs reach each other through the registry, as in the program.
        registerStockArea(areas);
        registerSuppliersArea(areas);
        // The branch gets a readable name because branch pickers show it.
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        owner = accesstest::addUser(store, QStringLiteral("owner"), roles::owner);
        owner->permissions = AppStore::defaultPermissionsForRole(roles::owner);
        accesstest::signIn(store, QStringLiteral("owner"));
    }
    // A failed ASSERT inside a lambda leaves only that lambda, so a dialog can still be open when
    // the test ends. Visible dialogs are rejected here so that they don't stay on screen into the
    // next test, where a lookup by name could find them.
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    // Puts a new page into the fixture's window and returns it; the window owns it through the
    // layout. Call it once per test, since Qt refuses a second layout on the same widget. Data
    // added before the call is on the cards at once; data added later needs a notification or a
    // rebuild.
    SuppliersPage *openPage(int width = 1280) {
        auto *page = new SuppliersPage(store, areas);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        window.resize(width, 900);
        window.show();
        settle();
        // The explicit rebuild makes the page reflect the store as it is now, whatever the page
        // did while it was first shown.
        page->rebuild();
        settle();
        return page;
    }
    // Lets pending work finish without waiting on the clock: several rounds, because handling one
    // event may post another, such as a layout after a show. It doesn't wait for timers that are
    // not yet due; use waitFor for those.
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        // processEvents leaves deferred deletions alone, so they are delivered here by hand, for
        // every receiver. Without this, widgets released with deleteLater would still turn up in
        // findChild.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Waits for an inner dialog to open or close (each settles for a moment after closing).
    template <class F>
    static bool waitFor(F ready) {
        // Up to 150 waits of 20 ms, about 3 seconds, with the event loop running in between. The
        // condition is asked again for the return value, so it must be harmless to call it
        // repeatedly, also after it has become true.
        for (int i = 0; i < 150 && !ready(); ++i) QTest::qWait(20);
        return ready();
    }
    // Gives null when the dialog has not appeared in time, so callers assert the result before
    // using it. The name is the dialog's object name, not its title.
    static QWidget *waitForDialog(const char *name) {
        QWidget *found = nullptr;
        // The assignment inside the condition keeps the dialog from the last call, which is the
        // one that ended the wait.
        waitFor([&] { return (found = openDialog(QString::fromUtf8(name))) != nullptr; });
        return found;
    }
    // Saves a picture of the widget only when VORLA_SHOT_DIR names a folder; otherwise it does
    // nothing, and the tests that call it run the same. The folder is created if needed, and a
    // picture of the same name is replaced.
    static void shot(QWidget &widget, const QString &name) {
        const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        settle();
        widget.grab().save(QStringLiteral("%1/%2.png").arg(folder, name));
    }

    // Adds a supplier as the editor would and returns the store's own object, so a test can read
    // later changes through it. It expects the store to append new suppliers at the end. EXPECT is
    // used because gtest's ASSERT macros can't be used in a function that returns a value.
    std::shared_ptr<SupplierAccount> supplier(const char *name, const char *phone = "") {
        EXPECT_EQ(addSupplier(store, {.name = QString::fromUtf8(name), .phone = QString::fromUtf8(phone)}),
                  std::nullopt);
        return store.suppliers.back();
    }
    // Adds a stock card and returns the store's object; later purchases change its quantity and
    // unit cost in place. The name is printed on failure because a test may add several cards.
    std::shared_ptr<StockItem> item(const char *name, double quantity, double cost, TaxSpec tax = kInclusive20,
                                    const char *barcode = "") {
        StockItemForm form;
        form.name = QString::fromUtf8(name);
        form.quantity = quantity;
        form.unitCost = cost;
        form.barcode = QString::fromUtf8(barcode);
        form.purchaseTaxSpec = tax;
        EXPECT_EQ(addStockItem(store, form), std::nullopt) << name;
        return store.stockItems.back();
    }
    // Books a purchase of one line, dated now, with the tax of the card. What paid leaves open
    // becomes debt: 30 pieces at 10 with 0 paid make the supplier owed 300, and 100 pieces at 10
    // with 400 paid leave 600. The ASSERT ends this helper only, not the test that called it.
    void buy(SupplierAccount &s, const std::shared_ptr<StockItem> &what, double quantity, double cost, double paid,
             const char *number = "") {
        SupplierPurchase p;
        p.date = LocalDateTime::now();
        p.lines = {{what, quantity, cost, what->purchaseTaxSpec}};
        p.paidAmount = paid;
        p.paymentMethod = QStringLiteral("Nakit");
        p.invoiceNumber = QString::fromUtf8(number);
        ASSERT_EQ(addSupplierPurchaseBatch(store, s, p), std::nullopt);
    }
    // The names on the page in view, in card order, so one comparison checks both the selection
    // and the sorting. Suppliers on other pages are not in it; listedSuppliers counts those as
    // well.
    static QStringList cardNames(const SuppliersPage &page) {
        QStringList names;
        for (const auto &s : page.shownSuppliers()) names << s->name;
        return names;
    }
};

// Whether a label or button showing exactly this text is in view.
bool textShown(QWidget *root, const QString &text) {
    // isVisible is false as soon as a parent is hidden, so texts in a collapsed section don't
    // count as shown.
    for (const auto *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text) return true;
    for (const auto *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->text() == text) return true;
    return false;
}

QString labelText(QWidget *root, const char *name) {
    auto *label = root->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

}  // namespace

// Follows the page from empty through debt, advance and closed accounts to switching off,
// searching, paging and a user with fewer rights. The steps build on one another: the count of 11
// further down depends on the four suppliers made here and on one of them being switched off.
TEST_F(SupplierPages, CardsFiguresOrderAndPages) {
    auto *page = openPage();
    EXPECT_EQ(labelText(page, "suppliersEmptyText"), QStringLiteral("Toptancı kaydı bulunmuyor."));

    // The card starts with no stock because only the amounts of the purchase matter here.
    const auto food = item("Mama", 0, 10);
    const auto zeta = supplier("Zeta Ecza");
    const auto alfa = supplier("Alfa Medikal");
    const auto credit = supplier("Beta Pet");
    const auto almost = supplier("Yakın Sıfır");
    buy(*zeta, food, 30, 10, 0);  // owes 300
    // A payment with no purchase behind it leaves the supplier with 150 in the user's favour,
    // which the page shows as credit rather than as a negative debt.
    ASSERT_EQ(addSupplierPayment(store, *credit, {.amount = 150, .paymentMethod = QStringLiteral("Nakit")}),
              std::nullopt);
    // Copies Zeta's purchase entry, the first in the ledger, and gives the copy its own id,
    // supplier and amount. This reaches a balance of 0.005, which is above zero yet rounds away on
    // the card. Writing to the store directly skips its notifications, so notifyListeners follows.
    store.supplierLedgerEntries.push_back(std::make_shared<SupplierLedgerEntry>(*store.supplierLedgerEntries.front()));
    store.supplierLedgerEntries.back()->id = QStringLiteral("supplier-entry-tiny");
    store.supplierLedgerEntries.back()->supplierId = almost->id;
    store.supplierLedgerEntries.back()->amount = 0.005;
    store.notifyListeners();
    settle();
    page->rebuild();
    settle();

    // Those with a balance above zero first, even one too small to show; then by name.
    EXPECT_EQ(cardNames(*page), (QStringList{QStringLiteral("Yakın Sıfır"), QStringLiteral("Zeta Ecza"),
                                             QStringLiteral("Alfa Medikal"), QStringLiteral("Beta Pet")}));
    // Finds a card by the supplier id it carries as a property, since the cards share one object
    // name. It searches again on each call because a rebuild may replace the cards.
    auto cardOf = [page](const SupplierAccount &s) {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("supplierCard")))
            if (card->property("supplierId").toString() == s.id) return card;
        return static_cast<QWidget *>(nullptr);
    };
    EXPECT_EQ(labelText(cardOf(*almost), "supplierBalanceText"), QStringLiteral("Hesap kapalı · 0 TL"));
    EXPECT_EQ(labelText(cardOf(*credit), "supplierBalanceText"), QStringLiteral("Alacak / avans: ") + money(150));
    EXPECT_EQ(labelText(cardOf(*zeta), "supplierBalanceText"), QStringLiteral("Borç: ") + money(300));
    // Looks the figure up as a plain widget by name and then casts it, so the name given must
    // belong to a StatCard.
    auto figure = [page](const char *name) {
        return static_cast<StatCard *>(page->findChild<QWidget *>(QLatin1String(name)))->valueLabel()->text();
    };
    EXPECT_EQ(figure("suppliersActive"), QStringLiteral("4"));
    // The sums keep the small balance the card hides: 300 + 0.005. The credit of 150 is not taken
    // off the debt; it has a figure of its own.
    EXPECT_EQ(figure("suppliersDebt"), money(300.005));
    EXPECT_EQ(figure("suppliersCredit"), money(150));
    EXPECT_TRUE(textShown(page, QStringLiteral("Toptancı ara")));  // the search field's label

    // Switched off, a supplier leaves the list and the figures until the switch shows it with its chip.
    ASSERT_EQ(toggleSupplierActive(store, *alfa), std::nullopt);
    settle();
    page->rebuild();
    settle();
    EXPECT_FALSE(cardNames(*page).contains(QStringLiteral("Alfa Medikal")));
    EXPECT_EQ(figure("suppliersActive"), QStringLiteral("3"));
    // The switch is set through its check box rather than setShowInactive, so its connection to
    // the page is tested too.
    part<QCheckBox>(page, "suppliersShowInactive")->setChecked(true);
    settle();
    EXPECT_TRUE(cardNames(*page).contains(QStringLiteral("Alfa Medikal")));
    EXPECT_TRUE(cardOf(*alfa)->findChild<QWidget *>(QStringLiteral("supplierPassive")));
    // A supplier that is switched off keeps its card but offers no purchase; the active Zeta next
    // to it still has its payment button.
    EXPECT_FALSE(cardOf(*alfa)->findChild<QWidget *>(QStringLiteral("supplierPurchase")));
    EXPECT_TRUE(cardOf(*zeta)->findChild<QWidget *>(QStringLiteral("supplierPay")));

    // A search keeps any supplier whose texts hold the name; clearing it goes back to page 1.
    for (int i = 0; i < 8; ++i) supplier(QStringLiteral("Firma %1").arg(i).toUtf8().constData());
    page->setSearchText(QStringLiteral("Ecza"));
    settle();
    EXPECT_EQ(cardNames(*page), QStringList{QStringLiteral("Zeta Ecza")});
    page->setSearchText(QString());
    page->setShowInactive(false);
    settle();
    // Twelve suppliers less the one switched off are 11 in the list. With ten to a page, the
    // second page then holds just one card, as checked below.
    EXPECT_EQ(page->listedSuppliers().size(), 11u);
    page->setPage(2);
    settle();
    EXPECT_EQ(page->shownSuppliers().size(), 1u);
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("suppliersPager")));

    // A user who may only look sees no adding, menus, purchases or payments.
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {UserPermission::suppliersView});
    accesstest::signIn(store, QStringLiteral("viewer"));
    page->setPage(1);
    settle();
    page->rebuild();
    settle();
    // findChild also finds hidden widgets, so these checks say that the controls were not made at
    // all, not merely hidden. The invoices button stays, because looking is allowed.
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("suppliersAdd")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("supplierActions")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("supplierPay")));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("suppliersInvoices")));
}

// Without a rebuild from the test: an edit of one supplier remakes its card alone; a payment changes the sums,
// the figures and the order.
TEST_F(SupplierPages, ChangesReachTheCardsAndFiguresTheyTouch) {
    const auto food = item("Mama", 0, 10);
    const auto zeta = supplier("Zeta Ecza");
    const auto alfa = supplier("Alfa Medikal");
    buy(*zeta, food, 30, 10, 0);  // owes 300
    auto *page = openPage();
    // Sent before the cards are remembered below, so that a remake caused by the sign-in can't be
    // taken for the effect of the edit under test.
    store.notifyViews(StoreChange::ofSettings());  // the fixture's sign-in, told once
    settle();
    // Hidden cards are skipped, because a card that has been replaced may still exist for a while
    // under the same supplier id.
    auto cardOf = [page](const SupplierAccount &s) {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("supplierCard")))
            if (card->isVisible() && card->property("supplierId").toString() == s.id) return card;
        return static_cast<QWidget *>(nullptr);
    };
    // Takes a visible card of that name, for the same reason: an old figure may still be a child
    // of the page.
    auto figure = [page](const char *name) {
        QWidget *shown = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>(QLatin1String(name)))
            if (w->isVisible()) shown = w;
        return static_cast<StatCard *>(shown)->valueLabel()->text();
    };
    EXPECT_EQ(cardNames(*page), (QStringList{QStringLiteral("Zeta Ecza"), QStringLiteral("Alfa Medikal")}));
    // Kept only to compare addresses. Alfa's card is expected to be replaced, so the old pointer
    // must not be used to reach the widget afterwards.
    QWidget *zetaCard = cardOf(*zeta);
    QWidget *alfaCard = cardOf(*alfa);

    // The field is changed directly and announced by hand as a change of this one supplier record,
    // which is what lets the page remake a single card.
    alfa->phone = QStringLiteral("0555 000 00 00");
    store.notifyViews(StoreChange::record(Collection::suppliers, alfa->id));
    settle();
    EXPECT_EQ(cardOf(*zeta), zetaCard);
    EXPECT_NE(cardOf(*alfa), alfaCard);

    // Paying the full 300 brings Zeta to zero. Both accounts are then closed, so the debt no
    // longer puts Zeta first and the names decide: Alfa before Zeta.
    ASSERT_EQ(addSupplierPayment(store, *zeta, {.amount = 300, .paymentMethod = QStringLiteral("Nakit")}),
              std::nullopt);
    settle();
    EXPECT_EQ(cardNames(*page), (QStringList{QStringLiteral("Alfa Medikal"), QStringLiteral("Zeta Ecza")}));
    EXPECT_EQ(labelText(cardOf(*zeta), "supplierBalanceText"), QStringLiteral("Hesap kapalı · 0 TL"));
    EXPECT_EQ(figure("suppliersDebt"), money(0));
}

// Checks that a refusal from the store is shown inside the open dialog and that the user can
// correct the input and save from there. One pass adds a supplier, the second edits an existing
// one into a name that is taken.
TEST_F(SupplierPages, TheEditorShowsTheStoresRefusals) {
    auto *page = openPage();
    answerAfter(page->showSupplierDialog(), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierDialog"));
        ASSERT_TRUE(dialog);
        // Saved with an empty name. The dialog stays open after the refusal, so the same widgets
        // are filled in next.
        part<QPushButton>(dialog, "supplierSave")->click();
        EXPECT_EQ(labelText(dialog, "supplierError"), QStringLiteral("Toptancı adı zorunludur."));
        // The spaces around the name are deliberate: the stored name checked below has none.
        part<QLineEdit>(dialog, "supplierName")->setText(QStringLiteral(" Anka Ecza "));
        part<QLineEdit>(dialog, "supplierPhone")->setText(QStringLiteral("0212 555 00 00"));
        part<QPlainTextEdit>(dialog, "supplierAddress")->setPlainText(QStringLiteral("Kadıköy"));
        shot(*dialog, QStringLiteral("supplier_editor"));
        part<QPushButton>(dialog, "supplierSave")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    ASSERT_EQ(store.suppliers.size(), 1u);
    EXPECT_EQ(store.suppliers[0]->name, QStringLiteral("Anka Ecza"));
    EXPECT_EQ(store.suppliers[0]->address, QStringLiteral("Kadıköy"));
    // A second supplier, so that the edit below has somebody else's name to collide with.
    supplier("Boya");
    answerAfter(page->showSupplierDialog(store.suppliers[1]), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierDialog"));
        ASSERT_TRUE(dialog);
        // Differs from the stored "Anka Ecza" in case alone, which is still the same name to the
        // store.
        part<QLineEdit>(dialog, "supplierName")->setText(QStringLiteral("anka ecza"));
        part<QPushButton>(dialog, "supplierSave")->click();
        EXPECT_EQ(labelText(dialog, "supplierError"),
                  QStringLiteral("Bu toptancı adı başka bir kayıtta kullanılıyor."));
    });
}

// The branch row: a shop front before the branch, "Yeni Ürün Kartı" with an add box, 48 px high beside it from 620 px
// of form, 46 px under it below. The quantity carries the card's unit inside its end; the refusal shows in sight.
TEST_F(SupplierPages, ThePurchaseDialogsBranchRowAndQuantityUnit) {
    pickertest::ThemeScope look;
    const auto anka = supplier("Anka Ecza");
    item("Şampuan", 10, 5, kInclusive20, "8690001");
    // QIcon has no comparison, so both icons are drawn at the same size and the pictures compared.
    // The expected icon must therefore use the same colour as the widget's.
    const auto image = [](const QIcon &icon) { return icon.pixmap(18, 18).toImage(); };
    // The form is the window's width less 150.
    for (const int windowWidth : {770, 769}) {
        SCOPED_TRACE(windowWidth);
        QWidget host;
        host.resize(windowWidth, 900);
        host.show();
        settle();
        answerAfter(showSupplierPurchaseDialog(&host, store, areas, anka), [&] {
            QWidget *dialog = openDialog(QStringLiteral("supplierPurchaseDialog"));
            ASSERT_TRUE(dialog);
            settle();
            // Asserted first, because the layout checks below choose their branch from this width;
            // if the margin changed, they would test the wrong side of the limit.
            ASSERT_EQ(part<QWidget>(dialog, "purchaseForm")->width(), windowWidth - 150);
            auto *branch = part<QComboBox>(dialog, "purchaseBranch");
            auto *newCard = part<QPushButton>(dialog, "purchaseNewCard");
            EXPECT_EQ(image(branch->itemIcon(0)), image(appIcon(AppIcon::storefront, theme::mutedText)));
            EXPECT_EQ(image(newCard->icon()), image(lineIcon(LineIcon::addBox, theme::onPrimary)));
            // Both rectangles are mapped to the dialog, since the two widgets may sit in different
            // containers and their own positions would not be comparable.
            const QRect field(branch->mapTo(dialog, QPoint()), branch->size());
            const QRect button(newCard->mapTo(dialog, QPoint()), newCard->size());
            if (windowWidth - 150 >= 620) {
                EXPECT_EQ(button.height(), 48);
                EXPECT_GT(button.left(), field.right());
                // Beside the field, the button is lined up with its lower edge.
                EXPECT_EQ(button.bottom(), field.bottom());
            } else {
                EXPECT_EQ(button.height(), 46);
                EXPECT_GT(button.top(), field.bottom());
            }
            auto *pick = part<QPushButton>(dialog, "purchasePick");
            pick->click();
            QWidget *picker = waitForDialog("purchaseStockPicker");
            ASSERT_TRUE(picker);
            auto *search = part<QLineEdit>(picker, "purchasePickerSearch");
            search->setText(QStringLiteral("8690001"));
            // Enter is raised as a signal rather than typed, so it doesn't depend on the field
            // having the keyboard focus.
            Q_EMIT search->returnPressed();
            // The button keeps its prompt until an article has been chosen, so a changed text
            // tells that the picker has handed over its answer.
            ASSERT_TRUE(waitFor([&] { return pick->text() != QStringLiteral("Ürün ara / seç"); }));
            settle();
            // The unit is searched for inside the quantity field itself, which shows that it
            // belongs to that field and not to a label beside it.
            auto *unit =
                part<QLineEdit>(dialog, "purchaseQuantity")->findChild<QLabel *>(QStringLiteral("fieldSuffix"));
            ASSERT_TRUE(unit);
            EXPECT_TRUE(unit->isVisible());
            EXPECT_EQ(unit->text(), QStringLiteral("adet"));
            EXPECT_TRUE(textShown(dialog, QStringLiteral("Alınan miktar *")));
            // The pick button, and the add button beside the quantity and cost or under them.
            EXPECT_EQ(pick->height(), 48);
            auto *addLine = part<QPushButton>(dialog, "purchaseAddLine");
            auto *cost = part<QLineEdit>(dialog, "purchaseUnitCost");
            const QRect costField(cost->mapTo(dialog, QPoint()), cost->size());
            const QRect add(addLine->mapTo(dialog, QPoint()), addLine->size());
            if (windowWidth - 150 >= 620) {
                EXPECT_EQ(add.height(), 48);
                EXPECT_GT(add.left(), costField.right());
            } else {
                EXPECT_EQ(add.height(), 46);
                EXPECT_GT(add.top(), costField.bottom());
            }
            // An article has been picked but not added as a line, so the purchase is still empty
            // and is refused.
            part<QPushButton>(dialog, "purchaseSave")->click();
            settle();
            auto *error = part<QLabel>(dialog, "purchaseError");
            EXPECT_EQ(error->text(), QStringLiteral("Alışı kaydetmeden önce en az bir ürün satırı ekleyin."));
            // The error's rectangle is mapped into the visible part of the scroll area. Being
            // contained there means that the whole message can be read without scrolling, not just
            // that the label exists.
            auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("alertBody"));
            const QRect seen = scroll->viewport()->rect();
            EXPECT_TRUE(seen.contains(QRect(error->mapTo(scroll->viewport(), QPoint()), error->size())));
            shot(*dialog, QStringLiteral("purchase_refused_%1").arg(windowWidth - 150));
        });
    }
}

// Takes one invoice from the first line to its last payment. The amounts carry through: lines of
// 30 and 110 make 140, parts of 100 and 30 leave 10, and a later payment of 10 closes it. Changing
// an early number changes the expected values down to the end.
TEST_F(SupplierPages, APurchaseOfTwoLinesWithASplitPaymentThenThePaymentOfTheRest) {
    FinancialAccountForm bank;
    bank.name = QStringLiteral("Vadesiz");
    ASSERT_EQ(addFinancialAccount(store, bank), std::nullopt);
    // Kept to select the account in the split's editor and to recognise it in the ledger
    // afterwards.
    const QString bankId = store.financialAccounts.back()->id;
    const auto anka = supplier("Anka Ecza");
    const auto shampoo = item("Şampuan", 10, 5, kInclusive20, "8690001");
    // Comes with no stock and an exclusive tax of 10 %, while the shampoo has stock and an
    // inclusive tax, so the two lines test both ways of counting tax and both starting points of
    // the average cost.
    const auto comb = item("Tarak", 0, 0, TaxSpec(10, TaxPriceMode::exclusive, TaxTreatment::taxable));
    auto *page = openPage();

    answerAfter(page->showPurchaseDialog(anka), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierPurchaseDialog"));
        ASSERT_TRUE(dialog);
        // The title says how the invoice is booked.
        EXPECT_EQ(part<QLabel>(dialog, "alertTitle")->text(), QStringLiteral("Anka Ecza · alış ekle"));
        auto *titleHelp = part<QLabel>(dialog, "alertTitleHelp");
        ASSERT_TRUE(titleHelp);
        EXPECT_EQ(titleHelp->toolTip(),
                  QStringLiteral("Ürünleri ekledikçe toplam otomatik hesaplanır. Ödeme yapılan kısım kasa/banka "
                                 "hareketine, kalan tutar toptancı borcuna işlenir."));
        auto *error = part<QLabel>(dialog, "purchaseError");
        auto *pick = part<QPushButton>(dialog, "purchasePick");
        auto *quantity = part<QLineEdit>(dialog, "purchaseQuantity");
        auto *cost = part<QLineEdit>(dialog, "purchaseUnitCost");
        auto *add = part<QPushButton>(dialog, "purchaseAddLine");
        part<QPushButton>(dialog, "purchaseSave")->click();
        EXPECT_EQ(error->text(), QStringLiteral("Alışı kaydetmeden önce en az bir ürün satırı ekleyin."));
        // With no line there is no amount to divide, so the split can't be opened yet.
        EXPECT_FALSE(part<QPushButton>(dialog, "purchaseSplit")->isEnabled());

        // Picked by its barcode, folded names and the only match.
        auto pickBy = [&](const QString &text) {
            pick->click();
            QWidget *picker = waitForDialog("purchaseStockPicker");
            ASSERT_TRUE(picker);
            auto *field = part<QLineEdit>(picker, "purchasePickerSearch");
            field->setText(text);
            Q_EMIT field->returnPressed();
            ASSERT_TRUE(waitFor([&] { return pick->text() != QStringLiteral("Ürün ara / seç"); }));
        };
        pickBy(QStringLiteral("8690001"));
        EXPECT_EQ(pick->text(), QStringLiteral("Şampuan · 8690001"));
        // The unit cost is proposed from the card, and may be overwritten as the next steps do.
        EXPECT_EQ(cost->text(), QStringLiteral("5,00"));
        // Text that is no number is refused with the same message as a quantity that is not above
        // zero.
        quantity->setText(QStringLiteral("abc"));
        add->click();
        EXPECT_EQ(error->text(), QStringLiteral("Alınan miktarı sıfırdan büyük girin."));
        // The comma is the decimal sign here: this is two and a half.
        quantity->setText(QStringLiteral("2,5"));
        cost->setText(QStringLiteral("12"));
        add->click();
        EXPECT_TRUE(error->text().isEmpty());
        // Part of the name is enough, because "tara" matches just one card.
        pickBy(QStringLiteral("tara"));
        quantity->setText(QStringLiteral("4"));
        cost->setText(QStringLiteral("25"));
        add->click();
        // 2.5 × 12 inclusive is 30; 4 × 25 plus 10 % is 110.
        EXPECT_EQ(labelText(dialog, "purchaseOwedText"), QStringLiteral("Kalan borç ") + money(140));
        part<QLineEdit>(dialog, "purchaseInvoice")->setText(QStringLiteral("F-100"));

        // Paid at once in two parts: cash, and a transfer from the bank account.
        part<QPushButton>(dialog, "purchaseSplit")->click();
        QWidget *split = waitForDialog("paymentSplitDialog");
        ASSERT_TRUE(split);
        // A part reaches the list once its editor has closed and settled.
        auto partCount = [&] { return split->findChildren<QToolButton *>(QStringLiteral("splitRemove")).size(); };
        // Adds one part through its own editor, or checks that the editor refuses it. With a
        // refusal given, the editor is rejected early and no part is expected, so such a call must
        // not also ask for a bank account. The wait at the end lets the editor go before the next
        // call opens another.
        auto addPart = [&](const char *amount, int method, bool withBank, const QString &refusal = {}) {
            const auto before = partCount();
            part<QPushButton>(split, "splitAdd")->click();
            QWidget *editor = waitForDialog("paymentPartDialog");
            ASSERT_TRUE(editor);
            part<QLineEdit>(editor, "partAmount")->setText(QString::fromUtf8(amount));
            auto *methods = part<QComboBox>(editor, "partMethod");
            methods->setCurrentIndex(method);
            // Setting the index from code doesn't raise activated, which Qt sends for a choice
            // made by the user, so it is raised by hand. The same goes for the account below.
            Q_EMIT methods->activated(method);
            if (!refusal.isEmpty()) {
                part<QPushButton>(editor, "partSave")->click();
                EXPECT_EQ(labelText(editor, "partError"), refusal);
                static_cast<QDialog *>(editor)->reject();
            }
            if (withBank) {
                auto *account = part<FinancialAccountField>(editor, "partAccount");
                ASSERT_TRUE(account && account->comboBox());
                // The account is found by its id rather than its position, so other accounts in
                // the list don't disturb the test.
                account->comboBox()->setCurrentIndex(account->comboBox()->findData(bankId));
                Q_EMIT account->comboBox()->activated(account->comboBox()->currentIndex());
            }
            if (refusal.isEmpty()) part<QPushButton>(editor, "partSave")->click();
            ASSERT_TRUE(waitFor([&] { return !openDialog(QStringLiteral("paymentPartDialog")); }));
            if (refusal.isEmpty()) {
                ASSERT_TRUE(waitFor([&] { return partCount() == before + 1; }));
            }
        };
        // One hundredth more than the 140 still open is already too much. The editor is dismissed,
        // so the full 140 is still available to the next parts.
        addPart("140,01", 0, false, QStringLiteral("Ödeme kalan tutarı aşamaz (") + money(140) + QStringLiteral(")."));
        addPart("100", 0, false);
        addPart("30", 3, true);
        // 140 less the parts of 100 and 30. A split may leave a rest; it goes to the supplier's
        // debt.
        EXPECT_EQ(labelText(split, "splitRemainingValue"), money(10));
        // The title with its close button above; "Ödeme ekle" at the left of the bottom row, the answers at the right.
        EXPECT_EQ(labelText(split, "splitTitle"), QStringLiteral("Bölünmüş ödeme"));
        EXPECT_EQ(part<QToolButton>(split, "splitClose")->toolTip(), QStringLiteral("Kapat"));
        // Positions are mapped to the split dialog, as the buttons may have different parents.
        const auto xOf = [&](const char *name) { return part<QWidget>(split, name)->mapTo(split, QPoint()).x(); };
        EXPECT_LT(xOf("splitAdd"), split->width() / 3);
        EXPECT_GT(xOf("splitCancel"), split->width() / 2);
        EXPECT_LT(xOf("splitCancel"), xOf("splitApply"));
        shot(*split, QStringLiteral("purchase_split"));
        part<QPushButton>(split, "splitApply")->click();
        // The answer arrives only after the split has closed, so the field is watched until it
        // shows 130, the sum of the parts.
        ASSERT_TRUE(
            waitFor([&] { return part<QLineEdit>(dialog, "purchasePaidNow")->text() == QStringLiteral("130,00"); }));
        // Once the parts decide the amount and the methods, the single fields can no longer be
        // changed, so they can't contradict the split.
        EXPECT_TRUE(part<QLineEdit>(dialog, "purchasePaidNow")->isReadOnly());
        EXPECT_FALSE(part<QComboBox>(dialog, "purchaseMethod")->isEnabled());
        EXPECT_EQ(labelText(dialog, "purchaseOwedText"), QStringLiteral("Kalan borç ") + money(10));
        shot(*dialog, QStringLiteral("purchase_dialog"));
        part<QPushButton>(dialog, "purchaseSave")->click();
        EXPECT_FALSE(dialog->isVisible());
    });

    // Two purchase lines and two payments under one invoice.
    ASSERT_EQ(store.supplierLedgerEntries.size(), 4u);
    EXPECT_DOUBLE_EQ(supplierBalance(store, anka->id), 10);
    // 10 in stock and 2.5 bought.
    EXPECT_DOUBLE_EQ(shampoo->quantity, 12.5);
    // The unit cost is the average weighted by quantity: (50 + 30) / 12.5 = 6.4. The cost goes in
    // as entered, with its inclusive tax.
    EXPECT_DOUBLE_EQ(shampoo->unitCost, (10 * 5 + 2.5 * 12) / 12.5);
    // With no earlier stock, the purchase sets the cost alone. It is 25 and not 27.5: the
    // exclusive tax raises the invoice but not the cost of the card.
    EXPECT_DOUBLE_EQ(comb->unitCost, 25);
    // The parts are booked in the order they were added, so the bank transfer is the last entry.
    EXPECT_EQ(store.supplierLedgerEntries.back()->financialAccountId, bankId);
    EXPECT_EQ(store.cashEntries.size(), 2u);

    // The rest is paid against the invoice: the dialog proposes what remains.
    const auto rows = buildSupplierHistoryRows(supplierEntries(store, anka->id));
    ASSERT_EQ(rows.size(), 1u);
    answerAfter(showSupplierPaymentDialog(page, store, anka, rows[0]), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierPaymentDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(part<QLineEdit>(dialog, "paymentAmount")->text(), QStringLiteral("10,00"));
        EXPECT_EQ(labelText(dialog, "paymentInvoiceRemaining"), QStringLiteral("Fatura kalan: ") + money(10));
        // A comma before a point doesn't read as an amount, so it is refused instead of being
        // guessed at. The dialog stays open for the correction.
        part<QLineEdit>(dialog, "paymentAmount")->setText(QStringLiteral("1,250.50"));
        part<QPushButton>(dialog, "paymentSave")->click();
        EXPECT_EQ(labelText(dialog, "paymentError"), QStringLiteral("Geçerli bir ödeme tutarı girin."));
        part<QLineEdit>(dialog, "paymentAmount")->setText(QStringLiteral("10"));
        shot(*dialog, QStringLiteral("supplier_payment"));
        part<QPushButton>(dialog, "paymentSave")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_DOUBLE_EQ(supplierBalance(store, anka->id), 0);
    const auto after = buildSupplierHistoryRows(supplierEntries(store, anka->id));
    ASSERT_EQ(after.size(), 1u);
    // The 100 in cash, the 30 by transfer and the 10 paid just now. The last one has taken over
    // the invoice's number, which is what ties it to this row.
    EXPECT_EQ(after[0].payments.size(), 3u);
    EXPECT_EQ(after[0].payments.back()->invoiceNumber, QStringLiteral("F-100"));
}

// Here the split belongs to a payment instead of a purchase, and its limit is what the supplier is
// owed: 30 × 10 = 300. The parts of 200 and 100 use it up exactly, with a refused attempt of
// 100,01 between them.
TEST_F(SupplierPages, PaymentSplitIsLimitedByTheDebt) {
    const auto anka = supplier("Anka");
    buy(*anka, item("Mama", 0, 10), 30, 10, 0);
    auto *page = openPage();
    // Given no invoice row, the payment is for the account as a whole, and the dialog proposes no
    // amount.
    answerAfter(showSupplierPaymentDialog(page, store, anka, std::nullopt), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierPaymentDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(part<QLineEdit>(dialog, "paymentAmount")->text().isEmpty());
        // "Kapat" in the header closes the split without an answer.
        part<QPushButton>(dialog, "paymentSplit")->click();
        QWidget *first = waitForDialog("paymentSplitDialog");
        ASSERT_TRUE(first);
        part<QToolButton>(first, "splitClose")->click();
        // The first split has to be gone before the second is opened; otherwise the lookup by name
        // could return the old one.
        ASSERT_TRUE(waitFor([&] { return !openDialog(QStringLiteral("paymentSplitDialog")); }));
        EXPECT_EQ(part<QPushButton>(dialog, "paymentSplit")->text(), QStringLiteral("Bölünmüş ödeme"));
        part<QPushButton>(dialog, "paymentSplit")->click();
        QWidget *split = waitForDialog("paymentSplitDialog");
        ASSERT_TRUE(split);
        // Without a part there is nothing to apply.
        EXPECT_FALSE(part<QPushButton>(split, "splitApply")->isEnabled());
        auto partCount = [&] { return split->findChildren<QToolButton *>(QStringLiteral("splitRemove")).size(); };
        // Tells by itself whether the part was accepted: a refused editor is still visible and
        // shows an error. It is then closed and no new part is awaited. The expected message names
        // 100, so a refusal fits only while 200 of the 300 is taken.
        auto addPart = [&](const char *amount) {
            const auto before = partCount();
            part<QPushButton>(split, "splitAdd")->click();
            QWidget *editor = waitForDialog("paymentPartDialog");
            ASSERT_TRUE(editor);
            EXPECT_TRUE(part<QLineEdit>(editor, "partAmount")->text().isEmpty());
            part<QLineEdit>(editor, "partAmount")->setText(QString::fromUtf8(amount));
            part<QPushButton>(editor, "partSave")->click();
            const QString refusal = labelText(editor, "partError");
            const bool refused = editor->isVisible() && !refusal.isEmpty();
            if (refused) {
                EXPECT_EQ(refusal, QStringLiteral("Ödeme kalan tutarı aşamaz (") + money(100) + QStringLiteral(")."));
                static_cast<QDialog *>(editor)->reject();
            }
            ASSERT_TRUE(waitFor([&] { return !openDialog(QStringLiteral("paymentPartDialog")); }));
            if (!refused) {
                ASSERT_TRUE(waitFor([&] { return partCount() == before + 1; }));
            }
        };
        addPart("200");
        addPart("100,01");
        addPart("100");
        // Nothing is left to divide, so no further part can be added.
        EXPECT_FALSE(part<QPushButton>(split, "splitAdd")->isEnabled());
        part<QPushButton>(split, "splitApply")->click();
        // The button counts the accepted parts. Two here shows that the refused one left nothing
        // behind.
        ASSERT_TRUE(waitFor(
            [&] { return part<QPushButton>(dialog, "paymentSplit")->text() == QStringLiteral("Bölünmüş (2)"); }));
        EXPECT_EQ(part<QLineEdit>(dialog, "paymentAmount")->text(), QStringLiteral("300,00"));
        part<QPushButton>(dialog, "paymentSave")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_DOUBLE_EQ(supplierBalance(store, anka->id), 0);
    // Each part becomes a cash entry of its own, although they were saved as one payment.
    EXPECT_EQ(store.cashEntries.size(), 2u);
}

// Builds four rows that differ in state: A-1 is open with 600 of 1000 left, A-2 is paid in full,
// Boya's purchase of 50 is open and has no number, and Boya's payment of 20 stands alone. The
// filters are checked on the rows first, then through the dialog.
TEST_F(SupplierPages, InvoicesFilterAndEditTheirNumber) {
    const auto anka = supplier("Çiğdem Ecza", "0555 111");
    const auto boya = supplier("Boya");
    const auto food = item("Mama", 0, 10);
    buy(*anka, food, 100, 10, 400, "A-1");
    buy(*anka, food, 10, 10, 100, "A-2");
    buy(*boya, food, 5, 10, 0, "");
    // Not tied to an invoice, the payment makes its own row and leaves Boya's purchase open, so
    // the count of open rows stays at two.
    ASSERT_EQ(addSupplierPayment(
                  store, *boya, {.amount = 20, .date = LocalDateTime::now(), .paymentMethod = QStringLiteral("Nakit")}),
              std::nullopt);

    auto count = [&](SupplierInvoiceFilter filter) { return supplierInvoiceRows(store, filter).size(); };
    EXPECT_EQ(count({}), 4u);
    EXPECT_EQ(count({.status = QStringLiteral("Açık")}), 2u);
    // The search ignores case and Turkish marks: "cig" finds "Çiğdem". Both conditions must hold,
    // so her closed invoice A-2 drops out and A-1 remains.
    EXPECT_EQ(count({.search = QStringLiteral("cig"), .status = QStringLiteral("Açık")}), 1u);
    EXPECT_EQ(count({.search = QStringLiteral("—")}), 2u);  // the payment of its own and the unnumbered invoice
    const LocalDateTime today = LocalDateTime::now();
    EXPECT_EQ(count({.start = today.addDays(1)}), 0u);
    // The moment in today lies after the entries were booked, yet they are found, so the bounds
    // are compared by day and include both ends.
    EXPECT_EQ(count({.start = today, .end = today}), 4u);
    const auto rows = supplierInvoiceRows(store, {});
    // The one row that is not an incoming invoice is the lone payment. It counts as closed and
    // can't be paid.
    const auto payment = std::find_if(rows.begin(), rows.end(), [](const auto &r) { return !r.isIncoming(); });
    ASSERT_NE(payment, rows.end());
    EXPECT_EQ(payment->status(), QStringLiteral("Kapalı"));
    EXPECT_FALSE(payment->canPay());

    auto *page = openPage();
    answerAfter(page->showInvoices(), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierInvoicesDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(labelText(dialog, "invoiceCount"), QStringLiteral("4 kayıt · 2 açık"));
        // The status chips share an object name, so the right one is found by its text.
        for (auto *chip : dialog->findChildren<QPushButton *>(QStringLiteral("invoiceStatusChip")))
            if (chip->text() == QStringLiteral("Kapalı")) chip->click();
        EXPECT_EQ(labelText(dialog, "invoiceCount"), QStringLiteral("2 kayıt · 0 açık"));
        // The number is part of Anka's phone, so suppliers are searched by that too. The chip
        // still applies, which leaves A-2 alone.
        part<QLineEdit>(dialog, "invoiceSearch")->setText(QStringLiteral("0555"));
        EXPECT_EQ(labelText(dialog, "invoiceCount"), QStringLiteral("1 kayıt · 0 açık"));
        shot(*dialog, QStringLiteral("supplier_invoices"));
    });

    // Taken before the edit and handed to the editor. The rows are copies, so the change is
    // checked on a fresh list afterwards.
    const auto open = supplierInvoiceRows(store, {.search = QStringLiteral("A-2")});
    ASSERT_EQ(open.size(), 1u);
    answerAfter(showSupplierInvoiceEditor(page, store, open[0]), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierInvoiceEditor"));
        ASSERT_TRUE(dialog);
        // The number of the same supplier's other invoice in lower case. Numbers are compared
        // without regard to case, so it is refused as a duplicate.
        part<QLineEdit>(dialog, "invoiceEditNumber")->setText(QStringLiteral("a-1"));
        part<QPushButton>(dialog, "invoiceEditSave")->click();
        EXPECT_EQ(labelText(dialog, "invoiceEditError"),
                  QStringLiteral("Bu toptancı için aynı fatura / belge numarası zaten kayıtlı."));
        // The editor grew for it: nothing scrolls.
        settle();
        // A scroll bar whose maximum is 0 has nowhere to go, so the message fits into the dialog.
        for (const auto *scroll : dialog->findChildren<QScrollArea *>(QStringLiteral("alertBody")))
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        part<QLineEdit>(dialog, "invoiceEditNumber")->setText(QStringLiteral("A-3"));
        part<QPlainTextEdit>(dialog, "invoiceEditDescription")->setPlainText(QStringLiteral("Eylül alışı"));
        shot(*dialog, QStringLiteral("supplier_invoice_editor"));
        part<QPushButton>(dialog, "invoiceEditSave")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    const auto edited = supplierInvoiceRows(store, {.search = QStringLiteral("A-3")});
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].row.description, QStringLiteral("Eylül alışı"));
}

// Each row carries its buttons (the detail always; paying an open invoice and editing an incoming one to a
// manager), and a tap on the row itself opens the detail.
TEST_F(SupplierPages, TheInvoicesTableCarriesEachRowsButtons) {
    const auto anka = supplier("Anka");
    const auto food = item("Mama", 0, 10);
    buy(*anka, food, 10, 10, 0, "A-1");
    buy(*anka, food, 10, 10, 100, "A-2");
    ASSERT_EQ(addSupplierPayment(store, *anka, {.amount = 20, .paymentMethod = QStringLiteral("Nakit")}), std::nullopt);
    // Joins the tips of a row's buttons into one text, which checks their presence and their order
    // in a single comparison.
    auto tips = [](const kit::ListRow &row) {
        QStringList texts;
        for (const auto &action : row.actions) texts << action.tip;
        return texts.join(QLatin1Char('|'));
    };
    // The table from 900 px of content (a window of 980 px), cards below (700 px of content at 780).
    for (const int width : {1280, 980, 979, 860, 780}) {
        QWidget host;
        host.resize(width, 900);
        host.show();
        settle();
        answerAfter(showSupplierInvoicesDialog(&host, store), [&] {
            QWidget *dialog = openDialog(QStringLiteral("supplierInvoicesDialog"));
            ASSERT_TRUE(dialog);
            auto *list = static_cast<kit::RowList *>(dialog->findChild<QWidget *>(QStringLiteral("invoiceList")));
            ASSERT_TRUE(list);
            // The list shows the rows in this order.
            const auto rows = supplierInvoiceRows(store, {});
            ASSERT_EQ(rows.size(), list->rows().size());
            int open = -1;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                // The expected buttons follow from the row: the open A-1 has "Detay|Öde|Düzenle",
                // the paid A-2 "Detay|Düzenle" and the lone payment just "Detay".
                QString wanted = QStringLiteral("Detay");
                if (rows[i].canPay()) wanted += QStringLiteral("|Öde");
                if (rows[i].isIncoming()) wanted += QStringLiteral("|Düzenle");
                EXPECT_EQ(tips(list->rows()[i]), wanted) << width << " row " << i;
                // A-1 is the one row that can be paid, so this index is the row the taps below are
                // aimed at.
                if (rows[i].canPay()) open = int(i);
            }
            ASSERT_GE(open, 0);
            shot(*dialog, QStringLiteral("supplier_invoices_%1").arg(width));
            // The table's buttons stand at the row's end; a card's follow its totals line, under its first line.
            const bool table = part<QWidget>(dialog, "invoicesContent")->width() >= 900;
            EXPECT_EQ(table, width >= 980);
            // The table's texts are 11.5 px and bold, the remaining amount heaviest, the status 11 px heaviest.
            if (table)
                for (const auto &listRow : list->rows()) {
                    ASSERT_EQ(listRow.cells.size(), 7u);
                    for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(listRow.cells[c].size, 11.5);
                    EXPECT_TRUE(listRow.cells[5].heaviest);
                    EXPECT_EQ(listRow.cells[6].size, 11);
                    EXPECT_TRUE(listRow.cells[6].heaviest);
                }
            for (int i = 0; i < int(rows.size()); ++i) {
                // visualRect gives the row in the coordinates of the view's viewport, which the
                // button rectangles are compared in and the clicks are sent to.
                const QRect rowRect = list->view()->visualRect(list->view()->model()->index(i, 0));
                for (int a = 0; a < int(list->rows()[std::size_t(i)].actions.size()); ++a) {
                    const QRect button = list->actionRect(i, a);
                    EXPECT_TRUE(rowRect.contains(button)) << width << " row " << i;
                    if (table) {
                        // The distance from the row's right edge stays under 12 + 34 × 3 = 114 px,
                        // for whichever of the row's one to three buttons is measured.
                        EXPECT_LT(rowRect.right() - button.right(), 12 + 34 * 3) << width << " row " << i;
                    } else {
                        // Under the first line, after the whole totals line (the row's icon and padding before it).
                        EXPECT_GT(button.top(), rowRect.top() + 25) << width << " row " << i;
                        const QString totals = list->rows()[std::size_t(i)].cells.front().subtitle;
                        // The end of the totals text is worked out from its painted width in the
                        // font given here. If the row's font changes, this must follow, or the
                        // check would let a button cover the text.
                        const double textEnd =
                            rowRect.left() + 12 + 34 + kit::paintedTextWidth(totals, theme::font(11.5));
                        EXPECT_GE(list->actionRect(i, 0).left(), textEnd) << width << " row " << i;
                    }
                }
            }

            // "Öde" by a real tap on its button.
            const QRect pay = list->actionRect(open, 1);
            ASSERT_TRUE(pay.isValid());
            QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, pay.center());
            QWidget *payment = waitForDialog("supplierPaymentDialog");
            ASSERT_TRUE(payment);
            // The tap on the button must not count as a tap on the row as well, or the detail
            // would open behind the payment.
            EXPECT_FALSE(openDialog(QStringLiteral("supplierHistoryDetail")));
            // The dialog proposes what the invoice still lacks, 100. The separate payment of 20 is
            // not set against it.
            EXPECT_EQ(part<QLineEdit>(payment, "paymentAmount")->text(),
                      amountFieldText(rows[std::size_t(open)].row.remainingTotal()));
            static_cast<QDialog *>(payment)->reject();
            ASSERT_TRUE(waitFor([&] { return !openDialog(QStringLiteral("supplierPaymentDialog")); }));

            // A tap beside the buttons opens the detail, with no menu between.
            const QRect rowRect = list->view()->visualRect(list->view()->model()->index(open, 0));
            // The same height as the button but near the row's left edge, where there is no button
            // in either form. Going by height alone would be too coarse a test for hitting a
            // button.
            QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {},
                              QPoint(rowRect.left() + 60, pay.center().y()));
            QWidget *detail = waitForDialog("supplierHistoryDetail");
            ASSERT_TRUE(detail);
            EXPECT_FALSE(openDialog(QStringLiteral("invoiceActions")));
            static_cast<QDialog *>(detail)->reject();
            ASSERT_TRUE(waitFor([&] { return !openDialog(QStringLiteral("supplierHistoryDetail")); }));
        });
    }

    // Without the right to manage suppliers, only the detail.
    owner->permissions.erase(UserPermission::suppliersManage);
    QWidget host;
    host.resize(1280, 900);
    host.show();
    settle();
    answerAfter(showSupplierInvoicesDialog(&host, store), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierInvoicesDialog"));
        ASSERT_TRUE(dialog);
        auto *list = static_cast<kit::RowList *>(dialog->findChild<QWidget *>(QStringLiteral("invoiceList")));
        for (const auto &row : list->rows()) EXPECT_EQ(tips(row), QStringLiteral("Detay"));
    });
}

// Goes from the history through the detail to the payment, three dialogs on top of one another,
// and checks that the lower ones follow. A-1 is 1000 with 400 paid, and a separate payment of 50
// stands beside it.
TEST_F(SupplierPages, HistoryListsInvoicesAndTheDetailPaysThem) {
    const auto anka = supplier("Anka");
    const auto food = item("Mama", 0, 10);
    buy(*anka, food, 100, 10, 400, "A-1");
    ASSERT_EQ(addSupplierPayment(store, *anka, {.amount = 50, .paymentMethod = QStringLiteral("Nakit")}), std::nullopt);
    auto *page = openPage();
    answerAfter(page->showHistory(anka), [&] {
        QWidget *dialog = openDialog(QStringLiteral("supplierHistoryDialog"));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(labelText(dialog, "historyCount"), QStringLiteral("2 kayıt"));
        auto *list = static_cast<kit::RowList *>(dialog->findChild<QWidget *>(QStringLiteral("historyList")));
        ASSERT_TRUE(list);
        shot(*dialog, QStringLiteral("supplier_history"));
        // The invoice row (the payment of its own is the other one).
        int invoiceRow = list->rows()[0].cells.size() && list->rows()[0].cells[1].text == QStringLiteral("A-1") ? 0 : 1;
        // Calls the list's handler directly, as a tap would; real taps on rows are tested with the
        // invoices table.
        list->onPicked(invoiceRow);
        QWidget *detail = waitForDialog("supplierHistoryDetail");
        ASSERT_TRUE(detail);
        EXPECT_EQ(labelText(detail, "detailNumber"), QStringLiteral("Fatura / belge no: A-1"));
        shot(*detail, QStringLiteral("supplier_history_detail"));
        part<QPushButton>(detail, "detailPay")->click();
        QWidget *payment = waitForDialog("supplierPaymentDialog");
        ASSERT_TRUE(payment);
        // The proposal is the rest of this invoice, 1000 − 400. The 50 paid on account doesn't
        // lower it.
        EXPECT_EQ(part<QLineEdit>(payment, "paymentAmount")->text(), QStringLiteral("600,00"));
        part<QPushButton>(payment, "paymentSave")->click();
        // The detail closes by itself after the payment, since the row it shows is out of date.
        ASSERT_TRUE(waitFor([&] { return !openDialog(QStringLiteral("supplierHistoryDetail")); }));
        // The list is looked up again on each try, because the history may have been rebuilt. The
        // invoice is expected at its old index, with nothing left in the cell for the remaining
        // amount.
        ASSERT_TRUE(waitFor([&] {
            const auto rows =
                static_cast<kit::RowList *>(dialog->findChild<QWidget *>(QStringLiteral("historyList")))->rows();
            return !rows.empty() && rows[invoiceRow].cells[4].text == money(0);
        }));
    });
    // 1000 − 400 − 50 − 600. The invoice is closed, and the payment on account remains as an
    // advance, so the balance is below zero.
    EXPECT_DOUBLE_EQ(supplierBalance(store, anka->id), -50);
}

// Books a purchase from the stock side, with a supplier created in the middle of it. Besides the
// amounts, it checks when the rest of the program hears of the new supplier: not while the
// movement dialog is still open.
TEST_F(SupplierPages, TheStockMovementDialogBooksAPurchaseWithANewSupplier) {
    const auto gauze = item("Gazlı bez", 4, 5, TaxSpec(20, TaxPriceMode::exclusive, TaxTreatment::taxable));
    auto *page = openPage();
    // Counts the changes that concern suppliers. The page is the receiver in the connection, so
    // the connection ends with the page.
    int announced = 0;
    QObject::connect(&store, &AppStore::stateChanged, page, [&](const StoreChange &change) {
        if (change.touches(Collection::suppliers)) ++announced;
    });
    answerAfter(showStockMovementDialog(page, store, areas, gauze), [&] {
        QWidget *dialog = openDialog(QStringLiteral("stockMovementDialog"));
        ASSERT_TRUE(dialog);
        auto *error = part<QLabel>(dialog, "movementError");
        EXPECT_EQ(part<QComboBox>(dialog, "movementKind")->currentText(), QStringLiteral("Alış / stok girişi"));
        EXPECT_EQ(part<QLineEdit>(dialog, "movementUnitCost")->text(), QStringLiteral("5,00"));
        part<QLineEdit>(dialog, "movementQuantity")->setText(QStringLiteral("10"));
        // A quantity alone isn't enough: a purchase needs a supplier to book it on.
        part<QPushButton>(dialog, "movementSave")->click();
        EXPECT_EQ(error->text(), QStringLiteral("Alış işlemi için toptancı seçin."));

        part<QPushButton>(dialog, "movementNewSupplier")->click();
        QWidget *quick = waitForDialog("quickSupplierDialog");
        ASSERT_TRUE(quick);
        part<QLineEdit>(quick, "supplierName")->setText(QStringLiteral("Medikal Dağıtım"));
        shot(*quick, QStringLiteral("quick_supplier"));
        part<QPushButton>(quick, "supplierSave")->click();
        ASSERT_TRUE(waitFor([&] {
            return part<QComboBox>(dialog, "movementSupplier")->currentText() == QStringLiteral("Medikal Dağıtım");
        }));
        // The new supplier can already be chosen in the dialog, but its announcement is still held
        // back.
        EXPECT_EQ(announced, 0);

        part<QLineEdit>(dialog, "movementUnitCost")->setText(QStringLiteral("8"));
        // 10 × 8 is 80, and the exclusive tax of 20 % makes it 96, so this pays the invoice in
        // full.
        part<QLineEdit>(dialog, "movementPaidNow")->setText(QStringLiteral("96"));
        EXPECT_NE(labelText(dialog, "purchaseFigures").indexOf(QStringLiteral("Tamamı ödendi")), -1);
        // Paying 40 of the 96 leaves a debt of 56, which the ledger must show after saving.
        part<QLineEdit>(dialog, "movementPaidNow")->setText(QStringLiteral("40"));
        EXPECT_NE(labelText(dialog, "purchaseFigures").indexOf(QStringLiteral("Toptancı borcu: ") + money(56)), -1);
        shot(*dialog, QStringLiteral("stock_movement_purchase"));
        part<QPushButton>(dialog, "movementSave")->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    // At least one, because both the new supplier and the purchase may be announced; the exact
    // number isn't the point here.
    EXPECT_GE(announced, 1);
    ASSERT_EQ(store.suppliers.size(), 1u);
    const auto medikal = store.suppliers.front();
    EXPECT_DOUBLE_EQ(supplierBalance(store, medikal->id), 56);
    EXPECT_DOUBLE_EQ(gauze->quantity, 14);
    // The average of the old and the new stock without the exclusive tax: (20 + 80) / 14, about
    // 7.14.
    EXPECT_DOUBLE_EQ(gauze->unitCost, (4 * 5 + 10 * 8) / 14.0);
    // The card had no supplier before; the purchase has set it.
    EXPECT_EQ(gauze->supplierId, medikal->id);
    EXPECT_EQ(store.supplierLedgerEntries.front()->description, QStringLiteral("Gazlı bez alışı"));
}

// The same quick supplier from the stock card's editor, but the editor is left without saving. The
// supplier was stored on its own, so it must survive, and its announcement must still go out.
TEST_F(SupplierPages, TheStockItemDialogAddsASupplierOnTheSpot) {
    auto *page = openPage();
    int announced = 0;
    QObject::connect(&store, &AppStore::stateChanged, page, [&](const StoreChange &change) {
        if (change.touches(Collection::suppliers)) ++announced;
    });
    answerAfter(showStockItemDialog(page, store, areas, nullptr), [&] {
        QWidget *dialog = openDialog(QStringLiteral("stockItemDialog"));
        ASSERT_TRUE(dialog);
        part<QPushButton>(dialog, "stockItemNewSupplier")->click();
        QWidget *quick = waitForDialog("quickSupplierDialog");
        ASSERT_TRUE(quick);
        part<QLineEdit>(quick, "supplierName")->setText(QStringLiteral("Yeni Ecza"));
        part<QPushButton>(quick, "supplierSave")->click();
        ASSERT_TRUE(waitFor(
            [&] { return part<QPushButton>(dialog, "stockItemSupplier")->text() == QStringLiteral("Yeni Ecza"); }));
        // The supplier's name is on the button already, while listeners have not yet been told.
        EXPECT_EQ(announced, 0);
        static_cast<QDialog *>(dialog)->reject();  // left without a card: the supplier stays
    });
    // Exactly one announcement once the editor has closed, though no card was saved. Without it,
    // other views would not learn of the supplier.
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(store.suppliers.size(), 1u);
    EXPECT_EQ(store.suppliers[0]->name, QStringLiteral("Yeni Ecza"));
    EXPECT_TRUE(store.stockItems.empty());
}

// On a 1280 px window the picker stands whole: its content within the dialog, the dialog within the window, each
// tile's texts uncut.
TEST_F(SupplierPages, ThePickerFitsA1280Window) {
    pickertest::ThemeScope look;
    const auto anka = supplier("Anka");
    // A long name with a full barcode, to give the tile a text that is hard to fit.
    item("Kedi maması yetişkin tavuklu 15 kg", 0, 1250, kInclusive20, "8690001234567");
    item("Nitril eldiven", 0, 4);
    auto *page = openPage(1280);
    answerAfter(showPurchaseStockPicker(page, store, areas, purchaseCandidates(store), anka), [&] {
        QWidget *picker = openDialog(QStringLiteral("purchaseStockPicker"));
        ASSERT_TRUE(picker);
        settle();
        QWidget *content = part<QWidget>(picker, "purchasePickerContent");
        ASSERT_TRUE(content);
        // The content is mapped to the picker because it may be nested deeper; contained means
        // that no edge is cut off.
        EXPECT_TRUE(picker->rect().contains(QRect(content->mapTo(picker, QPoint()), content->size())));
        EXPECT_LE(picker->width(), window.width());
        EXPECT_LE(picker->height(), window.height());
        auto *list = static_cast<kit::RowList *>(picker->findChild<QWidget *>(QStringLiteral("purchasePickerList")));
        ASSERT_TRUE(list);
        const QRect tile = list->view()->visualRect(list->view()->model()->index(0, 0));
        // Checks the first tile against the visible width, which would be exceeded if the list had
        // to scroll sideways.
        EXPECT_LE(tile.right(), list->view()->viewport()->width());
        shot(*picker, QStringLiteral("purchase_stock_picker_1280"));
    });
}

// Checks what Enter does in the picker when the search has several matches or none, and how an
// unknown code leads to a new card. The card made on the way is the picker's answer, so the
// purchase can go on with it.
TEST_F(SupplierPages, ThePickerOpensANewCardForACodeNoCardHas) {
    const auto anka = supplier("Anka");
    item("Şampuan", 0, 5, kInclusive20, "8690001");
    item("Şampuan kremi", 0, 5);
    auto *page = openPage();
    const auto made = answerAfter(showPurchaseStockPicker(page, store, areas, purchaseCandidates(store), anka), [&] {
        QWidget *picker = openDialog(QStringLiteral("purchaseStockPicker"));
        ASSERT_TRUE(picker);
        auto *field = part<QLineEdit>(picker, "purchasePickerSearch");
        // Finds both cards although it is written without the Turkish letter. As neither is an
        // exact match, Enter must not choose one for the user.
        field->setText(QStringLiteral("sampu"));
        Q_EMIT field->returnPressed();  // two cards hold it, neither by its whole name
        EXPECT_TRUE(picker->isVisible());
        field->setText(QStringLiteral("8690999"));
        Q_EMIT field->returnPressed();
        EXPECT_TRUE(part<QWidget>(picker, "purchasePickerEmpty")->isVisible());
        part<QPushButton>(picker, "purchasePickerCreate")->click();
        QWidget *card = waitForDialog("quickStockDialog");
        ASSERT_TRUE(card);
        // The unknown code is taken over as the barcode, and the name is left for the user to fill
        // in.
        EXPECT_EQ(part<QLineEdit>(card, "quickStockBarcode")->text(), QStringLiteral("8690999"));
        EXPECT_TRUE(part<QLineEdit>(card, "quickStockName")->text().isEmpty());
        part<QLineEdit>(card, "quickStockName")->setText(QStringLiteral("Kulak damlası"));
        part<QPushButton>(card, "quickStockSave")->click();
        // The picker closes and is gone once the new card is chosen.
        const QPointer<QWidget> pickerAlive(picker);
        ASSERT_TRUE(waitFor([&] { return !pickerAlive || !pickerAlive->isVisible(); }));
    });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, QStringLiteral("Kulak damlası"));
    // The card gets the supplier of the invoice it was made for, without the user choosing one.
    EXPECT_EQ(made->supplierId, anka->id);
    // Creating the card brings no stock in; the purchase line will do that later.
    EXPECT_EQ(made->quantity, 0.0);
}

// The short card of an invoice item: its fields at the start, the sale fields only while the switch is on, the
// level's unit following the unit, and the store's refusals in the dialog.
TEST_F(SupplierPages, TheQuickStockCardOfAnInvoiceItem) {
    const auto anka = supplier("Anka");
    item("Şampuan", 0, 5);
    auto *page = openPage();
    const auto made =
        answerAfter(showPurchaseStockCardDialog(page, store, areas, anka, QStringLiteral("Kulak 12")), [&] {
            QWidget *card = openDialog(QStringLiteral("quickStockDialog"));
            ASSERT_TRUE(card);
            EXPECT_EQ(card->windowTitle(), QStringLiteral("Anka · Yeni Ürün Kartı"));
            auto *name = part<QLineEdit>(card, "quickStockName");
            // A search text with letters is taken as the name and leaves the barcode empty, unlike
            // the bare digits in the picker test.
            EXPECT_EQ(name->text(), QStringLiteral("Kulak 12"));
            EXPECT_TRUE(part<QLineEdit>(card, "quickStockBarcode")->text().isEmpty());
            EXPECT_EQ(part<QLineEdit>(card, "quickStockCategory")->text(), QStringLiteral("Genel"));
            EXPECT_EQ(part<QLineEdit>(card, "quickStockMinimum")->text(), QStringLiteral("0"));
            EXPECT_TRUE(part<QLineEdit>(card, "quickStockCost")->text().isEmpty());
            EXPECT_EQ(part<QLineEdit>(card, "quickStockSalePrice")->text(), QStringLiteral("0"));
            for (const char *label : {"Ürün adı *", "Birim", "Kritik stok seviyesi", "Müşteriye satılan perakende ürün",
                                      "Açıksa satış fiyatı girilmelidir."})
                EXPECT_TRUE(textShown(card, QString::fromUtf8(label))) << label;
            // Other wordings for the same kinds of fields, which must not appear in this short
            // card.
            for (const char *label : {"Stok adı *", "Takip birimi", "Minimum uyarı seviyesi *", "Satılabilir"})
                EXPECT_FALSE(textShown(card, QString::fromUtf8(label))) << label;

            auto *minimumUnit = part<QLineEdit>(card, "quickStockMinimum")->findChild<QLabel *>();
            ASSERT_TRUE(minimumUnit);
            EXPECT_EQ(minimumUnit->text(), QStringLiteral("adet"));
            auto *unit = part<QComboBox>(card, "quickStockUnit");
            // A changed index raises currentIndexChanged from code too, so nothing has to be
            // emitted by hand for the unit beside the level to follow.
            unit->setCurrentIndex(unit->findText(QStringLiteral("Kilogram")));
            EXPECT_EQ(minimumUnit->text(), QStringLiteral("kg"));

            auto *sale = part<QWidget>(card, "quickStockSale");
            auto *retail = part<QAbstractButton>(card, "quickStockRetail");
            // The sale fields exist from the start and are merely hidden, so they are checked for
            // visibility, not for presence.
            EXPECT_FALSE(sale->isVisible());
            EXPECT_FALSE(part<QWidget>(card, "saleTax")->isVisible());
            retail->click();
            EXPECT_TRUE(sale->isVisible());
            EXPECT_TRUE(textShown(card, QStringLiteral("Satış fiyatı KDV")));
            auto *error = part<QLabel>(card, "quickStockError");
            // The sale price is still 0, which is refused once the article is marked as sold to
            // customers.
            part<QPushButton>(card, "quickStockSave")->click();
            EXPECT_EQ(error->text(), QStringLiteral("Satılabilir ürün için satış fiyatı girin."));
            // Equal to the existing "Şampuan" but for the case. The price is now valid, so the
            // next refusal is about the name.
            name->setText(QStringLiteral("şampuan"));
            part<QLineEdit>(card, "quickStockSalePrice")->setText(QStringLiteral("45,5"));
            part<QPushButton>(card, "quickStockSave")->click();
            EXPECT_EQ(error->text(), QStringLiteral("Bu stok adı zaten kayıtlı."));
            EXPECT_EQ(name->text(), QStringLiteral("şampuan"));  // the draft stays as typed
            // Switched off again, the price typed still goes with the card.
            retail->click();
            EXPECT_FALSE(sale->isVisible());
            name->setText(QStringLiteral("Kulak damlası"));
            part<QLineEdit>(card, "quickStockCost")->setText(QStringLiteral("12,5"));
            part<QPushButton>(card, "quickStockSave")->click();
            EXPECT_FALSE(card->isVisible());
        });
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, QStringLiteral("Kulak damlası"));
    EXPECT_EQ(made->supplierId, anka->id);
    // The chosen unit is stored, not just shown beside the level.
    EXPECT_EQ(made->unit, StockUnit::kilogram);
    EXPECT_DOUBLE_EQ(made->unitCost, 12.5);
    // The price typed while the switch was on, kept although the card was saved with it off.
    EXPECT_DOUBLE_EQ(made->salePrice, 45.5);
    EXPECT_DOUBLE_EQ(made->quantity, 0.0);
}

// Fields in pairs from a body of 520, one under the other below; the tax choices likewise from 480.
TEST_F(SupplierPages, TheQuickStockCardStacksItsFieldsWhenNarrow) {
    const auto anka = supplier("Anka");
    // One window on each side of both limits, for the fields and for the tax choices, so a single
    // flag covers the two.
    for (const int windowWidth : {520, 1000}) {
        QWidget host;
        host.resize(windowWidth, 900);
        host.show();
        settle();
        answerAfter(showPurchaseStockCardDialog(&host, store, areas, anka, QStringLiteral("8690099")), [&] {
            QWidget *card = openDialog(QStringLiteral("quickStockDialog"));
            ASSERT_TRUE(card);
            // Opens the sale fields as well, so the layout is measured with the card at its
            // fullest.
            part<QAbstractButton>(card, "quickStockRetail")->click();
            settle();
            const bool wide = windowWidth >= 700;
            const QWidget *name = part<QWidget>(card, "quickStockName");
            const QWidget *barcode = part<QWidget>(card, "quickStockBarcode");
            // The same height in the dialog means side by side, a different one means stacked. The
            // comparison of the two heights is itself compared with wide, so both layouts are
            // checked by one line.
            EXPECT_EQ(name->mapTo(card, QPoint()).y() == barcode->mapTo(card, QPoint()).y(), wide) << windowWidth;
            auto *tax = part<QWidget>(card, "purchaseTax");
            // Searched within purchaseTax, because the card has a separate section for the sale's
            // tax.
            const QWidget *rate = tax->findChild<QWidget *>(QStringLiteral("taxRate"));
            const QWidget *mode = tax->findChild<QWidget *>(QStringLiteral("taxMode"));
            EXPECT_EQ(rate->mapTo(card, QPoint()).y() == mode->mapTo(card, QPoint()).y(), wide) << windowWidth;
            shot(*card, QStringLiteral("quick_stock_card_%1").arg(windowWidth));
        });
    }
}

// Takes pictures of the page and its dialogs at a narrow and a wide size and checks little more
// than that each dialog opens. Without a folder for the pictures it is skipped.
TEST_F(SupplierPages, PagesAndDialogsAtTwoWidths) {
    if (qEnvironmentVariable("VORLA_SHOT_DIR").isEmpty()) GTEST_SKIP() << "pictures only on request";
    pickertest::ThemeScope look;
    const auto food = item("Kedi maması 2 kg", 0, 120);
    const auto glove =
        item("Nitril eldiven", 0, 4, TaxSpec(10, TaxPriceMode::exclusive, TaxTreatment::taxable), "8690012345");
    const char *names[] = {"Anka Ecza Deposu", "Medikal Dağıtım A.Ş.", "Boya Dünyası", "Pet Gıda Toptan",
                           "Veteriner Malzeme Ltd."};
    // The suppliers differ on purpose so the pictures show different cards: odd ones have a phone
    // and an address, the first three have a purchase, and the second has paid 100 of 544.50 (11 ×
    // 45 plus 10 %).
    for (int i = 0; i < 5; ++i) {
        const auto s = supplier(names[i], i % 2 ? "0212 555 10 1" : "");
        s->address = i % 2 ? QStringLiteral("İkitelli OSB, Başakşehir / İstanbul") : QString();
        if (i < 3) buy(*s, i % 2 ? glove : food, 10 + i, 40 + 5 * i, i == 1 ? 100 : 0, "F-20");
    }
    // The fourth supplier has no purchase, so this becomes an advance; the fifth is switched off
    // below. Together with the debts, the cards show each kind of balance.
    ASSERT_EQ(
        addSupplierPayment(store, *store.suppliers[3],
                           {.amount = 150, .date = LocalDateTime::now(), .paymentMethod = QStringLiteral("Nakit")}),
        std::nullopt);
    toggleSupplierActive(store, *store.suppliers[4]);
    for (int width : {800, 1400}) {
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        // A page of its own in each frame instead of openPage, which could lay out the fixture's
        // window only once.
        auto *page = new SuppliersPage(store, areas);
        layout->addWidget(page);
        frame.resize(width, 1100);
        frame.show();
        settle();
        // Without this the supplier that is switched off would be missing from the picture.
        page->setShowInactive(true);
        settle();
        page->rebuild();
        shot(frame, QStringLiteral("suppliers_%1").arg(width));
        // Opens one dialog, checks that it is there and saves its picture under its object name
        // and the width. The task is moved on, so each call needs a newly opened dialog.
        auto during = [&](auto task, const char *dialogName) {
            answerAfter(std::move(task), [&] {
                QWidget *dialog = openDialog(QString::fromUtf8(dialogName));
                ASSERT_TRUE(dialog) << dialogName;
                shot(*dialog, QStringLiteral("%1_%2").arg(QString::fromUtf8(dialogName)).arg(width));
            });
        };
        during(page->showHistory(store.suppliers[1]), "supplierHistoryDialog");
        during(page->showInvoices(), "supplierInvoicesDialog");
        during(page->showPurchaseDialog(store.suppliers[0]), "supplierPurchaseDialog");
        during(page->showPaymentDialog(store.suppliers[0]), "supplierPaymentDialog");
        during(page->showSupplierDialog(), "supplierDialog");
        during(showPurchaseStockPicker(page, store, areas, purchaseCandidates(store), store.suppliers[0]),
               "purchaseStockPicker");
        // With no candidates, to go through the picker's empty state as well.
        during(showPurchaseStockPicker(page, store, areas, {}, store.suppliers[0]), "purchaseStockPicker");
        during(showSupplierHistoryDetail(page, store, store.suppliers[1],
                                         buildSupplierHistoryRows(supplierEntries(store, store.suppliers[1]->id))[0]),
               "supplierHistoryDetail");
        during(showStockMovementDialog(page, store, areas, glove), "stockMovementDialog");
        during(showPurchaseStockCardDialog(page, store, areas, store.suppliers[0], QStringLiteral("8690099")),
               "quickStockDialog");
        // Ends the page before its frame goes out of scope, so the next width starts with a new
        // one.
        delete page;
    }
}
