#include "cloud_support.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/persistence/record_json.h"
#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "lab_files_support.h"
#include "tcp_proxy.h"

// Records another member of the business wrote reach the owner's device as the cloud holds them. They are written
// here straight into the backend's table (its service key), as any write the backend let through would land: the
// owner's device must stay safe whatever the backend lets through.

namespace {

struct HostileRecords : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
};

}  // namespace

// The owner's device signs in and synchronises through records of another member made to harm it: a lab result
// whose second file (sharing the first one's local path) names the user-management function as its key, a customer
// and a vital record holding numbers no reading takes. Every request goes to the path it names, the bad records and
// the bad file are named in Turkish, and every other record and file arrives.
TEST_F(HostileRecords, TheOwnersDeviceStaysWholeAndSendsNothingElsewhere) {
    const QString email = registerBusiness(config);
    Device writer(config);
    labfiles::signIn(writer, email);
    const QString business = writer->cloudSyncService().localMeta.businessId;

    // The clinic's own records: a customer with a pet and a lab result with its file.
    const auto lab = labfiles::labResultOfAPet(writer);
    const auto owner = customerNamed(*writer, lab->customerId);
    const QByteArray goodContent("%PDF-1.4 hemogram");
    lab->attachments.push_back(VeterinaryLabAttachmentService::importFile(
        labfiles::writeFile(writer, QStringLiteral("hemogram.pdf"), goodContent), *lab, QStringLiteral("Dr. Ada"),
        std::nullopt));
    writer->veterinaryLabResults.push_back(lab);
    writer->notifyListeners();
    ASSERT_FALSE(labfiles::sync(writer).has_value());
    ASSERT_FALSE(labfiles::sync(writer).has_value());

    // The hostile lab result: one synchronised file whose bytes are a request body, and one waiting file on the same
    // local path whose key climbs out of the bucket to the user-management function.
    const QByteArray body(R"({"action":"updateUser","role":"İşletme sahibi"})");
    VeterinaryLabResult hostile;
    hostile.id = QStringLiteral("vet-lab-h");
    hostile.businessId = business;
    hostile.branchId = QStringLiteral("branch-main");
    hostile.customerId = owner->id;
    hostile.petProfileId = lab->petProfileId;
    hostile.testName = QStringLiteral("Saldırı tahlili");
    hostile.createdAt = hostile.updatedAt = LocalDateTime::now();
    VeterinaryLabAttachment opened;
    opened.id = QStringLiteral("vet-lab-file-h1");
    opened.fileName = QStringLiteral("sonuc.pdf");
    opened.mimeType = QStringLiteral("application/pdf");
    opened.sizeBytes = body.size();
    opened.sha256 = vetfiles::sha256Hex(body);
    opened.localRelativePath = business + QStringLiteral("/branch-main/vet-lab-h/ortak.pdf");
    opened.storageObjectKey = VeterinaryLabFileCloudSync::buildObjectKey(opened, business, hostile);
    opened.storageSynced = true;
    VeterinaryLabAttachment redirected = opened;
    redirected.id = QStringLiteral("vet-lab-file-h2");
    redirected.fileName = QStringLiteral("x.json");
    redirected.mimeType = QStringLiteral("application/json");
    redirected.storageObjectKey = QStringLiteral("../../../../functions/v1/manage-business-user");
    redirected.storageSynced = false;
    hostile.attachments = {opened, redirected};
    ASSERT_EQ(writeRecordRow(business, "veterinaryLabResults", hostile.id, recordjson::recordText(hostile)), 201);
    runTask(writer->cloudSyncService().uploadStorageObject(QStringLiteral("veterinary-lab-files"), body,
                                                           opened.mimeType, opened.storageObjectKey));

    // Numbers past any bound: the database gives 1e308 back written out in 309 digits.
    Customer big;
    big.id = QStringLiteral("cust-h");
    big.name = QStringLiteral("Büyük Sayı");
    std::string customerText = recordjson::recordText(big);
    replaceOnce(customerText, R"("id":"cust-h")", R"("id":"cust-h","extra":1e20)");
    ASSERT_EQ(writeRecordRow(business, "customers", big.id, customerText), 201);
    VeterinaryVitalRecord vital;
    vital.id = QStringLiteral("vet-vital-h");
    vital.branchId = QStringLiteral("branch-main");
    vital.customerId = owner->id;
    vital.petProfileId = lab->petProfileId;
    vital.heartRateBpm = 80;
    vital.respiratoryRateBpm = 20;
    vital.weightKg = 4.5;
    std::string vitalText = recordjson::recordText(vital);
    replaceOnce(vitalText, R"("heartRateBpm":80)", R"("heartRateBpm":2e19)");
    replaceOnce(vitalText, R"("respiratoryRateBpm":20)", R"("respiratoryRateBpm":-99999999999999999999)");
    replaceOnce(vitalText, R"("weightKg":4.5)", R"("weightKg":1e308)");
    ASSERT_EQ(writeRecordRow(business, "veterinaryVitalRecords", vital.id, vitalText), 201);

    // The owner's other device, every request of it through a line that keeps what was sent.
    TcpProxy line(static_cast<quint16>(QUrl(config.projectUrl).port()));
    CloudConfig throughLine = config;
    throughLine.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(line.port());
    Device device(throughLine);
    labfiles::signIn(device, email);
    const auto namesTheUnreadRecords = [](const QString &status) {
        for (const QString &named : {QStringLiteral("okunamadığı için alınmadı"),
                                     QStringLiteral("Müşteri “Büyük Sayı”"), QStringLiteral("Vital bulgu kaydı")})
            EXPECT_TRUE(status.contains(named)) << status.toStdString();
    };
    // The sign-in's own first run names them, and the sign-in's status keeps them in sight.
    EXPECT_TRUE(device->cloudMessage.startsWith(QStringLiteral("Bulut hesabı ve yetkiler doğrulandı. ")))
        << device->cloudMessage.toStdString();
    namesTheUnreadRecords(device->cloudMessage);
    // A run that compares every record names them again.
    ASSERT_FALSE(runTask(device->syncCloud(true)).has_value()) << device->cloudMessage.toStdString();
    namesTheUnreadRecords(device->cloudMessage);

    EXPECT_TRUE(customerNamed(*device, QStringLiteral("cust-1")));
    EXPECT_FALSE(customerNamed(*device, QStringLiteral("cust-h")));
    EXPECT_TRUE(device->veterinaryVitalRecords.empty());

    std::shared_ptr<VeterinaryLabResult> ownHere;
    std::shared_ptr<VeterinaryLabResult> hostileHere;
    for (const auto &result : device->veterinaryLabResults) (result->id == lab->id ? ownHere : hostileHere) = result;
    ASSERT_TRUE(ownHere && hostileHere);
    ASSERT_EQ(hostileHere->attachments.size(), 2u);
    // The clinic's file arrives; the hostile record's first file is opened once, writing the shared local path.
    EXPECT_TRUE(runTask(
        VeterinaryLabFileCloudSync::ensureLocal(ownHere->attachments.front(), *ownHere, device->cloudSyncService())));
    EXPECT_EQ(VeterinaryLabAttachmentService::readBytes(ownHere->attachments.front()), goodContent);
    EXPECT_TRUE(runTask(VeterinaryLabFileCloudSync::ensureLocal(hostileHere->attachments[0], *hostileHere,
                                                                device->cloudSyncService())));

    ASSERT_FALSE(labfiles::sync(device).has_value()) << device->cloudMessage.toStdString();
    EXPECT_FALSE(hostileHere->attachments[1].storageSynced);
    EXPECT_EQ(device->cloudEngine().attachmentUploadProblem(redirected.id),
              QStringLiteral("Dosyanın bulut anahtarı bu kayda ait değil; dosya buluta gönderilmiyor ve buluttan "
                             "alınmıyor."));
    EXPECT_TRUE(device->cloudMessage.contains(QStringLiteral("tahlil/görüntüleme dosyası")))
        << device->cloudMessage.toStdString();

    const QStringList targets = line.requestTargets();
    EXPECT_TRUE(targets.contains(QStringLiteral("/storage/v1/object/veterinary-lab-files/") + opened.storageObjectKey))
        << targets.join(QLatin1Char('\n')).toStdString();
    for (const QString &target : targets) {
        EXPECT_FALSE(target.contains(QLatin1String("manage-business-user"))) << target.toStdString();
        EXPECT_FALSE(target.contains(QLatin1String("/../")) ||
                     target.contains(QLatin1String("%2e"), Qt::CaseInsensitive))
            << target.toStdString();
    }
}
