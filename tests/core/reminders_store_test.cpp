/*
 * Checks how the store turns an appointment into a WhatsApp reminder: phone to chat link, template
 * to message, sending to log entry, and the list of visits still due one. The tests share the
 * fixture's store and customer and set phone, name or template on them before each call. A message
 * is built from the store's template at the moment of the call, so a changed template affects the
 * next sending while earlier log entries keep their text.
 */
#include <gtest/gtest.h>

#include "core/records/appointment.h"
#include "core/rules/reminder_text.h"
#include "core/store/app_store.h"
#include "core/store/app_store_reminders.h"
#include "core/ticket_support.h"

using tickettest::Clinic;

namespace {

// The helper named appointment hides the one in Clinic, hence the qualified call inside it. Its id
// takes the current size of store.appointments plus one, so ids differ only while each new
// appointment lands in that list.
struct Reminders : ::testing::Test, Clinic {
    std::shared_ptr<Appointment> appointment(const LocalDateTime &start,
                                             AppointmentStatus status = AppointmentStatus::pending) {
        const QByteArray id = "appointment-" + QByteArray::number(qsizetype(store.appointments.size() + 1));
        auto made = Clinic::appointment(id.constData(), 60, start);
        // Set so that the log test can show the entry's branch comes from the appointment.
        made->branchId = QStringLiteral("branch-2");
        made->status = status;
        return made;
    }
    // A missing link becomes a text that no URL path equals, so one string comparison covers both
    // outcomes.
    static QString path(const std::optional<QUrl> &url) { return url ? url->path() : QStringLiteral("<none>"); }
};

}  // namespace

TEST_F(Reminders, PhonesBecomeInternationalChatPaths) {
    // Separators are dropped, then a leading 0 gives way to 90: 0532 123-45 67 becomes
    // 905321234567. Ten digits without the 0 get 90 in front, while eleven digits starting with 1
    // stay as they are. Text without a digit yields no link.
    const struct {
        const char *phone;
        const char *path;
    } cases[] = {
        {"0532 123-45 67", "/905321234567"},
        {"5321234567", "/905321234567"},
        {"+90 532 123 45 67", "/905321234567"},
        {"0", "/90"},
        {"12345678901", "/12345678901"},
        {"telefon yok", "<none>"},
        {"", "<none>"},
    };
    for (const auto &c : cases) {
        customer->phone = QString::fromUtf8(c.phone);
        EXPECT_EQ(path(whatsAppUriForCustomerMessage(*customer, QStringLiteral("x"))), QString::fromUtf8(c.path))
            << c.phone;
    }
}

TEST_F(Reminders, TheLinkCarriesTheTextFormEncoded) {
    customer->phone = QStringLiteral("05321234567");
    const auto url = whatsAppUriForCustomerMessage(*customer, QStringLiteral("Merhaba Ayşe, 09:30 & yarın? a+b"));
    ASSERT_TRUE(url);
    // Compared fully encoded, because a prettier form could hide the escapes. Spaces travel as +,
    // so a real + must be %2B, and an unescaped & would end the text parameter.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              QStringLiteral("https://wa.me/905321234567?text=Merhaba+Ay%C5%9Fe%2C+09%3A30+%26+yar%C4%B1n%3F+a%2Bb"));
    EXPECT_EQ(url->scheme(), QStringLiteral("https"));
}

TEST_F(Reminders, TheTemplateIsFilledInOrder) {
    const auto visit = appointment(LocalDateTime(2026, 3, 5, 9, 30));
    EXPECT_EQ(buildReminderMessage(store, *visit),
              QStringLiteral("Merhaba Ayşe Kaya, 05.03.2026 tarihinde saat 09:30 için Muayene randevunuzu hatırlatmak "
                             "isteriz. Personel: Dr. Deniz."));
    // Placeholder names are case-sensitive, unknown ones stay as typed, repeats are filled each
    // time and outer spaces survive.
    const struct {
        const char *templateText;
        const char *message;
    } cases[] = {
        {"Sabit metin {Musteri} {x}", "Sabit metin {Musteri} {x}"},
        {"{saat} {saat} {hizmet}", "09:30 09:30 Muayene"},
        {"  {musteri}  ", "  Ayşe Kaya  "},
    };
    for (const auto &c : cases) {
        store.reminderTemplate = QString::fromUtf8(c.templateText);
        EXPECT_EQ(buildReminderMessage(store, *visit), QString::fromUtf8(c.message)) << c.templateText;
    }
    // A value holding a later placeholder is filled as well.
    customer->name = QStringLiteral("{hizmet}");
    // The name goes in first and gives {hizmet}, which the later service step turns into Muayene;
    // the result depends on that order.
    store.reminderTemplate = QStringLiteral("{musteri}");
    EXPECT_EQ(buildReminderMessage(store, *visit), QStringLiteral("Muayene"));
}

TEST_F(Reminders, RecordingLogsEachSendingNewestFirst) {
    const auto visit = appointment(LocalDateTime(2026, 3, 9, 14, 0));
    store.reminderTemplate = QStringLiteral("İlk {musteri}");
    markReminderSent(store, *visit);
    // A different template for the second sending lets the messages show which entry is newer.
    store.reminderTemplate = QStringLiteral("İkinci {saat}");
    markReminderSent(store, *visit);
    ASSERT_EQ(store.reminderLogs.size(), 2u);
    const ReminderLog &last = *store.reminderLogs[0];
    EXPECT_EQ(last.message, QStringLiteral("İkinci 14:00"));
    EXPECT_EQ(store.reminderLogs[1]->message, QStringLiteral("İlk Ayşe Kaya"));
    EXPECT_NE(last.id, store.reminderLogs[1]->id);
    EXPECT_TRUE(last.id.startsWith(QStringLiteral("reminder")));
    EXPECT_EQ(last.appointmentId, visit->id);
    EXPECT_EQ(last.customerId, customer->id);
    EXPECT_EQ(last.sourceType, QStringLiteral("appointment"));
    EXPECT_EQ(last.sourceId, visit->id);
    EXPECT_EQ(last.branchId, QStringLiteral("branch-2"));
    EXPECT_EQ(last.channel, QStringLiteral("whatsapp"));
    EXPECT_EQ(last.scheduledAt, visit->startAt);
    EXPECT_EQ(last.sentByUserId, QStringLiteral("owner"));
    // Exact equality with a fresh now() holds only if the clock stands still during the test.
    EXPECT_EQ(last.sentAt, LocalDateTime::now());
    EXPECT_EQ(visit->reminderSentAt, LocalDateTime::now());
    EXPECT_EQ(visit->updatedAt, LocalDateTime::now());

    // Without a signed-in user the sending is still logged, but with no sender.
    store.signedIn = false;
    markReminderSent(store, *visit);
    EXPECT_EQ(store.reminderLogs[0]->sentByUserId, std::nullopt);
}

TEST_F(Reminders, ABlankTemplateIsNeverStored) {
    int announced = 0;
    QObject::connect(&store, &AppStore::stateChanged, [&] { ++announced; });
    // Whitespace alone leaves the current template in place and emits no stateChanged.
    updateReminderTemplate(store, QStringLiteral("  \n "));
    EXPECT_EQ(store.reminderTemplate, AppStore::kDefaultReminderTemplate);
    EXPECT_EQ(announced, 0);
    updateReminderTemplate(store, QStringLiteral("  Selam {musteri}\n"));
    EXPECT_EQ(store.reminderTemplate, QStringLiteral("Selam {musteri}"));
    EXPECT_EQ(announced, 1);
}

TEST_F(Reminders, TheComingWeekIsListedEarliestFirst) {
    const LocalDateTime now = LocalDateTime::now();
    const auto micros = [&](std::int64_t seconds) { return now.addMicros(seconds * 1000000); };
    // Created out of time order, so the expected order can't come from insertion.
    const auto later = appointment(micros(3 * 86400));
    const auto soon = appointment(micros(60));
    const auto arrived = appointment(micros(120), AppointmentStatus::arrived);
    // One second inside the window: the week is 7 * 86400 = 604800 seconds, and both its end and
    // now itself are left out.
    const auto confirmed = appointment(micros(604799), AppointmentStatus::confirmed);
    appointment(now);
    appointment(micros(604800));
    appointment(micros(-60));
    // Ten minutes ahead lies within the window, so the status alone must exclude these.
    for (AppointmentStatus gone :
         {AppointmentStatus::completed, AppointmentStatus::cancelled, AppointmentStatus::noShow})
        appointment(micros(600), gone);
    markReminderSent(store, *later);  // a reminded one stays
    const RecordList<Appointment> expected = {soon, arrived, later, confirmed};
    EXPECT_EQ(upcomingReminderAppointments(store, now), expected);
}
