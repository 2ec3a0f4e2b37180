/*
 * Checks the refusals and the effects of adding, updating, archiving and billing a pet's
 * examination. Two fixtures on one shared clinic build a valid starting state, so an untouched
 * call succeeds and a test needs to change only what it is about. Operations return an optional
 * text: nullopt means done, anything else is the refusal for the user. The ordered tests pair such
 * a text with the change that provokes it, listed in the order of the checks. The remaining tests
 * read the store and the announcements after a success, or run single cases on a new fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/clinical_checks_support.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store_examinations.h"
#include "core/store/app_store_veterinary.h"
#include "core/vet_clinic_support.h"

using namespace vettest;

namespace {

// One examination of Pamuk by the vet; the form examines with the vet as well.
struct ExamClinic : ClinicalClinic {
    // Created by the shared clinic, which as the base is complete before this member is
    // initialised. The constructor body then gives both the record and the form the same vet.
    std::shared_ptr<VeterinaryExamination> held = examination("exam-1", day(-3));
    ExaminationForm form;

    ExamClinic() {
        held->staffId = vet->id;
        form.staffId = vet->id;
        form.examinedAt = day(0, 9);
        form.complaint = QStringLiteral("Yeni şikâyet");
    }

    // Owner, pet and form are read at the moment of the call, so a fault applied to the fixture
    // beforehand takes effect here. The result is nullopt on success, otherwise the refusal text.
    std::optional<QString> add() { return addVeterinaryExamination(store, *ayse, pamuk(), form); }
};

using Fault = std::function<void(ExamClinic &)>;
using Check = OrderedCheck<ExamClinic>;

// Names the fixture type once, so the tests can pass a brace list of rows and a plain lambda,
// which convert to the parameter types given here.
void expectOrder(const std::vector<Check> &checks, const std::function<std::optional<QString>(ExamClinic &)> &run) {
    expectRefusalOrder<ExamClinic>(checks, run);
}

// The shared clinic's faults, stored as Fault for this fixture. The ticket tests hand some of the
// same ones straight to their own fixture.
const Fault kNoManageRight = noManageRight;
const Fault kNotListed = notListed;
const Fault kOwnerOfOtherBusiness = ownerOfOtherBusiness;
const Fault kNoBranchAccess = noBranchAccess;
const Fault kArchivedPet = archivedPet;
const Fault kInactiveStaff = inactiveStaff;
const Fault kStaffOfOthers = staffOfOthers;

}  // namespace

TEST(ExaminationChecks, AddRefusesInOrder) {
    // Row order is the thing under test: moving a check in the add code means moving its row. The
    // follow-up row sets a type but no id, so half a link is refused, and this happens before the
    // staff member is looked at.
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
    // Compared with adding, two checks on the record itself come first after the right: it must be
    // listed, and it must match the branch and pet. There is no follow-up row, because an update
    // leaves the stored link alone.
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
    // Archiving takes neither owner, pet nor form, so only the right, the record's presence in the
    // store and its branch can refuse it.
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
    // A new clinic per case keeps one fault from leaking into the next.
    for (const auto &c : cases) {
        ExamClinic t;
        CustomerLinkedProfile pet = t.pamuk();  // the caller's copy; the owner's entry decides
        // Has to run after the copy. In the second case the copy still says pet-pamuk while Ayşe's
        // entry has become pet-x, so no entry matches. t.add() would not do here, since it fetches
        // the pet only after the fault.
        c.fault(t);
        // An accepted examination yields nullopt, which equals no text, so a missing refusal fails
        // here as well.
        EXPECT_EQ(addVeterinaryExamination(t.store, *t.ayse, pet, t.form), QString::fromUtf8(c.refusal));
    }
}

TEST(ExaminationChecks, FollowUpSource) {
    const QString exam = kAgendaSourceExamination;
    const struct {
        // Printed when an expectation fails, to tell which case it was.
        const char *what;
        QString type;
        QString id;
        // nullopt marks a case that must be accepted; only those go on to the second half of the
        // loop.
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
        // All the records below exist in each case, and only the form's type and id differ. The
        // source is archived to show that an archived examination can still be followed up.
        t.held->isArchived = true;
        const auto ali = t.customer("customer-ali", "Ali", "pet-karabas", "Karabaş");
        t.examination("exam-ali", day(-2), {}, ali.get());
        t.examination("exam-followed", day(-9));
        // Archived on purpose: an archived control still uses up its source, so exam-followed
        // cannot get another one.
        t.followUp("control-archived", day(-1), exam, QStringLiteral("exam-followed"))->isArchived = true;
        t.surgery("surgery-1", VeterinarySurgeryStatus::completed, day(-5), day(2));
        t.form.followUpSourceType = c.type;
        t.form.followUpSourceId = c.id;
        EXPECT_EQ(t.add(), c.refusal) << c.what;
        if (c.refusal) continue;
        // The id is stored trimmed: " exam-1 " becomes "exam-1". The second attempt sends the
        // spaces again and must still be recognised as the same source.
        EXPECT_EQ(t.store.veterinaryExaminations.back()->followUpSourceId, c.id.trimmed()) << c.what;
        t.form.followUpSourceId = c.id;  // a second control of the same record
        EXPECT_EQ(t.add(), QStringLiteral("Bu kontrol için klinik kayıt zaten oluşturulmuş.")) << c.what;
    }
}

TEST(ExaminationChecks, AddUpdateAndArchiveWriteTheRecordAndAnnounceOnce) {
    ExamClinic t;
    // The spaces around the staff id and the diagnosis must not reach the record; both are
    // compared without them below.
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
    // An exact comparison, so it relies on the clock giving the same time here as during the add.
    EXPECT_EQ(added->createdAt, LocalDateTime::now());
    // Exactly one announcement also shows that building the fixture announces nothing.
    ASSERT_EQ(t.announced.size(), 1u);
    EXPECT_EQ(t.announced[0].ids, QStringList{added->id});
    EXPECT_TRUE(t.announced[0].touches(Collection::veterinaryExaminations));

    // The follow-up link, the visit status and the creator stay; no staff member is a choice.
    added->agendaVisitStatus = VeterinaryAgendaVisitStatus::arrived;
    // Replaces the whole form: staff, complaint, control date and follow-up id fall back to their
    // defaults. The update must therefore clear the control date of day(7) and the vet, yet keep
    // the link to exam-1.
    t.form = {.examinedAt = day(1), .diagnosis = QStringLiteral("Dermatit"), .followUpSourceType = {}};
    // With this permission gone, an examination that names nobody must still be accepted.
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
    // Set directly on the record, so this step adds no announcement to the count below.
    added->isArchived = true;
    EXPECT_EQ(updateVeterinaryExamination(t.store, *added, *t.ayse, t.pamuk(), t.form), std::nullopt);
    EXPECT_TRUE(added->isArchived);
    // One for the add, one for each of the two updates and three for the archive loop: 1 + 2 + 3 =
    // 6. Archiving a record that is already archived is thus announced too.
    EXPECT_EQ(t.announced.size(), 6u);
}

namespace {

// Pamuk's examination by the vet, to be billed with the examination service; the nurse's login may manage tickets.
struct BillClinic : ClinicalClinic {
    std::shared_ptr<VeterinaryExamination> held = examination("exam-1", day(-1));

    BillClinic() {
        user->permissions.insert(UserPermission::ticketsManage);
        held->staffId = vet->id;
        held->diagnosis = QStringLiteral("  Otitis ");
        // Here exam is the service being billed, while held is the examination. Price 450 and cost
        // 50 differ, so a mix-up on the ticket line would show.
        exam->standardPrice = 450;
        exam->laborCost = 50;
        exam->taxSpec = TaxSpec(10, TaxPriceMode::inclusive, TaxTreatment::taxable);
    }
    std::optional<QString> bill() { return addVeterinaryExaminationToTicket(store, *ayse, *held, pamuk(), *exam); }
    // A ticket of Ayşe with a line billed from the examination.
    std::shared_ptr<SalesTicket> billedTicket(TicketStatus status) {
        auto ticket = std::make_shared<SalesTicket>();
        ticket->id = QStringLiteral("ticket-old");
        ticket->customerId = ayse->id;
        ticket->status = status;
        TicketLine line;
        // Source type and id tie the line to the examination; the ticket's customer has to fit as
        // well.
        line.sourceType = QStringLiteral("veterinaryExamination");
        line.sourceId = held->id;
        ticket->lines.push_back(line);
        // Written straight to the back of the store without an announcement. A ticket made by
        // bill() goes to the front, so front() tells the two apart.
        store.salesTickets.push_back(ticket);
        return ticket;
    }
};

}  // namespace

TEST(ExaminationTicket, RefusalsComeInOrder) {
    // The checks on record, owner, branch and pet come before those on the service, and the price
    // comes last. An examination that is already billed is reported as such before its price is
    // considered.
    expectRefusalOrder<BillClinic>(
        {
            {"Adisyon yönetme yetkiniz yok.",
             [](BillClinic &t) { t.withoutPermission(UserPermission::ticketsManage); }},
            {"Muayene kaydı bulunamadı.", notListed},
            {"Muayene kaydı seçili mağaza/hasta ile eşleşmiyor.",
             [](BillClinic &t) { t.held->branchId = QStringLiteral("branch-2"); }},
            {"Hasta sahibi bu işletmeye ait değil.", ownerOfOtherBusiness},
            {"Bu mağazaya erişim yetkiniz yok.", noBranchAccess},
            {"Hayvan kartı bu müşterinin aktif kayıtları arasında değil.", archivedPet},
            {"Seçilen hizmet aktif değil veya bu işletmeye ait değil.",
             [](BillClinic &t) { t.exam->isActive = false; }},
            {"Bu muayene zaten bir adisyona bağlı.", [](BillClinic &t) { t.billedTicket(TicketStatus::open); }},
            {"Hizmet fiyatı geçersiz.",
             [](BillClinic &t) {
                 // The owner's own price replaces the standard 450, so -1 is what gets checked and
                 // refused. A custom price of 0 is accepted, as the label test shows.
                 t.ayse->customPrices = {{t.exam->id, -1}};
             }},
        },
        [](BillClinic &t) { return t.bill(); });

    // A service that is not the store's own, or of another business.
    for (const bool listed : {false, true}) {
        BillClinic t;
        // Equal in its fields, even the id, but not the object held by the store, and that alone
        // gets it refused. In the second round the store's own item is passed, with a foreign
        // business id.
        ServiceItem copy = *t.exam;
        if (listed) t.exam->businessId = QStringLiteral("baska");
        EXPECT_EQ(addVeterinaryExaminationToTicket(t.store, *t.ayse, *t.held, t.pamuk(), listed ? *t.exam : copy),
                  QStringLiteral("Seçilen hizmet aktif değil veya bu işletmeye ait değil."));
    }
}

TEST(ExaminationTicket, ANewTicketWithOneLineNamingTheExamination) {
    BillClinic t;
    const auto other = t.billedTicket(TicketStatus::open);
    // The line still names exam-1, so the owner alone keeps this ticket from being found and from
    // blocking the bill.
    other->customerId = QStringLiteral("customer-x");  // another owner's ticket does not count
    EXPECT_EQ(veterinaryExaminationTicketFor(t.store, *t.held), nullptr);
    ASSERT_EQ(t.bill(), std::nullopt);

    const auto ticket = t.store.salesTickets.front();
    // Only the new ticket is announced; the one planted above is not among the ids.
    t.expectAnnounced(Collection::salesTickets, {ticket->id});
    EXPECT_EQ(veterinaryExaminationTicketFor(t.store, *t.held), ticket);
    EXPECT_TRUE(ticket->id.startsWith(QStringLiteral("ticket-")));
    EXPECT_EQ(ticket->branchId, kMain);
    EXPECT_EQ(ticket->customerId, t.ayse->id);
    EXPECT_EQ(ticket->status, TicketStatus::open);
    EXPECT_EQ(ticket->createdAt, LocalDateTime::now());
    EXPECT_EQ(ticket->updatedAt, ticket->createdAt);
    EXPECT_EQ(ticket->createdByUserId, t.user->id);
    ASSERT_EQ(ticket->lines.size(), 1u);
    const TicketLine &line = ticket->lines[0];
    EXPECT_TRUE(line.id.startsWith(QStringLiteral("ticket-line-")));
    EXPECT_EQ(line.referenceId, t.exam->id);
    EXPECT_EQ(line.name, QStringLiteral("Muayene • Pamuk"));
    EXPECT_EQ(line.quantity, 1);
    // No price of Ayşe's own applies here, so the standard price is used; the cost matches the
    // service's laborCost.
    EXPECT_EQ(line.unitPrice, 450);
    EXPECT_EQ(line.costPrice, 50);
    EXPECT_EQ(line.taxSpec, t.exam->taxSpec);
    EXPECT_EQ(line.staffId, t.vet->id);
    EXPECT_EQ(line.sourceLabel, QStringLiteral("Muayene • Pamuk • Otitis"));
    EXPECT_FALSE(line.stockHandledExternally);

    // Found while paid; billed again once its ticket is cancelled or deleted.
    ticket->status = TicketStatus::paid;
    EXPECT_EQ(t.bill(), QStringLiteral("Bu muayene zaten bir adisyona bağlı."));
    ticket->status = TicketStatus::cancelled;
    // The cancelled ticket stays in the store and the replacement goes in front of it, so the next
    // line deletes the replacement, not the cancelled one.
    ASSERT_EQ(t.bill(), std::nullopt);
    t.store.salesTickets.front()->deletedAt = LocalDateTime::now();
    EXPECT_EQ(veterinaryExaminationTicketFor(t.store, *t.held), nullptr);
    // Open status no longer counts once deletedAt is set, so a third bill goes through.
    EXPECT_EQ(t.bill(), std::nullopt);
}

TEST(ExaminationTicket, LabelPriceAndStaffOfTheLine) {
    const struct {
        const char *diagnosis;
        const char *complaint;
        const char *label;
    } labels[] = {{" ", " Kaşıntı ", "Muayene • Pamuk • Kaşıntı"}, {"", "  ", "Muayene • Pamuk • Muayene"}};
    // The last part of the label is the trimmed diagnosis, then the trimmed complaint, then the
    // word Muayene. With " " and " Kaşıntı " the diagnosis counts as empty and the label ends in
    // Kaşıntı; with both blank it ends in Muayene.
    for (const auto &c : labels) {
        BillClinic t;
        t.held->diagnosis = QString::fromUtf8(c.diagnosis);
        t.held->complaint = QString::fromUtf8(c.complaint);
        // A blank staff id must turn into no staff member on the line, nullopt and not a string of
        // spaces.
        t.held->staffId = QStringLiteral("  ");
        t.ayse->customPrices = {{t.exam->id, 0}};
        ASSERT_EQ(t.bill(), std::nullopt);
        const TicketLine &line = t.store.salesTickets.front()->lines[0];
        EXPECT_EQ(line.sourceLabel, QString::fromUtf8(c.label));
        EXPECT_EQ(line.unitPrice, 0) << "a price of 0 is a price";
        EXPECT_EQ(line.staffId, std::nullopt);
    }
}
