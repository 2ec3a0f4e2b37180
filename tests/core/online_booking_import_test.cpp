/*
 * Feeds JSON rows to importOnlineBookingRows against a store held in memory and checks the
 * appointments, customers and change announcements that result. Each test starts from the state
 * SetUp builds, changes a few fields of a valid pending request through row(), and imports it. The
 * import returns 1 for a row that changed the store and 0 for a row it passed over. Announcements
 * arrive through stateChanged and collect in batches, so a test can also prove that nothing was
 * announced.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/access_support.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_online_booking.h"
#include "support/test_environment.h"

namespace {

// A clinic with one vet who performs the examination in the main branch and in branch-2 (inactive
// branch-3 exists too), a customer of the main branch reachable by phone and one by e-mail.
struct BookingImport : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    std::shared_ptr<StaffMember> vet;
    std::vector<StoreChange> batches;

    // The signal is connected last, so batches holds only what a test itself causes and none of
    // the preparation.
    void SetUp() override {
        store.branches.clear();
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true);
        accesstest::addBranch(store, QStringLiteral("branch-2"));
        accesstest::addBranch(store, QStringLiteral("branch-3"), false);
        // The vet is assigned to branch-3 as well, so a row refused for that branch is refused for
        // the inactive branch and not for a vet who does not work there.
        vet = accesstest::addStaff(
            store, QStringLiteral("staff-1"),
            {QStringLiteral("branch-main"), QStringLiteral("branch-2"), QStringLiteral("branch-3")});
        vet->serviceIds = {QStringLiteral("svc-1")};
        auto service = std::make_shared<ServiceItem>();
        service->id = QStringLiteral("svc-1");
        service->name = QStringLiteral("Muayene");
        // A row whose duration is null or unreadable ends up with these 30 minutes.
        service->durationMinutes = 30;
        service->standardPrice = 500;
        store.services.push_back(service);
        customer("cust-mail", QStringLiteral("ada@example.test"), {});
        customer("cust-phone", {}, QStringLiteral("0532 111 22 33"));
        QObject::connect(&store, &AppStore::stateChanged, [this](const StoreChange &c) { batches.push_back(c); });
    }
    // Returns the record after it is already in the store, so a caller can still adjust it, as
    // CustomerMatching does with the branch.
    std::shared_ptr<Customer> customer(const char *id, const QString &email, const QString &phone) {
        auto c = std::make_shared<Customer>();
        c->id = QString::fromUtf8(id);
        c->name = c->id;
        c->email = email;
        c->phone = phone;
        store.customers.push_back(c);
        return c;
    }
    // Builds one row as text: a complete, acceptable request with the given fields laid over it.
    // An empty argument becomes a null JSON value, which has no items, so row({}) is the plain
    // request.
    static std::string row(nlohmann::json changes) {
        nlohmann::json r = {{"appointment_record_id", "booking-1"},
                            {"status", "pending"},
                            {"branch_record_id", "branch-main"},
                            {"service_record_id", "svc-1"},
                            {"staff_record_id", "staff-1"},
                            {"starts_at", "2026-03-09T10:00:00Z"},
                            {"duration_minutes", nullptr},
                            {"customer_record_id", "cust-new"},
                            {"customer_name", nullptr},
                            {"phone_e164", nullptr},
                            {"email", nullptr},
                            {"updated_at", "2026-03-07T08:00:00Z"}};
        for (auto &[key, value] : changes.items()) r[key] = value;
        return r.dump();
    }
    // Returns null when no appointment has the id, so tests that expect one check the pointer or
    // rely on an import that returned 1.
    std::shared_ptr<Appointment> appointment(const QString &id) const {
        for (const auto &a : store.appointments)
            if (a->id == id) return a;
        return nullptr;
    }
};

}  // namespace

TEST_F(BookingImport, ANewRequestBecomesAnAppointmentWithItsCustomer) {
    ASSERT_EQ(importOnlineBookingRows(store, {row({{"status", "confirmed"}, {"customer_note", "Aşı kartı"}})}), 1);
    const auto booked = appointment(QStringLiteral("booking-1"));
    ASSERT_TRUE(booked);
    EXPECT_EQ(booked->status, AppointmentStatus::confirmed);
    // The row's duration is null and it carries no price, so both the 30 minutes and the 500 come
    // from svc-1.
    EXPECT_EQ(booked->durationMinutes, 30);
    EXPECT_EQ(booked->createdByName, QStringLiteral("Online randevu"));
    EXPECT_EQ(booked->notes, QStringLiteral("Aşı kartı"));
    EXPECT_DOUBLE_EQ(booked->price, 500);
    const auto &made = store.customers.back();
    EXPECT_EQ(made->id, QStringLiteral("cust-new"));
    // The row has a null customer_name and no consent field: the new customer gets a fixed name,
    // and consent stays off unless the row grants it.
    EXPECT_EQ(made->name, QStringLiteral("Online müşteri"));
    EXPECT_EQ(made->source, QStringLiteral("Online randevu"));
    EXPECT_FALSE(made->marketingConsent);
    // Customer and appointment must arrive in a single announcement that carries both ids.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches[0].touches(Collection::appointments));
    EXPECT_TRUE(batches[0].touches(Collection::customers));
    EXPECT_TRUE(batches[0].ids.contains(QStringLiteral("booking-1")));
    EXPECT_TRUE(batches[0].ids.contains(QStringLiteral("cust-new")));

    // The same request again changes nothing and announces nothing.
    EXPECT_EQ(importOnlineBookingRows(store, {row({{"status", "confirmed"}})}), 0);
    // The repeated row lacks the customer note, and even that does not count as a change.
    EXPECT_EQ(batches.size(), 1u);
}

// Which customer a request lands on: an id already known (in any branch) is never made twice; a phone match
// of the branch wins over an earlier e-mail match.
TEST_F(BookingImport, CustomerMatching) {
    struct Case {
        nlohmann::json fields;
        const char *customerId;
    };
    // Without e-mail and phone this customer can be found by id alone, and it sits in a branch
    // other than the one requested.
    customer("cust-elsewhere", {}, {})->branchId = QStringLiteral("branch-2");
    // The case that creates cust-new has to stay last. The first three rows carry the same default
    // id and must find it unknown, otherwise they would no longer test matching by phone or
    // e-mail.
    const std::vector<Case> cases = {
        {{{"phone_e164", "+90 532 111 22 33"}}, "cust-phone"},
        {{{"email", " ADA@example.test "}}, "cust-mail"},
        {{{"email", "ada@example.test"}, {"phone_e164", "905321112233"}}, "cust-phone"},
        {{{"customer_record_id", "cust-elsewhere"}}, "cust-elsewhere"},
        {{{"customer_record_id", "cust-new"}, {"customer_name", "Deniz"}, {"marketing_consent", true}}, "cust-new"},
    };
    // Each case takes its own hour from 09:00 to 13:00, so the 30-minute visits to the one vet
    // never collide.
    int hour = 9;
    for (const Case &c : cases) {
        nlohmann::json fields = c.fields;
        // The id is built before hour is advanced further down, so the first case is booking-9 at
        // 09:00.
        const std::string id = "booking-" + std::to_string(hour);
        fields["appointment_record_id"] = id;
        fields["starts_at"] = QStringLiteral("2026-03-09T%1:00:00Z").arg(hour++, 2, 10, QLatin1Char('0')).toStdString();
        const std::size_t customers = store.customers.size();
        ASSERT_EQ(importOnlineBookingRows(store, {row(fields)}), 1) << fields.dump();
        EXPECT_EQ(appointment(QString::fromStdString(id))->customerId, QString::fromUtf8(c.customerId))
            << fields.dump();
        // The comparison adds 1 only for cust-new; in the other cases the number of customers must
        // stay the same.
        EXPECT_EQ(store.customers.size(), customers + (QLatin1String(c.customerId) == QLatin1String("cust-new")));
    }
    EXPECT_EQ(store.customers.back()->name, QStringLiteral("Deniz"));
    EXPECT_TRUE(store.customers.back()->marketingConsent);
    int sameId = 0;
    for (const auto &c : store.customers) sameId += c->id == QLatin1String("cust-elsewhere");
    EXPECT_EQ(sameId, 1);
}

// Rows that cannot be placed are skipped (and tried again at the next run); nothing is announced for them.
TEST_F(BookingImport, RowsThatCannotBePlacedAreSkipped) {
    // Occupies the vet from 10:30 on 9 March, for the last of the skipped rows.
    auto busy = std::make_shared<Appointment>();
    busy->id = QStringLiteral("local-1");
    busy->staffId = QStringLiteral("staff-1");
    busy->startAt = LocalDateTime(2026, 3, 9, 10, 30);
    store.appointments.push_back(busy);
    // Each entry spoils an otherwise acceptable request in one respect. The last one is a clash:
    // 45 minutes from 10:00 run to 10:45, past the start of local-1 at 10:30.
    const std::vector<nlohmann::json> skipped = {
        {{"appointment_record_id", ""}},
        {{"status", "cancelled"}},
        {{"branch_record_id", "branch-unknown"}},
        {{"branch_record_id", "branch-3"}},
        {{"service_record_id", "svc-other"}},
        {{"staff_record_id", "staff-other"}},
        {{"starts_at", "yarın"}},
        {{"customer_record_id", nullptr}},
        {{"starts_at", "2026-03-09T10:00:00Z"}, {"duration_minutes", 45}},
    };
    for (const auto &fields : skipped) EXPECT_EQ(importOnlineBookingRows(store, {row(fields)}), 0) << fields.dump();
    EXPECT_TRUE(batches.empty());
    // The row uses 10 March, away from local-1, so the inactive vet is the only reason left to
    // skip it. The same start is accepted below once the vet is active again.
    vet->isActive = false;
    EXPECT_EQ(importOnlineBookingRows(store, {row({{"starts_at", "2026-03-10T10:00:00Z"}})}), 0);
    vet->isActive = true;
    // A branch of its own ("branch-main") needs no record; a duration that is no number takes the service's.
    store.branches.clear();
    // With branch-2 present the list is not empty, so the row is accepted for its branch id and
    // not because the store has no branches at all.
    accesstest::addBranch(store, QStringLiteral("branch-2"));
    EXPECT_EQ(
        importOnlineBookingRows(store, {row({{"starts_at", "2026-03-10T10:00:00Z"}, {"duration_minutes", "kırk"}})}),
        1);
    EXPECT_EQ(appointment(QStringLiteral("booking-1"))->durationMinutes, 30);
}

// Status changes reach appointments already imported; a status the import does not know is ignored.
TEST_F(BookingImport, StatusChangesReachImportedAppointments) {
    ASSERT_EQ(importOnlineBookingRows(store, {row({})}), 1);
    EXPECT_EQ(importOnlineBookingRows(store, {row({{"status", "arrived"}})}), 0);
    // A cancelled row is skipped when its appointment is unknown, but here the appointment exists
    // and the row changes it.
    EXPECT_EQ(importOnlineBookingRows(store, {row({{"status", "cancelled"}, {"updated_at", "2026-03-07T08:30:00Z"}})}),
              1);
    const auto booked = appointment(QStringLiteral("booking-1"));
    EXPECT_EQ(booked->status, AppointmentStatus::cancelled);
    // The appointment takes the row's own time of change, not the time of the import.
    EXPECT_EQ(booked->updatedAt, *LocalDateTime::parse(QStringLiteral("2026-03-07T08:30:00Z")));
    // Only the appointment is announced, since the customer was not touched.
    EXPECT_EQ(batches.back().ids, QStringList{QStringLiteral("booking-1")});
}
