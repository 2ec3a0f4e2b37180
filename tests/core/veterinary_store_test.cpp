/*
 * Tests the store's read and agenda functions for clinical records: lists by branch, the visit
 * status set from the agenda, and the log and text of reminders. Records are put straight into the
 * store through the fixture's helpers, usually one that fits and several that each miss in one
 * respect. The lists are then compared as ordered ids, which checks selection and sorting
 * together. Who is signed in matters throughout, since the same call may return everything, a
 * member's own records or nothing. Calls that change data also have their change signal counted.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "core/store/app_store_veterinary.h"
#include "core/vet_clinic_support.h"

using namespace vettest;

namespace {

// GoogleTest builds a new fixture for each test, so the store, the sign-in and the records start
// afresh every time.
struct VeterinaryStore : ::testing::Test, VetClinic {
    template <class T>
    static QStringList ids(const RecordList<T> &records) {
        QStringList result;
        for (const auto &record : records) result << record->id;
        return result;
    }
    // Without arguments this asks for the main branch with no filter. The store is read as the
    // current user, so the answer changes with the sign-in.
    QStringList examinationIds(const ClinicalListFilter &filter = {}, const QString &branch = kMain) const {
        return ids(clinicalRecordsForBranch<VeterinaryExamination>(store, branch, filter));
    }
};

}  // namespace

// Records of the other branch and the other business are newer than most of the expected ones, so
// they would stand out near the top if their filter were lost.
TEST_F(VeterinaryStore, BranchListsFilterAndSortLatestFirst) {
    const auto ali = customer("customer-ali", "Ali", "pet-karabas", "Karabaş");
    examination("exam-old", day(-30));
    examination("exam-new", day(-1));
    examination("exam-ali", day(-10), {}, ali.get());
    examination("exam-archived", day(-5))->isArchived = true;
    examination("exam-other-business", day(-2))->businessId = QStringLiteral("baska");
    examination("exam-branch-2", day(-3))->branchId = QStringLiteral("branch-2");
    // The record keeps Ayşe as its owner and changes only the pet, so it belongs in the owner's
    // list but not in Pamuk's.
    auto otherPet = examination("exam-other-pet", day(-4));
    otherPet->petProfileId = QStringLiteral("pet-diger");

    const QString karabas = QStringLiteral("pet-karabas");
    // Owner and pet filter independently, and an empty id does not restrict. With archived records
    // included, the one from day -5 takes its place between day -4 and day -30 and is not put at
    // the end.
    const struct {
        const char *what;
        ClinicalListFilter filter;
        QStringList expected;
    } cases[] = {
        {"the branch", {}, {"exam-new", "exam-other-pet", "exam-ali", "exam-old"}},
        {"one owner", {.customerId = ayse->id}, {"exam-new", "exam-other-pet", "exam-old"}},
        {"one pet", {.customerId = ayse->id, .petProfileId = QStringLiteral("pet-pamuk")}, {"exam-new", "exam-old"}},
        {"a pet alone", {.customerId = {}, .petProfileId = karabas}, {"exam-ali"}},
        {"archived too",
         {.customerId = ayse->id, .petProfileId = {}, .includeArchived = true},
         {"exam-new", "exam-other-pet", "exam-archived", "exam-old"}},
    };
    for (const auto &c : cases) EXPECT_EQ(examinationIds(c.filter), c.expected) << c.what;
    EXPECT_EQ(examinationIds({}, QStringLiteral("branch-2")), QStringList{"exam-branch-2"});

    // Reordering the answer leaves the store's list alone.
    auto list = clinicalRecordsForBranch<VeterinaryExamination>(store, kMain);
    std::reverse(list.begin(), list.end());
    EXPECT_EQ(store.veterinaryExaminations.front()->id, QStringLiteral("exam-old"));
    // The answer is a list of its own, but its pointers lead to the store's records. After the
    // reversal the oldest examination comes first, and it is the very object the store holds, so
    // editing a record through the list would edit the store.
    EXPECT_EQ(list.front().get(), store.veterinaryExaminations.front().get());

    using T = VeterinaryPreventiveCareType;
    vaccination("vaccine-first", T::vaccine, "Kuduz", day(-40), {});
    vaccination("vaccine-last", T::vaccine, "Kuduz", day(-2), {});
    vaccination("vaccine-archived", T::vaccine, "Kuduz", day(-1), {})->isArchived = true;
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinaryVaccination>(store, kMain)),
              (QStringList{"vaccine-last", "vaccine-first"}));

    // A surgery not yet performed sorts by its planned time.
    surgery("surgery-done", VeterinarySurgeryStatus::completed, day(-20), {});
    surgery("surgery-planned", VeterinarySurgeryStatus::planned, day(3), {});
    // Planned for day -60 but performed on day -10, it moves ahead of the surgery from day -20.
    surgery("surgery-late", VeterinarySurgeryStatus::completed, day(-60), {})->performedAt = day(-10);
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinarySurgeryRecord>(store, kMain)),
              (QStringList{"surgery-planned", "surgery-late", "surgery-done"}));
}

// The lists of one pet sort by their own time: a lab result by its request, a study by when it was performed,
// else requested.
TEST_F(VeterinaryStore, PetListsSortByTheirOwnTime) {
    // The record type is taken from the list's element type, so one lambda serves all the lists.
    // The time is only handed back with the record, because the field it belongs in differs
    // between the types and is set by each loop.
    const auto add = [this](auto &list, const char *id, const LocalDateTime &time) {
        auto record = std::make_shared<typename std::decay_t<decltype(list)>::value_type::element_type>();
        scope(*record, id, *ayse);
        list.push_back(record);
        return std::make_pair(record, time);
    };
    // Braces evaluate their entries from left to right, so the records enter the store in the
    // order written and the indexes used below are certain. The pairs are temporary, but their
    // pointers reach the stored records.
    for (const auto &[r, t] :
         {add(store.veterinaryLabResults, "lab-a", day(-3)), add(store.veterinaryLabResults, "lab-b", day(-1)),
          add(store.veterinaryLabResults, "lab-c", day(-2))})
        r->requestedAt = t;
    store.veterinaryLabResults[0]->resultAt = day(0);  // the result time does not count
    store.veterinaryLabResults[2]->isArchived = true;
    for (const auto &[r, t] :
         {add(store.veterinaryImagingRecords, "img-a", day(-5)), add(store.veterinaryImagingRecords, "img-b", day(-4))})
        r->requestedAt = t;
    // Requested a day before img-b, this study was performed after it, so it has to come first.
    store.veterinaryImagingRecords[0]->performedAt = day(-1);
    for (const auto &[r, t] :
         {add(store.veterinaryPrescriptions, "rx-a", day(-2)), add(store.veterinaryPrescriptions, "rx-b", day(-1))})
        r->prescribedAt = t;
    // This is the newer of the two prescriptions, so it would lead the list if the pet were not
    // checked.
    store.veterinaryPrescriptions[1]->petProfileId = QStringLiteral("pet-diger");
    for (const auto &[r, t] :
         {add(store.veterinaryVitalRecords, "vital-a", day(-1)), add(store.veterinaryVitalRecords, "vital-b", day(-2))})
        r->recordedAt = t;

    const QString pet = QStringLiteral("pet-pamuk");
    // By request the order is day -1, then day -3. If the result time counted, lab-a with day 0
    // would come first.
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinaryLabResult>(store, kMain, {ayse->id, pet})),
              (QStringList{"lab-b", "lab-a"}));
    // The third value asks for archived records as well, which puts lab-c from day -2 in the
    // middle.
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinaryLabResult>(store, kMain, {ayse->id, pet, true})),
              (QStringList{"lab-b", "lab-c", "lab-a"}));
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinaryImagingRecord>(store, kMain, {ayse->id, pet})),
              (QStringList{"img-a", "img-b"}));
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinaryPrescription>(store, kMain, {ayse->id, pet})),
              QStringList{"rx-a"});
    EXPECT_EQ(ids(clinicalRecordsForBranch<VeterinaryVitalRecord>(store, kMain, {ayse->id, pet})),
              (QStringList{"vital-a", "vital-b"}));
    // Owner and pet match here, yet the list is empty: the branch always restricts as well.
    EXPECT_TRUE(
        clinicalRecordsForBranch<VeterinaryVitalRecord>(store, QStringLiteral("branch-2"), {ayse->id, pet}).empty());
}

TEST_F(VeterinaryStore, StaffScopingDecidesWhoSeesWhichRecords) {
    auto nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {kMain});
    examination("exam-vet", day(-1))->staffId = vet->id;
    examination("exam-nurse", day(-2))->staffId = nurse->id;
    // No member is set on this one, so it is seen only by those who may see the records of all
    // staff.
    examination("exam-nobody", day(-3));
    const QStringList all{"exam-vet", "exam-nurse", "exam-nobody"};
    // This set must not contain the right to all staff, or the member's own list below would hold
    // all three records.
    const UserPermissionSet staffSet = AppStore::normalizePermissions({UserPermission::appointmentsView}, roles::staff);

    EXPECT_EQ(examinationIds(), all) << "the owner";
    signInAs(roles::staff, staffSet, vet->id);
    EXPECT_EQ(examinationIds(), QStringList{"exam-vet"}) << "a member sees his own records only";
    signInAs(roles::staff, staffSet, std::nullopt);
    EXPECT_EQ(examinationIds(), QStringList{}) << "a user without a member sees nothing";
    auto allStaff = staffSet;
    allStaff.insert(UserPermission::appointmentsAllStaff);
    signInAs(roles::staff, allStaff, nurse->id);
    EXPECT_EQ(examinationIds(), all) << "every member's records";
    // Limits by member apply to a signed-in user only. With nobody signed in the full list is
    // returned, so callers cannot count on an empty answer in that state.
    store.signedIn = false;
    EXPECT_EQ(examinationIds(), all) << "nobody signed in";

    // A branch the user may not work in gives nothing, records or not.
    examination("exam-branch-2", day(-1))->branchId = QStringLiteral("branch-2");
    // The vet now works in the main branch only. The right to all staff widens the view across
    // members but not across branches, so the other branch stays closed.
    vet->branchIds = {kMain};
    signInAs(roles::staff, allStaff, vet->id);
    EXPECT_EQ(examinationIds({}, QStringLiteral("branch-2")), QStringList{});
    // The same query now returns the record, which shows that the empty answer before came from
    // the access check and not from a lack of data.
    store.signedIn = false;
    EXPECT_EQ(examinationIds({}, QStringLiteral("branch-2")), QStringList{"exam-branch-2"});
}

TEST_F(VeterinaryStore, VisitStatusRefusals) {
    const auto archived = examination("exam-archived", day(-5), day(1));
    archived->isArchived = true;
    examination("exam-branch-2", day(-5), day(1))->branchId = QStringLiteral("branch-2");
    examination("exam-other-business", day(-5), day(1))->businessId = QStringLiteral("baska");
    const auto arrived = VeterinaryAgendaVisitStatus::arrived;
    // The text depends on the source type and not on the reason: archived, in another branch, of
    // another business and absent all read alike. Each type searches its own records, so an
    // examination id is not found as a surgery. The last row has both a blank id and an unknown
    // type, and its text shows that the id is checked first.
    const struct {
        const char *id;
        const char *type;
        const char *refusal;
    } cases[] = {
        {"exam-archived", "examination", "Kontrol kaydı bulunamadı veya seçili mağazaya ait değil."},
        {"exam-branch-2", "examination", "Kontrol kaydı bulunamadı veya seçili mağazaya ait değil."},
        {"exam-other-business", "examination", "Kontrol kaydı bulunamadı veya seçili mağazaya ait değil."},
        {"exam-none", "examination", "Kontrol kaydı bulunamadı veya seçili mağazaya ait değil."},
        {"exam-archived", "surgery", "Operasyon kontrolü bulunamadı veya seçili mağazaya ait değil."},
        {"exam-archived", "preventive", "Aşı / parazit takibi bulunamadı veya seçili mağazaya ait değil."},
        {"exam-archived", "appointment", "Ajanda kaynak türü geçersiz."},
        {"  ", "appointment", "Ajanda kaydı bulunamadı."},
    };
    int announced = 0;
    QObject::connect(&store, &AppStore::stateChanged, [&announced] { ++announced; });
    for (const auto &c : cases)
        EXPECT_EQ(updateVeterinaryAgendaVisitStatus(store, QString::fromUtf8(c.id), QString::fromUtf8(c.type), arrived),
                  QString::fromUtf8(c.refusal))
            << c.id << " " << c.type;

    // Nothing is wrong with this record, so the missing right is the only possible reason for the
    // refusal that follows.
    examination("exam-open", day(-5), day(1));
    signInAs(roles::staff, AppStore::normalizePermissions({UserPermission::appointmentsView}, roles::staff), vet->id);
    EXPECT_EQ(updateVeterinaryAgendaVisitStatus(store, QStringLiteral("exam-open"), kAgendaSourceExamination, arrived),
              QStringLiteral("Ajanda ziyaret durumunu değiştirme yetkiniz yok."));
    // None of the refused calls may signal a change, since listeners would otherwise react to data
    // that stayed the same.
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(archived->agendaVisitStatus, VeterinaryAgendaVisitStatus::waiting);
}

TEST_F(VeterinaryStore, VisitStatusIsSetOnTheSourceRecord) {
    const auto control = examination("exam-1", day(-5), day(1));
    const auto repeat = vaccination("vaccine-1", VeterinaryPreventiveCareType::vaccine, "Kuduz", day(-300), day(1));
    const auto operation = surgery("surgery-1", VeterinarySurgeryStatus::completed, day(-10), day(1));
    // The stamps are later compared for exact equality, so the test depends on the clock giving
    // the same moment at each call.
    const auto stamp = LocalDateTime::now();
    // The base pointer gives access to the shared id and change time, while the status is watched
    // through a pointer of its own. The shared pointers above keep all of these alive during the
    // loop.
    const struct {
        QString type;
        VeterinaryClinicalRecord *record;
        const VeterinaryAgendaVisitStatus *status;
    } cases[] = {
        {kAgendaSourceExamination, control.get(), &control->agendaVisitStatus},
        {kAgendaSourcePreventive, repeat.get(), &repeat->agendaVisitStatus},
        {kAgendaSourceSurgery, operation.get(), &operation->agendaVisitStatus},
    };
    for (const auto &c : cases) {
        // A record starts as waiting, so noShow comes first to make the change visible; going back
        // to waiting shows that the status can be undone.
        for (const auto status : {VeterinaryAgendaVisitStatus::noShow, VeterinaryAgendaVisitStatus::waiting}) {
            // Pushing the time back before each call proves that every status change stamps the
            // record anew.
            c.record->updatedAt = day(-100);
            // Id and type are passed with blanks around them and must be trimmed before the
            // lookup.
            EXPECT_EQ(updateVeterinaryAgendaVisitStatus(store, QLatin1Char(' ') + c.record->id + QLatin1Char(' '),
                                                        QLatin1Char(' ') + c.type, status),
                      std::nullopt)
                << c.type.toStdString();
            EXPECT_EQ(*c.status, status) << c.type.toStdString();
            EXPECT_EQ(c.record->updatedAt, stamp);
        }
    }
}

TEST_F(VeterinaryStore, TheLastSendingCountsOnlyTheSameEventAndDueDay) {
    // The defaults describe a sending that counts for exam-1, so each row that must be ignored
    // states just the one value in which it differs. Entries go straight into the list, past the
    // function that normally logs them.
    const auto log = [this](const char *sent, LocalDateTime scheduled, const char *source = "exam-1",
                            const char *type = "veterinaryControl", const char *channel = "whatsapp") {
        auto entry = std::make_shared<ReminderLog>();
        // The parser returns an optional that is read without a check, so the texts passed in must
        // be valid ISO times.
        entry->sentAt = *LocalDateTime::parse(QString::fromUtf8(sent));
        entry->scheduledAt = scheduled;
        entry->sourceId = QString::fromUtf8(source);
        entry->sourceType = QString::fromUtf8(type);
        entry->channel = QString::fromUtf8(channel);
        store.reminderLogs.push_back(entry);
        return entry;
    };
    const auto lastSent = [this](const LocalDateTime &date) {
        return lastReminderSentAtForSource(store, date, QStringLiteral("exam-1"), kReminderSourceControl);
    };
    EXPECT_EQ(lastSent(day(2)), std::nullopt);
    // The three matching sendings stand out of order, with the latest one in the middle. Taking
    // the first or the last entry would give a wrong answer, so the sending times have to be
    // compared.
    log("2026-03-05T10:00:00", day(2, 9));
    log("2026-03-06T18:30:00", day(2, 16));
    log("2026-03-04T08:00:00", day(2, 11));
    log("2026-03-07T08:00:00", day(3));                                        // another due day
    log("2026-03-07T08:01:00", day(2), "exam-1", "veterinaryControl", "sms");  // another channel
    log("2026-03-07T08:02:00", day(2), "exam-2");                              // another event
    log("2026-03-07T08:03:00", day(2), "exam-1", "veterinaryPreventive");      // another kind
    // An entry without a due date matches no day. It is the latest sending of all, so it would win
    // if a missing date were let through.
    log("2026-03-07T08:04:00", day(2))->scheduledAt.reset();                   // no due date
    // Only the calendar day of the due time is compared: 23:59 still matches entries due at 9, 16
    // and 11 o'clock. The ignored rows were all sent on 7 March, after the expected 6 March 18:30,
    // so any one slipping through would change the answer.
    EXPECT_EQ(lastSent(day(2, 23, 59)), LocalDateTime(2026, 3, 6, 18, 30));
    EXPECT_EQ(lastSent(day(3)), LocalDateTime(2026, 3, 7, 8, 0));
    EXPECT_EQ(lastSent(day(4)), std::nullopt);
}

TEST_F(VeterinaryStore, ASentReminderIsLoggedAtTheHead) {
    // An entry already in the log makes the difference between head and end visible.
    store.reminderLogs.push_back(std::make_shared<ReminderLog>());
    int announced = 0;
    QObject::connect(&store, &AppStore::stateChanged, [&announced] { ++announced; });
    // The customer and pet ids belong to no record set up here and the call still succeeds, so
    // they are stored as given without a lookup.
    EXPECT_EQ(markVeterinaryReminderSent(store, QStringLiteral("branch-2"), QStringLiteral("customer-x"),
                                         QStringLiteral("Metin"), QStringLiteral("pet-x"), day(2, 14),
                                         QStringLiteral("vaccine-1"), kReminderSourcePreventive),
              std::nullopt);
    ASSERT_EQ(store.reminderLogs.size(), 2u);
    const ReminderLog &log = *store.reminderLogs.front();
    EXPECT_TRUE(log.id.startsWith(QStringLiteral("reminder")));
    EXPECT_EQ(log.businessId, AppStore::kBusinessId);
    // The reminder comes from a clinical record, so the appointment id stays empty and the source
    // type and id say what it was for.
    EXPECT_EQ(log.appointmentId, QString());
    EXPECT_EQ(log.customerId, QStringLiteral("customer-x"));
    EXPECT_EQ(log.message, QStringLiteral("Metin"));
    // The sending time is taken from the clock, while the due time passed in is kept separately as
    // the scheduled one. The search for the last sending needs both.
    EXPECT_EQ(log.sentAt, LocalDateTime::now());
    EXPECT_EQ(log.sentByUserId, owner->id);
    EXPECT_EQ(log.sourceType, kReminderSourcePreventive);
    EXPECT_EQ(log.sourceId, QStringLiteral("vaccine-1"));
    EXPECT_EQ(log.branchId, QStringLiteral("branch-2"));
    EXPECT_EQ(log.petProfileId, QStringLiteral("pet-x"));
    // The caller does not pass a channel. It has to be this one, because
    // lastReminderSentAtForSource skips entries of other channels.
    EXPECT_EQ(log.channel, QStringLiteral("whatsapp"));
    EXPECT_EQ(log.scheduledAt, day(2, 14));
    EXPECT_EQ(announced, 1);
}

TEST_F(VeterinaryStore, AReminderIsLoggedOnlyByAUserWhoManagesAppointmentsOfAnOpenBranch) {
    // This member works in the second branch only. Even with the right to manage appointments,
    // logging for the main branch must then fail on access.
    const auto member = accesstest::addStaff(store, QStringLiteral("staff-2"), {QStringLiteral("branch-2")});
    const struct {
        const char *what;
        std::function<void()> setUp;
        std::optional<QString> refusal;
    } cases[] = {
        {"nobody signed in", [this] { store.signedIn = false; }, QStringLiteral("Hatırlatma kaydetme yetkiniz yok.")},
        {"no right to manage appointments",
         [this] { signInAs(roles::staff, {UserPermission::appointmentsView}, std::nullopt); },
         QStringLiteral("Hatırlatma kaydetme yetkiniz yok.")},
        {"a branch the user may not access",
         [this, member] { signInAs(roles::staff, {UserPermission::appointmentsManage}, member->id); },
         QStringLiteral("Bu mağazaya erişim yetkiniz yok.")},
    };
    for (const auto &c : cases) {
        // The previous setup has changed the session, so the owner is signed in again before the
        // next one is applied.
        accesstest::signIn(store, owner->id);
        c.setUp();
        int announced = 0;
        const auto connection = QObject::connect(&store, &AppStore::stateChanged, [&announced] { ++announced; });
        EXPECT_EQ(markVeterinaryReminderSent(store, kMain, ayse->id, QStringLiteral("m"), QStringLiteral("pet-pamuk"),
                                             day(2), QStringLiteral("exam-1"), kReminderSourceControl),
                  c.refusal)
            << c.what;
        // All cases share one store, so the log must still be empty after each of them.
        EXPECT_TRUE(store.reminderLogs.empty()) << c.what;
        EXPECT_EQ(announced, 0) << c.what;
        // The counter ends with this pass while the store lives on. Without the disconnect, a
        // signal in a later pass would write to a variable that no longer exists.
        QObject::disconnect(connection);
    }
}

TEST_F(VeterinaryStore, ReminderMessages) {
    const auto &pet = ayse->linkedProfiles.front();
    // The date is written as day, month and year with leading zeros, and the hour is left out: 5
    // March 2026 at 14:00 becomes 05.03.2026. The extra text is trimmed and placed between the
    // date and the closing sentence.
    EXPECT_EQ(buildVeterinaryReminderMessage(*ayse, QStringLiteral("  Kuduz aşısı zamanı.  "),
                                             LocalDateTime(2026, 3, 5, 14), pet, QStringLiteral("Aşı tekrarı")),
              QStringLiteral("Merhaba Ayşe Kaya, Pamuk için Aşı tekrarı tarihi 05.03.2026. Kuduz aşısı zamanı. Randevu "
                             "ve bilgi için bizimle iletişime geçebilirsiniz."));
    // A text made of blanks is dropped together with its separating space, so the closing sentence
    // follows the date after a single blank.
    EXPECT_EQ(buildVeterinaryReminderMessage(*ayse, QStringLiteral("   "), LocalDateTime(2027, 11, 30), pet,
                                             QStringLiteral("Kontrol randevusu")),
              QStringLiteral("Merhaba Ayşe Kaya, Pamuk için Kontrol randevusu tarihi 30.11.2027. Randevu ve bilgi için "
                             "bizimle iletişime geçebilirsiniz."));
}
