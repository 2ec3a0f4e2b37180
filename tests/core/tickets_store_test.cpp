/*
 * Runs the store's ticket operations one scenario at a time, with exact figures and exact refusal
 * texts. Edits and collections answer with nullopt or true when they went through and with a
 * message or false when refused, so the tests check the answer and, in many places, that a refused
 * call left things as they were. Tickets are opened for appointments or pushed straight into the
 * store, then collected, discounted or edited. The order of steps inside a test matters, because
 * money on a ticket closes it to plain edits.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_loyalty.h"
#include "core/store/app_store_tickets.h"
#include "core/ticket_support.h"

using tickettest::Clinic;

namespace {

struct Tickets : ::testing::Test, Clinic {
    // Counts movements whatever their size, and the opening count is one of them, so an item that
    // was never sold gives 1.
    int movementsOf(const StockItem &item) const {
        int n = 0;
        for (const auto &m : store.stockMovements) n += m->stockItemId == item.id;
        return n;
    }
};

}  // namespace

// The rule has one order: a custom price wins outright, otherwise the group picks the price and an
// active membership takes its percentage off that. A VIP member pays 40 less 10 percent, which is
// 36.
TEST_F(Tickets, PriceFollowsCustomPriceGroupAndActiveMembership) {
    exam->loyalPrice = 50;
    exam->vipPrice = 40;
    auto plan = addMembershipPlan(store, {.name = QStringLiteral("Altın"),
                                          .durationDays = 30,
                                          .price = 0,
                                          .discountPercent = 10,
                                          .bonusPoints = 0,
                                          .description = {}});
    const LocalDateTime now = LocalDateTime::now();
    struct Case {
        const char *what;
        CustomerGroup group;
        bool member;
        // Optional, so that a custom price of 0 differs from having none.
        std::optional<double> custom;
        double price;
        const char *label;
    };
    const Case cases[] = {
        {"standard", CustomerGroup::standard, false, {}, 60, "Standart fiyat"},
        {"loyal", CustomerGroup::loyal, false, {}, 50, "Devamlı müşteri tarifesi"},
        {"vip", CustomerGroup::vip, false, {}, 40, "VIP müşteri tarifesi"},
        {"vip member", CustomerGroup::vip, true, {}, 36, "Altın üyelik indirimi (%10)"},
        {"custom price of 0 beats the membership", CustomerGroup::vip, true, 0.0, 0, "Müşteriye özel fiyat"},
    };
    for (const auto &c : cases) {
        customer->group = c.group;
        customer->customPrices.clear();
        if (c.custom) customer->customPrices.emplace_back(exam->id, *c.custom);
        customer->membershipPlanId = c.member ? std::optional(plan->id) : std::nullopt;
        customer->membershipValidUntil = now.addDays(1);
        const PriceResult result = calculatePrice(store, *customer, *exam);
        EXPECT_DOUBLE_EQ(result.price, c.price) << c.what;
        EXPECT_EQ(result.label, QString::fromUtf8(c.label)) << c.what;
    }
    // An inactive plan or a past end gives no discount.
    customer->customPrices.clear();
    customer->membershipPlanId = plan->id;
    toggleMembershipPlan(store, *plan);
    EXPECT_EQ(calculatePrice(store, *customer, *exam).label, QStringLiteral("VIP müşteri tarifesi"));
    // Switches the plan on again, so the next result is due to the past end date alone.
    toggleMembershipPlan(store, *plan);
    customer->membershipValidUntil = now.addMicros(-1);
    EXPECT_DOUBLE_EQ(calculatePrice(store, *customer, *exam).price, 40);
}

// Follows one full payment through everything it sets off: the exam at 60 and two items of food at
// 20 make 100, paid in one sum.
TEST_F(Tickets, PaidTicketMovesStockCashCommissionsAndLoyalty) {
    const auto visit = appointment("appointment-1");
    auto t = openTicketForAppointment(store, *visit);
    ASSERT_EQ(addProductToTicket(store, *food, vet->id, *t, 2, 0, 20), std::nullopt);
    ASSERT_DOUBLE_EQ(t->grossAfterDiscount(), 100);

    // A blank method is stored as Nakit and the note is trimmed.
    ASSERT_EQ(collectTicketPayment(store, *t, 100, QStringLiteral("  "), QStringLiteral(" not "), std::nullopt),
              std::nullopt);
    EXPECT_EQ(t->status, TicketStatus::paid);
    // Reads the clock a second time, so it holds only while the clock stands still during the
    // test.
    EXPECT_EQ(t->closedAt, LocalDateTime::now());
    EXPECT_EQ(t->payments.at(0).paymentMethod, QStringLiteral("Nakit"));
    EXPECT_EQ(t->payments.at(0).note, QStringLiteral("not"));
    // Products out of the ticket's branch, the appointment's recipe consumed.
    EXPECT_DOUBLE_EQ(inBranch(*food), 8);
    // No glove is on the ticket; it leaves through the exam's recipe, and its cost of 1 becomes
    // the visit's material cost.
    EXPECT_DOUBLE_EQ(inBranch(*glove), 9);
    EXPECT_EQ(visit->status, AppointmentStatus::completed);
    EXPECT_TRUE(visit->costCalculated);
    EXPECT_DOUBLE_EQ(visit->materialCost, 1);
    EXPECT_DOUBLE_EQ(visit->laborCost, 15);
    // 60 of service and 40 of product income.
    ASSERT_EQ(store.cashEntries.size(), 2u);
    // The single payment of 100 is split into one entry for each kind of income, by what the lines
    // of that kind add up to.
    EXPECT_EQ(store.cashEntries[0]->category, CashCategory::serviceIncome);
    EXPECT_DOUBLE_EQ(store.cashEntries[0]->amount, 60);
    EXPECT_EQ(store.cashEntries[0]->description,
              t->id + QStringLiteral(" • Ayşe Kaya • Hizmet tahsilatı ") + t->payments[0].id);
    EXPECT_EQ(store.cashEntries[1]->categoryId, QStringLiteral("income_product"));
    EXPECT_DOUBLE_EQ(store.cashEntries[1]->amount, 40);
    // 10 % of 60 and 5 % of 40.
    EXPECT_DOUBLE_EQ(commissionsFor(*t), 8);
    EXPECT_EQ(store.staffLedgerEntries.back()->description, QStringLiteral("Muayene • %10,0 prim"));
    EXPECT_EQ(customer->loyaltyPoints, 10);
    EXPECT_TRUE(visit->loyaltyAwarded);
    EXPECT_EQ(store.loyaltyTransactions.at(0)->appointmentId, visit->id);
}

// The whole quantity leaves the stock with the first payment, while commissions and points wait
// until the ticket is paid. The second collection must therefore not take stock again: both food
// lines leave as one movement of 5 and the count stays at 2.
TEST_F(Tickets, PartialThenSplitPaymentTakesStockOnce) {
    auto t = ticket({product(*food, 3, 20, vet->id), product(*food, 2, 20)});
    ASSERT_EQ(collectTicketPayment(store, *t, 30, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    EXPECT_EQ(t->status, TicketStatus::open);
    EXPECT_TRUE(t->isPartiallyPaid());
    EXPECT_DOUBLE_EQ(inBranch(*food), 5);
    EXPECT_EQ(movementsOf(*food), 2);  // the opening count and one sale of 5
    EXPECT_TRUE(store.staffLedgerEntries.empty());
    EXPECT_EQ(customer->loyaltyPoints, 0);

    ASSERT_EQ(
        collectTicketPayments(store, *t, {payment(40), payment(30, "Kredi kartı", QStringLiteral("account-card"))}),
        std::nullopt);
    EXPECT_EQ(t->status, TicketStatus::paid);
    // With a split payment the ticket shows the method of the last one.
    EXPECT_EQ(t->paymentMethod, QStringLiteral("Kredi kartı"));
    EXPECT_EQ(movementsOf(*food), 2);
    EXPECT_DOUBLE_EQ(cashFor(*t), 100);
    EXPECT_EQ(store.cashEntries.back()->financialAccountId, QStringLiteral("account-card"));
    EXPECT_DOUBLE_EQ(commissionsFor(*t), 3);  // 5 % of 3 × 20 for the vet's line
}

TEST_F(Tickets, SplitPaymentsKeepTheirChosenDates) {
    auto t = ticket({service(100)});
    TicketPayment dated = payment(60);
    dated.paidAt = LocalDateTime(2026, 3, 2, 14, 30, 5);
    ASSERT_EQ(collectTicketPayments(store, *t, {dated, payment(40)}), std::nullopt);
    ASSERT_EQ(t->payments.size(), 2u);
    EXPECT_EQ(t->payments[0].paidAt, dated.paidAt);
    EXPECT_NE(t->payments[1].paidAt, LocalDateTime());  // undated: paid at the collection
    int datedEntries = 0;
    // An entry's description ends with the payment's id; the space in front keeps a longer id with
    // the same ending from matching.
    for (const auto &entry : store.cashEntries)
        if (entry->description.endsWith(QLatin1Char(' ') + t->payments[0].id)) {
            EXPECT_EQ(entry->date, dated.paidAt);
            ++datedEntries;
        }
    // Without this the test would pass even if no entry matched, since the date check sits inside
    // the condition.
    EXPECT_GE(datedEntries, 1);
    EXPECT_EQ(t->status, TicketStatus::paid);
}

// A batch must be refused as a whole. In the case of the card without an account the first payment
// is fine by itself, yet it must not be kept when the second is refused.
TEST_F(Tickets, CollectionRefusalsChangeNothing) {
    auto t = ticket({product(*food, 3, 20), service(40)});
    auto empty = ticket({});
    empty->customerId = QStringLiteral("customer-2");
    auto closed = ticket({service(10)});
    closed->customerId = QStringLiteral("customer-3");
    closed->status = TicketStatus::paid;
    struct Case {
        const char *what;
        SalesTicket *ticket;
        std::vector<TicketPayment> payments;
        const char *refusal;
    };
    // The open ticket is worth 3 × 20 + 40 = 100, so 60 and 40.01 go a cent over.
    const Case cases[] = {
        {"closed", closed.get(), {payment(10)}, "Bu adisyon açık değil."},
        {"no lines", empty.get(), {payment(10)}, "Adisyonda en az bir hizmet veya ürün olmalıdır."},
        {"no payment", t.get(), {}, "En az bir tahsilat ekleyin."},
        {"zero", t.get(), {payment(0)}, "Tahsilat tutarı sıfırdan büyük olmalıdır."},
        {"not a number",
         t.get(),
         {payment(std::numeric_limits<double>::quiet_NaN())},
         "Tahsilat tutarı sıfırdan büyük olmalıdır."},
        {"card without account", t.get(), {payment(10), payment(10, "Kredi kartı")}, "Tahsilat hesabı seçin."},
        {"card on an overdraft only",
         t.get(),
         {payment(10, "Banka kartı", QStringLiteral("account-card"))},
         "Seçilen Tahsilat hesabı ödeme yöntemiyle uyumlu değil."},
        {"a cent too much", t.get(), {payment(60), payment(40.01)}, "Tahsilat toplamı kalan borcu aşamaz."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(collectTicketPayments(store, *c.ticket, c.payments), QString::fromUtf8(c.refusal)) << c.what;
        EXPECT_TRUE(c.ticket->payments.empty()) << c.what;
    }
    // The branch holds 10 but the ticket's branch is another one.
    t->branchId = QStringLiteral("branch-2");
    // Stock is judged by the ticket's branch, not by the total of 10: branch-2 has none, so
    // nothing is taken or booked.
    EXPECT_EQ(collectTicketPayment(store, *t, 100, QStringLiteral("Nakit"), {}, std::nullopt),
              QStringLiteral("Mama için bu mağazada yeterli stok yok."));
    EXPECT_FALSE(t->stockApplied);
    EXPECT_TRUE(store.cashEntries.empty());
    EXPECT_DOUBLE_EQ(food->quantity, 10);
    // Up to 0.009 more than the balance closes it.
    t->branchId = QStringLiteral("branch-main");
    EXPECT_EQ(collectTicketPayment(store, *t, 100.009, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    EXPECT_EQ(t->status, TicketStatus::paid);
}

TEST_F(Tickets, ZeroPricedLinesBookOtherIncomeAndSurgeryItemsKeepTheirStock) {
    auto line = product(*food, 2, 0);
    // The flag marks stock as dealt with elsewhere, so closing the ticket must leave the 10
    // untouched.
    line.stockHandledExternally = true;
    line.sourceType = QStringLiteral("surgery");
    auto t = ticket({line, service(0)});
    ASSERT_EQ(applyTicketDiscountBeforeCollection(store, *t, 0), std::nullopt);  // a ticket of 0 closes at once
    EXPECT_EQ(t->status, TicketStatus::paid);
    EXPECT_DOUBLE_EQ(inBranch(*food), 10);
    auto other = ticket({service(0)});
    other->customerId = QStringLiteral("customer-x");
    other->lines.push_back(service(0));
    EXPECT_EQ(other->status, TicketStatus::open);
    ASSERT_EQ(applyTicketDiscountBeforeCollection(store, *other, 0), std::nullopt);
    EXPECT_TRUE(store.cashEntries.empty());
}

// With 30 of 100 collected, 70 is the largest discount, as it leaves exactly the 30 already paid;
// 70.01 would leave 29.99 and is refused.
TEST_F(Tickets, DiscountBeforeCollectionClosesOnlyWithinWhatIsOwed) {
    const auto visit = appointment("appointment-1", 100);
    auto t = openTicketForAppointment(store, *visit);
    ASSERT_EQ(collectTicketPayment(store, *t, 30, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    EXPECT_EQ(applyTicketDiscountBeforeCollection(store, *t, 70.01),
              QStringLiteral("İndirim sonrası net toplam daha önce tahsil edilen tutarın altına düşemez."));
    EXPECT_EQ(applyTicketDiscountBeforeCollection(store, *t, -1), QStringLiteral("İndirim negatif olamaz."));
    EXPECT_EQ(t->discountAmount, 0);
    // The discount settles the rest, so the ticket closes with no second payment.
    ASSERT_EQ(applyTicketDiscountBeforeCollection(store, *t, 70), std::nullopt);
    EXPECT_EQ(t->status, TicketStatus::paid);
    EXPECT_EQ(t->payments.size(), 1u);
    // 10 percent of the full 100: the discount does not lower the commission.
    EXPECT_DOUBLE_EQ(commissionsFor(*t), 10);
    // 30 TL after discount at 10 TL a point, through the correction of the appointment's points.
    EXPECT_EQ(customer->loyaltyPoints, 3);
    EXPECT_EQ(store.loyaltyTransactions.at(0)->description, QStringLiteral("Tahsilatta indirim • ") + t->id);
}

// Goes through the plain edits twice, first on an untouched ticket where they work and then after
// 10 of 80 is collected, when they are refused. A correction draft still takes a new price at that
// point, and a fresh ticket without money can still be emptied and cancelled.
TEST_F(Tickets, PlainEditsStopOnceMoneyIsCollected) {
    const auto visit = appointment("appointment-1", 50);
    auto t = openTicketForAppointment(store, *visit);
    const LocalDateTime yesterday = LocalDateTime::now().addDays(-1);
    EXPECT_TRUE(updateTicket(store, *t, yesterday, QStringLiteral(" not "), 500));
    EXPECT_DOUBLE_EQ(t->discountAmount, 50);  // clamped to the gross
    EXPECT_EQ(t->createdAt, yesterday);
    // A service line's price and its appointment's price belong together, so changing the line
    // also changes the visit and records where the new price came from.
    ASSERT_EQ(updateTicketLinePrice(store, *t, t->lines[0], 80), std::nullopt);
    EXPECT_DOUBLE_EQ(visit->price, 80);
    EXPECT_EQ(visit->priceSource, QStringLiteral("Adisyonda değiştirildi"));
    // This call raises a negative discount to 0, whereas applyTicketDiscountBeforeCollection
    // refuses one.
    EXPECT_TRUE(updateTicket(store, *t, yesterday, {}, -5));
    EXPECT_DOUBLE_EQ(t->discountAmount, 0);
    ASSERT_EQ(collectTicketPayment(store, *t, 10, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);

    EXPECT_FALSE(updateTicket(store, *t, LocalDateTime::now(), QStringLiteral("x"), 0));
    EXPECT_TRUE(t->notes.isEmpty());
    EXPECT_FALSE(removeTicketLine(store, *t, t->lines[0]));
    EXPECT_FALSE(cancelTicket(store, *t));  // deleted, never cancelled, once money came in
    EXPECT_EQ(t->status, TicketStatus::open);
    EXPECT_EQ(updateTicketLinePrice(store, *t, t->lines[0], 1),
              QStringLiteral("Finansal işlem başlamış adisyonda fiyat normal ekrandan değiştirilemez."));
    auto draft = createClosedTicketCorrectionDraft(*t);
    // The line has to be one of the draft's own; passing the original ticket's line is refused.
    EXPECT_EQ(updateTicketLinePrice(store, draft, t->lines[0], 1, false, true),
              QStringLiteral("Adisyon satırı bulunamadı."));
    EXPECT_EQ(updateTicketLinePrice(store, draft, draft.lines[0], -1, false, true),
              QStringLiteral("Fiyat negatif olamaz."));
    // 0 is allowed where -1 was not. Only the draft's line changes: the visit and the ticket stay
    // at 80.
    ASSERT_EQ(updateTicketLinePrice(store, draft, draft.lines[0], 0, false, true), std::nullopt);
    EXPECT_DOUBLE_EQ(visit->price, 80);
    EXPECT_DOUBLE_EQ(t->lines[0].unitPrice, 80);

    auto fresh = ticket({service(10)});
    fresh->customerId = QStringLiteral("customer-x");
    EXPECT_TRUE(removeTicketLine(store, *fresh, fresh->lines[0]));
    EXPECT_TRUE(cancelTicket(store, *fresh));
    EXPECT_FALSE(cancelTicket(store, *fresh));
    // The argument puts a line on the cancelled ticket first, so that there is one whose price can
    // be refused.
    EXPECT_EQ(updateTicketLinePrice(store, *fresh, fresh->lines.emplace_back(service(1)), 1),
              QStringLiteral("Kapanmış adisyonun fiyatı bu ekrandan değiştirilemez."));
}

// A dialog open while another desk changed the ticket puts on only what it changed: the other desk's notes and line
// stay, the discount is held within the lines as they stand, and a field both changed waits for the user.
TEST_F(Tickets, AStaleDialogPutsOnlyItsOwnChangesOnTheTicket) {
    auto t = ticket({service(100)});
    // Holds a copy of the ticket as the dialog first saw it; a field counts as changed in the
    // dialog only if the value passed in differs from this copy.
    OpenedRecord<SalesTicket> opened{*t, {}, {}};
    t->notes = QStringLiteral("Diğer masa");
    t->lines.push_back(service(50));
    t->lines.back().id = QStringLiteral("ticket-line-other");
    // The notes handed in equal the copy, so they are no change and the other desk's text stays.
    EXPECT_TRUE(updateTicket(store, *t, opened.opened.createdAt, opened.opened.notes, 120, &opened));
    EXPECT_EQ(t->notes, QStringLiteral("Diğer masa"));
    EXPECT_EQ(t->lines.size(), 2u);
    EXPECT_DOUBLE_EQ(t->discountAmount, 120) << "within the 150 the lines add up to now";

    opened = {*t, {}, {}};
    t->notes = QStringLiteral("Diğer masa, sonra");
    // The notes were changed on both sides, so the whole update is held back, including the
    // discount that had no conflict.
    EXPECT_FALSE(updateTicket(store, *t, opened.opened.createdAt, QStringLiteral("Bu masa"), 0, &opened));
    EXPECT_EQ(opened.conflicts, QStringList{"notes"});
    EXPECT_DOUBLE_EQ(t->discountAmount, 120) << "nothing changed before the answer";
    // Naming the field as agreed is the user's answer; the same call then overwrites the other
    // desk's notes.
    opened.agreed = opened.conflicts;
    EXPECT_TRUE(updateTicket(store, *t, opened.opened.createdAt, QStringLiteral("Bu masa"), 0, &opened));
    EXPECT_EQ(t->notes, QStringLiteral("Bu masa"));
    EXPECT_DOUBLE_EQ(t->discountAmount, 0);
}

// An open ticket gathers one customer's day: a second visit adds its line to it, opening the same
// visit twice adds nothing, and a walk-in gets the same ticket back.
TEST_F(Tickets, OpeningReusesTheCustomersTicketOfTheDay) {
    const auto first = appointment("appointment-1");
    const auto second = appointment("appointment-2", 45);
    auto t = openTicketForAppointment(store, *first);
    EXPECT_EQ(openTicketForAppointment(store, *second), t);
    ASSERT_EQ(t->lines.size(), 2u);
    EXPECT_EQ(t->appointmentId, first->id);
    EXPECT_DOUBLE_EQ(t->lines[1].unitPrice, 45);
    EXPECT_DOUBLE_EQ(t->lines[1].costPrice, 16);  // a glove at 1 and 15 of labour
    EXPECT_EQ(openTicketForAppointment(store, *second), t);
    EXPECT_EQ(t->lines.size(), 2u);
    EXPECT_EQ(createWalkInTicket(store, *customer), t);

    // Tomorrow's appointment, a paid ticket and a cancelled one are not reused.
    const auto tomorrow = appointment("appointment-3", 60, LocalDateTime::now().addDays(1));
    EXPECT_NE(openTicketForAppointment(store, *tomorrow), t);
    // 1 of 105 leaves the ticket open, so it is the collected money that stops it from being
    // reused.
    ASSERT_EQ(collectTicketPayment(store, *t, 1, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    EXPECT_NE(createWalkInTicket(store, *customer), t);

    auto guest = createAnonymousWalkInTicket(store, QStringLiteral("Ali"), QStringLiteral("555"));
    auto other = createAnonymousWalkInTicket(store, QStringLiteral("Ali"), QStringLiteral("555"));
    EXPECT_NE(guest, other);  // every guest gets a ticket of its own
    EXPECT_TRUE(isAnonymousTicket(*guest));
    addServiceToTicket(store, *vet, *exam, *other);
    EXPECT_FALSE(discardEmptyAnonymousWalkInTicket(store, *other));
    EXPECT_FALSE(discardEmptyAnonymousWalkInTicket(store, *createWalkInTicket(store, *customer)));
    const QString guestId = guest->id;
    // A discount does not count as content; the ticket is still empty because it has no lines.
    guest->discountAmount = 5;
    EXPECT_TRUE(discardEmptyAnonymousWalkInTicket(store, *guest));
    EXPECT_TRUE(std::none_of(store.salesTickets.begin(), store.salesTickets.end(),
                             [&](const auto &x) { return x->id == guestId; }));
}

// Lines merge when item, staff member and price agree: 2 and 1 become one line of 3, while another
// staff member or a price of 25 starts a new line.
TEST_F(Tickets, ProductLinesMergeOnlyWhenEverythingMatches) {
    auto t = ticket({});
    ASSERT_EQ(addProductToTicket(store, *food, vet->id, *t, 2, 0, 20), std::nullopt);
    ASSERT_EQ(addProductToTicket(store, *food, vet->id, *t, 1, 0, 20), std::nullopt);
    ASSERT_EQ(t->lines.size(), 1u);
    EXPECT_DOUBLE_EQ(t->lines[0].quantity, 3);
    ASSERT_EQ(addProductToTicket(store, *food, nurse->id, *t, 1, 0, 20), std::nullopt);
    ASSERT_EQ(addProductToTicket(store, *food, vet->id, *t, 1, 0, 25), std::nullopt);
    EXPECT_EQ(t->lines.size(), 3u);
    // Total stock 10: five on the ticket, five more fit and a sixth does not, unless the ticket holds a credit.
    ASSERT_EQ(addProductToTicket(store, *food, vet->id, *t, 5, 0, 20), std::nullopt);
    EXPECT_EQ(addProductToTicket(store, *food, vet->id, *t, 1, 0, 20), QStringLiteral("Mama için yeterli stok yok."));
    // The credit of 1 is added to the stock of 10, so the eleventh item fits.
    EXPECT_EQ(addProductToTicket(store, *food, vet->id, *t, 1, 1, 20), std::nullopt);

    auto surgery = product(*glove, 1, 5);
    surgery.sourceType = QStringLiteral("surgery");
    surgery.sourceId = QStringLiteral("surgery-1");
    auto other = ticket({surgery});
    other->customerId = QStringLiteral("customer-x");
    // Item, price and lack of staff are the same, yet the surgery line has a source and must stay
    // apart.
    ASSERT_EQ(addProductToTicket(store, *glove, std::nullopt, *other, 1, 0, 5), std::nullopt);
    EXPECT_EQ(other->lines.size(), 2u);

    struct Case {
        const char *what;
        double quantity;
        double price;
        const char *refusal;
    };
    // With both figures at 0 the price message must come, which fixes the order of the checks.
    const Case cases[] = {
        {"price 0 before the quantity", 0, 0, "Ürün için sıfırdan büyük bir satış fiyatı girin."},
        {"quantity 0", 0, 5, "Satış miktarı sıfırdan büyük olmalıdır."},
        {"quantity not a number", std::numeric_limits<double>::infinity(), 5,
         "Satış miktarı sıfırdan büyük olmalıdır."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(addProductToTicket(store, *glove, std::nullopt, *other, c.quantity, 0, c.price),
                  QString::fromUtf8(c.refusal))
            << c.what;
    glove->isActive = false;
    EXPECT_EQ(addProductToTicket(store, *glove, std::nullopt, *other, 1, 0, 5),
              QStringLiteral("Pasif stok kartı adisyona eklenemez."));
    glove->isActive = true;
    // Pays 1 of 10, which leaves the ticket open but ends plain additions to it.
    ASSERT_EQ(collectTicketPayment(store, *other, 1, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    EXPECT_EQ(addProductToTicket(store, *glove, std::nullopt, *other, 1, 0, 5),
              QStringLiteral("Finansal işlem başlamış adisyona normal ekrandan ürün eklenemez. Yetkili düzeltme "
                             "ekranını kullanın."));
    EXPECT_FALSE(addServiceToTicket(store, *vet, *exam, *other));
    auto draft = createClosedTicketCorrectionDraft(*other);
    // With the last argument set, the draft takes what the ticket itself refuses.
    EXPECT_TRUE(addServiceToTicket(store, *vet, *exam, draft, true));
    EXPECT_EQ(addProductToTicket(store, *glove, std::nullopt, draft, 1, 0, 5, true), std::nullopt);
    // Set by hand to reach the closed-ticket message, which goes before the one about collected
    // money.
    other->status = TicketStatus::paid;
    EXPECT_EQ(addProductToTicket(store, *glove, std::nullopt, *other, 1, 0, 5),
              QStringLiteral("Kapalı adisyona ürün eklenemez."));
}

TEST_F(Tickets, PermissionAndMissingRecordRefusals) {
    auto t = ticket({product(*food, 1, 20)});
    t->lines[0].referenceId = QStringLiteral("stock-gone");
    EXPECT_EQ(collectTicketPayment(store, *t, 20, QStringLiteral("Nakit"), {}, std::nullopt),
              QStringLiteral("Adisyondaki ürün stok kartı bulunamadı."));
    // A transfer needs an active account. The line still points at a missing stock card, so this
    // message also shows that the account is checked first.
    bank->isActive = false;
    card->isActive = false;
    EXPECT_EQ(collectTicketPayment(store, *t, 20, QStringLiteral("Havale / EFT"), {}, std::nullopt),
              QStringLiteral("Tahsilat hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden "
                             "uygun hesap ekleyin."));
    // May view tickets and nothing else, so both edits are refused and the figures stay as they
    // were.
    accesstest::addUser(store, QStringLiteral("viewer"), roles::staff, {UserPermission::ticketsView});
    accesstest::signIn(store, QStringLiteral("viewer"));
    EXPECT_EQ(updateTicketLinePrice(store, *t, t->lines[0], 1), QStringLiteral("Adisyon düzenleme yetkiniz yok."));
    EXPECT_EQ(applyTicketDiscountBeforeCollection(store, *t, 1), QStringLiteral("Adisyon tahsilat yetkiniz yok."));
    EXPECT_DOUBLE_EQ(t->lines[0].unitPrice, 20);
    EXPECT_DOUBLE_EQ(t->discountAmount, 0);
}
