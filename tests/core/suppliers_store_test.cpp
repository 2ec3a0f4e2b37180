/*
 * Checks supplier accounts: purchases and payments written to a ledger, and the stock, cost and
 * cash entries that follow from them. A purchase puts one ledger entry per line under a shared
 * batch id, and payments carrying that id are tied to its invoice and branch. Balances are worked
 * out from the ledger as purchases less payments, and the history rows group the same entries by
 * invoice. The fixture's store tests read new suppliers, items and ledger entries from the end of
 * their lists but stock movements from the front. The last tests build ledger entries by hand and
 * need no store.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/rules/supplier_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_cash.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_suppliers.h"
#include "support/test_environment.h"

namespace {

// The price excludes the tax, so 2 pieces at 10 come to 20 and are booked as 24.
const TaxSpec kExclusive20(20, TaxPriceMode::exclusive, TaxTreatment::taxable);

class Suppliers : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;

    void SetUp() override {
        // Sets up the main branch, which isn't added by hand; the second one lets tests tell a
        // purchase's branch from the current one.
        _ensureBranchFoundation(store);
        accesstest::addBranch(store, QStringLiteral("branch-2"));
    }

    // Reads the last entry because a new supplier is appended. The name must be free, or this
    // would hand back an earlier supplier.
    std::shared_ptr<SupplierAccount> supplier(const char *name) {
        EXPECT_EQ(addSupplier(store, {.name = QString::fromUtf8(name)}), std::nullopt) << name;
        return store.suppliers.back();
    }

    // Opening stock goes to the branch that is current at the call, so tests switch branches
    // before or after it on purpose. The default tax has no treatment, which later makes a
    // purchase's tax incomplete.
    std::shared_ptr<StockItem> item(const char *name, double quantity, double cost, TaxSpec tax = {}) {
        StockItemForm form;
        form.name = QString::fromUtf8(name);
        form.quantity = quantity;
        form.unitCost = cost;
        form.purchaseTaxSpec = tax;
        EXPECT_EQ(addStockItem(store, form), std::nullopt) << name;
        return store.stockItems.back();
    }

    // Transfers and card payments need an account of a fitting kind. Tests that expect the
    // missing-account refusal don't call this.
    QString bankAccount() {
        FinancialAccountForm form;
        form.name = QStringLiteral("Vadesiz");
        form.type = FinancialAccountType::bankAccount;
        EXPECT_EQ(addFinancialAccount(store, form), std::nullopt);
        return store.financialAccounts.back()->id;
    }

    // The fixed date lets a test compare it with the movement's. No branch is set, so the current
    // one applies, and a paid amount of 0 leaves the whole purchase as debt. Cash is chosen
    // because it needs no account.
    static SupplierPurchase purchase(std::vector<SupplierPurchaseLine> lines, double paid = 0) {
        SupplierPurchase p;
        p.date = LocalDateTime(2026, 3, 5, 10, 0);
        p.lines = std::move(lines);
        p.paidAmount = paid;
        p.paymentMethod = QStringLiteral("Nakit");
        return p;
    }
};

}  // namespace

TEST_F(Suppliers, NamesAreUniqueAmongActiveSuppliersOnly) {
    const auto anka = supplier("anka ltd");
    EXPECT_EQ(addSupplier(store, {.name = QStringLiteral("  ")}), QStringLiteral("Toptancı adı zorunludur."));
    // The name is compared without its outer spaces and without regard to case, so it clashes with
    // the stored lower-case one.
    EXPECT_EQ(addSupplier(store, {.name = QStringLiteral(" Anka Ltd ")}), QStringLiteral("Bu toptancı zaten kayıtlı."));
    EXPECT_EQ(store.suppliers.size(), 1u);
    // An inactive supplier gives up its name, so the same text is accepted just below.
    ASSERT_EQ(toggleSupplierActive(store, *anka), std::nullopt);
    EXPECT_EQ(addSupplier(store, {.name = QStringLiteral(" Anka Ltd "), .phone = QStringLiteral(" 555 ")}),
              std::nullopt);
    const auto second = store.suppliers.back();
    EXPECT_EQ(second->name, QStringLiteral("Anka Ltd"));
    EXPECT_EQ(second->phone, QStringLiteral("555"));
    EXPECT_TRUE(second->isActive);

    const auto other = supplier("Boya Dünyası");
    struct Case {
        const char *what;
        SupplierAccount *supplier;
        const char *name;
        std::optional<QString> expected;
    };
    // The rows run in order on one store and the accepted ones really rename. The last gives the
    // second supplier the spelling checked after the loop, which is free because the first holder
    // is inactive. A supplier's own name in another case must not count as a clash with itself.
    const std::vector<Case> cases = {
        {"blank", other.get(), " ", QStringLiteral("Toptancı adı zorunludur.")},
        {"another active one's name", other.get(), "ANKA LTD",
         QStringLiteral("Bu toptancı adı başka bir kayıtta kullanılıyor.")},
        {"its own name in another case", other.get(), "boya dünyası", std::nullopt},
        {"an inactive one's name", second.get(), "anka LTD", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(updateSupplier(store, *c.supplier, {.name = QString::fromUtf8(c.name)}), c.expected) << c.what;
    EXPECT_EQ(activeSuppliers(store).size(), 2u);
    EXPECT_EQ(activeSuppliers(store).front()->name, QStringLiteral("anka LTD"));
}

TEST_F(Suppliers, BalanceFiguresAndLabels) {
    const auto a = supplier("A");
    const auto b = supplier("B");
    const auto mama = item("Mama", 0, 10);
    ASSERT_EQ(addSupplierPurchaseBatch(store, *a, purchase({{mama, 30, 10, {}}})), std::nullopt);
    store.currentBranchId = QStringLiteral("branch-2");
    ASSERT_EQ(addSupplierPayment(store, *a, {.amount = 400, .paymentMethod = QStringLiteral("Nakit")}), std::nullopt);
    ASSERT_EQ(addSupplierPayment(store, *b, {.amount = 120, .paymentMethod = QStringLiteral("Nakit")}), std::nullopt);
    EXPECT_DOUBLE_EQ(supplierPurchases(store, a->id), 300);
    EXPECT_DOUBLE_EQ(supplierPayments(store, a->id), 400);
    // 300 bought in the main branch less 400 paid in the other gives -100, so a balance is taken
    // over all branches and below zero means credit.
    EXPECT_DOUBLE_EQ(supplierBalance(store, a->id), -100);
    EXPECT_DOUBLE_EQ(supplierBalance(store, QStringLiteral("supplier-none")), 0);
    EXPECT_TRUE(supplierEntries(store, QStringLiteral("supplier-none")).empty());
    ASSERT_EQ(addSupplierPurchaseBatch(store, *b, purchase({{mama, 42, 10, {}}})), std::nullopt);
    // The second supplier owes 420 - 120 = 300 and the first stands at -100. Debt and credit are
    // summed apart, not netted to 200.
    EXPECT_DOUBLE_EQ(totalSupplierDebt(store), 300);
    EXPECT_DOUBLE_EQ(totalSupplierCredit(store), 100);
    ASSERT_EQ(toggleSupplierActive(store, *b), std::nullopt);
    // An inactive supplier drops out of the total although its ledger entries remain.
    EXPECT_DOUBLE_EQ(totalSupplierDebt(store), 0);

    // Amounts smaller than a hundredth, to either side of zero, count as settled: -0.009 reads as
    // closed while -0.01 is already a credit. This keeps rounding remainders from showing as debt.
    const std::vector<std::pair<double, QString>> labels = {
        {0, QStringLiteral("Hesap kapalı · 0 TL")},      {0.005, QStringLiteral("Hesap kapalı · 0 TL")},
        {-0.009, QStringLiteral("Hesap kapalı · 0 TL")}, {-0.01, QStringLiteral("Alacak / avans: ") + money(0.01)},
        {600, QStringLiteral("Borç: ") + money(600)},
    };
    for (const auto &[balance, text] : labels) EXPECT_EQ(supplierBalanceLabel(balance), text) << balance;
}

TEST_F(Suppliers, PurchaseWithSplitPaymentThenPaymentAgainstTheInvoice) {
    const QString account = bankAccount();
    const auto anka = supplier("Anka");
    const auto shampoo = item("Şampuan", 10, 5, kExclusive20);
    const auto comb = item("Tarak", 0, 0);
    // Switched after the items are made, so the 10 shampoos lie in main and whatever reaches the
    // second branch comes from the purchase.
    store.currentBranchId = QStringLiteral("branch-2");
    // Shampoo is 2 x 10 plus 20% = 24 and the comb, without tax, is 50, so the invoice is 74.
    SupplierPurchase p = purchase({{shampoo, 2, 10, kExclusive20}, {comb, 1, 50, {}}});
    p.invoiceNumber = QStringLiteral(" F-1 ");
    // Each part has its own account and method, and cash leaves the account empty. Together they
    // pay 30 of the 74.
    p.paymentParts = {{20, std::nullopt, QStringLiteral("Nakit")}, {10, account, QStringLiteral("Havale / EFT")}};
    ASSERT_EQ(addSupplierPurchaseBatch(store, *anka, p), std::nullopt);

    // Two purchase entries under one batch, the payments after them with the same batch.
    ASSERT_EQ(store.supplierLedgerEntries.size(), 4u);
    // Refers to the live ledger rather than a copy, so it follows entries added later.
    const auto &entries = store.supplierLedgerEntries;
    const QString batch = *entries[0]->purchaseBatchId;
    EXPECT_TRUE(batch.startsWith(QStringLiteral("supplier-purchase")));
    const QString made = QStringLiteral("2 kalem ürün alışı");
    struct Expected {
        SupplierLedgerType type;
        double amount;
        QString description;
        QString method;
    };
    const std::vector<Expected> expected = {
        {SupplierLedgerType::purchase, 24, made, {}},
        {SupplierLedgerType::purchase, 50, made, {}},
        {SupplierLedgerType::payment, 20, QStringLiteral("Alış sırasında ödeme · ") + made, QStringLiteral("Nakit")},
        {SupplierLedgerType::payment, 10, QStringLiteral("Alış sırasında ödeme · ") + made,
         QStringLiteral("Havale / EFT")},
    };
    // Payments repeat the batch, invoice number and branch of the purchase; the typed number loses
    // its outer spaces.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i]->type, expected[i].type) << i;
        EXPECT_DOUBLE_EQ(entries[i]->amount, expected[i].amount) << i;
        EXPECT_EQ(entries[i]->description, expected[i].description) << i;
        EXPECT_EQ(entries[i]->paymentMethod, expected[i].method) << i;
        EXPECT_EQ(entries[i]->purchaseBatchId, batch) << i;
        EXPECT_EQ(entries[i]->invoiceNumber, QStringLiteral("F-1")) << i;
        EXPECT_EQ(entries[i]->branchId, QStringLiteral("branch-2")) << i;
    }
    EXPECT_EQ(entries[0]->stockItemId, shampoo->id);
    EXPECT_EQ(entries[3]->financialAccountId, account);

    // Stock enters the purchase branch; the average cost is taken over the typed unit costs.
    EXPECT_DOUBLE_EQ(stockQuantityForBranch(store, *shampoo, QStringLiteral("branch-2")), 2);
    EXPECT_DOUBLE_EQ(shampoo->quantity, 12);
    // The 10 shampoos held in main count too: (50 + 20) / 12 is about 5.83. Using the taxed 24
    // instead of 20 would give a higher cost.
    EXPECT_DOUBLE_EQ(shampoo->unitCost, (10 * 5 + 2 * 10) / 12.0);
    EXPECT_DOUBLE_EQ(comb->unitCost, 50);
    // Buying an item also links its card to the supplier, by id and by name; the card had neither
    // before.
    EXPECT_EQ(comb->supplierId, anka->id);
    EXPECT_EQ(comb->supplier, QStringLiteral("Anka"));
    // The newest movement comes first, so this is the comb, the purchase's last line. It bears the
    // purchase date rather than the time of booking.
    const StockMovement &last = *store.stockMovements.front();
    EXPECT_EQ(last.stockItemId, comb->id);
    EXPECT_EQ(last.type, StockMovementType::stockIn);
    EXPECT_EQ(last.reason, QStringLiteral("Anka · ") + made);
    EXPECT_EQ(last.createdAt, p.date);
    EXPECT_DOUBLE_EQ(last.unitCostSnapshot, 50);

    // Each payment is a supplier expense in the cash book, known there as the supplier's.
    ASSERT_EQ(store.cashEntries.size(), 2u);
    for (const auto &cash : store.cashEntries) {
        EXPECT_EQ(cash->type, CashType::expense);
        EXPECT_EQ(cash->categoryId, QStringLiteral("expense_supplier_purchase"));
        EXPECT_EQ(cash->description, QStringLiteral("Anka · Alış sırasında ödeme · ") + made);
        EXPECT_EQ(cash->branchId, QStringLiteral("branch-2"));
        EXPECT_EQ(cashEntryLinkedSource(store, *cash), QStringLiteral("Toptancı"));
    }
    EXPECT_DOUBLE_EQ(supplierBalance(store, anka->id), 44);

    // A later payment against the invoice goes to the purchase's branch and settles it.
    store.currentBranchId = QStringLiteral("branch-main");
    ASSERT_EQ(addSupplierPayment(store, *anka,
                                 {.amount = 44,
                                  .date = LocalDateTime(2026, 3, 6),
                                  .description = QStringLiteral("  "),
                                  .paymentMethod = QStringLiteral("Nakit"),
                                  .invoiceNumber = QStringLiteral("F-1"),
                                  .purchaseBatchId = batch}),
              std::nullopt);
    EXPECT_EQ(store.supplierLedgerEntries.back()->branchId, QStringLiteral("branch-2"));
    EXPECT_EQ(store.supplierLedgerEntries.back()->description, QStringLiteral("Toptancı ödemesi"));
    EXPECT_DOUBLE_EQ(supplierBalance(store, anka->id), 0);

    // The later payment joins the same row through the batch: 20 + 10 + 44 = 74 paid against 74
    // bought, so the row is closed.
    const auto rows = buildSupplierHistoryRows(supplierEntries(store, anka->id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].purchaseTotal(), 74);
    EXPECT_DOUBLE_EQ(rows[0].paidTotal(), 74);
    EXPECT_FALSE(rows[0].isOpen());
    EXPECT_EQ(rows[0].invoiceNumber, QStringLiteral("F-1"));
    EXPECT_FALSE(rows[0].hasCompleteTax());  // the comb has no tax treatment

    // A payment whose batch no purchase carries goes to the current branch.
    ASSERT_EQ(addSupplierPayment(
                  store, *anka,
                  {.amount = 5, .paymentMethod = QStringLiteral("Nakit"), .purchaseBatchId = QStringLiteral("x")}),
              std::nullopt);
    EXPECT_EQ(store.supplierLedgerEntries.back()->branchId, QStringLiteral("branch-main"));
}

TEST_F(Suppliers, AverageCostCountsNegativeStockAsNone) {
    struct Case {
        double held, heldCost, quantity, cost, expected;
    };
    // The first row is (10 x 5 + 10 x 8) / 20 = 6.5. In the second, using -3 as it stands would
    // give (-15 + 14) / -1 = 1, a cost nobody paid; counting it as none gives 7. In the last there
    // is nothing to weigh by, so the new cost is returned instead of dividing by zero.
    const std::vector<Case> cases = {
        {10, 5, 10, 8, 6.5},
        {-3, 5, 2, 7, 7},
        {0, 9, 4, 3, 3},
        {-5, 4, 0, 6, 6},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(weightedAverageCost(c.held, c.heldCost, c.quantity, c.cost), c.expected) << c.held;

    const auto anka = supplier("Anka");
    const auto food = item("Mama", 0, 5);
    branchStockBalance(store, food->id)->quantity = -3;  // as synchronised data may hold it
    // The balance was written directly, so the item's total has to be worked out again before the
    // purchase uses it.
    _recalculateStockItemTotal(store, *food);
    ASSERT_EQ(addSupplierPurchaseBatch(store, *anka, purchase({{food, 2, 7, {}}})), std::nullopt);
    EXPECT_DOUBLE_EQ(food->unitCost, 7);
    // Only the average ignores the shortage. The quantity still adds to it: -3 + 2 = -1.
    EXPECT_DOUBLE_EQ(food->quantity, -1);

    // A line at cost 0 is booked at the card's cost, which then stays.
    const auto other = item("Tasma", 4, 12);
    ASSERT_EQ(addSupplierPurchaseBatch(store, *anka, purchase({{other, 2, 0, {}}, {food, 1, 7, {}}})), std::nullopt);
    EXPECT_DOUBLE_EQ(other->unitCost, 12);
    // Index 0 is the purchase above, so index 1 is this batch's first line: 2 pieces at the card's
    // 12.
    EXPECT_DOUBLE_EQ(store.supplierLedgerEntries[1]->amount, 24);

    // One line from the stock movement: a unit cost of 0 takes the total per piece.
    SupplierStockPurchase single{.quantity = 3, .unitCost = 0, .totalCost = 90, .date = LocalDateTime::now()};
    ASSERT_EQ(addSupplierPurchase(store, *anka, *other, single), std::nullopt);
    EXPECT_DOUBLE_EQ(store.supplierLedgerEntries.back()->unitCost, 30);
    EXPECT_EQ(store.supplierLedgerEntries.back()->description, QStringLiteral("Tasma alışı"));
    single.totalCost = 0;
    // Here the unit cost, the total and the new card's own cost are all 0, so no amount can be
    // found and the purchase is refused.
    EXPECT_EQ(addSupplierPurchase(store, *anka, *item("Kum", 0, 0), single),
              QStringLiteral("Alış toplamı sıfırdan büyük olmalıdır."));
}

TEST_F(Suppliers, PurchaseRefusalsChangeNothing) {
    const auto anka = supplier("Anka");
    // Both items start without stock and without a cost. That leaves no opening movement to upset
    // the later check for an empty list, and no card cost to stand in for a line at 0.
    const auto food = item("Mama", 0, 0);
    const auto priced = item("Tasma", 0, 0);
    auto lines = [&](double q, double cost) { return std::vector<SupplierPurchaseLine>{{food, q, cost, {}}}; };
    // One piece at 100, so the paid amount can be read directly against a total of 100.
    auto paid = [&](double amount, QString method = QStringLiteral("Nakit")) {
        SupplierPurchase p = purchase(lines(1, 100), amount);
        p.paymentMethod = std::move(method);
        return p;
    };
    auto parts = [&](std::vector<SupplierPaymentPart> list) {
        SupplierPurchase p = purchase(lines(1, 100));
        p.paymentParts = std::move(list);
        return p;
    };
    // The branch id matches no stored branch, which gives the same refusal as an inactive one.
    SupplierPurchase otherBranch = paid(0);
    otherBranch.branchId = QStringLiteral("branch-none");
    struct Case {
        const char *what;
        SupplierPurchase purchase;
        QString expected;
    };
    // The rows share one store and one supplier, so a purchase booked by mistake would show in the
    // empty-list checks after the loop. There is no bank account in this test, which is why a
    // transfer or card payment is refused, even when it is only the second part of a split after
    // valid cash.
    const std::vector<Case> cases = {
        {"inactive branch", otherBranch, QStringLiteral("Aktif mağaza bulunamadı.")},
        {"nothing bought", purchase({}), QStringLiteral("En az bir ürün ekleyin veya geçerli bir alış toplamı girin.")},
        {"no quantity", purchase(lines(0, 5)), QStringLiteral("Mama için miktarı sıfırdan büyük girin.")},
        {"negative cost", purchase(lines(1, -1)), QStringLiteral("Mama için birim maliyet negatif olamaz.")},
        {"all at cost 0", purchase({{food, 1, 0, {}}, {priced, 2, 0, {}}}),
         QStringLiteral("Alış toplamı sıfırdan büyük olmalıdır.")},
        {"negative paid", paid(-1), QStringLiteral("Ödenen tutar negatif olamaz.")},
        {"a part of 0",
         parts({{60, std::nullopt, QStringLiteral("Nakit")}, {0, std::nullopt, QStringLiteral("Kredi Kartı")}}),
         QStringLiteral("Bölünmüş ödeme tutarları sıfırdan büyük olmalıdır.")},
        {"paid above the total", paid(100.01), QStringLiteral("İlk ödeme alış toplamından büyük olamaz.")},
        {"parts above the total",
         parts({{60, std::nullopt, QStringLiteral("Nakit")}, {40.02, std::nullopt, QStringLiteral("Diğer")}}),
         QStringLiteral("İlk ödeme alış toplamından büyük olamaz.")},
        {"no account for a transfer", paid(10, QStringLiteral("Havale / EFT")),
         QStringLiteral("Ödeme hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden uygun "
                        "hesap ekleyin.")},
        {"a part without an account",
         parts({{10, std::nullopt, QStringLiteral("Nakit")}, {10, std::nullopt, QStringLiteral("Kredi Kartı")}}),
         QStringLiteral("Ödeme hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden uygun "
                        "hesap ekleyin.")},
    };
    // Several of these fail on the payment and not on the goods, so all checks have to finish
    // before stock or ledger is touched.
    for (const Case &c : cases) EXPECT_EQ(addSupplierPurchaseBatch(store, *anka, c.purchase), c.expected) << c.what;
    EXPECT_TRUE(store.supplierLedgerEntries.empty());
    EXPECT_TRUE(store.cashEntries.empty());
    EXPECT_TRUE(store.stockMovements.empty());
    EXPECT_DOUBLE_EQ(food->quantity, 0);

    // 100.009 is accepted against 100 while 100.01 was refused, so the tolerance stays under a
    // hundredth.
    EXPECT_EQ(addSupplierPurchaseBatch(store, *anka, paid(100.009)), std::nullopt) << "within the tolerance";
    // Without lines, a typed total is enough. It becomes a single entry with no item, so there is
    // debt but no stock.
    SupplierPurchase totalOnly = purchase({});
    totalOnly.total = 250;
    ASSERT_EQ(addSupplierPurchaseBatch(store, *anka, totalOnly), std::nullopt);
    EXPECT_DOUBLE_EQ(store.supplierLedgerEntries.back()->amount, 250);
    EXPECT_EQ(store.supplierLedgerEntries.back()->description, QStringLiteral("0 kalem ürün alışı"));
    EXPECT_FALSE(store.supplierLedgerEntries.back()->stockItemId);

    const std::vector<std::pair<SupplierPayment, QString>> payments = {
        {{.amount = 0, .paymentMethod = QStringLiteral("Nakit")},
         QStringLiteral("Ödeme tutarı sıfırdan büyük olmalıdır.")},
        {{.amount = 5, .paymentMethod = QStringLiteral("Kredi Kartı")},
         QStringLiteral("Ödeme hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden uygun "
                        "hesap ekleyin.")},
    };
    // A payment on its own follows the same account rule as one made during a purchase.
    for (const auto &[payment, text] : payments) EXPECT_EQ(addSupplierPayment(store, *anka, payment), text);

    // This user may only view suppliers. The earlier calls went through because nobody was signed
    // in.
    accesstest::addUser(store, QStringLiteral("user-staff"), roles::staff, {UserPermission::suppliersView});
    accesstest::signIn(store, QStringLiteral("user-staff"));
    store.currentBranchId = QStringLiteral("branch-2");
    // The ledger already holds the accepted purchases, so the check compares sizes instead of
    // expecting it to be empty.
    const auto before = store.supplierLedgerEntries.size();
    EXPECT_EQ(addSupplierPurchaseBatch(store, *anka, paid(0)),
              QStringLiteral("Bu mağazada alış işlemi yapma yetkiniz yok."));
    EXPECT_EQ(addSupplierPayment(store, *anka, {.amount = 5, .paymentMethod = QStringLiteral("Nakit")}),
              QStringLiteral("Bu mağazada toptancı ödemesi yapma yetkiniz yok."));
    EXPECT_EQ(store.supplierLedgerEntries.size(), before);
}

TEST_F(Suppliers, RenameFollowsOnStockCardsAndCashEntries) {
    const auto anka = supplier("Anka");
    // The name begins with the same four letters, so a rename that replaced text by its beginning
    // alone would damage this supplier's cash entry.
    const auto namesake = supplier("Ankara Ecza");
    const auto linked = item("Mama", 0, 5);
    const auto textOnly = item("Tasma", 0, 5);
    ASSERT_EQ(addSupplierPurchaseBatch(store, *anka, purchase({{linked, 1, 100, {}}}, 40)), std::nullopt);
    ASSERT_EQ(addSupplierPayment(
                  store, *anka,
                  {.amount = 10, .description = QStringLiteral("Ek"), .paymentMethod = QStringLiteral("Nakit")}),
              std::nullopt);
    ASSERT_EQ(addSupplierPayment(store, *namesake, {.amount = 7, .paymentMethod = QStringLiteral("Nakit")}),
              std::nullopt);
    // Carries the supplier's name as plain text without the id. The rename follows the id, so this
    // card must keep its old text.
    textOnly->supplier = QStringLiteral("Anka");
    textOnly->supplierId.reset();

    ASSERT_EQ(updateSupplier(store, *anka, {.name = QStringLiteral("Anka Toptan")}), std::nullopt);
    EXPECT_EQ(linked->supplier, QStringLiteral("Anka Toptan"));
    EXPECT_EQ(textOnly->supplier, QStringLiteral("Anka"));
    // In order these are the 40 paid with the purchase, the later 10, and the other supplier's 7.
    ASSERT_EQ(store.cashEntries.size(), 3u);
    EXPECT_EQ(store.cashEntries[0]->description, QStringLiteral("Anka Toptan · Alış sırasında ödeme · Mama alışı"));
    EXPECT_EQ(store.cashEntries[1]->description, QStringLiteral("Anka Toptan · Ek"));
    EXPECT_EQ(store.cashEntries[2]->description, QStringLiteral("Ankara Ecza · Toptancı ödemesi"));
    // The entries come from supplier payments, so a direct edit in the cash book would set them
    // apart from the ledger.
    for (const auto &cash : store.cashEntries)
        EXPECT_FALSE(cashEntryCanBeEditedDirectly(store, *cash)) << cash->id.toStdString();
    // The ledger keeps the words it was written with.
    EXPECT_EQ(store.stockMovements.front()->reason, QStringLiteral("Anka · Mama alışı"));
}

TEST_F(Suppliers, InvoiceNumberAndDescription) {
    const auto anka = supplier("Anka");
    const auto boya = supplier("Boya");
    const auto food = item("Mama", 0, 5);
    auto book = [&](SupplierAccount &s, const char *number, double paid) {
        SupplierPurchase p = purchase({{food, 1, 100, {}}}, paid);
        p.invoiceNumber = QString::fromUtf8(number);
        EXPECT_EQ(addSupplierPurchaseBatch(store, s, p), std::nullopt);
        // Finds the purchase entry of the batch just booked. A paid purchase adds its payment
        // behind it, so the purchase is second from the end, otherwise last.
        return *store.supplierLedgerEntries[store.supplierLedgerEntries.size() - (paid > 0 ? 2 : 1)]->purchaseBatchId;
    };
    const QString first = book(*anka, "A-1", 30);
    const QString second = book(*anka, "a-2", 0);
    book(*boya, "B-7", 0);

    // Purchases were booked above with nobody signed in, but this edit needs a signed-in user who
    // holds the right.
    EXPECT_EQ(updateSupplierInvoiceInfo(store, *anka, first, QStringLiteral("x"), {}),
              QStringLiteral("Toptancı faturalarını düzenleme yetkiniz bulunmuyor."));
    accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner)->permissions =
        AppStore::defaultPermissionsForRole(roles::owner);
    accesstest::signIn(store, QStringLiteral("user-owner"));
    struct Case {
        const char *what;
        SupplierAccount *supplier;
        QString batch;
        const char *number;
        std::optional<QString> expected;
    };
    // Invoice numbers must differ within one supplier, compared without outer spaces or case, so
    // \" A-2 \" clashes with a-2. Another supplier's B-7 is free to use, and that row really
    // changes the first invoice.
    const std::vector<Case> cases = {
        {"no batch", anka.get(), QStringLiteral(" "), "x", QStringLiteral("Fatura bağlantısı bulunamadı.")},
        {"another supplier's batch", boya.get(), first, "x", QStringLiteral("Fatura kaydı bulunamadı.")},
        {"unknown batch", anka.get(), QStringLiteral("supplier-purchase-none"), "x",
         QStringLiteral("Fatura kaydı bulunamadı.")},
        {"another invoice's number in another case", anka.get(), first, " A-2 ",
         QStringLiteral("Bu toptancı için aynı fatura / belge numarası zaten kayıtlı.")},
        {"another supplier's number", anka.get(), first, "B-7", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(updateSupplierInvoiceInfo(store, *c.supplier, c.batch, QString::fromUtf8(c.number), {}), c.expected)
            << c.what;
    // A blank number clears the field and isn't treated as a duplicate; the new description is
    // stored without its outer spaces.
    ASSERT_EQ(updateSupplierInvoiceInfo(store, *anka, first, QStringLiteral(" "), QStringLiteral(" Yeni ")),
              std::nullopt);
    // The number changes on every entry of the batch, payment included, but the description only
    // on the purchase.
    for (const auto &entry : store.supplierLedgerEntries) {
        if (entry->purchaseBatchId != first) continue;
        EXPECT_TRUE(entry->invoiceNumber.isEmpty()) << entry->id.toStdString();
        EXPECT_EQ(entry->description, entry->type == SupplierLedgerType::purchase
                                          ? QStringLiteral("Yeni")
                                          : QStringLiteral("Alış sırasında ödeme · Mama alışı"));
    }
    ASSERT_EQ(updateSupplierInvoiceInfo(store, *anka, second, {}, {}), std::nullopt);
    // Index 2 is the second invoice, after the first purchase and its payment. An empty
    // description is replaced by a standard one.
    EXPECT_EQ(store.supplierLedgerEntries[2]->description, QStringLiteral("Toptancı alış faturası"));
}

TEST(SupplierHistory, RowsGroupInvoicesAndTheirPayments) {
    auto entry = [](const char *id, SupplierLedgerType type, double amount, LocalDateTime date, const char *description,
                    std::optional<QString> batch = std::nullopt) {
        auto e = std::make_shared<SupplierLedgerEntry>();
        e->id = QString::fromUtf8(id);
        e->type = type;
        e->amount = amount;
        e->date = date;
        e->description = QString::fromUtf8(description);
        e->purchaseBatchId = std::move(batch);
        return e;
    };
    using T = SupplierLedgerType;
    const LocalDateTime day(2026, 3, 5, 9), later(2026, 3, 5, 17), next(2026, 3, 6, 8);
    const QString batch = QStringLiteral("supplier-purchase-1");
    // The ids and dates are mixed on purpose, so the expected order has to come from the grouping
    // and sorting, not from the input.
    const std::vector<std::shared_ptr<SupplierLedgerEntry>> entries = {
        entry("e-2", T::purchase, 50, day, "Boya alışı", batch),
        entry("e-1", T::purchase, 100, day, "Boya alışı", batch),
        // an older batch's payments carry no batch id: the one made with it, that day, is tied to it
        entry("e-3", T::payment, 30, later, "Alış sırasında ödeme · Boya alışı"),
        entry("e-4", T::payment, 20, later, "Alış sırasında ödeme · Boya alışı"),
        // without batch ids purchases group by day and description, and take no payment
        entry("e-5", T::purchase, 10, next, "Eski"),
        entry("e-6", T::purchase, 15, next.addDays(0), "Eski"),
        entry("e-7", T::payment, 200, next, "Avans", QStringLiteral("supplier-purchase-other")),
    };
    const auto rows = buildSupplierHistoryRows(entries);
    // Seven entries give four rows: the two old purchases together, the payment with an unmatched
    // batch, the loose second payment, and the batch with its two purchases and one payment.
    ASSERT_EQ(rows.size(), 4u);
    // The key is made from the day, with month and day not padded, and the description, so both
    // purchases of 10 and 15 fall into one row of 25.
    EXPECT_EQ(rows[0].key, QStringLiteral("legacy:2026-3-6:Eski"));
    EXPECT_DOUBLE_EQ(rows[0].purchaseTotal(), 25);
    EXPECT_TRUE(rows[0].payments.empty());
    EXPECT_EQ(rows[1].key, QStringLiteral("e-7"));  // same date, keys descending
    EXPECT_DOUBLE_EQ(rows[1].purchaseTotal(), 0);
    // A row with payments only has nothing to settle, so it shows 0 and not -200, and doesn't
    // count as open.
    EXPECT_DOUBLE_EQ(rows[1].remainingTotal(), 0);
    EXPECT_FALSE(rows[1].isOpen());
    // The loose payment is from 17:00 and the batch's purchases from 9:00, so it comes first. The
    // batch stays at 9:00 even though its own payment is from 17:00; a row dated by that payment
    // would tie and win on its key.
    EXPECT_EQ(rows[2].key, QStringLiteral("e-4"));
    EXPECT_EQ(rows[3].key, batch);
    // The input has e-2 before e-1, so the row doesn't keep the order it was given.
    EXPECT_EQ(rows[3].purchases.front()->id, QStringLiteral("e-1"));
    ASSERT_EQ(rows[3].payments.size(), 1u);
    EXPECT_EQ(rows[3].payments.front()->id, QStringLiteral("e-3"));
    // 50 + 100 less the one tied payment of 30. The equal-looking payment of 20 stays outside,
    // otherwise 100 would remain.
    EXPECT_DOUBLE_EQ(rows[3].remainingTotal(), 120);
    EXPECT_TRUE(rows[3].isOpen());
    EXPECT_EQ(rows[3].purchaseBatchId(), batch);

    // Overpaid: nothing remains, the surplus is the balance's business.
    const auto overpaid = buildSupplierHistoryRows({entry("p-1", T::purchase, 100, day, "X", QStringLiteral("b")),
                                                    entry("p-2", T::payment, 150, day, "Y", QStringLiteral("b"))});
    ASSERT_EQ(overpaid.size(), 1u);
    EXPECT_DOUBLE_EQ(overpaid[0].remainingTotal(), 0);
}

TEST(SupplierHistory, TaxTextsAndTotals) {
    // Zero-rated and exempt both have a rate of 0 but need different words. A whole rate is shown
    // without decimals, and 8.5 gets two with a comma.
    const std::vector<std::pair<TaxSpec, QString>> labels = {
        {TaxSpec(), QStringLiteral("KDV belirtilmemiş")},
        {TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::zeroRated), QStringLiteral("KDV %0")},
        {TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::exempt), QStringLiteral("KDV istisna")},
        {TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable), QStringLiteral("KDV %20 dahil")},
        {TaxSpec(8.5, TaxPriceMode::exclusive, TaxTreatment::taxable), QStringLiteral("KDV %8,50 hariç")},
        {TaxSpec(10, TaxPriceMode::unspecified, TaxTreatment::taxable),
         QStringLiteral("KDV %10 fiyat türü belirtilmemiş")},
    };
    for (const auto &[spec, text] : labels) EXPECT_EQ(purchaseTaxLabel(spec), text);

    SupplierHistoryRow row;
    auto line = std::make_shared<SupplierLedgerEntry>();
    line->quantity = 10;
    line->unitCost = 100;
    line->taxSpec = TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
    line->amount = 1000;
    row.purchases = {line};
    EXPECT_TRUE(row.hasCompleteTax());
    // The 1000 already includes the tax, so the net is 1000 / 1.2 = 833.33 and the rest, 166.67,
    // is tax.
    EXPECT_NEAR(row.taxTotals().net(), 833.33, 0.005);
    EXPECT_NEAR(row.taxTotals().tax(), 166.67, 0.005);
    line->quantity = 0;  // a purchase booked by its total only
    // The tax treatment is still set, but with no quantity the line can't be worked out from its
    // unit cost, so the row's tax counts as incomplete.
    EXPECT_FALSE(row.hasCompleteTax());
}
