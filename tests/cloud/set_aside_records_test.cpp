#include "cloud_support.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/record_json.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "lab_files_support.h"

// Records another member wrote before the backend checked them (written here straight into its table) reach the
// owner's device, which reads them in its own form. Reading them is no change made here: nothing goes back up by
// itself, and a change the backend refuses sets that one record aside while every other one keeps synchronising.

namespace {

struct SetAsideRecords : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    // The version the backend holds of the record (0 without one).
    static std::int64_t cloudVersion(Device &device, const QString &key) {
        const std::vector<CloudRecord> rows = runTask(device->cloudSyncService().fetchRecordsByKeys({key}));
        return rows.empty() ? 0 : rows.front().version;
    }
    static std::shared_ptr<VeterinaryLabResult> labResult(Device &device, const QString &id) {
        return byId(device->veterinaryLabResults, id);
    }
    // A lab result of the pet with one file, as written by a device of before the backend's checks.
    static VeterinaryLabResult oldLabResult(const QString &businessId, const VeterinaryLabResult &own,
                                            const QString &id, const QString &testName) {
        VeterinaryLabResult result;
        result.id = id;
        result.businessId = businessId;
        result.branchId = QStringLiteral("branch-main");
        result.customerId = own.customerId;
        result.petProfileId = own.petProfileId;
        result.testName = testName;
        result.requestedAt = result.createdAt = result.updatedAt =
            *LocalDateTime::parse(QStringLiteral("2026-03-07T09:00:00"));
        return result;
    }
};

}  // namespace

TEST_F(SetAsideRecords, RecordsTheBackendNoLongerTakesNeitherStopNorComeBack) {
    const QString email = registerBusiness(config);
    Device owner(config);
    labfiles::signIn(owner, email);
    const QString business = owner->cloudSyncService().localMeta.businessId;
    const auto own = labfiles::labResultOfAPet(owner);
    own->testName = QStringLiteral("Biyokimya");
    owner->veterinaryLabResults.push_back(own);
    addCustomer(*owner, QStringLiteral("cust-2"), QStringLiteral("Berk"));
    ASSERT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();

    // A file without an id whose key names a file of the record's folder: the reading gives it an id, which the
    // key no longer matches.
    VeterinaryLabResult noId = oldLabResult(business, *own, QStringLiteral("vet-lab-noid"), QStringLiteral("Hemogram"));
    VeterinaryLabAttachment file;
    file.id = QStringLiteral("gone");
    file.fileName = QStringLiteral("sonuc.pdf");
    file.mimeType = QStringLiteral("application/pdf");
    file.sizeBytes = 1000;
    file.sha256 = QString(64, QLatin1Char('a'));
    file.localRelativePath = business + QStringLiteral("/branch-main/vet-lab-noid/sonuc.pdf");
    file.storageObjectKey = business + QStringLiteral("/branch-main/vet-lab-noid/sonuc.pdf");
    file.storageSynced = true;
    noId.attachments = {file};
    std::string noIdText = recordjson::recordText(noId);
    replaceOnce(noIdText, R"("id":"gone",)", "");
    ASSERT_EQ(writeRecordRow(business, "veterinaryLabResults", noId.id, noIdText), 201);

    // A file keyed in another business's folder, written in a shorter form than the program's.
    VeterinaryLabResult oldKey =
        oldLabResult(business, *own, QStringLiteral("vet-lab-oldkey"), QStringLiteral("İdrar"));
    std::string oldKeyText = recordjson::recordText(oldKey);
    replaceOnce(oldKeyText, R"("attachments":[])",
                R"("attachments":[{"id":"vet-lab-file-o1","fileName":"idrar.pdf","mimeType":"application/pdf",)"
                R"("sizeBytes":1000,"sha256":")" +
                    std::string(64, 'b') +
                    R"(","localRelativePath":"eski/idrar.pdf","storageObjectKey":"baska-isletme/branch-main/)"
                    R"(vet-lab-oldkey/vet-lab-file-o1.pdf","storageSynced":true}])");
    ASSERT_EQ(writeRecordRow(business, "veterinaryLabResults", oldKey.id, oldKeyText), 201);

    // A weight too small for a double reads as 0.
    VeterinaryVitalRecord vital;
    vital.id = QStringLiteral("vet-vital-tiny");
    vital.branchId = QStringLiteral("branch-main");
    vital.customerId = own->customerId;
    vital.petProfileId = own->petProfileId;
    vital.weightKg = 4.5;
    std::string vitalText = recordjson::recordText(vital);
    replaceOnce(vitalText, R"("weightKg":4.5)", R"("weightKg":1e-400)");
    ASSERT_EQ(writeRecordRow(business, "veterinaryVitalRecords", vital.id, vitalText), 201);

    const QString noIdKey = QStringLiteral("veterinaryLabResults/vet-lab-noid");
    const QString oldKeyKey = QStringLiteral("veterinaryLabResults/vet-lab-oldkey");
    const QString vitalKey = QStringLiteral("veterinaryVitalRecords/vet-vital-tiny");
    QStringList pushed;
    owner->cloudEngine().setBeforePushForTesting([&pushed](QString key) -> QCoro::Task<> {
        pushed.append(key);
        co_return;
    });

    // Read in this device's form, and nothing of it goes back up, run after run.
    for (int run = 0; run < 3; ++run) {
        EXPECT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
        EXPECT_EQ(owner->cloudPhase, CloudSyncPhase::ready);
    }
    EXPECT_TRUE(pushed.isEmpty()) << pushed.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(labResult(owner, noId.id));
    ASSERT_EQ(labResult(owner, noId.id)->attachments.size(), 1u);
    EXPECT_FALSE(labResult(owner, noId.id)->attachments.front().id.isEmpty());
    ASSERT_TRUE(labResult(owner, oldKey.id));
    ASSERT_EQ(owner->veterinaryVitalRecords.size(), 1u);
    EXPECT_EQ(owner->veterinaryVitalRecords.front()->weightKg.value_or(-1.0), 0.0);
    for (const QString &key : {noIdKey, oldKeyKey, vitalKey})
        EXPECT_EQ(cloudVersion(owner, key), 1) << key.toStdString();

    // Edited here, the two results are refused: set aside and told once, while the other changes go up.
    labResult(owner, noId.id)->notes = QStringLiteral("Tekrar bakılacak");
    labResult(owner, oldKey.id)->notes = QStringLiteral("Kontrol");
    customerNamed(*owner, QStringLiteral("cust-2"))->name = QStringLiteral("Berk Can");
    owner->notifyListeners();
    EXPECT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
    EXPECT_EQ(owner->cloudPhase, CloudSyncPhase::ready);
    EXPECT_TRUE(owner->cloudEngine().conflicts().isEmpty());
    EXPECT_FALSE(owner->cloudChangesPending);
    const std::optional<QString> notice = owner->cloudEngine().takeSetAsideNotice();
    ASSERT_TRUE(notice.has_value());
    // Each named as the user knows it: the test, the pet and its owner, the date.
    EXPECT_EQ(*notice, QStringLiteral("Sunucunun kabul etmediği 2 kayıt eşitlemenin dışında bırakıldı: Tahlil sonucu "
                                      "“Hemogram” (Pamuk · Ayşe · 07.03.2026), Tahlil sonucu “İdrar” (Pamuk · Ayşe · "
                                      "07.03.2026). Kayıt bu cihazda olduğu gibi duruyor; burada ya da bulutta "
                                      "değiştiğinde yeniden gönderilir. Diğer kayıtlar otomatik olarak eşitlenmeye "
                                      "devam ediyor."));
    EXPECT_TRUE(owner->cloudMessage.contains(QStringLiteral("Tahlil sonucu “Hemogram”")))
        << owner->cloudMessage.toStdString();
    EXPECT_EQ(cloudVersion(owner, noIdKey), 1);
    EXPECT_EQ(cloudVersion(owner, oldKeyKey), 1);

    // Another device's change still arrives and a change here still goes up; the refused ones are not sent again.
    Device other(config);
    labfiles::signIn(other, email);
    EXPECT_EQ(customerNamed(*other, QStringLiteral("cust-2"))->name, QStringLiteral("Berk Can"));
    customerNamed(*other, QStringLiteral("cust-1"))->name = QStringLiteral("Ayşe Kaya");
    other->notifyListeners();
    ASSERT_FALSE(labfiles::sync(other).has_value()) << other->cloudMessage.toStdString();
    pushed.clear();
    addCustomer(*owner, QStringLiteral("cust-3"), QStringLiteral("Cem"));
    EXPECT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
    EXPECT_EQ(owner->cloudPhase, CloudSyncPhase::ready);
    EXPECT_EQ(customerNamed(*owner, QStringLiteral("cust-1"))->name, QStringLiteral("Ayşe Kaya"));
    EXPECT_EQ(pushed, QStringList{QStringLiteral("customers/cust-3")});
    EXPECT_FALSE(owner->cloudEngine().takeSetAsideNotice().has_value());
    ASSERT_FALSE(labfiles::sync(other).has_value());
    EXPECT_TRUE(customerNamed(*other, QStringLiteral("cust-3")));

    // A restart keeps them set aside: the session's first run ends synchronised and tells nothing anew.
    owner->cloudEngine().setBeforePushForTesting(nullptr);
    owner.restart(config);
    EXPECT_EQ(owner->cloudPhase, CloudSyncPhase::ready) << owner->cloudMessage.toStdString();
    EXPECT_TRUE(owner->cloudMessage.contains(QStringLiteral("Tahlil sonucu “İdrar”")))
        << owner->cloudMessage.toStdString();
    EXPECT_FALSE(owner->cloudEngine().takeSetAsideNotice().has_value());
    EXPECT_EQ(labResult(owner, noId.id)->notes, QStringLiteral("Tekrar bakılacak"));
    customerNamed(*other, QStringLiteral("cust-2"))->name = QStringLiteral("Berk Cem");
    other->notifyListeners();
    ASSERT_FALSE(labfiles::sync(other).has_value());
    EXPECT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
    EXPECT_EQ(customerNamed(*owner, QStringLiteral("cust-2"))->name, QStringLiteral("Berk Cem"));

    // The cloud's copy taken down replaces the refused change, and nothing is set aside any more.
    EXPECT_FALSE(runTask(owner->syncCloud(true)).has_value()) << owner->cloudMessage.toStdString();
    EXPECT_TRUE(labResult(owner, noId.id)->notes.isEmpty());
    EXPECT_TRUE(labResult(owner, oldKey.id)->notes.isEmpty());
    EXPECT_TRUE(owner->cloudSyncService().localMeta.setAside.isEmpty());
    EXPECT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
    EXPECT_FALSE(owner->cloudMessage.contains(QStringLiteral("kabul etmediği"))) << owner->cloudMessage.toStdString();
    for (const QString &key : {noIdKey, oldKeyKey, vitalKey})
        EXPECT_EQ(cloudVersion(owner, key), 1) << key.toStdString();
}
