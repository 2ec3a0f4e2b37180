/*
 * Follows direct sales from creation to refund and checks what they leave in stock, cash, staff
 * commissions and loyalty points. Tests sell through one helper, which returns no value on success
 * and the refusal text otherwise, then read the new sale from the end of the ticket list. The
 * refund and history functions work on that same store. Many refusals run in a row against one
 * store, so the later cases also depend on the earlier ones having changed nothing.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/store/app_store_direct_sales.h"
#include "core/ticket_support.h"

using tickettest::Clinic;

namespace {

// Deriving from Clinic as well brings its store, staff, customer and products into the tests as
// plain members.
struct DirectSales : ::testing::Test, Clinic {
    std::optional<QString> sell(std::vector<TicketLine> lines, std::vector<TicketPayment> payments, double discount = 0,
                                std::optional<QString> customerId = std::nullopt,
                                std::optional<QString> staffId = std::nullopt,
                                const QString &branch = QStringLiteral("branch-main")) {
        // The date is yesterday so that the sale's date can be told from its closing time, and the
        // note is padded so that trimming shows.
        return createDirectSale(store, branch, customerId, LocalDateTime::now().addDays(-1), lines,
                                QStringLiteral(" not "), discount, payments, staffId);
    }
};

}  // namespace

TEST_F(DirectSales, AWalkInSaleIsStoredPaidWithItsStockAndCash) {
    // The lines come to 2 × 20 + 1 × 20 = 60 and the payment to 59.995. Half a cent of difference
    // is accepted, while the refusal cases below show that a whole cent is not. The blank customer
    // id is treated like a missing one.
    ASSERT_EQ(sell({product(*food, 2, 20), product(*food, 1, 20, nurse->id)}, {payment(59.995)}, 0,
                   QStringLiteral("  "), vet->id),
              std::nullopt);
    const auto sale = store.salesTickets.back();
    EXPECT_TRUE(sale->id.startsWith(QStringLiteral("direct-sale-")));
    EXPECT_EQ(sale->customerId, QStringLiteral("__vorla_walk_in__"));
    EXPECT_EQ(sale->origin, TicketOrigin::directSale);
    EXPECT_EQ(sale->status, TicketStatus::paid);
    EXPECT_EQ(sale->notes, QStringLiteral("not"));
    // The sale keeps the date it was given; closing is stamped with the current time.
    EXPECT_EQ(sale->createdAt, LocalDateTime::now().addDays(-1));
    EXPECT_EQ(sale->closedAt, LocalDateTime::now());
    // The sale's staff member fills in lines that name nobody. The second line keeps its own
    // nurse.
    EXPECT_EQ(sale->lines[0].staffId, vet->id);
    EXPECT_EQ(sale->lines[1].staffId, nurse->id);
    EXPECT_DOUBLE_EQ(sale->lines[0].costPrice, 8);
    // 10 in stock less 2 + 1 sold.
    EXPECT_DOUBLE_EQ(inBranch(*food), 7);
    EXPECT_EQ(store.stockMovements[0]->quantity, 3);  // one movement for both lines
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(store.cashEntries.size(), 1u);
    EXPECT_EQ(store.cashEntries[0]->description,
              sale->id + QStringLiteral(" • Misafir / Hızlı satış • Ürün tahsilatı ") + sale->payments[0].id);
    EXPECT_DOUBLE_EQ(commissionsFor(*sale), 2);  // 5 % of 40 for the vet, nothing for the nurse
    // Points need a registered customer; the walk-in has no account to credit.
    EXPECT_TRUE(store.loyaltyTransactions.empty());
}

TEST_F(DirectSales, RefusalsLeaveNoSaleBehind) {
    auto other = std::make_shared<Customer>();
    other->id = QStringLiteral("customer-other");
    other->branchId = QStringLiteral("branch-2");
    store.customers.push_back(other);
    auto serviceLine = service(10);
    auto noTax = addItem("Vitamin", 10, 1, 5);
    // An empty tax spec is refused, and so is a taxable item at rate 0. Rate 0 is valid only
    // together with the zero-rated treatment, which needs no price mode either.
    noTax->saleTaxSpec = TaxSpec{};
    auto badRate = addItem("Şampuan", 10, 1, 5);
    badRate->saleTaxSpec = TaxSpec{0, TaxPriceMode::inclusive, TaxTreatment::taxable};
    auto zeroRated = addItem("Tasma", 10, 1, 5);
    zeroRated->saleTaxSpec = TaxSpec{0, TaxPriceMode::unspecified, TaxTreatment::zeroRated};
    // Works in branch-2 only, so selling in branch-main must be refused.
    auto idle = accesstest::addStaff(store, QStringLiteral("staff-idle"), {QStringLiteral("branch-2")});
    idle->name = QStringLiteral("Can");
    // NaN makes every ordered comparison false, so a plain "discount < 0" check would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::vector<TicketLine> lines;
        std::vector<TicketPayment> payments;
        double discount;
        std::optional<QString> customer;
        std::optional<QString> staff;
        const char *refusal;
    };
    // Cases start from a sale that would succeed and spoil one thing. Where two things are wrong,
    // the expected text shows which check runs first: with a discount of 20 on 20 the payment of 1
    // does not match either, but the zero total is reported. A discount of 20.01 gets the same
    // text as one of 20. In the last case 6 and 5 would each fit the stock of 10, but together
    // they need 11, so quantities must be added up per item before the check.
    const std::vector<Case> cases = {
        {"no lines", {}, {payment(1)}, 0, {}, {}, "Satışa en az bir ürün ekleyin."},
        {"no payments", {product(*food, 1, 20)}, {}, 0, {}, {}, "En az bir tahsilat ekleyin."},
        {"discount", {product(*food, 1, 20)}, {payment(20)}, nan, {}, {}, "İndirim tutarı geçersiz."},
        {"no such customer", {product(*food, 1, 20)}, {payment(20)}, 0, QStringLiteral("x"), {}, "Müşteri bulunamadı."},
        {"another branch's customer",
         {product(*food, 1, 20)},
         {payment(20)},
         0,
         other->id,
         {},
         "Seçilen müşteri bu mağazaya ait değil."},
        {"a service", {serviceLine}, {payment(10)}, 0, {}, {}, "Direkt satışta yalnızca ürün satılabilir."},
        {"quantity", {product(*food, 0, 20)}, {payment(20)}, 0, {}, {}, "Ürün miktarı sıfırdan büyük olmalıdır."},
        {"price", {product(*food, 1, -1)}, {payment(20)}, 0, {}, {}, "Ürün satış fiyatı geçersiz."},
        {"no tax", {product(*noTax, 1, 10)}, {payment(10)}, 0, {}, {}, "Vitamin için satış KDV bilgisi tanımlanmamış."},
        {"rate 0",
         {product(*badRate, 1, 10)},
         {payment(10)},
         0,
         {},
         {},
         "Şampuan için geçerli KDV oranı ve KDV dahil/hariç türü seçilmelidir."},
        {"unknown staff",
         {product(*food, 1, 20)},
         {payment(20)},
         0,
         {},
         QStringLiteral("nobody"),
         "Satış personeli bulunamadı."},
        {"staff of another branch",
         {product(*food, 1, 20)},
         {payment(20)},
         0,
         {},
         idle->id,
         "Can bu mağazada satış için aktif değil."},
        {"everything off", {product(*food, 1, 20)}, {payment(1)}, 20, {}, {}, "Satış toplamı sıfır olamaz."},
        {"discount above the gross",
         {product(*food, 1, 20)},
         {payment(1)},
         20.01,
         {},
         {},
         "Satış toplamı sıfır olamaz."},
        {"a cent short",
         {product(*food, 1, 20)},
         {payment(19.99)},
         0,
         {},
         {},
         "Direkt satışta tahsilat toplamı satış toplamına eşit olmalıdır."},
        {"card without account",
         {product(*food, 1, 20)},
         {payment(20, "Kredi kartı")},
         0,
         {},
         {},
         "Tahsilat hesabı seçin."},
        {"more than the branch holds",
         {product(*food, 6, 20), product(*food, 5, 20)},
         {payment(220)},
         0,
         {},
         {},
         "Mama için bu mağazada yeterli stok yok."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sell(c.lines, c.payments, c.discount, c.customer, c.staff), QString::fromUtf8(c.refusal)) << c.what;
    // Checked once after all the cases: a refusal that had already written a ticket, a cash entry
    // or a stock movement would show here.
    EXPECT_TRUE(store.salesTickets.empty());
    EXPECT_TRUE(store.cashEntries.empty());
    EXPECT_DOUBLE_EQ(inBranch(*food), 10);
    // Has to follow the checks above, because this sale succeeds and fills those lists.
    EXPECT_EQ(sell({product(*zeroRated, 1, 10)}, {payment(10)}), std::nullopt);
    EXPECT_EQ(sell({product(*food, 1, 20)}, {payment(20)}, 0, {}, {}, QStringLiteral("branch-x")),
              QStringLiteral("Aktif mağaza bulunamadı."));

    // A user who may not choose the staff sells as his own linked staff member.
    auto off = accesstest::addStaff(store, QStringLiteral("staff-off"), {QStringLiteral("branch-main")});
    // Assigned to the right branch but inactive, which is enough to be refused.
    off->isActive = false;
    accesstest::addUser(store, QStringLiteral("clerk"), roles::reception, {UserPermission::ticketsManage}, off->id);
    accesstest::signIn(store, QStringLiteral("clerk"));
    // The vet would be a valid choice, yet the message concerns the linked staff member: the
    // choice passed in does not get the clerk past that check.
    EXPECT_EQ(sell({product(*food, 1, 20)}, {payment(20)}, 0, {}, vet->id),
              QStringLiteral("Bağlı personel bu mağazada satış yapmaya yetkili değil."));
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {UserPermission::ticketsView});
    accesstest::signIn(store, QStringLiteral("viewer"));
    EXPECT_EQ(sell({product(*food, 1, 20)}, {payment(20)}), QStringLiteral("Direkt satış yapma yetkiniz yok."));
}

TEST_F(DirectSales, ARegisteredCustomersSaleEarnsPointsAndItsRefundUndoesTheRest) {
    // 3 × 20 - 5 = 55, paid as 25 + 30.
    ASSERT_EQ(sell({product(*food, 3, 20, vet->id)},
                   {payment(25), payment(30, "Kredi kartı", QStringLiteral("account-card"))}, 5, customer->id),
              std::nullopt);
    const auto sale = store.salesTickets.back();
    EXPECT_EQ(customer->loyaltyPoints, 5);
    // 5 % of the full 60; taken after the discount it would be 2.75.
    EXPECT_DOUBLE_EQ(commissionsFor(*sale), 3);  // before the discount

    struct Case {
        const char *what;
        const char *method;
        std::optional<QString> account;
        const char *refusal;
    };
    // A card refund needs an account, and one of the matching kind: an existing bank account is
    // still refused.
    const Case refusals[] = {
        {"no account", "Kredi kartı", std::nullopt, "İade hesabı seçin."},
        {"a card refund to a bank account", "Kredi kartı", QStringLiteral("account-bank"),
         "Seçilen İade hesabı ödeme yöntemiyle uyumlu değil."},
    };
    // The same sale is refunded successfully afterwards, so these refusals must leave it
    // untouched.
    for (const auto &c : refusals)
        EXPECT_EQ(refundDirectSale(store, *sale, QString::fromUtf8(c.method), c.account, QStringLiteral("x")),
                  QString::fromUtf8(c.refusal))
            << c.what;
    ASSERT_EQ(refundDirectSale(store, *sale, QStringLiteral("Kredi kartı"), QStringLiteral("account-card"),
                               QStringLiteral(" değişim ")),
              std::nullopt);
    EXPECT_EQ(sale->status, TicketStatus::cancelled);
    ASSERT_EQ(sale->refunds.size(), 1u);
    // The whole amount collected goes back in one refund through one account, although it came in
    // as two payments.
    EXPECT_DOUBLE_EQ(sale->refunds[0].amount, 55);
    EXPECT_EQ(sale->refunds[0].reason, QStringLiteral("değişim"));
    EXPECT_DOUBLE_EQ(inBranch(*food), 10);
    // Stock movements are kept newest first, so index 0 is now the return and no longer the sale.
    // Cash entries grow at the end instead, hence back() below.
    EXPECT_EQ(store.stockMovements[0]->reason, sale->id + QStringLiteral(" direkt satış iadesi"));
    const auto &expense = store.cashEntries.back();
    EXPECT_EQ(expense->type, CashType::expense);
    EXPECT_EQ(expense->categoryId, QStringLiteral("expense_other"));
    EXPECT_EQ(expense->description, sale->id + QStringLiteral(" • Direkt satış iadesi ") + sale->refunds[0].id +
                                        QStringLiteral(" • değişim"));
    // The income stays on record and the expense offsets it: 25 + 30 - 55 = 0.
    EXPECT_DOUBLE_EQ(cashFor(*sale), 0);
    EXPECT_DOUBLE_EQ(commissionsFor(*sale), 0);  // a deduction beside the commission
    // The commission of 3 is not removed; a second entry cancels it out.
    EXPECT_EQ(store.staffLedgerEntries.size(), 2u);
    // The points earned are kept after the refund.
    EXPECT_EQ(customer->loyaltyPoints, 5);

    // The sale is cancelled by now, but the message names the earlier refund, so that check comes
    // before the one for a completed sale.
    EXPECT_EQ(refundDirectSale(store, *sale, {}, std::nullopt, {}),
              QStringLiteral("Bu direkt satış daha önce tamamen iade edilmiş."));
    auto t = ticket({service(5)});
    EXPECT_EQ(refundDirectSale(store, *t, {}, std::nullopt, {}), QStringLiteral("Bu kayıt direkt satış değil."));

    // The search trims its text, ignores case ("mama" finds "Mama") and looks at refund reasons as
    // well as product names. Refunded sales stay in the history.
    EXPECT_EQ(directSaleHistory(store, QStringLiteral(" değişim ")).size(), 1u);
    EXPECT_EQ(directSaleHistory(store, QStringLiteral("mama")).size(), 1u);
    // History follows the current branch; an empty search text does not widen it.
    store.currentBranchId = QStringLiteral("branch-2");
    EXPECT_TRUE(directSaleHistory(store, {}).empty());
}

TEST_F(DirectSales, RefundAndStaffRefusals) {
    auto clerkIn = [this](const char *id, std::optional<QString> staffId) {
        accesstest::addUser(store, QString::fromUtf8(id), roles::reception, {UserPermission::ticketsManage},
                            std::move(staffId));
        accesstest::signIn(store, QString::fromUtf8(id));
    };
    auto saleOf = [this](double price) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // lambda that returns the sale.
        EXPECT_EQ(sell({product(*food, 1, price)}, {payment(price)}), std::nullopt);
        return store.salesTickets.back();
    };
    const auto deleted = saleOf(20);
    ASSERT_EQ(deleteClosedTicket(store, *deleted), std::nullopt);
    const auto open = saleOf(20);
    // Set directly on the stored record, since a direct sale is created already paid.
    open->status = TicketStatus::open;
    const auto empty = saleOf(20);
    empty->payments[0].amount = 0;  // a damaged record: nothing was collected and nothing is owed
    empty->lines[0].unitPrice = 0;
    const auto sale = saleOf(30);
    // Switched off after the sales are made, so that a card refund finds no usable account. The
    // message then asks for an account to be added instead of chosen.
    card->isActive = false;
    struct Case {
        const char *what;
        // Plain pointers are enough here: the shared pointers above outlive the table.
        SalesTicket *sale;
        const char *method;
        const char *refusal;
    };
    const Case cases[] = {
        {"deleted", deleted.get(), "Nakit", "Silinmiş kayıt iade edilemez."},
        {"not completed", open.get(), "Nakit", "Yalnızca tamamlanmış direkt satış iade edilebilir."},
        {"nothing to give back", empty.get(), "Nakit", "İade edilecek tutar bulunamadı."},
        {"no credit card account", sale.get(), "Kredi kartı",
         "İade hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden uygun hesap ekleyin."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refundDirectSale(store, *c.sale, QString::fromUtf8(c.method), std::nullopt, {}),
                  QString::fromUtf8(c.refusal))
            << c.what;
    food->isActive = false;
    EXPECT_EQ(sell({product(*food, 1, 20)}, {payment(20)}), QStringLiteral("Mama aktif değil."));
    // Switched back on so that the sales below are refused because of the user and not the
    // product.
    food->isActive = true;

    auto elsewhere = accesstest::addStaff(store, QStringLiteral("staff-elsewhere"), {QStringLiteral("branch-2")});
    // Holds the permission to manage tickets, but the linked staff member belongs to another
    // branch, which blocks both refunds and sales here.
    clerkIn("clerk-elsewhere", elsewhere->id);
    EXPECT_EQ(refundDirectSale(store, *sale, {}, std::nullopt, {}),
              QStringLiteral("Bu mağazada iade yapma yetkiniz yok."));
    EXPECT_EQ(sell({product(*food, 1, 20)}, {payment(20)}), QStringLiteral("Bu mağazada satış yapma yetkiniz yok."));
    // With no linked staff member there is nobody to credit the sale to, and the clerk gets a
    // different message.
    clerkIn("clerk-alone", std::nullopt);
    EXPECT_EQ(sell({product(*food, 1, 20)}, {payment(20)}),
              QStringLiteral("Satış yapabilmek için kullanıcı hesabınız bir personele bağlanmalıdır."));
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {UserPermission::ticketsView});
    accesstest::signIn(store, QStringLiteral("viewer"));
    EXPECT_EQ(refundDirectSale(store, *sale, {}, std::nullopt, {}),
              QStringLiteral("Direkt satış iadesi yapma yetkiniz yok."));
    // None of the refused refunds may have left a refund on the sale.
    EXPECT_TRUE(sale->refunds.empty());
}
