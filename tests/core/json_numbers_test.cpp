#include "core/persistence/json_numbers.h"

#include <gtest/gtest.h>

#include "core/cloud/cloud_sync_service.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "support/test_environment.h"

// The one bound of every number read: finite and within ±1e15, whatever form the number is written in.
TEST(JsonNumbers, TheBoundHoldsInEveryForm) {
    const std::string nines309(309, '9');
    struct Case {
        std::string number;
        bool within;
    };
    for (const Case &c : std::vector<Case>{
             {"0", true},
             {"-0", true},
             {"0.5", true},
             {"123.456e2", true},
             {"1e15", true},
             {"-1000000000000000", true},
             {"999999999999999.9", true},
             {"1000000000000001", false},
             {"1.0000000000001e15", false},
             {"1e20", false},
             {"100000000000000000000", false},
             {"2e19", false},
             {"20000000000000000000", false},
             {"-99999999999999999999", false},
             {"1e308", false},
             {"1" + std::string(308, '0'), false},
             {nines309, false},
             {"1e400", false},
             {"-1e400", false},
             // Too small for a double: read as the nearest one, 0 where it underflows.
             {"1e-400", true},
             {"-1e-400", true},
             {"4.9e-324", true},
             {"2.2250738585072014e-308", true},
             {"0." + std::string(400, '0') + "1", true},
             {"123e-500", true},
             {"0.000e999", true},
             {"1e-99999999999999999999", true},
             {"0.1e400", false},
             {"1e99999999999999999999", false},
         })
        EXPECT_EQ(jsonnumbers::withinBound(c.number), c.within) << c.number;
}

// Only numbers are replaced, texts never; a text within the bound comes back as none (nothing to copy); a counter of
// the top object is left to its own reading.
TEST(JsonNumbers, RefusedNumbersAreReplacedWhereTheyStand) {
    int refused = -1;
    EXPECT_FALSE(jsonnumbers::refuseUnboundedNumbers(R"({"a":1.5,"b":[-2,3e2],"c":"1e99"})", &refused));
    EXPECT_EQ(refused, 0);
    const auto marked = jsonnumbers::refuseUnboundedNumbers(
        R"({"a":"1e20 \"2e30\"","b":1e20,"c":[1, 20000000000000000000 ],"d":{"e":-1e308}})", &refused);
    ASSERT_TRUE(marked);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(*marked, R"({"a":"1e20 \"2e30\"","b":"\u0000","c":[1, "\u0000" ],"d":{"e":"\u0000"}})");
    EXPECT_TRUE(jsonnumbers::holdsRefusedNumber(*marked));
    // A typed text "\u0000" (its backslash escaped) is no mark.
    EXPECT_FALSE(jsonnumbers::holdsRefusedNumber(R"({"notes":"a \\u0000 b"})"));
    EXPECT_TRUE(jsonnumbers::holdsRefusedNumber(R"({"notes":"a \\\u0000 b"})"));
    const auto nulled = jsonnumbers::refuseUnboundedNumbers(
        R"({"sequence":9223372036854775807,"x":[{"sequence":1e20}]})", &refused, "null", "sequence");
    ASSERT_TRUE(nulled);
    EXPECT_EQ(*nulled, R"({"sequence":9223372036854775807,"x":[{"sequence":null}]})");
    // Text that is no JSON is scanned without harm and left to its parser.
    for (const char *broken : {"\"", "{\"a\":\"\\", "-", "1e", "[-]", "{\"a\":1e999"})
        EXPECT_NO_FATAL_FAILURE(jsonnumbers::refuseUnboundedNumbers(broken)) << broken;
}

// A row of the cloud's answer with a number past the bound is marked and the others read as before; the answer as a
// whole never fails for it.
TEST(JsonNumbers, ACloudRowPastTheBoundIsMarkedAlone) {
    const std::string answer =
        R"([{"entity_type":"customers","record_id":"c1","version":2,"payload":{"id":"c1","name":"Ayşe","points":12},"checksum":"x","change_seq":7},)"
        R"({"entity_type":"veterinaryVitalRecords","record_id":"v1","version":1,"payload":{"id":"v1","weightKg":)" +
        std::string("1") + std::string(308, '0') +
        R"(,"heartRateBpm":-99999999999999999999},"checksum":"y","change_seq":8}])";
    const std::vector<CloudRecord> rows = CloudSyncService::decodeRecords(answer);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(jsonnumbers::holdsRefusedNumber(rows[0].payload));
    EXPECT_EQ(rows[0].payload, R"({"id":"c1","name":"Ayşe","points":12})");
    EXPECT_EQ(rows[0].changeSeq, 7);
    EXPECT_TRUE(jsonnumbers::holdsRefusedNumber(rows[1].payload));
    EXPECT_EQ(rows[1].recordId, QStringLiteral("v1"));
    EXPECT_EQ(rows[1].changeSeq, 8);
}

// A tiny number is no refused one: its row reads (the payload holds the nearest double) on every device.
TEST(JsonNumbers, ACloudRowWithATinyNumberReads) {
    const std::vector<CloudRecord> rows = CloudSyncService::decodeRecords(
        R"([{"entity_type":"veterinaryVitalRecords","record_id":"v1","version":1,"payload":{"id":"v1","weightKg":1e-400,)"
        R"("heartRateBpm":4.9e-324,"temperatureC":-1e-400},"checksum":"y","change_seq":8}])");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(jsonnumbers::holdsRefusedNumber(rows[0].payload)) << rows[0].payload;
    EXPECT_EQ(jsonnumbers::refuseUnboundedNumbers(R"({"a":1e-400,"b":[4.9e-324]})"), std::nullopt);
}

// The state document reads a number past the bound as null (its field's default, as any value of the wrong kind)
// and counts it; everything else of the document, numbers within the bound included, reads exactly.
TEST(JsonNumbers, TheStateDocumentReadsANumberPastTheBoundAsNull) {
    TestEnvironment env;
    AppStore store;
    store._loadStateJson(
        R"({"sequence":400,"customers":[{"id":"c1","name":"Ayşe","loyaltyPoints":100000000000000000000},)"
        R"({"id":"c2","name":"Can","loyaltyPoints":-1e308},{"id":"c3","name":"Ece","loyaltyPoints":7}]})");
    EXPECT_EQ(store.unreadableDataNotice,
              QStringLiteral("Kayıtlı verilerdeki 2 sayı izin verilen sınırın dışında olduğu için boş okundu; ilgili "
                             "kayıtları kontrol edin."));
    store.unreadableDataNotice.reset();
    ASSERT_EQ(store.customers.size(), 3u);
    EXPECT_EQ(store.customers[0]->loyaltyPoints, 0);
    EXPECT_EQ(store.customers[1]->loyaltyPoints, 0);
    EXPECT_EQ(store.customers[2]->loyaltyPoints, 7);
    store._loadStateJson(R"({"sequence":123456789012345678,"customers":[{"id":"c1","loyaltyPoints":2147483647}]})");
    EXPECT_FALSE(store.unreadableDataNotice.has_value());
    ASSERT_EQ(store.customers.size(), 1u);
    EXPECT_EQ(store.customers[0]->loyaltyPoints, 2147483647);
    EXPECT_GE(store.sequence(), 123456789012345678);
}
