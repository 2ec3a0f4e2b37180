/*
 * Checks the steps that bring stored records up to date, first one by one on hand-built records,
 * then together through _loadStateJson on a whole old document. The steps change the store in
 * place. Those tied to a schema version take it as an argument and leave the store alone from
 * their limit on, which is why versions on both sides of each limit appear; the surgery ticket
 * repair takes none. The tests keep shared pointers to records they put in the store, so a change
 * made by a step is visible through them. Expected times equal to now() need a clock that stands
 * still.
 */
#include "core/persistence/migrations.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/persistence/state_lists.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "support/test_environment.h"

namespace {

const QString kMain = QStringLiteral("branch-main");

// The id is made from the price (200 gives line-200), so a test can tell which line moved. Two
// lines of the same price would share an id.
TicketLine line(double price, std::optional<QString> appointmentId = std::nullopt) {
    TicketLine l;
    l.id = QStringLiteral("line-%1").arg(price);
    l.unitPrice = price;
    l.appointmentId = std::move(appointmentId);
    return l;
}

TicketPayment payment(double amount, const LocalDateTime &paidAt) {
    TicketPayment p;
    p.id = QStringLiteral("pay-%1").arg(amount);
    p.amount = amount;
    p.paidAt = paidAt;
    return p;
}

// createdAt matters to the visit split, which weighs the booking time against the payments; the
// branch tests leave it at its default.
std::shared_ptr<Appointment> appointment(const QString &id, const QString &customerId, const QString &branchId,
                                         const LocalDateTime &startAt, const LocalDateTime &createdAt = {}) {
    auto a = std::make_shared<Appointment>();
    a->id = id;
    a->customerId = customerId;
    a->branchId = branchId;
    a->startAt = startAt;
    a->createdAt = createdAt;
    return a;
}

std::shared_ptr<SalesTicket> ticket(const QString &id, const QString &customerId, const QString &branchId) {
    auto t = std::make_shared<SalesTicket>();
    t->id = id;
    t->customerId = customerId;
    t->branchId = branchId;
    return t;
}

QStringList ids(const auto &list) {
    QStringList out;
    for (const auto &record : list) out.append(record->id);
    return out;
}

class Migrations : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;
};

// ---- Surgery ticket creation times (every read)

// The ticket of an older version: stamped with the surgery's time when the surgery was saved the next day.
TEST_F(Migrations, SurgeryTicketTakesItsChangeTimeOnlyWhenStampedWithTheSurgeryOnAnotherDay) {
    const LocalDateTime performed(2026, 3, 2, 10);
    // change turns the base case built in the loop into the case named; repaired says whether the
    // ticket's creation time should become its change time.
    struct Case {
        const char *name;
        std::function<void(VeterinarySurgeryRecord &, SalesTicket &)> change;
        bool repaired;
    };
    const std::vector<Case> cases{
        {"created 0.4 s after, changed next day", [](auto &, auto &) {}, true},
        {"changed the same day", [](auto &, SalesTicket &t) { t.updatedAt = LocalDateTime(2026, 3, 2, 18); }, false},
        {"created 2 s off", [](auto &, SalesTicket &t) { t.createdAt = LocalDateTime(2026, 3, 2, 10, 0, 2); }, false},
        {"exactly 1 s before", [](auto &, SalesTicket &t) { t.createdAt = LocalDateTime(2026, 3, 2, 9, 59, 59); },
         true},
        {"just over 1 s after", [](auto &, SalesTicket &t) { t.createdAt = LocalDateTime(2026, 3, 2, 10, 0, 1, 0, 1); },
         false},
        {"no performedAt: scheduledAt counts",
         [](VeterinarySurgeryRecord &s, auto &) {
             s.performedAt.reset();
             s.scheduledAt = LocalDateTime(2026, 3, 2, 10);
         },
         true},
        {"surgery id with blanks", [](VeterinarySurgeryRecord &s, auto &) { s.id = QStringLiteral("  surg-1 "); },
         true},
        {"blank surgery id",
         [](VeterinarySurgeryRecord &s, SalesTicket &t) {
             // A blank id trims to nothing, and nothing plus a colon would match the source
             // ":item". The ticket must still stay as it is.
             s.id = QStringLiteral("  ");
             t.lines[1].sourceId = QStringLiteral(":item");
         },
         false},
        {"line of another surgery sharing the prefix",
         [](auto &, SalesTicket &t) { t.lines[1].sourceId = QStringLiteral("surg-10:item"); }, false},
        {"line of another source",
         [](auto &, SalesTicket &t) { t.lines[1].sourceType = QStringLiteral("veterinaryPrescription"); }, false},
        {"other customer", [](auto &, SalesTicket &t) { t.customerId = QStringLiteral("c2"); }, false},
        {"other branch", [](auto &, SalesTicket &t) { t.branchId = QStringLiteral("b2"); }, false},
        {"other business", [](auto &, SalesTicket &t) { t.businessId = QStringLiteral("other"); }, false},
        {"changed before created",
         [](auto &, SalesTicket &t) {
             // The two times fall on different days here too, but the change lies before the
             // creation; taking it would move the ticket back in time.
             t.createdAt = LocalDateTime(2026, 3, 2, 10);
             t.updatedAt = LocalDateTime(2026, 3, 1, 10);
         },
         false},
        // Made when the surgery, performed then, was saved: its time is its own, though paid days later.
        {"made with its surgery's save, paid later",
         [](VeterinarySurgeryRecord &s, SalesTicket &t) {
             // The save at 10:00:00.300 is 0.1 s from the ticket's 10:00:00.400, close enough for
             // the ticket to have been made by that save.
             s.createdAt = s.updatedAt = LocalDateTime(2026, 3, 2, 10, 0, 0, 300);
             t.updatedAt = LocalDateTime(2026, 4, 5, 11, 20);
         },
         false},
        {"made at a later save of its surgery",
         [](VeterinarySurgeryRecord &s, auto &) {
             // The surgery was created days earlier; only its last change is near the ticket, 0.5
             // s before it. That alone is enough to keep the ticket's own time.
             s.createdAt = LocalDateTime(2026, 2, 27, 9);
             s.updatedAt = LocalDateTime(2026, 3, 2, 9, 59, 59, 900);
         },
         false},
        {"surgery saved 2 s after the stamp",
         [](VeterinarySurgeryRecord &s, auto &) {
             // 2.1 s after the ticket's 10:00:00.400 is too far for the same save, so the time
             // counts as copied from the surgery and is repaired.
             s.createdAt = s.updatedAt = LocalDateTime(2026, 3, 2, 10, 0, 2, 500);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A surgery left from an earlier case could match this case's ticket and hide a wrong
        // result.
        store.veterinarySurgeryRecords.clear();
        store.salesTickets.clear();
        auto surgery = std::make_shared<VeterinarySurgeryRecord>();
        surgery->id = QStringLiteral("surg-1");
        surgery->customerId = QStringLiteral("c1");
        surgery->branchId = kMain;
        surgery->scheduledAt = LocalDateTime(2026, 3, 1, 8);
        surgery->performedAt = performed;
        // The base case: performed on 2 March at 10:00, ticket stamped 0.4 s later, both saved on
        // 3 March at 12:30. A stamp that close to the surgery, far from its save and with the
        // change on a later day, is taken as copied from the surgery.
        surgery->createdAt = surgery->updatedAt = LocalDateTime(2026, 3, 3, 12, 30);
        auto t = ticket(QStringLiteral("t1"), QStringLiteral("c1"), kMain);
        t->createdAt = LocalDateTime(2026, 3, 2, 10, 0, 0, 400);
        t->updatedAt = LocalDateTime(2026, 3, 3, 12, 30);
        TicketLine used = line(50);
        used.sourceType = QStringLiteral("veterinarySurgeryUsedItem");
        // The source id is the surgery's id, a colon and the item. The colon is part of the match:
        // without it surg-1 would also claim a line of surg-10.
        used.sourceId = QStringLiteral("surg-1:item-1");
        // One line from the surgery among others is enough to tie the ticket to it. The cases
        // above edit it as lines[1], so the order matters.
        t->lines = {line(20), used};
        c.change(*surgery, *t);
        const LocalDateTime createdBefore = t->createdAt;
        store.veterinarySurgeryRecords.push_back(surgery);
        store.salesTickets.push_back(t);

        repairSurgeryTicketCreatedDates(store);
        EXPECT_EQ(t->createdAt, c.repaired ? t->updatedAt : createdBefore);
        // Once is all: the next read changes nothing.
        const LocalDateTime afterFirst = t->createdAt;
        // After a repair the creation and change times are equal, so they no longer fall on
        // different days and the condition fails.
        repairSurgeryTicketCreatedDates(store);
        EXPECT_EQ(t->createdAt, afterFirst);
    }
}

// ---- Later visits on partly paid tickets (below 14)

class MixedVisits : public Migrations {
protected:
    // A visit on 1 March paid the same day, and a later visit on 5 March booked onto the same ticket.
    void SetUp() override {
        // Assigned, not appended: a test calls SetUp again for each case and must get the same two
        // visits and one ticket.
        store.appointments = {
            appointment(QStringLiteral("a1"), QStringLiteral("c1"), kMain, LocalDateTime(2026, 3, 1, 10),
                        LocalDateTime(2026, 2, 20)),
            appointment(QStringLiteral("a2"), QStringLiteral("c1"), QStringLiteral("b2"),
                        LocalDateTime(2026, 3, 5, 14, 30), LocalDateTime(2026, 2, 21)),
        };
        store.appointments[1]->createdByUserId = QStringLiteral("user-7");
        old = ticket(QStringLiteral("t1"), QStringLiteral("c1"), kMain);
        old->businessId = QStringLiteral("biz-x");
        old->createdAt = old->updatedAt = LocalDateTime(2026, 3, 1, 10);
        // 300 for the first visit and 200 for the second, with 300 paid. Taking the second away
        // leaves exactly what was paid.
        old->lines = {line(300, QStringLiteral("a1")), line(200, QStringLiteral("a2"))};
        old->payments = {payment(300, LocalDateTime(2026, 3, 1, 11))};
        store.salesTickets = {old};
    }
    std::shared_ptr<SalesTicket> old;
};

TEST_F(MixedVisits, LaterVisitMovesOnlyWhenWhatStaysCoversThePayments) {
    struct Case {
        std::int64_t version;
        double paid;
        double discount;
        TicketStatus status;
        bool moves;
    };
    // The 5 March line is worth 200, so 500 - 200 = 300 would stay. It moves while that, less the
    // discount, covers the payments with less than a cent missing: 300.005 passes, 300.01 does
    // not. A ticket already paid, or a document from version 14 on, is left alone.
    const Case cases[] = {
        {13, 300, 0, TicketStatus::open, true},     {1, 300, 0, TicketStatus::open, true},
        {13, 450, 0, TicketStatus::open, false},     // only 300 would stay behind
        {13, 300, 50, TicketStatus::open, false},    // the discount lowers what stays to 250
        {13, 300.005, 0, TicketStatus::open, true},  // within a cent
        {13, 300.01, 0, TicketStatus::open, false}, {13, 300, 0, TicketStatus::paid, false},
        {14, 300, 0, TicketStatus::open, false},    {24, 300, 0, TicketStatus::open, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " paid " << c.paid << " discount " << c.discount);
        SetUp();
        old->payments[0].amount = c.paid;
        old->discountAmount = c.discount;
        old->status = c.status;
        repairMixedPartialTicketVisits(store, c.version);
        ASSERT_EQ(store.salesTickets.size(), c.moves ? 2u : 1u);
        EXPECT_EQ(old->lines.size(), c.moves ? 1u : 2u);
        EXPECT_EQ(old->updatedAt, c.moves ? LocalDateTime::now() : LocalDateTime(2026, 3, 1, 10));
    }
}

TEST_F(MixedVisits, NewTicketIsTheLaterVisitOfItsOwn) {
    repairMixedPartialTicketVisits(store, 13);
    ASSERT_EQ(store.salesTickets.size(), 2u);
    EXPECT_EQ(store.salesTickets[0], old);
    ASSERT_EQ(old->lines.size(), 1u);
    EXPECT_EQ(old->lines[0].appointmentId, QStringLiteral("a1"));
    EXPECT_EQ(old->payments.size(), 1u);

    const SalesTicket &visit = *store.salesTickets[1];
    // Can be written out only because ids are repeatable under test: the long number is the fixed
    // clock, 2026-03-07T09:05:59.123456, in microseconds since 1970.
    EXPECT_EQ(visit.id, QStringLiteral("ticket-1772874359123456-100-abcde"));
    EXPECT_EQ(visit.businessId, QStringLiteral("biz-x"));
    EXPECT_EQ(visit.customerId, QStringLiteral("c1"));
    // The branch comes from the moved appointment a2; the old ticket belongs to branch-main. The
    // business, in contrast, is the old ticket's.
    EXPECT_EQ(visit.branchId, QStringLiteral("b2"));
    EXPECT_EQ(visit.appointmentId, QStringLiteral("a2"));
    EXPECT_EQ(visit.origin, TicketOrigin::ticket);
    EXPECT_EQ(visit.status, TicketStatus::open);
    EXPECT_EQ(visit.paymentMethod, QStringLiteral("Nakit"));
    EXPECT_EQ(visit.discountAmount, 0.0);
    EXPECT_EQ(visit.notes, QStringLiteral("Önceki kısmi tahsilatlı adisyondan yeni ziyaret olarak ayrıldı."));
    // The visit's start, not the time of the migration, so the ticket falls on the day of the
    // visit.
    EXPECT_EQ(visit.createdAt, LocalDateTime(2026, 3, 5, 14, 30));
    EXPECT_EQ(visit.updatedAt, LocalDateTime(2026, 3, 5, 14, 30));
    EXPECT_EQ(visit.createdByUserId, QStringLiteral("user-7"));
    EXPECT_FALSE(visit.stockApplied);
    EXPECT_TRUE(visit.payments.empty());
    EXPECT_TRUE(visit.refunds.empty());
    EXPECT_FALSE(visit.closedAt.has_value());
    ASSERT_EQ(visit.lines.size(), 1u);
    EXPECT_EQ(visit.lines[0].id, QStringLiteral("line-200"));
}

TEST_F(MixedVisits, LinesGroupByVisitDayAndEachGroupSeesWhatTheEarlierLeft) {
    // A visit booked after the payment counts as later even on the same day; an unknown appointment stays.
    store.appointments.push_back(appointment(QStringLiteral("a3"), QStringLiteral("c1"), kMain,
                                             LocalDateTime(2026, 3, 1, 16), LocalDateTime(2026, 3, 1, 12)));
    // a4 starts earlier on 5 March than a2 and lies in another branch, yet both go to the same new
    // ticket: the visit's day groups them, not its hour or branch.
    store.appointments.push_back(appointment(QStringLiteral("a4"), QStringLiteral("c1"), kMain,
                                             LocalDateTime(2026, 3, 5, 9), LocalDateTime(2026, 2, 1)));
    old->lines = {line(100, QStringLiteral("a1")), line(150, QStringLiteral("a2")), line(50, QStringLiteral("a3")),
                  line(25, QStringLiteral("a4")), line(10, QStringLiteral("missing"))};
    old->payments = {payment(100, LocalDateTime(2026, 3, 2)), payment(60, LocalDateTime(2026, 3, 1, 11))};
    // Gross 335, paid 160. The 5 March group (a2, a4: 175) leaves 160: moves. The 1 March group (a3: 50)
    // would then leave 110, less than paid: stays.
    repairMixedPartialTicketVisits(store, 13);
    // The order of the groups decides the outcome. Were 1 March first, 335 - 50 = 285 would cover
    // the 160 and a3 would move; then 285 - 175 = 110 would hold the 5 March lines back.
    ASSERT_EQ(store.salesTickets.size(), 2u);
    QStringList kept;
    for (const TicketLine &l : old->lines) kept.append(*l.appointmentId);
    EXPECT_EQ(kept, (QStringList{"a1", "a3", "missing"}));
    const SalesTicket &visit = *store.salesTickets[1];
    ASSERT_EQ(visit.lines.size(), 2u);
    EXPECT_EQ(visit.lines[0].appointmentId, QStringLiteral("a2"));
    EXPECT_EQ(visit.lines[1].appointmentId, QStringLiteral("a4"));
    // a2, the first of the moved lines, stands for the whole group, so the ticket gets its time of
    // 14:30 although a4 starts at 09:00.
    EXPECT_EQ(visit.appointmentId, QStringLiteral("a2"));
    EXPECT_EQ(visit.createdAt, LocalDateTime(2026, 3, 5, 14, 30));
}

// ---- Cash category ids (below 16)

TEST_F(Migrations, CashCategoryIdsFollowSupplierKeywordsThenLegacyCategory) {
    // One name has blanks around it and must match once trimmed. The other is only blanks: trimmed
    // to nothing it would be the start of every description, so it must be passed over.
    for (const char *name : {"  Vet Depo  ", "   "}) {
        auto supplier = std::make_shared<SupplierAccount>();
        supplier->name = QString::fromUtf8(name);
        store.suppliers.push_back(supplier);
    }
    struct Case {
        const char *description;
        CashType type;
        CashCategory category;
        const char *expected;
    };
    // For an expense, a keyword or supplier name in the description beats the stored category,
    // which decides only when none is found. Letter case is ignored, the Turkish İ included. A
    // supplier name counts only at the start, so "vet depo mama" matches and "Ödeme Vet Depo" does
    // not. With rent and cleaning both named, rent wins. Income skips the keywords and follows its
    // category.
    const Case cases[] = {
        {"ELEKTRİK faturası", CashType::expense, CashCategory::otherExpense, "expense_utilities"},
        {"Mart toptancı ödemesi", CashType::expense, CashCategory::otherExpense, "expense_supplier_purchase"},
        {"Tedarikçi", CashType::expense, CashCategory::shopExpense, "expense_supplier_purchase"},
        {"vet depo mama", CashType::expense, CashCategory::otherExpense, "expense_supplier_purchase"},
        {"Ödeme Vet Depo", CashType::expense, CashCategory::otherExpense, "expense_other"},
        {"kira ve temizlik", CashType::expense, CashCategory::otherExpense, "expense_rent"},
        {"Temizlik ve çay", CashType::expense, CashCategory::otherExpense, "expense_cleaning"},
        {"Google Ads kampanyası", CashType::expense, CashCategory::otherExpense, "expense_marketing"},
        {"Cihaz tamiri", CashType::expense, CashCategory::otherExpense, "expense_maintenance"},
        {"Stopaj", CashType::expense, CashCategory::otherExpense, "expense_tax"},
        {"Personel avansı", CashType::expense, CashCategory::otherExpense, "expense_staff"},
        {"Ofis malzemesi", CashType::expense, CashCategory::shopExpense, "expense_business"},
        {"Ofis malzemesi", CashType::expense, CashCategory::staffExpense, "expense_staff"},
        {"Elektrik", CashType::income, CashCategory::productIncome, "income_product"},
        {"toptancı iadesi", CashType::income, CashCategory::serviceIncome, "income_service"},
        {"", CashType::income, CashCategory::otherIncome, "income_other"},
    };
    // 15 is the last version migrated and 16 the first left alone.
    for (std::int64_t version : {1, 15, 16, 24}) {
        store.cashEntries.clear();
        for (const Case &c : cases) {
            auto entry = std::make_shared<CashEntry>();
            entry->description = QString::fromUtf8(c.description);
            entry->type = c.type;
            entry->category = c.category;
            // Shows whether the entry was touched, and that below 16 an id already there is
            // replaced too.
            entry->categoryId = QStringLiteral("kept");
            store.cashEntries.push_back(entry);
        }
        migrateCashCategoryIds(store, version);
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(store.cashEntries[i]->categoryId,
                      version < 16 ? QString::fromLatin1(cases[i].expected) : QStringLiteral("kept"))
                << "version " << version << ": " << cases[i].description;
    }
}

// ---- Permission additions (below 5, 15, 12)

TEST_F(Migrations, PermissionsAddedByVersionAndRole) {
    using P = UserPermission;
    struct Case {
        const char *role;
        std::int64_t version;
        UserPermissionSet before;
        UserPermissionSet after;
    };
    // Version 4 is below all three limits, so a manager gains the supplier, closed-ticket and
    // all-staff permissions at once; 11 is below 12 and 15, and 14 below 15 only. The all-staff
    // one depends on what the user already holds: customersView does not bring it, and the role
    // Personel does not get it even with appointmentsView.
    const std::vector<Case> cases{
        {"Yönetici",
         4,
         {P::appointmentsView},
         {P::appointmentsView, P::suppliersView, P::suppliersManage, P::ticketsClosedEdit, P::ticketsClosedDelete,
          P::appointmentsAllStaff}},
        {"İşletme sahibi", 4, {}, {P::suppliersView, P::suppliersManage}},
        {"İşletme sahibi", 5, {}, {}},
        {"Resepsiyon", 4, {P::suppliersView}, {P::suppliersView}},
        {"Resepsiyon", 4, {}, {P::suppliersView}},
        {"Personel", 4, {}, {}},
        {"yönetici", 4, {}, {}},  // roles compare exactly
        {"Yönetici", 14, {}, {P::ticketsClosedEdit, P::ticketsClosedDelete}},
        {"Yönetici", 15, {}, {}},
        {"Resepsiyon", 14, {}, {}},
        // All staff's appointments: granted through appointmentsView or a stronger permission.
        {"Resepsiyon", 11, {P::appointmentsManage}, {P::appointmentsManage, P::appointmentsAllStaff}},
        {"Muhasebe", 11, {P::appointmentsCompletedEdit}, {P::appointmentsCompletedEdit, P::appointmentsAllStaff}},
        {"Resepsiyon", 11, {P::customersView}, {P::customersView}},
        {"Personel", 11, {P::appointmentsView}, {P::appointmentsView}},
        {"Resepsiyon", 12, {P::appointmentsView}, {P::appointmentsView}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << " at version " << c.version);
        auto user = std::make_shared<AppUser>();
        user->role = QString::fromUtf8(c.role);
        user->permissions = c.before;
        store.users = {user};
        addLegacyUserPermissions(store, c.version);
        EXPECT_EQ(user->permissions, c.after);
    }
}

// ---- Customers bound to one branch (below 23)

class CustomerBranches : public Migrations {
protected:
    void SetUp() override {
        // Only these three exist. The branch "gone" used below is not among them, so its
        // appointment must not create a copy.
        for (const char *id : {"branch-main", "b2", "b3"}) {
            auto branch = std::make_shared<BusinessBranch>();
            branch->id = QString::fromLatin1(id);
            store.branches.push_back(branch);
        }
        store.customers = {customer("c1"), customer("c2"), customer("c3"), customer("c4")};
        auto &c1 = *store.customers[0];
        // c1 carries a balance and a membership, which must stay with one record, and tags, a
        // linked profile and dates, which a copy takes over.
        c1.loyaltyPoints = 240;
        c1.membershipName = QStringLiteral("VIP Bakım");
        c1.membershipPlanId = QStringLiteral("membership-vip");
        c1.membershipStartedAt = LocalDateTime(2026, 1, 1);
        c1.membershipValidUntil = LocalDateTime(2027, 1, 1);
        c1.tags = {QStringLiteral("VIP")};
        CustomerLinkedProfile pet;
        pet.id = QStringLiteral("pet-1");
        pet.profileType = QStringLiteral("pet");
        c1.linkedProfiles = {pet};
        c1.createdAt = LocalDateTime(2025, 5, 1);
        c1.updatedAt = LocalDateTime(2025, 6, 1);

        const LocalDateTime day(2026, 3, 1);
        // The branches a customer is bound to come from these records: c1 is seen in all three, c2
        // in b2 alone, c3 only in an unknown one, c4 in b3 and b2. c4 has its b3 record among the
        // appointments and its b2 record among the tickets, so taking the first branch met there
        // would give b3.
        store.appointments = {
            appointment(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("b3"), day),
            appointment(QStringLiteral("a2"), QStringLiteral("c1"), kMain, day),
            appointment(QStringLiteral("a3"), QStringLiteral("c2"), QStringLiteral("b2"), day),
            appointment(QStringLiteral("a4"), QStringLiteral("c3"), QStringLiteral("gone"), day),
            appointment(QStringLiteral("a5"), QStringLiteral("c4"), QStringLiteral("b3"), day),
        };
        store.salesTickets = {
            ticket(QStringLiteral("t1"), QStringLiteral("c1"), QStringLiteral("b2")),
            ticket(QStringLiteral("t2"), QStringLiteral("c1"), kMain),
            ticket(QStringLiteral("t3"), QStringLiteral("c4"), QStringLiteral("b2")),
        };
    }
    // No branch is set, so the customer starts on the default one, which
    // NothingChangesFromVersion23 expects to be branch-main.
    static std::shared_ptr<Customer> customer(const char *id) {
        auto c = std::make_shared<Customer>();
        c->id = QString::fromLatin1(id);
        c->name = QStringLiteral("Müşteri ") + c->id;
        c->loyaltyPoints = 10;
        return c;
    }
    QString customerOf(const auto &list, const char *id) {
        for (const auto &record : list)
            if (record->id == QLatin1String(id)) return record->customerId;
        return QStringLiteral("?");
    }
};

TEST_F(CustomerBranches, CustomerServedInSeveralBranchesGetsACopyPerOtherBranch) {
    // 22 is the last version still split. The step is handed a way to walk the clinical records
    // instead of a list: it calls the lambda with its own f, whose type the caller need not know.
    bindCustomersToBranches(store, 22, [this](const auto &f) { forEachClinicalRecord(store, f); });
    // Copies follow the originals, grouped by customer, with b2 before b3 although a1 in b3 is the
    // first appointment. The id is the customer's, then __branch__, then the branch.
    EXPECT_EQ(ids(store.customers),
              (QStringList{"c1", "c2", "c3", "c4", "c1__branch__b2", "c1__branch__b3", "c4__branch__b3"}));
    QStringList branches;
    for (const auto &c : store.customers) branches.append(c->branchId);
    // c2 moves to its one branch; c3's only branch is unknown; c4 has no main branch, so the first in order.
    EXPECT_EQ(branches, (QStringList{"branch-main", "b2", "branch-main", "b2", "b2", "b3", "b3"}));

    const Customer &c1 = *store.customers[0];
    EXPECT_EQ(c1.loyaltyPoints, 240);
    EXPECT_EQ(c1.membershipPlanId, QStringLiteral("membership-vip"));
    const Customer &copy = *store.customers[5];
    EXPECT_EQ(copy.name, c1.name);
    EXPECT_EQ(copy.tags, c1.tags);
    ASSERT_EQ(copy.linkedProfiles.size(), 1u);
    EXPECT_EQ(copy.linkedProfiles[0].id, QStringLiteral("pet-1"));
    EXPECT_EQ(copy.createdAt, c1.createdAt);
    EXPECT_EQ(copy.updatedAt, c1.updatedAt);
    // Carrying the 240 points over would let them be spent once per branch, and the same goes for
    // the membership.
    EXPECT_EQ(copy.loyaltyPoints, 0);
    EXPECT_TRUE(copy.membershipName.isEmpty());
    EXPECT_FALSE(copy.membershipPlanId || copy.membershipStartedAt || copy.membershipValidUntil);

    // Each record goes to the customer of its own branch; those already in the customer's branch,
    // or in an unknown one, keep their customer.
    EXPECT_EQ(customerOf(store.appointments, "a1"), QStringLiteral("c1__branch__b3"));
    EXPECT_EQ(customerOf(store.appointments, "a2"), QStringLiteral("c1"));
    EXPECT_EQ(customerOf(store.appointments, "a3"), QStringLiteral("c2"));
    EXPECT_EQ(customerOf(store.appointments, "a4"), QStringLiteral("c3"));
    EXPECT_EQ(customerOf(store.appointments, "a5"), QStringLiteral("c4__branch__b3"));
    EXPECT_EQ(customerOf(store.salesTickets, "t1"), QStringLiteral("c1__branch__b2"));
    EXPECT_EQ(customerOf(store.salesTickets, "t2"), QStringLiteral("c1"));
    EXPECT_EQ(customerOf(store.salesTickets, "t3"), QStringLiteral("c4"));
}

TEST_F(CustomerBranches, LoyaltyAndRemindersFollowTheirAppointmentsBranch) {
    auto loyalty = [](const char *customerId, std::optional<QString> appointmentId) {
        auto t = std::make_shared<LoyaltyTransaction>();
        t->customerId = QString::fromLatin1(customerId);
        t->appointmentId = std::move(appointmentId);
        return t;
    };
    // The step finds the branch through the appointment: a1 lies in b3 and moves its entry, a2
    // lies in branch-main. Without an appointment, or with one that is not in the store, the entry
    // stays with the original.
    store.loyaltyTransactions = {loyalty("c1", QStringLiteral("a1")), loyalty("c1", QStringLiteral("a2")),
                                 loyalty("c1", std::nullopt),         loyalty("c1", QStringLiteral("missing")),
                                 loyalty("c2", QStringLiteral("a3")), loyalty("c2", QStringLiteral("a1"))};
    auto reminder = [](const char *customerId, const char *appointmentId) {
        auto r = std::make_shared<ReminderLog>();
        r->customerId = QString::fromLatin1(customerId);
        r->appointmentId = QString::fromLatin1(appointmentId);
        return r;
    };
    store.reminderLogs = {reminder("c1", "a1"), reminder("c1", ""), reminder("c4", "a5")};
    bindCustomersToBranches(store, 22, [this](const auto &f) { forEachClinicalRecord(store, f); });

    QStringList loyaltyCustomers;
    for (const auto &t : store.loyaltyTransactions) loyaltyCustomers.append(t->customerId);
    // c2 was not split, so its entries stay even when they name another customer's appointment.
    EXPECT_EQ(loyaltyCustomers, (QStringList{"c1__branch__b3", "c1", "c1", "c1", "c2", "c2"}));
    QStringList reminderCustomers;
    for (const auto &r : store.reminderLogs) reminderCustomers.append(r->customerId);
    EXPECT_EQ(reminderCustomers, (QStringList{"c1__branch__b3", "c1", "c4__branch__b3"}));
}

TEST_F(CustomerBranches, ExistingCopyIsReusedNotDuplicated) {
    // A copy's id depends only on the customer and the branch, so one made before is found under
    // the same id. Its different name shows that it is not overwritten.
    auto existing = customer("c1__branch__b3");
    existing->name = QStringLiteral("Önceki kopya");
    store.customers.push_back(existing);
    bindCustomersToBranches(store, 22, [this](const auto &f) { forEachClinicalRecord(store, f); });
    EXPECT_EQ(store.customers.size(), 7u);  // c1's b2 copy and c4's b3 copy only
    EXPECT_EQ(std::count_if(store.customers.begin(), store.customers.end(),
                            [](const auto &c) { return c->id == QLatin1String("c1__branch__b3"); }),
              1);
    EXPECT_EQ(existing->name, QStringLiteral("Önceki kopya"));
    EXPECT_EQ(customerOf(store.appointments, "a1"), QStringLiteral("c1__branch__b3"));
}

TEST_F(CustomerBranches, NothingChangesFromVersion23) {
    // 23 is the first version left alone: a1 stays with c1 although it lies in b3.
    for (std::int64_t version : {23, 24}) {
        bindCustomersToBranches(store, version, [this](const auto &f) { forEachClinicalRecord(store, f); });
        EXPECT_EQ(ids(store.customers), (QStringList{"c1", "c2", "c3", "c4"}));
        for (const auto &c : store.customers) EXPECT_EQ(c->branchId, kMain);
        EXPECT_EQ(customerOf(store.appointments, "a1"), QStringLiteral("c1"));
    }
}

// ---- The whole read of an old document

// One customer seen in two branches, a later visit on a partly paid ticket, an expense without a category
// id and users from before the supplier and all-staff permissions.
constexpr const char *kOldDocument = R"({__VERSION__"sequence":400,
  "branches":[{"id":"branch-main","name":"Merkez"},{"id":"b2","name":"Şube"}],
  "customers":[{"id":"c1","name":"Ayşe","loyaltyPoints":50}],
  "appointments":[
    {"id":"a1","customerId":"c1","branchId":"branch-main","startAt":"2026-03-01T10:00:00.000","createdAt":"2026-02-20T09:00:00.000"},
    {"id":"a2","customerId":"c1","branchId":"b2","startAt":"2026-03-05T10:00:00.000","createdAt":"2026-02-20T09:00:00.000"}],
  "cashEntries":[{"id":"e1","type":"expense","description":"Kira Mart","categoryId":"expense_other"}],
  "users":[
    {"id":"u1","role":"Yönetici","passwordHash":"h","passwordSalt":"s","permissions":["appointmentsView"]},
    {"id":"u2","role":"Resepsiyon","passwordHash":"h","passwordSalt":"s","permissions":["appointmentsView"]}],
  "salesTickets":[{"id":"t1","customerId":"c1","branchId":"branch-main","status":"open",
    "createdAt":"2026-03-01T10:00:00.000",
    "lines":[{"id":"l1","unitPrice":300,"appointmentId":"a1"},{"id":"l2","unitPrice":200,"appointmentId":"a2"}],
    "payments":[{"id":"p1","amount":300,"paidAt":"2026-03-01T11:00:00.000"}]}]
})";

std::string oldDocument(const char *version) {
    std::string doc = kOldDocument;
    // The version text brings its own comma, so an empty one leaves a document without the key. 11
    // is the length of the placeholder; if it were missing, find would return npos and replace
    // would throw std::out_of_range.
    doc.replace(doc.find("__VERSION__"), 11, version);
    return doc;
}

bool has(const AppUser &user, UserPermission p) { return user.permissions.contains(p); }

TEST_F(Migrations, DocumentWithoutSchemaVersionIsBroughtUpToDateOnRead) {
    // A missing version counts as older than the limits, so the gated steps all run in one read.
    store._loadStateJson(oldDocument(""));

    EXPECT_EQ(ids(store.customers), (QStringList{"c1", "c1__branch__b2"}));
    EXPECT_EQ(store.customers[1]->branchId, QStringLiteral("b2"));
    EXPECT_EQ(store.customers[1]->loyaltyPoints, 0);

    // The later visit became a ticket of its own in b2, then moved to the customer there; newest first.
    ASSERT_EQ(store.salesTickets.size(), 2u);
    const SalesTicket &visit = *store.salesTickets[0];
    EXPECT_EQ(visit.branchId, QStringLiteral("b2"));
    EXPECT_EQ(visit.customerId, QStringLiteral("c1__branch__b2"));
    ASSERT_EQ(visit.lines.size(), 1u);
    // 500 - 200 leaves the 300 that was paid, so l2 may move.
    EXPECT_EQ(visit.lines[0].id, QStringLiteral("l2"));
    EXPECT_EQ(store.salesTickets[1]->id, QStringLiteral("t1"));
    EXPECT_EQ(store.salesTickets[1]->lines.size(), 1u);
    EXPECT_EQ(store.appointments[1]->customerId, QStringLiteral("c1__branch__b2"));

    ASSERT_EQ(store.cashEntries.size(), 1u);
    // The stored id expense_other is replaced because the description names rent (Kira).
    EXPECT_EQ(store.cashEntries[0]->categoryId, QStringLiteral("expense_rent"));

    ASSERT_EQ(store.users.size(), 2u);
    const AppUser &manager = *store.users[0];
    const AppUser &reception = *store.users[1];
    EXPECT_TRUE(has(manager, UserPermission::suppliersManage));
    EXPECT_TRUE(has(manager, UserPermission::ticketsClosedDelete));
    EXPECT_TRUE(has(manager, UserPermission::appointmentsAllStaff));
    EXPECT_TRUE(has(reception, UserPermission::suppliersView));
    EXPECT_FALSE(has(reception, UserPermission::suppliersManage));
    EXPECT_TRUE(has(reception, UserPermission::appointmentsAllStaff));
    EXPECT_TRUE(reception.mustChangePassword);  // the users' own gate below 6
}

TEST_F(Migrations, CurrentDocumentRunsNoGatedStep) {
    // The same document with only the version added, so a difference from the test above comes
    // from the limits. The surgery ticket repair has no limit, but there is no surgery here for it
    // to match.
    store._loadStateJson(oldDocument(R"("schemaVersion":24,)"));
    EXPECT_EQ(ids(store.customers), (QStringList{"c1"}));
    ASSERT_EQ(store.salesTickets.size(), 1u);
    EXPECT_EQ(store.salesTickets[0]->lines.size(), 2u);
    EXPECT_EQ(store.appointments[1]->customerId, QStringLiteral("c1"));
    EXPECT_EQ(store.cashEntries[0]->categoryId, QStringLiteral("expense_other"));
    for (const auto &user : store.users) {
        EXPECT_FALSE(has(*user, UserPermission::suppliersView)) << user->id.toStdString();
        EXPECT_FALSE(has(*user, UserPermission::appointmentsAllStaff)) << user->id.toStdString();
        EXPECT_FALSE(user->mustChangePassword) << user->id.toStdString();
    }
}

}  // namespace
