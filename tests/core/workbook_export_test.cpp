/*
 * Checks the workbook export by writing real xlsx output and reading it back independently of the
 * export code. The read-back runs the external unzip program on a file and parses the XML parts
 * into plain rows of text plus the cell types. Most tests build a document, pass it through the
 * fixture's writer and compare the sheet names and rows as single strings. The byte-building tests
 * either save the bytes to a file first, so the same reader can open them, or look only at whether
 * bytes came back. The machine that runs these tests therefore needs unzip on its path.
 */
#include "core/export/workbook_export.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>

namespace {

// A workbook as a spreadsheet program would read it back.
struct SheetContent {
    QString name;
    QList<QStringList> rows;  // rows from 1, each up to its last cell; missing cells are ""
    QStringList cellTypes;    // the t attribute of every cell
};

// Runs unzip with -p, which sends the bytes of one entry to standard output. A timeout or a
// non-zero exit records a test failure without stopping the test, and the empty result then yields
// no elements to the reading loops.
QByteArray zipEntry(const QString &zip, const QString &entry) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) {
        ADD_FAILURE() << "cannot read " << entry.toStdString() << " from " << zip.toStdString();
        return {};
    }
    return unzip.readAllStandardOutput();
}

// "BC12" -> column 54 (0-based), row 11 (0-based).
std::pair<int, int> cellPosition(const QString &ref) {
    // Column letters are digits in base 26 running from A = 1 to Z = 26, with no zero. For "BC12",
    // B gives 2, then C gives 2 * 26 + 3 = 55, and subtracting 1 makes it 54. The rest, "12",
    // becomes row 11.
    int col = 0, i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) col = col * 26 + (ref.at(i++).unicode() - 'A' + 1);
    return {col - 1, ref.mid(i).toInt() - 1};
}

// The text of the <t> elements inside the current element (shared string or inline string).
QString readTexts(QXmlStreamReader &xml) {
    // Copied into a string because the view from name() does not outlive the next read.
    const QString end = xml.name().toString();
    QString text;
    // Goes on to the closing tag of the starting element, so a text split into formatted runs is
    // joined: runs "ab" and "cd" give "abcd". The atEnd() test ends the loop on broken XML.
    while (!(xml.isEndElement() && xml.name() == end) && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"t") text += xml.readElementText();
    }
    return text;
}

// Follows the package's own links: shared strings first, since cells refer to them by number, then
// the relationships that map ids to parts, then the sheets in the order workbook.xml lists them.
std::vector<SheetContent> readWorkbook(const QString &path) {
    QStringList shared;
    // The shared strings part is optional in a workbook. The entries are listed first because
    // asking zipEntry for an absent one would record a failure.
    const QByteArray sharedXml = [&] {
        QProcess list;
        list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
        list.waitForFinished(30000);
        return list.readAllStandardOutput().contains("xl/sharedStrings.xml")
                   ? zipEntry(path, QStringLiteral("xl/sharedStrings.xml"))
                   : QByteArray();
    }();
    // A string's place in the list is the number cells use for it, so an empty <si> must add an
    // entry too, or every later number would be off by one.
    for (QXmlStreamReader xml(sharedXml); !xml.atEnd();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") shared << readTexts(xml);

    QHash<QString, QString> targets;  // relationship id -> part
    for (QXmlStreamReader xml(zipEntry(path, QStringLiteral("xl/_rels/workbook.xml.rels"))); !xml.atEnd();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship")
            targets.insert(xml.attributes().value("Id").toString(), xml.attributes().value("Target").toString());

    std::vector<SheetContent> sheets;
    for (QXmlStreamReader xml(zipEntry(path, QStringLiteral("xl/workbook.xml"))); !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet") continue;
        SheetContent sheet;
        sheet.name = xml.attributes().value("name").toString();
        // Looked up by namespace rather than as "r:id", since the prefix is the writer's choice.
        const QString rid =
            xml.attributes()
                .value(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"), "id")
                .toString();
        // Sorted maps keyed by row and then column, so the largest row is the last key and the
        // gaps can be filled in order below.
        std::map<int, std::map<int, QString>> cells;
        for (QXmlStreamReader cellsXml(zipEntry(path, "xl/" + targets.value(rid))); !cellsXml.atEnd();) {
            if (cellsXml.readNext() != QXmlStreamReader::StartElement || cellsXml.name() != u"c") continue;
            const auto [col, row] = cellPosition(cellsXml.attributes().value("r").toString());
            const QString type = cellsXml.attributes().value("t").toString();
            sheet.cellTypes << type;
            QString value;
            if (type == u"inlineStr") {
                value = readTexts(cellsXml);
            } else {
                // Reads on to </c> and takes just the <v> text. A formula's <f> is passed over,
                // but the cell's type is already recorded for the tests to check.
                while (cellsXml.readNext() != QXmlStreamReader::EndElement || cellsXml.name() != u"c")
                    if (cellsXml.isStartElement() && cellsXml.name() == u"v") value = cellsXml.readElementText();
                // For type "s" the <v> text is an index into the shared strings, not the text
                // itself.
                if (type == u"s") value = shared.value(value.toInt());
            }
            cells[row][col] = value;
        }
        const int rowCount = cells.empty() ? 0 : cells.rbegin()->first + 1;
        for (int r = 0; r < rowCount; ++r) {
            // A row without cells stays an empty list. Cells in columns 0 and 3 give four entries,
            // the middle two empty, so positions in the list match the columns.
            QStringList row;
            if (cells.count(r))
                for (const auto &[col, value] : cells[r]) {
                    while (row.size() < col) row << QString();
                    row << value;
                }
            sheet.rows << row;
        }
        sheets.push_back(sheet);
    }
    return sheets;
}

// Readable forms for the comparisons (gtest prints a QString as its bytes).
std::string sheetNames(const std::vector<SheetContent> &sheets) {
    // One joined string lets a single comparison check the number, order and spelling of the
    // sheets.
    QStringList names;
    for (const auto &s : sheets) names << s.name;
    return names.join(u", ").toStdString();
}
std::string rowsText(const QList<QStringList> &rows) {
    QStringList lines;
    for (const QStringList &row : rows) lines << row.join(u" | ");
    return lines.join(u'\n').toStdString();
}

// Each test gets its own fixture object and so its own temporary folder, which is removed when the
// fixture is destroyed.
class WorkbookExport : public ::testing::Test {
protected:
    std::vector<SheetContent> write(const ExportDocumentData &document) {
        const QString path = dir_.filePath(QStringLiteral("out.xlsx"));
        EXPECT_TRUE(writeWorkbookFile(document, path));
        return readWorkbook(path);
    }
    QTemporaryDir dir_;
};

}  // namespace

// The limit is 31 UTF-16 units. The long Turkish title is cut right after "olan", its 31st
// character. Thirty letters plus the emoji make 32 units, and a cut at 31 would split the pair, so
// the expected name stops at 30.
TEST(WorkbookSheetName, CleansTrimsFallsBackAndCuts) {
    const struct {
        QString title;
        QString expected;
    } cases[] = {
        {"Randevular", "Randevular"},
        {"Satış/İade", "Satış İade"},
        {"a\\b*c?d:e[f]g", "a b c d e f g"},
        {"  / Kasa : ", "Kasa"},
        {"", "Veriler"},
        {" /\\*?:[] ", "Veriler"},
        {"Çok uzun bir bölüm başlığı olan tablo 40", "Çok uzun bir bölüm başlığı olan"},
        {QString(40, u'x'), QString(31, u'x')},
        // Excel refuses a name that begins or ends with an apostrophe.
        {"'Notlar'", "Notlar"},
        {"''", "Veriler"},
        // A cut never leaves half of a surrogate pair.
        {QString(30, u'a') + QString::fromUtf8("🐶"), QString(30, u'a')},
    };
    for (const auto &c : cases) EXPECT_EQ(workbookSheetName(c.title).toStdString(), c.expected.toStdString());
}

TEST_F(WorkbookExport, WritesTheSummarySheetFirstAndOneSheetPerSectionAllAsTexts) {
    ExportDocumentData document{
        "Vorla • Adisyonlar",
        "Vorla_Adisyonlar",
        "07.03.2026 - 07.03.2026",
        {{"Toplam", "1.234,50 ₺"}, {"Adet", "0012"}},
        {{"Adisyonlar", {"No", "Müşteri", "Tutar"}, {{"1", "Ayşe", "=SUM(A1:A2)"}, {"2", "  Ali  "}}},
         {"Ödemeler", {"Tür"}, {{"Nakit", "fazla", "hücre"}}}},
    };
    const auto sheets = write(document);
    ASSERT_EQ(sheetNames(sheets), "Özet, Adisyonlar, Ödemeler");
    EXPECT_EQ(rowsText(sheets[0].rows),
              rowsText(QList<QStringList>{
                  {"Vorla • Adisyonlar", "07.03.2026 - 07.03.2026"}, {}, {"Toplam", "1.234,50 ₺"}, {"Adet", "0012"}}));
    // Texts stay exactly as given: no formulas, numbers or trimming; rows keep their own length.
    EXPECT_EQ(rowsText(sheets[1].rows),
              rowsText(QList<QStringList>{{"No", "Müşteri", "Tutar"}, {"1", "Ayşe", "=SUM(A1:A2)"}, {"2", "  Ali  "}}));
    EXPECT_EQ(rowsText(sheets[2].rows), rowsText(QList<QStringList>{{"Tür"}, {"Nakit", "fazla", "hücre"}}));
    // The text alone cannot show this: a numeric cell holding 1 reads back as "1" as well. Numeric
    // cells have type "n" or no type, so they fail here.
    for (const auto &sheet : sheets)
        for (const QString &type : sheet.cellTypes)
            EXPECT_TRUE(type == u"s" || type == u"inlineStr") << sheet.name.toStdString() << " " << type.toStdString();
}

TEST_F(WorkbookExport, AnEmptyDocumentGivesOnlyTheSummarySheet) {
    const auto sheets = write(ExportDocumentData{"Vorla • Stok", "Vorla_Stok", "", {}, {}});
    ASSERT_EQ(sheetNames(sheets), "Özet");
    // An empty subtitle must leave no cell, and without totals there is no blank row. Either would
    // show up in the joined text as a trailing separator or line break.
    EXPECT_EQ(rowsText(sheets[0].rows), rowsText(QList<QStringList>{{"Vorla • Stok"}}));
}

// Names are compared after cleaning and without regard to case, and the first spelling is kept.
// "Satış/İade", "Satış İade" and "SATIŞ İADE" share one sheet, "[*]" falls back to "Veriler", and
// "Özet" joins the summary sheet.
TEST_F(WorkbookExport, SectionsWhoseNamesCleanAlikeShareOneSheet) {
    ExportDocumentData document{
        "Başlık",
        "f",
        "Alt",
        {{"Kayıt", "3"}},
        {
            {"Satış/İade", {"A", "B"}, {{"1", "2"}}},
            {"Özet", {"Ek"}, {{"özet satırı"}}},
            {"Satış İade", {"C"}, {{"3"}, {}, {"4"}}},
            {"[*]", {"V"}, {}},
            {"SATIŞ İADE", {"D"}, {}},
            // Only the writer's own default sheet goes away; a section of that name keeps its rows.
            {"Sheet1", {"S"}, {{"kalır"}}},
        },
    };
    const auto sheets = write(document);
    ASSERT_EQ(sheetNames(sheets), "Özet, Satış İade, Veriler, Sheet1");
    EXPECT_EQ(rowsText(sheets[0].rows),
              rowsText(QList<QStringList>{{"Başlık", "Alt"}, {}, {"Kayıt", "3"}, {"Ek"}, {"özet satırı"}}));
    // Sections sharing a sheet follow one another with no gap, each with its header row. The empty
    // line between "3" and "4" is the second section's own empty row.
    EXPECT_EQ(rowsText(sheets[1].rows),
              rowsText(QList<QStringList>{{"A", "B"}, {"1", "2"}, {"C"}, {"3"}, {}, {"4"}, {"D"}}));
    EXPECT_EQ(rowsText(sheets[2].rows), rowsText(QList<QStringList>{{"V"}}));
    EXPECT_EQ(rowsText(sheets[3].rows), rowsText(QList<QStringList>{{"S"}, {"kalır"}}));
}

TEST_F(WorkbookExport, BytesAreAWorkbookAndTooLongCellsAreCutToExcelsLimit) {
    ExportDocumentData document{"T", "f", "", {{"Not", QString(40000, u'n')}}, {}};
    const std::optional<QByteArray> bytes = buildWorkbookBytes(document);
    ASSERT_TRUE(bytes.has_value());
    // Zip archives, and so xlsx files, begin with these two letters.
    EXPECT_TRUE(bytes->startsWith("PK"));
    const QString path = dir_.filePath(QStringLiteral("bytes.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    // Closing flushes the data to disk before the separate unzip process opens the file.
    file.close();
    const auto sheets = readWorkbook(path);
    ASSERT_EQ(sheets.size(), 1u);
    // Row 0 holds the title, row 1 is blank and row 2 is the first total, with its value in column
    // 1. value() returns a default when the place is missing, so a short sheet fails the
    // comparison instead of reading out of bounds.
    EXPECT_EQ(sheets[0].rows.value(2).value(1).size(), 32767);
}

TEST_F(WorkbookExport, FailsWhenTheWorkbookCannotBeWritten) {
    // The parent folders do not exist, and the writer is expected to report false rather than
    // create them.
    EXPECT_FALSE(writeWorkbookFile(ExportDocumentData{"T", "f", "", {}, {}},
                                   dir_.filePath(QStringLiteral("missing/folder/out.xlsx"))));
    // A sheet has 16,384 columns; empty texts beyond them write nothing and do no harm.
    QStringList wide(16400);
    EXPECT_TRUE(buildWorkbookBytes(ExportDocumentData{"T", "f", "", {}, {{"S", {}, {wide}}}}).has_value());
    // The text now sits at index 16399, past the last column index 16383. The whole build must
    // fail rather than drop the cell silently.
    wide.back() = QStringLiteral("x");
    EXPECT_FALSE(buildWorkbookBytes(ExportDocumentData{"T", "f", "", {}, {{"S", {}, {wide}}}}).has_value());
}

// Sets no time limit, as the duration depends on the machine: it asserts that the build succeeds
// and prints the time and size.
TEST_F(WorkbookExport, TimesAFiveThousandRowWorkbook) {
    ExportSection section{
        "Adisyonlar", {"No", "Tarih", "Müşteri", "Hayvan", "Hizmet", "Personel", "Tutar", "Durum"}, {}};
    // Row numbers and amounts differ from row to row, while customers repeat after 700 rows and
    // services after 40, giving a mix of unique and repeated texts. Row i = 0 gets "0,50 ₺" and
    // "Açık".
    for (int i = 0; i < 5000; ++i)
        section.rows << QStringList{QString::number(i + 1),
                                    "07.03.2026 09:05",
                                    "Müşteri " + QString::number(i % 700),
                                    "Pamuk",
                                    "Muayene ve aşı " + QString::number(i % 40),
                                    "Dr. Ayşe Yılmaz",
                                    QString::number(i * 3) + ",50 ₺",
                                    i % 3 ? "Kapalı" : "Açık"};
    ExportDocumentData document{"Vorla • Adisyonlar", "f", "", {{"Toplam", "5000"}}, {section}};
    QElapsedTimer timer;
    timer.start();
    const auto bytes = buildWorkbookBytes(document);
    // Taken right after the build, so neither filling the rows nor printing counts towards the
    // time.
    const qint64 ms = timer.elapsed();
    ASSERT_TRUE(bytes.has_value());
    std::printf("[ timing ] 5000-row workbook (8 columns): %lld ms, %lld bytes\n", static_cast<long long>(ms),
                static_cast<long long>(bytes->size()));
}
