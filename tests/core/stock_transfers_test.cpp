/*
 * Checks the life of a stock transfer between branches, from a request through shipping to receipt
 * or cancellation, using the refusal texts, branch quantities, item totals and movement records it
 * leaves behind. The fixture gives each test its own store with three branches and two items, and
 * its helpers build requests against that store. Steps called directly return nullopt when
 * accepted and a text when refused, so a test can follow a refusal by checking that nothing moved.
 * The order of steps matters: a transfer must be requested before it is shipped and shipped before
 * it is received. The later tests cover undoing a step, the guarded variants that take an id, and
 * the texts and statuses shown or read.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "core/access_support.h"
#include "core/cloud/cloud_record_checks.h"
#include "core/platform/wait_for.h"
#include "core/records/business.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_stock_transfers.h"
#include "support/test_environment.h"

namespace {

using P = UserPermission;
const QString kMain = QStringLiteral("branch-main");
const QString kNorth = QStringLiteral("branch-north");
const QString kSouth = QStringLiteral("branch-south");

// Three branches; gauze (10 in main) and gloves (4 in main, 1 in north).
class StockTransfers : public ::testing::Test {
protected:
    // Declared before the store because members are built in this order and destroyed in reverse,
    // so the environment outlives the store.
    TestEnvironment env;
    AppStore store;
    // Shared with the store's own list, so a test sees a changed total or time stamp through these
    // pointers without looking the item up again.
    std::shared_ptr<StockItem> gauze;
    std::shared_ptr<StockItem> gloves;

    void SetUp() override {
        _ensureBranchFoundation(store);
        accesstest::addBranch(store, kNorth);
        accesstest::addBranch(store, kSouth);
        gauze = add("Gazlı bez", 10, kMain);
        gloves = add("Eldiven", 4, kMain);
        // The movement call names no branch, so the current one decides where the glove goes.
        // After it gloves total 5: 4 in main and 1 in north.
        store.currentBranchId = kNorth;
        EXPECT_EQ(addStockMovement(store, *gloves, StockMovementType::stockIn, 1, {}, LocalDateTime::now()),
                  std::nullopt);
        // Tests that book a movement of their own, such as a sale, rely on main being current when
        // they start.
        store.currentBranchId = kMain;
    }

    // Leaves the given branch as the current one, so the caller must set it back if it needs
    // another. The minimum of 2 and the cost of 7.5 turn up again in later expectations, and the
    // result is the list's last entry because new items are appended.
    std::shared_ptr<StockItem> add(const char *name, double quantity, const QString &branch) {
        store.currentBranchId = branch;
        StockItemForm form;
        form.name = QString::fromUtf8(name);
        form.quantity = quantity;
        form.minimumLevel = 2;
        form.unitCost = 7.5;
        EXPECT_EQ(addStockItem(store, form), std::nullopt);
        return store.stockItems.back();
    }

    // Reads one branch's share, whereas the item's own quantity is the total over the branches.
    double in(const StockItem &item, const QString &branch) { return stockQuantityForBranch(store, item, branch); }

    // By default north asks main for goods. The order of the pairs becomes the order of the
    // transfer's lines, which some tests index.
    StockTransferRequest request(std::vector<std::pair<QString, double>> quantities, const QString &from = kMain,
                                 const QString &to = kNorth) {
        return {.fromBranchId = from, .toBranchId = to, .quantities = std::move(quantities), .note = {}};
    }

    // Takes the first entry because new transfers go to the front of the list, unlike items. The
    // quantities must be ones main can supply, or there is no new transfer to return.
    std::shared_ptr<StockTransfer> requested(std::vector<std::pair<QString, double>> quantities) {
        EXPECT_EQ(requestStockTransfer(store, request(std::move(quantities))), std::nullopt);
        return store.stockTransfers.front();
    }

    // The staff record is added first, under the id the user is then linked to, and it is what
    // holds the branches. The id is counted from the present users, so with one user already there
    // the next is user-2. The returned object is the live one, so a test can change its
    // permissions after signing in.
    std::shared_ptr<AppUser> signInAs(const QString &role, UserPermissionSet permissions, QStringList branches) {
        const QString id = QStringLiteral("user-") + QString::number(store.users.size() + 1);
        accesstest::addStaff(store, id + QStringLiteral("-staff"), std::move(branches));
        auto user = accesstest::addUser(store, id, role, std::move(permissions), id + QStringLiteral("-staff"));
        accesstest::signIn(store, id);
        return user;
    }
};

}  // namespace

TEST_F(StockTransfers, RequestIsCheckedInOrderAndMovesNothing) {
    // Every ordering comparison with NaN is false, so a check written as quantity <= 0 would let
    // it pass. The table requires the same refusal as for zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Relies on SetUp adding south last. It has to be inactive before the loop runs, as two cases
    // use it as source and as target.
    store.branches.back()->isActive = false;  // south
    struct Case {
        const char *what;
        StockTransferRequest request;
        QString refusal;
    };
    // Most rows break one rule and leave the rest intact, so the text shows which check answered.
    // The request for 10.00001 against 10 in stock shows that not even a tiny excess is rounded
    // away, and the two-line request shows that a good first line doesn't hide a short second one.
    const std::vector<Case> cases = {
        {"same branch", request({{gauze->id, 1}}, kMain, kMain),
         QStringLiteral("Kaynak ve talep eden mağaza farklı olmalıdır.")},
        {"unknown branch", request({{gauze->id, 1}}, kMain, QStringLiteral("branch-x")),
         QStringLiteral("Kaynak veya hedef mağaza bulunamadı.")},
        {"inactive source", request({{gauze->id, 1}}, kSouth, kNorth),
         QStringLiteral("Pasif mağazadan stok istenemez.")},
        {"inactive target", request({{gauze->id, 1}}, kMain, kSouth),
         QStringLiteral("Pasif mağazadan stok istenemez.")},
        {"zero", request({{gauze->id, 0}}), QStringLiteral("Talep miktarı sıfırdan büyük olmalıdır.")},
        {"not a number", request({{gauze->id, nan}}), QStringLiteral("Talep miktarı sıfırdan büyük olmalıdır.")},
        {"unknown item", request({{QStringLiteral("stock-x"), 1}}),
         QStringLiteral("Talep edilen stok kartı bulunamadı.")},
        {"beyond the source", request({{gauze->id, 10.00001}}),
         QStringLiteral("Gazlı bez için kaynak mağazada yeterli stok yok.")},
        {"the last line short", request({{gauze->id, 1}, {gloves->id, 5}}),
         QStringLiteral("Eldiven için kaynak mağazada yeterli stok yok.")},
        {"no line", request({}), QStringLiteral("Talep için en az bir ürün seçin.")},
    };
    for (const Case &c : cases) EXPECT_EQ(requestStockTransfer(store, c.request), c.refusal) << c.what;
    EXPECT_TRUE(store.stockTransfers.empty());

    // Switched off for one refusal and back on afterwards, because the accepted request below
    // includes gloves.
    toggleStockItemActive(store, *gloves);
    EXPECT_EQ(requestStockTransfer(store, request({{gloves->id, 1}})), QStringLiteral("Eldiven pasif stok kartıdır."));
    toggleStockItemActive(store, *gloves);

    const std::size_t movements = store.stockMovements.size();
    // Takes the boundary: all 10 of the 10 gauze may be requested, and a fraction such as 1.5 is a
    // valid quantity.
    StockTransferRequest exact = request({{gauze->id, 10}, {gloves->id, 1.5}});
    exact.note = QStringLiteral("  acil  ");
    ASSERT_EQ(requestStockTransfer(store, exact), std::nullopt);
    const StockTransfer &made = *store.stockTransfers.front();
    EXPECT_TRUE(made.id.startsWith(QStringLiteral("stock-transfer-")));
    EXPECT_EQ(made.status, StockTransferStatus::requested);
    EXPECT_EQ(made.note, QStringLiteral("acil"));
    ASSERT_EQ(made.lines.size(), 2u);
    EXPECT_EQ(made.lines[0].stockItemId, gauze->id);
    EXPECT_EQ(made.lines[1].quantity, 1.5);
    EXPECT_EQ(made.lines[1].unitCostSnapshot, 7.5);
    // Nobody is signed in here, so there is no user to record as the creator.
    EXPECT_FALSE(made.createdByUserId);
    // A request reserves nothing. Main still shows 10 although all 10 are asked for, which is why
    // shipping has to check again.
    EXPECT_EQ(in(*gauze, kMain), 10.0);
    EXPECT_EQ(store.stockMovements.size(), movements);
}

TEST_F(StockTransfers, ShipThenReceiveMovesTheStockBetweenBranches) {
    const auto transfer = requested({{gauze->id, 3}, {gloves->id, 2}});
    ASSERT_EQ(shipStockTransfer(store, *transfer), std::nullopt);
    EXPECT_EQ(transfer->status, StockTransferStatus::inTransit);
    EXPECT_EQ(in(*gauze, kMain), 7.0);
    EXPECT_EQ(in(*gloves, kMain), 2.0);
    // Goods on the way belong to no branch. Gauze falls from 10 to 7, and gloves are 2 in main
    // plus 1 in north, so the totals drop until the receipt.
    EXPECT_EQ(gauze->quantity, 7.0);
    EXPECT_EQ(gloves->quantity, 3.0);
    // Movements are listed newest first. Gauze is the first line and is booked first, so it sits
    // at index 1 behind the gloves.
    const StockMovement &out = *store.stockMovements[1];
    // The id is built from the transfer and the item, so one shipment can hold only one outgoing
    // movement per item. That is why repeated lines have to be merged before booking.
    EXPECT_EQ(out.id, QStringLiteral("stock-transfer-out:") + transfer->id + QLatin1Char(':') + gauze->id);
    EXPECT_EQ(out.type, StockMovementType::stockOut);
    EXPECT_EQ(out.branchId, kMain);
    EXPECT_EQ(out.reason, transfer->id + QStringLiteral(" stok talebi sevk çıkışı"));
    EXPECT_EQ(out.createdAt, *transfer->shippedAt);
    EXPECT_EQ(store.stockMovements[0]->id,
              QStringLiteral("stock-transfer-out:") + transfer->id + QLatin1Char(':') + gloves->id);
    // Without this refusal a second call would take the 3 gauze and 2 gloves out of main again.
    // Cancelling is refused too, since the goods have already left.
    EXPECT_EQ(shipStockTransfer(store, *transfer), QStringLiteral("Yalnızca bekleyen stok talebi sevk edilebilir."));
    EXPECT_EQ(cancelStockTransferRequest(store, *transfer),
              QStringLiteral("Yalnızca bekleyen stok talebi iptal edilebilir."));

    ASSERT_EQ(receiveStockTransfer(store, *transfer), std::nullopt);
    EXPECT_EQ(transfer->status, StockTransferStatus::received);
    EXPECT_EQ(transfer->receivedAt, transfer->completedAt);
    // North had no gauze balance: it is made with the item's minimum.
    const auto northGauze = branchStockBalance(store, gauze->id, kNorth);
    ASSERT_TRUE(northGauze);
    EXPECT_EQ(northGauze->quantity, 3.0);
    EXPECT_EQ(northGauze->minimumLevel, 2.0);
    EXPECT_EQ(in(*gloves, kNorth), 3.0);
    // Both totals are back at their starting 10 and 5, so a finished transfer changes where stock
    // lies but not how much there is.
    EXPECT_EQ(gauze->quantity, 10.0);
    EXPECT_EQ(gloves->quantity, 5.0);
    EXPECT_EQ(store.stockMovements[0]->type, StockMovementType::stockIn);
    EXPECT_EQ(store.stockMovements[0]->reason, transfer->id + QStringLiteral(" stok talebi teslim girişi"));
    EXPECT_EQ(receiveStockTransfer(store, *transfer), QStringLiteral("Yalnızca yoldaki stok sevki teslim alınabilir."));
}

TEST_F(StockTransfers, ShippingRechecksEveryLineBeforeAnythingMoves) {
    const auto transfer = requested({{gauze->id, 3}, {gloves->id, 4}});
    // The request for 4 gloves was valid when made. Taking one out leaves 3 in main, so the
    // earlier check no longer holds at shipping time.
    EXPECT_EQ(addStockMovement(store, *gloves, StockMovementType::stockOut, 1, {}, LocalDateTime::now()), std::nullopt);
    const std::size_t movements = store.stockMovements.size();
    // The gauze line comes first and would pass by itself. Booking line by line would have taken 3
    // gauze before the gloves failed, so every line must be checked before the first is booked.
    EXPECT_EQ(shipStockTransfer(store, *transfer), QStringLiteral("Eldiven için kaynak mağazada yeterli stok yok."));
    EXPECT_EQ(in(*gauze, kMain), 10.0);
    EXPECT_EQ(store.stockMovements.size(), movements);
    EXPECT_EQ(transfer->status, StockTransferStatus::requested);

    // The refused shipment left the transfer pending, so it can still be cancelled. No stock had
    // left, so there is none to give back.
    ASSERT_EQ(cancelStockTransferRequest(store, *transfer), std::nullopt);
    EXPECT_EQ(transfer->status, StockTransferStatus::cancelled);
    EXPECT_TRUE(transfer->cancelledAt);
    EXPECT_EQ(in(*gauze, kMain), 10.0);
}

// 10 gauze in main: 6 + 6 passes each line's check alone but not the item's whole quantity.
TEST_F(StockTransfers, AnItemNamedTwiceIsCheckedAndMovedAsOneQuantity) {
    // The gloves stand between the two gauze lines, so adding up must not depend on equal items
    // being neighbours. The sum is 12 against 10 in stock.
    EXPECT_EQ(requestStockTransfer(store, request({{gauze->id, 6}, {gloves->id, 1}, {gauze->id, 6}})),
              QStringLiteral("Gazlı bez için kaynak mağazada yeterli stok yok."));
    EXPECT_TRUE(store.stockTransfers.empty());
    // The two gauze lines become one of 6 in the place of the first, leaving two lines instead of
    // three.
    const auto merged = requested({{gauze->id, 3}, {gloves->id, 1}, {gauze->id, 3}});
    ASSERT_EQ(merged->lines.size(), 2u);
    EXPECT_EQ(merged->lines[0].stockItemId, gauze->id);
    EXPECT_EQ(merged->lines[0].quantity, 6.0);

    // A stored transfer naming the item twice (from another device or an older document).
    const auto doubled = requested({{gauze->id, 6}});
    // Edits the stored lines directly, past the merging done at request time, so the shipment
    // itself meets 6 + 6 against 10.
    doubled->lines.push_back(doubled->lines.front());
    const std::size_t movements = store.stockMovements.size();
    EXPECT_EQ(shipStockTransfer(store, *doubled), QStringLiteral("Gazlı bez için kaynak mağazada yeterli stok yok."));
    EXPECT_EQ(in(*gauze, kMain), 10.0);
    EXPECT_EQ(store.stockMovements.size(), movements);

    doubled->lines = {{.stockItemId = gauze->id, .quantity = 2}, {.stockItemId = gauze->id, .quantity = 2}};
    ASSERT_EQ(shipStockTransfer(store, *doubled), std::nullopt);
    // 10 - (2 + 2) = 6. The other transfer, still pending with 6 gauze, holds nothing back.
    EXPECT_EQ(in(*gauze, kMain), 6.0);
    ASSERT_EQ(store.stockMovements.size(), movements + 1);  // one movement id per item
    EXPECT_EQ(store.stockMovements.front()->quantity, 4.0);
    ASSERT_EQ(receiveStockTransfer(store, *doubled), std::nullopt);
    EXPECT_EQ(in(*gauze, kNorth), 4.0);
    EXPECT_EQ(gauze->quantity, 10.0);
}

TEST_F(StockTransfers, SignedInUsersNeedTheRightAndTheirBranch) {
    const auto transfer = requested({{gauze->id, 1}});
    // The transfer above was made before anyone signed in. This user belongs to south, which is
    // neither its source nor its target, and lacks the right to manage stock.
    const auto user = signInAs(roles::reception, {P::stockView}, {kSouth});
    EXPECT_EQ(requestStockTransfer(store, request({{gauze->id, 1}})),
              QStringLiteral("Stok talebi oluşturma yetkiniz yok."));
    EXPECT_EQ(shipStockTransfer(store, *transfer), QStringLiteral("Stok sevk etme yetkiniz yok."));
    EXPECT_EQ(cancelStockTransferRequest(store, *transfer), QStringLiteral("Stok talebi iptal etme yetkiniz yok."));

    // With the right granted in place, the refusals now come from the branch rules: asking is tied
    // to the target branch and shipping to the source.
    user->permissions = {P::stockManage, P::stockView};
    EXPECT_EQ(requestStockTransfer(store, request({{gauze->id, 1}})),
              QStringLiteral("Yalnızca yetkili olduğunuz mağaza adına stok isteyebilirsiniz."));
    EXPECT_EQ(shipStockTransfer(store, *transfer), QStringLiteral("Bu talebin kaynak mağazasında sevk yetkiniz yok."));
    EXPECT_EQ(cancelStockTransferRequest(store, *transfer),
              QStringLiteral("Bu stok talebini iptal etme yetkiniz yok."));

    // A user of the requesting branch may cancel but not ship.
    store.staff.back()->branchIds = {kNorth};
    EXPECT_EQ(shipStockTransfer(store, *transfer), QStringLiteral("Bu talebin kaynak mağazasında sevk yetkiniz yok."));
    ASSERT_EQ(cancelStockTransferRequest(store, *transfer), std::nullopt);
    EXPECT_EQ(transfer->cancelledByUserId, user->id);

    // Copies the cancelled transfer and puts the copy straight into transit, so no shipment is
    // booked. The iterator stays valid only while the transfer list isn't resized.
    const auto next =
        store.stockTransfers.emplace(store.stockTransfers.begin(), std::make_shared<StockTransfer>(*transfer));
    (*next)->id = QStringLiteral("stock-transfer-2");
    (*next)->status = StockTransferStatus::inTransit;
    store.staff.back()->branchIds = {kMain};
    EXPECT_EQ(receiveStockTransfer(store, **next),
              QStringLiteral("Bu sevkin hedef mağazasında teslim alma yetkiniz yok."));
    // Both rules are broken now, the missing right and the wrong branch. The text about the right
    // is expected, so that check comes first.
    user->permissions = {P::stockView};
    EXPECT_EQ(receiveStockTransfer(store, **next), QStringLiteral("Stok teslim alma yetkiniz yok."));
    // The staff manager acts for every branch.
    user->permissions = {P::stockManage, P::staffManage};
    EXPECT_EQ(receiveStockTransfer(store, **next), std::nullopt);
    EXPECT_EQ((*next)->receivedByUserId, user->id);
}

TEST_F(StockTransfers, UndoingAStepKeepsWhatChangedMeanwhile) {
    const auto transfer = requested({{gauze->id, 3}, {gloves->id, 1}});
    // Taken before shipping, so it holds main's 10 gauze and 4 gloves as the step found them.
    const StockBalanceSnapshots before = _captureStockBalanceSnapshots(store, kMain, transfer->lines);
    const LocalDateTime itemStampBefore = gauze->updatedAt;
    ASSERT_EQ(shipStockTransfer(store, *transfer), std::nullopt);
    const LocalDateTime stepAt = *transfer->shippedAt;
    // Read before the sale, so these are the stamps the shipment itself left on the items.
    std::map<QString, LocalDateTime> stamps{{gauze->id, gauze->updatedAt}, {gloves->id, gloves->updatedAt}};
    // Meanwhile a sale took 2 gloves out of main.
    EXPECT_EQ(addStockMovement(store, *gloves, StockMovementType::stockOut, 2, {}, LocalDateTime::now()), std::nullopt);
    // The factor is the direction the step had: -1 for goods taken out of this branch. Undoing
    // adds the line quantities back to what is there now, so gauze goes 7 + 3 = 10 and gloves 1 +
    // 1 = 2.
    _undoStockTransferBalances(store, kMain, transfer->lines, -1.0, before, stamps, stepAt);
    EXPECT_EQ(in(*gauze, kMain), 10.0);
    EXPECT_EQ(in(*gloves, kMain), 2.0);  // 4 - 2 sold; the snapshot's 4 would have erased the sale
    EXPECT_EQ(gauze->quantity, 10.0);
    EXPECT_EQ(gloves->quantity, 3.0);
    // Nothing touched the gauze after the shipment, so its earlier stamp comes back along with its
    // quantity.
    EXPECT_EQ(gauze->updatedAt, itemStampBefore);

    // A balance the receipt made goes again when it holds nothing.
    transfer->status = StockTransferStatus::requested;
    // The undo is handed the lines and not the document, so the test sets the status back by hand
    // before it can ship again.
    ASSERT_EQ(shipStockTransfer(store, *transfer), std::nullopt);
    const StockBalanceSnapshots northBefore = _captureStockBalanceSnapshots(store, kNorth, transfer->lines);
    EXPECT_FALSE(northBefore.at(gauze->id).exists);
    ASSERT_EQ(receiveStockTransfer(store, *transfer), std::nullopt);
    std::map<QString, LocalDateTime> received{{gauze->id, gauze->updatedAt}, {gloves->id, gloves->updatedAt}};
    // Receiving added goods, hence +1. Gauze returns to 0 in a balance that didn't exist before
    // and is removed, while gloves go from 2 to 1 in a balance that did exist and is kept.
    _undoStockTransferBalances(store, kNorth, transfer->lines, 1.0, northBefore, received, *transfer->receivedAt);
    EXPECT_FALSE(branchStockBalance(store, gauze->id, kNorth));
    EXPECT_EQ(in(*gloves, kNorth), 1.0);
}

TEST_F(StockTransfers, WithoutBackendSettingsTheGuardedStepsActLocally) {
    // Stops the test if a backend is configured, as the steps below are meant to act on the local
    // store alone.
    ASSERT_FALSE(store.cloudConfigured());
    ASSERT_EQ(runTask(requestStockTransferSafely(store, request({{gauze->id, 2}}))), std::nullopt);
    const QString id = store.stockTransfers.front()->id;
    EXPECT_EQ(runTask(shipStockTransferSafely(store, id)), std::nullopt);
    EXPECT_EQ(runTask(receiveStockTransferSafely(store, id)), std::nullopt);
    EXPECT_EQ(in(*gauze, kNorth), 2.0);
    // The guarded call keeps the local status rule: a received transfer can no longer be
    // cancelled.
    EXPECT_EQ(runTask(cancelStockTransferRequestSafely(store, id)),
              QStringLiteral("Yalnızca bekleyen stok talebi iptal edilebilir."));
    // These calls take an id and find the document themselves, so an id with no transfer needs a
    // refusal of its own.
    EXPECT_EQ(runTask(shipStockTransferSafely(store, QStringLiteral("stock-transfer-gone"))),
              QStringLiteral("Stok talep belgesi artık bulunmuyor."));
}

TEST_F(StockTransfers, TextsOfTheDialog) {
    // The number is the id's last part in capitals; the prefix and the digits before it are
    // dropped.
    EXPECT_EQ(stockTransferDocumentNumber(QStringLiteral("stock-transfer-20260307-1a2b3c")), QStringLiteral("1A2B3C"));
    EXPECT_EQ(stockTransferUserName(store, std::nullopt), QStringLiteral("Bilinmiyor"));
    EXPECT_EQ(stockTransferUserName(store, QStringLiteral("  ")), QStringLiteral("Bilinmiyor"));
    // An id that matches no user is shown as it stands, so the reader still has something to
    // trace. Only a missing or blank id gives the general text.
    EXPECT_EQ(stockTransferUserName(store, QStringLiteral("user-gone")), QStringLiteral("user-gone"));
    accesstest::addUser(store, QStringLiteral("user-7"), roles::owner)->name = QStringLiteral("Ayla");
    EXPECT_EQ(stockTransferUserName(store, QStringLiteral("user-7")), QStringLiteral("Ayla"));
    EXPECT_EQ(stockTransferStatusLabel(StockTransferStatus::inTransit), QStringLiteral("Sevk edildi / Yolda"));
}

// Only a status the program acts on counts as read: anything else would come back from the record as a draft.
TEST(StockTransferStatusRead, OnlyTheStatusesActedOnAreKnown) {
    // The match is exact: capitals, a neighbouring word such as shipped, a value wrapped in an
    // array, cut-off JSON and a root that isn't an object all count as unknown.
    const std::pair<const char *, bool> cases[] = {
        {R"({"id":"t","status":"requested"})", true},
        {R"({"id":"t","status":"inTransit"})", true},
        {R"({"id":"t","status":"received"})", true},
        {R"({"id":"t","status":"completed"})", true},
        {R"({"id":"t","status":"cancelled"})", true},
        {R"({"id":"t"})", false},
        {R"({"id":"t","status":null})", false},
        {R"({"id":"t","status":"draft"})", false},
        {R"({"id":"t","status":"shipped"})", false},
        {R"({"id":"t","status":"Requested"})", false},
        {R"({"id":"t","status":["requested"]})", false},
        {R"({"id":"t","status":"requested")", false},
        {R"(["requested"])", false},
    };
    for (const auto &[payload, known] : cases) EXPECT_EQ(stockTransferStatusKnown(payload), known) << payload;
}
