/*
 * Runs the dashboard's figures (the day's appointments, reminder counts, low stock) and the record
 * lookups behind them against a seeded store held in memory. A fixture seeds the store and signs
 * in the owner before a test body runs; the body then edits the store's lists directly and passes
 * the store to free functions that compute results from it. Who is signed in is part of that
 * shared state, so a sign-in halfway through a test changes what the later calls may see. Expected
 * dates depend on the clock standing still.
 */
#include "core/store/dashboard_figures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/access_support.h"
#include "core/platform/app_error.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_lookups.h"
#include "support/test_environment.h"

using P = UserPermission;

// Readable failure messages; the same text wherever a test file defines them.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the global
// namespace like the Qt types; inside the unnamed namespace below it would not be found. Being
// inline lets several test files define the same function without a clash at link time.
inline void PrintTo(const QStringList &list, std::ostream *out) {
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

// The sample clinic, signed in as its owner; the clock stands at 2026-03-07 09:05:59.
struct DashboardFigures : ::testing::Test {
    // Declared before the store, so it is built first and destroyed last: the store lives wholly
    // within the test environment.
    TestEnvironment env;
    AppStore store;

    void SetUp() override {
        store._seed();
        _ensureBranchFoundation(store);  // as start-up does after the sample
        accesstest::signIn(store, QStringLiteral("user-owner"));
    }

    // Appends straight to the store's list, without any booking check and without sorting, so a
    // test can pick odd times and states. The returned pointer shares the stored record, and
    // changes made through it afterwards are seen by the store.
    std::shared_ptr<Appointment> addAppointment(const QString &id, const LocalDateTime &start,
                                                AppointmentStatus status = AppointmentStatus::pending,
                                                const QString &staffId = QStringLiteral("staff-deniz")) {
        auto appointment = std::make_shared<Appointment>();
        appointment->id = id;
        appointment->customerId = QStringLiteral("customer-ayse");
        appointment->serviceId = QStringLiteral("service-cut");
        appointment->staffId = staffId;
        appointment->startAt = start;
        appointment->status = status;
        store.appointments.push_back(appointment);
        return appointment;
    }

    // The new user holds exactly the permissions passed in. Without a linked staff id there is no
    // "own" calendar to fall back on.
    void signInAs(const QString &id, UserPermissionSet permissions, std::optional<QString> linkedStaffId = {}) {
        accesstest::addUser(store, id, QStringLiteral("Personel"), std::move(permissions), std::move(linkedStaffId));
        accesstest::signIn(store, id);
    }

    // The ids of today's appointments, joined by blanks.
    std::string todayIds() const {
        // The order of the result is kept, so one string comparison checks both which appointments
        // were chosen and how they are sorted. No appointments give an empty string.
        QStringList ids;
        // Looping over a member of the temporary result keeps the whole result alive until the
        // loop ends.
        for (const auto &appointment : dashboardDay(store, LocalDateTime::now()).appointments) ids << appointment->id;
        return ids.join(QLatin1Char(' ')).toStdString();
    }
};

const LocalDateTime kToday(2026, 3, 7);

VeterinaryReminderItem reminder(const LocalDateTime &date, bool overdue) {
    VeterinaryReminderItem item;
    item.date = date;
    item.overdue = overdue;
    return item;
}

}  // namespace

TEST_F(DashboardFigures, TodaysFiguresOfTheSampleClinic) {
    const DashboardDay day = dashboardDay(store, LocalDateTime::now());
    // The time of day is dropped: 09:05:59 becomes midnight of 7 March, and the day ends at the
    // next midnight.
    EXPECT_EQ(day.today, kToday);
    EXPECT_EQ(day.dayEnd, LocalDateTime(2026, 3, 8));
    EXPECT_EQ(todayIds(), "appointment-note-demo appointment-1 appointment-2 appointment-3");
    EXPECT_EQ(day.completed, 1);
    EXPECT_EQ(day.waiting, 3);
    EXPECT_EQ(day.noShow, 0);
}

TEST_F(DashboardFigures, DayBoundsAndOrder) {
    // The day includes its first midnight and excludes the next one. One microsecond decides at
    // either edge: 23:59:59.999999 on the 7th is in, the same time on the 6th is out.
    addAppointment(QStringLiteral("late"), LocalDateTime(2026, 3, 7, 23, 59, 59, 999, 999));
    addAppointment(QStringLiteral("midnight"), kToday);
    addAppointment(QStringLiteral("next-midnight"), LocalDateTime(2026, 3, 8));
    addAppointment(QStringLiteral("yesterday"), LocalDateTime(2026, 3, 6, 23, 59, 59, 999, 999));
    // "late" was added before "midnight" but comes last, so the order follows the start time and
    // not the list.
    EXPECT_EQ(todayIds(), "midnight appointment-note-demo appointment-1 appointment-2 appointment-3 late");
}

TEST_F(DashboardFigures, ArrivedAndCancelledCountInTheTotalOnly) {
    // The sample's own four appointments would otherwise add to the counts below.
    store.appointments.clear();
    const AppointmentStatus statuses[] = {AppointmentStatus::pending,   AppointmentStatus::confirmed,
                                          AppointmentStatus::arrived,   AppointmentStatus::completed,
                                          AppointmentStatus::cancelled, AppointmentStatus::noShow,
                                          AppointmentStatus::noShow};
    // Hours 8 to 14 give the seven appointments distinct ids, a8 to a14, and keep them all within
    // today.
    int hour = 8;
    for (AppointmentStatus status : statuses) {
        addAppointment(QStringLiteral("a%1").arg(hour), LocalDateTime(2026, 3, 7, hour), status);
        ++hour;
    }
    const DashboardDay day = dashboardDay(store, LocalDateTime::now());
    // Seven in total, but 1 completed + 2 waiting + 2 no-shows make five. Pending and confirmed
    // count as waiting; the arrived and the cancelled one fall in no group, so the groups need not
    // add up to the total.
    EXPECT_EQ(day.appointments.size(), 7u);
    EXPECT_EQ(day.completed, 1);
    EXPECT_EQ(day.waiting, 2);
    EXPECT_EQ(day.noShow, 2);
}

TEST_F(DashboardFigures, OnlyAppointmentsTheUserMaySee) {
    // Deniz holds the 9:00, 10:00 and 15:00 appointments, Can the 12:00 one.
    signInAs(QStringLiteral("own-staff"), {P::appointmentsView}, QStringLiteral("staff-deniz"));
    EXPECT_EQ(todayIds(), "appointment-note-demo appointment-1 appointment-3");
    // The sample's one completed appointment is Can's at 12:00, so the counts are taken after the
    // filter by user, not before it.
    EXPECT_EQ(dashboardDay(store, LocalDateTime::now()).completed, 0);

    // Permission to view without a linked staff member, and without the permission for all staff,
    // leaves nothing to show.
    signInAs(QStringLiteral("unlinked"), {P::appointmentsView});
    EXPECT_EQ(todayIds(), "");

    // The reverse case: a linked staff member does not replace the view permission.
    signInAs(QStringLiteral("no-view"), {P::customersView}, QStringLiteral("staff-deniz"));
    EXPECT_EQ(todayIds(), "");

    store.signedIn = false;
    EXPECT_EQ(todayIds(), "");
}

TEST_F(DashboardFigures, AppointmentsOfEveryAccessibleBranch) {
    accesstest::addBranch(store, QStringLiteral("branch-2"));
    auto other = addAppointment(QStringLiteral("other-branch"), LocalDateTime(2026, 3, 7, 11));
    other->branchId = QStringLiteral("branch-2");
    // If adding a branch had switched to it, finding its appointment would prove nothing about
    // other branches.
    ASSERT_EQ(store.currentBranchId, QStringLiteral("branch-main"));
    EXPECT_NE(todayIds().find("other-branch"), std::string::npos);
}

TEST(DashboardReminders, OverdueAndNearCounts) {
    const std::vector<VeterinaryReminderItem> items = {
        reminder(LocalDateTime(2026, 2, 1), true),
        reminder(LocalDateTime(2026, 3, 6, 23, 59), true),
        reminder(LocalDateTime(2026, 3, 10), true),  // marked overdue: never near, whatever its date
        reminder(kToday, false),
        reminder(LocalDateTime(2026, 3, 14, 23, 59), false),  // 7 days after today
        reminder(LocalDateTime(2026, 3, 15), false),          // 8 days
        reminder(LocalDateTime(2026, 4, 1), false),
    };
    // Nearness is counted in calendar days from 0 to 7, not in elapsed hours. Midnight today is
    // already past at 09:05 yet still near, and 14 March 23:59 is near although it lies more than
    // 7 × 24 hours ahead.
    const ReminderCounts counts = reminderCounts(items, LocalDateTime(2026, 3, 7, 9, 5));
    EXPECT_EQ(counts.overdue, 3);
    EXPECT_EQ(counts.near, 2);
}

TEST_F(DashboardFigures, LowStockItemsAndTheirPreview) {
    // Sample: the oxidant (0,8 of 1 lt) and the gloves (1 of 2 boxes) are low.
    auto low = lowStockItems(store);
    ASSERT_EQ(low.size(), 2u);
    // A fraction is shown with two decimals and a comma, a whole quantity with none.
    EXPECT_EQ(lowStockPreview(low), QStringLiteral("Sarf sıvısı: 0,80 lt · Nitril eldiven: 1 kutu"));

    // Uses the id as the name too, so the expected preview can be read off the ids.
    auto item = [this](const char *id, double quantity, double minimum, StockUnit unit, bool active = true) {
        auto s = std::make_shared<StockItem>();
        s->id = QString::fromLatin1(id);
        s->name = QString::fromLatin1(id);
        s->quantity = quantity;
        s->minimumLevel = minimum;
        s->unit = unit;
        s->isActive = active;
        store.stockItems.push_back(s);
    };
    item("negative", -2, 1, StockUnit::piece);
    item("empty", 0, 5, StockUnit::gram);
    // A quantity equal to the minimum already counts as low: 5 of 5 is in, 6 of 5 is out. An
    // inactive item is left out even at zero.
    item("at-minimum", 5, 5, StockUnit::milliliter);
    item("inactive", 0, 5, StockUnit::piece, false);
    item("above", 6, 5, StockUnit::kilogram);
    QStringList order;
    for (const auto &s : lowStockItems(store)) order << s->id;
    // The expected order rises with the bare quantity, whatever the unit: -2, 0, 0.8, 1, 5.
    // Ranking by share of the minimum would put the gloves (1 of 2) before the oxidant (0.8 of 1).
    EXPECT_EQ(order, (QStringList{"negative", "empty", "stock-oxidant", "stock-glove", "at-minimum"}));
    // The preview names the first four only.
    EXPECT_EQ(lowStockPreview(lowStockItems(store)),
              QStringLiteral("negative: -2 adet · empty: 0 g · Sarf sıvısı: 0,80 lt · Nitril eldiven: 1 kutu"));
    // The preview above cannot show these two units: the kilogram item is not low, and the
    // milliliter item is fifth in the list.
    EXPECT_EQ(stockUnitLabel(StockUnit::kilogram), QStringLiteral("kg"));
    EXPECT_EQ(stockUnitLabel(StockUnit::milliliter), QStringLiteral("ml"));
}

TEST_F(DashboardFigures, WhatsAppReminderNeedsPermissionConsentSwitchAndPhone) {
    // Meets every condition while the owner is signed in. The copies below break one condition
    // apiece, so a failure points to that condition.
    Customer ready;
    ready.whatsAppConsent = true;
    ready.reminderEnabled = true;
    ready.phone = QStringLiteral("0532 111 22 33");
    EXPECT_TRUE(reminderWhatsAppEnabled(store, ready));

    Customer noConsent = ready;
    noConsent.whatsAppConsent = false;
    Customer remindersOff = ready;
    remindersOff.reminderEnabled = false;
    Customer blankPhone = ready;
    blankPhone.phone = QStringLiteral("   ");
    for (const Customer *c : {&noConsent, &remindersOff, &blankPhone}) EXPECT_FALSE(reminderWhatsAppEnabled(store, *c));

    // The same customer is refused now, which leaves the user's permission as the cause.
    signInAs(QStringLiteral("viewer"), {P::engagementView});
    EXPECT_FALSE(reminderWhatsAppEnabled(store, ready));
}

TEST_F(DashboardFigures, GuestAndWalkInIdsGiveTransientCustomers) {
    struct Case {
        QString id;
        QString expectedId;
        QString name;
        QString phone;
        QString source;
    };
    const QString walkIn = QStringLiteral("__vorla_walk_in__");
    const QString guest = QStringLiteral("__vorla_walk_in_appointment__");
    const QString sale = QStringLiteral("Misafir / Hızlı satış");
    const QString quick = QStringLiteral("Misafir / Hızlı randevu");
    const QString quickSource = QStringLiteral("Hızlı randevu");
    const QString saleSource = QStringLiteral("Hızlı adisyon");
    // The id itself carries the guest's details, as mark::name::phone::suffix. Name and phone are
    // percent-encoded, so the "::" inside "Ali::Veli" is written %3A%3A and does not split the
    // name; the suffix shows up in none of the customer's details.
    const QString encoded = guest + QStringLiteral("::Ali%3A%3AVeli%20%C5%9Een::0532%20111::1772874359123456");
    // A name is taken over only if a phone part follows it, even an empty one: "::Ayşe::" works,
    // "::Zeynep" does not. A malformed escape (%zz) or a blank name brings back the default name
    // and drops the phone as well. A plus sign stays a plus sign. The customer keeps the full id
    // it was asked for, except that a blank id becomes the plain walk-in mark.
    const Case cases[] = {
        {QString(), walkIn, sale, QString(), saleSource},
        {QStringLiteral("   "), walkIn, sale, QString(), saleSource},
        {guest, guest, quick, QString(), quickSource},
        {encoded, encoded, QStringLiteral("Ali::Veli Şen"), QStringLiteral("0532 111"), quickSource},
        {walkIn + QStringLiteral("::Ay%C5%9Fe::"), walkIn + QStringLiteral("::Ay%C5%9Fe::"), QStringLiteral("Ayşe"),
         QString(), saleSource},
        {walkIn + QStringLiteral("::Zeynep"), walkIn + QStringLiteral("::Zeynep"), sale, QString(), saleSource},
        {walkIn + QStringLiteral("::%zzname::0532::1"), walkIn + QStringLiteral("::%zzname::0532::1"), sale, QString(),
         saleSource},
        {walkIn + QStringLiteral("::%20%20::::1"), walkIn + QStringLiteral("::%20%20::::1"), sale, QString(),
         saleSource},
        {walkIn + QStringLiteral("::a+b::1"), walkIn + QStringLiteral("::a+b::1"), QStringLiteral("a+b"),
         QStringLiteral("1"), saleSource},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const auto customer = customerById(store, c.id);
        ASSERT_TRUE(customer);
        EXPECT_EQ(customer->id, c.expectedId);
        EXPECT_EQ(customer->name, c.name);
        EXPECT_EQ(customer->phone, c.phone);
        EXPECT_EQ(customer->source, c.source);
        EXPECT_EQ(customer->group, CustomerGroup::standard);
        EXPECT_TRUE(isAnonymousCustomerId(c.id));
    }
    // New each time, never in the list.
    EXPECT_NE(customerById(store, guest), customerById(store, guest));
    EXPECT_EQ(store.customers.size(), 3u);
    EXPECT_FALSE(isAnonymousAppointmentCustomerId(walkIn));
    // A blank id counts as a walk-in customer, but not as an appointment guest.
    EXPECT_FALSE(isAnonymousAppointmentCustomerId(QString()));
    EXPECT_FALSE(isAnonymousWalkInCustomerId(guest));
    // The mark has to stand alone or be followed by "::"; merely starting with it is not enough.
    EXPECT_FALSE(isAnonymousCustomerId(QStringLiteral("__vorla_walk_in__x")));
}

TEST_F(DashboardFigures, LookupsOfMissingRecords) {
    // Compares pointers: the lookup hands out the stored record itself, not a copy.
    EXPECT_EQ(customerById(store, QStringLiteral("customer-ayse")), store.customers.front());
    EXPECT_EQ(serviceById(store, QStringLiteral("service-cut"))->name, QStringLiteral("Standart Hizmet"));
    EXPECT_EQ(staffById(store, QStringLiteral("staff-can"))->name, QStringLiteral("Can Aydın"));

    // The OrNull lookups return null for an unknown id, while the plain ones throw, so callers
    // that may meet such ids need the former.
    const QString gone = QStringLiteral("from-another-device");
    EXPECT_EQ(customerByIdOrNull(store, gone), nullptr);
    EXPECT_EQ(serviceByIdOrNull(store, gone), nullptr);
    EXPECT_EQ(staffByIdOrNull(store, gone), nullptr);
    EXPECT_THROW(customerById(store, gone), AppError);
    EXPECT_THROW(serviceById(store, gone), AppError);
    EXPECT_THROW(staffById(store, gone), AppError);
    // A name with a fallback: blank and unknown ids alike.
    for (const QString &id : {QString(), QStringLiteral("  "), gone})
        EXPECT_EQ(staffNameOr(store, id, QStringLiteral("Belirtilmedi")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(staffNameOr(store, QStringLiteral("staff-can"), QStringLiteral("Belirtilmedi")),
              QStringLiteral("Can Aydın"));
}

TEST_F(DashboardFigures, AppointmentNotes) {
    auto appointment = store.appointments.front();
    // Created before the first edit so that it counts every change signal from here on, including
    // any sent during the sign-ins below.
    QSignalSpy changed(&store, &AppStore::changed);
    updateAppointmentNotes(store, *appointment, QStringLiteral("  Yeni not \n"));
    EXPECT_EQ(appointment->notes, QStringLiteral("Yeni not"));
    // Exact equality holds because the clock does not advance between the edit and this check.
    EXPECT_EQ(appointment->updatedAt, LocalDateTime::now());
    EXPECT_EQ(changed.count(), 1);

    // A user who may only view, or may not see this staff member's appointments, changes nothing and is told.
    signInAs(QStringLiteral("viewer"), {P::appointmentsView, P::appointmentsAllStaff});
    // A returned value is the refusal message; success returns none.
    EXPECT_TRUE(updateAppointmentNotes(store, *appointment, QStringLiteral("başka")).has_value());
    signInAs(QStringLiteral("other-staff"), {P::appointmentsManage}, QStringLiteral("staff-can"));
    EXPECT_TRUE(updateAppointmentNotes(store, *appointment, QStringLiteral("başka")).has_value());
    store.signedIn = false;  // the session ended under an open dialog
    store.currentUserId.clear();
    EXPECT_TRUE(updateAppointmentNotes(store, *appointment, QStringLiteral("başka")).has_value());
    EXPECT_EQ(appointment->notes, QStringLiteral("Yeni not"));
    EXPECT_EQ(changed.count(), 1);
}
