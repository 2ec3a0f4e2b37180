/*
 * Drives the stock operations on an in-memory store and checks both the answer they return and
 * what they leave behind in items, branch balances, movements and cash entries. An operation
 * answers std::nullopt when it went through, or the text shown to the user when it refused. Stock
 * is kept twice: a balance per branch, and a total on the item that a movement shifts by the same
 * amount. The store's current branch decides which balance changes, so the tests switch it between
 * calls. New items and cash entries are read from the back of their lists, new movements from the
 * front.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "core/access_support.h"
#include "core/persistence/stock_repairs.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/rules/permissions.h"
#include "core/rules/stock_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_stock.h"
#include "support/test_environment.h"

namespace {

// NaN compares false with everything, so a plain "below zero" check would let it through; the
// cases using it prove that it is refused on its own account.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so tests share no stock. Members are constructed
// in the order written, which puts the environment in place before the store and takes it down
// after it.
class Stock : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;

    // The main branch has to come first and branch-2 last: later tests close them through
    // branches.front() and branches.back(), and expect branch-main to be current until they
    // switch.
    void SetUp() override {
        _ensureBranchFoundation(store);
        accesstest::addBranch(store, QStringLiteral("branch-2"));
    }

    // Leaves the sale price and the retail flag at their defaults, so an item made from it is not
    // for sale unless the caller changes the form. The name is decoded as UTF-8 because the
    // Turkish letters would not survive a Latin-1 conversion.
    static StockItemForm form(const char *name, double quantity = 0, double minimum = 1) {
        StockItemForm f;
        f.name = QString::fromUtf8(name);
        f.quantity = quantity;
        f.minimumLevel = minimum;
        f.unitCost = 10;
        return f;
    }

    // Uses EXPECT because ASSERT returns without a value and cannot compile in a function that
    // returns one. After a refusal the test therefore goes on, and back() is not the item asked
    // for. The pointer is shared with the store, so a test can alter the stored item through it.
    std::shared_ptr<StockItem> add(const char *name, double quantity = 0, double minimum = 1) {
        EXPECT_EQ(addStockItem(store, form(name, quantity, minimum)), std::nullopt) << name;
        return store.stockItems.back();
    }

    // Reads the branch balance, not the item's total; a branch without a balance gives 0.
    double in(const StockItem &item, const char *branch) {
        return stockQuantityForBranch(store, item, QString::fromUtf8(branch));
    }
};

}  // namespace

TEST_F(Stock, AddingCreatesTheBalanceAndAnOpeningMovement) {
    // A count of 0 still creates the balance, which has to carry the branch minimum of 2, but
    // there is no stock to explain, so no opening movement is written.
    const auto empty = add("Eldiven", 0, 2);
    ASSERT_EQ(store.branchStockBalances.size(), 1u);
    // The balance id is built from the branch id and the item id, so one pair leads to one id.
    EXPECT_EQ(store.branchStockBalances[0]->id, QStringLiteral("branch-stock-branch-main-") + empty->id);
    EXPECT_EQ(store.branchStockBalances[0]->minimumLevel, 2.0);
    EXPECT_TRUE(store.stockMovements.empty());
    EXPECT_EQ(empty->category, QStringLiteral("Genel"));

    // The second item is added with branch-2 current, so its 6 pieces must show up there and the
    // main branch must stay at 0.
    store.currentBranchId = QStringLiteral("branch-2");
    StockItemForm sellable = form("  Mama ", 6, 1);
    sellable.category = QStringLiteral(" Perakende ");
    sellable.salePrice = 12.5;  // the flag off, but a price makes it sellable
    ASSERT_EQ(addStockItem(store, sellable), std::nullopt);
    const auto food = store.stockItems.back();
    EXPECT_EQ(food->name, QStringLiteral("Mama"));
    EXPECT_EQ(food->category, QStringLiteral("Perakende"));
    EXPECT_TRUE(food->isRetailProduct);
    EXPECT_EQ(food->quantity, 6.0);
    EXPECT_EQ(in(*food, "branch-2"), 6.0);
    EXPECT_EQ(in(*food, "branch-main"), 0.0);
    ASSERT_EQ(store.stockMovements.size(), 1u);
    const StockMovement &opening = *store.stockMovements.front();
    EXPECT_EQ(opening.type, StockMovementType::stockIn);
    EXPECT_EQ(opening.quantity, 6.0);
    EXPECT_EQ(opening.reason, QStringLiteral("Açılış stoğu"));
    EXPECT_EQ(opening.branchId, QStringLiteral("branch-2"));
    EXPECT_EQ(opening.unitCostSnapshot, 10.0);
    // Nobody is signed in during this test, so the movement names no user.
    EXPECT_FALSE(opening.createdByUserId);
}

// The fields are checked through the case tables first; the end of the test then covers permission
// and branch, which refuse before the form matters.
TEST_F(Stock, AddingAndEditingRefuseInOrder) {
    const auto existing = add("Kedi maması");
    existing->barcode = QStringLiteral("869");
    const auto archived = add("Arşiv ürünü");
    archived->barcode = QStringLiteral("111");
    // An archived item gives up its claim on its barcode and name: the case below that reuses both
    // "111" and "Arşiv ürünü" is accepted.
    ASSERT_EQ(toggleStockItemActive(store, *archived), std::nullopt);
    const auto untrimmed = add("Köpek maması");
    untrimmed->name = QStringLiteral(" Köpek maması ");  // stored names are compared as they stand

    // Starts from a valid form and applies one change, so a case differs from an accepted form
    // only in what it names.
    auto with = [](const char *name, auto change) {
        StockItemForm f = form(name);
        change(f);
        return f;
    };
    const QString negativeText = QStringLiteral("Miktar, minimum seviye ve fiyatlar negatif olamaz.");
    struct Case {
        const char *what;
        StockItemForm form;
        std::optional<QString> expected;
    };
    // The rows run in order on one store. The last two succeed and add items, so rows placed after
    // them would meet those names and barcodes, and the edit part below relies on the last one
    // added.
    const Case adds[] = {
        {"blank name", form("  "), QStringLiteral("Stok adı zorunludur.")},
        {"barcode of an active item", with("Yeni", [](auto &f) { f.barcode = QStringLiteral(" 869 "); }),
         QStringLiteral("Bu barkod başka bir stok kartında kullanılıyor.")},
        {"negative count", form("Yeni", -1), negativeText},
        {"negative minimum", form("Yeni", 0, -1), negativeText},
        {"negative unit cost", with("Yeni", [](auto &f) { f.unitCost = -1; }), negativeText},
        {"negative sale price", with("Yeni", [](auto &f) { f.salePrice = -1; }), negativeText},
        {"count not a number", form("Yeni", kNaN), kInvalidNumberText},
        {"sellable without price", with("Yeni", [](auto &f) { f.isRetailProduct = true; }),
         QStringLiteral("Satılabilir ürün için satış fiyatı girin.")},
        {"name of an active item", form(" kedi maması "), QStringLiteral("Bu stok adı zaten kayıtlı.")},
        {"barcode and name of an archived item",
         with("Arşiv ürünü", [](auto &f) { f.barcode = QStringLiteral("111"); }), std::nullopt},
        {"trimmed name against an untrimmed stored one", form("köpek maması"), std::nullopt},
    };
    for (const Case &c : adds) EXPECT_EQ(addStockItem(store, c.form), c.expected) << c.what;

    // The negative minimum row also uses the name of another active item, yet expects the text
    // about figures: those are checked before the name. The count of -5 passes because an edit
    // does not take the count from the form.
    const Case edits[] = {
        {"blank name", form(""), QStringLiteral("Stok adı zorunludur.")},
        {"negative minimum", form("Kedi maması", 0, -1), QStringLiteral("Minimum seviye ve fiyatlar negatif olamaz.")},
        {"negative count is not read", form("Köpek maması", -5), std::nullopt},
        {"name of another active item", form("Kedi Maması"),
         QStringLiteral("Bu stok adı başka bir kayıtta kullanılıyor.")},
    };
    // This is the "köpek maması" item added by the last row above. A new successful row at the end
    // of that table would change which item is edited here.
    const auto edited = store.stockItems.back();
    for (const Case &c : edits) EXPECT_EQ(updateStockItem(store, *edited, c.form), c.expected) << c.what;

    // Up to here the operations ran with nobody signed in. From now on a staff user who may only
    // view stock is signed in, so adding and editing are refused even with valid forms.
    accesstest::addUser(store, QStringLiteral("user-staff"), roles::staff, {UserPermission::stockView});
    accesstest::signIn(store, QStringLiteral("user-staff"));
    store.currentBranchId = QStringLiteral("branch-2");
    EXPECT_EQ(addStockItem(store, form("Yeni")), QStringLiteral("Bu mağazada stok işlemi yapma yetkiniz yok."));
    EXPECT_EQ(updateStockItem(store, *existing, form("Kedi maması")),
              QStringLiteral("Bu mağazada stok kartı düzenleme yetkiniz yok."));
    store.branches.front()->isActive = false;  // the main branch itself is closed
    store.branches.back()->isActive = false;
    // The user still lacks the permission, but the text is now about the missing branch: an active
    // branch is looked for before the permission is checked.
    EXPECT_EQ(addStockItem(store, form("Yeni")), QStringLiteral("Aktif mağaza bulunamadı."));
    EXPECT_EQ(updateStockItem(store, *existing, form("Kedi maması")), QStringLiteral("Aktif mağaza bulunamadı."));
}

// The main branch holds 4 and branch-2 gets 3, so the total is 7. The edit passes a count of 99,
// which must leave that 7 alone, and a minimum of 5, which reaches the card and branch-2 while the
// main branch keeps 1.
TEST_F(Stock, EditingChangesTheCardAndTheCurrentBranchMinimumOnly) {
    const auto item = add("Serum", 4, 1);
    store.currentBranchId = QStringLiteral("branch-2");
    ASSERT_EQ(addStockMovement(store, *item, StockMovementType::stockIn, 3, {}, LocalDateTime::now()), std::nullopt);
    StockItemForm change = form("Serum", 99, 5);
    ASSERT_EQ(updateStockItem(store, *item, change), std::nullopt);
    EXPECT_EQ(item->minimumLevel, 5.0);
    EXPECT_EQ(item->quantity, 7.0);  // untouched
    EXPECT_EQ(stockMinimumForBranch(store, *item, QStringLiteral("branch-2")), 5.0);
    EXPECT_EQ(stockMinimumForBranch(store, *item, QStringLiteral("branch-main")), 1.0);
}

// An item never stocked in a branch counts there as out and low with a minimum of 0, so callers
// need no special case for a missing balance.
TEST_F(Stock, BranchFiguresReadZeroWithoutABalanceAndUseTheTolerance) {
    const auto item = add("Şırınga", 0, 0);
    EXPECT_EQ(in(*item, "branch-2"), 0.0);
    EXPECT_TRUE(stockIsOutForBranch(store, *item, QStringLiteral("branch-2")));
    EXPECT_TRUE(stockIsLowForBranch(store, *item, QStringLiteral("branch-2")));
    EXPECT_EQ(stockMinimumForBranch(store, *item, QStringLiteral("branch-2")), 0.0);
    struct Case {
        double quantity;
        double minimum;
        bool out;
        bool low;
    };
    // The tolerance lies between the first two rows: 0.0000005 still counts as nothing, 0.000002
    // counts as stock. Low includes the minimum itself, so 3 of 3 is low and 3.5 of 3 is not.
    const Case cases[] = {
        {0.0000005, 0, true, true}, {0.000002, 0, false, false}, {3, 3, false, true},
        {3.5, 3, false, false},     {-1, 0, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stockIsOut(c.quantity), c.out) << c.quantity;
        EXPECT_EQ(stockIsLow(c.quantity, c.minimum), c.low) << c.quantity;
    }
    // The balance made when the item was added must come back; a second one for the same branch
    // and item would split the quantity.
    EXPECT_EQ(_branchStockBalanceOrCreate(store, *item, QStringLiteral("branch-main")), store.branchStockBalances[0]);
    // An unknown item id throws, unlike a missing balance, which reads as 0.
    EXPECT_THROW(stockItemById(store, QStringLiteral("stock-none")), std::exception);
    EXPECT_EQ(stockItemById(store, item->id), item);
}

TEST_F(Stock, DefaultBalancesGiveTheMainBranchOnlyWhatNoOtherBranchHolds) {
    // Puts the item straight into the list, because addStockItem would create the very balance
    // whose absence is being tested.
    auto item = [this](const char *id, double quantity) {
        auto s = std::make_shared<StockItem>();
        s->id = QString::fromUtf8(id);
        s->quantity = quantity;
        store.stockItems.push_back(s);
    };
    auto balance = [this](const char *branch, const char *id, double quantity) {
        auto b = std::make_shared<BranchStockBalance>();
        b->branchId = QString::fromUtf8(branch);
        b->stockItemId = QString::fromUtf8(id);
        b->quantity = quantity;
        store.branchStockBalances.push_back(b);
    };
    item("legacy", 10);          // no balance at all: its whole quantity
    item("added-elsewhere", 4);  // made while branch-2 was current
    item("partly-elsewhere", 10);
    item("more-elsewhere", 3);  // a total behind its balances never goes below 0
    item("has-main", 8);
    balance("branch-2", "added-elsewhere", 4);
    balance("branch-2", "partly-elsewhere", 6);
    balance("branch-2", "more-elsewhere", 5);
    balance("branch-main", "has-main", 2);

    // Answers true when it added balances. The main branch gets the total less what other branches
    // hold, but not below 0: 10 - 6 = 4 for "partly-elsewhere", and 3 - 5 gives 0 for
    // "more-elsewhere". "has-main" keeps its 2 although its total is 8, since an existing balance
    // is not recalculated.
    EXPECT_TRUE(ensureDefaultBranchStockBalances(store));
    EXPECT_FALSE(ensureDefaultBranchStockBalances(store));  // once only
    struct Case {
        const char *id;
        double main;
    };
    for (const Case &c : {Case{"legacy", 10}, Case{"added-elsewhere", 0}, Case{"partly-elsewhere", 4},
                          Case{"more-elsewhere", 0}, Case{"has-main", 2}}) {
        const auto b = branchStockBalance(store, QString::fromUtf8(c.id), QStringLiteral("branch-main"));
        ASSERT_TRUE(b) << c.id;
        EXPECT_EQ(b->quantity, c.main) << c.id;
    }
    // Four balances were put in by hand and four items lacked one in the main branch, which makes
    // 8.
    EXPECT_EQ(store.branchStockBalances.size(), 8u);

    // Through the operations: an item added in another branch is not doubled by a later repair.
    store.currentBranchId = QStringLiteral("branch-2");
    const auto added = add("Yeni şube ürünü", 5);
    ASSERT_EQ(addStockMovement(store, *added, StockMovementType::stockIn, 1, {}, LocalDateTime::now()), std::nullopt);
    EXPECT_EQ(in(*added, "branch-main"), 0.0);
    EXPECT_EQ(added->quantity, 6.0);
}

TEST_F(Stock, ManualMovementsChangeTheCurrentBranch) {
    const auto item = add("Pamuk", 3);
    const LocalDateTime at(2026, 3, 6, 9);
    const QString belowZero = QStringLiteral("Stok miktarı sıfırın altına düşemez.");
    const QString positive = QStringLiteral("Giriş ve çıkış miktarı pozitif olmalıdır.");
    struct Case {
        StockMovementType type;
        double quantity;
        const char *reason;
        std::optional<QString> expected;
        double after;
        const char *storedReason;
    };
    // Each row starts from the quantity the row before left: 3, 3, 0, 0, 8, 3, 3, 3, 0, 0, 0.
    // Moving or removing a row changes what the later ones expect. In and out take positive
    // amounts and the type gives the direction; only an adjustment carries a sign.
    const Case cases[] = {
        {StockMovementType::adjustment, -4, "", belowZero, 3, nullptr},
        {StockMovementType::adjustment, -3, "  ", std::nullopt, 0, "Sayım düzeltmesi"},
        {StockMovementType::stockOut, 1, "", belowZero, 0, nullptr},
        {StockMovementType::stockIn, 8, "", std::nullopt, 8, "Stok girişi"},
        {StockMovementType::stockOut, 5, " Kırılan ", std::nullopt, 3, "Kırılan"},
        {StockMovementType::stockOut, -5, "", positive, 3, nullptr},
        {StockMovementType::stockIn, -1, "", positive, 3, nullptr},
        {StockMovementType::stockOut, 3, "", std::nullopt, 0, "Stok çıkışı"},
        {StockMovementType::stockIn, 0, "", QStringLiteral("Miktar sıfır olamaz."), 0, nullptr},
        {StockMovementType::adjustment, kNaN, "", kInvalidNumberText, 0, nullptr},
    };
    for (const Case &c : cases) {
        const std::size_t movements = store.stockMovements.size();
        EXPECT_EQ(addStockMovement(store, *item, c.type, c.quantity, QString::fromUtf8(c.reason), at), c.expected)
            << c.quantity;
        // The item is stocked in the main branch alone here, so balance and total must agree after
        // each row, refused ones included.
        EXPECT_EQ(in(*item, "branch-main"), c.after) << c.quantity;
        EXPECT_EQ(item->quantity, c.after) << c.quantity;
        // A null stored reason marks a refused row: nothing may have been recorded, and the front
        // movement would belong to an earlier row.
        if (!c.storedReason) {
            EXPECT_EQ(store.stockMovements.size(), movements);
            continue;
        }
        const StockMovement &made = *store.stockMovements.front();
        EXPECT_EQ(made.quantity, c.quantity);  // as passed: positive, or the signed change
        EXPECT_EQ(made.type, c.type);
        // A blank reason is replaced by a default text for the movement type; a given one is
        // stored trimmed.
        EXPECT_EQ(made.reason, QString::fromUtf8(c.storedReason));
        EXPECT_EQ(made.createdAt, at);
    }

    // A balance made for a refused movement stays, holding 0.
    store.currentBranchId = QStringLiteral("branch-2");
    EXPECT_EQ(addStockMovement(store, *item, StockMovementType::stockOut, 1, {}, at), belowZero);
    EXPECT_TRUE(branchStockBalance(store, item->id, QStringLiteral("branch-2")));
}

TEST_F(Stock, MovementsOfAnItemComeFromEveryBranchNewestFirst) {
    const auto item = add("Sargı bezi", 10);
    const auto other = add("Başka", 10);
    ASSERT_EQ(addStockMovement(store, *item, StockMovementType::stockOut, 1, {}, LocalDateTime(2026, 1, 1)),
              std::nullopt);
    store.currentBranchId = QStringLiteral("branch-2");
    ASSERT_EQ(addStockMovement(store, *item, StockMovementType::stockIn, 1, {}, LocalDateTime(2026, 2, 1)),
              std::nullopt);
    // A movement of another item, dated among the others, which must not appear in the list below.
    ASSERT_EQ(addStockMovement(store, *other, StockMovementType::stockIn, 1, {}, LocalDateTime(2026, 2, 2)),
              std::nullopt);
    const auto movements = movementsForStock(store, item->id);
    ASSERT_EQ(movements.size(), 3u);
    // Compares for exact equality, so now() has to give the same time here as when the item was
    // added, and a time later than the dates used above for the opening stock to come first.
    EXPECT_EQ(movements[0]->createdAt, LocalDateTime::now());  // the opening stock
    EXPECT_EQ(movements[1]->branchId, QStringLiteral("branch-2"));
    EXPECT_EQ(movements[2]->createdAt, LocalDateTime(2026, 1, 1));
}

TEST_F(Stock, ADirectSaleTakesStockOutAndBooksItsProceeds) {
    const auto item = add("Tasma", 2);
    item->saleTaxSpec = TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
    const LocalDateTime soldAt(2026, 3, 7, 8);
    // The blank payment method is deliberate: it must be booked as "Nakit" below.
    DirectStockSale sale{.quantity = 2,
                         .unitPrice = 60,
                         .paymentMethod = QStringLiteral("  "),
                         .financialAccountId = std::nullopt,
                         .note = QString(),
                         .soldAt = soldAt};
    ASSERT_EQ(addDirectStockSale(store, *item, sale), std::nullopt);
    EXPECT_EQ(in(*item, "branch-main"), 0.0);
    EXPECT_EQ(item->quantity, 0.0);
    // The price of the sale becomes the item's sale price, which also makes it a retail product.
    EXPECT_EQ(item->salePrice, 60.0);
    EXPECT_TRUE(item->isRetailProduct);
    const StockMovement &out = *store.stockMovements.front();
    EXPECT_EQ(out.type, StockMovementType::stockOut);
    EXPECT_EQ(out.quantity, 2.0);
    EXPECT_EQ(out.reason, QStringLiteral("Doğrudan ürün satışı"));
    EXPECT_EQ(out.createdAt, soldAt);
    const CashEntry &entry = *store.cashEntries.back();
    EXPECT_EQ(entry.description, QStringLiteral("Stok satışı • ") + item->id + QStringLiteral(" • Tasma"));
    // 2 at 60 is 120. The price includes 20% tax, so the net is 120 / 1.2 = 100 and the tax 20.
    EXPECT_DOUBLE_EQ(entry.amount, 120);
    EXPECT_DOUBLE_EQ(entry.taxNetAmount, 100);
    EXPECT_DOUBLE_EQ(entry.taxAmount, 20);
    EXPECT_EQ(entry.taxSpec, item->saleTaxSpec);
    EXPECT_EQ(entry.category, CashCategory::productIncome);
    EXPECT_EQ(entry.categoryId, QStringLiteral("income_product"));
    EXPECT_EQ(entry.paymentMethod, QStringLiteral("Nakit"));
    EXPECT_EQ(entry.date, soldAt);
    EXPECT_EQ(entry.type, CashType::income);
    EXPECT_EQ(cashEntryLinkedSource(store, entry), QStringLiteral("Stok satışı"));

    // Beyond the branch quantity only within the tolerance; a sale at 0 books nothing and keeps the price.
    ASSERT_EQ(addStockMovement(store, *item, StockMovementType::stockIn, 1, {}, soldAt), std::nullopt);
    // The branch holds 1, so this asks for 0.0000005 too much, which the tolerance allows. The
    // balance is not rounded back to 0 but keeps the tiny negative rest.
    sale.quantity = 1.0000005;
    sale.unitPrice = 0;
    sale.note = QStringLiteral("  Numune ");
    const std::size_t entries = store.cashEntries.size();
    ASSERT_EQ(addDirectStockSale(store, *item, sale), std::nullopt);
    EXPECT_NEAR(in(*item, "branch-main"), -0.0000005, 1e-12);
    EXPECT_EQ(store.cashEntries.size(), entries);
    EXPECT_EQ(item->salePrice, 60.0);
    // A note takes the place of the default reason on the movement.
    EXPECT_EQ(store.stockMovements.front()->reason, QStringLiteral("Numune"));

    ASSERT_EQ(addStockMovement(store, *item, StockMovementType::stockIn, 1, {}, soldAt), std::nullopt);
    // After the last sale the branch holds 1 - 0.0000005, so selling exactly 1 relies on the
    // tolerance again. The note is still set from before and is now added to the cash description.
    sale.quantity = 1;
    sale.unitPrice = 10;
    ASSERT_EQ(addDirectStockSale(store, *item, sale), std::nullopt);
    EXPECT_EQ(store.cashEntries.back()->description,
              QStringLiteral("Stok satışı • ") + item->id + QStringLiteral(" • Tasma • Numune"));
}

TEST_F(Stock, ADirectSaleRefusesBeforeChangingAnything) {
    const auto item = add("Tarak", 1);
    auto sale = [](double quantity, double price, const char *method = "Nakit") {
        return DirectStockSale{.quantity = quantity,
                               .unitPrice = price,
                               .paymentMethod = QString::fromUtf8(method),
                               .financialAccountId = std::nullopt,
                               .note = QString(),
                               .soldAt = LocalDateTime::now()};
    };
    const QString quantityText = QStringLiteral("Satış miktarı sıfırdan büyük olmalıdır.");
    struct Case {
        const char *what;
        DirectStockSale sale;
        QString expected;
    };
    // NaN fails the "greater than zero" check and gets that text, while infinity passes it and is
    // caught as an invalid number. 1.00001 is too far above the 1 in stock for the tolerance that
    // let 1.0000005 through.
    const Case cases[] = {
        {"zero", sale(0, 5), quantityText},
        {"negative", sale(-1, 5), quantityText},
        {"quantity not a number", sale(kNaN, 5), quantityText},
        {"infinite quantity", sale(std::numeric_limits<double>::infinity(), 5), kInvalidNumberText},
        {"negative price", sale(1, -1), QStringLiteral("Satış fiyatı negatif olamaz.")},
        {"price not a number", sale(1, kNaN), kInvalidNumberText},
        {"card without an account", sale(1, 5, "Kredi kartı"),
         QStringLiteral("Tahsilat hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden "
                        "uygun hesap ekleyin.")},
        {"more than the branch holds", sale(1.00001, 5), QStringLiteral("Bu mağazada yeterli stok yok.")},
    };
    for (const Case &c : cases) EXPECT_EQ(addDirectStockSale(store, *item, c.sale), c.expected) << c.what;
    // The one movement left is the opening stock, so no refusal came after a partial change.
    EXPECT_EQ(item->quantity, 1.0);
    EXPECT_EQ(store.stockMovements.size(), 1u);
    EXPECT_TRUE(store.cashEntries.empty());

    accesstest::addUser(store, QStringLiteral("user-staff"), roles::staff, {UserPermission::stockView});
    accesstest::signIn(store, QStringLiteral("user-staff"));
    store.currentBranchId = QStringLiteral("branch-2");
    EXPECT_EQ(addDirectStockSale(store, *item, sale(1, 5)), QStringLiteral("Bu mağazada satış yapma yetkiniz yok."));
    EXPECT_EQ(addStockMovement(store, *item, StockMovementType::stockIn, 1, {}, LocalDateTime::now()),
              QStringLiteral("Bu mağazada stok işlemi yapma yetkiniz yok."));
    // As with adding an item, the missing branch is reported ahead of the missing permission.
    store.branches.front()->isActive = false;
    store.branches.back()->isActive = false;
    EXPECT_EQ(addDirectStockSale(store, *item, sale(1, 5)), QStringLiteral("Aktif mağaza bulunamadı."));
    EXPECT_EQ(addStockMovement(store, *item, StockMovementType::stockIn, 1, {}, LocalDateTime::now()),
              QStringLiteral("Aktif mağaza bulunamadı."));
}

// Covers three views in turn: nobody signed in, a staff user tied to branch-2 through a staff
// record, and a manager with stockManage. The closed branch is offered to none of them.
TEST_F(Stock, TheOverviewOffersAllActiveBranchesUnlessTheUserLacksStockManage) {
    accesstest::addBranch(store, QStringLiteral("branch-closed"), false);
    auto ids = [](const std::vector<std::shared_ptr<BusinessBranch>> &branches) {
        QStringList out;
        for (const auto &b : branches) out << b->id;
        return out;
    };
    EXPECT_EQ(ids(stockOverviewBranches(store)), (QStringList{"branch-main", "branch-2"}));
    accesstest::addStaff(store, QStringLiteral("staff-1"), {QStringLiteral("branch-2")});
    accesstest::addUser(store, QStringLiteral("user-staff"), roles::staff, {UserPermission::stockView},
                        QStringLiteral("staff-1"));
    accesstest::signIn(store, QStringLiteral("user-staff"));
    // This user may view stock but not manage it, so only the branch of the linked staff record is
    // left.
    EXPECT_EQ(ids(stockOverviewBranches(store)), QStringList{"branch-2"});
    accesstest::addUser(store, QStringLiteral("user-manager"), roles::manager,
                        {UserPermission::stockView, UserPermission::stockManage});
    accesstest::signIn(store, QStringLiteral("user-manager"));
    EXPECT_EQ(ids(stockOverviewBranches(store)), (QStringList{"branch-main", "branch-2"}));
}

// Does without the fixture, whose SetUp would add branches before initialize() fills the empty
// store.
TEST(SampleClinic, StockAndCashFiguresAfterAFirstStart) {
    TestEnvironment env;
    AppStore store;
    runTask(store.initialize());

    // Every item holds its whole quantity in the main branch, once.
    ASSERT_EQ(store.stockItems.size(), 5u);
    // As many balances as items, together with the lookup by main branch below, means that no item
    // has a second balance elsewhere.
    ASSERT_EQ(store.branchStockBalances.size(), 5u);
    for (const auto &item : store.stockItems) {
        const auto balance = branchStockBalance(store, item->id, QStringLiteral("branch-main"));
        ASSERT_TRUE(balance) << item->id.toStdString();
        EXPECT_EQ(balance->quantity, item->quantity) << item->id.toStdString();
        EXPECT_EQ(balance->minimumLevel, item->minimumLevel) << item->id.toStdString();
    }
    QStringList low;
    for (const auto &item : lowStockItems(store)) low << item->id;
    EXPECT_EQ(low, (QStringList{"stock-oxidant", "stock-glove"}));

    // The fourteen categories, and the entries' figures and categories.
    EXPECT_EQ(store.cashCategories.size(), 14u);
    double income = 0;
    double expense = 0;
    QStringList categories;
    // An entry that is not income is summed as expense, and the category names are collected in
    // the order of the entries.
    for (const auto &entry : store.cashEntries) {
        (entry->type == CashType::income ? income : expense) += entry->amount;
        categories << cashCategoryDefinitionForEntry(store, *entry)->name;
    }
    EXPECT_DOUBLE_EQ(income, 3360);
    EXPECT_DOUBLE_EQ(expense, 250);
    EXPECT_EQ(categories, (QStringList{"Hizmet geliri", "Diğer işletme gideri", "Hizmet geliri"}));
    EXPECT_FALSE(cashEntryCanBeEditedDirectly(store, *store.cashEntries[0]));  // a ticket's payment
    EXPECT_TRUE(cashEntryCanBeEditedDirectly(store, *store.cashEntries[1]));
    EXPECT_TRUE(store.financialAccounts.empty());
}
