#pragma once

// The appointment book: clash tests, the half-hour grid, the local changes of an appointment and their
// server-guarded forms ("…Safely"), which reserve the slot on the server, change the appointment here,
// push it to the cloud at once and undo everything when a step fails. Views call the guarded forms.

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/rules/appointment_schedule.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_tickets.h"
#include "core/store/store_face.h"

// The clash text when an active appointment of the staff member (any branch) overlaps the interval.
std::optional<QString> appointmentConflict(const StoreFace &store, const QString &staffId, const LocalDateTime &start,
                                           int durationMinutes, const QString &ignoreAppointmentId = {});
bool slotIsAvailable(const StoreFace &store, int durationMinutes, const QString &staffId, const LocalDateTime &start);
// Starts every 30 minutes from 08:00 whose end falls by 21:00; the same for every staff member.
inline std::vector<LocalDateTime> appointmentSlots(const LocalDateTime &day, int durationMinutes) {
    return appointmentrules::slotsOfDay(day, durationMinutes);
}
// Who booked it: the stored name, else the user's name or username, "Eski kullanıcı" for a deleted user.
QString appointmentCreatorName(const StoreFace &store, const Appointment &appointment);

struct AppointmentForm {
    QString customerId{};
    AppointmentStatus status = AppointmentStatus::pending;
    QString notes{};
    QString serviceId{};
    QString staffId{};
    LocalDateTime startAt{};
};

// ---- Local changes (a Turkish refusal or nothing; each notifies once when it changed something)
std::optional<QString> addAppointment(AppStore &store, const QString &id, const AppointmentForm &form);
std::optional<QString> updateAppointmentSchedule(AppStore &store, Appointment &appointment,
                                                 const LocalDateTime &startAt);
// The service lines of the appointment's tickets follow, and the commissions of paid tickets with them.
std::optional<QString> updateAppointmentStaff(AppStore &store, Appointment &appointment, const QString &staffId);
// Refuses silently (no right, not visible, leaving completed without the right).
void updateAppointmentStatus(AppStore &store, Appointment &appointment, AppointmentStatus status);

// ---- Server-guarded changes
QCoro::Task<std::optional<QString>> addAppointmentSafely(AppStore &store, AppointmentForm form);
QCoro::Task<std::optional<QString>> updateAppointmentScheduleSafely(AppStore &store,
                                                                    std::shared_ptr<Appointment> appointment,
                                                                    LocalDateTime startAt);
QCoro::Task<std::optional<QString>> updateAppointmentStaffSafely(AppStore &store,
                                                                 std::shared_ptr<Appointment> appointment,
                                                                 QString staffId);
// Pushed with the ordinary synchronisation: no immediate push, no rollback.
QCoro::Task<std::optional<QString>> updateAppointmentStatusSafely(AppStore &store,
                                                                  std::shared_ptr<Appointment> appointment,
                                                                  AppointmentStatus status);
// Active and starting after now: its slot is held on the server.
bool _appointmentNeedsBookingGuard(const Appointment &appointment, const LocalDateTime &now);

inline const QString kAppointmentEditRefused = QStringLiteral("Randevu düzenleme yetkiniz yok.");
