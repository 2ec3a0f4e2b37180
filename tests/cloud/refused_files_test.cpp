#include "cloud_support.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/persistence/record_json.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "lab_files_support.h"

namespace {

struct RefusedFiles : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
};

}  // namespace

// Lab results another member wrote with file keys no record of theirs may hold, and file names of any length: the
// device says so in a notice of bounded length, and its later polls look at none of those records again (their
// files wait for a change of the record); a change of one brings it back into view.
TEST_F(RefusedFiles, RecordsWithRefusedFileKeysMakeAShortNoticeAndCostAPollNothing) {
    const QString email = registerBusiness(config);
    Device writer(config);
    labfiles::signIn(writer, email);
    const QString business = writer->cloudSyncService().localMeta.businessId;
    const auto owner = labfiles::customerWithAPet(writer);
    ASSERT_FALSE(labfiles::sync(writer).has_value());

    constexpr int kRefused = 40;
    for (int n = 0; n < kRefused; ++n) {
        VeterinaryLabResult lab;
        lab.id = QStringLiteral("vet-lab-r%1").arg(n);
        lab.businessId = business;
        lab.branchId = QStringLiteral("branch-main");
        lab.customerId = owner->id;
        lab.petProfileId = owner->linkedProfiles.front().id;
        lab.testName = QStringLiteral("Tahlil %1").arg(n);
        lab.createdAt = lab.updatedAt = LocalDateTime::now();
        VeterinaryLabAttachment file;
        file.id = QStringLiteral("vet-lab-file-r%1").arg(n);
        file.fileName = QString(400, QChar(u'ş')) + QStringLiteral(".pdf");
        file.mimeType = QStringLiteral("application/pdf");
        file.sizeBytes = 10;
        file.sha256 = QString(64, QLatin1Char('a'));
        file.localRelativePath = business + QStringLiteral("/branch-main/%1/r.pdf").arg(lab.id);
        file.storageObjectKey = QStringLiteral("another-business/branch-main/%1/r.pdf").arg(lab.id);
        lab.attachments = {file};
        ASSERT_EQ(writeRecordRow(business, "veterinaryLabResults", lab.id, recordjson::recordText(lab)), 201);
    }

    Device device(config);
    labfiles::signIn(device, email);
    ASSERT_FALSE(labfiles::sync(device).has_value()) << device->cloudMessage.toStdString();
    ASSERT_EQ(device->veterinaryLabResults.size(), std::size_t(kRefused));
    const std::optional<QString> warning = device->cloudEngine().takeAttachmentUploadWarning();
    ASSERT_TRUE(warning.has_value());
    EXPECT_LT(warning->size(), 800) << warning->toStdString();
    EXPECT_TRUE(warning->contains(QStringLiteral(" ve %1 dosya daha. ").arg(kRefused - 3))) << warning->toStdString();
    EXPECT_TRUE(device->cloudMessage.contains(QStringLiteral("%1 tahlil/görüntüleme dosyası").arg(kRefused)))
        << device->cloudMessage.toStdString();

    // The next poll looks at none of them; what they wait for stands, and is not told again.
    const CloudSyncEngine::AttachmentRecordsToVisit &toVisit = device->cloudEngine().attachmentRecordsToVisit();
    const auto nothingToVisit = [&toVisit] {
        return !toVisit.all && std::all_of(toVisit.ids.begin(), toVisit.ids.end(),
                                           [](const QSet<QString> &ids) { return ids.isEmpty(); });
    };
    EXPECT_TRUE(nothingToVisit());
    ASSERT_FALSE(labfiles::sync(device).has_value()) << device->cloudMessage.toStdString();
    EXPECT_TRUE(nothingToVisit());
    EXPECT_FALSE(device->cloudEngine().takeAttachmentUploadWarning().has_value());
    EXPECT_TRUE(device->cloudMessage.contains(QStringLiteral("%1 tahlil/görüntüleme dosyası").arg(kRefused)))
        << device->cloudMessage.toStdString();
    EXPECT_TRUE(device->cloudEngine().attachmentUploadProblem(QStringLiteral("vet-lab-file-r7")).has_value());

    // One record's file given its own key: that record is looked at again, and only its file no longer waits refused.
    const auto fixed = byId(device->veterinaryLabResults, QStringLiteral("vet-lab-r7"));
    ASSERT_TRUE(fixed);
    fixed->attachments.front().storageObjectKey =
        VeterinaryLabFileCloudSync::buildObjectKey(fixed->attachments.front(), business, *fixed);
    device->notifyListeners(StoreChange::record(Collection::veterinaryLabResults, fixed->id));
    ASSERT_FALSE(labfiles::sync(device).has_value()) << device->cloudMessage.toStdString();
    EXPECT_FALSE(device->cloudEngine().attachmentUploadProblem(QStringLiteral("vet-lab-file-r7")).has_value());
    EXPECT_TRUE(device->cloudEngine().attachmentUploadProblem(QStringLiteral("vet-lab-file-r8")).has_value());
    EXPECT_TRUE(device->cloudMessage.contains(QStringLiteral("%1 tahlil/görüntüleme dosyası").arg(kRefused - 1)))
        << device->cloudMessage.toStdString();
}
