#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The values a reminder template's placeholders take.
struct ReminderFields {
    QString customer;
    QString date;  // 05.03.2026
    QString time;  // 09:30
    QString service;
    QString staff;
};

// The template with "{musteri}", "{tarih}", "{saat}", "{hizmet}" and "{personel}" replaced in that order, each
// step on the result of the one before; other braces stay as written and nothing is trimmed.
QString fillReminderTemplate(const QString &reminderTemplate, const ReminderFields &fields);

// The phone's digits in the international form the chat link takes: a leading 0 becomes 90, ten digits get 90 in
// front. Empty when the phone holds no digit.
QString whatsAppPhoneDigits(const QString &phone);

// The click-to-chat link to the phone carrying the text (form-encoded: a blank becomes "+"); none without digits.
std::optional<QUrl> whatsAppChatUrl(const QString &phone, const QString &text);
