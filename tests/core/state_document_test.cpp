#include "core/persistence/state_document.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/persistence/local_data_service.h"
#include "core/persistence/record_json.h"
#include "core/platform/app_error.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store.h"
#include "support/record_reader.h"
#include "support/state_fix_point.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

using testjson::Reader;

namespace {

enum class Colour { red, green, blue };

}  // namespace

VORLA_ENUM_NAMES(Colour, "red", "green", "blue");

namespace {

struct Line {
    QString id;
    double quantity = 0;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"line"});
        v("quantity", quantity, rule::Real{1.0});
    }
};

// Every kind of field the records use.
struct Sample {
    QString id;
    QString name;
    std::optional<QString> linkedId;
    QString label;
    int count = 0;
    double price = 0;
    double otherPrice = 0;
    bool active = true;
    Colour colour = Colour::red;
    std::optional<LocalDateTime> due;
    LocalDateTime createdAt;
    TaxSpec taxSpec;
    QStringList tags;
    OrderedTextMap details;
    std::vector<Line> lines;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"sample"});
        v("name", name, rule::Text{"Adsız"});
        v("linkedId", linkedId, rule::CastText{});
        v("label", label, rule::TextForm{});
        v("count", count, rule::Int{7});
        v("price", price, rule::Real{});
        v("otherPrice", otherPrice, rule::Real{price});  // falls back to the price just read
        v("active", active, rule::Bool{true});
        v("colour", colour, rule::Enum<Colour>{Colour::green});
        v("due", due, rule::Date{});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("taxSpec", taxSpec, rule::Default{});
        v("tags", tags, rule::TextForm{});
        v("lines", lines, rule::Default{});
    }
};

}  // namespace

TEST(RecordJson, WritesEveryFieldInListOrder) {
    Sample s;
    s.id = QStringLiteral("sample-1");
    s.name = QStringLiteral("Pamuk \"kedi\"");
    s.count = 3;
    s.price = 10;
    s.otherPrice = 12.5;
    s.colour = Colour::blue;
    s.createdAt = LocalDateTime(2026, 1, 1, 9, 0, 0, 0, 5);
    s.taxSpec = TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
    s.tags = {QStringLiteral("a")};
    s.lines = {Line{QStringLiteral("l1"), 2}};
    EXPECT_EQ(recordjson::recordText(s),
              R"({"id":"sample-1","name":"Pamuk \"kedi\"","linkedId":null,"label":"","count":3,"price":10.0,)"
              R"("otherPrice":12.5,"active":true,"colour":"blue","due":null,"createdAt":"2026-01-01T09:00:00.000005",)"
              R"("taxSpec":{"rate":20.0,"priceMode":"inclusive","treatment":"taxable"},"tags":["a"],)"
              R"("lines":[{"id":"l1","quantity":2.0}]})");
}

TEST(RecordJson, ReadsBackWhatItWrote) {
    Sample s;
    s.id = QStringLiteral("x");
    s.linkedId = QStringLiteral("staff-1");
    s.label = QStringLiteral("etiket");
    s.count = -4;
    s.price = 0.1;
    s.otherPrice = 99.99;
    s.active = false;
    s.due = LocalDateTime(2026, 5, 1, 10, 30, 0, 1, 2);
    s.createdAt = LocalDateTime(2025, 12, 31, 23, 59, 59, 999, 999);
    s.taxSpec = TaxSpec(18, TaxPriceMode::exclusive, TaxTreatment::exempt);
    s.tags = {QStringLiteral("x"), QStringLiteral("y")};
    s.lines = {Line{QStringLiteral("l1"), 1.5}, Line{QString(), 0}};
    EXPECT_EQ(testjson::expectRoundTrip(s), 3);  // the record and its two lines each drew one number
}

TEST(RecordJson, ToleratesMissingAndWrongKinds) {
    Reader reader;
    const Sample s =
        reader.read<Sample>(R"({"id":5,"name":7,"label":7,"count":"3","price":20.9,"active":"false","colour":"Blue",)"
                            R"("due":"not a date","createdAt":"","taxSpec":{"rate":"20"},"tags":[7,null,"a",1.0],)"
                            R"("lines":[3,{"id":null}]})");
    EXPECT_EQ(s.id, QStringLiteral("sample#100"));  // a number is no id
    EXPECT_EQ(s.name, QStringLiteral("Adsız"));
    EXPECT_EQ(s.label, QStringLiteral("7"));
    EXPECT_EQ(s.count, 7);
    EXPECT_DOUBLE_EQ(s.price, 20.9);
    EXPECT_DOUBLE_EQ(s.otherPrice, 20.9);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.colour, Colour::green);
    EXPECT_FALSE(s.due.has_value());
    EXPECT_EQ(s.createdAt, LocalDateTime(2026, 3, 7, 9));
    EXPECT_EQ(s.taxSpec, kDefaultTaxSpec);
    EXPECT_EQ(s.tags, (QStringList{"7", "null", "a", "1.0"}));
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].id, QStringLiteral("line#101"));  // a non-object element reads as defaults
    EXPECT_DOUBLE_EQ(s.lines[0].quantity, 1.0);
    EXPECT_EQ(s.lines[1].id, QStringLiteral("line#102"));

    EXPECT_EQ(reader.read<Sample>(R"({"id":""})").id, QString());  // an empty text id stays
    EXPECT_EQ(reader.read<Sample>("7").name, QStringLiteral("Adsız"));
    EXPECT_EQ(reader.read<Sample>(R"({"count":20.9})").count, 20);
    EXPECT_EQ(reader.read<Sample>(R"({"count":-20.9})").count, -20);
    EXPECT_EQ(reader.read<Sample>(R"({"count":1e300})").count, INT_MAX);
    EXPECT_EQ(reader.read<Sample>(R"({"name":"a","name":"b"})").name, QStringLiteral("b"));
}

TEST(RecordJson, StrictTextFieldsRefuseOtherKinds) {
    Reader reader;
    EXPECT_EQ(reader.read<Sample>(R"({"linkedId":"staff-2"})").linkedId, QStringLiteral("staff-2"));
    EXPECT_FALSE(reader.read<Sample>(R"({"linkedId":null})").linkedId.has_value());
    EXPECT_THROW(reader.read<Sample>(R"({"linkedId":5})"), StateReadError);
    EXPECT_THROW(reader.read<Sample>(R"({"linkedId":false})"), StateReadError);
}

TEST(RecordJson, TaxSpecFormsAsStored) {
    Reader reader;
    struct Case {
        const char *json;
        TaxSpec expected;
    };
    const Case cases[] = {
        {R"({"taxSpec":{"rate":20,"priceMode":"inclusive","treatment":"taxable"}})",
         TaxSpec(20, TaxPriceMode::inclusive, TaxTreatment::taxable)},
        {R"({"taxSpec":{"rate":150,"priceMode":"exclusive"}})",
         TaxSpec(0, TaxPriceMode::exclusive, TaxTreatment::unspecified)},
        {R"({"taxSpec":{"rate":-1}})", kDefaultTaxSpec},
        {R"({"taxSpec":{"priceMode":"Inclusive","treatment":"zeroRated"}})",
         TaxSpec(0, TaxPriceMode::unspecified, TaxTreatment::zeroRated)},
        {R"({"taxSpec":"20"})", kDefaultTaxSpec},
        {R"({})", kDefaultTaxSpec},
    };
    for (const Case &c : cases) EXPECT_EQ(reader.read<Sample>(c.json).taxSpec, c.expected) << c.json;
}

class StateDocument : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;
};

TEST_F(StateDocument, WritesTheSettingsInTheirOrder) {
    store.seenAnnouncementIds = {QStringLiteral("a1")};
    store.lastAutomaticBackupAt = LocalDateTime(2026, 3, 7, 8);
    const std::string text = store._stateJson();
    const std::string expectedStart =
        R"({"schemaVersion":24,"sequence":100,"settings":{"loyaltySpendPerPoint":10.0,"loyaltyRedeemThreshold":100,)"
        R"("loyaltyPointValue":1.0,"reminderTemplate":"Merhaba {musteri}, {tarih} tarihinde saat {saat} için {hizmet} )"
        R"(randevunuzu hatırlatmak isteriz. Personel: {personel}.","customerProfileSector":"veterinary",)"
        R"("customerProfileSectorConfirmed":true,"currentBranchId":"branch-main","automaticBackupEnabled":true,)"
        R"("automaticBackupRetention":15,"lastAutomaticBackupAt":"2026-03-07T08:00:00.000","lastBackupPath":"",)"
        R"("seenAnnouncementIds":["a1"]},"branches":[],"customers":[],"services":[],"staff":[],"appointments":[],)"
        R"("veterinaryExaminations":[],"veterinaryVaccinations":[],"veterinaryImagingRecords":[],)"
        R"("veterinaryLabResults":[],"veterinaryPrescriptions":[],"veterinaryHospitalizations":[],)"
        R"("veterinarySurgeryRecords":[],"veterinaryVitalRecords":[],"cashCategories":[],"cashEntries":[],)"
        R"("financialAccounts":[],"financialTransfers":[],"users":[],"membershipPlans":[],"loyaltyTransactions":[],)"
        R"("reminderLogs":[],"stockItems":[],"branchStockBalances":[],"stockMovements":[],"stockTransfers":[],)"
        R"("salesTickets":[],"staffLedgerEntries":[],"suppliers":[],"supplierLedgerEntries":[]})";
    EXPECT_EQ(text, expectedStart);
}

TEST_F(StateDocument, ReadsSettingsTolerantly) {
    struct Case {
        const char *settings;
        int retention;
        bool backupEnabled;
        QStringList seen;
    };
    const Case cases[] = {
        {R"({"automaticBackupRetention":1})", 3, true, {}},
        {R"({"automaticBackupRetention":99})", 30, true, {}},
        {R"({"automaticBackupRetention":"15"})", 15, true, {}},
        {R"({"automaticBackupRetention":20.9,"automaticBackupEnabled":false})", 20, false, {}},
        {R"({"automaticBackupEnabled":"false"})", 15, true, {}},
        {R"({"seenAnnouncementIds":[7,null,"x","x"]})", 15, true, {"7", "null", "x"}},
        {R"("not an object")", 15, true, {}},
    };
    for (const Case &c : cases) {
        const std::string doc = std::string(R"({"settings":)") + c.settings + "}";
        store._resetSettingsToDefaults();
        store._loadStateJson(doc);
        EXPECT_EQ(store.automaticBackupRetention, c.retention) << c.settings;
        EXPECT_EQ(store.automaticBackupEnabled, c.backupEnabled) << c.settings;
        EXPECT_EQ(store.seenAnnouncementIds, c.seen) << c.settings;
    }
}

TEST_F(StateDocument, SectorAndSessionAreFixedByEveryRead) {
    store.signedIn = true;
    store.currentUserId = QStringLiteral("user-owner");
    store._loadStateJson(R"({"settings":{"customerProfileSector":"beauty","customerProfileSectorConfirmed":false,)"
                         R"("currentBranchId":"branch-2","loyaltySpendPerPoint":5,"loyaltyRedeemThreshold":50.7,)"
                         R"("reminderTemplate":"Selam {musteri}","lastAutomaticBackupAt":"2026-03-01T10:00:00"},)"
                         R"("branches":[{"id":"branch-2"}]})");  // the current branch must exist to stay
    EXPECT_EQ(store.customerProfileSector, CustomerProfileSector::veterinary);
    EXPECT_TRUE(store.customerProfileSectorConfirmed);
    EXPECT_FALSE(store.signedIn);
    EXPECT_TRUE(store.currentUserId.isEmpty());
    EXPECT_EQ(store.currentBranchId, QStringLiteral("branch-2"));
    EXPECT_DOUBLE_EQ(store.loyaltySpendPerPoint, 5.0);
    EXPECT_EQ(store.loyaltyRedeemThreshold, 50);
    EXPECT_EQ(store.reminderTemplate, QStringLiteral("Selam {musteri}"));
    EXPECT_EQ(store.lastAutomaticBackupAt, LocalDateTime(2026, 3, 1, 10));
}

TEST_F(StateDocument, SequenceAdvancesForEveryRecordRead) {
    store._loadStateJson(R"({"sequence":500,"customers":[{"id":"c1","name":"A"},{"id":""},{"id":5},3,)"
                         R"({"id":"c1","name":"B"},{"id":""}],"branches":[{},{"id":7}],"users":"nope"})");
    // An id twice is read once, the first record standing (it drew its number all the same); an empty id is none.
    ASSERT_EQ(store.customers.size(), 5u);
    EXPECT_EQ(store.customers[0]->id, QStringLiteral("c1"));
    EXPECT_EQ(store.customers[0]->name, QStringLiteral("A"));
    EXPECT_EQ(store.customers[1]->id, QString());
    EXPECT_EQ(store.customers[2]->id, QStringLiteral("customer-1772874359123456-502-abcde"));
    EXPECT_TRUE(store.customers[3]->id.startsWith(QStringLiteral("customer-1772874359123456-503-")));
    EXPECT_EQ(store.customers[4]->id, QString());
    // Branches without a usable id become the main branch, once, and draw nothing.
    ASSERT_EQ(store.branches.size(), 1u);
    EXPECT_EQ(store.branches[0]->id, QStringLiteral("branch-main"));
    ASSERT_EQ(store.users.size(), 1u);  // no stored user: the default owner, with a fixed id
    EXPECT_EQ(store.users[0]->id, QStringLiteral("user-owner"));
    EXPECT_EQ(store.sequence(), 506);
    EXPECT_EQ(store.nextId("cash"), QStringLiteral("cash-1772874359123456-506-abcde"));
}

// A customer id held twice (an older version took another member's copy under it) is one customer: the first stands,
// with the pets only the later one held, so the records kept under them stay.
TEST_F(StateDocument, ACustomerIdHeldTwiceIsOneCustomerWithEveryPet) {
    store._loadStateJson(
        R"({"schemaVersion":)" + std::to_string(StoreState::kSchemaVersion) +
        R"(,"customers":[{"id":"c1","name":"Ayşe","linkedProfiles":[{"id":"p1","profileType":"pet","name":"Pamuk"}]},)"
        R"({"id":"c1","name":"ELE GEÇİRİLDİ","linkedProfiles":[{"id":"p1","profileType":"pet","name":"Başka"},)"
        R"({"id":"p2","profileType":"pet"}]}],)"
        R"("veterinaryExaminations":[{"id":"e1","customerId":"c1","petProfileId":"p2"}]})");
    ASSERT_EQ(store.customers.size(), 1u);
    EXPECT_EQ(store.customers[0]->name, QStringLiteral("Ayşe"));
    ASSERT_EQ(store.customers[0]->linkedProfiles.size(), 2u);
    EXPECT_EQ(store.customers[0]->linkedProfiles[0].name, QStringLiteral("Pamuk"));
    EXPECT_EQ(store.customers[0]->linkedProfiles[1].id, QStringLiteral("p2"));
    ASSERT_EQ(store.veterinaryExaminations.size(), 1u);
    EXPECT_EQ(store.veterinaryExaminations[0]->id, QStringLiteral("e1"));
}

// Long lists are read in parts at once; the numbers drawn are still those of a read in document order, in
// a list made of several parts and in one where an id had to be made up far into it, and an id is read once.
TEST_F(StateDocument, LongListsReadInPartsDrawTheNumbersOfAReadInOrder) {
    std::string text = R"({"sequence":1000,"customers":[)";
    // The second part repeats an id of the first: the first record stands.
    for (int i = 0; i < 2500; ++i)
        text += (i ? ",{\"id\":\"c-" : "{\"id\":\"c-") + std::to_string(i == 2400 ? 3 : i) + "\"}";
    text += R"(],"appointments":[)";
    for (int i = 0; i < 3000; ++i)
        text += std::string(i ? "," : "") + (i == 2500 ? "{\"id\":7}" : "{\"id\":\"a-" + std::to_string(i) + "\"}");
    text += "]}";
    store._loadStateJson(text);
    ASSERT_EQ(store.customers.size(), 2499u);
    ASSERT_EQ(store.appointments.size(), 3000u);
    EXPECT_EQ(store.customers[3]->id, QStringLiteral("c-3"));
    EXPECT_EQ(store.customers[2400]->id, QStringLiteral("c-2401"));
    EXPECT_EQ(store.customers[2498]->id, QStringLiteral("c-2499"));
    // Sorted by start (all equal): the stored order stays.
    EXPECT_EQ(store.appointments[2499]->id, QStringLiteral("a-2499"));
    EXPECT_EQ(store.appointments[2500]->id, QStringLiteral("appointment-1772874359123456-6000-abcde"));
    EXPECT_EQ(store.appointments[2501]->id, QStringLiteral("a-2501"));
    EXPECT_EQ(store.sequence(), 6500);
}

TEST_F(StateDocument, SequenceAtTheTopOfItsRangeNeverWraps) {
    store._loadStateJson(R"({"sequence":9223372036854775807,"customers":[{},{}]})");
    EXPECT_EQ(store.sequence(), std::numeric_limits<std::int64_t>::max());
    const QString first = store.nextId("cash");
    EXPECT_TRUE(first.startsWith(QStringLiteral("cash-1772874359123456-9223372036854775807-"))) << first.toStdString();
    EXPECT_EQ(store.sequence(), std::numeric_limits<std::int64_t>::max());
    const std::string written = store._stateJson();
    EXPECT_NE(written.find(R"("sequence":9223372036854775807,)"), std::string::npos);
}

TEST_F(StateDocument, UnreadableTextChangesNothing) {
    store._loadStateJson(R"({"customers":[{"id":"c1"}],"sequence":300})");
    for (const char *bad : {"", "{", "[]", "\"text\"", "42", "{\"a\":1}}", "nul"}) {
        EXPECT_THROW(store._loadStateJson(bad), StateReadError) << bad;
        ASSERT_EQ(store.customers.size(), 1u) << bad;
        EXPECT_EQ(store.sequence(), 301) << bad;
    }
}

// The records are parsed one by one: a fault anywhere, also inside a record read late (a clinical one) or in
// a value no collection reads, still leaves the store as it was.
TEST_F(StateDocument, AFaultInsideAnyValueChangesNothing) {
    store._loadStateJson(R"({"customers":[{"id":"c1"}],"sequence":300})");
    const std::string pet = R"("customers":[{"id":"c2","linkedProfiles":[{"id":"p1","profileType":"pet"}]}])";
    for (const std::string &bad : {
             R"({"sequence":5,)" + pet +
                 R"(,"veterinaryExaminations":[{"id":"e1","customerId":"c2","petProfileId":"p1","notes":tru}]})",
             R"({)" + pet + R"(,"veterinaryExaminations":[{"id":"e1"} {"id":"e2"}]})",
             R"({)" + pet + R"(,"appointments":[{"id":"a1"]}]})",
             R"({)" + pet + R"(,"users":[{"id":"u1",}]})",
             R"({)" + pet + R"(,"unknown":[1 2]})",
             R"({)" + pet + R"(,"customers":[{"id":"x" "y"}]})",
             R"({)" + pet + R"(} {})",
             R"({)" + pet + R"(,"appointments":[{"id":"a1"},]})",
         }) {
        EXPECT_THROW(store._loadStateJson(bad), StateReadError) << bad;
        ASSERT_EQ(store.customers.size(), 1u) << bad;
        EXPECT_EQ(store.sequence(), 301) << bad;
    }
}

// The document's frame is read apart from its records: keys with escapes, repeated keys (the last counts),
// numbers past the bound in any value and the counter's own number read as a whole parse reads them.
TEST_F(StateDocument, TheFrameReadsAsTheWholeDocument) {
    store._loadStateJson(R"({"sequence":9007199254740993,"\u0063ustomers":[{"id":"c1","name":"A"}],)"
                         R"("suppliers":[{"id":"s0"}],"suppliers":[{"id":"s1"},{"id":"s2"}],)"
                         R"("users":[{"id":-1e400,"name":"Ayşe","username":"ayse","role":"Yönetici","password":"x"}],)"
                         R"("cashEntries":[{"id":"k1","amount":1e16}]})");
    ASSERT_EQ(store.customers.size(), 1u);
    EXPECT_EQ(store.customers[0]->name, QStringLiteral("A"));
    ASSERT_EQ(store.suppliers.size(), 2u);
    EXPECT_EQ(store.suppliers[0]->id, QStringLiteral("s1"));
    ASSERT_EQ(store.cashEntries.size(), 1u);
    EXPECT_EQ(store.cashEntries[0]->amount, 0.0);
    ASSERT_TRUE(store.unreadableDataNotice.has_value());
    EXPECT_TRUE(store.unreadableDataNotice->contains(QStringLiteral("2 sayı")))
        << store.unreadableDataNotice->toStdString();
    EXPECT_GE(store.sequence(), 9007199254740993);
}

TEST_F(StateDocument, WrittenStateReadsBackToTheSameText) {
    store._loadStateJson(R"({"sequence":150,"settings":{"seenAnnouncementIds":["a","b"],"lastBackupPath":"/x/y"},)"
                         R"("customers":[{"id":"c1","businessId":"other"}],"suppliers":[{"id":"s1"}]})");
    const std::string first = store._stateJson();
    AppStore other;
    other._loadStateJson(first);
    // Only the sequence differs: it advanced by the ids the read drew (customer, owner, supplier and the
    // fourteen system cash categories the first read added).
    std::string expected = first;
    expected.replace(expected.find("\"sequence\":152"), 14, "\"sequence\":169");
    EXPECT_EQ(other._stateJson(), expected);
}

// A stored text holds no U+0000 (the cloud's database refuses it in any text) and no lone surrogate
// (no UTF-8 form; its escape makes the parser refuse the whole document): an old document or backup
// with them reads as if they were cleaned out, in every field, key, nested record and list, and links
// between records match as the cleaned texts do.
TEST_F(StateDocument, ReadTextsHoldNoNulAndNoLoneSurrogate) {
    const std::string document =
        R"({"schemaVersion":24,"settings":{"reminderTemplate":"Merhaba\u0000 {musteri}","seenAnnouncementIds":["a\u0000"]},)"
        R"("customers":[{"id":"c1\u0000","name":"Ay\u0000şe","preferredStaffId":"s\u00001","tags":["v\u0000ip"],)"
        R"("sectorData":{"k\u0000ey":"de\u0000ğer"},)"
        R"("linkedProfiles":[{"id":"p1","profileType":"pet","name":"Mı\u0000rnav\ud83d"}],)"
        R"("notes":"\udc00kedi \ud83d\udc08 \\u0000 \u0000\u0000"}],)"
        R"("veterinaryExaminations":[{"id":"e1","customerId":"c1","petProfileId":"p1\u0000"}],)"
        R"("salesTickets":[{"id":"t1","customerId":"c\u00001","lines":[{"id":"l1","name":"Aşı\u0000"}]}]})";
    store._loadStateJson(document);
    EXPECT_EQ(store.reminderTemplate, QStringLiteral("Merhaba {musteri}"));
    EXPECT_EQ(store.seenAnnouncementIds, QStringList{QStringLiteral("a")});
    ASSERT_EQ(store.customers.size(), 1u);
    const Customer &customer = *store.customers.front();
    EXPECT_EQ(customer.id, QStringLiteral("c1"));
    EXPECT_EQ(customer.name, QStringLiteral("Ayşe"));
    EXPECT_EQ(customer.preferredStaffId, QStringLiteral("s1"));
    EXPECT_EQ(customer.tags, QStringList{QStringLiteral("vip")});
    EXPECT_EQ(customer.sectorData, (OrderedTextMap{{QStringLiteral("key"), QStringLiteral("değer")}}));
    ASSERT_EQ(customer.linkedProfiles.size(), 1u);
    EXPECT_EQ(customer.linkedProfiles.front().name, QStringLiteral("Mırnav") + QChar(0xFFFD));
    // A pair stays one character; an escaped backslash before "u0000" is text, not an escape.
    EXPECT_EQ(customer.notes, QChar(0xFFFD) + QStringLiteral("kedi 🐈 \\u0000 "));
    // The examination's pet is found through the cleaned ids.
    ASSERT_EQ(store.veterinaryExaminations.size(), 1u);
    EXPECT_EQ(store.veterinaryExaminations.front()->petProfileId, QStringLiteral("p1"));
    ASSERT_EQ(store.salesTickets.size(), 1u);
    EXPECT_EQ(store.salesTickets.front()->customerId, QStringLiteral("c1"));
    ASSERT_EQ(store.salesTickets.front()->lines.size(), 1u);
    EXPECT_EQ(store.salesTickets.front()->lines.front().name, QStringLiteral("Aşı"));

    const std::optional<TwoReads> reads = readTwice(store, document);
    ASSERT_TRUE(reads.has_value());
    EXPECT_EQ(reads->first, reads->second);
    EXPECT_EQ(reads->first.find("\\u0000 {"), std::string::npos);
    EXPECT_EQ(reads->first.find("\\ud"), std::string::npos);
}

// Texts typed or pasted into any form reach the store as they are; what is written of them, to the
// state document and to the cloud alike, follows the same rule, so it always reads back.
TEST_F(StateDocument, WrittenTextsHoldNoNulAndNoLoneSurrogate) {
    auto customer = std::make_shared<Customer>();
    customer->id = QStringLiteral("c1");
    customer->name = QStringLiteral("Ali") + QChar(0) + QStringLiteral(" Veli");
    customer->notes = QStringLiteral("yarım ") + QChar(0xD83D);  // an emoji cut in half
    customer->sectorData = {{QStringLiteral("k") + QChar(0), QChar(0xDC08) + QStringLiteral("v")}};
    store.customers.push_back(customer);
    const std::string written = store._stateJson();
    EXPECT_EQ(written.find("\\u0000"), std::string::npos);
    EXPECT_EQ(written.find("\\ud"), std::string::npos);
    EXPECT_NE(written.find(recordjson::recordText(*customer)), std::string::npos);  // the cloud's text

    AppStore other;
    ASSERT_NO_THROW(other._loadStateJson(written));
    ASSERT_EQ(other.customers.size(), 1u);
    EXPECT_EQ(other.customers.front()->name, QStringLiteral("Ali Veli"));
    EXPECT_EQ(other.customers.front()->notes, QStringLiteral("yarım ") + QChar(0xFFFD));
    EXPECT_EQ(other.customers.front()->sectorData,
              (OrderedTextMap{{QStringLiteral("k"), QChar(0xFFFD) + QStringLiteral("v")}}));
}

// Clinical records are read before the customers are in: a record without a known pet counts for nothing
// (no number drawn, nothing taken from the moment), and the numbers of those that count are a read in order's.
TEST_F(StateDocument, ClinicalRecordsWithoutTheirPetCountForNothing) {
    fillRealisticState(store, 600, false);
    const Customer *owner = nullptr;
    for (const auto &customer : store.customers)
        for (const CustomerLinkedProfile &profile : customer->linkedProfiles)
            if (!owner && profile.profileType == QLatin1String("pet")) owner = customer.get();
    ASSERT_NE(owner, nullptr);
    QString petId;
    for (const CustomerLinkedProfile &profile : owner->linkedProfiles)
        if (petId.isEmpty() && profile.profileType == QLatin1String("pet")) petId = profile.id;
    const std::string written = store._stateJson();
    const std::string opening = R"("veterinaryExaminations":[)";
    ASSERT_NE(written.find(opening), std::string::npos);
    // Its id drawn, its dates missing (taken from the moment): what would count, were it read.
    const std::string orphan = R"({"id":"e-orphan","customerId":"nobody","petProfileId":"p-none"},)";
    const std::string owned = R"({"customerId":")" + owner->id.toStdString() + R"(","branchId":")" +
                              owner->branchId.toStdString() + R"(","petProfileId":")" + petId.toStdString() +
                              R"(","createdAt":"2026-01-02T10:00:00.000","updatedAt":"2026-01-02T10:00:00.000",)" +
                              R"("examinedAt":"2026-01-02T10:00:00.000"},)";
    auto withFirst = [&](const std::string &records) {
        std::string text = written;
        text.insert(text.find(opening) + opening.size(), records);
        return text;
    };
    struct Read {
        bool asStored;
        std::int64_t sequence;
        QStringList examinationIds;
    };
    auto read = [](const std::string &text) {
        AppStore reader;
        std::size_t size = 0;
        const bool asStored =
            readStateDocument(reader, *newStateParser(), paddedText(text.data(), text.size()), nullptr, {}, size);
        QStringList ids;
        for (const auto &examination : reader.veterinaryExaminations) ids << examination->id;
        return Read{asStored, reader.sequence(), ids};
    };
    const Read plain = read(written);
    const Read withOrphan = read(withFirst(orphan));
    EXPECT_TRUE(plain.asStored);
    EXPECT_EQ(withOrphan.asStored, plain.asStored);
    EXPECT_EQ(withOrphan.sequence, plain.sequence);
    EXPECT_EQ(withOrphan.examinationIds, plain.examinationIds);
    // An owned record without an id makes one up with the number a read in order draws, orphan or not.
    const Read ownedOnly = read(withFirst(owned));
    const Read orphanAndOwned = read(withFirst(orphan + owned + orphan));
    EXPECT_FALSE(ownedOnly.asStored);
    EXPECT_EQ(orphanAndOwned.examinationIds, ownedOnly.examinationIds);
    EXPECT_EQ(orphanAndOwned.sequence, ownedOnly.sequence);
    EXPECT_EQ(ownedOnly.examinationIds.size(), plain.examinationIds.size() + 1);
}
