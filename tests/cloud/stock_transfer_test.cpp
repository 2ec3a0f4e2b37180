/*
 * Runs stock transfers between two branches of one business against the backend that LocalBackend
 * provides, and checks both the device stores and the rows the cloud holds. The tests that need a
 * connection start with the fixture's setUp, which registers a business and leaves two signed-in
 * devices with the same branches and stock. They then drive the request, ship and receive steps
 * through the "Safely" functions, each run to its end with runTask. An empty optional means that
 * the step succeeded, and a text is the refusal shown to the user. One test skips setUp on
 * purpose, to see those steps answer without a connection.
 */
#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/record_json.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_stock_transfers.h"

namespace {

class StockTransferCloud : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the environment stands before the
    // backend is asked for its configuration.
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();

    static void signIn(Device &device, const QString &email) {
        const std::optional<QString> refusal = runTask(loginCloudUser(*device, email, kPassword));
        // A failed ASSERT leaves this helper but not the test that called it; the test is marked
        // as failed and runs on.
        ASSERT_FALSE(refusal.has_value()) << refusal->toStdString();
    }
    static void sync(Device &device) {
        const std::optional<QString> answer = runTask(device->syncCloud());
        ASSERT_FALSE(answer.has_value()) << answer->toStdString();
    }
    static std::shared_ptr<BusinessBranch> branchNamed(const AppStore &store, const QString &name) {
        for (const auto &branch : store.branches)
            if (branch->name == name) return branch;
        // Callers such as setUp dereference the result at once, so the branch must have been added
        // before it is looked up.
        return nullptr;
    }
    static std::shared_ptr<StockItem> itemNamed(const AppStore &store, const QString &name) {
        for (const auto &item : store.stockItems)
            if (item->name == name) return item;
        return nullptr;
    }

    // The owner on two devices; a second branch and 10 gauze in the main branch, synchronised.
    struct Clinic {
        // Kept so that a test can sign in a further device later, as the one on unknown statuses
        // does.
        QString email;
        QString mainId;
        QString northId;
        QString itemId;
    };
    // The function returns a value, so gtest's ASSERT macros cannot be used in its body; EXPECT
    // records a failure and goes on.
    Clinic setUp(Device &a, Device &b) {
        const QString email = registerBusiness(config);
        signIn(a, email);
        EXPECT_EQ(addBranch(*a, {.address = {}, .name = QStringLiteral("Kuzey Şube"), .phone = {}}), std::nullopt);
        Clinic clinic;
        clinic.email = email;
        clinic.northId = branchNamed(*a, QStringLiteral("Kuzey Şube"))->id;
        // Read after the second branch was added: the tests count on that leaving the current
        // branch unchanged, and on the new item's stock being booked to it.
        clinic.mainId = a->currentBranchId;
        StockItemForm form;
        form.name = QStringLiteral("Gazlı bez");
        form.quantity = 10;
        form.minimumLevel = 1;
        form.unitCost = 4;
        EXPECT_EQ(addStockItem(*a, form), std::nullopt);
        clinic.itemId = itemNamed(*a, QStringLiteral("Gazlı bez"))->id;
        // Must come before the second device signs in, so that its first load already finds the
        // branch and the item.
        sync(a);
        signIn(b, email);
        return clinic;
    }
    // The item is dereferenced unchecked, so it must exist in the given store.
    static double in(const AppStore &store, const QString &itemId, const QString &branchId) {
        return stockQuantityForBranch(store, *stockItemById(store, itemId), branchId);
    }
};

}  // namespace

TEST_F(StockTransferCloud, ATransferTravelsBetweenDevicesAndBranches) {
    Device a(config);
    Device b(config);
    const Clinic clinic = setUp(a, b);

    StockTransferRequest request{.fromBranchId = clinic.mainId,
                                 .toBranchId = clinic.northId,
                                 .quantities = {{clinic.itemId, 3}},
                                 .note = QStringLiteral("Haftalık")};
    // The request goes to the cloud within this step: no sync call follows, yet the record must
    // already match the cloud's below.
    ASSERT_EQ(runTask(requestStockTransferSafely(*a, request)), std::nullopt);
    // The business is new, so its first transfer is the one just requested.
    const QString id = a->stockTransfers.front()->id;
    EXPECT_TRUE(a->cloudEngine().recordMatchesLocal(QStringLiteral("stockTransfers/") + id));

    // The other device ships it: it synchronises first, so it finds the request.
    ASSERT_EQ(runTask(shipStockTransferSafely(*b, id)), std::nullopt);
    EXPECT_EQ(stockTransferByIdOrNull(*b, id)->status, StockTransferStatus::inTransit);
    // The goods leave the sending branch at shipping, not at receipt: 10 - 3 = 7 while the
    // transfer is still in transit.
    EXPECT_EQ(in(*b, clinic.itemId, clinic.mainId), 7.0);

    // This device has not synchronised since the other one shipped, so the step itself has to
    // fetch the new status before it can receive. The other device then needs a sync to learn of
    // the receipt.
    ASSERT_EQ(runTask(receiveStockTransferSafely(*a, id)), std::nullopt);
    sync(b);
    for (Device *device : {&a, &b}) {
        const auto transfer = stockTransferByIdOrNull(**device, id);
        ASSERT_TRUE(transfer);
        EXPECT_EQ(transfer->status, StockTransferStatus::received);
        EXPECT_TRUE(transfer->completedAt);
        EXPECT_EQ(transfer->receivedAt, transfer->completedAt);
        EXPECT_EQ(in(**device, clinic.itemId, clinic.mainId), 7.0);
        EXPECT_EQ(in(**device, clinic.itemId, clinic.northId), 3.0);
        // A transfer moves stock without changing the total: 7 in the main branch and 3 in the
        // north one still make 10.
        EXPECT_EQ(stockItemById(**device, clinic.itemId)->quantity, 10.0);
        // Movement ids are built from the direction, the transfer id and the item id, so both
        // devices must hold the same two ids for this transfer.
        QStringList movementIds;
        for (const auto &movement : (*device)->stockMovements) movementIds << movement->id;
        EXPECT_TRUE(
            movementIds.contains(QStringLiteral("stock-transfer-out:") + id + QLatin1Char(':') + clinic.itemId));
        EXPECT_TRUE(movementIds.contains(QStringLiteral("stock-transfer-in:") + id + QLatin1Char(':') + clinic.itemId));
    }
    EXPECT_TRUE(a->cloudEngine().conflicts().isEmpty());
    EXPECT_TRUE(b->cloudEngine().conflicts().isEmpty());
}

TEST_F(StockTransferCloud, ARefusedShipmentChangesNothingHereOrThere) {
    Device a(config);
    Device b(config);
    const Clinic clinic = setUp(a, b);
    ASSERT_EQ(
        runTask(requestStockTransferSafely(
            *a, {.fromBranchId = clinic.mainId, .toBranchId = clinic.northId, .quantities = {{clinic.itemId, 4}}})),
        std::nullopt);
    const QString id = a->stockTransfers.front()->id;
    sync(a);
    const auto balance = branchStockBalance(*a, clinic.itemId, clinic.mainId);
    // The stamps and the movement count are copied before the step, since the records themselves
    // may be altered in place by it.
    const LocalDateTime balanceStamp = balance->updatedAt;
    const LocalDateTime itemStamp = stockItemById(*a, clinic.itemId)->updatedAt;
    const std::size_t movements = a->stockMovements.size();

    // This device believes the balance is at a version the backend never gave: the backend refuses the step.
    CloudRecordStates states = *a->cloudSyncService().localMeta.recordStates;
    const QString balanceKey = QStringLiteral("branchStockBalances/") + balance->id;
    // Without this check a missing key could go unnoticed, because looking it up with operator[]
    // would hand back a fresh entry.
    ASSERT_TRUE(states.contains(balanceKey));
    const CloudRecordMeta truth = states[balanceKey];
    // If the true version were 1, the device would now claim 8, so its write of the balance cannot
    // fit what the backend holds.
    states[balanceKey].version = truth.version + 7;
    // The run before the step compares only what changed since its mark: the belief stands.
    CloudLocalMeta believed = a->cloudSyncService().localMeta;
    // The states are held through a pointer to const, so the altered copy is put in as a new map
    // instead of editing the shared one.
    believed.recordStates = std::make_shared<const CloudRecordStates>(std::move(states));
    a->cloudSyncService().localMeta = believed;

    const std::optional<QString> refusal = runTask(shipStockTransferSafely(*a, id));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->startsWith(QStringLiteral("Stok kaydı başka bir cihazda değiştirilmiş")))
        << refusal->toStdString();
    const auto transfer = stockTransferByIdOrNull(*a, id);
    EXPECT_EQ(transfer->status, StockTransferStatus::requested);
    EXPECT_FALSE(transfer->shippedAt);
    EXPECT_FALSE(transfer->shippedByUserId);
    EXPECT_EQ(in(*a, clinic.itemId, clinic.mainId), 10.0);
    // An unchanged stamp shows more than the quantity does: a balance of 10 put back under a new
    // time would fail here.
    EXPECT_EQ(branchStockBalance(*a, clinic.itemId, clinic.mainId)->updatedAt, balanceStamp);
    EXPECT_EQ(stockItemById(*a, clinic.itemId)->updatedAt, itemStamp);
    EXPECT_EQ(stockItemById(*a, clinic.itemId)->quantity, 10.0);
    EXPECT_EQ(a->stockMovements.size(), movements);

    // The other device reads from the cloud, so it shows whether part of the refused step got
    // there.
    sync(b);
    EXPECT_EQ(stockTransferByIdOrNull(*b, id)->status, StockTransferStatus::requested);
    EXPECT_EQ(in(*b, clinic.itemId, clinic.mainId), 10.0);
    // The north branch may have no balance record or one of zero; both mean that nothing arrived.
    EXPECT_FALSE(branchStockBalance(*b, clinic.itemId, clinic.northId) &&
                 branchStockBalance(*b, clinic.itemId, clinic.northId)->quantity != 0.0);
}

// A transfer whose status is missing or unknown read as a draft and went back to the cloud as one, and a status
// left out once let a member walk a request past its steps. The backend refuses a write without a status; rows that
// hold one anyway (written before, or by anything the backend lets through) are named and left alone by the owner's
// devices, and a device never sends a status it did not read.
TEST_F(StockTransferCloud, ATransferWithoutAKnownStatusIsNeitherTakenNorWrittenBack) {
    Device a(config);
    Device b(config);
    const Clinic clinic = setUp(a, b);
    ASSERT_EQ(
        runTask(requestStockTransferSafely(
            *a, {.fromBranchId = clinic.mainId, .toBranchId = clinic.northId, .quantities = {{clinic.itemId, 2}}})),
        std::nullopt);
    const QString good = a->stockTransfers.front()->id;
    const QString goodKey = QStringLiteral("stockTransfers/") + good;
    // Reads the row from the backend, not from the device's store; a key without a row gives a
    // default record.
    const auto cloudRow = [&a](const QString &key) {
        const std::vector<CloudRecord> rows = runTask(a->cloudSyncService().fetchRecordsByKeys({key}));
        return rows.empty() ? CloudRecord{} : rows.front();
    };
    const CloudRecord goodBefore = cloudRow(goodKey);
    ASSERT_EQ(goodBefore.version, 1);

    // A member's write of the request without its status is refused.
    nlohmann::ordered_json statusless = nlohmann::ordered_json::parse(goodBefore.payload);
    statusless.erase("status");
    // The version sent is the one the cloud holds, so the refusal cannot be put down to a stale
    // version.
    const CloudRecordPushResult pushed =
        runTask(a->cloudSyncService().pushRecord(QStringLiteral("hostile"), false, QStringLiteral("stockTransfers"),
                                                 goodBefore.version, statusless.dump(), good));
    EXPECT_FALSE(pushed.ok);
    EXPECT_EQ(cloudRow(goodKey).version, goodBefore.version);

    // Rows that hold no status, or one the program does not know, as the backend would keep what it let through.
    const QString business = a->cloudSyncService().localMeta.businessId;
    StockTransfer hostile;
    hostile.businessId = business;
    hostile.fromBranchId = clinic.mainId;
    hostile.toBranchId = clinic.northId;
    hostile.lines = {{.stockItemId = clinic.itemId, .quantity = 5, .unitCostSnapshot = 4}};
    hostile.createdAt = LocalDateTime::now();
    // A null JSON value stands for "no status": the loop then removes the key, while the other
    // case writes a status the program does not know.
    for (const auto &[id, status] : {std::pair{"stock-transfer-nostatus", nlohmann::ordered_json()},
                                     std::pair{"stock-transfer-shipped", nlohmann::ordered_json("shipped")}}) {
        hostile.id = QString::fromLatin1(id);
        nlohmann::ordered_json payload = nlohmann::ordered_json::parse(recordjson::recordText(hostile));
        if (status.is_null())
            payload.erase("status");
        else
            payload["status"] = status;
        // Dumped once and used for both the checksum and the payload, so that the two belong to
        // the same text.
        const std::string text = payload.dump();
        const std::string row = R"({"business_id":)" + nlohmann::json(business.toStdString()).dump() +
                                R"(,"entity_type":"stockTransfers","record_id":")" + id +
                                R"(","version":1,"checksum":")" + AppStore::_recordChecksum(text).toStdString() +
                                R"(","payload":)" + text + "}";
        // The row goes straight into the table, past pushRecord, which was just seen to refuse a
        // payload without a status; 201 is HTTP's "Created".
        ASSERT_EQ(insertAsService(QStringLiteral("salon_records"), row), 201);
    }
    const QStringList hostileKeys = {QStringLiteral("stockTransfers/stock-transfer-nostatus"),
                                     QStringLiteral("stockTransfers/stock-transfer-shipped")};

    // The owner's store signs in: the good request arrives, the others are named and not taken.
    Device owner(config);
    signIn(owner, clinic.email);
    // The count in the message covers just the two inserted rows; the good request is not among
    // them.
    EXPECT_TRUE(owner->cloudMessage.contains(QStringLiteral("2 stok transferinin durumu tanınmadığı için alınmadı")))
        << owner->cloudMessage.toStdString();
    ASSERT_TRUE(stockTransferByIdOrNull(*owner, good));
    EXPECT_EQ(stockTransferByIdOrNull(*owner, good)->status, StockTransferStatus::requested);
    EXPECT_FALSE(stockTransferByIdOrNull(*owner, QStringLiteral("stock-transfer-nostatus")));
    EXPECT_FALSE(stockTransferByIdOrNull(*owner, QStringLiteral("stock-transfer-shipped")));
    // A device signed in before takes nothing of them either.
    sync(b);
    EXPECT_FALSE(stockTransferByIdOrNull(*b, QStringLiteral("stock-transfer-nostatus")));

    // A transfer held here as a draft (a status this device did not read) is never sent: the cloud's record stands.
    stockTransferByIdOrNull(*owner, good)->status = StockTransferStatus::draft;
    // Reports the record as changed, so that the following run has a reason to consider sending
    // it.
    owner->notifyListeners(StoreChange::record(Collection::stockTransfers, good));
    sync(owner);
    EXPECT_EQ(stockTransferByIdOrNull(*owner, good)->status, StockTransferStatus::requested);
    // Version and checksum together show that the draft was not written: the local status came
    // back from the cloud, not the other way round.
    EXPECT_EQ(cloudRow(goodKey).version, goodBefore.version);
    EXPECT_EQ(cloudRow(goodKey).checksum, goodBefore.checksum);

    // Automatic synchronisation still runs.
    owner->setTimerIntervalsForTesting(350, 50, 100000000);
    // No sync call follows, so the customer can reach the cloud only through a run the timers
    // start.
    addCustomer(*owner, QStringLiteral("cust-auto"), QStringLiteral("Otomatik"));
    EXPECT_TRUE(
        waitUntil([&] { return owner->cloudEngine().recordMatchesLocal(QStringLiteral("customers/cust-auto")); }));
    // Timers are stopped before waiting, so that no new run begins between the wait and the look
    // at the phase.
    owner->cloudEngine().stopTimers();
    owner.waitIdle();
    EXPECT_EQ(owner->cloudPhase, CloudSyncPhase::ready) << owner->cloudMessage.toStdString();

    for (const QString &key : hostileKeys) {
        const CloudRecord row = cloudRow(key);
        EXPECT_EQ(row.version, 1) << key.toStdString();
        // The fallback "(none)" tells a row still lacking its status from one that a device has
        // filled in.
        EXPECT_EQ(nlohmann::json::parse(row.payload).value("status", std::string("(none)")),
                  key.endsWith(QLatin1String("shipped")) ? "shipped" : "(none)");
    }
}

TEST_F(StockTransferCloud, OfflineTheGuardedStepsRefuseAndChangeNothing) {
    Device a(config);
    ASSERT_TRUE(a->cloudConfigured());
    ASSERT_FALSE(a->cloudConnected());
    // No sign-in has taken place, so the branches are prepared by hand here.
    _ensureBranchFoundation(*a);
    // The empty request and the made-up ids below would be wrong in themselves; getting the
    // connection message shows that the connection is checked before the arguments.
    EXPECT_EQ(runTask(requestStockTransferSafely(*a, {})),
              QStringLiteral("Mağazalar arası stok talebi için internet ve bulut bağlantısı gereklidir."));
    EXPECT_EQ(runTask(shipStockTransferSafely(*a, QStringLiteral("stock-transfer-x"))),
              QStringLiteral("Mağazalar arası stok sevki için internet ve bulut bağlantısı gereklidir."));
    EXPECT_EQ(runTask(receiveStockTransferSafely(*a, QStringLiteral("stock-transfer-x"))),
              QStringLiteral("Mağazalar arası stok teslimi için internet ve bulut bağlantısı gereklidir."));
    EXPECT_EQ(runTask(cancelStockTransferRequestSafely(*a, QStringLiteral("stock-transfer-x"))),
              QStringLiteral("Stok talebi iptali için internet ve bulut bağlantısı gereklidir."));
    EXPECT_TRUE(a->stockTransfers.empty());
}
