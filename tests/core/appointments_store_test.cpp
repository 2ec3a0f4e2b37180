/*
 * Checks booking from three sides: the plain schedule rules, the store functions that add, move,
 * reassign, price or change the status of an appointment, and the index that finds the ticket of
 * an appointment. The fixture puts records straight into the store's collections and counts
 * stateChanged, so a refused or empty change can be shown to announce nothing. Several operations
 * have a direct form and a "Safely" form that runs as a task and may also need the server to
 * verify the slot; an empty result means success, a text is the refusal. The index is held against
 * ticketForAppointment, which scans the tickets.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/access_support.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/rules/appointment_schedule.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_customers.h"
#include "core/store/appointment_ticket_index.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

using S = AppointmentStatus;
using P = UserPermission;

// All dates lie in March 2026. Against the fixture's clock on the 7th, days 5 and 6 are past and
// day 9, a Monday, is ahead.
LocalDateTime at(int day, int hour, int minute = 0) { return LocalDateTime(2026, 3, day, hour, minute); }

// A small book signed in as the owner (now is 07.03.2026 09:05): two vets who perform the
// examination (30 min), a customer of the main branch and one of another branch.
struct AppointmentBook : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    // These point to the same objects the store holds, so a test can change a member's branches,
    // services or commission after the setup and the store sees it.
    std::shared_ptr<StaffMember> ayse, mehmet;
    std::shared_ptr<ServiceItem> exam;
    int notifications = 0;

    void SetUp() override {
        // Leaves only the two branches added below, whatever the store started with.
        store.branches.clear();
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true);
        accesstest::addBranch(store, QStringLiteral("branch-2"));
        accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner,
                            AppStore::normalizePermissions({}, roles::owner));
        store.users.back()->name = QStringLiteral("Sahip Kullanıcı");
        accesstest::signIn(store, QStringLiteral("user-owner"));
        ayse = staffMember("staff-ayse", QStringLiteral("Ayşe"));
        mehmet = staffMember("staff-mehmet", QStringLiteral("Mehmet"));
        // Used when an appointment passes to him: his 10 percent gives a different amount from the
        // rate that test sets for Ayşe.
        mehmet->serviceCommissionPercent = 10;
        exam = std::make_shared<ServiceItem>();
        exam->id = QStringLiteral("svc-exam");
        exam->name = QStringLiteral("Muayene");
        exam->durationMinutes = 30;
        // Three different prices, so the amount alone tells which tariff was applied.
        exam->standardPrice = 500;
        exam->loyalPrice = 450;
        exam->vipPrice = 400;
        store.services.push_back(exam);
        customer("cust-1", QStringLiteral("branch-main"));
        customer("cust-far", QStringLiteral("branch-2"));
        // Connected last, so that nothing announced during the setup is counted.
        QObject::connect(&store, &AppStore::stateChanged, [this] { ++notifications; });
    }

    std::shared_ptr<StaffMember> staffMember(const char *id, const QString &name) {
        auto member = accesstest::addStaff(store, QString::fromUtf8(id), {QStringLiteral("branch-main")});
        member->name = name;
        member->serviceIds = {QStringLiteral("svc-exam")};
        return member;
    }
    std::shared_ptr<Customer> customer(const char *id, const QString &branchId) {
        auto c = std::make_shared<Customer>();
        c->id = QString::fromUtf8(id);
        c->name = c->id;
        c->branchId = branchId;
        store.customers.push_back(c);
        return c;
    }
    // Appends the appointment without checks for rights or clashes, without sorting and without an
    // announcement. That lets a test start from past, overlapping or finished appointments. The
    // price, the creator and the branch stay at their defaults.
    std::shared_ptr<Appointment> book(const char *id, const QString &staffId, const LocalDateTime &start,
                                      S status = S::pending, int minutes = 30) {
        auto a = std::make_shared<Appointment>();
        a->id = QString::fromUtf8(id);
        a->customerId = QStringLiteral("cust-1");
        a->serviceId = exam->id;
        a->staffId = staffId;
        a->startAt = start;
        a->durationMinutes = minutes;
        a->status = status;
        store.appointments.push_back(a);
        return a;
    }
    // A form the store accepts for the owner when the slot is free. The blanks around the notes
    // are there to show that adding trims them.
    AppointmentForm form(const LocalDateTime &start, const QString &staffId = QStringLiteral("staff-ayse")) {
        return {.customerId = QStringLiteral("cust-1"),
                .status = S::pending,
                .notes = QStringLiteral("  aşı kartı getirecek  "),
                .serviceId = exam->id,
                .staffId = staffId,
                .startAt = start};
    }
};

}  // namespace

TEST(AppointmentRules, HalfHourGridFromEightEndingByNine) {
    // The time of day is odd on purpose: only the date may count, and the first slot is still
    // 08:00.
    const LocalDateTime day(2026, 3, 9, 15, 47);
    // A slot is offered if the service ends by 21:00. With 30 minutes the last start is 20:30,
    // which is 25 half-hour steps after 08:00 and so 26 slots. With 45 minutes 20:15 would still
    // fit but is not on the grid, so the last is 20:00. A length of 780 minutes fills the whole
    // day from 08:00.
    struct Case {
        int minutes;
        std::size_t count;
        LocalDateTime last;
    } const cases[] = {
        {30, 26, LocalDateTime(2026, 3, 9, 20, 30)}, {45, 25, LocalDateTime(2026, 3, 9, 20, 0)},
        {60, 25, LocalDateTime(2026, 3, 9, 20, 0)},  {0, 27, LocalDateTime(2026, 3, 9, 21, 0)},
        {780, 1, LocalDateTime(2026, 3, 9, 8, 0)},
    };
    for (const Case &c : cases) {
        const auto slots = appointmentrules::slotsOfDay(day, c.minutes);
        ASSERT_EQ(slots.size(), c.count) << c.minutes;
        EXPECT_EQ(slots.front(), LocalDateTime(2026, 3, 9, 8, 0));
        EXPECT_EQ(slots.back(), c.last) << c.minutes;
    }
    // One minute longer than the thirteen hours of the day, so not even 08:00 fits.
    EXPECT_TRUE(appointmentrules::slotsOfDay(day, 781).empty());
}

TEST(AppointmentRules, GuardReasonsAndStatusSteps) {
    using appointmentrules::bookingGuardReason;
    EXPECT_EQ(bookingGuardReason("slot_taken"), "Seçilen personelin bu saatte başka randevusu var.");
    EXPECT_EQ(bookingGuardReason("service_unavailable"), "Seçilen hizmet artık aktif değil.");
    EXPECT_EQ(bookingGuardReason("staff_unavailable"), "Seçilen personel artık aktif değil.");
    EXPECT_EQ(bookingGuardReason("invalid_duration"), "Hizmet süresi online randevu kontrolüne uygun değil.");
    EXPECT_EQ(bookingGuardReason("invalid_id"), "Randevu bilgileri doğrulanamadı.");
    EXPECT_EQ(bookingGuardReason("invalid_ids"), "Randevu bilgileri doğrulanamadı.");
    // A code without a text of its own is shown in brackets, so the cause is not lost.
    EXPECT_EQ(bookingGuardReason("unknown"), "Randevu saati sunucuda doğrulanamadı (unknown).");

    using appointmentrules::statusStep;
    // Cancelled and no-show are the inactive states. In these rows, leaving them for a future time
    // reactivates, and entering them deactivates if the appointment is ahead or was booked online,
    // even when past. An online one is reported when it becomes confirmed, not when it is
    // cancelled. Moving between active states, as with "arrive", needs none of the three.
    struct Case {
        const char *what;
        S from, to;
        bool future, online;
        bool reactivates, deactivates, reports;
    } const cases[] = {
        {"cancel a future one", S::pending, S::cancelled, true, false, false, true, false},
        {"cancel a past one", S::pending, S::cancelled, false, false, false, false, false},
        {"cancel a past online one", S::confirmed, S::cancelled, false, true, false, true, false},
        {"bring a future one back", S::noShow, S::pending, true, false, true, false, false},
        {"bring a past one back", S::noShow, S::pending, false, false, false, false, false},
        {"confirm an online one", S::pending, S::confirmed, false, true, false, false, true},
        {"bring an online one back", S::cancelled, S::confirmed, true, true, true, false, true},
        {"arrive", S::pending, S::arrived, true, false, false, false, false},
    };
    for (const Case &c : cases) {
        const auto step = statusStep(c.from, c.to, c.future, c.online);
        EXPECT_EQ(step.reactivates, c.reactivates) << c.what;
        EXPECT_EQ(step.deactivates, c.deactivates) << c.what;
        EXPECT_EQ(step.reportsOnline, c.reports) << c.what;
    }
}

TEST(AppointmentRules, PageRanges) {
    using namespace appointmentrules;
    // Weeks run from Monday to Sunday: Sunday the 8th still belongs to the week of the 2nd, and
    // Monday the 9th opens the next one.
    const LocalDateTime sunday(2026, 3, 8, 17, 0), monday(2026, 3, 9, 8, 0);
    EXPECT_EQ(thisWeekRange(sunday), (DayRange{LocalDateTime(2026, 3, 2), LocalDateTime(2026, 3, 8)}));
    EXPECT_EQ(thisWeekRange(monday), (DayRange{LocalDateTime(2026, 3, 9), LocalDateTime(2026, 3, 15)}));
    // February of a leap year, then December, where the month after lies in another year.
    EXPECT_EQ(thisMonthRange(LocalDateTime(2028, 2, 10)).end, LocalDateTime(2028, 2, 29));
    EXPECT_EQ(thisMonthRange(LocalDateTime(2026, 12, 10)).end, LocalDateTime(2026, 12, 31));
    // Both ends count: 9 March plus 89 days is 6 June, which makes 90 days.
    EXPECT_EQ(next90DaysRange(monday).end, LocalDateTime(2026, 6, 6));
    const DayRange three{LocalDateTime(2026, 3, 13), LocalDateTime(2026, 3, 15)};
    // A range moves by its own length, here three days, so neighbouring ranges neither overlap nor
    // leave a gap.
    EXPECT_EQ(shiftRange(three, 1), (DayRange{LocalDateTime(2026, 3, 16), LocalDateTime(2026, 3, 18)}));
    EXPECT_EQ(shiftRange(three, -1), (DayRange{LocalDateTime(2026, 3, 10), LocalDateTime(2026, 3, 12)}));
    EXPECT_EQ(rangeLabel(three), "13.03.2026 – 15.03.2026");
    // A range of one day is written as a single date.
    EXPECT_EQ(rangeLabel(todayRange(sunday)), "08.03.2026");
}

TEST_F(AppointmentBook, ClashesAreOneStaffMembersActiveOverlaps) {
    book("a-1", ayse->id, at(9, 10, 0));
    book("a-cancelled", ayse->id, at(9, 11, 0), S::cancelled);
    book("a-noshow", ayse->id, at(9, 12, 0), S::noShow);
    book("a-done", ayse->id, at(9, 13, 0), S::completed);
    // Same member, other branch: a person cannot be in two places, so the branch does not lift the
    // clash.
    book("a-other-branch", ayse->id, at(9, 14, 0)).get()->branchId = QStringLiteral("branch-2");
    // The end of an appointment is not part of it. The one at 10:00 lasts until 10:30, so a start
    // at 10:30 is free, and so is 09:30, which ends at 10:00. A start at 09:45 runs until 10:15
    // and clashes. Cancelled and no-show appointments free their time, a completed one still holds
    // it.
    struct Case {
        const char *what;
        LocalDateTime start;
        int minutes;
        QString staff;
        bool clashes;
    } const cases[] = {
        {"touching after", at(9, 10, 30), 30, ayse->id, false},
        {"touching before", at(9, 9, 30), 30, ayse->id, false},
        {"overlapping", at(9, 9, 45), 30, ayse->id, true},
        {"another member", at(9, 10, 0), 30, mehmet->id, false},
        {"over a cancelled one", at(9, 11, 0), 30, ayse->id, false},
        {"over a no-show", at(9, 12, 0), 30, ayse->id, false},
        {"over a completed one", at(9, 13, 0), 30, ayse->id, true},
        {"in another branch", at(9, 14, 15), 30, ayse->id, true},
    };
    for (const Case &c : cases) {
        const auto clash = appointmentConflict(store, c.staff, c.start, c.minutes);
        EXPECT_EQ(clash.has_value(), c.clashes) << c.what;
        if (clash) {
            EXPECT_EQ(*clash, "Seçilen personelin bu saatte başka randevusu var.");
        }
        // Must agree with appointmentConflict in each row. Mind the order of the arguments: here
        // the minutes come before the member and the start.
        EXPECT_EQ(slotIsAvailable(store, c.minutes, c.staff, c.start), !c.clashes) << c.what;
    }
    // The last argument leaves one appointment out of the test, so that a change to it does not
    // clash with its own old slot.
    EXPECT_FALSE(appointmentConflict(store, ayse->id, at(9, 10, 0), 30, QStringLiteral("a-1")));
}

TEST_F(AppointmentBook, AddRefusals) {
    // Each of these members fails one rule and meets the others, so the refusal in the table can
    // come from that rule alone.
    auto idle = staffMember("staff-idle", QStringLiteral("Pasif"));
    idle->isActive = false;
    auto elsewhere = accesstest::addStaff(store, QStringLiteral("staff-elsewhere"), {QStringLiteral("branch-2")});
    // Performs the examination, so that the branch is the reason for the refusal and not a missing
    // service.
    elsewhere->serviceIds = {exam->id};
    auto groomer = staffMember("staff-groomer", QStringLiteral("Kuaför"));
    groomer->serviceIds = {};
    book("a-1", ayse->id, at(9, 10, 0));
    struct Case {
        const char *what;
        std::function<void(AppointmentForm &)> change;
        QString refusal;
    } const cases[] = {
        {"customer of another branch", [](AppointmentForm &f) { f.customerId = QStringLiteral("cust-far"); },
         QStringLiteral("Seçilen müşteri bu mağazaya ait değil.")},
        {"inactive staff", [](AppointmentForm &f) { f.staffId = QStringLiteral("staff-idle"); },
         QStringLiteral("Seçilen personel aktif değil.")},
        {"staff of another branch", [](AppointmentForm &f) { f.staffId = QStringLiteral("staff-elsewhere"); },
         QStringLiteral("Bu personel için randevu oluşturma yetkiniz yok.")},
        {"service not performed", [](AppointmentForm &f) { f.staffId = QStringLiteral("staff-groomer"); },
         QStringLiteral("Seçilen hizmet bu personele atanmamış.")},
        {"clash", [](AppointmentForm &f) { f.startAt = at(9, 10, 15); },
         QStringLiteral("Seçilen personelin bu saatte başka randevusu var.")},
    };
    for (const Case &c : cases) {
        // Starts from a valid form at 15:00, which is free, and breaks one field of it.
        AppointmentForm f = form(at(9, 15));
        c.change(f);
        EXPECT_EQ(addAppointment(store, QStringLiteral("new"), f), c.refusal) << c.what;
        EXPECT_EQ(runTask(addAppointmentSafely(store, f)), c.refusal) << c.what;
    }
    // Only the appointment booked by hand is there: neither form of adding left a record or an
    // announcement behind.
    EXPECT_EQ(store.appointments.size(), 1u);
    EXPECT_EQ(notifications, 0);

    // May see appointments but not manage them, so an otherwise valid form is refused for the
    // missing right.
    accesstest::addUser(store, QStringLiteral("user-viewer"), roles::staff, {P::appointmentsView});
    accesstest::signIn(store, QStringLiteral("user-viewer"));
    EXPECT_EQ(addAppointment(store, QStringLiteral("new"), form(at(9, 15))), "Randevu ekleme yetkiniz yok.");
}

TEST_F(AppointmentBook, AddPricesStampsAndSortsThenTheGuestGoesAnywhere) {
    book("a-late", ayse->id, at(9, 16, 0));
    // The loyal group selects the price of 450 and its label below.
    store.customers.front()->group = CustomerGroup::loyal;
    ASSERT_EQ(runTask(addAppointmentSafely(store, form(at(9, 9)))), std::nullopt);
    ASSERT_EQ(store.appointments.size(), 2u);
    // The new appointment at 09:00 stands before the one at 16:00 that was already there: adding
    // keeps the list ordered by start.
    const auto &added = *store.appointments.front();
    EXPECT_TRUE(added.id.startsWith("appointment-"));
    EXPECT_EQ(added.price, 450);
    EXPECT_EQ(added.priceSource, "Devamlı müşteri tarifesi");
    EXPECT_EQ(added.notes, "aşı kartı getirecek");
    EXPECT_EQ(added.createdByUserId, QStringLiteral("user-owner"));
    EXPECT_EQ(added.createdByName, "Sahip Kullanıcı");
    EXPECT_EQ(appointmentCreatorName(store, added), "Sahip Kullanıcı");
    EXPECT_EQ(notifications, 1);

    store.currentBranchId = QStringLiteral("branch-2");
    AppointmentForm guest = form(at(9, 12), mehmet->id);
    // The name is trimmed and percent-encoded as UTF-8, so the blank becomes %20 and Ş becomes
    // %C5%9E. The empty second argument leaves nothing between the separators that follow.
    guest.customerId = buildAnonymousAppointmentCustomerId(QStringLiteral(" Ali Şen "), {});
    EXPECT_TRUE(guest.customerId.startsWith("__vorla_walk_in_appointment__::Ali%20%C5%9Een::::"));
    // The current branch is now branch-2 and the staff rule still holds there, so Mehmet has to
    // work in it too. The guest has no customer record and is not refused for belonging to another
    // branch.
    mehmet->branchIds << QStringLiteral("branch-2");
    EXPECT_EQ(addAppointment(store, QStringLiteral("guest"), guest), std::nullopt);
}

TEST_F(AppointmentBook, CreatorNames) {
    auto a = book("a", ayse->id, at(9, 10));
    // Without a user id or a stored name there is nothing to show, and the result is empty rather
    // than a placeholder.
    EXPECT_EQ(appointmentCreatorName(store, *a), "");
    a->createdByUserId = QStringLiteral("user-gone");
    EXPECT_EQ(appointmentCreatorName(store, *a), "Eski kullanıcı");
    a->createdByUserId = QStringLiteral("user-owner");
    // A user with a blank name is shown by the id, while an id that no user has gives "Eski
    // kullanıcı".
    store.users.front()->name = QStringLiteral("  ");
    EXPECT_EQ(appointmentCreatorName(store, *a), "user-owner");
    // The name stored with the appointment comes before the user list and is trimmed, so it stays
    // readable when the user is renamed or removed.
    a->createdByName = QStringLiteral(" Resepsiyon ");
    EXPECT_EQ(appointmentCreatorName(store, *a), "Resepsiyon");
}

TEST_F(AppointmentBook, ScheduleChanges) {
    auto a = book("a", ayse->id, at(9, 10));
    book("b", ayse->id, at(9, 11));
    // Moving to the time it already has succeeds without an announcement.
    EXPECT_EQ(updateAppointmentSchedule(store, *a, at(9, 10)), std::nullopt);
    EXPECT_EQ(notifications, 0);
    // 10:45 plus 30 minutes reaches 11:15 and runs into the appointment at 11:00.
    EXPECT_EQ(updateAppointmentSchedule(store, *a, at(9, 10, 45)), "Seçilen personelin bu saatte başka randevusu var.");
    // Any time of day and any date: the grid is only for new appointments.
    EXPECT_EQ(updateAppointmentSchedule(store, *a, at(10, 22, 10)), std::nullopt);
    // The move to the 10th also reordered the list: "a" now comes after "b" on the 9th.
    EXPECT_EQ(store.appointments.back()->id, "a");
    EXPECT_EQ(notifications, 1);
    // The states that end an appointment lock its date, in both forms of the call. The new time is
    // free, so the status is the cause.
    for (S locked : {S::completed, S::cancelled, S::noShow}) {
        a->status = locked;
        EXPECT_EQ(updateAppointmentSchedule(store, *a, at(12, 9)),
                  "Tamamlanmış, iptal veya gelmedi durumundaki randevunun tarihi değiştirilemez.");
        EXPECT_EQ(runTask(updateAppointmentScheduleSafely(store, a, at(12, 9))),
                  "Tamamlanmış, iptal veya gelmedi durumundaki randevunun tarihi değiştirilemez.");
    }
}

TEST_F(AppointmentBook, StaffChangeRefusalsNeedTheRightToSeeTheAppointment) {
    auto a = book("a", ayse->id, at(9, 10));
    // Runs from 10:15 to 10:45 and overlaps the appointment at 10:00, which makes Mehmet the case
    // of the clash.
    book("m", mehmet->id, at(9, 10, 15));
    auto idle = staffMember("staff-idle", QStringLiteral("Pasif"));
    idle->isActive = false;
    auto elsewhere = accesstest::addStaff(store, QStringLiteral("staff-elsewhere"), {QStringLiteral("branch-2")});
    auto groomer = staffMember("staff-groomer", QStringLiteral("Kuaför"));
    groomer->serviceIds = {};
    const std::pair<const char *, QString> cases[] = {
        {"staff-none", QStringLiteral("Seçilen personel bulunamadı.")},
        {"staff-idle", QStringLiteral("Seçilen personel aktif değil.")},
        {"staff-elsewhere", QStringLiteral("Bu personeli randevuya atama yetkiniz yok.")},
        {"staff-groomer", QStringLiteral("Seçilen hizmet bu personele atanmamış.")},
        {"staff-mehmet", QStringLiteral("Seçilen personelin bu saatte başka randevusu var.")},
    };
    for (const auto &[staffId, refusal] : cases) {
        EXPECT_EQ(updateAppointmentStaff(store, *a, QString::fromUtf8(staffId)), refusal) << staffId;
        EXPECT_EQ(runTask(updateAppointmentStaffSafely(store, a, QString::fromUtf8(staffId))), refusal) << staffId;
    }
    // Assigning the member who already has it succeeds without an announcement, and the refusals
    // above announced nothing either.
    EXPECT_EQ(updateAppointmentStaff(store, *a, ayse->id), std::nullopt);
    EXPECT_EQ(notifications, 0);

    // A vet linked to Mehmet sees only Mehmet's book: Ayşe's appointment is not his to reassign.
    accesstest::addUser(store, QStringLiteral("user-mehmet"), roles::staff,
                        {P::appointmentsView, P::appointmentsManage}, mehmet->id);
    accesstest::signIn(store, QStringLiteral("user-mehmet"));
    // Moved away from Mehmet's 10:15 appointment, so that a clash cannot be what refuses the
    // change.
    a->startAt = at(9, 15);
    EXPECT_EQ(updateAppointmentStaff(store, *a, mehmet->id), "Randevu düzenleme yetkiniz yok.");
    EXPECT_EQ(runTask(updateAppointmentStaffSafely(store, a, mehmet->id)), "Randevu düzenleme yetkiniz yok.");
    EXPECT_EQ(a->staffId, ayse->id);
}

TEST_F(AppointmentBook, StaffChangeCarriesTicketLinesAndCommissions) {
    auto a = book("a", ayse->id, at(6, 10), S::completed);
    book("busy", mehmet->id, at(6, 10));  // a completed appointment changes hands without a clash test
    // The line is worth 2 × 150 = 300. Ayşe's 20 percent gives 60, and Mehmet's 10 percent gives
    // 30 after the change.
    ayse->serviceCommissionPercent = 20;
    auto ticket = std::make_shared<SalesTicket>();
    ticket->id = QStringLiteral("ticket-1");
    ticket->status = TicketStatus::paid;
    ticket->closedAt = at(6, 11);
    TicketLine line;
    line.id = QStringLiteral("line-1");
    line.name = QStringLiteral("Muayene");
    line.quantity = 2;
    line.unitPrice = 150;
    line.staffId = ayse->id;
    line.appointmentId = a->id;
    ticket->lines = {line};
    store.salesTickets.push_back(ticket);
    // A copy with its own lines, so changing the line id here leaves the paid ticket as it is.
    // Both tickets point to the same appointment.
    auto open = std::make_shared<SalesTicket>(*ticket);
    open->id = QStringLiteral("ticket-open");
    open->status = TicketStatus::open;
    open->lines.front().id = QStringLiteral("line-open");
    store.salesTickets.push_back(open);
    // Run for the paid ticket only, which gives the single entry that the reassignment later has
    // to replace.
    _generateTicketCommissions(store, *ticket);
    ASSERT_EQ(store.staffLedgerEntries.size(), 1u);
    EXPECT_EQ(store.staffLedgerEntries.front()->amount, 60);

    // Collects each announcement with its contents, to show that appointment, tickets and ledger
    // change in one step and no listener sees them half done.
    std::vector<StoreChange> batches;
    QObject::connect(&store, &AppStore::stateChanged, [&](const StoreChange &c) { batches.push_back(c); });
    EXPECT_EQ(updateAppointmentStaff(store, *a, mehmet->id), std::nullopt);
    EXPECT_EQ(a->staffId, mehmet->id);
    EXPECT_EQ(ticket->lines.front().staffId, mehmet->id);
    EXPECT_EQ(open->lines.front().staffId, mehmet->id);
    // Still one entry: Ayşe's commission was replaced, not joined by a second one.
    ASSERT_EQ(store.staffLedgerEntries.size(), 1u);  // the open ticket earns nothing yet
    const auto &entry = *store.staffLedgerEntries.front();
    EXPECT_EQ(entry.staffId, mehmet->id);
    EXPECT_EQ(entry.amount, 30);
    EXPECT_EQ(entry.description, "Muayene • %10,0 prim");
    // Dated by the closing of the ticket and not by the moment of the reassignment, so the
    // commission stays in the day it was earned.
    EXPECT_EQ(entry.createdAt, at(6, 11));
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches.front().touchesAny({Collection::appointments}));
    EXPECT_TRUE(batches.front().touches(Collection::salesTickets));
    EXPECT_TRUE(batches.front().touches(Collection::staffLedgerEntries));
}

TEST_F(AppointmentBook, StatusAndItsGuards) {
    auto a = book("a", ayse->id, at(9, 10), S::completed);
    updateAppointmentStatus(store, *a, S::completed);
    EXPECT_EQ(notifications, 1);  // the same status again still stamps and notifies

    // May manage the appointments of all staff, yet reopening a completed one takes more than that
    // right.
    accesstest::addUser(store, QStringLiteral("user-desk"), roles::reception,
                        {P::appointmentsView, P::appointmentsManage, P::appointmentsAllStaff});
    accesstest::signIn(store, QStringLiteral("user-desk"));
    EXPECT_EQ(runTask(updateAppointmentStatusSafely(store, a, S::pending)),
              "Tamamlanmış randevunun durumunu değiştirme yetkiniz yok.");
    // The direct form is called without looking at a result, so the unchanged status is what shows
    // the refusal.
    updateAppointmentStatus(store, *a, S::pending);
    EXPECT_EQ(a->status, S::completed);

    // The same step by the owner succeeds, so it was the user's rights and not the step itself
    // that stood in the way.
    accesstest::signIn(store, QStringLiteral("user-owner"));
    EXPECT_EQ(runTask(updateAppointmentStatusSafely(store, a, S::pending)), std::nullopt);
    EXPECT_EQ(a->status, S::pending);
}

TEST_F(AppointmentBook, OfflineGuardSwitch) {
    auto future = book("a-future", ayse->id, at(9, 10));
    auto past = book("a-past", ayse->id, at(6, 10));
    // Only the id marks this one as an online booking; book sets nothing else that would.
    auto online = book("booking-1", ayse->id, at(5, 10));
    const QString offline = QStringLiteral(
        "Online randevu açık olduğu için saat uygunluğu doğrulanamadı. İnternet bağlantısını kontrol edin.");
    // With the switch on, a change that takes or frees a future slot has to be verified by the
    // server. The test has no connection, so such a change comes back with the offline text.
    store.cloudSyncService().localMeta.bookingGuardEnabled = true;
    EXPECT_EQ(runTask(addAppointmentSafely(store, form(at(10, 9)))), offline);
    AppointmentForm cancelled = form(at(10, 9));
    cancelled.status = S::cancelled;
    EXPECT_EQ(runTask(addAppointmentSafely(store, cancelled)), std::nullopt);  // frees nothing, asks nobody
    EXPECT_EQ(runTask(updateAppointmentScheduleSafely(store, future, at(9, 12))), offline);
    EXPECT_EQ(runTask(updateAppointmentStaffSafely(store, future, mehmet->id)), offline);
    // A past appointment moved into the future would take a slot nobody verified.
    EXPECT_EQ(runTask(updateAppointmentScheduleSafely(store, past, at(11, 9))), offline);
    // From one past time to another no future slot is involved, so nothing needs to be verified.
    EXPECT_EQ(runTask(updateAppointmentScheduleSafely(store, past, at(6, 12))), std::nullopt);
    // Cancelling ahead of time frees a slot that could be booked online, so it needs the server.
    // Cancelling the past one does not, which matches the deactivates column of the status steps.
    EXPECT_EQ(runTask(updateAppointmentStatusSafely(store, future, S::cancelled)), offline);
    EXPECT_EQ(runTask(updateAppointmentStatusSafely(store, past, S::cancelled)), std::nullopt);

    store.cloudSyncService().localMeta.bookingGuardEnabled = false;
    // Confirming an online booking needs the server whatever the switch says.
    EXPECT_EQ(runTask(updateAppointmentStatusSafely(store, online, S::confirmed)), offline);
    // The same three changes that were refused above now go through, so it was the switch that
    // held them back.
    EXPECT_EQ(runTask(updateAppointmentScheduleSafely(store, future, at(9, 12))), std::nullopt);
    EXPECT_EQ(future->startAt, at(9, 12));
    EXPECT_EQ(runTask(updateAppointmentStaffSafely(store, future, mehmet->id)), std::nullopt);
    EXPECT_EQ(runTask(updateAppointmentStatusSafely(store, future, S::cancelled)), std::nullopt);
    EXPECT_EQ(future->status, S::cancelled);
}

TEST_F(AppointmentBook, PricesByRule) {
    // A customer without group, plan or own prices pays the standard price.
    Customer c;
    EXPECT_EQ(calculatePrice(store, c, *exam).label, "Standart fiyat");
    c.group = CustomerGroup::vip;
    EXPECT_EQ(calculatePrice(store, c, *exam).price, 400);
    EXPECT_EQ(calculatePrice(store, c, *exam).label, "VIP müşteri tarifesi");
    auto plan = std::make_shared<MembershipPlan>();
    plan->id = QStringLiteral("plan");
    plan->name = QStringLiteral("Altın");
    plan->discountPercent = 10;
    store.membershipPlans.push_back(plan);
    c.membershipPlanId = plan->id;
    // After the fixture's today, so the membership is in force.
    c.membershipValidUntil = at(30, 0);
    // The discount is taken from the VIP price: 400 less 10 percent is 360. From the standard
    // price it would have been 450.
    EXPECT_DOUBLE_EQ(calculatePrice(store, c, *exam).price, 360);
    EXPECT_EQ(calculatePrice(store, c, *exam).label, "Altın üyelik indirimi (%10)");
    // An own price of 0 is a real price and not a missing one. It comes before both the membership
    // and the group.
    c.customPrices = {{exam->id, 0.0}};
    EXPECT_EQ(calculatePrice(store, c, *exam).price, 0);
    EXPECT_EQ(calculatePrice(store, c, *exam).label, "Müşteriye özel fiyat");
}

TEST_F(AppointmentBook, TicketOfAnAppointment) {
    // Linked through the ticket itself and first in the list, but passed over because it is
    // cancelled.
    auto cancelled = std::make_shared<SalesTicket>();
    cancelled->status = TicketStatus::cancelled;
    cancelled->appointmentId = QStringLiteral("a");
    // Carries the appointment only on one of its lines, so the search has to look at the lines as
    // well as at the ticket.
    auto byLine = std::make_shared<SalesTicket>();
    TicketLine line;
    line.appointmentId = QStringLiteral("a");
    byLine->lines = {line};
    store.salesTickets = {cancelled, byLine};
    EXPECT_EQ(ticketForAppointment(store, QStringLiteral("a")), byLine);
    EXPECT_EQ(ticketForAppointment(store, QStringLiteral("b")), nullptr);
}

// The kept ticket of each appointment answers as the scan of the tickets does, after an announced cancellation and
// after a ticket added without an announcement.
TEST(AppointmentTickets, TheKeptIndexAnswersAsTheScan) {
    TestEnvironment env;
    AppStore store;
    fillRealisticState(store, 6000, true);
    AppointmentTicketIndex &index = AppointmentTicketIndex::of(store);
    // Compares the index with the scan for each appointment in the store. The count of tickets
    // found makes sure that the agreement is not merely one of empty answers.
    const auto expectAsScan = [&](const char *when) {
        int linked = 0;
        for (const auto &appointment : store.appointments) {
            const auto scanned = ticketForAppointment(store, appointment->id);
            linked += scanned ? 1 : 0;
            ASSERT_EQ(index.ticketOf(appointment->id), scanned) << when << " " << appointment->id.toStdString();
        }
        EXPECT_GT(linked, 0) << when;
    };
    expectAsScan("first");
    std::shared_ptr<SalesTicket> linked;
    // Keeps the last ticket that fits, as each match overwrites the one before.
    for (const auto &ticket : store.salesTickets)
        if (ticket->appointmentId && ticket->status != TicketStatus::cancelled) linked = ticket;
    ASSERT_TRUE(linked);
    linked->status = TicketStatus::cancelled;
    // Tells the index about this one record; the status was changed in place, which the list of
    // tickets does not show.
    store.notifyViews(StoreChange::record(Collection::salesTickets, linked->id));
    expectAsScan("cancelled");
    // A copy of the ticket just cancelled, opened again under a new id for the same appointment.
    // It goes to the front without notifyViews, so the index has to notice the changed list by
    // itself when asked.
    auto added = std::make_shared<SalesTicket>(*linked);
    added->id = QStringLiteral("ticket-unannounced");
    added->status = TicketStatus::open;
    store.salesTickets.insert(store.salesTickets.begin(), added);
    expectAsScan("added unannounced");
}

// Kept ready, the index is built between the event loop's turns at once; a change of the tickets is brought at the
// next question, not rebuilt while nothing asks.
TEST(AppointmentTickets, KeptReadyBuildsBetweenTurns) {
    TestEnvironment env;
    AppStore store;
    fillRealisticState(store, 3000, true);
    AppointmentTicketIndex &index = AppointmentTicketIndex::of(store);
    // Only asks for the index to be built; the work waits in the event queue, so it is not ready
    // on the next line.
    index.keepReady();
    EXPECT_FALSE(index.isReady());
    // Delivers the calls queued for the index and nothing else, which stands for one turn of the
    // event loop and keeps the test free of waiting.
    QCoreApplication::sendPostedEvents(&index, QEvent::MetaCall);
    EXPECT_TRUE(index.isReady());
    std::shared_ptr<SalesTicket> linked;
    for (const auto &ticket : store.salesTickets)
        if (ticket->appointmentId && ticket->status != TicketStatus::cancelled) linked = ticket;
    ASSERT_TRUE(linked);
    linked->status = TicketStatus::cancelled;
    store.notifyViews(StoreChange::record(Collection::salesTickets, linked->id));
    // Gives the index the same chance to work as before. It must stay out of date this time,
    // because no one has asked it anything since the change.
    QCoreApplication::sendPostedEvents(&index, QEvent::MetaCall);
    EXPECT_FALSE(index.isReady());
    // The question itself brings the index up to date, so the answer already takes the
    // cancellation into account.
    EXPECT_EQ(index.ticketOf(*linked->appointmentId), ticketForAppointment(store, *linked->appointmentId));
    EXPECT_TRUE(index.isReady());
}
