#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/local_date_time.h"
#include "core/rules/veterinary_reminder_item.h"

class AppStore;
class QWidget;
struct Customer;

// What the start page uses of the subsystems built after it: the clinic's follow-ups, the appointment and
// customer dialogs and the status flow. Each is filled in by the subsystem that owns it; an empty one does
// the least: no follow-ups, no sending time, and buttons that open nothing.
struct DashboardServices {
    // The branch's open follow-ups within the horizon, overdue first, then by date.
    std::function<std::vector<VeterinaryReminderItem>(AppStore &, int horizonDays, const QString &branchId)>
        reminderItems;
    // When the item's WhatsApp reminder was last logged.
    std::function<std::optional<LocalDateTime>(AppStore &, const VeterinaryReminderItem &)> reminderLastSent;
    std::function<void(QWidget *context, const VeterinaryReminderItem &, AppStore &)> openReminderWhatsApp;
    std::function<void(QWidget *context, std::shared_ptr<Appointment>, AppStore &)> showAppointmentDetail;
    std::function<void(QWidget *context, bool canEdit, std::shared_ptr<Customer>, AppStore &,
                       std::shared_ptr<Appointment> currentAppointment)>
        showCustomerProfile;
    std::function<void(QWidget *context, std::shared_ptr<Appointment>, AppStore &, AppointmentStatus)>
        requestStatusChange;
};

// The program-wide set that new dashboards start with; the subsystems fill in their parts at start-up.
DashboardServices &dashboardServices();
