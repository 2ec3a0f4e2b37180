#pragma once

// WhatsApp reminders of appointments: the reminder text, the chat links, the log of sendings and the template.
// No permission is checked here: the engagement page offers the actions to those who may manage.

#include <QUrl>
#include <optional>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/store/store_face.h"

// The business's template filled for the appointment (customer, start date and time, service, staff member).
QString buildReminderMessage(const StoreFace &store, const Appointment &appointment);
// The chat link to the appointment's customer carrying its reminder text; none when the phone holds no digit.
std::optional<QUrl> whatsAppUriForAppointment(const StoreFace &store, const Appointment &appointment);
std::optional<QUrl> whatsAppUriForCustomerMessage(const Customer &customer, const QString &message);
// Stamps the appointment's reminderSentAt and logs the text as built now, at the head of the reminder logs.
void markReminderSent(AppStore &store, Appointment &appointment);
// Stores the trimmed template; a blank one changes nothing and announces nothing.
void updateReminderTemplate(AppStore &store, const QString &text);
// The appointments of every branch starting strictly after now and before now plus 7 days that are still to come
// (pending, confirmed, arrived), earliest first.
RecordList<Appointment> upcomingReminderAppointments(const StoreFace &store, const LocalDateTime &now);
