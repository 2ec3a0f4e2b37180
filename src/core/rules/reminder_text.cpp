/*
 * Fills reminder templates and builds the chat link that carries a text. The two jobs are
 * independent: whatsAppChatUrl takes any text, filled or not, and gets the number for the link's
 * path from whatsAppPhoneDigits.
 */
#include "core/rules/reminder_text.h"

namespace {

const QString kChatHost = QStringLiteral("https://wa.me/");

}  // namespace

QString fillReminderTemplate(const QString &reminderTemplate, const ReminderFields &fields) {
    QString text = reminderTemplate;
    text.replace(QStringLiteral("{musteri}"), fields.customer);
    text.replace(QStringLiteral("{tarih}"), fields.date);
    text.replace(QStringLiteral("{saat}"), fields.time);
    text.replace(QStringLiteral("{hizmet}"), fields.service);
    text.replace(QStringLiteral("{personel}"), fields.staff);
    return text;
}

QString whatsAppPhoneDigits(const QString &phone) {
    QString digits;
    for (const QChar c : phone)
        if (c >= u'0' && c <= u'9') digits.append(c);
    if (digits.isEmpty()) return digits;
    // "0555 000 00 00" leaves 05550000000, which becomes 905550000000 here; with twelve digits it
    // then passes the ten-digit step below unchanged.
    if (digits.startsWith(u'0')) digits.replace(0, 1, QStringLiteral("90"));
    if (digits.size() == 10) digits.prepend(QStringLiteral("90"));
    return digits;
}

std::optional<QUrl> whatsAppChatUrl(const QString &phone, const QString &text) {
    const QString digits = whatsAppPhoneDigits(phone);
    if (digits.isEmpty()) return std::nullopt;
    // Form encoding: letters, digits and "*-._" stay, a blank is "+", everything else is %XX of its UTF-8 bytes.
    QByteArray query = text.toUtf8().toPercentEncoding(QByteArrayLiteral("* "), QByteArrayLiteral("~"));
    // Blanks were left unencoded above so that they can become "+" here. A plus typed in the text
    // is already %2B by now, so the two stay distinct.
    query.replace(' ', '+');
    return QUrl::fromEncoded((kChatHost + digits).toUtf8() + "?text=" + query, QUrl::StrictMode);
}
