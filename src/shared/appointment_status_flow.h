#pragma once

// The one way a view changes an appointment's status: the completed status asks first (and is locked
// for users without the right), everything goes through the server-guarded store operation, and a
// refusal shows in a snack bar.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/records/appointment.h"

class AppStore;
class StoreFace;

namespace theme {
// The colour of a status (the theme's status roles).
QColor appointmentStatusColour(AppointmentStatus status);
}  // namespace theme

QCoro::Task<> requestAppointmentStatusChange(QWidget *context, std::shared_ptr<Appointment> appointment,
                                             AppStore &store, AppointmentStatus status);

// The status badge of an appointment row: its status in colour with a menu of the six statuses while
// `enabled` and not locked (completed without the right to change it: a lock instead).
QWidget *appointmentStatusBadge(QWidget *context, AppStore &store, std::shared_ptr<Appointment> appointment,
                                bool enabled);
