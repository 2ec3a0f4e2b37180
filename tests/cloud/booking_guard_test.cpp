/*
 * Checks that two devices of one business cannot both hold a staff member's slot, even when the
 * second has not seen the first one's booking. The fixture gives device A a service and a staff
 * member, switches online booking on, and only then signs B in, so that both start with the guard
 * on. One test follows refused bookings, a refused move and a cancellation; the other makes B's
 * upload fail and checks that its booking and its reservation are both undone.
 */
#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/store/app_store_appointments.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_online_booking.h"

namespace {

// Two devices of one business with online booking switched on, so the server guards the slots.
class BookingGuard : public ::testing::Test {
protected:
    TestEnvironment env;  // now is 07.03.2026: the bookings below lie in the future
    // Members are built in this order: the registration and both devices need config, and env must
    // be there before them and outlive them.
    const CloudConfig &config = LocalBackend::instance().config();
    const QString email = registerBusiness(config);
    Device a{config};
    Device b{config};
    QString staffId;
    QString serviceId;

    void SetUp() override {
        signIn(a);
        auto service = std::make_shared<ServiceItem>();
        service->id = serviceId = QStringLiteral("svc-exam");
        service->name = QStringLiteral("Muayene");
        service->durationMinutes = 30;
        auto member = std::make_shared<StaffMember>();
        member->id = staffId = QStringLiteral("staff-vet");
        member->name = QStringLiteral("Veteriner");
        member->serviceIds = {serviceId};
        member->branchIds = {a->currentBranchId};
        a->services.push_back(service);
        a->staff.push_back(member);
        // The records were put straight into the lists, so the store has to be told which
        // collections changed before the switch below synchronises them.
        a->notifyListeners(StoreChange::of({Collection::services, Collection::staff}));
        ASSERT_TRUE(staffAvailableToCurrentUser(*a, *member));
        ASSERT_FALSE(staffId.isEmpty());
        ASSERT_EQ(runTask(setOnlineBookingEnabled(*a, true)), std::nullopt);  // synchronises first
        EXPECT_TRUE(a->cloudSyncService().localMeta.bookingGuardEnabled);
        signIn(b);
        EXPECT_TRUE(b->cloudSyncService().localMeta.bookingGuardEnabled);  // read at sign-in
    }
    // A failed ASSERT here leaves this helper only; SetUp goes on with its next line.
    void signIn(Device &device) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
    }
    AppointmentForm at(int hour, int minute = 0) const {
        return {.customerId = QStringLiteral("__vorla_walk_in_appointment__"),
                .status = AppointmentStatus::pending,
                .notes = {},
                .serviceId = serviceId,
                .staffId = staffId,
                .startAt = LocalDateTime(2026, 3, 10, hour, minute)};
    }
    // Matches the start time alone, whatever the status or staff member: a cancelled booking is
    // found too, one at 10:15 is not found for hour 10. Null when nothing starts then.
    static std::shared_ptr<Appointment> bookedAt(Device &device, int hour) {
        for (const auto &appointment : device->appointments)
            if (appointment->startAt == LocalDateTime(2026, 3, 10, hour)) return appointment;
        return nullptr;
    }
};

}  // namespace

TEST_F(BookingGuard, TwoDevicesCannotBookOneStaffMembersSlot) {
    ASSERT_EQ(runTask(addAppointmentSafely(*a, at(10))), std::nullopt);
    // B has not seen A's booking: its own clash test passes, the server's does not.
    const std::size_t before = b->appointments.size();
    // The service takes 30 minutes, so A holds 10:00 to 10:30 and 10:15 falls inside it.
    EXPECT_EQ(runTask(addAppointmentSafely(*b, at(10, 15))),
              QStringLiteral("Seçilen personelin bu saatte başka randevusu var."));
    EXPECT_EQ(b->appointments.size(), before);

    // A refused move leaves the appointment where it was, and its slot held.
    ASSERT_EQ(runTask(addAppointmentSafely(*b, at(12))), std::nullopt);
    const auto moved = bookedAt(b, 12);
    ASSERT_TRUE(moved);
    EXPECT_EQ(runTask(updateAppointmentScheduleSafely(*b, moved, LocalDateTime(2026, 3, 10, 10, 0))),
              QStringLiteral("Seçilen personelin bu saatte başka randevusu var."));
    EXPECT_EQ(moved->startAt, LocalDateTime(2026, 3, 10, 12, 0));
    // B's own list cannot show whether the server still holds 12:00; a refusal on A does.
    EXPECT_EQ(runTask(addAppointmentSafely(*a, at(12))),
              QStringLiteral("Seçilen personelin bu saatte başka randevusu var."));

    // Cancelling frees the slot for the other device.
    ASSERT_EQ(runTask(updateAppointmentStatusSafely(*b, moved, AppointmentStatus::cancelled)), std::nullopt);
    EXPECT_EQ(runTask(addAppointmentSafely(*a, at(12))), std::nullopt);
}

TEST_F(BookingGuard, AFailedPushTakesTheBookingBackAndFreesTheSlot) {
    // A writes a record under the same key first, so B's upload is refused as a conflict.
    Device *other = &a;
    const QString staff = staffId;
    const QString service = serviceId;
    // The hook is set on B's engine alone, so A's synchronisation inside it does not call it
    // again. The key is taken by value because it must outlive the co_await.
    b->cloudEngine().setBeforePushForTesting([other, staff, service](QString key) -> QCoro::Task<> {
        if (!key.startsWith(QLatin1String("appointments/"))) co_return;
        auto twin = std::make_shared<Appointment>();
        // Everything after the first slash: "appointments/abc" gives "abc", the id of B's booking.
        twin->id = key.section(QLatin1Char('/'), 1);
        twin->customerId = QStringLiteral("__vorla_walk_in_appointment__");
        twin->serviceId = service;
        twin->staffId = staff;
        // Cancelled and on another day, the twin collides by key only and takes no part in the
        // 15:00 slot tested at the end.
        twin->status = AppointmentStatus::cancelled;
        twin->startAt = LocalDateTime(2026, 3, 20, 9, 0);
        (*other)->appointments.push_back(twin);
        (*other)->notifyListeners(StoreChange::record(Collection::appointments, twin->id));
        co_await (*other)->syncCloud();
    });
    const std::optional<QString> answer = runTask(addAppointmentSafely(*b, at(15)));
    b->cloudEngine().setBeforePushForTesting(nullptr);
    ASSERT_TRUE(answer.has_value());
    // Even if B took over A's twin under the same id, that one starts on the 20th and would not be
    // found here.
    EXPECT_FALSE(bookedAt(b, 15));
    // The reservation went with it: A may book the slot.
    EXPECT_EQ(runTask(addAppointmentSafely(*a, at(15))), std::nullopt);
}
