/*
 * Checks the helpers that prepare an exported document: the layout picked from its title, the
 * cleaning and splitting of text for a PDF, and the naming of the output file. The text helpers
 * work in sequence, with sanitizing first so that splitting meets a single kind of line break. On
 * the file side, one helper turns a title into a usable name and another finds a path that is not
 * taken yet. The cases are mostly tables of input and expected result.
 */
#include "core/export/export_document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/export/export_text.h"
#include "support/test_environment.h"

// The stock layout needs the whole title to match, apart from letter case and outer whitespace:
// "Vorla • Stok hareketleri" already falls back to General. A clinical word is found inside a
// longer title and is decided before stock.
TEST(ExportDocument, TheTitleChoosesTheLayout) {
    struct Case {
        QString title;
        ExportPdfLayout layout;
    };
    const Case cases[] = {
        {QString(kVeterinaryTitleMarker) + QStringLiteral(" Reçete"), ExportPdfLayout::Veterinary},
        {QStringLiteral("RİDUDİZUD MUAYENE RAPORU"), ExportPdfLayout::Veterinary},  // dotted capital İ lowers to i
        {QStringLiteral("Eski Dizaroviv belgesi"), ExportPdfLayout::Veterinary},
        {QStringLiteral("Vorla • Stok Ridudizud"), ExportPdfLayout::Veterinary},  // the clinical word wins
        {QStringLiteral("  VORLA • STOK \t"), ExportPdfLayout::Stock},
        {QStringLiteral("Vorla • Stok"), ExportPdfLayout::Stock},
        {QStringLiteral("Vorla • Stok hareketleri"), ExportPdfLayout::General},
        {QStringLiteral("Vorla • Müşteriler"), ExportPdfLayout::General},
        {QString(), ExportPdfLayout::General},
        // Turkish-locale lower-casing would turn this I into ı and miss the word; the simple mapping does not.
        {QStringLiteral("RIDUDIZUD"), ExportPdfLayout::Veterinary},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(exportPdfLayoutForTitle(c.title), c.layout) << c.title.toStdString();
        // The yes/no helper must agree with the layout for each title, or two callers could treat
        // one document differently.
        EXPECT_EQ(isVeterinaryExportTitle(c.title), c.layout == ExportPdfLayout::Veterinary);
    }
}

TEST(ExportDocument, SanitizingUnifiesLineBreaksAndBlanksControlCharacters) {
    // The pair \r\n becomes one break and not two, and a tab is kept.
    EXPECT_EQ(exporttext::sanitizePdfText(QStringLiteral("a\r\nb\rc\td\ne")), QStringLiteral("a\nb\nc\td\ne"));
    QString controls;
    // The codes sit around tab, line feed and carriage return (0x09, 0x0A, 0x0D), which are left
    // out because they are not blanked.
    for (char16_t c : {0x00, 0x08, 0x0B, 0x0C, 0x0E, 0x1F}) controls += QChar(c);
    // Six control characters give six spaces: each is replaced, not removed, so the length stays
    // the same.
    EXPECT_EQ(exporttext::sanitizePdfText(controls + QStringLiteral("x")), QStringLiteral("      x"));
}

TEST(ExportDocument, SplittingCutsAtLineBreaksWordsAndTheLimit) {
    struct Case {
        QString text;
        int max;
        QStringList lines;
    };
    // Words are packed until the limit, which counts as fitting: "bir iki" is exactly 7. A word
    // longer than the limit starts on a new line and is cut hard, and its tail can share a line
    // with the next word: with 4, "abcdefghij" gives "abcd", "efgh", and "ij" joined by "c". Blank
    // text still yields one line, the dash, and an empty line in the middle becomes a single
    // space.
    const Case cases[] = {
        {QStringLiteral("   "), 10, {QStringLiteral("—")}},
        {QString(), 10, {QStringLiteral("—")}},
        {QStringLiteral("bir iki üç dört"), 7, {QStringLiteral("bir iki"), QStringLiteral("üç dört")}},
        {QStringLiteral("a\n\nb"), 10, {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}},
        {QStringLiteral("ab abcdefghij c"),
         4,
         {QStringLiteral("ab"), QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij c")}},
        {QStringLiteral("çok   boşluklu\tmetin"), 40, {QStringLiteral("çok boşluklu metin")}},
    };
    for (const Case &c : cases) EXPECT_EQ(exporttext::splitPdfText(c.text, c.max), c.lines) << c.text.toStdString();

    // Carriage returns are unified before splitting.
    EXPECT_EQ(exporttext::splitPdfText(exporttext::sanitizePdfText(QStringLiteral("a\r\nb\rc")), 10),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    const QStringList long300 = exporttext::splitPdfText(QString(300, u'x'), 140);
    // Stops here on a wrong count, because the lines below index three elements.
    ASSERT_EQ(long300.size(), 3);
    EXPECT_EQ(long300[0].size(), 140);
    EXPECT_EQ(long300[1].size(), 140);
    EXPECT_EQ(long300[2].size(), 20);
}

TEST(ExportDocument, SafeFileNames) {
    struct Case {
        QString name;
        QString safe;
    };
    // A run of spaces and forbidden characters shrinks to one underscore, so " : " in "Rapor :
    // 2026" gives "Rapor_2026". Underscores at the ends are dropped, and if nothing remains the
    // fixed fallback name is used. Turkish letters, dots and hyphens stay.
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("Vorla_Cikti")},
        {QStringLiteral("___"), QStringLiteral("Vorla_Cikti")},
        {QString(), QStringLiteral("Vorla_Cikti")},
        {QStringLiteral("Rapor : 2026 / Mart"), QStringLiteral("Rapor_2026_Mart")},
        {QStringLiteral("/Kasa hareketleri?"), QStringLiteral("Kasa_hareketleri")},
        {QStringLiteral("Çağrı Işık.v2-son"), QStringLiteral("Çağrı_Işık.v2-son")},
        {QStringLiteral("a\\b*c\"d<e>f|g"), QStringLiteral("a_b_c_d_e_f_g")},
        {QStringLiteral("__a__"), QStringLiteral("a")},
    };
    for (const Case &c : cases) EXPECT_EQ(exporttext::safeFileName(c.name), c.safe) << c.name.toStdString();
}

TEST(ExportDocument, NextAvailablePathNumbersTakenNames) {
    TestEnvironment env;
    const QString folder = env.root();
    // While the folder holds no such file, the name comes back without a number.
    EXPECT_EQ(exporttext::nextAvailablePath(folder, QStringLiteral("Vorla_Stok.pdf")),
              QDir(folder).filePath(QStringLiteral("Vorla_Stok.pdf")));
    // Opening for writing is enough to create the empty files that occupy the names.
    for (const char *name : {"Vorla_Stok.pdf", "Vorla_Stok_2.pdf"}) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Numbering starts at 2 and goes before the extension; with the plain name and _2 taken, _3 is
    // the first free one.
    EXPECT_EQ(exporttext::nextAvailablePath(folder, QStringLiteral("Vorla_Stok.pdf")),
              QDir(folder).filePath(QStringLiteral("Vorla_Stok_3.pdf")));
    // No extension: the number goes at the end.
    QFile plain(QDir(folder).filePath(QStringLiteral("notlar")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_EQ(exporttext::nextAvailablePath(folder, QStringLiteral("notlar")),
              QDir(folder).filePath(QStringLiteral("notlar_2")));

    // Every numbered name up to 9999 taken: the millisecond time stamp of the clock.
    const QString stamped =
        exporttext::nextAvailablePath(folder, QStringLiteral("a.b.pdf"), [](const QString &) { return true; });
    // The callback replaces the check on disk and calls each name taken. Just the last suffix
    // counts as the extension, so "a.b" keeps its dot. The clock counts in microseconds, hence the
    // division by 1000.
    EXPECT_EQ(stamped, QDir(folder).filePath(QStringLiteral("a.b_") + QString::number(kFixedNowMicros / 1000) +
                                             QStringLiteral(".pdf")));
}
