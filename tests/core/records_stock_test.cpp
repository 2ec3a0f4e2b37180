/*
 * Pins how the stock and supplier records turn into JSON text and back, and how the stock repairs
 * patch the lists of an AppStore. The record tests give JSON to a Reader whose clock is fixed and
 * whose id numbers start at 100, so even fallback values can be compared exactly. Missing or
 * mistyped values mostly fall back field by field, while some id fields throw and others take a
 * scalar as its text. The repair tests fill the store by hand, run one repair and check what was
 * added, linked or left alone.
 */
#include <gtest/gtest.h>

#include "core/persistence/record_json.h"
#include "core/persistence/stock_repairs.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"
#include "support/record_reader.h"
#include "support/test_environment.h"

using testjson::kReadNow;
using testjson::Reader;

namespace {

// Wraps the shared helper to pin the number of ids drawn, so a stock kind that drew ids for nested
// parts, or none for itself, fails here. Pass a record that the reader would leave unchanged,
// because a value it repairs shows up as a difference.
template <class T>
void expectRoundTrip(const T &record) {
    EXPECT_EQ(testjson::expectRoundTrip(record), 1);  // one id drawn per record; transfer lines have none
}

// The two specs differ in rate, price mode and treatment, so a purchase and a sale spec swapped on
// only one side of the round trip cannot go unnoticed.
const TaxSpec kInclusive20(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
const TaxSpec kExclusive10(10, TaxPriceMode::exclusive, TaxTreatment::exempt);
// Both times carry milliseconds and microseconds, so the round trips cover the six-digit fraction,
// which a whole-second value would leave untouched.
const LocalDateTime kT1(2026, 1, 2, 3, 4, 5, 6, 7);
const LocalDateTime kT2(2025, 12, 31, 23, 59, 59, 999, 999);

}  // namespace

// The values mostly differ from the read fallbacks on purpose: a key the reader skipped would come
// back as its fallback, and a field already holding that fallback would hide the loss. A new field
// needs such a value here too.
TEST(StockRecords, EveryKindSurvivesWriteReadWriteWithOptionalsSet) {
    StockItem item;
    item.id = QStringLiteral("stock-1");
    item.businessId = QStringLiteral("biz-2");
    // Quotes, a line break and letters outside ASCII in one text exercise both JSON escaping and
    // UTF-8.
    item.name = QStringLiteral("Kedi maması \"Somon\"\n2 kg");
    item.category = QStringLiteral("Mama");
    item.brand = QStringLiteral("Çağ");
    item.barcode = QStringLiteral("8690000000001");
    item.unit = StockUnit::kilogram;
    // In binary this sum is 0.30000000000000004, not 0.3, so a writer that rounded to fifteen
    // digits would change the number.
    item.quantity = 0.1 + 0.2;
    // A negative level is stored as it is; reading must not clamp it to zero.
    item.minimumLevel = -1.5;
    item.unitCost = 123.45;
    item.salePrice = 1e9;
    item.purchaseTaxSpec = kInclusive20;
    item.saleTaxSpec = kExclusive10;
    item.isRetailProduct = true;
    item.supplier = QStringLiteral("Anadolu Ecza");
    item.supplierId = QStringLiteral("supplier-1");
    item.notes = QStringLiteral("not");
    item.isActive = false;
    item.updatedAt = kT1;
    expectRoundTrip(item);

    BranchStockBalance balance;
    balance.id = QStringLiteral("branch-stock-branch-2-stock-1");
    balance.businessId = QStringLiteral("biz-2");
    balance.branchId = QStringLiteral("branch-2");
    balance.stockItemId = QStringLiteral("stock-1");
    balance.quantity = 7.25;
    balance.minimumLevel = 2;
    balance.updatedAt = kT2;
    expectRoundTrip(balance);

    StockMovement movement;
    movement.id = QStringLiteral("movement-1");
    movement.branchId = QStringLiteral("branch-2");
    movement.stockItemId = QStringLiteral("stock-1");
    movement.type = StockMovementType::stockOut;
    movement.quantity = 3;
    movement.reason = QStringLiteral("Satış");
    movement.createdAt = kT1;
    movement.createdByUserId = QStringLiteral("user-owner");
    movement.unitCostSnapshot = 99.99;
    expectRoundTrip(movement);

    StockTransfer transfer;
    transfer.id = QStringLiteral("stock-transfer-1");
    transfer.fromBranchId = QStringLiteral("branch-main");
    transfer.toBranchId = QStringLiteral("branch-2");
    // The lines are nested objects without ids, so two of them must leave the number of drawn ids
    // at one. The second pairs a fractional quantity with a zero cost.
    transfer.lines = {StockTransferLine{QStringLiteral("stock-1"), 2, 10.5},
                      StockTransferLine{QStringLiteral("stock-2"), 0.5, 0}};
    // A cancelled transfer that still has its shipped, received and completed times checks that
    // the status erases none of them on reading.
    transfer.status = StockTransferStatus::cancelled;
    transfer.note = QStringLiteral("Acil");
    transfer.createdAt = kT1;
    transfer.shippedAt = kT2;
    transfer.receivedAt = LocalDateTime(2026, 1, 3);
    transfer.completedAt = LocalDateTime(2026, 1, 4);
    transfer.cancelledAt = LocalDateTime(2026, 1, 5);
    transfer.createdByUserId = QStringLiteral("user-1");
    transfer.shippedByUserId = QStringLiteral("user-2");
    transfer.receivedByUserId = QStringLiteral("null");  // a text that looks like null stays a text
    transfer.cancelledByUserId = QStringLiteral("user-4");
    expectRoundTrip(transfer);

    SupplierAccount supplier;
    supplier.id = QStringLiteral("supplier-1");
    supplier.name = QStringLiteral("Anadolu Ecza");
    supplier.phone = QStringLiteral("0212 000 00 00");
    supplier.address = QStringLiteral("İstanbul");
    supplier.taxOffice = QStringLiteral("Kadıköy");
    supplier.taxNumber = QStringLiteral("1234567890");
    supplier.notes = QStringLiteral("Haftalık");
    supplier.isActive = false;
    supplier.createdAt = kT2;
    supplier.updatedAt = kT1;
    expectRoundTrip(supplier);

    SupplierLedgerEntry entry;
    entry.id = QStringLiteral("supplier-entry-1");
    entry.branchId = QStringLiteral("branch-2");
    entry.supplierId = QStringLiteral("supplier-1");
    // A payment that also carries an item, a quantity and a tax spec shows that the stored form
    // does not depend on the entry type.
    entry.type = SupplierLedgerType::payment;
    entry.amount = 400;
    entry.description = QStringLiteral("Ödeme");
    entry.date = kT1;
    entry.paymentMethod = QStringLiteral("Havale");
    entry.stockItemId = QStringLiteral("stock-1");
    entry.quantity = 4;
    entry.unitCost = 100;
    entry.taxSpec = kInclusive20;
    entry.purchaseBatchId = QStringLiteral("supplier-purchase-1");
    entry.invoiceNumber = QStringLiteral("FT-0001");
    entry.createdByUserId = QStringLiteral("user-owner");
    entry.financialAccountId = QStringLiteral("financial-account-1");
    expectRoundTrip(entry);
}

// Records stay as default-built except where noted. Apart from the item, they are written with an
// empty id, which the reader must accept as a stored text instead of replacing it with a drawn
// one.
TEST(StockRecords, EveryKindSurvivesWriteReadWriteWithOptionalsAbsent) {
    StockItem item;
    item.id = QStringLiteral("stock-1");
    expectRoundTrip(item);
    BranchStockBalance balance;
    expectRoundTrip(balance);
    StockMovement movement;
    expectRoundTrip(movement);
    StockTransfer transfer;
    transfer.status = StockTransferStatus::completed;  // no completedAt, so nothing to take receivedAt from
    expectRoundTrip(transfer);
    SupplierAccount supplier;
    expectRoundTrip(supplier);
    SupplierLedgerEntry entry;
    expectRoundTrip(entry);
}

// The stored form of each kind, read from an empty object: key order, nulls and every read fallback at once.
TEST(StockRecords, EmptyObjectsReadAsTheFallbacksInStoredOrder) {
    // Plain function pointers let rows for different record types share one table. The lambdas
    // capture nothing, which is what allows them to convert.
    struct Case {
        std::string (*reread)(Reader &, std::string_view);
        const char *expected;
    };
    // The comparison is on text, so a moved key fails even when its value is right. Absent
    // optionals are written as null instead of being left out, whole doubles keep their ".0", and
    // "#100" is the first number a fresh reader hands out.
    const Case cases[] = {
        {[](Reader &r, std::string_view j) { return r.reread<StockItem>(j); },
         R"({"id":"stock#100","businessId":"vudi-vevev","name":"Stok","category":"Genel","brand":"","barcode":"",)"
         R"("unit":"piece","quantity":0.0,"minimumLevel":0.0,"unitCost":0.0,"salePrice":0.0,)"
         R"("purchaseTaxSpec":{"rate":0.0,"priceMode":"unspecified","treatment":"unspecified"},)"
         R"("saleTaxSpec":{"rate":0.0,"priceMode":"unspecified","treatment":"unspecified"},)"
         R"("isRetailProduct":false,"supplier":"","supplierId":null,"notes":"","isActive":true,)"
         R"("updatedAt":"2026-03-07T09:00:00.000"})"},
        {[](Reader &r, std::string_view j) { return r.reread<BranchStockBalance>(j); },
         R"({"id":"branch-stock#100","businessId":"vudi-vevev","branchId":"branch-main","stockItemId":"",)"
         R"("quantity":0.0,"minimumLevel":0.0,"updatedAt":"2026-03-07T09:00:00.000"})"},
        {[](Reader &r, std::string_view j) { return r.reread<StockMovement>(j); },
         R"({"id":"movement#100","businessId":"vudi-vevev","branchId":"branch-main","stockItemId":"",)"
         R"("type":"adjustment","quantity":0.0,"reason":"","createdAt":"2026-03-07T09:00:00.000",)"
         R"("createdByUserId":null,"unitCostSnapshot":0.0})"},
        {[](Reader &r, std::string_view j) { return r.reread<StockTransfer>(j); },
         R"({"id":"stock-transfer#100","businessId":"vudi-vevev","fromBranchId":"branch-main",)"
         R"("toBranchId":"branch-main","status":"draft","note":"","createdAt":"2026-03-07T09:00:00.000",)"
         R"("shippedAt":null,"receivedAt":null,"completedAt":null,"cancelledAt":null,"createdByUserId":null,)"
         R"("shippedByUserId":null,"receivedByUserId":null,"cancelledByUserId":null,"lines":[]})"},
        {[](Reader &r, std::string_view j) { return r.reread<SupplierAccount>(j); },
         R"({"id":"supplier#100","businessId":"vudi-vevev","name":"Toptancı","phone":"","address":"",)"
         R"("taxOffice":"","taxNumber":"","notes":"","isActive":true,"createdAt":"2026-03-07T09:00:00.000",)"
         R"("updatedAt":"2026-03-07T09:00:00.000"})"},
        {[](Reader &r, std::string_view j) { return r.reread<SupplierLedgerEntry>(j); },
         R"({"id":"supplier-entry#100","businessId":"vudi-vevev","branchId":"branch-main","supplierId":"",)"
         R"("type":"purchase","amount":0.0,"description":"","date":"2026-03-07T09:00:00.000",)"
         R"("paymentMethod":"","stockItemId":null,"quantity":0.0,"unitCost":0.0,)"
         R"("taxSpec":{"rate":0.0,"priceMode":"unspecified","treatment":"unspecified"},)"
         R"("purchaseBatchId":null,"invoiceNumber":"","createdByUserId":null,"financialAccountId":null})"},
    };
    for (const Case &c : cases) {
        // Each reread needs its own Reader: with a shared one the second id would end in 101 and
        // no longer match the expected text.
        Reader fromEmpty;
        EXPECT_EQ(c.reread(fromEmpty, "{}"), c.expected);
        Reader fromNonObject;  // an array element that is not an object reads like an empty one
        EXPECT_EQ(c.reread(fromNonObject, "7"), c.expected);
    }
}

// One bad value costs only its own field. The neighbours in the same object are still read, so a
// damaged record keeps whatever is usable.
TEST(StockRecords, WrongKindsFallBackFieldByField) {
    Reader reader;
    // Good and bad values are mixed in one object. The text "3" is no number and gives 0, while
    // the integer 2 is accepted for a double and gives 2.0.
    const StockItem item = reader.read<StockItem>(
        R"({"id":"stock-1","name":5,"category":null,"unit":"Box","quantity":"3","minimumLevel":2,"isActive":"false",)"
        R"("isRetailProduct":1,"salePrice":12.5,"saleTaxSpec":{"rate":"20","priceMode":"inclusive"},)"
        R"("updatedAt":"dün"})");
    EXPECT_EQ(item.name, QStringLiteral("Stok"));
    EXPECT_EQ(item.category, QStringLiteral("Genel"));
    EXPECT_EQ(item.unit, StockUnit::piece);  // names match case-sensitively
    EXPECT_EQ(item.quantity, 0.0);
    EXPECT_EQ(item.minimumLevel, 2.0);
    // The text "false" is not a boolean, so the fallback true applies. The number 1 for the retail
    // flag is refused in the same way and leaves false.
    EXPECT_TRUE(item.isActive);
    EXPECT_FALSE(item.isRetailProduct);
    EXPECT_EQ(item.salePrice, 12.5);
    // Fallbacks also work inside the nested object: the text rate becomes 0, the valid price mode
    // stays and the missing treatment is unspecified.
    EXPECT_EQ(item.saleTaxSpec, TaxSpec(0, TaxPriceMode::inclusive, TaxTreatment::unspecified));
    // A text that cannot be parsed as a time gives the time of reading, the same as a missing one.
    EXPECT_EQ(item.updatedAt, kReadNow);

    // One reader can serve the remaining reads because none of them compares a drawn id.
    EXPECT_EQ(reader.read<StockItem>(R"({"unit":"milliliter"})").unit, StockUnit::milliliter);
    EXPECT_EQ(reader.read<StockMovement>(R"({"type":"stockIn"})").type, StockMovementType::stockIn);
    // An unknown name gives the fallback type; a fragment such as "out" is not matched to
    // stockOut.
    EXPECT_EQ(reader.read<StockMovement>(R"({"type":"out"})").type, StockMovementType::adjustment);
    EXPECT_EQ(reader.read<SupplierAccount>(R"({"taxNumber":null})").taxNumber, QString());
    EXPECT_EQ(reader.read<SupplierAccount>(R"({"name":""})").name, QString());  // the empty text is a text
    EXPECT_EQ(reader.read<SupplierLedgerEntry>(R"({"type":"payment"})").type, SupplierLedgerType::payment);
    EXPECT_EQ(reader.read<StockTransfer>(R"({"status":"inTransit"})").status, StockTransferStatus::inTransit);
    EXPECT_EQ(reader.read<BranchStockBalance>(R"({"branchId":7})").branchId, QStringLiteral("branch-main"));
}

// These id fields accept a text, null or absence. Another kind throws out of the whole read
// instead of falling back, unlike the fields in the test above.
TEST(StockRecords, CastFieldsRefuseOtherKinds) {
    struct Case {
        void (*read)(Reader &, std::string_view);
        const char *json;
    };
    // The rows cover a number, a boolean, an array and an object, the last two empty, so even an
    // empty container is refused rather than taken as absent.
    const Case cases[] = {
        {[](Reader &r, std::string_view j) { r.read<StockItem>(j); }, R"({"supplierId":5})"},
        {[](Reader &r, std::string_view j) { r.read<StockMovement>(j); }, R"({"createdByUserId":true})"},
        {[](Reader &r, std::string_view j) { r.read<SupplierLedgerEntry>(j); }, R"({"stockItemId":[]})"},
        {[](Reader &r, std::string_view j) { r.read<SupplierLedgerEntry>(j); }, R"({"purchaseBatchId":1})"},
        {[](Reader &r, std::string_view j) { r.read<SupplierLedgerEntry>(j); }, R"({"createdByUserId":{}})"},
    };
    for (const Case &c : cases) {
        Reader reader;
        EXPECT_THROW(c.read(reader, c.json), StateReadError) << c.json;
    }
    Reader reader;
    // Comparing an optional with a QString succeeds only when it holds a value, so this proves
    // that the empty text is a set id, in contrast to null below.
    EXPECT_EQ(reader.read<StockItem>(R"({"supplierId":""})").supplierId, QString());
    EXPECT_FALSE(reader.read<StockItem>(R"({"supplierId":null})").supplierId.has_value());
}

// These ids turn a number or a boolean into its text instead of throwing. Null and a missing key
// still mean absent, and do not become the text "null".
TEST(StockRecords, TextFormIdsKeepAnyValueAsText) {
    Reader reader;
    const StockTransfer t = reader.read<StockTransfer>(
        R"({"createdByUserId":7,"shippedByUserId":null,"receivedByUserId":false,"cancelledByUserId":1.5})");
    EXPECT_EQ(t.createdByUserId, QStringLiteral("7"));
    EXPECT_FALSE(t.shippedByUserId.has_value());
    EXPECT_EQ(t.receivedByUserId, QStringLiteral("false"));
    EXPECT_EQ(t.cancelledByUserId, QStringLiteral("1.5"));
    EXPECT_EQ(reader.read<SupplierLedgerEntry>(R"({"financialAccountId":12})").financialAccountId,
              QStringLiteral("12"));
    EXPECT_FALSE(reader.read<SupplierLedgerEntry>("{}").financialAccountId.has_value());
}

// An older completed transfer may lack a received time, so reading copies the completion time into
// it. Other statuses get no such copy.
TEST(StockRecords, CompletedLegacyTransfersTakeTheirReceivedTimeFromCompletion) {
    struct Case {
        const char *json;
        std::optional<LocalDateTime> receivedAt;
    };
    // An unreadable received time counts as missing, so the second row takes 1 February 10:00. In
    // the third row the stored 31 January 08:00 wins, and the fourth has no completion time to
    // copy.
    const Case cases[] = {
        {R"({"status":"completed","completedAt":"2026-02-01T10:00:00.000"})", LocalDateTime(2026, 2, 1, 10)},
        {R"({"status":"completed","receivedAt":"bozuk","completedAt":"2026-02-01T10:00:00.000"})",
         LocalDateTime(2026, 2, 1, 10)},
        {R"({"status":"completed","receivedAt":"2026-01-31T08:00:00","completedAt":"2026-02-01T10:00:00"})",
         LocalDateTime(2026, 1, 31, 8)},
        {R"({"status":"completed"})", std::nullopt},
        {R"({"status":"received","completedAt":"2026-02-01T10:00:00.000"})", std::nullopt},
    };
    for (const Case &c : cases) {
        Reader reader;
        EXPECT_EQ(reader.read<StockTransfer>(c.json).receivedAt, c.receivedAt) << c.json;
    }
}

// A bad line is kept as a default line rather than dropped, so the line count and positions match
// the stored array.
TEST(StockRecords, TransferLinesReadTolerantlyAndDrawNoIds) {
    Reader reader;
    const StockTransfer t = reader.read<StockTransfer>(
        R"({"id":"stock-transfer-1","lines":[{"stockItemId":"stock-1","unitCostSnapshot":4},3,)"
        R"({"stockItemId":5,"quantity":2.5}]})");
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_EQ(t.lines[0].stockItemId, QStringLiteral("stock-1"));
    EXPECT_EQ(t.lines[0].quantity, 0.0);
    EXPECT_EQ(t.lines[0].unitCostSnapshot, 4.0);
    // The bare number 3 in the middle became an empty line, which is why the object after it is
    // still found at index 2.
    EXPECT_EQ(t.lines[1].stockItemId, QString());
    EXPECT_EQ(t.lines[2].stockItemId, QString());
    EXPECT_EQ(t.lines[2].quantity, 2.5);
    EXPECT_EQ(t.id, QStringLiteral("stock-transfer-1"));
    EXPECT_EQ(reader.sequence, 101);  // the stored id still drew one number
}

// A payment counts negative and a purchase positive, so a payment of 400 cancels a purchase of 400
// in a plain sum. The second entry leaves its type at the default, which must therefore not count
// as a payment.
TEST(StockRecords, SignedAmountsAndPurchaseLineTotals) {
    SupplierLedgerEntry payment;
    payment.type = SupplierLedgerType::payment;
    payment.amount = 400;
    EXPECT_EQ(payment.signedAmount(), -400.0);
    SupplierLedgerEntry purchase;
    purchase.amount = 400;
    EXPECT_EQ(purchase.signedAmount(), 400.0);

    // Two pieces at 50 make 100 net. The price excludes tax, so 20 percent adds 20 and the gross
    // total is 120.
    SupplierPurchaseLine line{std::make_shared<StockItem>(), 2, 50,
                              TaxSpec(20, TaxPriceMode::exclusive, TaxTreatment::taxable)};
    EXPECT_EQ(line.taxBreakdown().net(), 100.0);
    EXPECT_EQ(line.taxBreakdown().tax(), 20.0);
    EXPECT_EQ(line.grossTotal(), 120.0);
    // The assignment itself is unchecked; the error comes only when the total is computed, so
    // callers of grossTotal must expect it for a negative quantity.
    line.quantity = -1;
    EXPECT_THROW(line.grossTotal(), TaxArgumentError);
}

// ---- Repairs that look across the store's lists

namespace {

// Derives the business id and the microseconds of updatedAt from the arguments, so a test can tell
// which item a value was copied from. A quantity of 4 gives a time ending in 000004; keep
// quantities between 0 and 999 to stay within the microsecond range.
std::shared_ptr<StockItem> makeItem(const char *id, double quantity, double minimumLevel, const char *supplier = "") {
    auto item = std::make_shared<StockItem>();
    item->id = QString::fromLatin1(id);
    item->businessId = QStringLiteral("biz-") + item->id;
    item->quantity = quantity;
    item->minimumLevel = minimumLevel;
    item->updatedAt = LocalDateTime(2026, 2, 1, 12, 0, 0, 0, static_cast<int>(quantity));
    item->supplier = QString::fromUtf8(supplier);
    return item;
}

// The "stored-" prefix marks balances that were there beforehand, so they cannot be confused with
// the ids a repair makes.
std::shared_ptr<BranchStockBalance> makeBalance(const char *branchId, const char *itemId, double quantity) {
    auto balance = std::make_shared<BranchStockBalance>();
    balance->id = QStringLiteral("stored-") + QString::fromLatin1(itemId);
    balance->branchId = QString::fromLatin1(branchId);
    balance->stockItemId = QString::fromLatin1(itemId);
    balance->quantity = quantity;
    return balance;
}

}  // namespace

// Members are built in declaration order and destroyed in reverse, so the environment exists
// before the store and outlives it.
class StockRepairs : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;
};

// A new main balance gets the item's quantity less what other branches hold, so the stock is not
// counted twice. Branch and item together decide whether a balance is missing.
TEST_F(StockRepairs, ItemsWithoutAMainBranchBalanceGainOneHoldingWhatNoOtherBranchHolds) {
    // Item b appears twice with different numbers to show which one counts: the first, with
    // quantity 4 and minimum 2.
    store.stockItems = {makeItem("a", 10, 1), makeItem("b", 4, 2), makeItem("c", 0, 3), makeItem("b", 9, 9)};
    store.branchStockBalances = {makeBalance("branch-main", "a", 3), makeBalance("branch-2", "b", 4)};
    const std::int64_t sequence = store.sequence();

    ensureDefaultBranchStockBalances(store);

    // Two stored balances plus one each for b and c make four. The new ones follow the stored ones
    // in item order, and the second b adds nothing.
    ASSERT_EQ(store.branchStockBalances.size(), 4u);
    EXPECT_EQ(store.branchStockBalances[0]->quantity, 3.0);  // a stored main balance stays as it was
    const BranchStockBalance &b = *store.branchStockBalances[2];
    // b's 4 are all held in branch-2 already: the main branch gets none of them a second time.
    EXPECT_EQ(recordjson::recordText(b),
              R"({"id":"branch-stock-branch-main-b","businessId":"biz-b","branchId":"branch-main",)"
              R"("stockItemId":"b","quantity":0.0,"minimumLevel":2.0,"updatedAt":"2026-02-01T12:00:00.000004"})");
    EXPECT_EQ(store.branchStockBalances[3]->quantity, 0.0);  // c has no balance anywhere: its own 0
    EXPECT_EQ(store.branchStockBalances[3]->id, QStringLiteral("branch-stock-branch-main-c"));
    EXPECT_EQ(store.branchStockBalances[3]->minimumLevel, 3.0);
    EXPECT_EQ(store.sequence(), sequence);  // these ids are made, not drawn

    ensureDefaultBranchStockBalances(store);  // the second run finds nothing to add
    EXPECT_EQ(store.branchStockBalances.size(), 4u);
}

// Schema versions below 18 get the missing balances in any case. From 18 on a missing balance is
// taken as intended, unless the document held no balance at all.
TEST_F(StockRepairs, EarlyBalancesAreAddedForOldDocumentsOrWhenNoneWasStored) {
    struct Case {
        std::int64_t schemaVersion;
        bool balanceStored;
        std::size_t expectedBalances;
    };
    // With both items covered there are two balances. Version 17 adds b's to the stored one,
    // version 18 leaves it at one, and an empty list is filled even at 24.
    const Case cases[] = {
        {1, true, 2}, {17, true, 2}, {18, true, 1}, {24, true, 1}, {18, false, 2}, {24, false, 2},
    };
    for (const Case &c : cases) {
        // The fixture's store lives through the whole loop, so both lists must be reset or
        // balances from the previous row would count.
        store.stockItems = {makeItem("a", 1, 0), makeItem("b", 2, 0)};
        store.branchStockBalances.clear();
        if (c.balanceStored) store.branchStockBalances.push_back(makeBalance("branch-main", "a", 1));
        addLegacyDefaultBranchStockBalances(store, c.schemaVersion);
        EXPECT_EQ(store.branchStockBalances.size(), c.expectedBalances)
            << c.schemaVersion << (c.balanceStored ? " stored" : " none stored");
    }
}

// Names are compared after trimming and without regard to case, and an item that already has a
// supplier id is left alone.
TEST_F(StockRepairs, ItemsAreLinkedToTheFirstSupplierOfTheirSupplierText) {
    // The first two suppliers have equal names once trimmed and lowered, so their order decides
    // the match. The fourth has a blank name.
    for (const auto &[id, name] : {std::pair{"supplier-1", "  Anadolu Ecza "}, std::pair{"supplier-2", "anadolu ecza"},
                                   std::pair{"supplier-3", "Merkez Depo"}, std::pair{"supplier-4", "  "}}) {
        auto supplier = std::make_shared<SupplierAccount>();
        supplier->id = QString::fromLatin1(id);
        supplier->name = QString::fromUtf8(name);
        store.suppliers.push_back(supplier);
    }
    struct Case {
        const char *supplierText;
        std::optional<QString> storedId;
        std::optional<QString> expectedId;
    };
    // Spaces inside a name are not collapsed: "Anadolu  Ecza" with two spaces finds no supplier,
    // although leading tabs and trailing spaces are ignored.
    const Case cases[] = {
        {"\tANADOLU ecza  ", std::nullopt, QStringLiteral("supplier-1")},
        {"merkez depo", std::nullopt, QStringLiteral("supplier-3")},
        {"Anadolu Ecza", QString(), QString()},  // an empty id is an id
        {"Merkez Depo", QStringLiteral("supplier-1"), QStringLiteral("supplier-1")},
        {"Bilinmeyen", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},  // a blank text never matches the blank-named supplier
        {"Anadolu  Ecza", std::nullopt, std::nullopt},
    };
    // Items are added in row order, because the checks below pair item i with row i.
    for (const Case &c : cases) {
        auto item = makeItem("x", 0, 0, c.supplierText);
        item->supplierId = c.storedId;
        store.stockItems.push_back(item);
    }

    linkStockItemsToSuppliersByName(store);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.stockItems[i]->supplierId, cases[i].expectedId) << cases[i].supplierText;
        EXPECT_EQ(store.stockItems[i]->supplier, QString::fromUtf8(cases[i].supplierText));  // text kept as stored
    }
}
