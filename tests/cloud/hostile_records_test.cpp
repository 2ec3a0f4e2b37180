#include "cloud_support.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_diagnostics.h"
#include "core/store/app_store.h"
#include "core/store/app_store_stock.h"
#include "lab_files_support.h"
#include "tcp_proxy.h"

// Records another member of the business wrote reach the owner's device as the cloud holds them. They are written
// here straight into the backend's table (its service key), as any write the backend let through would land: the
// owner's device must stay safe whatever the backend lets through.

namespace {

struct HostileRecords : ::testing::Test {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    // Every list of the store holds each id once.
    static void expectEachIdOnce(const AppStore &store) {
        forEachCollection(store, [](const CollectionInfo &info, const auto &list) {
            QSet<QString> ids;
            for (const auto &record : list) {
                EXPECT_FALSE(ids.contains(record->id))
                    << info.keyText().toStdString() << " " << record->id.toStdString();
                ids.insert(record->id);
            }
        });
    }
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

// Rows another member wrote under keys of its own whose payload is another record (the owner's customer, a stock
// balance) or has no id the program would make: the owner's device takes none of them, so it files nothing twice and
// sends nothing back under another key, in this session, the next one and on a new device. One sentence of the status
// names them; the cloud's own rows stay as they were.
TEST_F(HostileRecords, RowsThatAreNotTheRecordTheirKeyNamesAreNeitherTakenNorSentBack) {
    const QString email = registerBusiness(config);
    Device owner(config);
    labfiles::signIn(owner, email);
    const QString business = owner->cloudSyncService().localMeta.businessId;
    const auto customer = labfiles::customerWithAPet(owner);
    StockItemForm item;
    item.name = QStringLiteral("Amoksisilin");
    item.quantity = 10;
    ASSERT_EQ(addStockItem(*owner, item), std::nullopt);
    const QString balanceId = QStringLiteral("branch-stock-branch-main-") + owner->stockItems.back()->id;
    ASSERT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
    const QStringList ownKeys{QStringLiteral("customers/cust-1"), QStringLiteral("branchStockBalances/") + balanceId};
    auto rows = [&](const QStringList &keys) { return runTask(owner->cloudSyncService().fetchRecordsByKeys(keys)); };
    const std::vector<CloudRecord> ownRows = rows(ownKeys);
    ASSERT_EQ(ownRows.size(), 2u);
    // The rows of the two collections written to.
    auto rowsWritten = [&owner] {
        const std::vector<CloudRecord> all = runTask(owner->cloudSyncService().fetchRecords());
        return std::count_if(all.begin(), all.end(), [](const CloudRecord &row) {
            return row.entityType == QLatin1String("customers") ||
                   row.entityType == QLatin1String("branchStockBalances");
        });
    };
    const auto rowsBefore = rowsWritten();

    // The owner's customer taken over (another name, phone and branch, no pet), a balance of 999, and customers with
    // no id, a number for one, a slash in it, or a no-break space before "..".
    Customer taken = *customer;
    taken.name = QStringLiteral("ELE GEÇİRİLDİ");
    taken.phone = QStringLiteral("05559999999");
    taken.branchId = QStringLiteral("branch-2");
    taken.linkedProfiles.clear();
    BranchStockBalance balance = *byId(owner->branchStockBalances, balanceId);
    balance.quantity = 999;
    auto customerText = [](const QString &id, const QString &name) {
        Customer c;
        c.id = id;
        c.name = name;
        return recordjson::recordText(c);
    };
    std::string noId = customerText(QStringLiteral("c-noid"), QStringLiteral("Kimliksiz"));
    replaceOnce(noId, R"("id":"c-noid",)", "");
    std::string numberId = customerText(QStringLiteral("c-number"), QStringLiteral("Sayılı"));
    replaceOnce(numberId, R"("id":"c-number")", R"("id":7)");
    const QString dots = QString::fromUtf8("\u00a0..");
    const struct {
        const char *collection;
        QString id;
        std::string payload;
    } hostile[] = {
        {"customers", QStringLiteral("c2-evil"), recordjson::recordText(taken)},
        {"branchStockBalances", QStringLiteral("evil-balance"), recordjson::recordText(balance)},
        {"customers", QStringLiteral("c-noid"), noId},
        {"customers", QStringLiteral("c-number"), numberId},
        {"customers", QStringLiteral("x/y"), customerText(QStringLiteral("x/y"), QStringLiteral("Eğik"))},
        {"customers", dots, customerText(dots, QStringLiteral("Noktalar"))},
    };
    for (const auto &row : hostile)
        ASSERT_EQ(writeRecordRow(business, row.collection, row.id, row.payload), 201) << row.id.toStdString();

    QStringList pushed;
    auto notePushes = [&pushed](Device &device) {
        device->cloudEngine().setBeforePushForTesting([&pushed](QString key) -> QCoro::Task<> {
            pushed.append(key);
            co_return;
        });
    };
    notePushes(owner);
    const QString notice = QStringLiteral(
        "Buluttaki 6 kaydın kimlik bilgisi geçersiz ya da başka bir kayda ait olduğu için alınmadı: Şube stok bakiyesi "
        "(Amoksisilin · Ana Mağaza), Müşteri “Kimliksiz”, Müşteri “Sayılı”, Müşteri “ELE GEÇİRİLDİ”, Müşteri “Eğik” ve "
        "1 kayıt "
        "daha. "
        "Bu cihazdaki kayıtlar olduğu gibi duruyor; bu cihaz o kayıtları değiştirmez ve buluta yazmaz.");
    ASSERT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
    EXPECT_EQ(owner->cloudPhase, CloudSyncPhase::ready);
    EXPECT_EQ(owner->cloudMessage, notice + QStringLiteral(" Diğer kayıtlar eşitlendi."));

    // What the owner's device holds, now and in its next session: its own records as they were, each id once.
    auto expectOwnRecords = [&](const Device &device) {
        expectEachIdOnce(*device);
        const auto own = customerNamed(*device, QStringLiteral("cust-1"));
        ASSERT_TRUE(own);
        EXPECT_EQ(own->name, QStringLiteral("Ayşe"));
        EXPECT_EQ(own->branchId, QStringLiteral("branch-main"));
        EXPECT_EQ(own->linkedProfiles.size(), 1u);
        EXPECT_EQ(device->customers.size(), 1u);
        ASSERT_TRUE(byId(device->branchStockBalances, balanceId));
        EXPECT_EQ(byId(device->branchStockBalances, balanceId)->quantity, 10.0);
        EXPECT_EQ(device->branchStockBalances.size(), 1u);
    };
    expectOwnRecords(owner);
    owner.restart(config);
    EXPECT_EQ(owner->cloudPhase, CloudSyncPhase::ready) << owner->cloudMessage.toStdString();
    notePushes(owner);
    ASSERT_FALSE(labfiles::sync(owner).has_value()) << owner->cloudMessage.toStdString();
    expectOwnRecords(owner);

    // A new device compares every row: it names them too and takes none.
    Device other(config);
    labfiles::signIn(other, email);
    EXPECT_TRUE(other->cloudMessage.contains(notice)) << other->cloudMessage.toStdString();
    notePushes(other);
    ASSERT_FALSE(labfiles::sync(other).has_value()) << other->cloudMessage.toStdString();
    expectOwnRecords(other);

    // Nothing went up: the cloud's own rows are as they were, and no copy came under a key of its own.
    EXPECT_TRUE(pushed.isEmpty()) << pushed.join(QLatin1Char(' ')).toStdString();
    for (const CloudRecord &after : rows(ownKeys)) {
        const auto before = std::find_if(ownRows.begin(), ownRows.end(),
                                         [&after](const CloudRecord &row) { return row.key() == after.key(); });
        ASSERT_NE(before, ownRows.end()) << after.key().toStdString();
        EXPECT_EQ(after.version, before->version) << after.key().toStdString();
        EXPECT_EQ(after.payload, before->payload) << after.key().toStdString();
    }
    EXPECT_EQ(rowsWritten(), rowsBefore + std::ssize(hostile));
}

// A customer whose loyalty points no whole number of the program holds, and tickets whose money no step of the
// program writes (a payment of -1,000,000, a discount of -1e6, a payment given as the text "100"): the owner's
// device takes none of them and names each in Turkish, never showing another number in their place.
TEST_F(HostileRecords, NumbersTheProgramCannotHoldOrMoneyNoStepWritesAreNamedAndNotTaken) {
    const QString email = registerBusiness(config);
    Device owner(config);
    labfiles::signIn(owner, email);
    const QString business = owner->cloudSyncService().localMeta.businessId;

    Customer points;
    points.id = QStringLiteral("cust-points");
    points.name = QStringLiteral("Puanlı");
    std::string pointsText = recordjson::recordText(points);
    replaceOnce(pointsText, R"("loyaltyPoints":0)", R"("loyaltyPoints":1e15)");
    ASSERT_EQ(writeRecordRow(business, "customers", points.id, pointsText), 201);
    const auto ticketWith = [&](const char *id, const char *field, const char *value) {
        SalesTicket ticket;
        ticket.id = QString::fromLatin1(id);
        ticket.branchId = QStringLiteral("branch-main");
        TicketPayment payment;
        payment.id = QStringLiteral("payment-1");
        payment.amount = 100;
        ticket.payments.push_back(payment);
        std::string text = recordjson::recordText(ticket);
        replaceOnce(text, field, value);
        ASSERT_EQ(writeRecordRow(business, "salesTickets", ticket.id, text), 201);
    };
    ticketWith("ticket-minus", R"("amount":100.0)", R"("amount":-1000000)");
    ticketWith("ticket-discount", R"("discountAmount":0.0)", R"("discountAmount":-1e6)");
    ticketWith("ticket-text", R"("amount":100.0)", R"("amount":"100")");

    ASSERT_FALSE(runTask(owner->syncCloud(true)).has_value()) << owner->cloudMessage.toStdString();
    for (const QString &named : {QStringLiteral("Buluttaki 4 kayıt okunamadığı için alınmadı"),
                                 QStringLiteral("Müşteri “Puanlı”"), QStringLiteral("Adisyon")})
        EXPECT_TRUE(owner->cloudMessage.contains(named)) << owner->cloudMessage.toStdString();
    EXPECT_FALSE(customerNamed(*owner, points.id));
    EXPECT_TRUE(owner->salesTickets.empty());
}
