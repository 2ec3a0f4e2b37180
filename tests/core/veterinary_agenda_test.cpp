/*
 * Checks the clinic's agenda and its reminders at three levels. Small hand-made clinics pin down
 * exact rows, texts and order; a generated clinic then shows that narrowed lists and the badge
 * count agree with the whole list; last, the same clinic is edited step by step and the kept index
 * is compared with a fresh build after each edit. The index learns of edits through the store's
 * notices, so those tests change a record, announce it and only then compare. Some of them shorten
 * the global piece length and must put it back, since later tests in the same process share it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/veterinary_agenda_index.h"
#include "core/vet_clinic_support.h"
#include "support/state_generator.h"

using namespace vettest;
using Care = VeterinaryPreventiveCareType;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later. The empty string after it is reached only by a value outside the four.
const char *kindName(VeterinaryAgendaKind kind) {
    switch (kind) {
        case VeterinaryAgendaKind::appointment:
            return "appointment";
        case VeterinaryAgendaKind::preventive:
            return "preventive";
        case VeterinaryAgendaKind::control:
            return "control";
        case VeterinaryAgendaKind::surgeryControl:
            return "surgeryControl";
    }
    return "";
}

// "<source id> <status label>" per item, in the list's order.
QStringList rows(const std::vector<VeterinaryAgendaItem> &items) {
    QStringList result;
    for (const auto &item : items) result << item.sourceId + QLatin1Char(' ') + item.statusLabel();
    return result;
}

QStringList rows(const std::vector<VeterinaryReminderItem> &items) {
    QStringList result;
    for (const auto &item : items) result << item.sourceId;
    return result;
}

// Every field, for comparing whole lists.
QString describe(const VeterinaryAgendaItem &item) {
    // Eleven fields joined by bars. An empty field still takes its place, so an appointment, which
    // names no pet, shows two bars in a row after the customer id.
    return QStringList{QString::fromLatin1(kindName(item.kind)),
                       item.sourceId,
                       item.branchId,
                       item.customerId,
                       item.petProfileId,
                       item.date.toIso(),
                       item.customerName,
                       item.patientName,
                       item.title,
                       item.detail,
                       item.statusLabel()}
        .join(QLatin1Char('|'));
}

// The clinic is a base class, so tests call its builders and reach `store` or `ayse` directly. The
// test framework makes a new fixture object for each test, so edits to those records do not carry
// over.
struct Agenda : ::testing::Test, VetClinic {
    std::vector<VeterinaryAgendaItem> agenda(int horizonDays = 90) const {
        return buildVeterinaryAgendaItems(store, {.horizonDays = horizonDays}, kNow);
    }
    QStringList agendaRows(int horizonDays = 90) const { return rows(agenda(horizonDays)); }
    std::vector<VeterinaryReminderItem> reminders(int horizonDays = 90) const {
        // The empty braces name no branch; the tests of this fixture leave the choice to the
        // builder and work in the clinic's main branch.
        return buildVeterinaryReminderItems(store, horizonDays, {}, kNow);
    }
    // Gives the first item with the id, or null when there is none. The pointer leads into the
    // list passed in, so it lasts as long as that list: with a temporary such as `find(agenda(),
    // ...)`, to the end of the full expression.
    const VeterinaryAgendaItem *find(const std::vector<VeterinaryAgendaItem> &items, const char *sourceId) const {
        for (const auto &item : items)
            if (item.sourceId == QLatin1String(sourceId)) return &item;
        return nullptr;
    }
};

}  // namespace

TEST_F(Agenda, StatusLabelsAndDayTests) {
    const struct {
        VeterinaryAgendaWorkStatus status;
        const char *label;
        bool resolved;
    } cases[] = {
        {VeterinaryAgendaWorkStatus::waiting, "Bekliyor", false},
        {VeterinaryAgendaWorkStatus::arrived, "Geldi", false},
        {VeterinaryAgendaWorkStatus::completed, "Tamamlandı", true},
        {VeterinaryAgendaWorkStatus::nextDateGiven, "Sonraki tarih verildi", true},
        {VeterinaryAgendaWorkStatus::noShow, "Gelmedi", true},
    };
    for (const auto &c : cases) {
        VeterinaryAgendaItem item;
        // The last minute of yesterday is the nearest a date can come to today, at minute
        // precision, and still be overdue. Below, 23:59 today must not be overdue, so the rule
        // works on calendar days.
        item.date = day(-1, 23, 59);
        item.workStatus = c.status;
        EXPECT_EQ(item.statusLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(item.isResolved(), c.resolved) << c.label;
        // A settled item is never overdue, however old: on the same past date only waiting and
        // arrived count.
        EXPECT_EQ(item.isOverdueAt(kToday), !c.resolved) << c.label;
        EXPECT_FALSE(item.isTodayAt(kToday));
        item.date = day(0, 23, 59);
        EXPECT_FALSE(item.isOverdueAt(kToday));
        EXPECT_TRUE(item.isTodayAt(kToday)) << c.label;
    }
}

TEST_F(Agenda, AppointmentsWithinTheHorizon) {
    const auto ali = customer("customer-ali", "Ali", "pet-karabas", "Karabaş");
    // Appointments have no lower bound in time: one 1500 days old is still listed, and being open
    // it comes first.
    appointment("a-years-ago", day(-1500));
    appointment("a-last-day", day(3, 23, 59));
    appointment("a-after-horizon", day(4));
    appointment("a-cancelled", day(0), AppointmentStatus::cancelled);
    appointment("a-no-show", day(-2), AppointmentStatus::noShow);
    // The builders return the stored record, so an edit on the same line makes the odd case. This
    // visit, the cancelled one, and those whose customer is archived or unknown must all be
    // missing below.
    appointment("a-other-branch", day(0))->branchId = QStringLiteral("branch-2");
    appointment("a-archived-customer", day(0), AppointmentStatus::pending, ali.get());
    ali->isArchived = true;
    appointment("a-unknown-customer", day(0))->customerId = QStringLiteral("customer-gone");
    // The horizon counts whole days and includes its last one: with 3 days, a visit at 23:59 on
    // day 3 is in and one on day 4 is out. With 0 days the list ends with today.
    EXPECT_EQ(agendaRows(3), (QStringList{"a-years-ago Bekliyor", "a-no-show Gelmedi", "a-last-day Bekliyor"}));
    EXPECT_EQ(agendaRows(0), (QStringList{"a-years-ago Bekliyor", "a-no-show Gelmedi"}));

    const struct {
        AppointmentStatus status;
        const char *label;
    } statuses[] = {
        {AppointmentStatus::pending, "Bekliyor"}, {AppointmentStatus::confirmed, "Bekliyor"},
        {AppointmentStatus::arrived, "Geldi"},    {AppointmentStatus::completed, "Tamamlandı"},
        {AppointmentStatus::noShow, "Gelmedi"},
    };
    // The first appointment added is "a-years-ago". It stays in front under each status tried:
    // while open it is overdue, and once settled its date is still older than that of the no-show.
    const auto visit = store.appointments.front();
    for (const auto &s : statuses) {
        visit->status = s.status;
        EXPECT_EQ(agendaRows(0).front(), QStringLiteral("a-years-ago ") + QString::fromUtf8(s.label));
    }
}

TEST_F(Agenda, AppointmentTexts) {
    const auto visit = appointment("a-1", day(1, 9, 30));
    visit->notes = QStringLiteral("Aşı kartını getirsin");
    // Returns an empty string when nothing is listed, so a missing item fails the comparison
    // instead of reading the front of an empty list.
    const auto texts = [this] {
        const auto items = agenda();
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? QString() : describe(items.front());
    };
    // For an appointment the patient's place holds the fixed word "Randevu", the title is the
    // service's name and the detail is the staff member's name.
    EXPECT_EQ(texts(), QStringLiteral("appointment|a-1|branch-main|customer-ayse||2026-03-08T09:30:00.000|Ayşe Kaya|"
                                      "Randevu|Muayene|Dr. Deniz|Bekliyor"));
    // Ids that no longer lead to a record fall back separately: the title becomes "Randevu" and
    // the detail becomes the visit's own notes.
    visit->serviceId = QStringLiteral("service-deleted");
    visit->staffId = QStringLiteral("staff-deleted");
    EXPECT_EQ(texts(), QStringLiteral("appointment|a-1|branch-main|customer-ayse||2026-03-08T09:30:00.000|Ayşe Kaya|"
                                      "Randevu|Randevu|Aşı kartını getirsin|Bekliyor"));
    // A staff id made of spaces counts as no staff member, so the notes stay as the detail.
    visit->staffId = QStringLiteral("  ");
    vet->name.clear();
    EXPECT_TRUE(texts().endsWith(QStringLiteral("|Aşı kartını getirsin|Bekliyor")));
}

TEST_F(Agenda, AppointmentsFollowWhatTheUserMaySee) {
    auto nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {kMain});
    appointment("a-vet", day(0));
    appointment("a-nurse", day(0, 11))->staffId = nurse->id;
    // The permission to view appointments, without the one for all staff, limits a linked user to
    // their own visits: the nurse's visit at 11 disappears although it is in the same branch.
    const auto view = AppStore::normalizePermissions({UserPermission::appointmentsView}, roles::staff);
    signInAs(roles::staff, view, vet->id);
    EXPECT_EQ(agendaRows(), QStringList{"a-vet Bekliyor"});
    // The records are all still in the store; being signed out is enough to empty the list.
    store.signedIn = false;
    EXPECT_EQ(agendaRows(), QStringList{});
}

TEST_F(Agenda, ControlsOpenAndFollowedUp) {
    // The planned control, not the examination, dates the item: day(-3) is 4 March, as the text
    // below shows. The diagnosis is trimmed before it becomes the detail.
    const auto control = examination("exam-1", day(-10), day(-3));
    control->diagnosis = QStringLiteral("  Otitis  ");
    control->agendaVisitStatus = VeterinaryAgendaVisitStatus::noShow;
    EXPECT_EQ(agendaRows(), QStringList{"exam-1 Gelmedi"});
    const auto open = agenda().front();
    EXPECT_EQ(describe(open),
              QStringLiteral("control|exam-1|branch-main|customer-ayse|pet-pamuk|2026-03-04T10:00:00.000|"
                             "Ayşe Kaya|Pamuk|Kontrol randevusu|Otitis|Gelmedi"));

    // The follow-up resolves the control; its own control date opens the next one.
    const auto later = followUp("exam-2", day(-2), kAgendaSourceExamination, control->id, day(5));
    // This later follow-up plans no further date, and yet exam-1 keeps "Sonraki tarih verildi"
    // because exam-2 does plan one. The status set by hand, noShow, gives way as soon as a
    // follow-up exists.
    followUp("exam-3", day(-1), kAgendaSourceExamination, control->id);
    EXPECT_EQ(agendaRows(), (QStringList{"exam-1 Sonraki tarih verildi", "exam-2 Bekliyor"}));
    // With neither follow-up planning a date, exam-1 is simply completed, and exam-2 loses its own
    // row, as it has no control to show.
    later->controlAt.reset();
    EXPECT_EQ(agendaRows(), QStringList{"exam-1 Tamamlandı"});
    // Archived follow-ups still count; an archived examination's own control never shows.
    later->controlAt = day(5);
    later->isArchived = true;
    EXPECT_EQ(agendaRows(), QStringList{"exam-1 Sonraki tarih verildi"});
    control->isArchived = true;
    EXPECT_EQ(agendaRows(), QStringList{});
}

TEST_F(Agenda, RepeatsOpenAndFollowedUp) {
    // Repeats form tracks. Vaccines belong together by name, without regard to case or outer
    // spaces, so " kuduz " follows "Kuduz". Internal parasite treatments belong together whatever
    // the product, so Drontal follows Milbemax. The same name under another care type is a track
    // of its own, which leaves rabies-other open.
    vaccination("rabies-1", Care::vaccine, "Kuduz", day(-400), day(-35));
    vaccination("rabies-2", Care::vaccine, " kuduz ", day(-30), day(60));
    vaccination("rabies-other", Care::other, "Kuduz", day(-500), day(-100));
    vaccination("worm-1", Care::internalParasite, "Milbemax", day(-100), day(-10));
    vaccination("worm-2", Care::internalParasite, "Drontal", day(-10), day(80));
    vaccination("flea-1", Care::externalParasite, "Bravecto", day(-50), day(34));
    // The open overdue row leads. The rest go by date, settled or not: days -35, -10, 34, 60 and
    // 80.
    EXPECT_EQ(agendaRows(),
              (QStringList{"rabies-other Bekliyor", "rabies-1 Sonraki tarih verildi", "worm-1 Sonraki tarih verildi",
                           "flea-1 Bekliyor", "rabies-2 Bekliyor", "worm-2 Bekliyor"}));
    const auto items = agenda();
    EXPECT_EQ(describe(*find(items, "worm-1")),
              QStringLiteral("preventive|worm-1|branch-main|customer-ayse|pet-pamuk|2026-02-25T10:00:00.000|Ayşe Kaya|"
                             "Pamuk|İç parazit uygulaması|Milbemax|Sonraki tarih verildi"));
    EXPECT_EQ(find(items, "rabies-other")->title, QStringLiteral("Koruyucu uygulama"));
    EXPECT_EQ(find(items, "flea-1")->title, QStringLiteral("Dış parazit uygulaması"));

    // The next application decides: the earliest later one, whether it plans a date or not.
    const auto rabies3 = vaccination("rabies-3", Care::vaccine, "KUDUZ", day(-20), {});
    EXPECT_EQ(find(agenda(), "rabies-2")->statusLabel(), QStringLiteral("Tamamlandı"))
        << "the latest has no date: nothing of the track is open";
    EXPECT_EQ(find(agenda(), "rabies-1")->statusLabel(), QStringLiteral("Sonraki tarih verildi"));
    rabies3->appliedAt = day(-30);  // the same time as rabies-2: rabies-2 has no later application
    EXPECT_EQ(find(agenda(), "rabies-2")->statusLabel(), QStringLiteral("Bekliyor"));
    // Archived applications are passed over, unlike archived follow-up examinations. At day -300
    // this one would be the first after rabies-1 and, having no date, would turn its label into
    // "Tamamlandı"; the label stays because rabies-2 is still taken as the next.
    rabies3->isArchived = true;
    rabies3->appliedAt = day(-300);
    EXPECT_EQ(find(agenda(), "rabies-1")->statusLabel(), QStringLiteral("Sonraki tarih verildi"));
}

TEST_F(Agenda, TheNextApplicationIsTheEarliestLaterOne) {
    // Applied out of order, two at the same time: the first listed of those wins.
    vaccination("v-1", Care::vaccine, "Karma", day(-300), day(-200));
    vaccination("v-4", Care::vaccine, "Karma", day(-50), day(10));
    // Shares day -100 with v-3 and is listed before it, so it is the next application of v-1; as
    // it plans no date, v-1 reads "Tamamlandı". Without a due date v-2 has no row of its own.
    vaccination("v-2", Care::vaccine, "Karma", day(-100), {});
    vaccination("v-3", Care::vaccine, "Karma", day(-100), day(-5));
    vaccination("v-0", Care::vaccine, "Karma", day(-400), day(-300));
    const auto items = agenda();
    // v-3 is followed by v-4, not by v-2, because an application at the same time is not a later
    // one.
    EXPECT_EQ(rows(items), (QStringList{"v-0 Sonraki tarih verildi", "v-1 Tamamlandı", "v-3 Sonraki tarih verildi",
                                        "v-4 Bekliyor"}));
    // Another record with the same id is no next application of it.
    vaccination("v-4", Care::vaccine, "Karma", day(-10), day(20));
    EXPECT_EQ(rows(agenda()).filter(QStringLiteral("v-4")), QStringList{"v-4 Bekliyor"});
    // Applied after both records called v-4, so it settles the two of them and each gets a row.
    // Before it, the pair showed a single waiting row.
    vaccination("v-5", Care::vaccine, "Karma", day(-5), day(30));
    EXPECT_EQ(rows(agenda()).filter(QStringLiteral("v-")),
              (QStringList{"v-0 Sonraki tarih verildi", "v-1 Tamamlandı", "v-3 Sonraki tarih verildi",
                           "v-4 Sonraki tarih verildi", "v-4 Sonraki tarih verildi", "v-5 Bekliyor"}));
}

TEST_F(Agenda, ControlsAfterSurgery) {
    // Of the five operations only this one is listed: a control needs a completed, unarchived
    // operation with a follow-up date. The blank operation name set next makes the detail fall
    // back to "Cerrahi kontrol".
    const auto done = surgery("s-done", VeterinarySurgeryStatus::completed, day(-10), day(1));
    done->operationName = QStringLiteral("  ");
    surgery("s-planned", VeterinarySurgeryStatus::planned, day(2), day(5));
    surgery("s-cancelled", VeterinarySurgeryStatus::cancelled, day(-10), day(1));
    surgery("s-archived", VeterinarySurgeryStatus::completed, day(-10), day(1))->isArchived = true;
    surgery("s-no-date", VeterinarySurgeryStatus::completed, day(-10), {});
    EXPECT_EQ(describe(agenda().at(0)), QStringLiteral("surgeryControl|s-done|branch-main|customer-ayse|pet-pamuk|"
                                                       "2026-03-08T10:00:00.000|Ayşe Kaya|Pamuk|"
                                                       "Operasyon sonrası kontrol|Cerrahi kontrol|Bekliyor"));
    EXPECT_EQ(agenda().size(), 1u);
    // The status set by hand shows for as long as no follow-up examination points to the
    // operation; the one added next replaces it with "Tamamlandı".
    done->agendaVisitStatus = VeterinaryAgendaVisitStatus::arrived;
    EXPECT_EQ(agendaRows(), QStringList{"s-done Geldi"});
    const auto control = followUp("exam-after", day(0, 8), kAgendaSourceSurgery, done->id);
    EXPECT_EQ(agendaRows(), QStringList{"s-done Tamamlandı"});
    // The examination now plans a control of its own, which changes the operation's label and also
    // opens a row for the examination itself.
    control->controlAt = day(20);
    EXPECT_EQ(agendaRows(), (QStringList{"s-done Sonraki tarih verildi", "exam-after Bekliyor"}));
}

TEST_F(Agenda, PatientNamesFallBack) {
    const auto control = examination("exam-1", day(-10), day(1));
    followUp("exam-2", day(-1), kAgendaSourceExamination, control->id);
    auto &pet = ayse->linkedProfiles.front();
    // The cases run in order on one pet, and each starts from what the one before it left. The
    // name with spaces set in the third case is what the last case expects to see trimmed, once
    // the type and the archive flag are right again. A patient without a usable name stays on the
    // agenda as "Hasta".
    const struct {
        const char *what;
        std::function<void()> change;
        const char *name;
    } cases[] = {
        {"the pet", [] {}, "Pamuk"},
        {"a blank name", [&] { pet.name = QStringLiteral("   "); }, "Hasta"},
        {"not a pet",
         [&] {
             pet.name = QStringLiteral(" Pamuk ");
             pet.profileType = QStringLiteral("child");
         },
         "Hasta"},
        {"archived",
         [&] {
             pet.profileType = QStringLiteral("pet");
             pet.isArchived = true;
         },
         "Hasta"},
        {"trimmed", [&] { pet.isArchived = false; }, "Pamuk"},
    };
    for (const auto &c : cases) {
        c.change();
        EXPECT_EQ(agenda().at(0).patientName, QString::fromUtf8(c.name)) << c.what;
    }
}

TEST_F(Agenda, OrderOverdueFirstThenDateThenOpenThenName) {
    const auto zeynep = customer("customer-zeynep", "Zeynep", "pet-z", "Z");
    // Names are compared by character code, not by alphabet: "Zeynep" comes before the lower-case
    // "ayla", and "Çiğdem" after both. Ayşe's visit on that day is last all the same, because open
    // visits go before settled ones.
    const auto lower = customer("customer-lower", "ayla", "pet-l", "L");
    const auto turkish = customer("customer-turkish", "Çiğdem", "pet-c", "C");
    appointment("a-ayse-done", day(1), AppointmentStatus::completed);
    appointment("a-turkish", day(1), AppointmentStatus::pending, turkish.get());
    appointment("a-lower", day(1), AppointmentStatus::pending, lower.get());
    appointment("a-zeynep", day(1), AppointmentStatus::pending, zeynep.get());
    appointment("a-overdue-late", day(-1));
    appointment("a-resolved-past", day(-5), AppointmentStatus::completed);
    appointment("a-overdue-early", day(-3));
    appointment("a-today", day(0, 8));
    EXPECT_EQ(agendaRows(), (QStringList{"a-overdue-early Bekliyor", "a-overdue-late Bekliyor",
                                         "a-resolved-past Tamamlandı", "a-today Bekliyor", "a-zeynep Bekliyor",
                                         "a-lower Bekliyor", "a-turkish Bekliyor", "a-ayse-done Tamamlandı"}));
    // The count takes open items that are overdue or due today: days -3 and -1, and today's 08:00
    // visit. The settled one on day -5 and those of tomorrow are left out.
    EXPECT_EQ(veterinaryAgendaAttentionCount(store, kNow), 3);
    for (const auto &visit : store.appointments)
        if (visit->startAt < day(1)) visit->status = AppointmentStatus::noShow;
    EXPECT_EQ(veterinaryAgendaAttentionCount(store, kNow), 0);
}

TEST_F(Agenda, RemindersListOpenControlsAndTheLatestOfEachTrack) {
    // Nothing is too old to be reminded of: this control is 700 days past and leads the list until
    // a follow-up closes it.
    const auto control = examination("exam-old", day(-800), day(-700));
    examination("exam-today", day(-5), day(0, 23));
    examination("exam-tomorrow", day(-5), day(1));
    vaccination("karma-1", Care::vaccine, "Karma", day(-100), day(-1));
    // As the latest of its track it speaks for the whole track. It has no next date, so karma-1,
    // due yesterday, is not reminded of either.
    vaccination("karma-2", Care::vaccine, "karma ", day(-50), {});
    vaccination("worm", Care::internalParasite, "Drontal", day(-400), day(-310));
    EXPECT_EQ(rows(reminders(0)), (QStringList{"exam-old", "worm", "exam-today"}));
    EXPECT_EQ(rows(reminders(1)), (QStringList{"exam-old", "worm", "exam-today", "exam-tomorrow"}));

    // A follow-up closes the control even when it was archived later.
    followUp("exam-follow", day(-600), kAgendaSourceExamination, control->id)->isArchived = true;
    EXPECT_EQ(rows(reminders(0)), (QStringList{"worm", "exam-today"}));
    // Archiving the latest of a track opens the one before it again.
    store.veterinaryVaccinations[1]->isArchived = true;
    EXPECT_EQ(rows(reminders(0)), (QStringList{"worm", "karma-1", "exam-today"}));

    // Kept in a variable because `worm` and `today` refer into it. With karma-1 back in the list,
    // today's control is at index 2.
    const auto items = reminders(0);
    const auto &worm = items.at(0);
    EXPECT_EQ(worm.kind, VeterinaryReminderKind::preventive);
    EXPECT_EQ(worm.icon, VeterinaryReminderIcon::liquidMedicine);
    EXPECT_EQ(worm.title, QStringLiteral("İç parazit uygulaması"));
    EXPECT_EQ(worm.detail, QStringLiteral("Drontal"));
    EXPECT_EQ(worm.customer.get(), ayse.get());
    EXPECT_EQ(worm.petProfile.name, QStringLiteral("Pamuk"));
    EXPECT_TRUE(worm.overdue);
    const auto &today = items.at(2);
    EXPECT_EQ(today.kind, VeterinaryReminderKind::control);
    EXPECT_EQ(today.icon, VeterinaryReminderIcon::repeatCalendar);
    // The examination has no diagnosis, so the detail is a standing text.
    EXPECT_EQ(today.detail, QStringLiteral("Planlanan veteriner kontrolü"));
    EXPECT_FALSE(today.overdue);
}

TEST_F(Agenda, RemindersNeedAnActiveOwnerOfTheBranchAndAPet) {
    examination("exam-1", day(-5), day(1));
    auto &pet = ayse->linkedProfiles.front();
    // Again each case builds on the last one. The examination copied its branch and customer id
    // when it was made, so moving the owner or changing the owner's id breaks the link. An
    // archived pet, or a profile that is not a pet, removes the reminder altogether, whereas the
    // agenda keeps its row with a substitute name.
    const struct {
        const char *what;
        std::function<void()> change;
        bool listed;
    } cases[] = {
        {"as it is", [] {}, true},
        {"owner moved", [&] { ayse->branchId = QStringLiteral("branch-2"); }, false},
        {"owner archived",
         [&] {
             ayse->branchId = kMain;
             ayse->isArchived = true;
         },
         false},
        {"pet archived",
         [&] {
             ayse->isArchived = false;
             pet.isArchived = true;
         },
         false},
        {"not a pet",
         [&] {
             pet.isArchived = false;
             pet.profileType = QStringLiteral("child");
         },
         false},
        {"back", [&] { pet.profileType = QStringLiteral("pet"); }, true},
        {"owner gone", [&] { ayse->id = QStringLiteral("x"); }, false},
    };
    for (const auto &c : cases) {
        c.change();
        EXPECT_EQ(reminders().size(), c.listed ? 1u : 0u) << c.what;
    }
}

TEST_F(Agenda, ReminderMessagesAndTheLastSending) {
    const auto control = examination("exam-1", day(-5), day(2, 14));
    control->diagnosis = QStringLiteral(" Otitis ");
    // The name is blank, so the message goes straight from the date to the closing sentence. The
    // diagnosis above is trimmed and gets a sentence of its own. The dates are 7 March plus 2 and
    // plus 3 days.
    vaccination("v-1", Care::vaccine, "  ", day(-300), day(3));
    const auto items = reminders();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(veterinaryReminderMessage(store, items[0]),
              QStringLiteral("Merhaba Ayşe Kaya, Pamuk için Kontrol randevusu tarihi 09.03.2026. Kontrol randevusu: "
                             "Otitis. Randevu ve bilgi için bizimle iletişime geçebilirsiniz."));
    EXPECT_EQ(
        veterinaryReminderMessage(store, items[1]),
        QStringLiteral("Merhaba Ayşe Kaya, Pamuk için Aşı tekrarı tarihi 10.03.2026. Randevu ve bilgi için bizimle "
                       "iletişime geçebilirsiniz."));

    EXPECT_EQ(veterinaryReminderSourceType(items[0]), kReminderSourceControl);
    EXPECT_EQ(veterinaryReminderSourceType(items[1]), kReminderSourcePreventive);
    EXPECT_EQ(veterinaryReminderLastSent(store, items[0]), std::nullopt);
    // The sending is logged under the source's id and type, which is why the second reminder, for
    // the same customer and the same pet, still counts as never sent.
    markVeterinaryReminderSent(store, kMain, ayse->id, QStringLiteral("m"), QStringLiteral("pet-pamuk"), items[0].date,
                               items[0].sourceId, veterinaryReminderSourceType(items[0]));
    // An exact comparison with now() holds only while the clock stands still between the logging
    // and this line.
    EXPECT_EQ(veterinaryReminderLastSent(store, items[0]), LocalDateTime::now());
    EXPECT_EQ(veterinaryReminderLastSent(store, items[1]), std::nullopt);
    EXPECT_EQ(reminders().size(), 2u) << "logging does not close the reminder";
}

// The appointments page asks for the days it shows only: the same items as the whole list filtered.
TEST(AgendaRange, ARangeGivesTheWholeListFiltered) {
    TestEnvironment env;
    AppStore store;
    fillRealisticState(store, 6000, true);
    const auto owner = std::find_if(store.users.begin(), store.users.end(),
                                    [](const auto &user) { return user->id == QLatin1String("user-owner"); });
    ASSERT_NE(owner, store.users.end());
    accesstest::signIn(store, (*owner)->id);
    for (const QString &branch : {QStringLiteral("branch-main"), store.branches.back()->id}) {
        const auto whole = buildVeterinaryAgendaItems(store, {.branchId = branch, .horizonDays = 400}, kNow);
        std::set<VeterinaryAgendaKind> kinds;
        for (const auto &item : whole) kinds.insert(item.kind);
        // Guards the comparisons below: with a kind absent from the whole list, the filter for it
        // would agree without having been tried.
        EXPECT_EQ(kinds.size(), 4u) << "the clinic gives every kind";
        // Five starting points, from long before the clinic's present to day 500. The last lies
        // beyond the 400-day horizon, so there both lists must be empty.
        for (const auto &from : {day(-800), day(-30), day(0, 15), day(12), day(500)}) {
            for (const bool withAppointments : {true, false}) {
                QStringList expected;
                // The start is cut to its calendar day: from day(0, 15), an item at 09:00 on that
                // day still belongs. Joined texts are compared in sequence, so the narrowed build
                // must also keep the order of the whole list.
                for (const auto &item : whole)
                    if (!(item.date.dateOnly() < from.dateOnly()) &&
                        (withAppointments || item.kind != VeterinaryAgendaKind::appointment))
                        expected << describe(item);
                QStringList built;
                for (const auto &item : buildVeterinaryAgendaItems(store,
                                                                   {.branchId = branch,
                                                                   .horizonDays = 400,
                                                                   .notBefore = from,
                                                                   .withAppointments = withAppointments},
                                                                   kNow))
                    built << describe(item);
                EXPECT_EQ(built, expected)
                    << branch.toStdString() << " " << from.toIsoString() << " " << withAppointments;
            }
        }
    }

    // The badge counts without making items: the count of the whole default list, on days that give every kind
    // overdue, today, resolved and future items, in both branches, for the owner and for a member who sees only
    // their own appointments.
    std::map<VeterinaryAgendaKind, std::set<std::string>> seen;
    const auto expectCountOfWholeList = [&](const LocalDateTime &now, const QString &who) {
        const LocalDateTime today = now.dateOnly();
        long attention = 0;
        for (const auto &item : buildVeterinaryAgendaItems(store, {}, now)) {
            // The marks add up over all the calls, and the last loop of the test checks that each
            // kind was met in all four states. Without that check, equal counts could come from
            // lists that never held a hard case.
            auto &marks = seen[item.kind];
            if (item.isResolved()) marks.insert("resolved");
            if (item.isOverdueAt(today)) marks.insert("overdue");
            if (item.isTodayAt(today)) marks.insert("today");
            if (today < item.date.dateOnly()) marks.insert("future");
            if (!item.isResolved() && (item.isOverdueAt(today) || item.isTodayAt(today))) ++attention;
        }
        EXPECT_EQ(veterinaryAgendaAttentionCount(store, now), attention)
            << who.toStdString() << " " << store.currentBranchId.toStdString() << " " << now.toIsoString();
    };
    auto permissions = UserPermissionSet::all();
    // Taking this one permission away and linking the user to a staff member who does have
    // appointments gives a list narrower than the owner's, but not empty for want of a link.
    permissions.erase(UserPermission::appointmentsAllStaff);
    const auto member = accesstest::addUser(store, QStringLiteral("user-member"), QStringLiteral("Personel"),
                                            permissions, store.appointments.front()->staffId);
    for (const QString &branch : {QStringLiteral("branch-main"), store.branches.back()->id}) {
        store.currentBranchId = branch;
        // Today is the day of an unresolved and of a resolved item of each kind, besides a few fixed days.
        std::vector<LocalDateTime> nows{kNow, day(-400), day(-60), day(-1), day(3), day(30)};
        std::set<std::pair<VeterinaryAgendaKind, bool>> picked;
        // insert() reports true just for the first item of a kind and resolved state, so at most
        // eight days join the six fixed ones. A longer horizon than the default lets later items
        // be picked too.
        for (const auto &item : buildVeterinaryAgendaItems(store, {.horizonDays = 400}, kNow))
            if (picked.insert({item.kind, item.isResolved()}).second) nows.push_back(item.date);
        for (const QString &user : {QStringLiteral("user-owner"), member->id}) {
            accesstest::signIn(store, user);
            for (const auto &now : nows) expectCountOfWholeList(now, user);
        }
    }
    for (const auto kind : {VeterinaryAgendaKind::appointment, VeterinaryAgendaKind::preventive,
                            VeterinaryAgendaKind::control, VeterinaryAgendaKind::surgeryControl})
        EXPECT_EQ(seen[kind], (std::set<std::string>{"future", "overdue", "resolved", "today"})) << kindName(kind);
}

namespace {

// The kept agenda against the builder over a generated clinic, in both branches, on days that give every kind
// overdue, today, resolved and future items.
struct KeptAgenda : ::testing::Test {
    TestEnvironment env;
    AppStore store;

    void SetUp() override {
        fillRealisticState(store, 6000, true);
        accesstest::signIn(store, QStringLiteral("user-owner"));
        store.notifyViews(StoreChange{});  // the session announced
    }

    VeterinaryAgendaIndex &index() { return VeterinaryAgendaIndex::of(store); }

    // Kept ready: the steps queued since the last change run, one posted event at a time, before each comparison,
    // which then reads what they built and brings what they left.
    bool stepsFirst = false;
    // The steps taken until ready (or until nothing is queued, bounded).
    int stepUntilReady(const char *) {
        // Events of type MetaCall are what Qt posts for queued calls, so other events of the index
        // are left alone. The loop does not look at whether the queue is empty: if the steps end
        // without the index being ready, the remaining turns send nothing and the bound ends it.
        // The number of turns serves the tests as a measure of the work.
        int turn = 0;
        for (; turn < 100000 && !index().isReady(); ++turn)
            QCoreApplication::sendPostedEvents(&index(), QEvent::MetaCall);
        return turn;
    }

    // The page's default list (90 days ahead) and the appointments page's follow-ups of a few ranges.
    void expectSameAsBuilt(const char *when) {
        if (stepsFirst) stepUntilReady(when);
        // The same kept records are read for four different days. What is overdue, and so the
        // order, depends on the day, which is why the day is handed over on reading.
        for (const LocalDateTime &now : {kNow, day(-60), day(-400), day(3)}) {
            const LocalDateTime today = now.dateOnly();
            QStringList built;
            for (const auto &item : buildVeterinaryAgendaItems(store, {}, now)) built << describe(item);
            QStringList kept;
            const auto snapshot = index().snapshot();
            // The end is exclusive: the default horizon of 90 days includes day 90, so reading
            // stops at the start of day 91. The places are positions in this one snapshot and mean
            // nothing in a later one.
            for (const std::size_t place : VeterinaryAgendaIndex::agendaOrder(*snapshot, today, today.addDays(91)))
                kept << describe(snapshot->item(place));
            if (now == kNow) {
                ASSERT_FALSE(built.isEmpty());
            }
            ASSERT_EQ(kept, built) << when << " " << store.currentBranchId.toStdString() << " " << now.toIsoString();
            // The badge's count read from the kept agenda is the walk's.
            EXPECT_EQ(index().attentionCount(now), veterinaryAgendaAttentionCount(store, now))
                << when << " " << store.currentBranchId.toStdString() << " " << now.toIsoString();
        }
        // Built as of day -2000 with 4000 days ahead, the list reaches day 2000 and so covers the
        // three ranges below.
        const auto whole = buildVeterinaryAgendaItems(store, {.horizonDays = 4000}, day(-2000));
        // Each range includes its start and leaves out its end, so the first holds exactly one
        // day.
        for (const auto &[from, until] : {std::pair{day(-30, 0, 0), day(-29, 0, 0)},
                                          {day(-400, 0, 0), day(0, 0, 0)},
                                          {day(0, 0, 0), day(7, 0, 0)}}) {
            std::vector<const VeterinaryAgendaItem *> inRange;
            for (const auto &item : whole)
                if (item.kind != VeterinaryAgendaKind::appointment && !(item.date < from) && item.date < until)
                    inRange.push_back(&item);
            // The sort has to be stable: items due at the same time keep the builder's order,
            // which is what the index is expected to give.
            std::stable_sort(inRange.begin(), inRange.end(), [](auto *a, auto *b) { return a->date < b->date; });
            QStringList expected;
            for (const auto *item : inRange) expected << describe(*item);
            QStringList kept;
            for (const auto &item : index().clinicalBetween(from, until)) kept << describe(item);
            ASSERT_EQ(kept, expected) << when << " " << from.toIsoString();
        }
    }

    void followTheStoresChanges();

    std::shared_ptr<Appointment> appointmentOfBranch() {
        // The result depends on the edits made so far: once the first appointment is cancelled,
        // the next call gives another one.
        for (const auto &appointment : store.appointments)
            if (appointment->branchId == store.currentBranchId && appointment->status != AppointmentStatus::cancelled)
                return appointment;
        return nullptr;
    }
};

TEST_F(KeptAgenda, GivesTheBuiltAgendaInBothBranches) {
    expectSameAsBuilt("first");
    const auto first = index().snapshot();
    // This compares the snapshots themselves, not their contents, so it fails if the index builds
    // an equal one again. Holding the first keeps it alive for the comparison.
    EXPECT_EQ(index().snapshot(), first) << "kept while nothing changes";
    store.notifyViews(StoreChange::of({Collection::cashEntries}));
    EXPECT_EQ(index().snapshot(), first) << "kept over a change of other records";

    store.currentBranchId = store.branches.back()->id;
    // The branch is assigned directly, so the index hears of it through this notice.
    store.notifyViews(StoreChange::ofCurrentBranch());
    expectSameAsBuilt("other branch");
}

// Each change, announced as the store announces it, gives what a fresh build gives.
void KeptAgenda::followTheStoresChanges() {
    expectSameAsBuilt("first");

    auto moved = appointmentOfBranch();
    ASSERT_TRUE(moved);
    moved->startAt = day(2, 11);
    moved->status = AppointmentStatus::completed;
    store.notifyViews(StoreChange::record(Collection::appointments, moved->id));
    expectSameAsBuilt("an appointment moved and completed");

    moved->status = AppointmentStatus::cancelled;
    store.notifyViews(StoreChange::record(Collection::appointments, moved->id));
    expectSameAsBuilt("an appointment cancelled");

    // The source is a copy of another live appointment, since the one above is now cancelled. The
    // copy gets its own id, so the index has to treat it as a new record.
    auto added = std::make_shared<Appointment>(*appointmentOfBranch());
    added->id = QStringLiteral("appointment-kept-agenda");
    added->startAt = day(0, 9);
    store.appointments.push_back(added);
    store.notifyViews(StoreChange::record(Collection::appointments, added->id));
    expectSameAsBuilt("an appointment added");

    std::erase(store.appointments, added);
    // The notice names an id that is no longer in the list; the index has to drop the item it kept
    // for it.
    store.notifyViews(StoreChange::record(Collection::appointments, added->id));
    expectSameAsBuilt("an appointment removed");

    for (const auto &examination : store.veterinaryExaminations)
        if (examination->branchId == store.currentBranchId && examination->controlAt) {
            examination->controlAt = day(1, 14);
            break;
        }
    // Announced as a whole collection, without an id, so the index is not told which examination
    // moved.
    store.notifyViews(StoreChange::of({Collection::veterinaryExaminations}));
    expectSameAsBuilt("a control moved");

    std::shared_ptr<Customer> customer;
    // The customer is taken from a live appointment, so that the new name and the archiving touch
    // the agenda.
    for (const auto &candidate : store.customers)
        if (candidate->id == appointmentOfBranch()->customerId) customer = candidate;
    ASSERT_TRUE(customer);
    customer->name = QStringLiteral("Zeynep Yeniad");
    store.notifyViews(StoreChange::record(Collection::customers, customer->id));
    expectSameAsBuilt("a customer renamed");
    customer->isArchived = true;
    store.notifyViews(StoreChange::record(Collection::customers, customer->id));
    expectSameAsBuilt("a customer archived");
    customer->isArchived = false;
    for (auto &profile : customer->linkedProfiles) profile.name = QStringLiteral("Yeni ad");
    store.notifyViews(StoreChange::record(Collection::customers, customer->id));
    expectSameAsBuilt("a customer's pets renamed");
    store.notifyViews(StoreChange::of({Collection::customers}));
    expectSameAsBuilt("the customers as a whole");
    auto replaced = std::make_shared<Customer>(*customer);
    replaced->name = QStringLiteral("Ahmet Yerine");
    // The new record takes the old one's position in the list. After the reset below neither the
    // list nor this function holds the old one, so the index must not depend on them to keep it
    // alive.
    std::replace(store.customers.begin(), store.customers.end(), customer, replaced);
    customer.reset();
    store.notifyViews(StoreChange::record(Collection::customers, replaced->id));
    expectSameAsBuilt("a customer replaced by a new record");

    // An open repeat due at the very time of an open control, their owners of one name: the order the builder
    // finds them in decides, though the kept agenda finds repeats and controls apart.
    const auto whole = buildVeterinaryAgendaItems(store, {.horizonDays = 4000}, day(-2000));
    const auto openOf = [&whole](VeterinaryAgendaKind kind) {
        const auto found = std::find_if(whole.begin(), whole.end(), [kind](const VeterinaryAgendaItem &item) {
            return item.kind == kind && !item.isResolved() && item.date.year() >= kNow.year();
        });
        return found == whole.end() ? nullptr : &*found;
    };
    const VeterinaryAgendaItem *openControl = openOf(VeterinaryAgendaKind::control);
    const VeterinaryAgendaItem *openRepeat = openOf(VeterinaryAgendaKind::preventive);
    ASSERT_TRUE(openControl && openRepeat);
    // Time, open state and owner's name are now equal for the two items, so nothing but the order
    // of finding is left to separate them. Both pointers lead into `whole`, which is a copy of the
    // items and does not change with these edits.
    for (const auto &vaccination : store.veterinaryVaccinations)
        if (vaccination->id == openRepeat->sourceId) vaccination->nextDueAt = openControl->date;
    for (const auto &owner : store.customers)
        if (owner->id == openControl->customerId || owner->id == openRepeat->customerId)
            owner->name = QStringLiteral("Aynı Ad");
    store.notifyViews(StoreChange::of({Collection::veterinaryVaccinations, Collection::customers}));
    expectSameAsBuilt("a repeat due with a control");
    // Nothing was edited here: finding the operations again has to leave the agenda as it was.
    store.notifyViews(StoreChange::of({Collection::veterinarySurgeryRecords}));
    expectSameAsBuilt("the surgeries as a whole");

    store.services.front()->name = QStringLiteral("Yeni hizmet adı");
    store.notifyViews(StoreChange::record(Collection::services, store.services.front()->id));
    expectSameAsBuilt("a service renamed");

    // Many appointments at one time, their owners' names in no order, and the first and the last of the branch
    // with one owner: the names order the first, the order of the list the two.
    std::vector<std::shared_ptr<Appointment>> ofBranch;
    for (const auto &appointment : store.appointments)
        if (appointment->branchId == store.currentBranchId && appointment->status != AppointmentStatus::cancelled)
            ofBranch.push_back(appointment);
    ASSERT_GT(ofBranch.size(), 40u);
    // With more than 40 entries the 30 positions are all different and spread over the list: of 60
    // they are 0, 2, 4 up to 58. The last entry is never among them, which is why it is set
    // separately below.
    for (std::size_t k = 0; k < 30; ++k) ofBranch[k * ofBranch.size() / 30]->startAt = day(1, 10);
    ofBranch.back()->startAt = ofBranch.front()->startAt;
    ofBranch.back()->customerId = ofBranch.front()->customerId;
    ofBranch.back()->status = ofBranch.front()->status;
    store.notifyViews(StoreChange::of({Collection::appointments}));
    expectSameAsBuilt("many appointments at one time");

    // The owners are kept over a change of branch: one archived with it is left out all the same.
    const QString firstBranch = store.currentBranchId;
    store.currentBranchId = store.branches.back()->id;
    store.notifyViews(StoreChange::ofCurrentBranch());
    expectSameAsBuilt("the branch changed");
    store.currentBranchId = firstBranch;
    for (const auto &owner : store.customers)
        if (owner->id == appointmentOfBranch()->customerId) owner->isArchived = true;
    // Two changes in one notice: the index has to act on both, not just on the change of branch.
    store.notifyViews(StoreChange::ofCurrentBranch().merge(StoreChange::of({Collection::customers})));
    expectSameAsBuilt("the branch changed back and an owner archived");
    Q_EMIT store.sessionChanged();
    expectSameAsBuilt("a new session");
}

TEST_F(KeptAgenda, FollowsTheStoresChanges) { followTheStoresChanges(); }

// Long lists are cut into pieces that the worker threads share: with short pieces a small clinic is cut too, at
// every kind of change.
TEST_F(KeptAgenda, FollowsTheStoresChangesInShortPieces) {
    const std::size_t kept = std::exchange(veterinaryAgendaPieceLength(), 7);
    followTheStoresChanges();
    // A failed ASSERT inside the helper leaves the helper only, so this line still puts the length
    // back for the tests that follow.
    veterinaryAgendaPieceLength() = kept;
}

// Kept ready, the index builds itself in steps after each change and gives what a fresh build gives.
TEST_F(KeptAgenda, KeptReadyFollowsTheStoresChangesInSteps) {
    stepsFirst = true;
    index().keepReady();
    EXPECT_FALSE(index().isReady()) << "nothing is built within the call";
    stepUntilReady("first");
    EXPECT_TRUE(index().isReady()) << "built ahead in steps";
    followTheStoresChanges();
    // A single edit walks nothing while no view asks; a whole drop is built ahead again.
    auto moved = appointmentOfBranch();
    moved->startAt = day(2, 10);
    // After these notices the index stays unready, and stepUntilReady() comes back through its
    // bound. The session change below drops everything, and that is built ahead.
    store.notifyViews(StoreChange::of({Collection::veterinaryExaminations, Collection::appointments}));
    stepUntilReady("an edit");
    EXPECT_FALSE(index().isReady());
    Q_EMIT store.sessionChanged();
    stepUntilReady("a new session");
    EXPECT_TRUE(index().isReady());
}

// With short pieces the walks and the parts' entries take many steps each.
TEST_F(KeptAgenda, KeptReadyFollowsTheStoresChangesInShortSteps) {
    const std::size_t kept = std::exchange(veterinaryAgendaPieceLength(), 97);
    stepsFirst = true;
    index().keepReady();
    // More than 40 turns show that the build really pauses at this length; a build in a few large
    // steps would pass the comparisons without testing the pauses.
    EXPECT_GT(stepUntilReady("first"), 40);
    EXPECT_TRUE(index().isReady());
    followTheStoresChanges();
    veterinaryAgendaPieceLength() = kept;
}

// A change that comes between two steps (within the walks, between them and their sorts, the owners, within the
// parts' entries) is not lost: the steps after it start from what it left stale.
TEST_F(KeptAgenda, KeptReadyTakesAChangeBetweenItsSteps) {
    const std::size_t kept = std::exchange(veterinaryAgendaPieceLength(), 97);
    index().keepReady();
    stepsFirst = true;
    expectSameAsBuilt("first");
    std::shared_ptr<VeterinaryExamination> controlled;
    // There is no break, so the last examination that fits is taken, not the first.
    for (const auto &examination : store.veterinaryExaminations)
        if (examination->branchId == store.currentBranchId && examination->controlAt) controlled = examination;
    ASSERT_TRUE(controlled);
    Q_EMIT store.sessionChanged();
    // A full rebuild is counted first, so that the loop below can place its change at points from
    // before the first step up to the end.
    const int steps = stepUntilReady("counted");
    ASSERT_GT(steps, 40);
    // Tries 0 to 8 steps one by one and then goes on by fives: 13, 18 and so on.
    for (int stepsBefore = 0; stepsBefore <= steps; stepsBefore += stepsBefore < 8 ? 1 : 5) {
        Q_EMIT store.sessionChanged();  // everything found again, in steps
        for (int k = 0; k < stepsBefore; ++k) QCoreApplication::sendPostedEvents(&index(), QEvent::MetaCall);
        // The time differs from the round before, so a lost change shows in the comparison. Hours
        // may pass 23 and run over: after 18 steps this is day(-1, 27), which is 03:00 today.
        controlled->controlAt = day(stepsBefore % 3 - 1, 9 + stepsBefore);
        auto moved = appointmentOfBranch();
        moved->startAt = day(1, 8 + stepsBefore);
        store.notifyViews(StoreChange::of({Collection::veterinaryExaminations})
                              .merge(StoreChange::record(Collection::appointments, moved->id)));
        const std::string when = "a change after " + std::to_string(stepsBefore) + " steps";
        // The steps still to come are run in here, since stepsFirst is set, and the result is then
        // compared with a fresh build.
        expectSameAsBuilt(when.c_str());
    }
    veterinaryAgendaPieceLength() = kept;
}

// The follow-ups found in steps are those found at once: with short steps the walk pauses within every part.
TEST_F(KeptAgenda, RemindersFoundInStepsAreThoseFoundAtOnce) {
    // Takes the place of the agenda's describe() within this test and covers a reminder's own
    // fields, with kind and icon as numbers.
    const auto describe = [](const std::vector<VeterinaryReminderItem> &items) {
        QStringList texts;
        for (const auto &item : items)
            texts << QStringList{QString::number(int(item.kind)),
                                 item.sourceId,
                                 item.branchId,
                                 item.customer->id,
                                 item.petProfile.id,
                                 item.date.toIso(),
                                 item.title,
                                 item.detail,
                                 QString::number(int(item.icon)),
                                 item.overdue ? QStringLiteral("overdue") : QString()}
                         .join(QLatin1Char('|'));
        return texts;
    };
    const std::size_t kept = std::exchange(veterinaryAgendaPieceLength(), 7);
    // The current branch stays as it is throughout; the second branch is only passed as an
    // argument, so both ways of finding must go by that argument.
    for (const QString &branch : {store.currentBranchId, store.branches.back()->id})
        for (const auto &[now, horizon] :
             {std::pair{kNow, 30}, std::pair{day(-60), 400}, std::pair{day(-400), 30}, std::pair{day(3), 0}}) {
            const std::string when = branch.toStdString() + " " + now.toIsoString();
            VeterinaryReminderWalk walk(store, horizon, branch, now);
            // step() gives true while work is left, and the result is taken after it has given
            // false.
            int steps = 0;
            while (walk.step()) ++steps;
            const QStringList once = describe(buildVeterinaryReminderItems(store, horizon, branch, now));
            // At a piece length of 7 the walk has to pause often; the check on the size further
            // down makes sure that at least one comparison is not of empty lists.
            EXPECT_GT(steps, 100) << when;
            EXPECT_EQ(describe(walk.take()), once) << when;
            if (now == kNow && branch == store.currentBranchId) {
                EXPECT_GT(once.size(), 5);
            }
        }
    veterinaryAgendaPieceLength() = kept;
}

// Records added or taken away without an announcement still reach the agenda.
TEST_F(KeptAgenda, NoticesUnannouncedAdditions) {
    expectSameAsBuilt("first");
    // Both edits here change the length of a list, and no notice is sent for either. Fields
    // changed in place without a notice are not part of this test.
    auto added = std::make_shared<Appointment>(*appointmentOfBranch());
    added->id = QStringLiteral("appointment-unannounced");
    store.appointments.push_back(added);
    expectSameAsBuilt("added");
    store.veterinaryExaminations.pop_back();
    expectSameAsBuilt("removed");
}

}  // namespace
