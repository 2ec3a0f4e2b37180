/*
 * Builds PDFs from sample documents and reads them back to check page size, footers, text, fonts
 * and file structure, then tests saving, printing, the preview page and cancelling.
 * generalDocument() and stockDocument() supply the two layouts, build() runs the asynchronous
 * builder to its end, and readPdf() turns the bytes into page texts. TraceCapture collects the
 * trace lines that the service prints, which tell how an operation ended. Fonts, dialogs and the
 * clock are replaced through static hooks; those of ExportService are set before the action and
 * reset in TearDown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "core/platform/platform.h"
#include "core/records/local_date_time.h"
#include "kit/line_icons.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "shared/export_service.h"
#include "shared/pdf_blocks.h"
#include "shared/pdf_preview_page.h"
#include "support/test_environment.h"

namespace {

// Collects the debug output while alive.
class TraceCapture {
public:
    // A message handler is a plain function pointer, so the lambda cannot capture the object and
    // writes to a static list instead. The list is shared by all captures and emptied here, so
    // each one begins without the lines of the one before.
    TraceCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { lines().append(text); });
    }
    // Captures must end in the reverse order of their start, which scopes ensure; otherwise an
    // outdated handler would be put back.
    ~TraceCapture() { qInstallMessageHandler(previous_); }
    static QStringList &lines() {
        static QStringList all;
        return all;
    }
    // Compares only the start of a line, because many traces end in something that varies, such as
    // a size, a time or an error text.
    bool has(const QString &start) const {
        for (const QString &line : lines())
            if (line.startsWith(start)) return true;
        return false;
    }

private:
    QtMessageHandler previous_;
};

// The text of every page of a PDF.
struct PdfText {
    int pages = 0;
    QStringList text;
    QSizeF firstPageSize;
};

// Pass false for withText when only the page count matters, since extracting the text of a long
// file is slow. The text list then stays empty. Bytes that cannot be loaded give no pages and an
// invalid page size.
PdfText readPdf(const QByteArray &bytes, bool withText = true) {
    // QBuffer wants a pointer to an array it may modify, hence the copy. The PDF object is
    // declared after the buffer it reads from, so it is destroyed first.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    PdfText out;
    out.pages = pdf.pageCount();
    for (int i = 0; withText && i < out.pages; ++i) out.text.append(pdf.getAllText(i).text());
    if (out.pages > 0) out.firstPageSize = pdf.pagePointSize(0);
    return out;
}

// Every entry of the cross-reference table points at the start of its object ("<n> 0 obj"), and startxref at the
// table: a reader that repairs broken files would hide a wrong offset.
bool crossReferencesHold(const QByteArray &pdf) {
    // The last occurrence counts, as the end of a PDF is where a reader begins. The word is nine
    // characters long, and the number after it is the byte offset of the table.
    const qsizetype start = pdf.lastIndexOf("startxref");
    if (start < 0) return false;
    const qsizetype table = pdf.mid(start + 9).trimmed().split('\n').first().trimmed().toLongLong();
    if (!pdf.mid(table).startsWith("xref")) return false;
    const QList<QByteArray> lines = pdf.mid(table, start - table).split('\n');
    qsizetype object = 0;
    qsizetype remaining = 0;
    int checked = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith("trailer")) break;
        const QList<QByteArray> parts = line.split(' ');
        // Two numbers open a subsection: the first object and the count. After "0 6" comes the
        // entry of object 0, usually a free one, and then "0000000015 00000 n" belongs to object
        // 1, so "1 0 obj" must stand at byte 15.
        if (remaining == 0 && parts.size() == 2) {
            object = parts[0].toLongLong();
            remaining = parts[1].toLongLong();
            continue;
        }
        // Entries marked "n" are in use and are checked. Free ones are skipped here but still move
        // the object number on below, or the entries after them would be compared with the wrong
        // object.
        if (parts.size() == 3 && parts[2] == "n") {
            const QByteArray head = QByteArray::number(object) + " 0 obj";
            if (!pdf.mid(parts[0].toLongLong(), head.size()).startsWith(head)) return false;
            ++checked;
        }
        ++object;
        --remaining;
    }
    // A table without a single used entry would pass the loop unchecked, so it counts as a
    // failure.
    return checked > 0;
}

QStringList generalRow(int i) {
    return {QStringLiteral("Çağrı Işık %1").arg(i), QStringLiteral("0532 111 22 %1").arg(i % 100),
            QStringLiteral("Not satırı")};
}

// Makes a customer list that flows over portrait pages. It carries two edge cases along: a summary
// entry whose label and value are only spaces, and a second section without rows.
ExportDocumentData generalDocument(int rows) {
    ExportDocumentData d;
    d.title = QStringLiteral("Vorla • Müşteriler");
    d.fileName = QStringLiteral("Vorla_Musteriler");
    d.subtitle = QStringLiteral("Tüm müşteriler");
    d.summary = {{QStringLiteral("Toplam"), QString::number(rows)}, {QStringLiteral(" "), QStringLiteral("  ")}};
    ExportSection section{QStringLiteral("Müşteri listesi"),
                          {QStringLiteral("Ad Soyad"), QStringLiteral("Telefon"), QStringLiteral("Not")},
                          {}};
    for (int i = 1; i <= rows; ++i) section.rows.append(generalRow(i));
    d.sections = {section, ExportSection{QStringLiteral("Boş bölüm"), {QStringLiteral("A")}, {}}};
    return d;
}

// Makes a list of ten columns, which comes out as a landscape table. Each row has exactly ten
// cells; tests add shorter and longer ones themselves.
ExportDocumentData stockDocument(int rows) {
    ExportDocumentData d;
    d.title = QStringLiteral("Vorla • Stok");
    d.fileName = QStringLiteral("Vorla_Stok");
    d.summary = {{QStringLiteral("Ürün"), QString::number(rows)}, {QStringLiteral("Kritik"), QStringLiteral("2")}};
    ExportSection section;
    section.title = QStringLiteral("Ürünler");
    section.headers = {QStringLiteral("Ürün"),   QStringLiteral("Barkod"),  QStringLiteral("Kategori"),
                       QStringLiteral("Mevcut"), QStringLiteral("Minimum"), QStringLiteral("Tedarikçi"),
                       QStringLiteral("Alış"),   QStringLiteral("Satış"),   QStringLiteral("Stok değeri"),
                       QStringLiteral("Durum")};
    for (int i = 1; i <= rows; ++i)
        section.rows.append({QStringLiteral("Mama %1").arg(i), QStringLiteral("8690%1").arg(i), QStringLiteral("Gıda"),
                             QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("Güneş"),
                             QStringLiteral("₺10,00"), QStringLiteral("₺15,00"), QStringLiteral("₺50,00"),
                             QStringLiteral("Normal")});
    d.sections = {section};
    return d;
}

// The builder is a coroutine; runTask() waits for its end and hands over the bytes, or lets its
// exception through to the test.
QByteArray build(const ExportDocumentData &document) { return runTask(ExportService::buildPdfBytes(document)); }

class ExportPdf : public ::testing::Test {
protected:
    // These overrides belong to the service and not to the fixture, and the dialog hooks capture
    // locals of the test that set them. Left in place, they would carry over into the next test.
    void TearDown() override {
        ExportService::setFontCandidatesForTesting({});
        ExportService::setSaveDialogForTesting({});
        ExportService::setPrintDialogForTesting({});
    }
    TestEnvironment env_;
};

}  // namespace

TEST_F(ExportPdf, GeneralListFlowsOverPortraitPagesWithTheFooterOnEach) {
    TraceCapture trace;
    const QByteArray bytes = build(generalDocument(60));
    const PdfText pdf = readPdf(bytes);
    // More than two pages are needed so that the footer checks below also cover a page that is
    // neither first nor last.
    ASSERT_GT(pdf.pages, 2);
    // A4 exactly, not rounded to whole points, on every page of a file whose offsets still hold.
    EXPECT_NEAR(pdf.firstPageSize.width(), 595.28, 0.01);
    EXPECT_NEAR(pdf.firstPageSize.height(), 841.89, 0.01);
    // Searching the raw bytes shows that each page has its own exact box; the reader above
    // reported only the first page's size.
    EXPECT_EQ(bytes.count("/MediaBox [0 0 595.280000 841.890000]"), pdf.pages);
    EXPECT_TRUE(crossReferencesHold(bytes));
    for (int i = 0; i < pdf.pages; ++i) {
        const QString footer = QStringLiteral("Vorla • 07.03.2026 • %1/%2").arg(i + 1).arg(pdf.pages);
        EXPECT_TRUE(pdf.text[i].contains(footer)) << i;
        // The heading blocks come once, at the top of the first page.
        EXPECT_EQ(pdf.text[i].contains(QStringLiteral("Vorla • Müşteriler")), i == 0) << i;
    }
    const QString all = pdf.text.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Özet")));
    EXPECT_TRUE(all.contains(QStringLiteral("Bilgi")));  // the blank label
    EXPECT_TRUE(all.contains(QStringLiteral("Kayıt 1\n")) || all.contains(QStringLiteral("Kayıt 1")));
    EXPECT_TRUE(all.contains(QStringLiteral("Kayıt 60")));
    EXPECT_TRUE(all.contains(QStringLiteral("Çağrı Işık 60")));
    // The second section has no rows, so the document ends with the note for an empty list.
    EXPECT_TRUE(pdf.text.last().contains(QStringLiteral("Kayıt bulunmuyor.")));
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] BUILD_START Vorla_Musteriler")));
    // Size and duration differ from run to run, so the test looks for one line with the right
    // start that also carries a time.
    bool okLine = false;
    for (const QString &line : TraceCapture::lines())
        okLine |= line.startsWith(QStringLiteral("[PDF] BUILD_OK Vorla_Musteriler bytes=")) &&
                  line.contains(QStringLiteral(" ms="));
    EXPECT_TRUE(okLine);
}

TEST_F(ExportPdf, OneRowHasNoRecordBarAndAnEmptyDocumentIsOnePage) {
    ExportDocumentData one = generalDocument(1);
    // Without summary entries the summary heading must disappear too, which is checked below.
    one.summary.clear();
    const PdfText single = readPdf(build(one));
    EXPECT_EQ(single.pages, 1);
    EXPECT_FALSE(single.text[0].contains(QStringLiteral("Kayıt 1")));
    EXPECT_FALSE(single.text[0].contains(QStringLiteral("Özet")));

    // Every kind builds an empty document; the clinical footer has no product word.
    struct Case {
        // The title alone decides orientation and footer here, since the document built from it
        // has nothing else in it.
        QString title;
        bool landscape;
        QString footer;
    };
    const Case cases[] = {
        {QString(), false, QStringLiteral("Vorla • 07.03.2026 • 1/1")},
        {QStringLiteral("Vorla • Stok"), true, QStringLiteral("Vorla • 07.03.2026 • 1/1")},
        {QStringLiteral("Ridudizud Reçete"), false, QStringLiteral("07.03.2026 • 1/1")},
    };
    for (const Case &c : cases) {
        ExportDocumentData empty;
        empty.title = c.title;
        const PdfText pdf = readPdf(build(empty));
        ASSERT_EQ(pdf.pages, 1) << c.title.toStdString();
        EXPECT_EQ(pdf.firstPageSize.width() > pdf.firstPageSize.height(), c.landscape);
        EXPECT_TRUE(pdf.text[0].endsWith(c.footer)) << pdf.text[0].toStdString();
        // The footer with the product word also ends in "07.03.2026 • 1/1", so the check above
        // would accept it for the clinical title. This one makes sure that the word is there or
        // missing as expected.
        EXPECT_EQ(pdf.text[0].contains(QStringLiteral("Vorla • 07")), c.footer.startsWith(QStringLiteral("Vorla")));
    }
}

TEST_F(ExportPdf, TheFooterCountsPagesOnTheBuildDate) {
    // A fixed clock makes the expected date independent of the day on which the test runs.
    platform::setClockForTesting([] { return LocalDateTime(2025, 3, 5, 14, 30).toEpochMicros(); });
    // Find a row count that gives five pages, then look at the third.
    PdfText pdf;
    // Adds four rows at a time and stops at five pages, so the test does not depend on how many
    // rows fit on a page. If five is never hit, the loop ends at 196 rows and the assertion below
    // fails.
    for (int rows = 20; rows < 200 && pdf.pages != 5; rows += 4) pdf = readPdf(build(generalDocument(rows)));
    ASSERT_EQ(pdf.pages, 5);
    const QString page3 = pdf.text[2];
    // Each search starts at the previous hit, so the three checks together prove the order:
    // product word, date, page number.
    const qsizetype product = page3.lastIndexOf(QStringLiteral("Vorla • "));
    const qsizetype date = page3.indexOf(QStringLiteral("05.03.2025"), product);
    const qsizetype number = page3.indexOf(QStringLiteral("3/5"), date);
    EXPECT_GE(product, 0);
    EXPECT_GT(date, product);
    EXPECT_GT(number, date);
}

TEST_F(ExportPdf, StockListIsALandscapeTableThatBreaksBetweenRows) {
    ExportDocumentData document = stockDocument(150);
    // One cell where the table has ten columns; the rest must be filled in.
    document.sections[0].rows.append({QStringLiteral("Kısa satır")});
    QStringList longRow = document.sections[0].rows[0];
    longRow[0] = QStringLiteral("Uzun satır");
    // An eleventh cell in a table of ten columns, which must be left out of the PDF.
    longRow.append(QStringLiteral("FAZLA HÜCRE"));
    document.sections[0].rows.append(longRow);
    const QByteArray bytes = build(document);
    const PdfText pdf = readPdf(bytes);
    ASSERT_GT(pdf.pages, 2);
    EXPECT_NEAR(pdf.firstPageSize.width(), 841.89, 0.01);
    EXPECT_NEAR(pdf.firstPageSize.height(), 595.28, 0.01);
    EXPECT_EQ(bytes.count("/MediaBox [0 0 841.890000 595.280000]"), pdf.pages);
    EXPECT_TRUE(crossReferencesHold(bytes));
    for (int i = 0; i < pdf.pages; ++i) {
        EXPECT_TRUE(pdf.text[i].contains(QStringLiteral("Vorla • 07.03.2026 • %1/%2").arg(i + 1).arg(pdf.pages)));
        // The header row is printed once.
        EXPECT_EQ(pdf.text[i].contains(QStringLiteral("Stok değeri")), i == 0) << i;
    }
    const QString all = pdf.text.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Mama 150")));
    EXPECT_FALSE(all.contains(QStringLiteral("FAZLA HÜCRE")));
    const QString last = pdf.text.last();
    const qsizetype shortRow = last.indexOf(QStringLiteral("Kısa satır"));
    ASSERT_GE(shortRow, 0);
    // Counted from the short row to the end of the page. The long row after it has all its cells
    // and the footer separates with dots, so the dashes belong to the short row: 10 columns less 1
    // cell gives 9.
    EXPECT_EQ(last.mid(shortRow).count(QStringLiteral("—")), 9);  // the nine missing cells
}

TEST_F(ExportPdf, TurkishLettersAreDrawnInAnEmbeddedTrueTypeFont) {
    ExportDocumentData document;
    document.title = QStringLiteral("İğüşöçı ĞÜŞÖÇI");
    document.fileName = QStringLiteral("harfler");
    const QByteArray bytes = build(document);
    EXPECT_TRUE(bytes.contains("/FontFile2"));  // an embedded TrueType program
    EXPECT_TRUE(bytes.contains("DejaVuSans"));
    EXPECT_FALSE(bytes.contains("/Helvetica"));
    // Reading the text back shows that the letters are mapped to the right characters, which an
    // embedded font alone does not prove.
    EXPECT_TRUE(readPdf(bytes).text[0].contains(QStringLiteral("İğüşöçı ĞÜŞÖÇI")));

    // The first candidate that exists wins.
    const QString serif = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
    // The skip comes after the checks above, so those have run even where this font is missing.
    if (!QFile::exists(serif)) GTEST_SKIP() << "DejaVu Serif is not installed";
    // The first path does not exist on a system that has the serif file at the second, so the
    // search has to go on. The last entry of the regular list stands behind it to show that the
    // order decides.
    ExportService::setFontCandidatesForTesting(
        {QStringLiteral("C:\\Windows\\Fonts\\arial.ttf"), serif, ExportService::fontCandidates().last()});
    EXPECT_TRUE(build(document).contains("DejaVuSerif"));
}

TEST_F(ExportPdf, NoFontFileStillBuildsAndAnUnreadableOneFailsWithTheErrorTrace) {
    ExportDocumentData document = generalDocument(2);
    // A path with no file behind it is passed over, and the build goes on even when no candidate
    // is left.
    ExportService::setFontCandidatesForTesting({env_.root() + QStringLiteral("/yok.ttf")});
    EXPECT_EQ(readPdf(build(document)).pages, 1);

    // A folder exists but cannot be read as a font file.
    ExportService::setFontCandidatesForTesting({env_.root()});
    // Started after the successful build, so the check for a missing BUILD_OK sees only the
    // failing one.
    TraceCapture trace;
    EXPECT_THROW(build(document), std::exception);
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] BUILD_ERROR Vorla_Musteriler: ")));
    EXPECT_FALSE(trace.has(QStringLiteral("[PDF] BUILD_OK")));
}

TEST_F(ExportPdf, DefaultFolderSavesNeverReplaceAFile) {
    TraceCapture trace;
    const ExportDocumentData document = stockDocument(1);
    const QString folder = QDir(platform::documentsDirectory()).filePath(QStringLiteral("Vorla/Ciktilar"));
    // The bytes are written as given, so a short word is enough and later tells which save a file
    // came from.
    const QString first = runTask(ExportService::savePdfToDefaultFolder(document, QByteArray("bir")));
    const QString second = runTask(ExportService::savePdfToDefaultFolder(document, QByteArray("iki")));
    EXPECT_EQ(first, QDir(folder).filePath(QStringLiteral("Vorla_Stok.pdf")));
    EXPECT_EQ(second, QDir(folder).filePath(QStringLiteral("Vorla_Stok_2.pdf")));
    QFile firstFile(first);
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly));
    // The first file must still hold its own bytes after the second save under the same name.
    EXPECT_EQ(firstFile.readAll(), QByteArray("bir"));
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] DEFAULT_SAVE_START Vorla_Stok")));
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] DEFAULT_FILE_WRITE_OK ") + second));

    // A name that the existence test sees as free but that is taken when the file is created
    // (another save got there in between; here a link to nowhere) is skipped, never written through.
    const QString target = QDir(env_.root()).filePath(QStringLiteral("elsewhere.pdf"));
    // QFile::exists() follows links and reports false for one whose target is missing, so the name
    // looks free although creating the file there fails. The save must move on from _3 to _4.
    ASSERT_TRUE(QFile::link(target, QDir(folder).filePath(QStringLiteral("Vorla_Stok_3.pdf"))));
    const QString third = runTask(ExportService::savePdfToDefaultFolder(document, QByteArray("üç")));
    EXPECT_EQ(third, QDir(folder).filePath(QStringLiteral("Vorla_Stok_4.pdf")));
    // Opening through the link would have created this file outside the output folder.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ExportPdf, TheSaveDialogWritesTheChosenPathOrNothing) {
    TraceCapture trace;
    const ExportDocumentData document = generalDocument(1);
    QString offeredName, offeredLabel;
    // The hook captures this by reference, so each new value below becomes the user's next answer
    // without setting the hook again.
    std::optional<QString> answer = QDir(env_.root()).filePath(QStringLiteral("secilen"));
    ExportService::setSaveDialogForTesting([&](const QString &name, const QString &label, const QString &) {
        offeredName = name;
        offeredLabel = label;
        return answer;
    });
    EXPECT_EQ(runTask(ExportService::savePdfBytes(document, QByteArray("pdf"))), answer);
    EXPECT_EQ(offeredName, QStringLiteral("Vorla_Musteriler.pdf"));
    EXPECT_EQ(offeredLabel, QStringLiteral("PDF"));
    EXPECT_TRUE(QFile::exists(*answer));  // written as chosen, no extension added
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] FILE_WRITE_OK ") + *answer));

    // An empty answer means the user cancelled: the result is nullopt and no exception is thrown.
    answer.reset();
    EXPECT_EQ(runTask(ExportService::savePdfBytes(document, QByteArray("pdf"))), std::nullopt);
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] SAVE_DIALOG_CANCEL Vorla_Musteriler")));

    // An unwritable choice fails with the error trace.
    answer = QDir(env_.root()).filePath(QStringLiteral("olmayan/klasor/x.pdf"));
    EXPECT_THROW(runTask(ExportService::savePdfBytes(document, QByteArray("pdf"))), std::exception);
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] SAVE_ERROR Vorla_Musteriler: ")));
}

TEST_F(ExportPdf, PrintingNamesTheJobAfterTheTitle) {
    TraceCapture trace;
    QString job;
    QByteArray printed;
    // Takes the place of the system's print dialog and keeps what it is given. Returning normally
    // counts as success; other tests throw here to play a failure.
    ExportService::setPrintDialogForTesting([&](const QString &name, const QByteArray &bytes) {
        job = name;
        printed = bytes;
    });
    runTask(ExportService::printPdfBytes(generalDocument(1), QByteArray("pdf")));
    // The job carries the title a person reads, with its spaces and Turkish letters, while the
    // trace lines use the file name.
    EXPECT_EQ(job, QStringLiteral("Vorla • Müşteriler"));
    EXPECT_EQ(printed, QByteArray("pdf"));
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] PRINT_START Vorla_Musteriler")));
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] PRINT_DIALOG_OK Vorla_Musteriler")));
}

TEST_F(ExportPdf, PreviewPageShowsThePdfZoomsAndSaves) {
    // The 40 rows make more than one page, as checked below through the view's document.
    ExportPdfPreviewPage page(stockDocument(40));
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 10000));
    ASSERT_TRUE(page.pdfBytes().has_value());
    auto *view = page.findChild<QPdfView *>(QStringLiteral("pdfView"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->document(), nullptr);
    EXPECT_GT(view->document()->pageCount(), 1);
    EXPECT_TRUE(view->isVisible());

    auto *zoomIn = page.findChild<QToolButton *>(QStringLiteral("zoomInButton"));
    auto *zoomOut = page.findChild<QToolButton *>(QStringLiteral("zoomOutButton"));
    auto *zoomReset = page.findChild<QToolButton *>(QStringLiteral("zoomResetButton"));
    EXPECT_FALSE(zoomReset->isEnabled());
    EXPECT_EQ(zoomReset->text(), QStringLiteral("100%"));
    // click() does nothing on a disabled button, so surplus clicks cannot go past the limit. The
    // button must be disabled once 200 percent is reached.
    for (int i = 0; i < 5; ++i) zoomIn->click();
    EXPECT_EQ(page.zoomPercent(), 200);
    EXPECT_FALSE(zoomIn->isEnabled());
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.0);
    // Back to 100 percent first, so the three clicks down start there and not at 200.
    zoomReset->click();
    for (int i = 0; i < 3; ++i) zoomOut->click();
    EXPECT_EQ(page.zoomPercent(), 50);
    EXPECT_FALSE(zoomOut->isEnabled());
    EXPECT_TRUE(zoomReset->isEnabled());

    // Two saves in a row give two files.
    auto *save = page.findChild<QPushButton *>(QStringLiteral("saveDefaultButton"));
    save->click();
    // The first save has to end before the second click, so that the second one finds the name
    // taken and chooses _2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.saving(); }, 5000));
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.saving(); }, 5000));
    const QString folder = QDir(platform::documentsDirectory()).filePath(QStringLiteral("Vorla/Ciktilar"));
    const QString second = QDir(folder).filePath(QStringLiteral("Vorla_Stok_2.pdf"));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("Vorla_Stok.pdf"))));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(page.snackText(), QStringLiteral("PDF kaydedildi: ") + second);

    // A cancelled "Farklı kaydet" shows nothing new; a failed print says so.
    ExportService::setSaveDialogForTesting(
        [](const QString &, const QString &, const QString &) { return std::optional<QString>(); });
    page.findChild<QPushButton *>(QStringLiteral("saveAsButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.saving(); }, 5000));
    EXPECT_EQ(page.snackText(), QStringLiteral("PDF kaydedildi: ") + second);
    // The text of the exception must appear in the message, so the user learns the reason.
    ExportService::setPrintDialogForTesting(
        [](const QString &, const QByteArray &) { throw std::runtime_error("yazıcı yok"); });
    page.findChild<QPushButton *>(QStringLiteral("printButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.printing(); }, 5000));
    EXPECT_EQ(page.snackText(), QStringLiteral("Yazdırma başlatılamadı: yazıcı yok"));
}

// The actions show the program's own icons, not whatever the platform's style has, and the snack bar is the
// theme's.
TEST_F(ExportPdf, PreviewActionsCarryTheProgramsIconsAndTheThemesSnackBar) {
    ExportPdfPreviewPage page(generalDocument(2));
    // The page on its own has no application style here, and the snack bar colour checked at the
    // end comes from this sheet.
    page.setStyleSheet(buildAppTheme().styleSheet);
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 10000));
    // Two QIcon objects cannot be compared with each other, so both are drawn at the same size and
    // their pixels compared.
    const auto drawn = [](const QIcon &icon) { return icon.pixmap(18, 18).toImage(); };
    const struct {
        const char *button;
        QIcon icon;
    } cases[] = {
        {"saveDefaultButton", appIcon(AppIcon::pdf, theme::onPrimary)},
        {"saveAsButton", appIcon(AppIcon::saveAs, theme::primary)},
        {"printButton", appIcon(AppIcon::print, theme::primary)},
        {"retryButton", appIcon(AppIcon::refresh, theme::primary)},
        {"zoomInButton", lineIcon(LineIcon::add, theme::primary)},
        {"zoomOutButton", lineIcon(LineIcon::minus, theme::primary)},
    };
    for (const auto &c : cases) {
        // findChild() also finds hidden widgets, so the retry button can be checked although the
        // build succeeded. The common base class covers push buttons and tool buttons alike.
        auto *button = page.findChild<QAbstractButton *>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(drawn(button->icon()), drawn(c.icon)) << c.button;
    }
    ExportService::setPrintDialogForTesting(
        [](const QString &, const QByteArray &) { throw std::runtime_error("yazıcı yok"); });
    // A failing print is used only to bring up the snack bar.
    page.findChild<QPushButton *>(QStringLiteral("printButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.printing(); }, 5000));
    auto *snack = page.findChild<QLabel *>(QStringLiteral("snackBar"));
    ASSERT_TRUE(snack->isVisible());
    // One pixel near the left edge at half height is taken as the background; a larger area would
    // include the letters.
    EXPECT_EQ(snack->grab().toImage().pixelColor(8, snack->height() / 2), theme::snackBackground);
}

TEST_F(ExportPdf, PreviewPageOffersARetryAfterAFailedBuild) {
    ExportService::setFontCandidatesForTesting({env_.root()});  // unreadable: the build fails
    ExportPdfPreviewPage page(generalDocument(3));
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 10000));
    // Loading ends for a failed build too, so the error has to be checked separately.
    ASSERT_TRUE(page.error().has_value());
    auto *error = page.findChild<QLabel *>(QStringLiteral("errorText"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), *page.error());

    // The usual fonts must be back before the retry, which would otherwise fail for the same
    // reason again.
    ExportService::setFontCandidatesForTesting({});
    page.findChild<QPushButton *>(QStringLiteral("retryButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.loading(); }, 10000));
    EXPECT_FALSE(page.error().has_value());
    EXPECT_TRUE(page.findChild<QPdfView *>(QStringLiteral("pdfView"))->isVisible());
}

TEST_F(ExportPdf, OpeningThePreviewCompletesWhenThePageCloses) {
    QWidget window;
    window.show();
    bool closed = false;
    // The coroutine uses the lambda's captures after its first suspension, so the lambda must live
    // as long as it does. It is therefore a named local and not called on the spot.
    auto open = [&]() -> QCoro::Task<> {
        co_await openExportPdfPreview(&window, generalDocument(2));
        closed = true;
    };
    // A QCoro task starts at once and runs to its first suspension, here the wait for the preview
    // to close. The test then turns the event loop itself.
    auto running = open();
    ExportPdfPreviewPage *page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (page = w->findChild<ExportPdfPreviewPage *>())) return true;
            return false;
        },
        3000));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("pageTitle"))->text(),
              QStringLiteral("Vorla • Müşteriler • Önizleme"));
    // The page is open, so the awaiting coroutine must not have gone on yet.
    EXPECT_FALSE(closed);
    page->findChild<QToolButton *>(QStringLiteral("closeAction"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 3000));
}

TEST_F(ExportPdf, ClosingThePreviewWhileItBuildsDropsTheResult) {
    TraceCapture trace;
    auto *page = new ExportPdfPreviewPage(generalDocument(200));
    // The page is already loading when its constructor returns, but the build itself waits for the
    // event loop. Deleting the page before the loop turns means that the build never starts.
    EXPECT_TRUE(page->loading());
    delete page;
    QTest::qWait(100);  // the pending build wakes to no page and stops
    EXPECT_FALSE(trace.has(QStringLiteral("[PDF] BUILD_START")));
}

// The pages are laid out and written on a worker: the counts reach the PDF's pages, the event loop turns while they
// are made, and a cancel there ends the build without a PDF.
TEST_F(ExportPdf, TheBuildRunsBesideTheEventLoopCountsItsPagesAndStopsWhenCancelled) {
    {
        // The inner block ends this capture before the next one starts, so the lines of the
        // complete build cannot disturb the checks on the cancelled one.
        TraceCapture trace;
        auto progress = std::make_shared<PdfBuildProgress>();
        const int pages = readPdf(runTask(ExportService::buildPdfBytes(generalDocument(120), progress)), false).pages;
        EXPECT_GT(pages, 2);
        // After a complete build both counters equal the number of pages in the finished file.
        EXPECT_EQ(progress->pageCount.load(), pages);
        EXPECT_EQ(progress->pagesDone.load(), pages);
        EXPECT_FALSE(trace.has(QStringLiteral("[PDF] BUILD_CANCELLED")));
    }
    TraceCapture trace;
    auto progress = std::make_shared<PdfBuildProgress>();
    int ticksWithPages = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks before the first finished page do not count, and neither do those after the
        // cancel. The counter therefore stops at exactly 3, which is checked below.
        if (progress->cancel.load() || progress->pagesDone.load() == 0) return;
        // Getting here three times proves that the event loop kept turning while pages were being
        // made. The worker sees the flag and gives up with pdf::Cancelled.
        if (++ticksWithPages == 3) progress->cancel.store(true);
    });
    ticker.start();
    // Thousands of pages: the build cannot end between two ticks.
    EXPECT_THROW(runTask(ExportService::buildPdfBytes(generalDocument(20000), progress)), pdf::Cancelled);
    EXPECT_EQ(ticksWithPages, 3);
    EXPECT_TRUE(trace.has(QStringLiteral("[PDF] BUILD_CANCELLED Vorla_Musteriler")));
    EXPECT_FALSE(trace.has(QStringLiteral("[PDF] BUILD_OK")));
    // A cancel has its own trace and must not be reported as an error.
    EXPECT_FALSE(trace.has(QStringLiteral("[PDF] BUILD_ERROR")));
}

// A page closed in the middle of a long build stops its worker, which would otherwise go on for seconds.
TEST_F(ExportPdf, ClosingThePreviewInTheMiddleOfABuildStopsIt) {
    TraceCapture trace;
    auto *page = new ExportPdfPreviewPage(generalDocument(20000));
    page->show();
    auto *progress = page->findChild<QLabel *>(QStringLiteral("buildProgressText"));
    // A text appears once the worker reports progress, so the page is deleted while the build is
    // truly running and not before it starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress->text().isEmpty(); }, 20000));
    delete page;
    // The worker ends some time after the page is gone, so the test waits for its trace instead of
    // expecting it right after the delete.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trace.has(QStringLiteral("[PDF] BUILD_CANCELLED")); }, 20000));
    EXPECT_FALSE(trace.has(QStringLiteral("[PDF] BUILD_OK")));
}

// Prints the time for both layouts and checks no limit, since the duration depends on the machine.
// It fails only if a build throws.
TEST_F(ExportPdf, BuildTimeOfA5000RowList) {
    for (const ExportDocumentData &document : {generalDocument(5000), stockDocument(5000)}) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray bytes = build(document);
        // Taken before the pages are counted, so reading the PDF back is not part of the measured
        // time.
        const qint64 ms = timer.elapsed();
        std::printf("[timing] %s: 5000 rows, %d pages, %lld bytes, %lld ms\n", qPrintable(document.title),
                    readPdf(bytes, false).pages, static_cast<long long>(bytes.size()), static_cast<long long>(ms));
    }
}
