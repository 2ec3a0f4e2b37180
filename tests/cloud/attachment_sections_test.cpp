// Lab and imaging files through their sections against the local backend: attached with the dialogs replaced,
// previewed, saved elsewhere, opened on a second device, and deleted everywhere; a refused or failed deletion
// leaves the entry, the file and the stored object.

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/clinical_page_test_support.h"
#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "kit/pdf_pages_view.h"
#include "lab_files_support.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_dialogs.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_preview.h"
#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"
#include "tcp_proxy.h"

namespace {

using namespace clinicaltest;

// Draws a real one-page document, because the preview test checks that the PDF view did not fail
// on it.
QByteArray pdfBytes() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer, which completes the PDF in the
        // buffer; reading the buffer before that would give a truncated document.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(200, 400, QStringLiteral("Sonuç raporu"));
    }
    return buffer.data();
}

QByteArray pngBytes() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(0x2A, 0x6B, 0x62));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// What differs between the kinds in this flow.
template <class Kind>
struct KindFlow;

// The lab section has to be told that the user may manage files and reports its work through
// busy(). The three texts at the end are what travel() looks for: a dialog name, a whole message
// and the start of a message.
template <>
struct KindFlow<vetfiles::LabKind> {
    using Section = LabAttachmentsSection;
    using Record = VeterinaryLabResult;
    static auto &list(AppStore &store) { return store.veterinaryLabResults; }
    static Section *section(AppStore &store, const QString &id) {
        auto *section = new Section(store, id);
        section->setCanManage(true);
        return section;
    }
    static bool busy(const Section &section) { return section.busy(); }
    static constexpr const char *deleteDialog = "labAttachmentDeleteDialog";
    static constexpr const char *otherBranch = "Bu tahlil kaydı seçili mağazaya ait değil.";
    static constexpr const char *deleteFailed = "Tahlil dosyası silinemedi: ";
};

// This section needs no call for the right to manage, and it counts as busy while workingId()
// holds a value.
template <>
struct KindFlow<vetfiles::ImagingKind> {
    using Section = ImagingAttachmentsSection;
    using Record = VeterinaryImagingRecord;
    static auto &list(AppStore &store) { return store.veterinaryImagingRecords; }
    static Section *section(AppStore &store, const QString &id) { return new Section(store, id); }
    static bool busy(const Section &section) { return section.workingId().has_value(); }
    static constexpr const char *deleteDialog = "imagingAttachmentDeleteDialog";
    static constexpr const char *otherBranch = "Bu görüntüleme kaydı seçili mağazaya ait değil.";
    // A prefix, compared with startsWith(), since the cause of the failure follows it.
    static constexpr const char *deleteFailed = "Dosya silinemedi: ";
};

// Replaces the file dialogs for the length of a test, so pressing a button in a section runs its
// real code with the paths set here.
struct AttachmentSections : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    // Answers for the open dialog, taken from the front, one for each time it is asked; an empty
    // list answers with nullopt.
    QStringList picks;
    // Read at the moment the save dialog is asked for, so a test sets it before pressing the
    // button.
    std::optional<QString> savePath;

    void SetUp() override {
        // Both lambdas hold this fixture's address, which is why TearDown() has to take them out
        // again before the fixture is gone.
        setAttachmentFileDialogsForTesting({.open = [this]() -> std::optional<QString> {
                                                if (picks.isEmpty()) return std::nullopt;
                                                return picks.takeFirst();
                                            },
                                            .save = [this](const QString &) { return savePath; }});
    }
    void TearDown() override { setAttachmentFileDialogsForTesting({}); }

    // A failed assertion returns from this helper and not from the test that called it; the
    // message shows the refusal text.
    static void signIn(Device &device, const QString &email) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
    }
    // Gives nullopt for a run without an error, otherwise the text to show, so callers assert that
    // there is no value.
    static std::optional<QString> sync(Device &device) { return runTask(device->syncCloud()); }
    // The managed files live below the folders of the device acting now.
    static void actAs(Device &device) { platform::setFolderRootForTesting(device.dir.path()); }

    // The file is closed when the function returns, so its bytes are on disk before the path is
    // used. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    static QString source(Device &device, const QString &name, const QByteArray &bytes) {
        const QString path = device.dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Finds a row by the attachment id stored as a property on it. travel() asks again at every
    // step and keeps no row pointer, so it does not depend on rows outliving a change to the list.
    static QWidget *rowOf(QWidget *section, const QString &id) {
        for (QWidget *row : section->findChildren<QWidget *>(QStringLiteral("attachmentRow")))
            if (row->isVisibleTo(section) && row->property("attachmentId").toString() == id) return row;
        return nullptr;
    }
    // Looks just among the host's direct children and gives an empty string when no message is
    // visible, so a comparison with an expected text then fails.
    static QString snack(QWidget *host) {
        auto *label = host->findChild<QLabel *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
        return label && label->isVisible() ? label->text() : QString();
    }
    // The preview page once the section has brought the file and opened it.
    static AttachmentPreviewPage *previewPage() {
        // Polls for up to 20 s, since the page may first have to wait for a download. The last
        // open page is cast without a type check, so the newest page must be a preview when this
        // is called. A page that is still loading is not returned; running out of time gives
        // nullptr.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            settle(20);
            const auto pages = openClinicalPages();
            if (!pages.isEmpty()) {
                auto *page = static_cast<AttachmentPreviewPage *>(pages.last());
                if (!page->loading()) return page;
            }
        }
        return nullptr;
    }
    // Takes the busy test as a function because the two sections report their work differently.
    // Running out of time is not reported here; the expectations after the call show it.
    template <class Section>
    static void waitIdle(const Section &section, bool (*busy)(const Section &)) {
        QDeadlineTimer deadline(20000);
        while (busy(section) && !deadline.hasExpired()) settle(20);
    }

    template <class Kind>
    void travel();
};

// The whole journey for one kind of record. Device A talks to the backend directly and device B
// through a proxy, so the test can cut B's connection alone. The steps build on each other: B's
// picture must be downloaded before the refused deletions can show that its local file stays, and
// the deletion that succeeds comes last.
template <class Kind>
void AttachmentSections::travel() {
    using Flow = KindFlow<Kind>;
    using Files = VeterinaryAttachmentFiles<Kind>;
    const QString email = registerBusiness(config);
    // The project URL must name its port, because QUrl::port() gives -1 when there is none.
    TcpProxy proxy(static_cast<quint16>(QUrl(config.projectUrl).port()));
    CloudConfig viaProxy = config;
    viaProxy.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());

    Device a(config);
    signIn(a, email);
    const auto owner = labfiles::customerWithAPet(a);
    auto record = std::make_shared<typename Flow::Record>();
    record->id = QStringLiteral("vet-record-1");
    record->businessId = AppStore::kBusinessId;
    // The record belongs to the branch selected now; the refusal further down relies on B
    // selecting a different one.
    record->branchId = a->currentBranchId;
    record->customerId = owner->id;
    record->petProfileId = owner->linkedProfiles.front().id;
    record->createdAt = record->updatedAt = record->requestedAt = LocalDateTime::now();
    // The record goes straight into the store's list, so the listeners have to be told by hand.
    Flow::list(*a).push_back(record);
    a->notifyListeners();

    // Device A attaches a PDF and a picture.
    const QByteArray pdf = pdfBytes();
    const QByteArray png = pngBytes();
    QWidget hostA;
    auto *columnA = new QVBoxLayout(&hostA);
    hostA.resize(1000, 700);
    hostA.show();
    auto *sectionA = Flow::section(*a, record->id);
    columnA->addWidget(sectionA);
    settle();
    // The order of the picks decides the order of the entries: the PDF becomes attachments[0], the
    // picture attachments[1]. The upper-case extension checks that "PDF" is still previewed as a
    // PDF.
    picks = {source(a, QStringLiteral("Sonuc.PDF"), pdf), source(a, QStringLiteral("yayma.png"), png)};
    press(sectionA, "attachmentAdd");
    press(sectionA, "attachmentAdd");
    ASSERT_EQ(record->attachments.size(), 2u);
    const QString pdfId = record->attachments[0].id;
    const QString pngId = record->attachments[1].id;
    // The first run uploads the two files, and the second sends the record as that upload changed
    // it. Without the second, B could receive entries that do not yet say their files are stored.
    ASSERT_FALSE(sync(a).has_value());
    ASSERT_FALSE(sync(a).has_value());
    ASSERT_TRUE(record->attachments[0].storageSynced && record->attachments[1].storageSynced);
    EXPECT_EQ(part<QLabel>(rowOf(sectionA, pdfId), "attachmentStatus")->text(),
              QStringLiteral("Bu cihazda ve bulutta mevcut"));

    // Preview and save elsewhere on A.
    press(rowOf(sectionA, pdfId), "attachmentPreview");
    AttachmentPreviewPage *page = previewPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->content(), AttachmentPreviewPage::Content::pdf);
    EXPECT_FALSE(part<PdfPagesView>(page, "previewContent")->failed());
    page->leave();
    settle();
    savePath = a.dir.filePath(QStringLiteral("disari.png"));
    press(rowOf(sectionA, pngId), "attachmentSaveAs");
    EXPECT_EQ(snack(&hostA), QStringLiteral("Dosya kaydedildi: ") + *savePath);
    QFile saved(*savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved copy must match the picked picture byte for byte.
    EXPECT_EQ(saved.readAll(), png);

    // Device B receives the entries; the picture is downloaded when it is previewed.
    Device b(viaProxy);
    // The folder root is shared by the whole process, so it moves to B before B signs in and
    // downloads; otherwise B would find A's files and have nothing to fetch.
    actAs(b);
    signIn(b, email);
    ASSERT_FALSE(sync(b).has_value());
    ASSERT_EQ(Flow::list(*b).size(), 1u);
    const auto there = Flow::list(*b).front();
    ASSERT_EQ(there->attachments.size(), 2u);
    QWidget hostB;
    auto *columnB = new QVBoxLayout(&hostB);
    hostB.resize(1000, 700);
    hostB.show();
    auto *sectionB = Flow::section(*b, there->id);
    columnB->addWidget(sectionB);
    settle();
    // The entry has arrived with the record, but the bytes have not.
    EXPECT_EQ(part<QLabel>(rowOf(sectionB, pngId), "attachmentStatus")->text(),
              QStringLiteral("Bulutta mevcut • açıldığında indirilecek"));
    press(rowOf(sectionB, pngId), "attachmentPreview");
    page = previewPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->content(), AttachmentPreviewPage::Content::picture);
    EXPECT_TRUE(part<ZoomablePicture>(page, "previewPicture"));
    page->leave();
    settle();
    waitIdle<typename Flow::Section>(*sectionB, &Flow::busy);
    // A copy on purpose: the entry is erased from the list later, while its path and storage key
    // are still needed to check that the file and object are gone.
    const auto pngThere = there->attachments[1];
    // The preview has left the downloaded picture among B's managed files, so a deletion now has a
    // local file to remove as well.
    EXPECT_TRUE(Files::exists(pngThere));

    // Tries to download the object and drops the result. Any exception counts as "not stored",
    // including a lost connection, so the answer means something just while the proxy is up.
    const auto objectStored = [&](const auto &attachment) {
        try {
            runTask(
                b->cloudSyncService().downloadStorageObject(QLatin1String(Kind::bucket), attachment.storageObjectKey));
            return true;
        } catch (...) {
            return false;
        }
    };
    // Presses delete, confirms and waits; whether the deletion went through is left to the caller
    // to check.
    const auto deleteOnB = [&] {
        press(rowOf(sectionB, pngId), "attachmentDelete");
        answer(Flow::deleteDialog, "confirmYes");
        waitIdle<typename Flow::Section>(*sectionB, &Flow::busy);
    };

    // Another branch selected: the store refuses before the cloud is touched.
    const QString branch = b->currentBranchId;
    b->currentBranchId = QStringLiteral("branch-other");
    deleteOnB();
    EXPECT_EQ(snack(&hostB), QString::fromUtf8(Flow::otherBranch));
    // The right branch is put back before the next attempt, which must fail because of the network
    // and not because of the branch.
    b->currentBranchId = branch;
    ASSERT_EQ(there->attachments.size(), 2u);
    EXPECT_TRUE(Files::exists(pngThere));
    EXPECT_TRUE(objectStored(pngThere));

    // The network goes away: the cloud deletion fails and is told; entry, file and object stay.
    proxy.cut();
    deleteOnB();
    EXPECT_TRUE(snack(&hostB).startsWith(QString::fromUtf8(Flow::deleteFailed))) << snack(&hostB).toStdString();
    ASSERT_EQ(there->attachments.size(), 2u);
    EXPECT_TRUE(Files::exists(pngThere));
    // The connection has to return before the object is looked for, as a cut one would make it
    // seem deleted.
    proxy.restore();
    EXPECT_TRUE(objectStored(pngThere));
    // The failed call may have cost B its session, and the last deletion needs one.
    if (!b->cloudConnected()) signIn(b, email);

    // Deleted everywhere: the object, the entry on both devices, the file here.
    deleteOnB();
    ASSERT_EQ(there->attachments.size(), 1u);
    EXPECT_EQ(there->attachments.front().id, pdfId);
    EXPECT_FALSE(Files::exists(pngThere));
    EXPECT_FALSE(objectStored(pngThere));
    // B's run sends the shortened list and A's run then fetches it. The folder root goes back to A
    // in between, so that A's run works on A's own files.
    ASSERT_FALSE(sync(b).has_value());
    actAs(a);
    ASSERT_FALSE(sync(a).has_value());
    // This is still the object put into A's list at the start, so the sync has to change that
    // object in place for the check to hold.
    ASSERT_EQ(record->attachments.size(), 1u);
    EXPECT_EQ(record->attachments.front().id, pdfId);
}

}  // namespace

TEST_F(AttachmentSections, LabFilesAreSharedPreviewedSavedAndDeletedEverywhere) { travel<vetfiles::LabKind>(); }

TEST_F(AttachmentSections, ImagingFilesAreSharedPreviewedSavedAndDeletedEverywhere) { travel<vetfiles::ImagingKind>(); }

// A file changed on this device after it was attached cannot go up: its row says why, in the error colour, in place
// of waiting for the upload.
TEST_F(AttachmentSections, ARowSaysWhyItsFileCannotGoUp) {
    const QString email = registerBusiness(config);
    Device a(config);
    signIn(a, email);
    const auto owner = addCustomer(*a, QStringLiteral("cust-1"), QStringLiteral("Ayşe"));
    CustomerLinkedProfile pet;
    pet.id = QStringLiteral("pet-1");
    pet.profileType = QStringLiteral("pet");
    owner->linkedProfiles.push_back(pet);
    auto result = std::make_shared<VeterinaryLabResult>();
    result->id = QStringLiteral("vet-lab-1");
    result->businessId = AppStore::kBusinessId;
    result->branchId = a->currentBranchId;
    result->customerId = owner->id;
    result->petProfileId = pet.id;
    result->createdAt = result->updatedAt = result->requestedAt = LocalDateTime::now();
    a->veterinaryLabResults.push_back(result);
    a->notifyListeners();
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    host.resize(1000, 600);
    host.show();
    auto *section = KindFlow<vetfiles::LabKind>::section(*a, result->id);
    column->addWidget(section);
    settle();
    picks = {source(a, QStringLiteral("bozuk.pdf"), pdfBytes())};
    press(section, "attachmentAdd");
    ASSERT_EQ(result->attachments.size(), 1u);
    // Copied so that the id and path stay at hand while the sync changes the record.
    const VeterinaryLabAttachment attachment = result->attachments.front();
    QFile file(VeterinaryLabAttachmentService::resolveManagedFile(attachment.localRelativePath));
    // One extra byte is enough: the size on disk no longer matches the size noted when the file
    // was attached.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("!");
    // Closing writes the byte out; the file object lives until the end of the test, so the sync
    // could otherwise still see the old size.
    file.close();

    // The run itself reports no error; the problem belongs to the one file and appears on its row.
    ASSERT_FALSE(sync(a).has_value());
    settle();
    auto *status = part<QLabel>(rowOf(section, attachment.id), "attachmentStatus");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), QStringLiteral("Tahlil dosyası boyutu değişmiş: bozuk.pdf"));
    // The test reads the row's property and does not look at the colour itself.
    EXPECT_TRUE(status->property("problem").toBool());
}
