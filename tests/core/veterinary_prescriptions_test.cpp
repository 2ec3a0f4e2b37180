/*
 * Tests adding, editing and archiving a pet's prescriptions. Each test starts from an RxClinic
 * with one stored prescription, one examination and a form that is valid as it stands, then spoils
 * or pads parts of the form or the records. A refused call is recognised by its text and a
 * successful one by an empty optional, after which the stored record is read back. Two rules get
 * most of the attention: the medicine lines are replaced as a whole, and a linked examination must
 * fit the pet and the branch on every save.
 */
#include <gtest/gtest.h>

#include "core/clinical_checks_support.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store_prescriptions.h"

using namespace vettest;

namespace {

// The id may be blank, which stands for a row the store has yet to give an id. Fields not passed
// stay empty and are optional to the validation.
VeterinaryPrescriptionItem item(const char *id, const char *medicine, const char *dose = "") {
    return {.id = QString::fromUtf8(id),
            .medicineName = QString::fromUtf8(medicine),
            .dose = QString::fromUtf8(dose),
            .frequency = {},
            .duration = {},
            .route = {},
            .instructions = {}};
}

// One prescription of Pamuk by the vet, tied to an examination; the form prescribes by the vet as well.
struct RxClinic : ClinicalClinic {
    // The form refers to this record by its id. Tests break the link by changing the record
    // through this pointer, while the form stays as it is.
    std::shared_ptr<VeterinaryExamination> exam = examination("exam-1", day(-1));
    std::shared_ptr<VeterinaryPrescription> held = std::make_shared<VeterinaryPrescription>();
    PrescriptionForm form{.staffId = vet->id,
                          .examinationId = QStringLiteral("exam-1"),
                          .prescribedAt = day(0, 9),
                          .diagnosis = QStringLiteral("Otitis"),
                          .notes = {},
                          .items = {item("row-1", "Amoksisilin", "250 mg")}};

    // The stored prescription gets no examination id here; the link is carried by the form alone
    // until a test sets it on the record.
    RxClinic() {
        scope(*held, "vet-rx-1", *ayse);
        held->staffId = vet->id;
        held->items = {item("rx-item-1", "Eski ilaç")};
        store.veterinaryPrescriptions.push_back(held);
    }
    std::optional<QString> add() { return addVeterinaryPrescription(store, *ayse, pamuk(), form); }
    std::optional<QString> update() { return updateVeterinaryPrescription(store, *held, *ayse, pamuk(), form); }
};
using Checks = std::vector<OrderedCheck<RxClinic>>;

// The checks after the pet, alike for add and update but for the staff text.
Checks fieldAndStaffChecks(const char *staffText) {
    // The examination comes last, so an empty list of medicines or a bad staff choice is reported
    // first. A staff id made of blanks counts as not chosen.
    return {
        {"En az bir ilaç satırı ekleyin.", [](RxClinic &t) { t.form.items.clear(); }},
        {"Personel / hekim seçin.", [](RxClinic &t) { t.form.staffId = QStringLiteral("  "); }},
        {"Seçilen personel bu mağazada aktif değil.", inactiveStaff},
        {staffText, staffOfOthers},
        {"Bağlı muayene seçili hasta/mağaza ile eşleşmiyor.", [](RxClinic &t) { t.exam->isArchived = true; }},
    };
}

}  // namespace

TEST(PrescriptionChecks, RefusalsComeInOrder) {
    expectRefusalOrder<RxClinic>(addScopeChecks<RxClinic>("Reçete oluşturma yetkiniz yok.") +
                                     fieldAndStaffChecks("Bu personel için reçete oluşturma yetkiniz yok."),
                                 [](RxClinic &t) { return t.add(); });
    // The mismatch is provoked through the customer id here; the record stays listed, so the
    // not-found check before it does not answer.
    expectRefusalOrder<RxClinic>(
        updateScopeChecks<RxClinic>("Reçeteyi düzenleme yetkiniz yok.", "Reçete kaydı bulunamadı.",
                                    "Reçete seçili mağaza/hasta ile eşleşmiyor.",
                                    [](RxClinic &t) { t.held->customerId = QStringLiteral("customer-x"); }) +
            fieldAndStaffChecks("Bu personel için reçete düzenleme yetkiniz yok."),
        [](RxClinic &t) { return t.update(); });
    expectRefusalOrder<RxClinic>(archiveChecks<RxClinic>("Reçeteyi arşivleme yetkiniz yok.", "Reçete kaydı bulunamadı.",
                                                         "Bu reçete seçili mağazaya ait değil."),
                                 [](RxClinic &t) { return setVeterinaryPrescriptionArchived(t.store, *t.held, true); });
}

TEST(PrescriptionChecks, MedicineLinesAndExaminationLink) {
    using Items = std::vector<VeterinaryPrescriptionItem>;
    EXPECT_EQ(_validateVeterinaryPrescriptionItems({}), QStringLiteral("En az bir ilaç satırı ekleyin."));
    // Rows are counted from one in the text, so the fault at index 2 is reported as the third
    // line. A dose does not make up for a blank medicine name, and the blank ids are no fault.
    EXPECT_EQ(_validateVeterinaryPrescriptionItems(Items{item("", "A"), item("", "B"), item("", " ", "5 mg")}),
              QStringLiteral("3. ilaç satırında ilaç adını girin."));
    EXPECT_EQ(_validateVeterinaryPrescriptionItems(Items{item("", "A")}), std::nullopt);

    // All three reasons share one text, so the user is not told whether the examination is missing
    // or belongs elsewhere.
    const struct {
        const char *what;
        std::function<void(RxClinic &)> setUp;
    } refused[] = {
        {"an examination of another pet",
         [](RxClinic &t) {
             const auto ali = t.customer("customer-ali", "Ali", "pet-karabas", "Karabaş");
             t.examination("exam-ali", day(-1), {}, ali.get());
             t.form.examinationId = QStringLiteral("exam-ali");
         }},
        {"an examination of another branch", [](RxClinic &t) { t.exam->branchId = QStringLiteral("branch-2"); }},
        {"no such examination", [](RxClinic &t) { t.form.examinationId = QStringLiteral("exam-yok"); }},
    };
    for (const auto &c : refused) {
        // Each setup changes the store or the form for good, so every case needs a clinic of its
        // own.
        RxClinic t;
        c.setUp(t);
        EXPECT_EQ(t.add(), QStringLiteral("Bağlı muayene seçili hasta/mağaza ile eşleşmiyor.")) << c.what;
    }

    // Linked, then the examination is archived: editing is refused until the link is removed.
    RxClinic t;
    // Having stored the same link before earns no exception: the id in the form is checked again
    // on each edit.
    t.held->examinationId = t.exam->id;
    t.exam->isArchived = true;
    EXPECT_EQ(t.update(), QStringLiteral("Bağlı muayene seçili hasta/mağaza ile eşleşmiyor."));
    // Blanks mean no link, so the examination check is skipped and an empty id is stored.
    t.form.examinationId = QStringLiteral("  ");
    EXPECT_EQ(t.update(), std::nullopt);
    EXPECT_EQ(t.held->examinationId, QString());
}

TEST(PrescriptionChecks, AddAndUpdateStoreCopiesOfTheLines) {
    RxClinic t;
    // Staff and examination ids are trimmed before they are looked up, otherwise these padded ones
    // would match nothing and the add would be refused.
    t.form.staffId = QStringLiteral(" ") + t.vet->id + QStringLiteral(" ");
    t.form.examinationId = QStringLiteral(" exam-1 ");
    t.form.diagnosis = QStringLiteral("  Otitis externa ");
    t.form.items = {item("row-1", " Amoksisilin ", " 250 mg "), item("  ", "Meloksikam")};
    ASSERT_EQ(t.add(), std::nullopt);

    const auto rx = t.store.veterinaryPrescriptions.back();
    t.expectAnnounced(Collection::veterinaryPrescriptions, {rx->id});
    EXPECT_TRUE(rx->id.startsWith(QStringLiteral("vet-rx-"))) << rx->id.toStdString();
    EXPECT_TRUE(rx->clinicPrescriptionNumber().startsWith(QStringLiteral("RX-2026-"))) << rx->id.toStdString();
    EXPECT_EQ(rx->staffId, t.vet->id);
    EXPECT_EQ(rx->examinationId, QStringLiteral("exam-1"));
    EXPECT_EQ(rx->diagnosis, QStringLiteral("Otitis externa"));
    // The creator is recorded apart from the prescribing member: the form names the vet, while
    // this is the user who saved it.
    EXPECT_EQ(rx->createdByName, QStringLiteral("Hemşire Elif"));
    ASSERT_EQ(rx->items.size(), 2u);
    EXPECT_EQ(rx->items[0].id, QStringLiteral("row-1"));
    EXPECT_EQ(rx->items[0].medicineName, QStringLiteral("Amoksisilin"));
    EXPECT_EQ(rx->items[0].dose, QStringLiteral("250 mg"));
    // A row without an id gets one drawn after the prescription's.
    EXPECT_TRUE(rx->items[1].id.startsWith(QStringLiteral("vet-rx-item-"))) << rx->items[1].id.toStdString();
    // The item's prefix has one more word between dashes, so its number is section 4 where the
    // prescription's is section 3. Text that is no number reads as 0, so two unreadable sections
    // would fail the strict comparison.
    EXPECT_GT(rx->items[1].id.section(QLatin1Char('-'), 4, 4).toLongLong(),
              rx->id.section(QLatin1Char('-'), 3, 3).toLongLong());

    // Editing replaces every line, in the new order; the creator stays.
    t.withoutPermission(UserPermission::appointmentsAllStaff);
    // Without the right to all staff the user may only prescribe as the linked member, here the
    // nurse. The record still names the vet at this point and the edit is accepted, so the check
    // looks at the new choice and not at the old one.
    t.form.staffId = t.nurse->id;
    // The existing line is copied into the form before the call, so the record can drop its own
    // lines without losing it.
    t.form.items = {item("row-9", "Kulak damlası"), rx->items[0]};
    ASSERT_EQ(updateVeterinaryPrescription(t.store, *rx, *t.ayse, t.pamuk(), t.form), std::nullopt);
    t.expectAnnounced(Collection::veterinaryPrescriptions, {rx->id});
    ASSERT_EQ(rx->items.size(), 2u);
    EXPECT_EQ(rx->items[0].id, QStringLiteral("row-9"));
    EXPECT_EQ(rx->items[1].id, QStringLiteral("row-1"));
    EXPECT_EQ(rx->staffId, t.nurse->id);
    EXPECT_EQ(rx->createdByName, QStringLiteral("Hemşire Elif"));

    // One function both archives and restores, so the flag is followed in both directions on the
    // same record.
    for (const bool archived : {true, false}) {
        ASSERT_EQ(setVeterinaryPrescriptionArchived(t.store, *rx, archived), std::nullopt);
        EXPECT_EQ(rx->isArchived, archived);
    }
}
