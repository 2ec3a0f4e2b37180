#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>

#include "core/vet_clinic_support.h"
#include "shared/export_service.h"
#include "support/clinical_samples.h"

using namespace vettest;

namespace {

struct Pdf {
    QByteArray bytes;
    QStringList pages;  // the text of each page
    QString all() const { return pages.join(u'\n'); }
    // The first page whose text holds the text, or -1.
    int pageOf(const QString &text) const {
        for (int i = 0; i < pages.size(); ++i)
            if (pages[i].contains(text)) return i;
        return -1;
    }
};

Pdf render(const ExportDocumentData &document) {
    Pdf out;
    out.bytes = runTask(ExportService::buildPdfBytes(document));
    QByteArray data = out.bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    for (int i = 0; i < pdf.pageCount(); ++i) out.pages.append(pdf.getAllText(i).text());
    return out;
}

// A clinical document holding only the given sections.
ExportDocumentData clinical(QList<ExportSection> sections, QList<ExportField> summary = {}) {
    ExportDocumentData d;
    d.title = QStringLiteral("Ridudizud Deneme");
    d.fileName = QStringLiteral("deneme");
    d.subtitle = QStringLiteral("Vorla • Alt başlık");
    d.summary = std::move(summary);
    d.sections = std::move(sections);
    return d;
}

struct Clinic : VetClinic {
    std::shared_ptr<StaffMember> nurse = accesstest::addStaff(store, QStringLiteral("staff-nurse"), {kMain});
    Clinic() {
        vet->name = QStringLiteral("Dr. Deniz Yılmaz");
        nurse->name = QStringLiteral("Gülşen Çınar");
        ayse->phone = QStringLiteral("0532 111 22 33");
        ayse->linkedProfiles.front().fields = {{QStringLiteral("species"), QStringLiteral("Kedi")},
                                               {QStringLiteral("breed"), QStringLiteral("Van")},
                                               {QStringLiteral("microchip"), QStringLiteral("900118000123456")}};
    }
    clinicalsamples::Patient patient() const {
        return {store, *ayse, ayse->linkedProfiles.front(), vet->id, nurse->id};
    }
};

}  // namespace

TEST(VeterinaryPdf, NineDocumentsOnExactA4WithTheClinicalFrame) {
    Clinic t;
    const std::vector<ExportDocumentData> documents = clinicalsamples::nineDocuments(t.patient());
    ASSERT_EQ(documents.size(), 9u);
    // Set to a folder to look at the documents (pdftoppm -r 60 <file> <prefix> makes the page images).
    const QString shots = qEnvironmentVariable("VORLA_PDF_SHOTS");
    for (const ExportDocumentData &document : documents) {
        SCOPED_TRACE(document.title.toStdString());
        const Pdf pdf = render(document);
        ASSERT_FALSE(pdf.pages.isEmpty());
        if (!shots.isEmpty()) {
            QFile file(QDir(shots).filePath(document.fileName + QStringLiteral(".pdf")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(pdf.bytes);
        }
        EXPECT_EQ(pdf.bytes.count("/MediaBox [0 0 595.280000 841.890000]"), pdf.pages.size());
        for (int i = 0; i < pdf.pages.size(); ++i) {
            EXPECT_TRUE(pdf.pages[i].contains(QStringLiteral("07.03.2026 • %1/%2").arg(i + 1).arg(pdf.pages.size())))
                << i;
        }
        EXPECT_EQ(pdf.pageOf(document.title), 0);
        EXPECT_EQ(pdf.all().count(document.title), 1);
        EXPECT_EQ(pdf.pageOf(QStringLiteral("Hasta ve Kayıt Bilgileri")), 0);
        // Neither the subtitle nor the footer carries the product word.
        EXPECT_FALSE(pdf.all().contains(QStringLiteral("Vorla • ")));
        for (const ExportSection &section : document.sections)
            if (!section.title.startsWith(QStringLiteral("Onay"))) {
                EXPECT_TRUE(pdf.all().contains(section.title));
            }
        EXPECT_TRUE(pdf.all().contains(QStringLiteral("Ayşe Kaya")));
        EXPECT_TRUE(pdf.all().contains(QStringLiteral("Kedi / Van")));
    }

    // The surgery's used items run over a page: the header row stays on the first, the approval block whole.
    const Pdf surgery = render(documents[7]);
    const int header = surgery.pageOf(QStringLiteral("Ürün / İlaç"));
    ASSERT_GE(header, 0);
    EXPECT_EQ(surgery.all().count(QStringLiteral("Ürün / İlaç")), 1);
    EXPECT_GT(surgery.pageOf(QStringLiteral("Ringer laktat (39)")), header);
    const int sign = surgery.pageOf(QStringLiteral("Operatör Ridudizud Hekim:"));
    EXPECT_EQ(sign, surgery.pages.size() - 1);
    EXPECT_TRUE(surgery.pages[sign].contains(QStringLiteral("Kaşe / İmza:")));
    EXPECT_EQ(surgery.all().count(QStringLiteral("Kontrol notu:")), 1);
    EXPECT_FALSE(surgery.all().contains(QStringLiteral("____")));  // the block draws its own line

    // The health history's 60 entries flow over pages, newest first.
    const Pdf history = render(documents[8]);
    EXPECT_GT(history.pages.size(), 1);
    EXPECT_LT(history.all().indexOf(QStringLiteral("20.02.2026 10:00 • Muayene")),
              history.all().indexOf(QStringLiteral("19.02.2026 10:00 • İç parazit")));
    EXPECT_TRUE(history.all().contains(QStringLiteral("Hekim: Dr. Deniz Yılmaz")));
}

TEST(VeterinaryPdf, ApprovalBlocksUseTheirOwnLabels) {
    const QStringList signature = {QStringLiteral("Ridudizud Hekim"), QStringLiteral("Kaşe / İmza")};
    // An "Onay" section draws its two boxes, whatever its rows; no band.
    Pdf pdf =
        render(clinical({{QStringLiteral("Onay"), signature, {{QStringLiteral("GİZLİ"), QStringLiteral("METİN")}}},
                         {QStringLiteral(" ONAY "), {}, {}}}));
    EXPECT_EQ(pdf.all().count(QStringLiteral("Ridudizud Hekim")), 2);
    EXPECT_EQ(pdf.all().count(QStringLiteral("Kaşe / İmza")), 2);
    EXPECT_FALSE(pdf.all().contains(QStringLiteral("GİZLİ")));
    EXPECT_FALSE(pdf.all().contains(QStringLiteral("ONAY")));
    EXPECT_FALSE(pdf.all().contains(QStringLiteral("Hasta ve Kayıt Bilgileri")));  // no summary, no band

    // The compact block: its band, the first cell of the first row or "Belirtilmedi", the default labels.
    pdf = render(clinical({{QStringLiteral("Onay / İmza"),
                            {QStringLiteral("Operatör Ridudizud Hekim"), QStringLiteral("Kaşe / İmza")},
                            {{QStringLiteral(" Dr. Ece "), QStringLiteral("ÇİZGİ")}, {QStringLiteral("İKİNCİ")}}},
                           {QStringLiteral(" Onay / Imza "), {}, {}}}));
    const QString all = pdf.all();
    EXPECT_TRUE(all.contains(QStringLiteral("Operatör Ridudizud Hekim:")));
    EXPECT_TRUE(all.contains(QStringLiteral("Dr. Ece")));
    EXPECT_FALSE(all.contains(QStringLiteral("ÇİZGİ")));
    EXPECT_FALSE(all.contains(QStringLiteral("İKİNCİ")));
    EXPECT_TRUE(all.contains(QStringLiteral("Onay / Imza")));
    EXPECT_TRUE(all.contains(QStringLiteral("Ridudizud Hekim:")));
    EXPECT_TRUE(all.contains(QStringLiteral("Belirtilmedi")));
    EXPECT_EQ(all.count(QStringLiteral("Kaşe / İmza:")), 2);
}

TEST(VeterinaryPdf, TablesAndEntriesFillTheirPlaceholders) {
    const QStringList used = {QStringLiteral("Tür"),      QStringLiteral("Ad"),         QStringLiteral("Miktar"),
                              QStringLiteral("Uygulama"), QStringLiteral("Lot / Seri"), QStringLiteral("Not")};
    const QString usedTitle = QStringLiteral("Kullanılan İlaç / Malzeme");
    const QString checkTitle = QStringLiteral("Cerrahi Güvenlik Kontrolü");
    const QStringList check = {QStringLiteral("Kontrol"), QStringLiteral("Durum"), QStringLiteral("Kontrol"),
                               QStringLiteral("Durum")};

    // Used items: "-" cells print "—", a missing name the generic one, a "-" kind no second line, extra cells
    // nothing; without rows the band and "Kayıt bulunmuyor." instead of a table.
    Pdf pdf = render(clinical({{usedTitle,
                                used,
                                {{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("2 ml"), QStringLiteral("-"),
                                  QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("FAZLA")},
                                 {QStringLiteral("İmplant"), QStringLiteral("Plak")}}},
                               {usedTitle, used, {}}}));
    QString all = pdf.all();
    EXPECT_EQ(all.count(QStringLiteral("Ürün / İlaç")), 1);
    EXPECT_TRUE(all.contains(QStringLiteral("İlaç / malzeme")));
    EXPECT_TRUE(all.contains(QStringLiteral("Plak")));
    EXPECT_TRUE(all.contains(QStringLiteral("İmplant")));
    EXPECT_FALSE(all.contains(QStringLiteral("FAZLA")));
    EXPECT_EQ(all.count(QStringLiteral("—")), 3 + 4);  // three "-" cells and four missing ones
    EXPECT_EQ(all.count(QStringLiteral("Kayıt bulunmuyor.")), 1);
    EXPECT_EQ(all.count(usedTitle), 2);

    // A checklist with only its note row: the header row and the note; the later note row decides.
    pdf = render(clinical({{checkTitle,
                            check,
                            {{QStringLiteral("Kontrol notu"), QStringLiteral("ilk not")},
                             {QStringLiteral(" KONTROL NOTU "), QStringLiteral(" son not ")}}},
                           {checkTitle, check, {{QStringLiteral("Kontrol notu")}}}}));
    all = pdf.all();
    EXPECT_EQ(all.count(QStringLiteral("Kontrol notu:")), 1);
    EXPECT_TRUE(all.contains(QStringLiteral("son not")));
    EXPECT_FALSE(all.contains(QStringLiteral("ilk not")));
    EXPECT_EQ(all.count(QStringLiteral("Durum")), 4);

    // Record headings join a date with the next cell; other first headers label their cell.
    pdf = render(
        clinical({{QStringLiteral("Kayıtlar"),
                   {QStringLiteral("Tarih"), QStringLiteral("Kaynak"), QStringLiteral("Not")},
                   {{QStringLiteral("01.03.2026 09:30"), QStringLiteral("Manuel ölçüm"), QStringLiteral("Not A")}}},
                  {QStringLiteral("Saatli"),
                   {QStringLiteral("Tarih / Saat"), QStringLiteral("Not")},
                   {{QStringLiteral("02.03.2026 10:00"), QStringLiteral("Not B")}}},
                  {QStringLiteral("Kısa"),
                   {QStringLiteral("Parametre"), QStringLiteral("Sonuç"), QStringLiteral("Ek Not")},
                   {{QStringLiteral("WBC")}}}}));
    all = pdf.all();
    EXPECT_TRUE(all.contains(QStringLiteral("01.03.2026 09:30 • Manuel ölçüm")));
    EXPECT_TRUE(all.contains(QStringLiteral("Tarih / Saat: 02.03.2026 10:00")));
    EXPECT_TRUE(all.contains(QStringLiteral("Parametre: WBC")));
    EXPECT_EQ(all.count(QStringLiteral("—")), 2);  // the missing "Sonuç" tile and "Ek Not" long field

    // Medication entries: a name alone, an empty name, the details by position whatever the headers say.
    pdf = render(clinical({{QStringLiteral("İlaçlar"),
                            {QStringLiteral("İlaç"), QStringLiteral("Süre"), QStringLiteral("Sıklık"),
                             QStringLiteral("Doz"), QStringLiteral("Not")},
                            {{QStringLiteral("Meloksikam")},
                             {QString(), QStringLiteral("5 mg"), QString(), QStringLiteral("3 gün"), QString(),
                              QStringLiteral("Tok karnına")}}}}));
    all = pdf.all();
    EXPECT_TRUE(all.contains(QStringLiteral("Meloksikam")));
    EXPECT_EQ(all.count(QStringLiteral("İlaç")), 2);  // the title and the empty name
    EXPECT_TRUE(all.contains(QStringLiteral("Doz: 5 mg • Süre: 3 gün")));
    EXPECT_TRUE(all.contains(QStringLiteral("Tok karnına")));
}
