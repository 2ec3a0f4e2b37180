#include "core/store/period_figures.h"

#include <gtest/gtest.h>

#include "core/export/period_export.h"
#include "core/platform/kept_in_order.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "core/store/app_store_cash.h"
#include "support/test_environment.h"

using namespace reports;

namespace {

// Tax settings of the fixture: 20 % inside the price, exempt, and none given.
const TaxSpec kVat20(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
const TaxSpec kVat20Added(20, TaxPriceMode::exclusive, TaxTreatment::taxable);
const TaxSpec kExempt(0, TaxPriceMode::unspecified, TaxTreatment::exempt);
const TaxSpec kNone{};

LocalDateTime at(int day, int hour = 0, int minute = 0, int month = 3) {
    return LocalDateTime(2026, month, day, hour, minute);
}

TicketLine line(TicketLineType type, double quantity, double price, TaxSpec spec) {
    TicketLine l;
    l.type = type;
    l.quantity = quantity;
    l.unitPrice = price;
    l.taxSpec = spec;
    return l;
}

TicketPayment payment(double amount, const char *method, const LocalDateTime &when) {
    TicketPayment p;
    p.amount = amount;
    p.paymentMethod = QString::fromUtf8(method);
    p.paidAt = when;
    return p;
}

struct PeriodReport : ::testing::Test {
    TestEnvironment env;
    AppStore store;

    std::shared_ptr<SalesTicket> ticket(const char *id, const LocalDateTime &created, std::vector<TicketLine> lines,
                                        std::vector<TicketPayment> payments, double discount = 0,
                                        TicketStatus status = TicketStatus::open, const char *branch = "branch-main") {
        auto t = std::make_shared<SalesTicket>();
        t->id = QString::fromUtf8(id);
        t->branchId = QString::fromUtf8(branch);
        t->customerId = QStringLiteral("cus-loyal");
        t->createdAt = created;
        t->lines = std::move(lines);
        t->payments = std::move(payments);
        t->discountAmount = discount;
        t->status = status;
        store.salesTickets.push_back(t);
        return t;
    }

    std::shared_ptr<CashEntry> cash(CashType type, double amount, const LocalDateTime &date, const char *categoryId,
                                    const char *description = "Manuel", const char *method = "Nakit",
                                    const char *branch = "branch-main") {
        auto e = std::make_shared<CashEntry>();
        e->id = QStringLiteral("cash-%1").arg(store.cashEntries.size() + 1);
        e->type = type;
        e->amount = amount;
        e->date = date;
        e->categoryId = QString::fromUtf8(categoryId);
        e->description = QString::fromUtf8(description);
        e->paymentMethod = QString::fromUtf8(method);
        e->branchId = QString::fromUtf8(branch);
        store.cashEntries.push_back(e);
        return e;
    }

    void purchase(double quantity, double unitCost, TaxSpec spec,
                  SupplierLedgerType type = SupplierLedgerType::purchase) {
        auto e = std::make_shared<SupplierLedgerEntry>();
        e->type = type;
        e->date = at(7, 9);
        e->quantity = quantity;
        e->unitCost = unitCost;
        e->taxSpec = spec;
        store.supplierLedgerEntries.push_back(e);
    }

    template <class T>
    std::shared_ptr<T> add(RecordList<T> &list, const char *id, const char *name) {
        auto record = std::make_shared<T>();
        record->id = QString::fromUtf8(id);
        record->name = QString::fromUtf8(name);
        list.push_back(record);
        return record;
    }

    void appointment(AppointmentStatus status, const LocalDateTime &start, const char *service = "svc-1",
                     const char *staffId = "staff-a", const char *customer = "cus-loyal", double price = 0,
                     const char *branch = "branch-main") {
        auto a = std::make_shared<Appointment>();
        a->id = QStringLiteral("appt-%1").arg(store.appointments.size() + 1);
        a->status = status;
        a->startAt = start;
        a->serviceId = QString::fromUtf8(service);
        a->staffId = QString::fromUtf8(staffId);
        a->customerId = QString::fromUtf8(customer);
        a->price = price;
        a->branchId = QString::fromUtf8(branch);
        store.appointments.push_back(a);
    }

    void SetUp() override {
        store._loadStateJson(std::string(R"({"schemaVersion":24,"sequence":100})"));
        ensureDefaultCashCategories(store);

        // Tickets. t1: service 300 (20 % inside) + 2 × 50 exempt products, 40 off: gross 360; the discount's
        // share of the service is 30, leaving 270 = 225 + 45 tax. Paid 200 the evening before and 100 on the 7th.
        ticket("t1", at(7, 10),
               {line(TicketLineType::service, 1, 300, kVat20), line(TicketLineType::product, 2, 50, kExempt)},
               {payment(200, "Nakit", at(6, 18)), payment(100, "Kredi kartı", at(7, 11))}, 40, TicketStatus::paid);
        // t2: 100 without tax information, paid 120: 20 of credit.
        ticket("t2", at(7, 12), {line(TicketLineType::service, 1, 100, kNone)}, {payment(120, "Nakit", at(7, 12, 30))});
        // t3: 80, paid only on the 8th.
        ticket("t3", at(7, 13), {line(TicketLineType::service, 1, 80, kExempt)}, {payment(80, "Nakit", at(8, 10))});
        // Counted nowhere: a cancelled ticket and another branch's.
        ticket("t4", at(7, 14), {line(TicketLineType::service, 1, 500, kExempt)}, {payment(500, "Nakit", at(7, 14))}, 0,
               TicketStatus::cancelled);
        ticket("t5", at(7, 14), {line(TicketLineType::service, 1, 1000, kExempt)}, {payment(1000, "Nakit", at(7, 14))},
               0, TicketStatus::paid, "branch-2");
        // t6: a direct sale of the 5th.
        ticket("direct-sale-t6", at(5, 10), {line(TicketLineType::product, 1, 60, kExempt)},
               {payment(60, "Nakit", at(5, 10))}, 0, TicketStatus::paid)
            ->origin = TicketOrigin::directSale;

        // Cash book (the clock stands at 7 March 09:05:59).
        cash(CashType::income, 100, at(7, 11), "income_service", "t1 • Ayşe • Hizmet tahsilatı", "Kredi kartı");
        cash(CashType::income, 120, at(7, 12, 30), "income_service");
        auto stockSale =
            cash(CashType::income, 50, at(7, 15), "income_product", "Stok satışı • Şampuan", "Havale / EFT");
        stockSale->category = CashCategory::productIncome;
        auto taxed = cash(CashType::income, 30, at(7, 16), "income_other");
        taxed->taxSpec = kVat20;
        taxed->taxAmount = 5;
        cash(CashType::expense, 70, at(7, 9), "expense_rent");
        cash(CashType::income, 500, at(7, 8), "income_other", "Banka → Kasa")->isInternalTransfer = true;
        cash(CashType::expense, 40, at(8, 9), "expense_other");
        cash(CashType::income, 200, at(6, 18), "income_service");
        cash(CashType::income, 10, at(7), "income_other");    // exactly at the start of the 7th
        cash(CashType::income, 1000, at(8), "income_other");  // exactly at its end
        cash(CashType::income, 999, at(7, 10), "income_other", "Manuel", "Nakit", "branch-2");
        auto retired = addCashCategoryDefinition(store, QStringLiteral("Eski gider"), CashType::expense);
        retired->isActive = false;
        addCashCategoryDefinition(store, QStringLiteral("Boş gider"), CashType::expense)->isActive = false;
        cash(CashType::expense, 15, at(7, 17), "")->categoryId = retired->id;

        // Purchases of the 7th: 10 × 12 plus 20 % = 24 tax; 50 without tax information; none of quantity 0 or
        // payments.
        purchase(10, 12, kVat20Added);
        purchase(1, 50, kNone);
        purchase(0, 99, kVat20Added);
        purchase(5, 99, kVat20Added, SupplierLedgerType::payment);

        // Appointments of the 7th; two staff members share the name "Ayşe".
        add(store.services, "svc-1", "Tıraş");
        add(store.services, "svc-2", "Banyo");
        add(store.staff, "staff-a", "Ayşe");
        add(store.staff, "staff-b", "Ayşe");
        add(store.staff, "staff-c", "Can");
        add(store.customers, "cus-loyal", "Deniz")->group = CustomerGroup::loyal;
        add(store.customers, "cus-vip", "Ece")->group = CustomerGroup::vip;
        appointment(AppointmentStatus::completed, at(7, 10), "svc-1", "staff-a", "cus-loyal", 300);
        appointment(AppointmentStatus::completed, at(7, 11), "svc-2", "staff-b", "cus-vip", 500);
        appointment(AppointmentStatus::completed, at(7, 12), "svc-1", "staff-c", "__vorla_walk_in__", 100);
        appointment(AppointmentStatus::pending, at(7, 13));
        appointment(AppointmentStatus::confirmed, at(7, 13));
        appointment(AppointmentStatus::arrived, at(7, 14));
        appointment(AppointmentStatus::cancelled, at(7, 15));
        appointment(AppointmentStatus::noShow, at(7, 16));
        appointment(AppointmentStatus::completed, at(7, 10), "svc-1", "staff-a", "cus-loyal", 700, "branch-2");

        // Customer relations (every branch): two running memberships (one of an archived customer), one ended.
        auto plan = std::make_shared<MembershipPlan>();
        plan->id = QStringLiteral("plan-1");
        store.membershipPlans.push_back(plan);
        for (const auto &[id, until, archived] :
             {std::tuple{"m-1", at(1, 0, 0, 4), false}, std::tuple{"m-2", at(1, 0, 0, 4), true},
              std::tuple{"m-3", at(6), false}}) {
            auto c = add(store.customers, id, "Üye");
            c->membershipPlanId = plan->id;
            c->membershipValidUntil = until;
            c->isArchived = archived;
        }
        for (const auto &[points, when] : {std::pair{50, at(7, 12)}, std::pair{-20, at(7, 13)}, std::pair{10, at(6)}}) {
            auto t = std::make_shared<LoyaltyTransaction>();
            t->points = points;
            t->createdAt = when;
            store.loyaltyTransactions.push_back(t);
        }
        for (const LocalDateTime &when : {at(7, 8), at(5, 8)}) {
            auto log = std::make_shared<ReminderLog>();
            log->sentAt = when;
            log->branchId = QStringLiteral("branch-2");
            store.reminderLogs.push_back(log);
        }
    }

    PeriodFigures figures(const LocalDateTime &start, const LocalDateTime &end) {
        return periodFigures(store, start, end, LocalDateTime::now());
    }
};

QStringList methodTexts(const std::vector<MethodAmount> &methods) {
    QStringList out;
    for (const MethodAmount &m : methods) out << m.method + QLatin1Char('=') + QString::number(m.amount);
    return out;
}

QStringList performanceTexts(const std::vector<PerformanceEntry> &entries) {
    QStringList out;
    for (const PerformanceEntry &e : entries)
        out << QStringLiteral("%1 ×%2 = %3").arg(e.name).arg(e.count).arg(e.amount);
    return out;
}

QStringList categoryNames(const std::vector<std::shared_ptr<CashCategoryDefinition>> &definitions) {
    QStringList out;
    for (const auto &d : definitions) out << d->name;
    return out;
}

}  // namespace

// The money of three periods: the 7th (most of the fixture), the 8th (a later payment, an entry exactly at
// its start) and the whole of March (the 5th's direct sale and the 6th's payment join).
TEST_F(PeriodReport, MoneyFiguresPerPeriod) {
    struct Case {
        const char *name;
        LocalDateTime start, end;
        // income, expense, service, product, discount, net, collected, receivable, credit, sales VAT, purchase VAT
        double income, expense, service, product, discount, net, collected, receivable, credit, salesVat, purchaseVat;
        int tickets, payments;
        double paymentTotal;
        QStringList methods;
    };
    const Case cases[] = {
        // 7th: income 100 + 120 + 50 + 30 + 10 (the transfer and the entry at the end left out); expense 70 + 15.
        // Service 300 + 100 + 80; product 2 × 50 + the stock sale 50; net 360 + 100 + 80 + 50.
        // Collected: t1 300 (the 6th's 200 counts for its ticket), t2 capped at 100, t3 0, the stock sale 50.
        // Receivable t1 60 + t3 80; credit t2 20. Sales VAT t1 45 + the taxed entry 5; purchases 24.
        // Payments of the 7th: t1 100 by card, t2 120 in cash; the stock sale adds 50 by transfer.
        {"7th",
         at(7),
         at(8),
         310,
         85,
         480,
         150,
         40,
         590,
         450,
         140,
         20,
         50,
         24,
         3,
         2,
         220,
         {"Nakit=120", "Kredi kartı=100", "Havale / EFT=50"}},
        // 8th: the entry at midnight and the 40 expense; only t3's payment, of a ticket of the 7th.
        {"8th", at(8), at(9), 1000, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 80, {"Nakit=80"}},
        // March: income adds the 6th's 200 and the 8th's 1000; t6 (60) joins the tickets and t3 is paid by the
        // month's end, so only t1's 60 is owed. Payments: 200 + 100 + 120 + 80 + 60.
        {"March",
         at(1),
         at(1, 0, 0, 4),
         1510,
         125,
         480,
         210,
         40,
         650,
         590,
         60,
         20,
         50,
         24,
         4,
         5,
         560,
         {"Nakit=460", "Kredi kartı=100", "Havale / EFT=50"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PeriodFigures f = figures(c.start, c.end);
        EXPECT_DOUBLE_EQ(f.income, c.income);
        EXPECT_DOUBLE_EQ(f.expense, c.expense);
        EXPECT_DOUBLE_EQ(f.serviceSales, c.service);
        EXPECT_DOUBLE_EQ(f.productSales, c.product);
        EXPECT_DOUBLE_EQ(f.discount, c.discount);
        EXPECT_DOUBLE_EQ(f.netSales, c.net);
        EXPECT_DOUBLE_EQ(f.collected, c.collected);
        EXPECT_DOUBLE_EQ(f.receivable, c.receivable);
        EXPECT_DOUBLE_EQ(f.collected + f.receivable, f.netSales);
        EXPECT_DOUBLE_EQ(f.customerCredit, c.credit);
        EXPECT_DOUBLE_EQ(f.salesVat, c.salesVat);
        EXPECT_DOUBLE_EQ(f.purchaseVat, c.purchaseVat);
        EXPECT_DOUBLE_EQ(f.vatDifference, c.salesVat - c.purchaseVat);
        EXPECT_EQ(f.ticketCount, c.tickets);
        EXPECT_EQ(f.paymentCount, c.payments);
        EXPECT_DOUBLE_EQ(f.paymentTotal, c.paymentTotal);
        EXPECT_EQ(methodTexts(f.paymentMethods), c.methods);
        // Store cash is all time up to now: 200 (6th) + 10 (midnight) + 500 (transfer at 08:00) − 70 (09:00).
        EXPECT_DOUBLE_EQ(f.storeCash, 640);
    }
}

TEST_F(PeriodReport, CountsCategoriesPerformanceAndRelationsOfTheDay) {
    const PeriodFigures f = figures(at(7), at(8));
    // Tax information missing: t2's line and the stock sale; the 50 purchase.
    EXPECT_EQ(f.unspecifiedSalesCount, 2);
    EXPECT_EQ(f.unspecifiedPurchaseCount, 1);
    // Eight appointments of the branch: three waiting (pending, confirmed, arrived), three completed.
    EXPECT_EQ(f.appointmentTotal, 8);
    EXPECT_EQ(f.waiting, 3);
    EXPECT_EQ(f.completed, 3);
    EXPECT_EQ(f.cancelled, 1);
    EXPECT_EQ(f.noShow, 1);
    EXPECT_EQ(f.completionRate, QStringLiteral("%37,5"));
    // By name: "Tıraş" 300 + 100, "Banyo" 500; the two "Ayşe"s share a row.
    EXPECT_EQ(performanceTexts(f.servicePerformance), QStringList({"Banyo ×1 = 500", "Tıraş ×2 = 400"}));
    EXPECT_EQ(performanceTexts(f.staffPerformance), QStringList({"Ayşe ×2 = 800", "Can ×1 = 100"}));
    // The guest counts as standard.
    EXPECT_EQ(f.groupIncome, (std::array<double, 3>{100, 300, 500}));
    EXPECT_DOUBLE_EQ(f.groupTotal, 900);
    // Categories: the transfer is in none; the inactive category with a movement shows, the empty one does not.
    EXPECT_DOUBLE_EQ(f.categoryTotals.value(QStringLiteral("income_service")), 220);
    EXPECT_DOUBLE_EQ(f.categoryTotals.value(QStringLiteral("income_product")), 50);
    EXPECT_DOUBLE_EQ(f.categoryTotals.value(QStringLiteral("income_other")), 40);
    EXPECT_DOUBLE_EQ(f.categoryTotals.value(QStringLiteral("expense_rent")), 70);
    EXPECT_EQ(categoryNames(f.incomeCategories), QStringList({"Hizmet geliri", "Ürün satışı", "Diğer gelir"}));
    EXPECT_TRUE(categoryNames(f.expenseCategories).contains(QStringLiteral("Eski gider")));
    EXPECT_FALSE(categoryNames(f.expenseCategories).contains(QStringLiteral("Boş gider")));
    // Every branch: the archived member counts, the ended one not; 50 earned and 20 used on the 7th.
    EXPECT_EQ(f.activeMemberships, 2);
    EXPECT_EQ(f.earnedPoints, 50);
    EXPECT_EQ(f.usedPoints, 20);
    EXPECT_EQ(f.reminders, 1);
    // The export rows: the three tickets of the day and its cash entries, the transfer among them.
    EXPECT_EQ(f.ticketCollected, (std::vector<double>{300, 120, 0}));
    EXPECT_EQ(f.cashEntries.size(), 8u);
}

TEST_F(PeriodReport, AnEmptyPeriodIsZeroEverywhere) {
    const PeriodFigures f = figures(at(1, 0, 0, 1), at(2, 0, 0, 1));
    EXPECT_EQ(f.income + f.expense + f.netSales + f.collected + f.receivable + f.salesVat + f.purchaseVat, 0.0);
    EXPECT_EQ(f.appointmentTotal + f.ticketCount + f.paymentCount + f.unspecifiedSalesCount, 0);
    EXPECT_EQ(f.completionRate, QStringLiteral("%0"));
    EXPECT_TRUE(f.paymentMethods.empty());
    EXPECT_TRUE(f.servicePerformance.empty() && f.staffPerformance.empty());
    EXPECT_EQ(f.incomeCategories.size(), 3u);  // every active category, at 0
    EXPECT_DOUBLE_EQ(f.storeCash, 640);
}

TEST_F(PeriodReport, ExportCarriesTheFiguresAndRows) {
    PeriodChoice choice{PeriodMode::day, at(7, 9), std::nullopt};
    const Period period = choice.period();
    const ExportDocumentData doc = periodExportDocument(store, period, choice.mode, figures(period.start, period.end));
    EXPECT_EQ(doc.title, QStringLiteral("Vorla • Günlük rapor"));
    EXPECT_EQ(doc.fileName, QStringLiteral("Vorla_Günlük rapor_07.03.2026_07.03.2026"));
    ASSERT_EQ(doc.summary.size(), 17);
    EXPECT_EQ(doc.summary[0].label, QStringLiteral("Bugün toplam satış"));
    EXPECT_EQ(doc.summary[0].value, money(590));
    EXPECT_EQ(doc.summary[12].label, QStringLiteral("Müşteri alacağı"));
    ASSERT_EQ(doc.sections.size(), 8);
    // t2: collected 120 shown whole, nothing left.
    EXPECT_EQ(doc.sections[0].rows[1], QStringList({formatDateTime(at(7, 12)), QStringLiteral("Deniz"),
                                                    QStringLiteral("Açık"), money(100), money(120), money(0)}));
    EXPECT_EQ(doc.sections[1].rows.size(), 8);
    EXPECT_EQ(doc.sections[7].rows[2], QStringList({QStringLiteral("VIP"), money(500)}));
}

TEST(PeriodChoice, PeriodsStepsAndPickedRanges) {
    struct Case {
        const char *name;
        PeriodChoice choice;
        int step;  // applied before reading the period
        QString title, range;
    };
    const Case cases[] = {
        {"day over the year's end",
         {PeriodMode::day, LocalDateTime(2026, 12, 31, 15), {}},
         1,
         "Günlük rapor",
         "01.01.2027 - 01.01.2027"},
        {"month from the 31st",
         {PeriodMode::month, LocalDateTime(2026, 1, 31), {}},
         1,
         "Aylık rapor",
         "01.02.2026 - 28.02.2026"},
        {"month back over the year",
         {PeriodMode::month, LocalDateTime(2026, 1, 15), {}},
         -1,
         "Aylık rapor",
         "01.12.2025 - 31.12.2025"},
        {"year", {PeriodMode::year, LocalDateTime(2026, 6, 3), {}}, -1, "Yıllık rapor", "01.01.2025 - 31.12.2025"},
        {"ten days back",
         {PeriodMode::custom, LocalDateTime(2026, 3, 1), DateSpan{at(1), at(10)}},
         -1,
         "Dönem raporu",
         "19.02.2026 - 28.02.2026"},
        {"ten days on",
         {PeriodMode::custom, LocalDateTime(2026, 3, 1), DateSpan{at(1), at(10)}},
         1,
         "Dönem raporu",
         "11.03.2026 - 20.03.2026"},
        {"month with a kept range",
         {PeriodMode::month, LocalDateTime(2026, 3, 1), DateSpan{at(1), at(10)}},
         0,
         "Aylık rapor",
         "01.03.2026 - 31.03.2026"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        if (c.step) c.choice.move(c.step);
        const Period p = c.choice.period();
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.rangeText, c.range);
    }

    struct Pick {
        DateSpan picked;
        PeriodMode mode;
        bool keepsRange;
    };
    const Pick picks[] = {
        {{at(1), at(31)}, PeriodMode::month, false},
        {{at(1, 0, 0, 2), at(28, 0, 0, 2)}, PeriodMode::month, false},
        {{at(1, 0, 0, 1), at(31, 0, 0, 12)}, PeriodMode::year, false},
        {{at(9), at(9)}, PeriodMode::day, false},
        {{at(1), at(10)}, PeriodMode::custom, true},
        {{at(2), at(31)}, PeriodMode::custom, true},
    };
    for (const Pick &pick : picks) {
        PeriodChoice choice{PeriodMode::custom, at(20), DateSpan{at(20), at(25)}};
        choice.applyPickedRange(pick.picked);
        EXPECT_EQ(choice.mode, pick.mode) << formatDate(pick.picked.start).toStdString();
        EXPECT_EQ(choice.anchor, pick.picked.start);
        EXPECT_EQ(choice.customRange.has_value(), pick.keepsRange);
    }

    // A kept range survives a change of mode and is what the dialog opens with.
    PeriodChoice choice{PeriodMode::custom, at(1), DateSpan{at(1), at(10)}};
    choice.selectMode(PeriodMode::month);
    EXPECT_EQ(choice.dialogSpan(), (DateSpan{at(1), at(10)}));
    choice.customRange.reset();
    EXPECT_EQ(choice.dialogSpan(), (DateSpan{at(1), at(31)}));
}

TEST(CostFigures, CompletedAppointmentsOfTheMonthInEveryBranch) {
    TestEnvironment env;
    AppStore store;
    struct Row {
        AppointmentStatus status;
        LocalDateTime start;
        bool costed;
        double price, material, labour;
        const char *branch;
    };
    const Row rows[] = {
        {AppointmentStatus::completed, at(28, 23, 59, 2), true, 1000, 100, 100, "branch-main"},  // February
        {AppointmentStatus::completed, at(1), true, 500, 120, 80, "branch-main"},
        {AppointmentStatus::completed, at(15), true, 300, 30, 20, "branch-2"},
        {AppointmentStatus::completed, at(20), false, 250, 0, 0, "branch-main"},  // not paid yet
        {AppointmentStatus::cancelled, at(20), true, 900, 90, 90, "branch-main"},
        {AppointmentStatus::noShow, at(20), true, 900, 90, 90, "branch-main"},
        {AppointmentStatus::completed, at(1, 0, 0, 4), true, 700, 70, 70, "branch-main"},  // April
    };
    for (const Row &row : rows) {
        auto a = std::make_shared<Appointment>();
        a->status = row.status;
        a->startAt = row.start;
        a->costCalculated = row.costed;
        a->price = row.price;
        a->materialCost = row.material;
        a->laborCost = row.labour;
        a->branchId = QString::fromUtf8(row.branch);
        store.appointments.push_back(a);
    }
    const LocalDateTime from = at(1), to = at(1, 0, 0, 4);
    EXPECT_DOUBLE_EQ(materialCostBetween(store, from, to), 120 + 30);
    EXPECT_DOUBLE_EQ(totalCostBetween(store, from, to), 200 + 50);
    // The unpaid one adds its whole price.
    EXPECT_DOUBLE_EQ(grossProfitBetween(store, from, to), 300 + 250 + 250);
}

TEST(KeptInOrder, ALongListCutIntoPiecesKeepsTheListsOrder) {
    // Long enough for every worker to take a piece, and cut at no round number.
    std::vector<std::shared_ptr<CashEntry>> list;
    for (int i = 0; i < 70001; ++i) {
        auto entry = std::make_shared<CashEntry>();
        entry->amount = i;
        list.push_back(entry);
    }
    for (const int every : {1, 3, 70001}) {
        const auto kept =
            platform::keptInOrder(list, [every](const CashEntry &e) { return int(e.amount) % every == 0; });
        ASSERT_EQ(kept.size(), std::size_t((70000 / every) + 1)) << every;
        for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], list[i * std::size_t(every)]) << every;
    }
    EXPECT_TRUE(platform::keptInOrder(std::vector<std::shared_ptr<CashEntry>>{}, [](const CashEntry &) {
                    return true;
                }).empty());
}
