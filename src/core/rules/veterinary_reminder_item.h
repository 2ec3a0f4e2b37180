#pragma once

#include <QString>
#include <memory>

#include "core/records/customer.h"
#include "core/records/local_date_time.h"

// One open veterinary follow-up of a pet: a control visit or the repeat of a vaccine or parasite
// treatment. Built at run time by the reminder builder, never stored.
enum class VeterinaryReminderKind { control, preventive };

// What the item's icon shows: the control's repeating calendar, or the repeat's care type.
enum class VeterinaryReminderIcon { repeatCalendar, vaccine, liquidMedicine, pestControl, healthShield };

struct VeterinaryReminderItem {
    VeterinaryReminderKind kind = VeterinaryReminderKind::control;
    QString sourceId;  // the examination (control) or the vaccination (preventive)
    QString branchId;
    std::shared_ptr<Customer> customer;  // shared with the store
    CustomerLinkedProfile petProfile;
    LocalDateTime date;  // the control date or the next due date
    QString title;
    QString detail;
    VeterinaryReminderIcon icon = VeterinaryReminderIcon::repeatCalendar;
    bool overdue = false;
};
