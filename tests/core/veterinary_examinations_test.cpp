#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store_examinations.h"
#include "core/store/app_store_veterinary.h"
#include "core/vet_clinic_support.h"

using namespace vettest;

namespace {

// The clinic signed in as a "Personel" user who may manage and see every staff member's records, linked to a
// nurse of the main branch, with one examination of Pamuk by the vet. Every announcement is kept.
struct ExamClinic : VetClinic {
    std::shared_ptr<StaffMember> nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {kMain});
    std::shared_ptr<AppUser> user;
    std::shared_ptr<VeterinaryExamination> held = examination("exam-1", day(-3));
    std::vector<StoreChange> announced;
    ExaminationForm form;

    ExamClinic() {
        user = accesstest::addUser(
            store, QStringLiteral("user-nurse"), roles::staff,
            AppStore::normalizePermissions({UserPermission::appointmentsManage, UserPermission::appointmentsAllStaff},
                                           roles::staff),
            nurse->id);
        user->name = QStringLiteral("  Hemşire Elif ");
        accesstest::signIn(store, user->id);
        held->staffId = vet->id;
        QObject::connect(&store, &AppStore::stateChanged,
                         [this](const StoreChange &change) { announced.push_back(change); });
        form.staffId = vet->id;
        form.examinedAt = day(0, 9);
        form.complaint = QStringLiteral("Yeni şikâyet");
    }

    CustomerLinkedProfile &pamuk() { return ayse->linkedProfiles.front(); }
    void withoutPermission(UserPermission permission) { user->permissions.erase(permission); }
    std::optional<QString> add() { return addVeterinaryExamination(store, *ayse, pamuk(), form); }
};

using Fault = std::function<void(ExamClinic &)>;
struct Check {
    const char *refusal;
    Fault fault;
};

// For each check, the faults from that check on are all made: its own text must come, so it runs before every
// later check. A refusal announces nothing, draws no id and leaves the list and the held record alone.
void expectOrder(const std::vector<Check> &checks, const std::function<std::optional<QString>(ExamClinic &)> &run) {
    for (std::size_t first = 0; first < checks.size(); ++first) {
        ExamClinic t;
        for (std::size_t i = first; i < checks.size(); ++i) checks[i].fault(t);
        const auto exams = t.store.veterinaryExaminations;
        const auto sequence = t.store.sequence();
        const VeterinaryExamination before = *t.held;
        EXPECT_EQ(run(t), QString::fromUtf8(checks[first].refusal)) << "check " << first;
        EXPECT_TRUE(t.announced.empty()) << checks[first].refusal;
        EXPECT_EQ(t.store.veterinaryExaminations, exams) << checks[first].refusal;
        EXPECT_EQ(t.store.sequence(), sequence) << checks[first].refusal;
        EXPECT_EQ(t.held->complaint, before.complaint) << checks[first].refusal;
        EXPECT_EQ(t.held->isArchived, before.isArchived) << checks[first].refusal;
        EXPECT_EQ(t.held->updatedAt, before.updatedAt) << checks[first].refusal;
    }
}

const Fault kNoManageRight = [](ExamClinic &t) { t.withoutPermission(UserPermission::appointmentsManage); };
const Fault kNotListed = [](ExamClinic &t) { t.store.veterinaryExaminations.clear(); };
const Fault kOwnerOfOtherBusiness = [](ExamClinic &t) { t.ayse->businessId = QStringLiteral("baska"); };
const Fault kNoBranchAccess = [](ExamClinic &t) { t.nurse->branchIds = {QStringLiteral("branch-2")}; };
const Fault kArchivedPet = [](ExamClinic &t) { t.pamuk().isArchived = true; };
const Fault kInactiveStaff = [](ExamClinic &t) { t.vet->isActive = false; };
const Fault kStaffOfOthers = [](ExamClinic &t) { t.withoutPermission(UserPermission::appointmentsAllStaff); };

}  // namespace

TEST(ExaminationChecks, AddRefusesInOrder) {
    expectOrder(
        {
            {"Muayene kaydı ekleme yetkiniz yok.", kNoManageRight},
            {"Hasta sahibi bu işletmeye ait değil.", kOwnerOfOtherBusiness},
            {"Hasta sahibi seçili mağazaya ait değil.",
             [](ExamClinic &t) { t.ayse->branchId = QStringLiteral("branch-2"); }},
            {"Bu mağazaya erişim yetkiniz yok.", kNoBranchAccess},
            {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.", kArchivedPet},
            {"Kontrol kaydı bağlantısı eksik.",
             [](ExamClinic &t) { t.form.followUpSourceType = kAgendaSourceExamination; }},
            {"Seçilen personel bu mağazada aktif değil.", kInactiveStaff},
            {"Bu personel için kayıt oluşturma yetkiniz yok.", kStaffOfOthers},
        },
        [](ExamClinic &t) { return t.add(); });
}

TEST(ExaminationChecks, UpdateRefusesInOrder) {
    expectOrder(
        {
            {"Muayene kaydını düzenleme yetkiniz yok.", kNoManageRight},
            {"Muayene kaydı bulunamadı.", kNotListed},
            {"Muayene kaydı seçili mağaza/hasta ile eşleşmiyor.",
             [](ExamClinic &t) { t.held->petProfileId = QStringLiteral("pet-diger"); }},
            {"Hasta sahibi bu işletmeye ait değil.", kOwnerOfOtherBusiness},
            {"Bu mağazaya erişim yetkiniz yok.", kNoBranchAccess},
            {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.", kArchivedPet},
            {"Seçilen personel bu mağazada aktif değil.", kInactiveStaff},
            {"Bu personel için kayıt düzenleme yetkiniz yok.", kStaffOfOthers},
        },
        [](ExamClinic &t) { return updateVeterinaryExamination(t.store, *t.held, *t.ayse, t.pamuk(), t.form); });
}

TEST(ExaminationChecks, ArchiveRefusesInOrder) {
    expectOrder(
        {
            {"Muayene kaydını arşivleme yetkiniz yok.", kNoManageRight},
            {"Muayene kaydı bulunamadı.", kNotListed},
            {"Bu muayene kaydı seçili mağazaya ait değil.", kNoBranchAccess},
        },
        [](ExamClinic &t) { return setVeterinaryExaminationArchived(t.store, *t.held, true); });
    // A record of another branch is refused with the same text, whoever is signed in.
    ExamClinic t;
    t.held->branchId = QStringLiteral("branch-2");
    EXPECT_EQ(setVeterinaryExaminationArchived(t.store, *t.held, true),
              QStringLiteral("Bu muayene kaydı seçili mağazaya ait değil."));
}

TEST(ExaminationChecks, PatientAndStaffRefusals) {
    const struct {
        const char *refusal;
        Fault fault;
    } cases[] = {
        {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.",
         [](ExamClinic &t) { t.pamuk().profileType = QStringLiteral("person"); }},
        {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.",
         [](ExamClinic &t) { t.pamuk().id = QStringLiteral("pet-x"); }},
        // A member deleted since the record named him.
        {"Seçilen personel kaydı bulunamadı.", [](ExamClinic &t) { t.form.staffId = QStringLiteral("staff-gone"); }},
        // Active, but not in the current branch: even a user who may work for every member is refused.
        {"Seçilen personel bu mağazada aktif değil.",
         [](ExamClinic &t) { t.vet->branchIds = {QStringLiteral("branch-2")}; }},
    };
    for (const auto &c : cases) {
        ExamClinic t;
        CustomerLinkedProfile pet = t.pamuk();  // the caller's copy; the owner's entry decides
        c.fault(t);
        EXPECT_EQ(addVeterinaryExamination(t.store, *t.ayse, pet, t.form), QString::fromUtf8(c.refusal));
    }
}

TEST(ExaminationChecks, FollowUpSource) {
    const QString exam = kAgendaSourceExamination;
    const struct {
        const char *what;
        QString type;
        QString id;
        std::optional<QString> refusal;
    } cases[] = {
        {"an id without type", {}, QStringLiteral("exam-1"), QStringLiteral("Kontrol kaydı bağlantısı eksik.")},
        {"another kind", QStringLiteral("vaccination"), QStringLiteral("exam-1"),
         QStringLiteral("Kontrol kaydı kaynak türü geçersiz.")},
        {"another pet's examination", exam, QStringLiteral("exam-ali"),
         QStringLiteral("Kontrolün bağlı olduğu klinik kayıt bulunamadı.")},
        {"followed up already, by an archived control", exam, QStringLiteral("exam-followed"),
         QStringLiteral("Bu kontrol için klinik kayıt zaten oluşturulmuş.")},
        {"an archived examination", exam, QStringLiteral(" exam-1 "), std::nullopt},
        {"a surgery", kAgendaSourceSurgery, QStringLiteral("surgery-1"), std::nullopt},
    };
    for (const auto &c : cases) {
        ExamClinic t;
        t.held->isArchived = true;
        const auto ali = t.customer("customer-ali", "Ali", "pet-karabas", "Karabaş");
        t.examination("exam-ali", day(-2), {}, ali.get());
        t.examination("exam-followed", day(-9));
        t.followUp("control-archived", day(-1), exam, QStringLiteral("exam-followed"))->isArchived = true;
        t.surgery("surgery-1", VeterinarySurgeryStatus::completed, day(-5), day(2));
        t.form.followUpSourceType = c.type;
        t.form.followUpSourceId = c.id;
        EXPECT_EQ(t.add(), c.refusal) << c.what;
        if (c.refusal) continue;
        EXPECT_EQ(t.store.veterinaryExaminations.back()->followUpSourceId, c.id.trimmed()) << c.what;
        t.form.followUpSourceId = c.id;  // a second control of the same record
        EXPECT_EQ(t.add(), QStringLiteral("Bu kontrol için klinik kayıt zaten oluşturulmuş.")) << c.what;
    }
}

TEST(ExaminationChecks, AddUpdateAndArchiveWriteTheRecordAndAnnounceOnce) {
    ExamClinic t;
    t.form.staffId = QStringLiteral(" ") + t.vet->id + QStringLiteral(" ");
    t.form.diagnosis = QStringLiteral("  Otitis  ");
    t.form.controlAt = day(7);
    t.form.followUpSourceType = kAgendaSourceExamination;
    t.form.followUpSourceId = t.held->id;
    ASSERT_EQ(t.add(), std::nullopt);

    const auto added = t.store.veterinaryExaminations.back();
    EXPECT_TRUE(added->id.startsWith(QStringLiteral("vet-exam"))) << added->id.toStdString();
    EXPECT_EQ(added->branchId, kMain);
    EXPECT_EQ(added->customerId, t.ayse->id);
    EXPECT_EQ(added->petProfileId, QStringLiteral("pet-pamuk"));
    EXPECT_EQ(added->staffId, t.vet->id);
    EXPECT_EQ(added->diagnosis, QStringLiteral("Otitis"));
    EXPECT_EQ(added->controlAt, day(7));
    EXPECT_EQ(added->createdByUserId, t.user->id);
    EXPECT_EQ(added->createdByName, QStringLiteral("Hemşire Elif"));
    EXPECT_EQ(added->createdAt, LocalDateTime::now());
    ASSERT_EQ(t.announced.size(), 1u);
    EXPECT_EQ(t.announced[0].ids, QStringList{added->id});
    EXPECT_TRUE(t.announced[0].touches(Collection::veterinaryExaminations));

    // The follow-up link, the visit status and the creator stay; no staff member is a choice.
    added->agendaVisitStatus = VeterinaryAgendaVisitStatus::arrived;
    t.form = {.examinedAt = day(1), .diagnosis = QStringLiteral("Dermatit"), .followUpSourceType = {}};
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    ASSERT_EQ(updateVeterinaryExamination(t.store, *added, *t.ayse, t.pamuk(), t.form), std::nullopt);
    EXPECT_EQ(added->staffId, QString());
    EXPECT_EQ(added->diagnosis, QStringLiteral("Dermatit"));
    EXPECT_EQ(added->controlAt, std::nullopt);
    EXPECT_EQ(added->followUpSourceId, t.held->id);
    EXPECT_EQ(added->agendaVisitStatus, VeterinaryAgendaVisitStatus::arrived);
    EXPECT_EQ(added->createdByName, QStringLiteral("Hemşire Elif"));

    // Archiving twice is no error, restoring brings it back; an archived examination may be edited.
    for (const bool archived : {true, true, false}) {
        ASSERT_EQ(setVeterinaryExaminationArchived(t.store, *added, archived), std::nullopt);
        EXPECT_EQ(added->isArchived, archived);
    }
    added->isArchived = true;
    EXPECT_EQ(updateVeterinaryExamination(t.store, *added, *t.ayse, t.pamuk(), t.form), std::nullopt);
    EXPECT_TRUE(added->isArchived);
    EXPECT_EQ(t.announced.size(), 6u);
}
