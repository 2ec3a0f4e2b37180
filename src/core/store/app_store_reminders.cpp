/*
 * Turns appointments into WhatsApp reminders: a time window picks the appointments still to come,
 * their records fill the business's template, and the text goes into a chat link to the customer's
 * phone. A sending is then recorded by stamping the appointment and adding a log that keeps the
 * text. Link and log each build the text from the store when they are called, so a template edited
 * in between shows in the log and not in the link.
 */
#include "core/store/app_store_reminders.h"

#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/rules/formatters.h"
#include "core/rules/reminder_text.h"
#include "core/store/app_store.h"
#include "core/store/app_store_lookups.h"
#include "core/store/ticket_steps.h"

// Customer, service and staff member are looked up by id; one that is not found leaves its field
// an empty string, so a text comes out even when, say, the service is gone.
QString buildReminderMessage(const StoreFace &store, const Appointment &appointment) {
    const auto customer = customerByIdOrNull(store, appointment.customerId);
    const auto service = serviceByIdOrNull(store, appointment.serviceId);
    const auto staff = staffByIdOrNull(store, appointment.staffId);
    return fillReminderTemplate(store.reminderTemplate, {.customer = customer ? customer->name : QString(),
                                                         .date = formatDate(appointment.startAt),
                                                         .time = formatTime(appointment.startAt),
                                                         .service = service ? service->name : QString(),
                                                         .staff = staff ? staff->name : QString()});
}

std::optional<QUrl> whatsAppUriForAppointment(const StoreFace &store, const Appointment &appointment) {
    const auto customer = customerByIdOrNull(store, appointment.customerId);
    // Without a customer record there is no phone to address, so no text is built either.
    if (!customer) return std::nullopt;
    return whatsAppUriForCustomerMessage(*customer, buildReminderMessage(store, appointment));
}

std::optional<QUrl> whatsAppUriForCustomerMessage(const Customer &customer, const QString &message) {
    return whatsAppChatUrl(customer.phone, message);
}

void markReminderSent(AppStore &store, Appointment &appointment) {
    // Read once, so that reminderSentAt, updatedAt and the log's sentAt hold the same instant.
    const LocalDateTime now = LocalDateTime::now();
    appointment.reminderSentAt = now;
    appointment.updatedAt = now;
    auto log = std::make_shared<ReminderLog>();
    log->id = store.nextId("reminder");
    log->businessId = AppStore::kBusinessId;
    log->appointmentId = appointment.id;
    log->customerId = appointment.customerId;
    log->message = buildReminderMessage(store, appointment);
    log->sentAt = now;
    log->sentByUserId = ticketsteps::signedInUserId(store);
    log->sourceType = QStringLiteral("appointment");
    log->sourceId = appointment.id;
    log->branchId = appointment.branchId;
    log->petProfileId.clear();
    log->channel = QStringLiteral("whatsapp");
    log->scheduledAt = appointment.startAt;
    store.reminderLogs.insert(store.reminderLogs.begin(), log);
    // Both changed collections go out in one notification, after the stamp and the log are in
    // place.
    StoreChange change = StoreChange::record(Collection::appointments, appointment.id);
    store.notifyListeners(change.merge(StoreChange::record(Collection::reminderLogs, log->id)));
}

void updateReminderTemplate(AppStore &store, const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    store.reminderTemplate = trimmed;
    store.notifyListeners(StoreChange::ofSettings());
}

RecordList<Appointment> upcomingReminderAppointments(const StoreFace &store, const LocalDateTime &now) {
    // 604,800 seconds are 7 days, or 604,800,000,000 microseconds; that is beyond 32 bits, hence
    // the 64-bit factor.
    const LocalDateTime end = now.addMicros(std::int64_t(604800) * 1000000);
    RecordList<Appointment> list;
    for (const auto &appointment : store.appointments) {
        if (!(now < appointment->startAt) || !(appointment->startAt < end)) continue;
        const AppointmentStatus status = appointment->status;
        if (status == AppointmentStatus::cancelled || status == AppointmentStatus::completed ||
            status == AppointmentStatus::noShow)
            continue;
        list.push_back(appointment);
    }
    // Stable, so appointments with the same start keep the order they have in the store.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a->startAt < b->startAt; });
    return list;
}
