/*
 * Opens the save dialog with Qt's Turkish texts installed and reads its file list while it is on
 * screen. A temporary folder with one subfolder and two files of known length gives the expected
 * sizes and kinds. The checks run in the callback given to answerAfter, and what the dialog
 * returned is examined once that call is over.
 */
#include "kit/file_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include "app/picker_test_support.h"

namespace {

// ASSERT_TRUE returns from this helper only: a failed open marks the test as failed, but the
// caller carries on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(FileDialogs, TheFileListGivesSizesKindsAndDatesInTurkishWhateverTheSystemsLocale) {
    // As the program starts: Qt's own Turkish texts loaded; the system's locale is left as the tests run it ("C").
    QTranslator qtTexts;
    ASSERT_TRUE(qtTexts.load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        << "Qt's Turkish texts are missing (qt6-translations-l10n)";
    QApplication::installTranslator(&qtTexts);
    pickertest::ThemeScope theme;

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Belgeler")));
    writeFile(dir.filePath(QStringLiteral("rapor.pdf")), "12345");
    writeFile(dir.filePath(QStringLiteral("notlar")), QByteArray(2048, 'x'));
    QWidget owner;
    owner.resize(1000, 700);
    owner.show();

    QString suggested = dir.filePath(QStringLiteral("yeni.pdf"));
    const auto chosen = pickertest::answerAfter(kit::chooseSaveFile(&owner, std::move(suggested)), [&] {
        auto *dialog = qobject_cast<QFileDialog *>(pickertest::openDialog(QStringLiteral("fileDialog")));
        ASSERT_NE(dialog, nullptr);
        QAbstractItemModel *list = dialog->proxyModel();
        ASSERT_NE(list, nullptr);
        auto *files = qobject_cast<QFileSystemModel *>(dialog->proxyModel()->sourceModel());
        ASSERT_NE(files, nullptr);
        // Finds the row by path in the source model, then maps it through the proxy, so the text
        // compared is the one the dialog's list displays.
        const auto text = [&](const char *name, int column) {
            const QModelIndex source = files->index(dir.filePath(QString::fromUtf8(name)), column);
            return dialog->proxyModel()->mapFromSource(source).data().toString();
        };
        // QFileSystemModel gathers file details in the background, so the size is polled for up to
        // 5 s before the other cells are read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return text("notlar", 1) == QStringLiteral("2,0 kB"); }, 5000))
            << text("notlar", 1).toStdString();
        EXPECT_EQ(text("rapor.pdf", 1), QStringLiteral("5 bayt"));
        EXPECT_EQ(text("rapor.pdf", 2), QStringLiteral("PDF dosyası"));
        EXPECT_EQ(text("notlar", 2), QStringLiteral("Dosya"));
        EXPECT_EQ(text("Belgeler", 1), QString());
        EXPECT_EQ(text("Belgeler", 2), QStringLiteral("Klasör"));
        const QDateTime modified = QFileInfo(dir.filePath(QStringLiteral("rapor.pdf"))).lastModified();
        // Built from the file's own timestamp with an explicit Turkish locale, so neither the time
        // of the run nor the default locale matters.
        EXPECT_EQ(text("rapor.pdf", 3), QLocale(QLocale::Turkish).toString(modified, QLocale::ShortFormat));
        EXPECT_EQ(list->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Değiştirilme Tarihi"));
        // The dialog's own words come from Qt's Turkish texts.
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("&Kaydet"));
        EXPECT_EQ(dialog->labelText(QFileDialog::Reject), QStringLiteral("İptal"));
        pickertest::saveShot(*dialog, QStringLiteral("file_dialog_turkish"));
    });
    // The callback accepts no file, so no path is expected back.
    EXPECT_FALSE(chosen.has_value());
    QApplication::removeTranslator(&qtTexts);
}
