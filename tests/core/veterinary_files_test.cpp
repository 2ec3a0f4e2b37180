#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/veterinary_diagnostics.h"
#include "support/test_environment.h"

namespace {

using LabFiles = VeterinaryLabAttachmentService;
using LabSync = VeterinaryLabFileCloudSync;

struct VeterinaryFiles : ::testing::Test {
    TestEnvironment env;
    // No backend settings: any storage call would fail, so a test that passes made none.
    CloudSyncService offline{CloudConfig{}};

    QString writeSource(const QString &name, const QByteArray &bytes) const {
        const QString path = QDir(env.root()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static VeterinaryLabResult record(const QString &branchId = QStringLiteral("branch-main")) {
        VeterinaryLabResult result;
        result.id = QStringLiteral("vet-lab-1");
        result.businessId = QStringLiteral("biz");
        result.branchId = branchId;
        return result;
    }
};

}  // namespace

TEST_F(VeterinaryFiles, SegmentsAndObjectKeys) {
    struct Case {
        const char *text;
        const char *segment;
    };
    for (const Case &c : std::vector<Case>{{"şube 1", "_ube_1"},
                                           {"   ", "unknown"},
                                           {"@@@", "_"},
                                           {" a__b.c-d ", "a_b.c-d"},
                                           {"\u00a0..", "_"},
                                           {" . ", "_"},
                                           {"...", "..."}})
        EXPECT_EQ(vetfiles::safeSegment(QString::fromUtf8(c.text)), QString::fromUtf8(c.segment)) << c.text;

    struct KeyCase {
        const char *fileName;
        const char *ending;
    };
    const VeterinaryLabResult result = record(QStringLiteral("şube 1"));
    for (const KeyCase &c : std::vector<KeyCase>{{"Rapor.PDF", "file-1.pdf"},
                                                 {"rapor", "file-1"},
                                                 {".pdf", "file-1"},
                                                 {"scan.dicomfile", "file-1"},
                                                 {"a.p-f", "file-1"}}) {
        VeterinaryLabAttachment attachment;
        attachment.id = QStringLiteral("file-1");
        attachment.fileName = QString::fromUtf8(c.fileName);
        EXPECT_EQ(LabSync::buildObjectKey(attachment, QStringLiteral("cloud biz"), result),
                  QStringLiteral("cloud_biz/_ube_1/vet-lab-1/") + QString::fromUtf8(c.ending))
            << c.fileName;
    }

    auto held = std::make_shared<VeterinaryLabResult>(record());
    held->attachments.resize(2);
    held->attachments[0].id = QStringLiteral("a");
    held->attachments[0].fileName = QStringLiteral("a.png");
    held->attachments[0].storageObjectKey = QStringLiteral("   ");
    held->attachments[1].storageObjectKey = QStringLiteral("old-business/x");
    EXPECT_TRUE(LabSync::prepareObjectKeys(QStringLiteral("biz"), {held}));
    EXPECT_EQ(held->attachments[0].storageObjectKey, QStringLiteral("biz/branch-main/vet-lab-1/a.png"));
    EXPECT_EQ(held->attachments[1].storageObjectKey, QStringLiteral("old-business/x"));
    EXPECT_FALSE(LabSync::prepareObjectKeys(QStringLiteral("biz"), {held}));
}

// Only paths the records accept reach the file system, and they stay below the managed folder.
TEST_F(VeterinaryFiles, UnsafePathsNeverResolve) {
    for (const char *path : {"", "/abs/file.pdf", "a/../b.pdf", "a/./b.pdf", "a//b.pdf", "a/b/", "C:/x.pdf",
                             "a\\..\\b.pdf", "a/ b /c.pdf ", " /a.pdf"}) {
        VeterinaryLabAttachment attachment;
        attachment.localRelativePath = QString::fromUtf8(path);
        try {
            LabFiles::resolveManagedFile(attachment.localRelativePath);
            ADD_FAILURE() << "resolved: " << path;
        } catch (const AttachmentFileError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Tahlil dosyası yolu geçersiz.")) << path;
        }
        EXPECT_FALSE(LabFiles::exists(attachment)) << path;
        EXPECT_NO_THROW(LabFiles::deleteLocal(attachment)) << path;
    }
    // The path is checked and opened in one form: blanks around it dropped, "\\" read as "/".
    const QString managed = LabFiles::resolveManagedFile(QStringLiteral("b/br/r/f.pdf"));
    QDir().mkpath(QFileInfo(managed).absolutePath());
    QFile file(managed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    for (const char *path : {"  b/br/r/f.pdf \t", "b\\br\\r\\f.pdf", " b\\br/r\\f.pdf "}) {
        VeterinaryLabAttachment attachment;
        attachment.localRelativePath = QString::fromUtf8(path);
        EXPECT_EQ(LabFiles::resolveManagedFile(attachment.localRelativePath), managed) << path;
        EXPECT_TRUE(LabFiles::exists(attachment)) << path;
        EXPECT_EQ(LabFiles::readBytes(attachment), QByteArray("x")) << path;
    }
    VeterinaryLabAttachment stored;
    stored.localRelativePath = QStringLiteral(" b\\br\\r\\f.pdf ");
    LabFiles::deleteLocal(stored);
    EXPECT_FALSE(QFileInfo::exists(managed));
    EXPECT_EQ(VeterinaryImagingAttachmentService::resolveManagedFile(QStringLiteral("b/br/r/f.dcm")),
              QDir::cleanPath(VeterinaryImagingAttachmentService::managedRoot() + QStringLiteral("/b/br/r/f.dcm")));
    EXPECT_TRUE(LabFiles::managedRoot().endsWith(QStringLiteral("DorsaSalon/VeterinaryLabFiles")));
}

TEST_F(VeterinaryFiles, ImportChecksTypeAndSizeAndKeepsTheName) {
    const QByteArray content("%PDF tahlil");
    const VeterinaryLabAttachment attachment =
        LabFiles::importFile(writeSource(QStringLiteral("Rapor.PDF"), content), record(QStringLiteral("şube 1")),
                             QStringLiteral("  Dr. Ada "), QStringLiteral("u1"));
    EXPECT_EQ(attachment.fileName, QStringLiteral("Rapor.PDF"));
    EXPECT_EQ(attachment.mimeType, QStringLiteral("application/pdf"));
    EXPECT_EQ(attachment.sizeBytes, content.size());
    EXPECT_EQ(attachment.sha256, vetfiles::sha256Hex(content));
    EXPECT_TRUE(attachment.id.startsWith(QStringLiteral("vet-lab-file-")));
    EXPECT_TRUE(attachment.id.endsWith(QLatin1Char('-') + attachment.sha256.left(8)));
    EXPECT_EQ(attachment.localRelativePath, QStringLiteral("biz/_ube_1/vet-lab-1/") + attachment.id + ".pdf");
    EXPECT_EQ(attachment.addedByName, QStringLiteral("Dr. Ada"));
    EXPECT_TRUE(attachment.storageObjectKey.isEmpty());
    EXPECT_FALSE(attachment.storageSynced);
    EXPECT_EQ(LabFiles::readBytes(attachment), content);
    LabFiles::deleteLocal(attachment);
    EXPECT_FALSE(LabFiles::exists(attachment));
    try {
        LabFiles::readBytes(attachment);
        ADD_FAILURE();
    } catch (const AttachmentFileError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Tahlil dosyası bu cihazda bulunamadı."));
    }

    struct Refusal {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    const QByteArray limit(26214400, 'x');
    EXPECT_NO_THROW(LabFiles::importFile(writeSource(QStringLiteral("limit.txt"), limit), record(), {}, std::nullopt));
    for (const Refusal &r : std::vector<Refusal>{
             {".pdf", "x", "Desteklenen tahlil dosyaları: PDF, JPG, PNG, WEBP, CSV, XLS, XLSX ve TXT."},
             {"scan.dcm", "x", "Desteklenen tahlil dosyaları: PDF, JPG, PNG, WEBP, CSV, XLS, XLSX ve TXT."},
             {"empty.pdf", "", "Seçilen dosya boş."},
             {"big.csv", limit + "x", "Tahlil dosyası en fazla 25 MB olabilir."}}) {
        try {
            LabFiles::importFile(writeSource(QString::fromUtf8(r.name), r.bytes), record(), {}, std::nullopt);
            ADD_FAILURE() << r.name;
        } catch (const AttachmentImportRejection &rejection) {
            EXPECT_EQ(rejection.message(), QString::fromUtf8(r.message)) << r.name;
        }
    }
}

// A write that fails leaves no file of the import behind, neither the copy nor a temporary one.
TEST_F(VeterinaryFiles, FailedImportLeavesNoFile) {
    const QByteArray content("%PDF tahlil");
    const QString source = writeSource(QStringLiteral("rapor.pdf"), content);
    // The clock is fixed, so the file id is known: a folder in the file's place makes the write fail.
    const VeterinaryLabAttachment first = LabFiles::importFile(source, record(), {}, std::nullopt);
    const QString target = LabFiles::resolveManagedFile(first.localRelativePath);
    LabFiles::deleteLocal(first);
    ASSERT_TRUE(QDir().mkpath(target));
    try {
        LabFiles::importFile(source, record(), {}, std::nullopt);
        ADD_FAILURE() << "imported over a folder";
    } catch (const AttachmentFileError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Dosya yazılamadı: "))) << error.message().toStdString();
    }
    const QDir folder = QFileInfo(target).dir();
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

#ifndef _WIN32
// Clinical files are as private as the data folder, and the start closes a folder an older version left open.
TEST_F(VeterinaryFiles, ClinicalFilesAreTheOwnersOnly) {
    auto mode = [](const QString &path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 0777;
    };
    const QString top = vetfiles::attachmentsFolder();
    const QString old = QDir(top).filePath(QStringLiteral("VeterinaryImagingFiles/biz/old.pdf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(old).absolutePath()));
    QFile legacy(old);
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.close();
    ::chmod(QFile::encodeName(top).constData(), 0755);
    runTask(offline.initialize());
    EXPECT_EQ(mode(top), 0700u);

    const VeterinaryLabAttachment attachment =
        LabFiles::importFile(writeSource(QStringLiteral("sonuc.pdf"), "%PDF"), record(), {}, std::nullopt);
    const QString path = LabFiles::resolveManagedFile(attachment.localRelativePath);
    EXPECT_EQ(mode(path), 0600u);
    for (QString folder = QFileInfo(path).absolutePath(); folder.startsWith(top);
         folder = QFileInfo(folder).absolutePath())
        EXPECT_EQ(mode(folder), 0700u) << folder.toStdString();
}
#endif

// Missing files stay pending, a changed file is skipped with its reason, an existing file needs no request, and an
// attachment never synchronised removes nothing.
TEST_F(VeterinaryFiles, UploadAndFetchWithoutTheBackend) {
    auto held = std::make_shared<VeterinaryLabResult>(record());
    VeterinaryLabAttachment attachment =
        LabFiles::importFile(writeSource(QStringLiteral("sonuc.pdf"), "0123456789"), *held, {}, std::nullopt);
    attachment.storageObjectKey = LabSync::buildObjectKey(attachment, offline.localMeta.businessId, *held);
    held->attachments.push_back(attachment);

    LabFiles::deleteLocal(attachment);
    EXPECT_FALSE(runTask(LabSync::uploadPending(offline, {held})));
    EXPECT_FALSE(held->attachments[0].storageSynced);
    EXPECT_FALSE(runTask(LabSync::ensureLocal(attachment, *held, offline)));
    EXPECT_NO_THROW(runTask(LabSync::deleteCloud(attachment, *held, offline)));

    QFile file(LabFiles::resolveManagedFile(attachment.localRelativePath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("012345678");
    file.close();
    EXPECT_TRUE(runTask(LabSync::ensureLocal(attachment, *held, offline)));
    // A changed or damaged file is reported and skipped: nothing is sent, nothing stops.
    const std::pair<const char *, const char *> damages[] = {
        {"012345678", "Tahlil dosyası boyutu değişmiş: sonuc.pdf"},
        {"0123456780", "Tahlil dosyası bütünlük kontrolü başarısız: sonuc.pdf"},
    };
    for (const auto &[content, reason] : damages) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        AttachmentUploadProblems problems;
        EXPECT_FALSE(runTask(LabSync::uploadPending(offline, {held}, &problems)));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].first, attachment.id);
        EXPECT_EQ(problems[0].second, QString::fromUtf8(reason));
        EXPECT_FALSE(held->attachments[0].storageSynced);
    }
}

// A key, path, size or type another member wrote is taken only in the shape this program gives it; anything else
// never reaches a request, and the address of every request keeps each segment to itself.
TEST_F(VeterinaryFiles, OnlyTheRecordsOwnKeyPathSizeAndTypeTravel) {
    auto held = std::make_shared<VeterinaryLabResult>(record());
    VeterinaryLabAttachment good;
    good.id = QStringLiteral("vet-lab-file-1");
    good.fileName = QStringLiteral("sonuc.pdf");
    good.mimeType = QStringLiteral("application/pdf");
    good.sizeBytes = 10;
    good.sha256 = QString(64, QLatin1Char('a'));
    good.localRelativePath = QStringLiteral("biz/branch-main/vet-lab-1/vet-lab-file-1.pdf");
    const QString business = QStringLiteral("biz-1");
    EXPECT_EQ(LabSync::buildObjectKey(good, business, *held),
              QStringLiteral("biz-1/branch-main/vet-lab-1/vet-lab-file-1.pdf"));

    struct Case {
        const char *field;
        const char *value;
        const char *problem;  // none: it passes
    };
    const char *foreign =
        "Dosyanın bulut anahtarı bu kayda ait değil; dosya buluta gönderilmiyor ve buluttan alınmıyor.";
    for (const Case &c : std::vector<Case>{
             {"key", "biz-1/branch-main/vet-lab-1/vet-lab-file-1.pdf", nullptr},
             {"key", "biz-1/branch-main/vet-lab-1/vet-lab-file-1", nullptr},
             {"key", "", nullptr},
             {"key", "../../../../functions/v1/manage-business-user", foreign},
             {"key", "biz-1/branch-main/vet-lab-1/../../x/vet-lab-file-1.pdf", foreign},
             {"key", "biz-1/branch-main/vet-lab-1/..", foreign},
             {"key", "biz-1/branch-main/vet-lab-2/vet-lab-file-1.pdf", foreign},
             {"key", "biz-2/branch-main/vet-lab-1/vet-lab-file-1.pdf", foreign},
             {"key", "biz-1/branch-2/vet-lab-1/vet-lab-file-1.pdf", foreign},
             {"key", "biz-1/branch-main/vet-lab-1/vet-lab-file-2.pdf", foreign},
             {"key", "biz-1/branch-main/vet-lab-1/vet-lab-file-1.pdf/x", foreign},
             {"key", "biz-1/branch-main/vet-lab-1/vet-lab-file-1%2e.pdf", foreign},
             {"key", "biz-1/branch-main/vet-lab-1/vet-lab-file-1.PDF.html", foreign},
             {"key", "biz-1//branch-main/vet-lab-1/vet-lab-file-1.pdf", foreign},
             {"key", "biz-1\\branch-main/vet-lab-1/vet-lab-file-1.pdf", foreign},
             {"path", "../outside.pdf", "Tahlil dosyası yolu geçersiz."},
             {"path", "/etc/passwd", "Tahlil dosyası yolu geçersiz."},
             {"size", "0", "Dosyanın boyutu geçersiz; dosya buluta gönderilmiyor."},
             {"size", "26214401", "Tahlil dosyası en fazla 25 MB olabilir."},
             {"size", "26214400", nullptr},
             {"type", "application/json", "Dosyanın türü bu kayıt için geçersiz; dosya buluta gönderilmiyor."},
             {"type", "text/html", "Dosyanın türü bu kayıt için geçersiz; dosya buluta gönderilmiyor."},
             {"type", "text/csv", nullptr},
             {"type", "application/octet-stream", nullptr},
         }) {
        VeterinaryLabAttachment a = good;
        a.storageObjectKey = LabSync::buildObjectKey(good, business, *held);
        const QString value = QString::fromUtf8(c.value);
        if (std::string_view(c.field) == "key") a.storageObjectKey = value;
        if (std::string_view(c.field) == "path") a.localRelativePath = value;
        if (std::string_view(c.field) == "size") a.sizeBytes = value.toLongLong();
        if (std::string_view(c.field) == "type") a.mimeType = value;
        EXPECT_EQ(LabSync::transferProblem(a, business, *held),
                  c.problem ? std::optional<QString>(QString::fromUtf8(c.problem)) : std::nullopt)
            << c.field << " " << c.value;
    }

    // The addresses of requests: a segment is encoded alone, and one that could be read as another path is refused.
    for (const char *refused : {"", ".", "..", "a/b", "a\\b", "a\nb"})
        EXPECT_FALSE(SupabaseClient::encodedPathSegment(QString::fromUtf8(refused)).has_value()) << refused;
    EXPECT_EQ(SupabaseClient::encodedPathSegment(QStringLiteral("%2e%2E")), QStringLiteral("%252e%252E"));
    EXPECT_EQ(SupabaseClient::encodedPathSegment(QStringLiteral("a.b c?#ş")), QStringLiteral("a.b%20c%3F%23%C5%9F"));
    EXPECT_EQ(SupabaseClient::objectPath(QStringLiteral("veterinary-lab-files"), QStringLiteral("b/r/x.pdf")),
              QStringLiteral("/storage/v1/object/veterinary-lab-files/b/r/x.pdf"));
    EXPECT_THROW(SupabaseClient::objectPath(QStringLiteral("veterinary-lab-files"),
                                            QStringLiteral("../../../../functions/v1/manage-business-user")),
                 CloudStateError);
    EXPECT_THROW(SupabaseClient::pathOf({QStringLiteral("functions"), QStringLiteral("v1"), QStringLiteral("..")}),
                 CloudStateError);
}

// Two entries naming one local file (another member's trick to send one file's bytes under the other's key): neither
// goes up, both say why, and the other files of the record do.
TEST_F(VeterinaryFiles, EntriesSharingALocalPathNeverGoUp) {
    auto held = std::make_shared<VeterinaryLabResult>(record());
    VeterinaryLabAttachment first =
        LabFiles::importFile(writeSource(QStringLiteral("a.pdf"), "0123456789"), *held, {}, std::nullopt);
    first.storageObjectKey = LabSync::buildObjectKey(first, offline.localMeta.businessId, *held);
    first.storageSynced = true;
    VeterinaryLabAttachment second = first;
    second.id = QStringLiteral("vet-lab-file-2");
    second.storageSynced = false;
    second.storageObjectKey = LabSync::buildObjectKey(second, offline.localMeta.businessId, *held);
    second.localRelativePath = first.localRelativePath.toUpper();
    held->attachments = {first, second};
    EXPECT_EQ(LabSync::sharedLocalPaths({held}).size(), 1);
    AttachmentUploadProblems problems;
    // No backend: an upload would throw.
    EXPECT_FALSE(runTask(LabSync::uploadPending(offline, {held}, &problems)));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[1].first, second.id);
    EXPECT_EQ(problems[1].second,
              QStringLiteral("Dosyanın bu cihazdaki yolu başka bir dosyayla aynı; dosya buluta gönderilmiyor."));
    EXPECT_FALSE(held->attachments[1].storageSynced);
}

TEST_F(VeterinaryFiles, SizeTextsAndSuggestedNames) {
    const std::vector<std::pair<qint64, const char *>> sizes = {{512, "512 B"},       {1023, "1023 B"},
                                                                {1024, "1,0 KB"},     {102400, "100 KB"},
                                                                {1048576, "1,00 MB"}, {26214400, "25,0 MB"}};
    for (const auto &[bytes, text] : sizes) EXPECT_EQ(formatVeterinaryImagingFileSize(bytes), QString::fromUtf8(text));
    EXPECT_EQ(LabFiles::safeSuggestedFileName(QStringLiteral("  ")), QStringLiteral("tahlil_dosyasi"));
    EXPECT_EQ(VeterinaryImagingAttachmentService::safeSuggestedFileName({}), QStringLiteral("goruntuleme_dosyasi"));
    EXPECT_EQ(LabFiles::safeSuggestedFileName(QStringLiteral("a:?b.pdf")), QStringLiteral("a_b.pdf"));
    EXPECT_EQ(VeterinaryImagingAttachmentService::mimeTypeFor(QStringLiteral(".dicom")),
              QStringLiteral("application/dicom"));
    EXPECT_EQ(LabFiles::mimeTypeFor(QStringLiteral(".dicom")), QStringLiteral("application/octet-stream"));
}
