/*
 * Drives an export button through real mouse clicks and checks what the user gets to see: menu
 * entries, the saved workbook, the preview, progress and snack bar messages. The fixture's place()
 * puts a button into the shared window, and its builder callback returns the document member, or
 * throws when an error is set, and counts its runs. choose() opens the menu and clicks an entry,
 * after which the tests wait until the button is no longer busy. The save dialog is replaced
 * through a static hook on ExportService, so it must be set before an entry is chosen and cleared
 * after the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "shared/export_menu_button.h"
#include "shared/export_service.h"
#include "shared/pdf_preview_page.h"
#include "support/test_environment.h"

namespace {

// GoogleTest makes a new fixture object for each test, so the window, the counter and the document
// start fresh. Only the static hook and leftover top-level dialogs outlive a test, and the
// destructor deals with both.
class ExportMenu : public ::testing::Test {
protected:
    ~ExportMenu() override {
        // The hook is static and the tests' lambdas capture their own locals by reference, which
        // are gone by now. An empty function takes it out before something could call it.
        ExportService::setSaveDialogForTesting({});
        // A test that stopped halfway may leave a preview dialog open. The members are destroyed
        // after this body, so the dialogs are rejected while the window still exists.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w)) dialog->reject();
    }

    // Places a button in a window of the given width and shows it.
    ExportMenuButton *place(bool allowExcel, bool enabled, int windowWidth = 1000) {
        auto *button = new ExportMenuButton(
            [this] {
                // Counted before the throw, so a failed build counts as a run too.
                ++builds;
                if (builderError) throw AppError(*builderError);
                return document;
            },
            QStringLiteral("Dışa aktar"), allowExcel, enabled, &window);
        // A widget holds one layout at a time. A test that calls place() again must first delete
        // the button and the window's layout.
        auto *layout = new QVBoxLayout(&window);
        // With an alignment the button keeps its own size instead of filling the cell, which the
        // width check of the wide form depends on.
        layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
        window.resize(windowWidth, 600);
        window.show();
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return button;
    }

    static QToolButton *box(ExportMenuButton *button) {
        return button->findChild<QToolButton *>(QStringLiteral("exportMenuBox"));
    }
    static QList<QWidget *> tiles(ExportMenuButton *button) {
        return button->menu()->findChildren<QWidget *>(QStringLiteral("exportMenuTile"));
    }
    // A tile without that label gives an empty string, so a comparison fails instead of a null
    // pointer being followed.
    static QString tileText(QWidget *tile, const char *name) {
        auto *label = tile->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    // Opens the menu with a click and picks the entry with that title.
    void choose(ExportMenuButton *button, const QString &title) {
        // The fatal checks end only this helper; the calling test goes on after a failure here.
        // The menu opens by way of the event loop, hence the wait before its tiles are read.
        QTest::mouseClick(box(button), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->menu()->isVisible(); }, 2000));
        for (QWidget *tile : tiles(button))
            if (tileText(tile, "title") == title) return QTest::mouseClick(tile, Qt::LeftButton);
        FAIL() << "no entry " << title.toStdString();
    }
    // An absent snack bar and a hidden one both read as an empty string, so comparing with ""
    // means that no message is on show.
    QString snackText() {
        auto *snack = window.findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
        return snack && snack->isVisible() ? snack->text() : QString();
    }

    // Declared first and so destroyed last, after the window and the document.
    TestEnvironment env;
    QWidget window;
    int builds = 0;
    // The builder reads this and the document when it runs, so a test can change either one after
    // place().
    std::optional<QString> builderError;
    ExportDocumentData document{
        "Vorla • Adisyonlar", "Vorla Adisyonlar", "", {{"Toplam", "2"}}, {{"Adisyonlar", {"No"}, {{"1"}, {"2"}}}}};
};

}  // namespace

TEST_F(ExportMenu, OffersItsEntriesAndBuildsNothingUntilOneIsChosen) {
    for (const bool allowExcel : {true, false}) {
        ExportMenuButton *button = place(allowExcel, true);
        EXPECT_EQ(box(button)->toolTip(), QStringLiteral("Dışa aktar"));
        QTest::mouseClick(box(button), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->menu()->isVisible(); }, 2000));
        QStringList titles;
        // Joined in the order the menu holds its tiles, so the check covers the order of the
        // entries as well as their titles.
        for (QWidget *tile : tiles(button)) titles << tileText(tile, "title");
        EXPECT_EQ(titles.join(u", ").toStdString(), allowExcel ? "PDF / Yazdır, Excel olarak kaydet" : "PDF / Yazdır");
        EXPECT_EQ(tileText(tiles(button).front(), "subtitle"), QStringLiteral("Önizleme, kaydetme ve yazdırma"));
        button->menu()->hide();
        EXPECT_EQ(builds, 0);
        // The button goes first, then the layout, so that the next round can install both again in
        // the same window.
        delete button;
        delete window.layout();
    }
}

TEST_F(ExportMenu, ADisabledButtonNeitherOpensNorBuildsAndShowsTheDisabledColour) {
    ExportMenuButton *button = place(true, false);
    QTest::mouseClick(box(button), Qt::LeftButton);
    // Nothing signals that a menu did not open, so the event loop gets a short time in which a
    // wrong opening would show.
    QTest::qWait(50);
    EXPECT_FALSE(button->menu()->isVisible());
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(button->findChild<QWidget *>(QStringLiteral("exportProgress"))->isVisible());
    const auto textColour = [](ExportMenuButton *b) {
        auto *label = b->findChild<QLabel *>(QStringLiteral("exportLabel"));
        // A style sheet reaches the palette only when the widget is polished; without this the
        // colour read could be the one from before.
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText);
    };
    // The colour is remembered instead of written down as a constant: enabling must change it and
    // disabling must bring the same one back.
    const QColor disabled = textColour(button);
    button->setExportEnabled(true);
    EXPECT_NE(textColour(button), disabled);
    button->setExportEnabled(false);
    EXPECT_EQ(textColour(button), disabled);
}

TEST_F(ExportMenu, SavesTheWorkbookWhereTheUserChoosesOrNothingWhenCancelled) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "saved");
        const QString path = env.root() + QStringLiteral("/secim.xlsx");
        QStringList asked;
        // Records what the dialog is offered and answers for the user: a path to save, or nullopt
        // for a cancel.
        ExportService::setSaveDialogForTesting([&](const QString &name, const QString &label, const QString &ext) {
            asked = {name, label, ext};
            return cancel ? std::nullopt : std::optional<QString>(path);
        });
        ExportMenuButton *button = place(true, true);
        choose(button, QStringLiteral("Excel olarak kaydet"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button->busy(); }, 5000));
        EXPECT_EQ(builds, 1);
        EXPECT_EQ(asked.join(u", ").toStdString(), "Vorla_Adisyonlar.xlsx, XLSX, xlsx");
        if (cancel) {
            EXPECT_EQ(snackText().toStdString(), "");
        } else {
            EXPECT_EQ(snackText(), QStringLiteral("Excel kaydedildi: ") + path) << snackText().toStdString();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // An xlsx workbook is a ZIP archive, and those begin with the letters PK.
            EXPECT_TRUE(file.read(2) == "PK");
        }
        delete button;
        delete window.layout();
        // Otherwise the next round would find the old message. In the cancelled round there may be
        // no label, and deleting a null pointer does nothing.
        delete window.findChild<QLabel *>(QStringLiteral("snackBar"));
        builds = 0;
        QFile::remove(path);
    }
}

TEST_F(ExportMenu, FailuresShowTheErrorAndLeaveTheButtonUsable) {
    int dialogs = 0;
    // The generic parameters accept whatever the hook is called with, since only the number of
    // calls matters here.
    ExportService::setSaveDialogForTesting([&](auto &&...) {
        ++dialogs;
        return std::optional<QString>();
    });
    ExportMenuButton *button = place(true, true);
    builderError = QStringLiteral("Kayıt okunamadı.");
    choose(button, QStringLiteral("Excel olarak kaydet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->busy(); }, 5000));
    EXPECT_EQ(snackText().toStdString(), "Dışa aktarma başlatılamadı: Kayıt okunamadı.");

    // A workbook the writer cannot build (a row wider than a sheet) never opens the dialog.
    builderError.reset();
    // A sheet has 16384 columns at most, so 16385 cells are one too many. The text in the last
    // cell makes sure the excess column is not blank.
    QStringList tooWide(16385);
    tooWide.back() = QStringLiteral("x");
    document.sections = {{"Geniş", {"A"}, {tooWide}}};
    choose(button, QStringLiteral("Excel olarak kaydet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->busy(); }, 5000));
    EXPECT_EQ(snackText().toStdString(), "Dışa aktarma başlatılamadı: Excel dosyası oluşturulamadı.");
    // Both failures come before a path is asked for, so the user never picks a file that cannot be
    // written.
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(builds, 2);  // the builder runs anew for every action
}

TEST_F(ExportMenu, StaysBusyWhileThePreviewIsOpen) {
    ExportMenuButton *button = place(true, true);
    auto *progress = button->findChild<QWidget *>(QStringLiteral("exportProgress"));
    EXPECT_FALSE(progress->isVisible());
    choose(button, QStringLiteral("PDF / Yazdır"));
    ExportPdfPreviewPage *page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The assignment inside the condition leaves the found page in the outer variable for
            // the checks below.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (page = w->findChild<ExportPdfPreviewPage *>())) return true;
            return false;
        },
        5000));
    EXPECT_EQ(page->document().title, QStringLiteral("Vorla • Adisyonlar"));
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(button->busy());
    EXPECT_TRUE(progress->isVisible());
    // A direct call bypasses the click, and the busy button must still refuse to open its menu.
    button->openMenu();
    EXPECT_FALSE(button->menu()->isVisible());

    // The signal stands in for the user closing the page; the button is released only once the
    // preview has ended.
    Q_EMIT page->closeRequested();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->busy(); }, 5000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(snackText().toStdString(), "");
}

// A long PDF shows its pages as they are made, and "İptal" ends it: the preview closes, nothing is written and the
// page says so.
TEST_F(ExportMenu, ALongPdfShowsItsProgressAndCanBeCancelled) {
    int saves = 0;
    ExportService::setSaveDialogForTesting([&](auto &&...) {
        ++saves;
        return std::optional<QString>();
    });
    // The 20000 rows keep the build going long enough for its progress to be seen and cancelled.
    document.sections.front().rows.clear();
    for (int i = 1; i <= 20000; ++i) document.sections.front().rows.append({QString::number(i)});
    ExportMenuButton *button = place(true, true);
    choose(button, QStringLiteral("PDF / Yazdır"));
    ExportPdfPreviewPage *page = nullptr;
    QLabel *progress = nullptr;
    // Shown while the build runs: the window's thread is free meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (page = w->findChild<ExportPdfPreviewPage *>())) break;
            progress = page ? page->findChild<QLabel *>(QStringLiteral("buildProgressText")) : nullptr;
            return progress && progress->isVisible() && !progress->text().isEmpty();
        },
        20000));
    EXPECT_TRUE(page->loading());
    EXPECT_TRUE(progress->text().contains(QStringLiteral(" sayfa "))) << progress->text().toStdString();
    auto *cancel = page->findChild<QPushButton *>(QStringLiteral("cancelBuildButton"));
    ASSERT_TRUE(cancel && cancel->isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("İptal"));
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->busy(); }, 20000));
    EXPECT_EQ(snackText().toStdString(), "PDF oluşturma iptal edildi; dosya yazılmadı.");
    // Neither way of writing was used: the dialog was not asked, and the default output folder was
    // not even created.
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(QDir(platform::documentsDirectory()).exists(QStringLiteral("Vorla/Ciktilar")));
}

TEST_F(ExportMenu, ShowsTheWideFormFrom760Pixels) {
    ExportMenuButton *button = place(true, true);
    auto *text = button->findChild<QLabel *>(QStringLiteral("exportLabel"));
    EXPECT_EQ(text->text(), QStringLiteral("Dışa aktar"));
    // 759 and 760 lie on both sides of the limit, and 400 comes after 760 to show that the button
    // also returns to its narrow form.
    for (const auto &[width, wide] : {std::pair{759, false}, std::pair{760, true}, std::pair{400, false}}) {
        window.resize(width, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == width; }, 2000));
        EXPECT_EQ(button->wideForm(), wide) << width;
        EXPECT_EQ(text->isVisible(), wide) << width;
        EXPECT_EQ(box(button)->width() > 40, wide) << width;
    }
}
