// The files of lab results and imaging studies: what a row says and allows, adding with its refusals, saving
// elsewhere, deleting without the cloud, and the preview of each kind of file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QVBoxLayout>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/platform/platform.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_imaging.h"
#include "core/store/app_store_lab_results.h"
#include "kit/line_icons.h"
#include "kit/pdf_pages_view.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_dialogs.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_preview.h"
#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"
#include "picker_test_support.h"
#include "support/test_environment.h"

// Drives the lab and imaging attachment widgets through their own buttons, against an AppStore and
// real files on disk. The fixture creates one lab result and one study and answers the file
// dialogs from queued paths. A test typically fills a record's attachments, places a section on
// the window, presses buttons found by object name, and then reads the snack bar, the record and
// the managed folder. Work started by a press finishes in the event loop, so results are read
// after settling. Comparing the folder with the record's entries exposes copies left behind by a
// refused import. The printer here makes googletest show a QString as quoted text in a failure
// message.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace clinicaltest;
using LabFiles = VeterinaryLabAttachmentService;
using ImagingFiles = VeterinaryImagingAttachmentService;

// Builds a real one-page PDF in memory, because the preview test loads it in the PDF view and
// expects no failure; a bare "%PDF" header would not do there.
QByteArray pdfBytes() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and the writer second, in reverse order of
        // declaration. The PDF is complete only once painting has ended, so reading the buffer
        // inside the block would give a truncated document.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        // Coordinates are in the writer's device units: at QPdfWriter's default 1200 dpi, (200,
        // 400) lies about 4 mm right and 8 mm down from the origin of the paint area, so the text
        // lands near the top left.
        painter.drawText(200, 400, QStringLiteral("Hemogram raporu"));
    }
    return buffer.data();
}

// Encodes a plain 160 x 120 picture as PNG. The format is lossless and a decodable image is
// needed, since the preview test expects picture content rather than a notice.
QByteArray pngBytes() {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor(0x31, 0x5E, 0x8B));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Walks the managed attachments folder with all its subfolders and returns the full paths. The
// iterator gives no fixed order, so the tests compare whole lists only where at most one file is
// expected and use the size otherwise. A folder that does not exist yet gives an empty list, the
// same as one without files.
QStringList managedFiles() {
    QStringList files;
    QDirIterator it(vetfiles::attachmentsFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

// Ayşe's cat Pamuk in the main branch with one lab result and one imaging study; the dialogs are replaced.
struct AttachmentsFixture : ::testing::Test {
    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The environment exists before the store, and the window with its sections goes
    // before the store those sections were given.
    TestEnvironment env;
    AppStore store;
    QWidget window;
    // Owned by the window through its parent, hence the raw pointer; the window has to be declared
    // above it.
    QVBoxLayout *column = new QVBoxLayout(&window);
    std::shared_ptr<Customer> owner;
    std::shared_ptr<VeterinaryLabResult> lab;
    std::shared_ptr<VeterinaryImagingRecord> imaging;
    QStringList picks;  // the paths the open dialog answers, in turn
    // Counts every call of the open dialog, cancelled ones included, so a test can show that no
    // dialog came up at all.
    int openDialogs = 0;
    // Answer of the save dialog; left empty it stands for a cancel.
    std::optional<QString> savePath;
    // File names the sections proposed to the save dialog, recorded even when the answer is a
    // cancel.
    QStringList suggestions;

    // Prepares the store, then the dialogs, then the window. The user gets a name before signing
    // in, because the add test later expects "Dr. Deniz" and the id "owner" on the new attachment.
    // The second branch exists so that a record can be moved out of the selected one.
    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        accesstest::addBranch(store, QStringLiteral("branch-2"))->name = QStringLiteral("Şube");
        auto user = accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                                        AppStore::defaultPermissionsForRole(roles::owner));
        user->name = QStringLiteral("Dr. Deniz");
        accesstest::signIn(store, QStringLiteral("owner"));
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                                 QStringLiteral("Pamuk"), {});
        const CustomerLinkedProfile &pet = owner->linkedProfiles.front();
        LabResultForm labForm{.testName = QStringLiteral("Hemogram"), .requestedAt = LocalDateTime(2026, 3, 6, 10, 0)};
        EXPECT_EQ(addVeterinaryLabResult(store, *owner, pet, labForm), std::nullopt);
        // The add function returns only an optional error, so the new record is taken from the end
        // of the store's list. The pointer is shared with the store: a test that edits
        // lab->attachments edits the stored record itself, without passing the store's checks.
        lab = store.veterinaryLabResults.back();
        ImagingForm imagingForm{.studyName = QStringLiteral("Toraks grafisi"),
                                .requestedAt = LocalDateTime(2026, 3, 6, 11, 0)};
        EXPECT_EQ(addVeterinaryImagingRecord(store, *owner, pet, imagingForm), std::nullopt);
        imaging = store.veterinaryImagingRecords.back();
        // Both replacements capture the fixture, so they must not outlive it; TearDown puts the
        // empty set back. An exhausted list of picks answers like a closed dialog, which lets a
        // test press "add" with nothing queued to simulate a cancel.
        setAttachmentFileDialogsForTesting({.open = [this]() -> std::optional<QString> {
                                                ++openDialogs;
                                                if (picks.isEmpty()) return std::nullopt;
                                                return picks.takeFirst();
                                            },
                                            .save =
                                                [this](const QString &suggested) {
                                                    suggestions << suggested;
                                                    return savePath;
                                                }});
        window.resize(1000, 800);
        // The window has to be really shown, because snack() accepts only labels that are visible
        // on screen.
        window.show();
        settle();
    }
    // Leaves no replaced dialog and no open page to the next test, also when an assertion ended
    // the test body early.
    void TearDown() override {
        setAttachmentFileDialogsForTesting({});
        // Code waiting on a dialog goes on only when events run, and it may bring up or uncover
        // another one. Each round therefore rejects what is visible and then settles; six rounds
        // bound the loop if a dialog refuses to close.
        for (int round = 0; round < 6; ++round) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
            settle(10);
        }
    }

    // Writes a file for the open dialog to answer, in a "picked" folder apart from the managed
    // one, so it does not show up in managedFiles(). The QFile closes on return, which flushes the
    // bytes before a section reads the path.
    QString source(const QString &name, const QByteArray &bytes) const {
        QDir().mkpath(QDir(env.root()).filePath(QStringLiteral("picked")));
        const QString path = QDir(env.root()).filePath(QStringLiteral("picked/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // An entry as another device or an earlier import left it; `onDevice` writes its managed file.
    template <class Files, class Attachment>
    Attachment entry(const QString &id, const QString &name, const QString &mime, bool onDevice, bool synced,
                     const QByteArray &bytes = "inhalt") {
        Attachment a;
        a.id = id;
        a.fileName = name;
        a.mimeType = mime;
        // The size follows the bytes even if no file is written. The default "inhalt" has 6 bytes,
        // which is where the "6 B" in the row details comes from.
        a.sizeBytes = bytes.size();
        // The id is mixed into the hash so that entries with the same default bytes do not count
        // as the same content. The price is that the hash does not match the file on disk; a test
        // that depends on a matching checksum needs its own value.
        a.sha256 = vetfiles::sha256Hex(bytes + id.toUtf8());
        // The id, not the file name, tells the managed files apart: twenty entries all named
        // "a.png" still get twenty different paths.
        a.localRelativePath = QStringLiteral("biz/branch-main/rec/") + id + vetfiles::fileExtension(name);
        a.storageSynced = synced;
        a.addedByName = QStringLiteral("Dr. Deniz");
        a.addedAt = LocalDateTime(2026, 3, 6, 12, 30);
        // The file goes where the service itself resolves the relative path, so the sections find
        // it as they would a real import. The folder is created first, since QFile does not create
        // missing directories.
        if (onDevice) {
            const QString path = Files::resolveManagedFile(a.localRelativePath);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        return a;
    }
    // Builds an entry for the fixture's lab result: the plain fields first, then the object key,
    // which is derived from the entry together with its record. The entry is only returned; the
    // test decides whether to put it in the record.
    VeterinaryLabAttachment labEntry(const QString &id, const QString &name, const QString &mime, bool onDevice,
                                     bool synced, const QByteArray &bytes = "inhalt") {
        return keyed<VeterinaryLabFileCloudSync>(
            entry<LabFiles, VeterinaryLabAttachment>(id, name, mime, onDevice, synced, bytes), *lab);
    }
    // The imaging counterpart, with the key built for the fixture's study. The two kinds have
    // their own service and sync types, so the template arguments have to stay paired.
    VeterinaryImagingAttachment imagingEntry(const QString &id, const QString &name, const QString &mime, bool onDevice,
                                             bool synced, const QByteArray &bytes = "inhalt") {
        return keyed<VeterinaryImagingFileCloudSync>(
            entry<ImagingFiles, VeterinaryImagingAttachment>(id, name, mime, onDevice, synced, bytes), *imaging);
    }
    // A synchronised entry has the key the program gives it in its record.
    template <class Sync, class Attachment, class Record>
    Attachment keyed(Attachment a, const Record &record) const {
        // An entry that was not uploaded keeps its default key. The other fields must be filled
        // before this point, as the key is built from the finished entry.
        if (a.storageSynced)
            a.storageObjectKey = Sync::buildObjectKey(a, store.cloudSyncService().localMeta.businessId, record);
        return a;
    }
    // Adding the section to the layout makes the window its parent and owner, so tests may pass a
    // bare new. The concrete type is returned, which lets callers go on to setCanManage() or
    // busy().
    template <class Section>
    Section *place(Section *section) {
        column->addWidget(section);
        settle();
        return section;
    }
    // Returns the text of the first visible snack bar that sits directly on a top-level window, or
    // an empty string if there is none. An earlier message may still be showing, so an expected
    // empty result needs either no message before it or a clearSnack().
    QString snack() const {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *label = w->findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
                label && label->isVisible())
                return label->text();
        return {};
    }
    // Goes over all top-level windows because a message may belong to a page of its own rather
    // than to the fixture's window.
    void clearSnack() {
        for (QWidget *w : QApplication::topLevelWidgets()) hideSnackBar(w);
    }
};

// Finds a row by the id stored in its property. Hidden rows are passed over, so a row that is no
// longer shown cannot stand in for the current one. The result is null when nothing matches.
QWidget *rowOf(QWidget *section, const QString &id) {
    for (QWidget *row : section->findChildren<QWidget *>(QStringLiteral("attachmentRow")))
        if (row->isVisibleTo(section) && row->property("attachmentId").toString() == id) return row;
    return nullptr;
}

// "-" absent, "off" shown disabled, anything else shown enabled with that text.
QString buttonState(QWidget *row, const char *name) {
    auto *button = part<QPushButton>(row, name);
    if (!button) return QStringLiteral("-");
    return button->isEnabled() ? button->text() : QStringLiteral("off:") + button->text();
}

}  // namespace

// Each case places a fresh section for one entry and compares the status line, the details, the
// three buttons, the badge and the add button. The expected texts depend on three things: whether
// the file is on the device, whether it is synchronised, and whether the user may manage.
TEST_F(AttachmentsFixture, RowsSayWhereTheFileIsAndOfferWhatCanBeDone) {
    struct Case {
        bool imagingKind;
        const char *name;
        const char *mime;
        bool onDevice, synced, manage;
        const char *status, *preview, *saveAs, *remove;
    };
    const std::vector<Case> cases = {
        {false, "rapor.pdf", "application/pdf", true, false, true, "Bu cihazda mevcut • buluta gönderim bekliyor",
         "Önizle", "Farklı kaydet", "Sil"},
        {false, "degerler.csv", "text/csv", true, true, true, "Bu cihazda ve bulutta mevcut", "-", "Farklı kaydet",
         "Sil"},
        // Only in the cloud and no connection: nothing can reach it, and only a manager sees "Sil".
        {false, "eski.pdf", "application/pdf", false, true, false, "Bulutta mevcut • açıldığında indirilecek",
         "off:Önizle", "off:Farklı kaydet", "-"},
        {true, "toraks.dcm", "application/dicom", true, false, true, "Bu cihazda mevcut • buluta gönderim bekliyor",
         "off:Önizleme yok", "Farklı kaydet", "Sil"},
        {true, "usg.png", "image/png", false, false, true, "Bu cihazda dosya bulunamadı", "off:Önizle",
         "off:Farklı kaydet", "Sil"},
    };
    for (const Case &c : cases) {
        // The id is the part of the name before the first dot: "rapor.pdf" becomes "file-rapor".
        const QString id = QStringLiteral("file-") + QString::fromUtf8(c.name).section(u'.', 0, 0);
        QWidget *section = nullptr;
        if (c.imagingKind) {
            imaging->attachments = {
                imagingEntry(id, QString::fromUtf8(c.name), QString::fromUtf8(c.mime), c.onDevice, c.synced)};
            // The two kinds learn differently whether managing is allowed: the imaging section
            // from the record, here through its archived flag set before it is built, the lab
            // section from setCanManage() after it is placed.
            imaging->isArchived = !c.manage;
            section = place(new ImagingAttachmentsSection(store, imaging->id));
        } else {
            lab->attachments = {
                labEntry(id, QString::fromUtf8(c.name), QString::fromUtf8(c.mime), c.onDevice, c.synced)};
            auto *labSection = place(new LabAttachmentsSection(store, lab->id));
            labSection->setCanManage(c.manage);
            section = labSection;
        }
        // The lab section got its right after place() had already settled, so events run once more
        // before the row is looked up.
        settle();
        QWidget *row = rowOf(section, id);
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(part<QLabel>(row, "attachmentStatus")->text(), QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(part<QLabel>(row, "attachmentDetails")->text(), QStringLiteral("6 B • 06.03.2026 12:30 • Dr. Deniz"))
            << c.name;
        EXPECT_EQ(buttonState(row, "attachmentPreview"), QString::fromUtf8(c.preview)) << c.name;
        EXPECT_EQ(buttonState(row, "attachmentSaveAs"), QString::fromUtf8(c.saveAs)) << c.name;
        EXPECT_EQ(buttonState(row, "attachmentDelete"), QString::fromUtf8(c.remove)) << c.name;
        // The kind shows as an icon (a PDF, a table, a heart monitor, a picture), its short name for screen readers.
        auto *badge = part<QLabel>(row, "attachmentBadge");
        const QString extension = QString::fromUtf8(c.name).section(u'.', -1);
        const QIcon expected = extension == QLatin1String("pdf")   ? lineIcon(LineIcon::pdfFile, theme::error)
                               : extension == QLatin1String("csv") ? lineIcon(LineIcon::tableFile, theme::success)
                               : extension == QLatin1String("dcm")
                                   ? appIcon(AppIcon::monitorHeart, theme::agendaControl)
                                   : lineIcon(LineIcon::imageFile, theme::statusConfirmed);
        EXPECT_TRUE(badge->text().isEmpty()) << c.name;
        // Rendered at 24 x 24 with the badge's own pixel ratio; with another ratio the images
        // would differ on a scaled screen although the icon is the same.
        EXPECT_EQ(badge->pixmap().toImage(), expected.pixmap(QSize(24, 24), badge->devicePixelRatioF()).toImage())
            << c.name;
        EXPECT_EQ(badge->accessibleName(),
                  extension == QLatin1String("dcm") ? QStringLiteral("DCM") : extension.toUpper())
            << c.name;
        // The lab section offers no add button without the right; the imaging section shows it disabled.
        const QString add = buttonState(section, "attachmentAdd");
        EXPECT_EQ(add, c.manage ? QStringLiteral("Dosya ekle")
                                : (c.imagingKind ? QStringLiteral("off:Dosya ekle") : QStringLiteral("-")))
            << c.name;
        // Removed before the next case replaces the record's attachments, so no older section is
        // left showing the same record.
        delete section;
    }
    // A file the last synchronisation could not upload says why in place of waiting.
    EXPECT_EQ(attachmentStatusText(true, false, QStringLiteral("Tahlil dosyası boyutu değişmiş: rapor.pdf")),
              QStringLiteral("Tahlil dosyası boyutu değişmiş: rapor.pdf"));
    // Once the file is in both places, an old problem text no longer counts.
    EXPECT_EQ(attachmentStatusText(true, true, QStringLiteral("eski sorun")),
              QStringLiteral("Bu cihazda ve bulutta mevcut"));
}

// Eleven existing entries plus one import reach the limit of 12, so the next accepted type is the
// 13th file and meets the store's refusal.
TEST_F(AttachmentsFixture, LabAddsNewestFirstAndTheThirteenthFileLeavesNoCopy) {
    auto *section = place(new LabAttachmentsSection(store, lab->id));
    section->setCanManage(true);
    for (int i = 0; i < 11; ++i) {
        // These entries have no file on disk. The managed folder therefore holds just what the
        // test imports, and the comparison at the end can name a single path.
        VeterinaryLabAttachment old = labEntry(QStringLiteral("old-%1").arg(i), QStringLiteral("eski.txt"),
                                               QStringLiteral("text/plain"), false, false);
        // Dated 1 to 11 February 2026 (i = 10 gives the 11th), all older than the import, which
        // has to come out on top.
        old.addedAt = LocalDateTime(2026, 2, 1 + i, 9, 0);
        lab->attachments.push_back(old);
    }
    // The dialog closed: nothing happens.
    press(section, "attachmentAdd");
    EXPECT_EQ(snack(), QString());
    EXPECT_FALSE(section->busy());

    // The upper case extension is accepted, and the name is kept as picked in both the message and
    // the entry.
    picks = {source(QStringLiteral("Rapor.PDF"), pdfBytes())};
    press(section, "attachmentAdd");
    EXPECT_EQ(snack(), QStringLiteral("Dosya eklendi: Rapor.PDF"));
    ASSERT_EQ(lab->attachments.size(), 12u);
    // A copy rather than a reference, because the list may be changed by the later attempts while
    // this entry is still needed.
    const VeterinaryLabAttachment added = lab->attachments.back();
    EXPECT_EQ(added.addedByName, QStringLiteral("Dr. Deniz"));
    EXPECT_EQ(added.addedByUserId, std::optional<QString>(QStringLiteral("owner")));
    EXPECT_TRUE(LabFiles::exists(added));
    EXPECT_EQ(part<QLabel>(section, "attachmentsTitle")->text(), QStringLiteral("Tahlil dosyaları (12)"));
    const auto rows = section->findChildren<QWidget *>(QStringLiteral("attachmentRow"));
    ASSERT_FALSE(rows.isEmpty());
    // The record appends the new entry at the end while the section lists the newest first, so the
    // last entry is the first row.
    EXPECT_EQ(rows.front()->property("attachmentId").toString(), added.id);

    // A type the kind does not take is refused with its own text; the 13th file is imported, refused by the
    // store, and its copy deleted again.
    clearSnack();
    picks = {source(QStringLiteral("program.exe"), "MZ")};
    press(section, "attachmentAdd");
    EXPECT_EQ(snack(), QStringLiteral("Desteklenen tahlil dosyaları: PDF, JPG, PNG, WEBP, CSV, XLS, XLSX ve TXT."));
    picks = {source(QStringLiteral("ek.csv"), "a;b\n1;2\n")};
    press(section, "attachmentAdd");
    EXPECT_EQ(snack(), QStringLiteral("Bir tahlil kaydına en fazla 12 dosya eklenebilir."));
    EXPECT_EQ(lab->attachments.size(), 12u);
    EXPECT_EQ(managedFiles(), QStringList{LabFiles::resolveManagedFile(added.localRelativePath)});
    EXPECT_FALSE(section->busy());
}

// The imaging section checks its limit before asking for a file, unlike the lab section, which
// imports first and leaves the refusal to the store.
TEST_F(AttachmentsFixture, ImagingRefusesThe21stFileBeforeAnyDialog) {
    for (int i = 0; i < 20; ++i)
        imaging->attachments.push_back(imagingEntry(QStringLiteral("img-%1").arg(i), QStringLiteral("a.png"),
                                                    QStringLiteral("image/png"), false, false));
    auto *section = place(new ImagingAttachmentsSection(store, imaging->id));
    // A valid picture is queued on purpose: if the dialog did open, the counter would become 1 and
    // the picture could be imported, instead of the press looking like a cancel.
    picks = {source(QStringLiteral("b.png"), pngBytes())};
    press(section, "attachmentAdd");
    EXPECT_EQ(snack(), QStringLiteral("Bir görüntüleme kaydına en fazla 20 dosya eklenebilir."));
    EXPECT_EQ(openDialogs, 0);
    EXPECT_TRUE(managedFiles().isEmpty());
}

// A draft is a record the store does not hold yet. The section gets the object itself instead of
// an id, and adding and deleting change that object directly.
TEST_F(AttachmentsFixture, ADraftTakesTheSameContentOnceAndKeepsOneFile) {
    auto draft = std::make_shared<VeterinaryImagingRecord>();
    draft->id = QStringLiteral("vet-imaging-draft");
    draft->businessId = QStringLiteral("biz");
    draft->branchId = QStringLiteral("branch-main");
    auto *section = place(new ImagingAttachmentsSection(store, draft));
    // Each import its own moment, as on a real clock.
    auto micros = std::make_shared<std::int64_t>(1772874359000000);
    // Each reading returns the current value and then moves on by one microsecond, so no two
    // readings are equal. The lambda holds its own share of the counter, which stays valid after
    // the test body has returned.
    platform::setClockForTesting([micros] { return (*micros)++; });
    const QByteArray picture = pngBytes();
    // One byte array under two names: the repeat has to be recognised by its content, since the
    // file names differ. The first entry and its name stay.
    picks = {source(QStringLiteral("usg.png"), picture), source(QStringLiteral("usg kopya.png"), picture)};
    press(section, "attachmentAdd");
    press(section, "attachmentAdd");
    EXPECT_EQ(snack(), QStringLiteral("Bu dosya görüntüleme kaydına daha önce eklenmiş."));
    ASSERT_EQ(draft->attachments.size(), 1u);
    EXPECT_EQ(draft->attachments.front().fileName, QStringLiteral("usg.png"));
    // One path in the folder means the refused repeat left no second copy behind.
    EXPECT_EQ(managedFiles(),
              QStringList{ImagingFiles::resolveManagedFile(draft->attachments.front().localRelativePath)});
    // The fixture's stored study is the last in the list and stays empty, so nothing of the draft
    // has leaked into the store.
    EXPECT_TRUE(store.veterinaryImagingRecords.back()->attachments.empty());

    // Deleting from the draft never asks the store or the cloud, also for an entry marked synchronised.
    draft->attachments.front().storageSynced = true;
    press(rowOf(section, draft->attachments.front().id), "attachmentDelete");
    // The question comes up for a draft too; after "yes" both the entry and its managed file are
    // gone.
    answer("imagingAttachmentDeleteDialog", "confirmYes");
    EXPECT_TRUE(draft->attachments.empty());
    EXPECT_TRUE(managedFiles().isEmpty());
    EXPECT_EQ(part<QLabel>(section, "attachmentsEmpty")->text(),
              QStringLiteral("Bu görüntüleme kaydına henüz dosya eklenmedi."));
}

// Saves twice, first with no path set, which is a cancel, and then with a path. The section is not
// given the right to manage, so this also shows that saving a copy does not need it.
TEST_F(AttachmentsFixture, SavingElsewhereWritesTheChosenPlaceAndACancelSaysNothing) {
    lab->attachments = {labEntry(QStringLiteral("f1"), QStringLiteral("sonuç: 1?.pdf"),
                                 QStringLiteral("application/pdf"), true, false, "%PDF-1.4 sonuc")};
    auto *section = place(new LabAttachmentsSection(store, lab->id));
    press(rowOf(section, QStringLiteral("f1")), "attachmentSaveAs");
    // The colon and the question mark, which Windows does not allow in file names, become
    // underscores: "sonuç: 1?.pdf" is proposed as "sonuç_ 1_.pdf". The space and the letter "ç"
    // stay.
    EXPECT_EQ(suggestions, QStringList{QStringLiteral("sonuç_ 1_.pdf")});
    EXPECT_EQ(snack(), QString());
    EXPECT_FALSE(section->busy());

    savePath = QDir(env.root()).filePath(QStringLiteral("disari.pdf"));
    press(rowOf(section, QStringLiteral("f1")), "attachmentSaveAs");
    EXPECT_EQ(snack(), QStringLiteral("Dosya kaydedildi: ") + *savePath);
    QFile saved(*savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.4 sonuc"));
    // Saving copies the file; the managed one must still be there.
    EXPECT_TRUE(LabFiles::exists(lab->attachments.front()));
}

TEST_F(AttachmentsFixture, DeletingChecksTheStoreFirstAndAnUnsyncedFileNeverTouchesTheCloud) {
    // No backend at all: a deletion that reached for the cloud would fail and say so.
    ASSERT_FALSE(store.cloudConnected());
    // Both files are on the device, so the folder starts with two. Only l2 is marked synchronised,
    // and this alone makes its deletion depend on the connection.
    lab->attachments = {
        labEntry(QStringLiteral("l1"), QStringLiteral("rapor.pdf"), QStringLiteral("application/pdf"), true, false),
        labEntry(QStringLiteral("l2"), QStringLiteral("eski.pdf"), QStringLiteral("application/pdf"), true, true)};
    auto *labSection = place(new LabAttachmentsSection(store, lab->id));
    labSection->setCanManage(true);
    // "Vazgeç" changes nothing.
    press(rowOf(labSection, QStringLiteral("l1")), "attachmentDelete");
    answer("labAttachmentDeleteDialog", "confirmNo");
    EXPECT_EQ(lab->attachments.size(), 2u);
    press(rowOf(labSection, QStringLiteral("l1")), "attachmentDelete");
    answer("labAttachmentDeleteDialog", "confirmYes");
    // A successful deletion is silent, so an empty snack bar together with one remaining entry and
    // one remaining file is the sign that l1 went through.
    EXPECT_EQ(snack(), QString());
    ASSERT_EQ(lab->attachments.size(), 1u);
    EXPECT_EQ(managedFiles().size(), 1);
    // A synchronised file needs the connection; nothing changes without it.
    press(rowOf(labSection, QStringLiteral("l2")), "attachmentDelete");
    answer("labAttachmentDeleteDialog", "confirmYes");
    EXPECT_EQ(snack(), QStringLiteral("Buluttaki tahlil dosyasını silmek için bulut bağlantısı gerekli."));
    EXPECT_EQ(lab->attachments.size(), 1u);
    EXPECT_EQ(managedFiles().size(), 1);

    // A study of another branch: the store's refusal shows and its file stays.
    imaging->attachments = {
        imagingEntry(QStringLiteral("i1"), QStringLiteral("usg.png"), QStringLiteral("image/png"), true, false)};
    // Moving the record out of the selected branch is enough for a refusal. The file must survive
    // it, which holds only if the store is asked before anything is removed from disk.
    imaging->branchId = QStringLiteral("branch-2");
    auto *imagingSection = place(new ImagingAttachmentsSection(store, imaging->id));
    press(rowOf(imagingSection, QStringLiteral("i1")), "attachmentDelete");
    answer("imagingAttachmentDeleteDialog", "confirmYes");
    EXPECT_EQ(snack(), QStringLiteral("Bu görüntüleme kaydı seçili mağazaya ait değil."));
    EXPECT_EQ(imaging->attachments.size(), 1u);
    EXPECT_TRUE(ImagingFiles::exists(imaging->attachments.front()));
    // After the refusal the section must not be left working on the entry.
    EXPECT_EQ(imagingSection->workingId(), std::nullopt);
}

// Opens a preview for each kind of file and checks the content chosen, the title and the save
// button, then the parts particular to that kind.
TEST_F(AttachmentsFixture, PreviewsShowPdfPicturesAndANoticeForOtherFiles) {
    struct Case {
        bool imagingKind;
        const char *name;
        const char *mime;
        QByteArray bytes;
        AttachmentPreviewPage::Content content;
        const char *notice;
    };
    // The first case pairs a general mime type with an upper case extension, so recognising a PDF
    // must not hang on the mime type or on the letter case. The "DICM" and text cases need no
    // decodable content, as only a notice is shown.
    const std::vector<Case> cases = {
        {false, "Rapor.PDF", "application/octet-stream", pdfBytes(), AttachmentPreviewPage::Content::pdf, ""},
        {true, "usg.png", "image/png", pngBytes(), AttachmentPreviewPage::Content::picture, ""},
        {true, "toraks.dcm", "application/dicom", "DICM", AttachmentPreviewPage::Content::notice,
         "DICOM dosyası kayda eklendi ancak uygulama içi DICOM görüntüleyici henüz yok."},
        {false, "degerler.txt", "text/plain", "Hb 12", AttachmentPreviewPage::Content::notice,
         "Bu dosya türü için uygulama içi önizleme yok."},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        auto task = c.imagingKind
                        ? openVeterinaryImagingAttachmentPreview(
                              &window, store, imagingEntry(QStringLiteral("p"), name, c.mime, true, false, c.bytes))
                        : openVeterinaryLabAttachmentPreview(
                              &window, store, labEntry(QStringLiteral("p"), name, c.mime, true, false, c.bytes));
        // The page is already open when the call returns, so it is fetched before any events run.
        // The cast is unchecked and relies on the preview being the topmost page, which is why
        // each case leaves its page at the end.
        auto *page = static_cast<AttachmentPreviewPage *>(topPage());
        ASSERT_TRUE(page) << c.name;
        // Loading goes on in the event loop; the content is decided only after this wait.
        settle(60);
        EXPECT_FALSE(page->loading()) << c.name;
        EXPECT_EQ(page->title(), name + QStringLiteral(" • Önizleme"));
        EXPECT_EQ(page->content(), c.content) << c.name;
        ASSERT_TRUE(part<QPushButton>(page, "previewSaveAs")) << c.name;
        if (c.content == AttachmentPreviewPage::Content::pdf) {
            auto *pages = part<PdfPagesView>(page, "previewContent");
            ASSERT_TRUE(pages);
            EXPECT_FALSE(pages->failed()) << pages->errorText().toStdString();
        } else if (c.content == AttachmentPreviewPage::Content::picture) {
            auto *picture = part<ZoomablePicture>(page, "previewPicture");
            ASSERT_TRUE(picture);
            // The zoom is clamped to the range 0.5 to 6: asking for 10 gives 6.0 and asking for
            // 0.1 gives 0.5.
            picture->setZoom(10);
            EXPECT_DOUBLE_EQ(picture->zoom(), 6.0);
            picture->setZoom(0.1);
            EXPECT_DOUBLE_EQ(picture->zoom(), 0.5);
        } else {
            EXPECT_EQ(part<QLabel>(page, "previewHeading")->text(), QString::fromUtf8(c.notice));
            EXPECT_EQ(part<QLabel>(page, "previewText")->text(),
                      QStringLiteral("Dosyayı Farklı kaydet ile dışarı alabilirsiniz."));
        }
        page->leave();
        settle();
    }
}

// Covers two ends of loading: a file that cannot be found, whose reason appears on the page, and a
// page closed before its file has been read.
TEST_F(AttachmentsFixture, APreviewOfAMissingFileSaysWhyAndClosingWhileLoadingChangesNothing) {
    auto missing = openVeterinaryLabAttachmentPreview(
        &window, store,
        labEntry(QStringLiteral("m"), QStringLiteral("yok.pdf"), QStringLiteral("application/pdf"), false, false));
    auto *page = static_cast<AttachmentPreviewPage *>(topPage());
    ASSERT_TRUE(page);
    settle(60);
    EXPECT_EQ(page->failure(), std::optional<QString>(QStringLiteral("Tahlil dosyası bu cihazda bulunamadı.")));
    EXPECT_EQ(part<QLabel>(page, "previewHeading")->text(), QStringLiteral("Dosya bu cihazda açılamıyor."));
    EXPECT_EQ(part<QLabel>(page, "previewText")->text(), QStringLiteral("Tahlil dosyası bu cihazda bulunamadı."));
    page->leave();
    settle();

    // The section stays busy while its preview is open and is free again once it closes.
    lab->attachments = {labEntry(QStringLiteral("f"), QStringLiteral("rapor.pdf"), QStringLiteral("application/pdf"),
                                 true, false, pdfBytes())};
    auto *section = place(new LabAttachmentsSection(store, lab->id));
    auto *button = part<QPushButton>(rowOf(section, QStringLiteral("f")), "attachmentPreview");
    // Clicked directly and not followed by a settle, so the page can still be caught in its
    // loading state.
    button->click();
    // Closed at once, before the file is read.
    const auto pages = openClinicalPages();
    ASSERT_FALSE(pages.isEmpty());
    auto *loading = static_cast<AttachmentPreviewPage *>(pages.last());
    EXPECT_TRUE(loading->loading());
    EXPECT_TRUE(section->busy());
    loading->leave();
    // Gives the interrupted load time to end after its page has gone. Only then is it shown that
    // the section is free again, no message appeared and the entry is unchanged.
    settle(60);
    EXPECT_TRUE(openClinicalPages().isEmpty());
    EXPECT_FALSE(section->busy());
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(lab->attachments.size(), 1u);
}

// Pictures of both sections and the three kinds of preview, only when asked for (VORLA_SHOT_DIR names the folder).
TEST_F(AttachmentsFixture, SectionsAndPreviewsAtTwoWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // An unset variable reads as an empty string, so an ordinary run skips here before any file is
    // written.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    pickertest::ThemeScope look;
    // The entries cover a file in both places, one only on the device and one only in the cloud.
    // The long first name shows how a row copes with little width. The previews below pick entries
    // by index, so the order in both lists matters.
    lab->attachments = {
        labEntry(QStringLiteral("a"), QStringLiteral("Hemogram_raporu_2026-03-06_Merkez_Laboratuvarı.pdf"),
                 QStringLiteral("application/pdf"), true, true, pdfBytes()),
        labEntry(QStringLiteral("b"), QStringLiteral("biyokimya.xlsx"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"), true, false),
        labEntry(QStringLiteral("c"), QStringLiteral("eski_sonuc.png"), QStringLiteral("image/png"), false, true)};
    imaging->attachments = {imagingEntry(QStringLiteral("d"), QStringLiteral("toraks_lateral.dcm"),
                                         QStringLiteral("application/dicom"), true, false),
                            imagingEntry(QStringLiteral("e"), QStringLiteral("usg.png"), QStringLiteral("image/png"),
                                         true, true, pngBytes()),
                            imagingEntry(QStringLiteral("f"), QStringLiteral("rapor.pdf"),
                                         QStringLiteral("application/pdf"), false, false)};
    auto *labSection = place(new LabAttachmentsSection(store, lab->id));
    labSection->setCanManage(true);
    place(new ImagingAttachmentsSection(store, imaging->id));
    // Takes up the spare height below the sections, so they are not stretched apart in the 1000
    // pixel high window.
    column->addStretch();
    // Each width gives one picture of the sections and three of previews, twelve files in all.
    for (int width : {800, 1100, 1400}) {
        window.resize(width, 1000);
        settle(80);
        window.grab().save(QStringLiteral("%1/attachment_sections_%2.png").arg(folder).arg(width));
        // The lambdas only describe how to open a preview; each one is called inside the loop, so
        // one page is open at a time. The indices pick the PDF, the PNG and the DICOM entry.
        for (const auto &[name, open] : std::vector<std::pair<const char *, std::function<QCoro::Task<>()>>>{
                 {"pdf", [&] { return openVeterinaryLabAttachmentPreview(&window, store, lab->attachments[0]); }},
                 {"picture",
                  [&] { return openVeterinaryImagingAttachmentPreview(&window, store, imaging->attachments[1]); }},
                 {"notice",
                  [&] { return openVeterinaryImagingAttachmentPreview(&window, store, imaging->attachments[0]); }}}) {
            auto task = open();
            ClinicalPage *page = topPage();
            ASSERT_TRUE(page) << name;
            // A longer wait than in the tests above, so that the content is drawn before the
            // picture is taken.
            settle(150);
            // The two-argument call fills %1 and %2 and the second call fills %3: "pdf" at width
            // 800 becomes attachment_preview_pdf_800.png.
            page->window()->grab().save(QStringLiteral("%1/attachment_preview_%2_%3.png").arg(folder, name).arg(width));
            page->leave();
            settle();
        }
    }
}
