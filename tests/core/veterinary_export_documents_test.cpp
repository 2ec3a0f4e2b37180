/*
 * Checks how clinical records turn into ExportDocumentData: a title, file name and subtitle, a
 * summary of labelled fields, and sections made of headers and rows. DocClinic supplies the owner,
 * pet and vet, and record<T>() ties a new record to them. A document test sets only the fields it
 * is about, calls one builder and reads the result back through value(), labels(), section() or
 * rowValue(). Expected texts are compared exactly, so decimal commas, placeholder words and blanks
 * all count. The tests at the end skip the builders and pass titles, headers and labels straight
 * to the layout rules.
 */
#include "core/export/veterinary_export_documents.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/export/veterinary_sections.h"
#include "core/records/veterinary.h"
#include "core/vet_clinic_support.h"

using namespace vettest;

namespace {

// Ayşe's cat Pamuk at the main branch ("Ana Mağaza"), treated by Dr. Deniz; the export day is 07.03.2026.
struct DocClinic : VetClinic {
    // Species and microchip are stored with blanks around them on purpose. The patient block is
    // expected to show "Kedi / Van" and "900123", so trimming is exercised by every document that
    // prints the block.
    DocClinic() {
        ayse->phone = QStringLiteral("0532 000 11 22");
        pamuk().fields = {{QStringLiteral("species"), QStringLiteral(" Kedi ")},
                          {QStringLiteral("breed"), QStringLiteral("Van")},
                          {QStringLiteral("microchip"), QStringLiteral(" 900123 ")}};
    }
    // Returns a reference into the owner's own list, so assigning to its fields changes what the
    // next builder call sees. front() needs at least one linked profile, which the base clinic has
    // to provide.
    CustomerLinkedProfile &pamuk() { return ayse->linkedProfiles.front(); }

    // Makes a default record of any type that has a staffId, ties it to the owner through scope()
    // and then names the vet. Times and texts stay at their defaults, so a test sets the ones it
    // checks. A test that needs another staff member or branch overwrites the field after this
    // call.
    template <class T>
    T record(const char *id) {
        T r;
        scope(r, id, *ayse);
        r.staffId = vet->id;
        return r;
    }
};

// Takes the first summary field with this exact label. A missing label gives "<yok>" rather than
// an empty string, so a field that is present but empty can be told from one that is absent. The
// kind of a pet with no species or breed relies on this, as it is expected to be "".
QString value(const ExportDocumentData &d, const QString &label) {
    for (const ExportField &field : d.summary)
        if (field.label == label) return field.value;
    return QStringLiteral("<yok>");
}

// Keeps order and duplicates, so comparing the whole list also catches a moved or repeated field.
QStringList labels(const ExportDocumentData &d) {
    QStringList out;
    for (const ExportField &field : d.summary) out.append(field.label);
    return out;
}

QStringList sectionTitles(const ExportDocumentData &d) {
    QStringList out;
    for (const ExportSection &section : d.sections) out.append(section.title);
    return out;
}

// Returns a reference into the document, so the document must outlive it and must not be
// reassigned while it is in use. ADD_FAILURE marks the test as failed but lets it run on, because
// an ASSERT macro cannot return from a function that yields a value.
const ExportSection &section(const ExportDocumentData &d, const QString &title) {
    for (const ExportSection &s : d.sections)
        if (s.title == title) return s;
    // Static, so the reference handed back for a missing title stays valid after the return.
    static const ExportSection none;
    ADD_FAILURE() << "no section " << title.toStdString();
    return none;
}

// The value of a field-value section's row.
QString rowValue(const ExportDocumentData &d, const QString &title, const QString &label) {
    // QStringList::value() gives an empty string for an index past the end, so a short row is
    // passed over instead of being read out of range. With a missing section there are no rows to
    // walk and the result is "<yok>", on top of the failure section() has recorded.
    for (const QStringList &row : section(d, title).rows)
        if (row.value(0) == label) return row.value(1);
    return QStringLiteral("<yok>");
}

// The patient block's labels in the order they must appear. They are compared as one unbroken run,
// so a field inserted between two of them fails the tests as surely as a missing one.
const QStringList kPatient = {QStringLiteral("Mağaza / Klinik"), QStringLiteral("Hayvan sahibi"),
                              QStringLiteral("Telefon"),         QStringLiteral("Hayvan"),
                              QStringLiteral("Tür / Irk"),       QStringLiteral("Mikroçip")};

// Every clinical document of the fixture, built by one call.
using Build = std::function<ExportDocumentData(DocClinic &)>;

// The builders below each fix the time that is expected in the file name, here 10.02.2026 in
// "muayene_Pamuk_10.02.2026".
ExportDocumentData examinationOf(DocClinic &t) {
    auto e = t.record<VeterinaryExamination>("exam-1");
    e.examinedAt = LocalDateTime(2026, 2, 10, 14, 30);
    return veterinaryExaminationDocument(e, *t.ayse, t.pamuk(), t.store);
}
ExportDocumentData prescriptionOf(DocClinic &t) {
    // The expected number RX-2026-0101-000-000ABC is bound to this id, so changing the id changes
    // the number and the file name with it. The prescription time below supplies the other date of
    // the file name, 02.01.2026.
    auto p = t.record<VeterinaryPrescription>("vet-rx-1767225600000000-101-abc");
    p.prescribedAt = LocalDateTime(2026, 1, 2, 9, 0);
    return veterinaryStructuredPrescriptionDocument(*t.ayse, t.pamuk(), p, t.store);
}
ExportDocumentData vaccinationOf(DocClinic &t) {
    auto v = t.record<VeterinaryVaccination>("vac-1");
    v.appliedAt = LocalDateTime(2026, 3, 1, 11, 0);
    return veterinaryVaccinationDocument(*t.ayse, t.pamuk(), t.store, v);
}
ExportDocumentData imagingOf(DocClinic &t) {
    auto i = t.record<VeterinaryImagingRecord>("img-1");
    // Both times are set so that the file name shows which one wins: 03.02.2026 is expected, the
    // day it was performed and not the day it was requested.
    i.requestedAt = LocalDateTime(2026, 2, 1, 10, 0);
    i.performedAt = LocalDateTime(2026, 2, 3, 10, 0);
    return veterinaryImagingDocument(*t.ayse, t.pamuk(), i, t.store);
}
// Passes nullptr as the previous result, the case in which there is nothing to compare with.
ExportDocumentData labOf(DocClinic &t) {
    auto l = t.record<VeterinaryLabResult>("lab-1");
    l.requestedAt = LocalDateTime(2026, 2, 20, 8, 15);
    return veterinaryLabResultDocument(l, *t.ayse, t.pamuk(), t.store, nullptr);
}
// An empty list has no reading to take a date from, so the file name is expected to carry the
// export day, 07.03.2026.
ExportDocumentData vitalsOf(DocClinic &t) { return veterinaryVitalHistoryDocument({}, *t.ayse, t.pamuk(), t.store); }
ExportDocumentData stayOf(DocClinic &t) {
    auto h = t.record<VeterinaryHospitalization>("hosp-1");
    h.admittedAt = LocalDateTime(2026, 2, 25, 18, 0);
    return veterinaryHospitalizationDocument(h, *t.ayse, t.pamuk(), t.store);
}
// Only the planned time is set, so the file name falls back to it and reads 09.03.2026.
ExportDocumentData surgeryOf(DocClinic &t) {
    auto s = t.record<VeterinarySurgeryRecord>("surgery-1");
    s.scheduledAt = LocalDateTime(2026, 3, 9, 8, 0);
    return veterinarySurgeryDocument(*t.ayse, t.pamuk(), t.store, s);
}
ExportDocumentData historyOf(DocClinic &t) { return veterinaryHealthHistoryDocument({}, *t.ayse, t.pamuk(), t.store); }

}  // namespace

// Runs every document kind through the same checks, so a new kind needs a builder above and a row
// in the table. The subtitle is listed per row because some kinds put a prefix before the branch
// name and others show the branch alone.
TEST(VeterinaryDocuments, TitlesFileNamesSubtitlesAndTheApprovalAtTheEnd) {
    struct Case {
        const char *title;
        const char *fileName;
        const char *subtitle;
        const char *lastSection;
        Build build;
    };
    const Case cases[] = {
        {"Ridudizud Muayene Kaydı", "muayene_Pamuk_10.02.2026", "Vorla • Ana Mağaza", "Muayene Bilgileri",
         examinationOf},
        {"Ridudizud Reçetesi", "recete_RX-2026-0101-000-000ABC_Pamuk_02.01.2026", "Vorla • Ana Mağaza", "Onay",
         prescriptionOf},
        {"Ridudizud Aşı / Parazit Kaydı", "koruyucu_takip_Pamuk_01.03.2026", "Vorla • Ana Mağaza", "Onay",
         vaccinationOf},
        {"Ridudizud Radyoloji / Görüntüleme Kaydı", "goruntuleme_Pamuk_03.02.2026", "Ana Mağaza", "Onay", imagingOf},
        {"Ridudizud Laboratuvar / Tahlil Kaydı", "tahlil_Pamuk_20.02.2026", "Vorla • Ana Mağaza", "Onay", labOf},
        {"Ridudizud Kilo + Vital Takip", "kilo_vital_Pamuk_07.03.2026", "Ana Mağaza", "Kayıt Notları", vitalsOf},
        {"Ridudizud Yatış / Hospitalizasyon Kaydı", "yatis_Pamuk_25.02.2026", "Vorla • Ana Mağaza", "Onay", stayOf},
        {"Ridudizud Operasyon / Cerrahi Kaydı", "operasyon_Pamuk_09.03.2026", "Ana Mağaza", "Onay / İmza", surgeryOf},
        {"Ridudizud Hasta Sağlık Geçmişi", "saglik_gecmisi_Pamuk_07.03.2026", "Vorla • Ana Mağaza",
         "Kronolojik Sağlık Geçmişi", historyOf},
    };
    for (const Case &c : cases) {
        // A new clinic for each row, so nothing a builder changes in the fixture can reach the
        // next one.
        DocClinic t;
        const ExportDocumentData d = c.build(t);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(d.title, QString::fromUtf8(c.title));
        EXPECT_EQ(d.fileName, QString::fromUtf8(c.fileName));
        EXPECT_EQ(d.subtitle, QString::fromUtf8(c.subtitle));
        // Fatal on purpose: last() on an empty list is undefined.
        ASSERT_FALSE(d.sections.isEmpty());
        EXPECT_EQ(d.sections.last().title, QString::fromUtf8(c.lastSection));
        EXPECT_EQ(isVeterinaryExportTitle(d.title), true);
        // Every summary holds the patient block, the prescription's after its number.
        const QStringList fields = labels(d);
        const qsizetype at = fields.indexOf(kPatient.first());
        // indexOf() gives -1 when the block is missing. Stopping here keeps that value out of
        // mid(), where the comparison would only produce a confusing second failure.
        ASSERT_GE(at, 0);
        EXPECT_EQ(fields.mid(at, kPatient.size()), kPatient);
        // The prescription puts its number in front, which moves the block from index 0 to 1. In
        // the other documents the block opens the summary.
        EXPECT_EQ(at, d.title == u"Ridudizud Reçetesi" ? 1 : 0);
        // Rows as long as their headers, approval sections apart, so a workbook lines them up.
        for (const ExportSection &s : d.sections)
            for (const QStringList &row : s.rows) EXPECT_EQ(row.size(), s.headers.size()) << s.title.toStdString();
    }
}

// First reads the block from a complete pet, then takes its sources away one by one. The fallbacks
// differ by field: an unknown kind is left empty, an unknown microchip or vet reads
// "Belirtilmedi", and a branch that cannot be found becomes plain "Mağaza".
TEST(VeterinaryDocuments, PatientBlockAndLookupsFallBackToTheirPlaceholders) {
    DocClinic t;
    ExportDocumentData d = examinationOf(t);
    EXPECT_EQ(value(d, QStringLiteral("Mağaza / Klinik")), QStringLiteral("Ana Mağaza"));
    EXPECT_EQ(value(d, QStringLiteral("Hayvan sahibi")), QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(value(d, QStringLiteral("Telefon")), QStringLiteral("0532 000 11 22"));
    EXPECT_EQ(value(d, QStringLiteral("Hayvan")), QStringLiteral("Pamuk"));
    EXPECT_EQ(value(d, QStringLiteral("Tür / Irk")), QStringLiteral("Kedi / Van"));
    EXPECT_EQ(value(d, QStringLiteral("Mikroçip")), QStringLiteral("900123"));
    EXPECT_EQ(value(d, QStringLiteral("Personel / Hekim")), QStringLiteral("Dr. Deniz"));

    struct Case {
        OrderedTextMap fields;
        const char *kind;
    };
    // The separator belongs between two parts only. A species of nothing but blanks counts as
    // absent, so the result is "Tekir" and not " / Tekir".
    const Case cases[] = {
        {{}, ""},
        {{{QStringLiteral("species"), QStringLiteral("  ")}, {QStringLiteral("breed"), QStringLiteral("Tekir")}},
         "Tekir"},
        {{{QStringLiteral("species"), QStringLiteral("Köpek")}}, "Köpek"},
    };
    for (const Case &c : cases) {
        // Replaces the whole map, so the microchip disappears too. That is why its placeholder is
        // expected in every row.
        t.pamuk().fields = c.fields;
        d = examinationOf(t);
        EXPECT_EQ(value(d, QStringLiteral("Tür / Irk")), QString::fromUtf8(c.kind));
        EXPECT_EQ(value(d, QStringLiteral("Mikroçip")), QStringLiteral("Belirtilmedi"));
    }

    // A staff id that is blank or names nobody, a branch that is gone.
    for (const QString &staffId : {QStringLiteral("  "), QStringLiteral("staff-gone")}) {
        // The overrides must follow record(), which has just set a staff id that resolves to the
        // vet.
        auto e = t.record<VeterinaryExamination>("exam-2");
        e.staffId = staffId;
        e.branchId = QStringLiteral("branch-gone");
        d = veterinaryExaminationDocument(e, *t.ayse, t.pamuk(), t.store);
        EXPECT_EQ(value(d, QStringLiteral("Personel / Hekim")), QStringLiteral("Belirtilmedi"));
        EXPECT_EQ(value(d, QStringLiteral("Mağaza / Klinik")), QStringLiteral("Mağaza"));
        // The subtitle has to use the same branch fallback as the summary, otherwise the two would
        // disagree on one page.
        EXPECT_EQ(d.subtitle, QStringLiteral("Vorla • Mağaza"));
    }
}

// The examination shows its texts untrimmed and leaves empty ones empty. The imaging report
// behaves the other way: there " Kırık yok " loses its blanks and an empty text gets a
// placeholder.
TEST(VeterinaryDocuments, ExaminationKeepsItsTextsAsStored) {
    DocClinic t;
    auto e = t.record<VeterinaryExamination>("exam-1");
    e.examinedAt = LocalDateTime(2026, 2, 10, 14, 30);
    e.complaint = QStringLiteral("  Kusma ");
    ExportDocumentData d = veterinaryExaminationDocument(e, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(value(d, QStringLiteral("Muayene tarihi")), QStringLiteral("10.02.2026 14:30"));
    EXPECT_EQ(value(d, QStringLiteral("Kontrol tarihi")), QStringLiteral("Belirtilmedi"));
    // Just one section, so an examination carries no approval block.
    ASSERT_EQ(d.sections.size(), 1);
    // Refers into d, so the checks that use it must stay above the reassignment of d further down.
    const ExportSection &info = d.sections[0];
    EXPECT_EQ(info.headers, QStringList({QStringLiteral("Alan"), QStringLiteral("Bilgi")}));
    QStringList rowLabels;
    for (const QStringList &row : info.rows) rowLabels.append(row[0]);
    EXPECT_EQ(rowLabels, QStringList({QStringLiteral("Şikâyet / Başvuru"), QStringLiteral("Anamnez"),
                                      QStringLiteral("Muayene Bulguları"), QStringLiteral("Teşhis"),
                                      QStringLiteral("Tedavi / Uygulama"), QStringLiteral("Reçete / İlaç Planı"),
                                      QStringLiteral("Ek Not")}));
    EXPECT_EQ(info.rows[0][1], QStringLiteral("  Kusma "));
    // No complaint-style placeholder here: a text nobody entered stays an empty cell.
    EXPECT_EQ(info.rows[1][1], QString());
    e.controlAt = LocalDateTime(2026, 2, 17, 9, 0);
    d = veterinaryExaminationDocument(e, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(value(d, QStringLiteral("Kontrol tarihi")), QStringLiteral("17.02.2026 09:00"));
}

// Builds the same prescription twice, first with a diagnosis of only blanks and no medicines, then
// with both filled in. A blank diagnosis drops its whole row instead of showing a placeholder, so
// the first check compares the complete label list.
TEST(VeterinaryDocuments, PrescriptionListsItsMedicinesAndLeavesOutABlankDiagnosis) {
    DocClinic t;
    auto p = t.record<VeterinaryPrescription>("vet-rx-1767225600000000-101-abc");
    p.prescribedAt = LocalDateTime(2026, 1, 2, 9, 0);
    p.diagnosis = QStringLiteral("   ");
    ExportDocumentData d = veterinaryStructuredPrescriptionDocument(*t.ayse, t.pamuk(), p, t.store);
    QStringList expected = {QStringLiteral("Klinik Reçete No")};
    expected += kPatient;
    expected += {QStringLiteral("Reçete tarihi"), QStringLiteral("Ridudizud / Hekim"), QStringLiteral("İlaç sayısı")};
    EXPECT_EQ(labels(d), expected);
    EXPECT_EQ(value(d, QStringLiteral("Klinik Reçete No")), QStringLiteral("RX-2026-0101-000-000ABC"));
    EXPECT_EQ(value(d, QStringLiteral("İlaç sayısı")), QStringLiteral("0"));
    EXPECT_EQ(sectionTitles(d),
              QStringList({QStringLiteral("İlaç Planı"), QStringLiteral("Not / Öneri"), QStringLiteral("Onay")}));
    EXPECT_TRUE(d.sections[0].rows.isEmpty());
    // An empty note still yields one row with one cell, so the section never prints as a bare
    // heading.
    EXPECT_EQ(d.sections[1].rows, QList<QStringList>({{QStringLiteral("Ek not bulunmuyor.")}}));
    EXPECT_EQ(d.sections[2].headers, QStringList({QStringLiteral("Ridudizud Hekim"), QStringLiteral("Kaşe / İmza")}));
    // Two empty cells leave room for a name and a signature by hand. The surgery document differs
    // and prints the vet's name there.
    EXPECT_EQ(d.sections[2].rows, QList<QStringList>({{QString(), QString()}}));

    p.diagnosis = QStringLiteral(" Otitis ");
    VeterinaryPrescriptionItem item;
    item.medicineName = QStringLiteral("Amoksisilin ");
    item.dose = QStringLiteral("50 mg");
    item.instructions = QStringLiteral("Tok karnına");
    // The second item is entirely default. It still counts, so two medicines are expected in the
    // summary.
    p.items = {item, VeterinaryPrescriptionItem{}};
    d = veterinaryStructuredPrescriptionDocument(*t.ayse, t.pamuk(), p, t.store);
    EXPECT_EQ(value(d, QStringLiteral("Teşhis")), QStringLiteral("Otitis"));
    // Pins the place as well as the presence: the diagnosis goes directly before the medicine
    // count.
    EXPECT_EQ(labels(d).indexOf(QStringLiteral("Teşhis")), labels(d).indexOf(QStringLiteral("İlaç sayısı")) - 1);
    EXPECT_EQ(value(d, QStringLiteral("İlaç sayısı")), QStringLiteral("2"));
    // The medicine name keeps its trailing blank although the diagnosis above is trimmed. The
    // three columns between dose and instructions stay empty rather than turning into dashes.
    EXPECT_EQ(d.sections[0].rows[0], QStringList({QStringLiteral("Amoksisilin "), QStringLiteral("50 mg"), QString(),
                                                  QString(), QString(), QStringLiteral("Tok karnına")}));
    EXPECT_EQ(veterinarySectionKind(d.sections[0]), VeterinarySectionKind::medicationPlan);
}

TEST(VeterinaryDocuments, VaccinationAndImagingSummaries) {
    DocClinic t;
    auto v = t.record<VeterinaryVaccination>("vac-1");
    v.careType = VeterinaryPreventiveCareType::internalParasite;
    v.vaccineName = QStringLiteral("Milbemax");
    v.appliedAt = LocalDateTime(2026, 3, 1, 11, 0);
    // Zero and negative intervals share the manual text, and 1 is the smallest interval that
    // prints as a number of days.
    for (const auto &[days, plan] : std::vector<std::pair<int, const char *>>{
             {0, "Manuel / belirtilmedi"}, {-3, "Manuel / belirtilmedi"}, {1, "1 gün"}, {365, "365 gün"}}) {
        v.repeatIntervalDays = days;
        const ExportDocumentData d = veterinaryVaccinationDocument(*t.ayse, t.pamuk(), t.store, v);
        EXPECT_EQ(value(d, QStringLiteral("Tekrar planı")), QString::fromUtf8(plan));
    }
    // The loop has left the interval at 365 days, yet the next date is expected to read
    // "Belirtilmedi". The due date is therefore its own field and is not worked out from the
    // application day plus the interval.
    ExportDocumentData d = veterinaryVaccinationDocument(*t.ayse, t.pamuk(), t.store, v);
    EXPECT_EQ(value(d, QStringLiteral("Kayıt türü")), QStringLiteral("İç parazit"));
    EXPECT_EQ(value(d, QStringLiteral("Uygulama tarihi")), QStringLiteral("01.03.2026 11:00"));
    EXPECT_EQ(value(d, QStringLiteral("Tekrar / Sonraki tarih")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(value(d, QStringLiteral("Lot / Seri No")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(value(d, QStringLiteral("Üretici / Marka")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(d.sections[0].title, QStringLiteral("Not"));
    EXPECT_EQ(d.sections[0].rows, QList<QStringList>({{QStringLiteral("Not bulunmuyor.")}}));

    auto i = t.record<VeterinaryImagingRecord>("img-1");
    i.imagingType = VeterinaryImagingType::ct;
    // Only the request time is known at first, so the file name uses 01.02.2026 and the
    // application date says that nothing has been performed yet.
    i.requestedAt = LocalDateTime(2026, 2, 1, 10, 0);
    i.findings = QStringLiteral(" Kırık yok ");
    d = veterinaryImagingDocument(*t.ayse, t.pamuk(), i, t.store);
    EXPECT_EQ(d.fileName, QStringLiteral("goruntuleme_Pamuk_01.02.2026"));
    EXPECT_EQ(value(d, QStringLiteral("Görüntüleme türü")), QStringLiteral("BT / CT"));
    EXPECT_EQ(value(d, QStringLiteral("Uygulama tarihi")), QStringLiteral("Henüz uygulanmadı"));
    EXPECT_EQ(value(d, QStringLiteral("Durum")), QStringLiteral("İstem oluşturuldu"));
    // The record has a vet, but this field still shows its placeholder: the staff member does not
    // stand in for the person who created the entry.
    EXPECT_EQ(value(d, QStringLiteral("Kaydı oluşturan")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(rowValue(d, QStringLiteral("Görüntüleme Raporu"), QStringLiteral("Bulgular")),
              QStringLiteral("Kırık yok"));
    EXPECT_EQ(rowValue(d, QStringLiteral("Görüntüleme Raporu"), QStringLiteral("Sonuç / İzlenim")),
              QStringLiteral("Belirtilmedi"));
    // Nothing but the performance time changes before the second build, so the move from requested
    // to completed follows from that time alone.
    i.performedAt = LocalDateTime(2026, 2, 3, 16, 45);
    d = veterinaryImagingDocument(*t.ayse, t.pamuk(), i, t.store);
    EXPECT_EQ(value(d, QStringLiteral("Durum")), QStringLiteral("Tamamlandı"));
    EXPECT_EQ(value(d, QStringLiteral("Uygulama tarihi")), QStringLiteral("03.02.2026 16:45"));
}

TEST(VeterinaryDocuments, LabNumbersReferencesAndStatuses) {
    struct Number {
        double value;
        const char *text;
    };
    // At most three decimals, a decimal comma, no trailing zeros and no thousands separator.
    // 7.0004 rounds to 7.000 and then prints as "7", while 0.125 needs all three places and keeps
    // them.
    for (const Number &n : {Number{12.5, "12,5"}, Number{10, "10"}, Number{0.125, "0,125"}, Number{7.0004, "7"},
                            Number{-1.25, "-1,25"}, Number{1250, "1250"}, Number{0, "0"}})
        EXPECT_EQ(labNumberText(n.value), QString::fromUtf8(n.text)) << n.value;

    struct Case {
        double value;
        std::optional<double> min, max;
        const char *unit;
        const char *reference;
        const char *status;
    };
    // Both limits are inclusive: with a range of 3.5 to 5.5 the value 5.5 is inside, 5.501 is high
    // and 3.4 is low. With one limit only that side is tested, so 7 against a maximum of 5 is
    // high. With no limit there is no verdict at all. An empty unit must not leave a blank at the
    // end of the reference.
    const Case cases[] = {
        {4.2, 3.5, 5.5, " mmol/L ", "3,5 – 5,5 mmol/L", "Referans içinde"},
        {3.4, 3.5, 5.5, "mmol/L", "3,5 – 5,5 mmol/L", "Düşük"},
        {5.5, 3.5, 5.5, "", "3,5 – 5,5", "Referans içinde"},
        {5.501, 3.5, 5.5, "", "3,5 – 5,5", "Yüksek"},
        {7, 5, std::nullopt, "mg/dL", "≥ 5 mg/dL", "Referans içinde"},
        {7, std::nullopt, 5, "", "≤ 5", "Yüksek"},
        {7, std::nullopt, std::nullopt, "g/dL", "Belirtilmedi", "Referans yok"},
    };
    DocClinic t;
    auto l = t.record<VeterinaryLabResult>("lab-1");
    // All cases go into one lab result, so row i of the section has to belong to case i. The
    // builder is thereby also held to the order of the measurements.
    for (const Case &c : cases) {
        VeterinaryLabMeasurement m;
        m.name = QStringLiteral(" Potasyum ");
        m.value = c.value;
        m.unit = QString::fromUtf8(c.unit);
        m.referenceMin = c.min;
        m.referenceMax = c.max;
        l.measurements.push_back(m);
    }
    const ExportDocumentData d = veterinaryLabResultDocument(l, *t.ayse, t.pamuk(), t.store, nullptr);
    const ExportSection &measured = section(d, QStringLiteral("Yapılandırılmış Sonuçlar"));
    // Stops the test on a mismatch, since the loop below indexes cases by row number and would
    // otherwise read past its end.
    ASSERT_EQ(measured.rows.size(), static_cast<qsizetype>(std::size(cases)));
    for (qsizetype i = 0; i < measured.rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(measured.rows[i][0], QStringLiteral("Potasyum"));
        EXPECT_EQ(measured.rows[i][2], QString::fromUtf8(cases[i].reference));
        EXPECT_EQ(measured.rows[i][3], QString::fromUtf8(cases[i].status));
        EXPECT_EQ(measured.rows[i][4], QStringLiteral("Önceki sonuç yok"));
    }
    EXPECT_EQ(measured.rows[0][1], QStringLiteral("4,2 mmol/L"));
    EXPECT_EQ(measured.rows[2][1], QStringLiteral("5,5"));
    // The literal is the number of cases above and has to change along with the table.
    EXPECT_EQ(value(d, QStringLiteral("Parametre sayısı")), QStringLiteral("7"));
    EXPECT_EQ(veterinarySectionKind(measured), VeterinarySectionKind::record);
}

// Measurements are paired by a key made of name and unit, both trimmed and lowered, so spelling
// differences do not break the comparison but a different unit does. Without the unit in the key,
// a glucose value in mg/dL would be subtracted from one in mmol/L.
TEST(VeterinaryDocuments, LabComparesWithTheFirstMeasurementOfTheSameKey) {
    DocClinic t;
    auto measurement = [](const char *name, double value, const char *unit) {
        VeterinaryLabMeasurement m;
        m.name = QString::fromUtf8(name);
        m.value = value;
        m.unit = QString::fromUtf8(unit);
        return m;
    };
    // Two entries share the hemoglobin key. The first, 12.5, must be used, giving 13.3 - 12.5 =
    // +0.8. Taking the later 99 would give -85,7.
    auto previous = t.record<VeterinaryLabResult>("lab-0");
    previous.measurements = {measurement("hemoglobin", 12.5, "g/dl"), measurement("Hemoglobin", 99, "g/dL"),
                             measurement("Glukoz", 90, "mg/dL"), measurement("Üre", 4, "mmol/L"),
                             measurement("ALT", 8.25, "")};
    auto current = t.record<VeterinaryLabResult>("lab-1");
    current.requestedAt = LocalDateTime(2026, 2, 20, 8, 15);
    current.measurements = {measurement("  Hemoglobin ", 13.3, " g/dL"), measurement("Glukoz", 90, "mmol/L"),
                            measurement("üre", 4, "mmol/L"), measurement("ALT", 7, ""),
                            measurement("Kreatinin", 1.1, "mg/dL")};
    // Inner runs of blanks are one blank.
    previous.measurements.push_back(measurement("Total   protein", 6, "g/dL"));
    // The earlier record has three blanks inside this name and a capital letter, yet 6.5 - 6 =
    // +0.5 is still expected.
    current.measurements.push_back(measurement("total protein", 6.5, "g/dL"));

    const ExportDocumentData d = veterinaryLabResultDocument(current, *t.ayse, t.pamuk(), t.store, &previous);
    QStringList comparisons;
    for (const QStringList &row : section(d, QStringLiteral("Yapılandırılmış Sonuçlar")).rows)
        comparisons.append(row[4]);
    // The change always carries a sign, even for zero, and is rounded like other lab numbers, as
    // subtracting doubles need not give exactly 0.8. The unit printed for hemoglobin is the
    // current "g/dL", although the earlier entry was written "g/dl". Without a unit, as for ALT,
    // none is added after either number.
    EXPECT_EQ(comparisons,
              QStringList({QStringLiteral("Önceki 12,5 g/dL • Değişim +0,8 g/dL"),
                           QStringLiteral("Önceki sonuç yok"),  // another unit
                           QStringLiteral("Önceki 4 mmol/L • Değişim +0 mmol/L"),
                           QStringLiteral("Önceki 8,25 • Değişim -1,25"), QStringLiteral("Önceki sonuç yok"),
                           QStringLiteral("Önceki 6 g/dL • Değişim +0,5 g/dL")}));
    EXPECT_EQ(labMeasurementKey(current.measurements[0]), QStringLiteral("hemoglobin|g/dl"));
}

// Without measurements the table of structured results is left out altogether, and a field-value
// section holds the free-text result instead.
TEST(VeterinaryDocuments, LabWithoutMeasurementsOrResult) {
    DocClinic t;
    auto l = t.record<VeterinaryLabResult>("lab-1");
    l.testName = QStringLiteral("Hemogram");
    l.requestedAt = LocalDateTime(2026, 2, 20, 8, 15);
    VeterinaryLabAttachment file;
    // Default attachments are enough, because the summary only counts them.
    l.attachments = {file, file};
    ExportDocumentData d = veterinaryLabResultDocument(l, *t.ayse, t.pamuk(), t.store, nullptr);
    EXPECT_EQ(sectionTitles(d), QStringList({QStringLiteral("Sonuç"), QStringLiteral("Onay")}));
    EXPECT_EQ(value(d, QStringLiteral("Parametre sayısı")), QStringLiteral("0"));
    EXPECT_EQ(value(d, QStringLiteral("Dosya sayısı")), QStringLiteral("2"));
    EXPECT_EQ(value(d, QStringLiteral("Sonuç tarihi")), QStringLiteral("Sonuç bekleniyor"));
    EXPECT_EQ(value(d, QStringLiteral("Numune türü")), QStringLiteral("Belirtilmedi"));
    // Each empty text has its own wording: a missing result, a missing range and a missing note do
    // not read alike.
    const QList<QStringList> expected = {
        {QStringLiteral("Sonuç / Değerler"), QStringLiteral("Sonuç girilmedi.")},
        {QStringLiteral("Referans / Aralık"), QStringLiteral("Belirtilmedi")},
        {QStringLiteral("Değerlendirme / Yorum"), QStringLiteral("Belirtilmedi")},
        {QStringLiteral("Not"), QStringLiteral("Not bulunmuyor.")},
    };
    EXPECT_EQ(d.sections[0].rows, expected);
    // The result time alone ends the waiting state, with the result text still empty.
    l.resultAt = LocalDateTime(2026, 2, 21, 12, 0);
    d = veterinaryLabResultDocument(l, *t.ayse, t.pamuk(), t.store, nullptr);
    EXPECT_EQ(value(d, QStringLiteral("Sonuç tarihi")), QStringLiteral("21.02.2026 12:00"));
}

// The summary looks for the newest record that has a given reading, separately for weight,
// temperature, pulse and respiration. Taking them all from the newest record would lose any value
// not measured that day.
TEST(VeterinaryDocuments, VitalHistoryTakesEachLatestReadingOnItsOwn) {
    DocClinic t;
    ExportDocumentData d = veterinaryVitalHistoryDocument({}, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(value(d, QStringLiteral("Toplam ölçüm")), QStringLiteral("0"));
    EXPECT_EQ(value(d, QStringLiteral("Son ölçüm")), QStringLiteral("Kayıt bulunmuyor"));
    for (const char *label : {"Son kilo", "Son ateş", "Son nabız", "Son solunum"})
        EXPECT_EQ(value(d, QString::fromUtf8(label)), QStringLiteral("Belirtilmedi")) << label;
    // An empty history still prints one row of dashes, as wide as the table's six columns. The
    // notes table does the same with four.
    EXPECT_EQ(d.sections[0].rows, QList<QStringList>({QStringList(6, QStringLiteral("-"))}));
    EXPECT_EQ(d.sections[1].rows, QList<QStringList>({{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                                       QStringLiteral("Not bulunmuyor.")}}));

    // Wraps the record in a shared_ptr because RecordList holds pointers. That also lets the order
    // check further down compare pointers instead of contents.
    auto vital = [&](const char *id, const LocalDateTime &at) {
        auto r = std::make_shared<VeterinaryVitalRecord>(t.record<VeterinaryVitalRecord>(id));
        r->recordedAt = at;
        return r;
    };
    auto older = vital("v-old", LocalDateTime(2026, 1, 5, 9, 0));
    older->weightKg = 4.2;
    older->heartRateBpm = 120;
    older->notes = QStringLiteral(" Kilo aldı ");
    older->createdByName = QStringLiteral("Elif");
    // The newest record has only a temperature, so weight and respiration must come from the
    // middle one and the pulse from the oldest. Its blank note must not appear among the notes.
    auto newest = vital("v-new", LocalDateTime(2026, 3, 1, 9, 30));
    newest->temperatureC = 38.46;
    newest->notes = QStringLiteral("   ");
    newest->source = VeterinaryVitalSource::hospitalization;
    auto middle = vital("v-mid", LocalDateTime(2026, 2, 1, 9, 0));
    middle->weightKg = 4.35;
    middle->respiratoryRateBpm = 24;
    middle->notes = QStringLiteral("Sakin");
    // Given neither oldest first nor newest first, so the expected order cannot come about without
    // sorting.
    const RecordList<VeterinaryVitalRecord> given = {older, newest, middle};
    d = veterinaryVitalHistoryDocument(given, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(given.front(), older);  // the caller's list keeps its order
    EXPECT_EQ(value(d, QStringLiteral("Toplam ölçüm")), QStringLiteral("3"));
    EXPECT_EQ(value(d, QStringLiteral("Son ölçüm")), QStringLiteral("01.03.2026 09:30"));
    EXPECT_EQ(value(d, QStringLiteral("Son kilo")), QStringLiteral("4,35 kg"));
    // 38.46 is shown with one decimal as 38,5. Weight gets two decimals, so 4.2 prints as "4,20"
    // in the table below.
    EXPECT_EQ(value(d, QStringLiteral("Son ateş")), QStringLiteral("38,5 °C"));
    EXPECT_EQ(value(d, QStringLiteral("Son nabız")), QStringLiteral("120 /dk"));
    EXPECT_EQ(value(d, QStringLiteral("Son solunum")), QStringLiteral("24 /dk"));
    // Newest first. The cells hold bare numbers, while the summary adds the units, and each
    // reading that was not taken becomes a dash.
    const QList<QStringList> values = {
        {QStringLiteral("01.03.2026 09:30"), QStringLiteral("Yatış takibi"), QStringLiteral("-"),
         QStringLiteral("38,5"), QStringLiteral("-"), QStringLiteral("-")},
        {QStringLiteral("01.02.2026 09:00"), QStringLiteral("Manuel ölçüm"), QStringLiteral("4,35"),
         QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("24")},
        {QStringLiteral("05.01.2026 09:00"), QStringLiteral("Manuel ölçüm"), QStringLiteral("4,20"),
         QStringLiteral("-"), QStringLiteral("120"), QStringLiteral("-")},
    };
    EXPECT_EQ(section(d, QStringLiteral("Ölçüm Değerleri")).rows, values);
    // Only records with a non-blank note are listed, so two of the three remain. The third column
    // names who typed the entry: the middle record has a vet but no such name and therefore reads
    // "Belirtilmedi".
    const QList<QStringList> notes = {
        {QStringLiteral("01.02.2026 09:00"), QStringLiteral("Manuel ölçüm"), QStringLiteral("Belirtilmedi"),
         QStringLiteral("Sakin")},
        {QStringLiteral("05.01.2026 09:00"), QStringLiteral("Manuel ölçüm"), QStringLiteral("Elif"),
         QStringLiteral("Kilo aldı")},
    };
    EXPECT_EQ(section(d, QStringLiteral("Kayıt Notları")).rows, notes);
}

// Builds the stay first while the patient is still admitted and then again after discharge with a
// care log. Status and discharge texts are expected to follow the discharge time.
TEST(VeterinaryDocuments, HospitalStayStatusCareLogAndVitals) {
    DocClinic t;
    auto h = t.record<VeterinaryHospitalization>("hosp-1");
    h.admittedAt = LocalDateTime(2026, 2, 25, 18, 0);
    ExportDocumentData d = veterinaryHospitalizationDocument(h, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(value(d, QStringLiteral("Durum")), QStringLiteral("Yatıyor"));
    EXPECT_EQ(value(d, QStringLiteral("Taburcu tarihi")), QStringLiteral("Henüz taburcu edilmedi"));
    EXPECT_EQ(value(d, QStringLiteral("Takip kaydı")), QStringLiteral("0"));
    EXPECT_EQ(rowValue(d, QStringLiteral("Yatış / Tedavi Bilgileri"), QStringLiteral("Taburcu özeti")),
              QStringLiteral("Hasta henüz taburcu edilmedi."));
    EXPECT_EQ(rowValue(d, QStringLiteral("Yatış / Tedavi Bilgileri"), QStringLiteral("Ek not")),
              QStringLiteral("Not bulunmuyor."));
    // An empty care log prints one row as wide as the table, with the message in its last cell.
    EXPECT_EQ(section(d, QStringLiteral("Günlük Takip / Uygulamalar")).rows,
              QList<QStringList>({{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                   QStringLiteral("Takip kaydı bulunmuyor.")}}));

    // Admitted but with a discharge time: discharged.
    h.dischargedAt = LocalDateTime(2026, 2, 28, 10, 0);
    // Sets only time, kind and note. Staff and readings stay unset unless a test adds them, so the
    // placeholders of each column can be checked separately.
    auto entry = [](const LocalDateTime &at, VeterinaryHospitalizationCareType type, const char *note) {
        VeterinaryHospitalizationCareEntry e;
        e.recordedAt = at;
        e.type = type;
        e.note = QString::fromUtf8(note);
        return e;
    };
    auto late = entry(LocalDateTime(2026, 2, 27, 8, 0), VeterinaryHospitalizationCareType::feeding, " Mama yedi ");
    late.staffId = t.vet->id;
    late.temperatureC = 38.5;
    late.weightKg = 4.2;
    auto early = entry(LocalDateTime(2026, 2, 26, 8, 0), VeterinaryHospitalizationCareType::medication, "  ");
    early.heartRateBpm = 88;
    early.respiratoryRateBpm = 20;
    auto plain = entry(LocalDateTime(2026, 2, 26, 20, 0), VeterinaryHospitalizationCareType::other, "Gözlem");
    // Latest first on purpose. The log is expected oldest first, the opposite of the vital
    // history, because it is read as the course of the stay.
    h.careEntries = {late, plain, early};
    d = veterinaryHospitalizationDocument(h, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(h.careEntries.front().recordedAt, late.recordedAt);  // the stay's own list keeps its order
    EXPECT_EQ(value(d, QStringLiteral("Durum")), QStringLiteral("Taburcu"));
    EXPECT_EQ(value(d, QStringLiteral("Taburcu tarihi")), QStringLiteral("28.02.2026 10:00"));
    EXPECT_EQ(value(d, QStringLiteral("Takip kaydı")), QStringLiteral("3"));
    // Before discharge the same row says that the patient is still there. After it, an empty
    // summary is reported as not entered, so the two states cannot be confused.
    EXPECT_EQ(rowValue(d, QStringLiteral("Yatış / Tedavi Bilgileri"), QStringLiteral("Taburcu özeti")),
              QStringLiteral("Taburcu özeti girilmedi."));
    const ExportSection &care = section(d, QStringLiteral("Günlük Takip / Uygulamalar"));
    EXPECT_EQ(veterinarySectionKind(care), VeterinarySectionKind::record);
    // The readings cell joins only what was measured, with no dashes for the rest, and falls back
    // to "Belirtilmedi" when nothing was. An entry without staff does not inherit the vet of the
    // stay: two of the rows show the placeholder although the stay itself has one.
    const QList<QStringList> rows = {
        {QStringLiteral("26.02.2026 08:00"), QStringLiteral("İlaç uygulaması"), QStringLiteral("Belirtilmedi"),
         QStringLiteral("Nabız 88/dk • Solunum 20/dk"), QStringLiteral("Not girilmedi.")},
        {QStringLiteral("26.02.2026 20:00"), QStringLiteral("Diğer not"), QStringLiteral("Belirtilmedi"),
         QStringLiteral("Belirtilmedi"), QStringLiteral("Gözlem")},
        {QStringLiteral("27.02.2026 08:00"), QStringLiteral("Beslenme / bakım"), QStringLiteral("Dr. Deniz"),
         QStringLiteral("Ateş 38,5 °C • Kilo 4,20 kg"), QStringLiteral("Mama yedi")},
    };
    EXPECT_EQ(care.rows, rows);
}

// Covers a surgery with nothing but a planned time. Monitoring, used items, recovery and discharge
// care get no section while they are empty, and the summary says so in words instead.
TEST(VeterinaryDocuments, PlannedSurgeryHasFiveSections) {
    DocClinic t;
    auto s = t.record<VeterinarySurgeryRecord>("surgery-1");
    s.scheduledAt = LocalDateTime(2026, 3, 9, 8, 0);
    s.safetyChecklistNotes = QStringLiteral("   ");
    ExportDocumentData d = veterinarySurgeryDocument(*t.ayse, t.pamuk(), t.store, s);
    EXPECT_EQ(sectionTitles(d),
              QStringList({QStringLiteral("Preoperatif Değerlendirme"), QStringLiteral("Cerrahi Güvenlik Kontrolü"),
                           QStringLiteral("Operasyon / Cerrahi"), QStringLiteral("Postoperatif Plan"),
                           QStringLiteral("Onay / İmza")}));
    EXPECT_EQ(value(d, QStringLiteral("Gerçekleşme tarihi")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(value(d, QStringLiteral("Monitörizasyon")), QStringLiteral("Ölçüm yok"));
    EXPECT_EQ(value(d, QStringLiteral("Kullanılan ilaç / malzeme")), QStringLiteral("Kayıt yok"));
    // Eight checks are laid out two to a row, which gives the four rows expected below.
    EXPECT_EQ(value(d, QStringLiteral("Cerrahi güvenlik")), QStringLiteral("0/8 tamamlandı"));
    EXPECT_EQ(value(d, QStringLiteral("Yardımcı personel")), QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(value(d, QStringLiteral("Durum")), QStringLiteral("Planlı"));
    EXPECT_EQ(section(d, QStringLiteral("Cerrahi Güvenlik Kontrolü")).rows.size(), 4);  // no note row
    EXPECT_EQ(rowValue(d, QStringLiteral("Operasyon / Cerrahi"), QStringLiteral("Komplikasyonlar")),
              QStringLiteral("Komplikasyon belirtilmedi"));
    EXPECT_EQ(rowValue(d, QStringLiteral("Postoperatif Plan"), QStringLiteral("Ek not")),
              QStringLiteral("Ek not bulunmuyor"));
    const ExportSection &sign = d.sections.last();
    EXPECT_EQ(sign.headers, QStringList({QStringLiteral("Operatör Ridudizud Hekim"), QStringLiteral("Kaşe / İmza")}));
    // The vet's name is filled in, and 28 underscores form the line to sign on.
    EXPECT_EQ(sign.rows, QList<QStringList>({{QStringLiteral("Dr. Deniz"), QString(28, u'_')}}));
    // Every section of this document has a layout of its own, so none may fall through to the
    // general record layout. Inside the loop the variable hides the section() helper.
    for (const ExportSection &section : d.sections)
        EXPECT_NE(veterinarySectionKind(section), VeterinarySectionKind::record);

    // A follow-up date alone brings the discharge section.
    s.followUpAt = LocalDateTime(2026, 3, 16, 10, 0);
    // This reassignment ends the life of what sign referred to, so sign must not be used below.
    d = veterinarySurgeryDocument(*t.ayse, t.pamuk(), t.store, s);
    // The discharge section goes in at index 2, directly after the safety check and ahead of the
    // operation. It then prints in full, with defaults such as "Başlamadı" and "Hayır" for what
    // was not entered.
    EXPECT_EQ(d.sections[2].title, QStringLiteral("Taburcu / Evde Bakım Talimatları"));
    EXPECT_EQ(d.sections[2].rows.size(), 9);
    EXPECT_EQ(rowValue(d, d.sections[2].title, QStringLiteral("Recovery durumu")), QStringLiteral("Başlamadı"));
    EXPECT_EQ(rowValue(d, d.sections[2].title, QStringLiteral("Sahibine talimat verildi")), QStringLiteral("Hayır"));
    EXPECT_EQ(rowValue(d, d.sections[2].title, QStringLiteral("Kontrol tarihi")), QStringLiteral("16.03.2026 10:00"));
    EXPECT_EQ(value(d, QStringLiteral("Kontrol tarihi")), QStringLiteral("16.03.2026 10:00"));
}

// Fills every optional part of a completed surgery, partly with incomplete entries, to check how
// each table cell is put together when some of its values are missing.
TEST(VeterinaryDocuments, SurgeryReadingsChecklistAndUsedItems) {
    DocClinic t;
    auto s = t.record<VeterinarySurgeryRecord>("surgery-1");
    s.status = VeterinarySurgeryStatus::completed;
    s.scheduledAt = LocalDateTime(2026, 3, 1, 8, 0);
    // A day after the planned time, so the file name shows that the performance time wins:
    // 02.03.2026.
    s.performedAt = LocalDateTime(2026, 3, 2, 9, 15);
    // All eight checks are set here and on the next line. Leaving one out would give 7/8 and break
    // a cell of the checklist as well.
    s.patientIdentityVerified = s.procedureSiteVerified = s.fastingVerified = s.ownerConsentConfirmed = true;
    s.allergyRiskReviewed = s.preopTestsReviewed = s.ivFluidPlanReady = s.equipmentSterilityReady = true;
    s.safetyChecklistNotes = QStringLiteral(" Sol arka bacak ");

    // Varies only the three blood pressure values. The time is the same for every entry, so the
    // expected rows also show that entries with equal times keep the order they were given in.
    auto monitor = [](std::optional<int> sys, std::optional<int> dia, std::optional<int> map) {
        VeterinaryAnesthesiaMonitoringEntry e;
        e.recordedAt = LocalDateTime(2026, 3, 2, 9, 30);
        e.systolicBloodPressure = sys;
        e.diastolicBloodPressure = dia;
        e.meanArterialPressure = map;
        return e;
    };
    auto full = monitor(120, 80, 93);
    full.heartRateBpm = 88;
    full.respiratoryRateBpm = 20;
    full.spo2Percent = 98;
    full.etco2MmHg = 38;
    full.temperatureC = 37.8;
    s.anesthesiaMonitoringEntries = {full, monitor(std::nullopt, std::nullopt, 70), monitor(120, std::nullopt, {})};
    // Set through the list, because the braces above copied the entry into it and there is no
    // separate variable to change.
    s.anesthesiaMonitoringEntries[1].respiratoryRateBpm = 20;
    s.anesthesiaMonitoringEntries[1].temperatureC = 38.0;

    // Name and the later columns are left unset. A missing name is expected as "Belirtilmedi",
    // while the other empty cells become dashes.
    VeterinarySurgeryUsedItem item;
    item.type = VeterinarySurgeryUsedItemType::medication;
    item.quantity = 1.25;
    item.unit = QStringLiteral("ml");
    s.usedItems = {item};

    VeterinarySurgeryRecoveryEntry recovery;
    recovery.recordedAt = LocalDateTime(2026, 3, 2, 11, 0);
    recovery.consciousness = VeterinarySurgeryRecoveryConsciousness::responsive;
    recovery.painScore = 4;
    recovery.temperatureC = 37.9;
    recovery.heartRateBpm = 96;
    recovery.respiratoryRateBpm = 24;
    // Has a time and a note only. The consciousness column still reads "Uykulu", the default of
    // that field, so this column cannot show that nothing was entered.
    VeterinarySurgeryRecoveryEntry bare;
    bare.recordedAt = LocalDateTime(2026, 3, 2, 12, 0);
    bare.notes = QStringLiteral("Uyanık");
    s.recoveryEntries = {recovery, bare};

    const ExportDocumentData d = veterinarySurgeryDocument(*t.ayse, t.pamuk(), t.store, s);
    EXPECT_EQ(d.fileName, QStringLiteral("operasyon_Pamuk_02.03.2026"));
    EXPECT_EQ(value(d, QStringLiteral("Cerrahi güvenlik")), QStringLiteral("8/8 tamamlandı"));
    EXPECT_EQ(value(d, QStringLiteral("Monitörizasyon")), QStringLiteral("3 ölçüm"));
    EXPECT_EQ(value(d, QStringLiteral("Kullanılan ilaç / malzeme")), QStringLiteral("1 kayıt"));
    // Two recovery entries exist, yet the status still reads "Başlamadı". It is a field of its own
    // and is not derived from the entries.
    EXPECT_EQ(value(d, QStringLiteral("Postoperatif recovery")), QStringLiteral("Başlamadı"));

    const ExportSection &checklist = section(d, QStringLiteral("Cerrahi Güvenlik Kontrolü"));
    EXPECT_EQ(veterinarySectionKind(checklist), VeterinarySectionKind::safetyChecklist);
    ASSERT_EQ(checklist.rows.size(), 5);
    // Labels stand in columns 0 and 2 and their states in columns 1 and 3, so both halves of the
    // row are checked.
    for (qsizetype r = 0; r < 4; ++r) {
        EXPECT_EQ(checklist.rows[r][1], QStringLiteral("Tamamlandı"));
        EXPECT_EQ(checklist.rows[r][3], QStringLiteral("Tamamlandı"));
    }
    // A note that is not blank adds a fifth row, trimmed and filled up with empty cells to the
    // four columns of the header.
    EXPECT_EQ(checklist.rows[4],
              QStringList({QStringLiteral("Kontrol notu"), QStringLiteral("Sol arka bacak"), QString(), QString()}));

    const ExportSection &monitoring = section(d, QStringLiteral("Anestezi Monitörizasyonu"));
    // Blood pressure has three shapes. With both values it is "120/80 (MAP 93)", with neither a
    // single dash stands before the mean, and with one the other side becomes a dash, as in
    // "120/-". The mean is added only when it was measured. Temperature drops a trailing zero, so
    // 38.0 prints as "38 °C".
    const QList<QStringList> readings = {
        {QStringLiteral("02.03.2026 09:30"), QStringLiteral("88 / 20"), QStringLiteral("98% / 38 mmHg"),
         QStringLiteral("37,8 °C / 120/80 (MAP 93)"), QStringLiteral("-")},
        {QStringLiteral("02.03.2026 09:30"), QStringLiteral("- / 20"), QStringLiteral("- / -"),
         QStringLiteral("38 °C / - (MAP 70)"), QStringLiteral("-")},
        {QStringLiteral("02.03.2026 09:30"), QStringLiteral("- / -"), QStringLiteral("- / -"),
         QStringLiteral("- / 120/-"), QStringLiteral("-")},
    };
    EXPECT_EQ(monitoring.rows, readings);

    const ExportSection &used = section(d, QStringLiteral("Kullanılan İlaç / Malzeme"));
    EXPECT_EQ(veterinarySectionKind(used), VeterinarySectionKind::usedItems);
    EXPECT_EQ(used.rows,
              QList<QStringList>({{QStringLiteral("İlaç"), QStringLiteral("Belirtilmedi"), QStringLiteral("1,25 ml"),
                                   QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")}}));

    const ExportSection &recoveryRows = section(d, QStringLiteral("Postoperatif Recovery / Uyanma Takibi"));
    EXPECT_EQ(recoveryRows.rows,
              QList<QStringList>({{QStringLiteral("02.03.2026 11:00"), QStringLiteral("Yanıtlı"),
                                   QStringLiteral("4/10"), QStringLiteral("37,9 °C / 96 / 24"), QStringLiteral("-")},
                                  {QStringLiteral("02.03.2026 12:00"), QStringLiteral("Uykulu"), QStringLiteral("-"),
                                   QStringLiteral("- / - / -"), QStringLiteral("Uyanık")}}));
}

// The timeline merges all record kinds into one list sorted by time, newest first. Each kind
// brings its own title, detail text and fallbacks, so nearly every record here leaves something
// out.
TEST(VeterinaryDocuments, HealthHistoryEntriesNewestFirstWithTheirFallbacks) {
    DocClinic t;
    ExportDocumentData d = historyOf(t);
    // An empty history has no rows at all, unlike the vital history with its row of dashes.
    EXPECT_TRUE(d.sections[0].rows.isEmpty());
    EXPECT_EQ(d.sections.size(), 1);
    for (const char *label : {"Muayene sayısı", "Aşı sayısı", "Tahlil sayısı", "Görüntüleme sayısı", "Reçete sayısı",
                              "Yatış sayısı", "Operasyon sayısı", "Kilo/Vital sayısı", "Toplam klinik kayıt"})
        EXPECT_EQ(value(d, QString::fromUtf8(label)), QStringLiteral("0")) << label;

    VeterinaryHealthHistoryRecords records;
    // A lambda with a template parameter that cannot be deduced from its arguments, hence the
    // explicit operator()<T> at each call. It returns a shared_ptr, and the variables kept below
    // still point at the records inside the lists.
    auto make = [&]<class T>(const char *id) {
        auto r = std::make_shared<T>(t.record<T>(id));
        return r;
    };
    auto exam = make.operator()<VeterinaryExamination>("e1");
    exam->examinedAt = LocalDateTime(2026, 1, 1, 9, 0);
    exam->complaint = QStringLiteral(" Öksürük ");
    // Without a complaint the title falls back to "Muayene", and the treatment moves into the
    // detail text with its label.
    auto bareExam = make.operator()<VeterinaryExamination>("e2");
    bareExam->examinedAt = LocalDateTime(2026, 1, 2, 9, 0);
    bareExam->treatment = QStringLiteral("Antibiyotik");
    records.of<VeterinaryExamination>() = {exam, bareExam};

    auto vaccine = make.operator()<VeterinaryVaccination>("v1");
    vaccine->vaccineName = QStringLiteral("Kuduz");
    vaccine->appliedAt = LocalDateTime(2026, 1, 3, 9, 0);
    vaccine->lotNumber = QStringLiteral(" L-7 ");
    vaccine->nextDueAt = LocalDateTime(2027, 1, 3, 9, 0);
    records.of<VeterinaryVaccination>() = {vaccine};

    auto lab = make.operator()<VeterinaryLabResult>("l1");
    lab->testName = QStringLiteral("Biyokimya");
    lab->requestedAt = LocalDateTime(2026, 1, 4, 9, 0);
    lab->resultText = QStringLiteral("Normal");  // a text but no time: neither state
    lab->sampleType = QStringLiteral("Serum");
    records.of<VeterinaryLabResult>() = {lab};

    auto imaging = make.operator()<VeterinaryImagingRecord>("i1");
    imaging->studyName = QStringLiteral("Toraks");
    imaging->requestedAt = LocalDateTime(2026, 1, 5, 9, 0);
    imaging->projections = QStringLiteral("VD");
    imaging->attachments.resize(2);
    records.of<VeterinaryImagingRecord>() = {imaging};

    auto rx = make.operator()<VeterinaryPrescription>("p1");
    rx->prescribedAt = LocalDateTime(2026, 1, 6, 9, 0);
    // Six medicines, the second without a name. The title counts all of them, but the detail stops
    // after the first four and keeps the nameless one as an empty slot: "A, , C, D".
    for (const char *name : {"A", "", "C", "D", "E", "F"}) {
        VeterinaryPrescriptionItem item;
        item.medicineName = QString::fromUtf8(name);
        rx->items.push_back(item);
    }
    records.of<VeterinaryPrescription>() = {rx};

    auto stay = make.operator()<VeterinaryHospitalization>("h1");
    stay->admittedAt = LocalDateTime(2026, 1, 7, 9, 0);
    records.of<VeterinaryHospitalization>() = {stay};

    auto surgery = make.operator()<VeterinarySurgeryRecord>("s1");
    surgery->scheduledAt = LocalDateTime(2026, 1, 8, 9, 0);
    // Blanks only, so the general title "Operasyon / Cerrahi" must replace it.
    surgery->operationName = QStringLiteral("  ");
    records.of<VeterinarySurgeryRecord>() = {surgery};

    auto vital = make.operator()<VeterinaryVitalRecord>("vt1");
    vital->recordedAt = LocalDateTime(2026, 1, 9, 9, 0);
    vital->staffId.clear();  // no staff member: the user who typed it stands in
    vital->createdByName = QStringLiteral("Elif");
    // Lies in the previous year. Compared as text, "31.12.2025" would sort above "09.01.2026", so
    // its place in the last row shows that real times are compared.
    auto weighed = make.operator()<VeterinaryVitalRecord>("vt2");
    weighed->recordedAt = LocalDateTime(2025, 12, 31, 9, 0);
    weighed->weightKg = 4.2;
    weighed->temperatureC = 38.46;
    weighed->heartRateBpm = 110;
    weighed->notes = QStringLiteral(" iyi ");
    records.of<VeterinaryVitalRecord>() = {vital, weighed};

    d = veterinaryHealthHistoryDocument(records, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(value(d, QStringLiteral("Muayene sayısı")), QStringLiteral("2"));
    EXPECT_EQ(value(d, QStringLiteral("Kilo/Vital sayısı")), QStringLiteral("2"));
    // Two examinations, two vital records and one each of the six other kinds: 2 + 2 + 6 = 10.
    EXPECT_EQ(value(d, QStringLiteral("Toplam klinik kayıt")), QStringLiteral("10"));
    const ExportSection &timeline = d.sections[0];
    EXPECT_EQ(veterinarySectionKind(timeline), VeterinarySectionKind::healthTimeline);
    const QList<QStringList> expected = {
        {"09.01.2026 09:00", "Kilo/Vital", "Manuel ölçüm", "Vital değeri belirtilmedi.", "Elif"},
        {"08.01.2026 09:00", "Operasyon", "Operasyon / Cerrahi", "Planlı • Yumuşak doku • Genel anestezi", "Dr. Deniz"},
        {"07.01.2026 09:00", "Yatış", "Yatış", "Yatıyor • 0 takip notu", "Dr. Deniz"},
        {"06.01.2026 09:00", "Reçete", "6 ilaçlık reçete", "A, , C, D", "Dr. Deniz"},
        {"05.01.2026 09:00", "Görüntüleme", "Röntgen • Toraks", "Pozisyon: VD • 2 dosya", "Dr. Deniz"},
        {"04.01.2026 09:00", "Tahlil", "Biyokimya", "Serum", "Dr. Deniz"},
        {"03.01.2026 09:00", "Aşı", "Kuduz", "Lot: L-7 • Tekrar: 03.01.2027 09:00", "Dr. Deniz"},
        {"02.01.2026 09:00", "Muayene", "Muayene", "Tedavi: Antibiyotik", "Dr. Deniz"},
        {"01.01.2026 09:00", "Muayene", "Öksürük", "", "Dr. Deniz"},
        {"31.12.2025 09:00", "Kilo/Vital", "Manuel ölçüm", "Kilo 4,20 kg • Ateş 38,5 °C • Nabız 110 /dk • iyi",
         "Dr. Deniz"},
    };
    // Fatal on a mismatch, as the loop indexes both lists by the same number.
    ASSERT_EQ(timeline.rows.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) EXPECT_EQ(timeline.rows[i], expected[i]) << i;

    // A surgery without a performance time stands at its planned time; a lab without result time or text waits.
    lab->resultText.clear();
    lab->sampleType.clear();
    stay->ward = QStringLiteral(" Kedi servisi ");
    stay->cageNumber = QStringLiteral("3");
    stay->dischargedAt = LocalDateTime(2026, 1, 8, 10, 0);
    // The lists hold the same pointers, so the changes to lab and stay are seen without filling
    // records again.
    d = veterinaryHealthHistoryDocument(records, *t.ayse, t.pamuk(), t.store);
    EXPECT_EQ(d.sections[0].rows[5][3], QStringLiteral("Sonuç bekliyor"));
    // Discharge at 10:00 on 08.01 is later than the surgery of 09:00 that day, yet the stay keeps
    // index 2. Its place follows the admission time, and discharge only adds to the detail text.
    // Ward and cage are named only once they are filled in.
    EXPECT_EQ(d.sections[0].rows[2][3],
              QStringLiteral("Taburcu • Kedi servisi • Kafes/Oda: 3 • 0 takip notu • Taburcu: 08.01.2026 10:00"));
}

// The layout is chosen from a section's title, its headers and whether it has rows. The rules
// overlap, so the table also fixes which one wins.
TEST(VeterinarySectionKinds, TitlesAndHeadersChooseTheLayout) {
    using K = VeterinarySectionKind;
    const QStringList used = {QStringLiteral("Tür"),      QStringLiteral("Ad"),         QStringLiteral("Miktar"),
                              QStringLiteral("Uygulama"), QStringLiteral("Lot / Seri"), QStringLiteral("Not")};
    const QStringList check = {QStringLiteral("Kontrol"), QStringLiteral("Durum"), QStringLiteral("Kontrol"),
                               QStringLiteral("Durum")};
    // One cell, even under four or six headers: only the presence of a row matters here, not its
    // width.
    const QList<QStringList> one = {{QStringLiteral("x")}};
    struct Case {
        const char *title;
        QStringList headers;
        QList<QStringList> rows;
        K kind;
    };
    // Approval titles win even without rows, while a used-items table without rows is noRows. Used
    // items and the safety check need both the right title and exact headers, so "Başka" over the
    // checklist headers is a plain record. Field-value needs exactly two headers, and a lone
    // header that no earlier rule claims makes a paragraph. A medication plan must start with
    // "İlaç", but the duration, frequency and dose after it may come in another order.
    const Case cases[] = {
        {"Onay / İmza", {}, {}, K::compactApproval},
        {"  Onay / Imza ", {QStringLiteral("A")}, one, K::compactApproval},
        {"onay / imza", {QStringLiteral("A")}, one, K::paragraph},  // neither approval rule
        {" ONAY ", {}, {}, K::approval},
        {"Onay", {QStringLiteral("Ridudizud Hekim"), QStringLiteral("Kaşe / İmza")}, one, K::approval},
        {"Kullanılan İlaç / Malzeme", used, {}, K::noRows},
        {"Kullanılan İlaç / Malzeme", used, one, K::usedItems},
        {"KULLANILAN İLAÇ / MALZEME", used, one, K::record},  // a capital I does not become "ı"
        {"Kullanılan İlaç / Malzeme", used + QStringList{QStringLiteral("Fazla")}, one, K::record},
        {"Cerrahi Güvenlik Kontrolü", check, one, K::safetyChecklist},
        {"Başka", check, one, K::record},
        {"X", {QStringLiteral("Alan"), QStringLiteral("Değer")}, one, K::fieldValue},
        {"X", {QStringLiteral(" ALAN "), QStringLiteral("Bilgi")}, one, K::fieldValue},
        {"X", {QStringLiteral("Alan"), QStringLiteral("Bilgi"), QStringLiteral("Ek")}, one, K::record},
        {"X", {QStringLiteral("Açıklama")}, one, K::paragraph},
        {"X",
         {QStringLiteral("Tarih"), QStringLiteral("Tür"), QStringLiteral("Başlık"), QStringLiteral("Detay"),
          QStringLiteral("Personel / Hekim")},
         one,
         K::healthTimeline},
        {"X",
         {QStringLiteral("Tarih"), QStringLiteral("Tür"), QStringLiteral("Personel / Hekim"),
          QStringLiteral("Vital bilgiler"), QStringLiteral("Not / Uygulama")},
         one,
         K::record},
        {"X",
         {QStringLiteral("İlaç"), QStringLiteral("Süre"), QStringLiteral("Sıklık"), QStringLiteral("Doz"),
          QStringLiteral("Not")},
         one,
         K::medicationPlan},
        {"X",
         {QStringLiteral("Doz"), QStringLiteral("İlaç"), QStringLiteral("Sıklık"), QStringLiteral("Süre"),
          QStringLiteral("Not")},
         one,
         K::record},
    };
    for (const Case &c : cases)
        EXPECT_EQ(veterinarySectionKind({QString::fromUtf8(c.title), c.headers, c.rows}), c.kind)
            << c.title << " " << c.headers.join(u',').toStdString();
}

// A field counts as long for either of two reasons: its value exceeds 180 characters, or its label
// contains a word for free text, whatever the value.
TEST(VeterinarySectionKinds, LongFieldsByLengthOrByLabel) {
    // Sits exactly on the limit, so 180 characters are still short and the one added below makes
    // it long. The label contains no free-text word, which leaves the length to decide.
    const QString at180(180, u'a');
    EXPECT_FALSE(isLongVeterinaryField(QStringLiteral("Kaydeden"), at180));
    EXPECT_TRUE(isLongVeterinaryField(QStringLiteral("Kaydeden"), at180 + u'a'));
    // The value is short throughout, so only the label can make these long. Case does not matter
    // and the word may stand anywhere in the label, as in "Genel açıklama".
    for (const char *label :
         {"Ek Not", "Not / Uygulama", "Değerlendirme / Yorum", "Genel açıklama", "DETAY", "Talimat"})
        EXPECT_TRUE(isLongVeterinaryField(QString::fromUtf8(label), QStringLiteral("kısa"))) << label;
    // A plain capital I lowers to a dotted i, so "AÇIKLAMA" names no free text.
    for (const char *label : {"Sonuç", "AÇIKLAMA"})
        EXPECT_FALSE(isLongVeterinaryField(QString::fromUtf8(label), QStringLiteral("kısa"))) << label;
}
