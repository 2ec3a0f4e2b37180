// The online booking calls of the cloud client: one edge function, an action name and its fields.

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "core/cloud/answer_fields.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/platform/platform.h"

namespace {

using json = nlohmann::ordered_json;

json objectOf(const std::string &text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_object()) return parsed;
    if (parsed.is_array() && !parsed.empty() && parsed.front().is_object()) return parsed.front();
    return json::object();
}

json arrayOf(const std::string &text) {
    json parsed = json::parse(text, nullptr, false);
    return parsed.is_array() ? parsed : json::array();
}

bool isTrue(const json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

CloudSyncService::BookingSlotAnswer slotAnswer(const json &object) {
    CloudSyncService::BookingSlotAnswer answer;
    answer.ok = isTrue(object, "ok");
    answer.reason = textOf(object, "reason");
    if (answer.reason.isEmpty()) answer.reason = QStringLiteral("unknown");
    const auto active = object.find("active");
    if (active != object.end() && active->is_boolean()) answer.active = active->get<bool>();
    return answer;
}

}  // namespace

QString CloudSyncService::utcIso(const LocalDateTime &time) {
    return QDateTime::fromMSecsSinceEpoch(time.toEpochMicros() / 1000, Qt::UTC).toString(Qt::ISODateWithMs);
}

std::string CloudSyncService::bookingBootstrapEntry(const QString &appointmentId, const QString &serviceId,
                                                    const QString &staffId, const QString &branchId,
                                                    const LocalDateTime &startAt, int durationMinutes) {
    json entry = json::object();
    entry["appointment_record_id"] = appointmentId.toStdString();
    entry["service_record_id"] = serviceId.toStdString();
    entry["staff_record_id"] = staffId.toStdString();
    entry["branch_record_id"] = branchId.toStdString();
    entry["starts_at"] = utcIso(startAt).toStdString();
    entry["duration_minutes"] = durationMinutes;
    return entry.dump();
}

QCoro::Task<std::string> CloudSyncService::manageBooking(std::string payloadObject) {
    const QString name = QStringLiteral("vorla-booking-admin");
    const QString failure = QStringLiteral("Online randevu işlemi tamamlanamadı (%1).");
    co_return co_await _invokeBusinessFunction(name, std::move(payloadObject), failure);
}

QCoro::Task<bool> CloudSyncService::refreshBookingGuardStatus() {
    const std::string answer = co_await manageBooking(R"({"action":"status"})");
    const bool enabled = isTrue(objectOf(answer), "enabled");
    if (localMeta.bookingGuardEnabled != enabled) {
        localMeta.bookingGuardEnabled = enabled;
        co_await _saveMeta();
    }
    co_return enabled;
}

QCoro::Task<std::string> CloudSyncService::fetchBookingConfig() {
    co_return co_await manageBooking(R"({"action":"getConfig"})");
}

QCoro::Task<std::string> CloudSyncService::saveBookingConfig(std::string hours, std::string profile,
                                                             std::string serviceRules, std::string staffRules) {
    json payload = json::object();
    payload["action"] = "saveConfig";
    payload["profile"] = objectOf(profile);
    payload["hours"] = arrayOf(hours);
    payload["serviceRules"] = arrayOf(serviceRules);
    payload["staffRules"] = arrayOf(staffRules);
    co_return co_await manageBooking(payload.dump());
}

QCoro::Task<std::string> CloudSyncService::uploadBookingLogo(QString base64Text, QString mimeType) {
    json payload = json::object();
    payload["action"] = "uploadLogo";
    payload["logoBase64"] = base64Text.toStdString();
    payload["logoMimeType"] = mimeType.toStdString();
    co_return co_await manageBooking(payload.dump());
}

QCoro::Task<std::string> CloudSyncService::enableBookingWithBootstrap(std::string appointments) {
    json payload = json::object();
    payload["action"] = "enable";
    payload["appointments"] = arrayOf(appointments);
    const std::string answer = co_await manageBooking(payload.dump());
    localMeta.bookingGuardEnabled = isTrue(objectOf(answer), "enabled");
    co_await _saveMeta();
    co_return answer;
}

QCoro::Task<std::string> CloudSyncService::disableBooking() {
    const std::string answer = co_await manageBooking(R"({"action":"disable"})");
    localMeta.bookingGuardEnabled = false;
    co_await _saveMeta();
    co_return answer;
}

QCoro::Task<CloudSyncService::BookingSlotAnswer> CloudSyncService::reserveManualBooking(
    QString appointmentId, QString branchId, int durationMinutes, QString serviceId, QString staffId,
    LocalDateTime startAt) {
    json payload = json::object();
    payload["action"] = "reserve";
    payload["appointmentId"] = appointmentId.toStdString();
    payload["serviceId"] = serviceId.toStdString();
    payload["staffId"] = staffId.toStdString();
    payload["branchId"] = branchId.toStdString();
    payload["startAt"] = utcIso(startAt).toStdString();
    payload["durationMinutes"] = durationMinutes;
    const std::string answer = co_await manageBooking(payload.dump());
    const BookingSlotAnswer slot = slotAnswer(objectOf(answer));
    if (slot.active && localMeta.bookingGuardEnabled != *slot.active) {
        localMeta.bookingGuardEnabled = *slot.active;
        co_await _saveMeta();
    }
    co_return slot;
}

QCoro::Task<CloudSyncService::BookingSlotAnswer> CloudSyncService::releaseManualBooking(QString appointmentId) {
    json payload = json::object();
    payload["action"] = "release";
    payload["appointmentId"] = appointmentId.toStdString();
    const std::string answer = co_await manageBooking(payload.dump());
    co_return slotAnswer(objectOf(answer));
}

QCoro::Task<CloudSyncService::BookingSlotAnswer> CloudSyncService::syncBookingAppointmentStatus(
    QString appointmentId, QString appointmentStatus) {
    json payload = json::object();
    payload["action"] = "syncAppointmentStatus";
    payload["appointmentId"] = appointmentId.toStdString();
    payload["appointmentStatus"] = appointmentStatus.toStdString();
    const std::string answer = co_await manageBooking(payload.dump());
    co_return slotAnswer(objectOf(answer));
}

QCoro::Task<std::vector<std::string>> CloudSyncService::fetchOnlineBookingRequests() {
    const LocalDateTime from = LocalDateTime::fromEpochMicros(platform::nowMicros() - 86400LL * 1000000);
    SupabaseClient::Filters filters{
        {QStringLiteral("business_id"), QStringLiteral("eq.") + localMeta.businessId},
        {QStringLiteral("source"), QStringLiteral("eq.online")},
        {QStringLiteral("starts_at"), QStringLiteral("gte.") + utcIso(from)},
    };
    const QString table = QStringLiteral("booking_requests");
    const QString columns = QStringLiteral(
        "id,public_reference,branch_record_id,service_record_id,staff_record_id,customer_record_id,customer_name,"
        "phone_e164,email,starts_at,duration_minutes,status,appointment_record_id,marketing_consent,customer_note,"
        "created_at,updated_at");
    const std::vector<std::string> rows =
        co_await _selectRowsNewestFirst(table, columns, std::move(filters), QStringLiteral("id"));
    std::vector<std::string> requests;
    for (const std::string &text : rows) {
        const json row = json::parse(text, nullptr, false);
        if (!row.is_object()) continue;
        const auto appointment = row.find("appointment_record_id");
        if (appointment == row.end() || appointment->is_null()) continue;
        const auto status = row.find("status");
        if (status == row.end() || !status->is_string()) continue;
        const std::string value = status->get<std::string>();
        if (value != "pending" && value != "confirmed" && value != "cancelled") continue;
        requests.push_back(text);
    }
    co_return requests;
}
