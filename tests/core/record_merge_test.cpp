#include "core/rules/record_merge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/cloud/cloud_merge.h"

namespace {

struct Case {
    const char *name;
    const char *base;
    const char *local;
    const char *remote;
    std::optional<bool> localLater;
    const char *expected;  // null: not merged
    QStringList localReplaced;
    bool remoteReplaced = false;
};

// A hospital stay's care entries, with a nested list of readings per entry.
const Case kCases[] = {
    {"entries added on both sides are all kept",
     R"({"id":"h","careEntries":[{"id":"c1","note":"a"}]})",
     R"({"id":"h","careEntries":[{"id":"c2","note":"b"},{"id":"c1","note":"a"}]})",
     R"({"id":"h","careEntries":[{"id":"c3","note":"c"},{"id":"c1","note":"a"}]})",
     false,
     R"({"id":"h","careEntries":[{"id":"c3","note":"c"},{"id":"c2","note":"b"},{"id":"c1","note":"a"}]})",
     {},
     false},
    {"an entry removed on one side stays removed while the other adds",
     R"({"id":"h","careEntries":[{"id":"c1"},{"id":"c2"}]})",
     R"({"id":"h","careEntries":[{"id":"c2"}]})",
     R"({"id":"h","careEntries":[{"id":"c1"},{"id":"c2"},{"id":"c3"}]})",
     true,
     R"({"id":"h","careEntries":[{"id":"c2"},{"id":"c3"}]})",
     {},
     false},
    {"removed here, edited there: the later edit keeps it and tells",
     R"({"id":"h","careEntries":[{"id":"c1","note":"a"}]})",
     R"({"id":"h","careEntries":[]})",
     R"({"id":"h","careEntries":[{"id":"c1","note":"b"}]})",
     false,
     R"({"id":"h","careEntries":[{"id":"c1","note":"b"}]})",
     {QStringLiteral("careEntries[c1]")}},
    {"removed here later than the edit there: stays removed",
     R"({"id":"h","careEntries":[{"id":"c1","note":"a"}]})",
     R"({"id":"h","careEntries":[]})",
     R"({"id":"h","careEntries":[{"id":"c1","note":"b"}]})",
     true,
     R"({"id":"h","careEntries":[]})",
     {},
     true},
    {"different fields of one entry both stay",
     R"({"id":"t","lines":[{"id":"l1","quantity":1.0,"price":5.0}]})",
     R"({"id":"t","lines":[{"id":"l1","quantity":2.0,"price":5.0}]})",
     R"({"id":"t","lines":[{"id":"l1","quantity":1.0,"price":7.0}]})",
     std::nullopt,
     R"({"id":"t","lines":[{"id":"l1","quantity":2.0,"price":7.0}]})",
     {},
     false},
    {"the same field of one entry: the later change wins",
     R"({"id":"t","lines":[{"id":"l1","quantity":1.0}]})",
     R"({"id":"t","lines":[{"id":"l1","quantity":2.0}]})",
     R"({"id":"t","lines":[{"id":"l1","quantity":3.0}]})",
     false,
     R"({"id":"t","lines":[{"id":"l1","quantity":3.0}]})",
     {QStringLiteral("lines[l1].quantity")}},
    {"the same field without a later change is not merged",
     R"({"id":"x","notes":"a"})",
     R"({"id":"x","notes":"b"})",
     R"({"id":"x","notes":"c"})",
     std::nullopt,
     nullptr,
     {},
     false},
    {"nested lists merge by id too",
     R"({"id":"s","entries":[{"id":"e1","readings":[{"id":"r1"}]}]})",
     R"({"id":"s","entries":[{"id":"e1","readings":[{"id":"r1"},{"id":"r2"}]}]})",
     R"({"id":"s","entries":[{"id":"e1","readings":[{"id":"r1"},{"id":"r3"}]}]})",
     false,
     R"({"id":"s","entries":[{"id":"e1","readings":[{"id":"r1"},{"id":"r3"},{"id":"r2"}]}]})",
     {},
     false},
    {"payments held in a ticket from both sides, fields of each side kept",
     R"({"id":"t","notes":"","payments":[],"status":"open"})",
     R"({"id":"t","notes":"kapı","payments":[{"id":"p1","amount":10.0}],"status":"open"})",
     R"({"id":"t","notes":"","payments":[{"id":"p2","amount":20.0}],"status":"paid"})",
     true,
     R"({"id":"t","notes":"kapı","payments":[{"id":"p2","amount":20.0},{"id":"p1","amount":10.0}],"status":"paid"})",
     {},
     false},
    {"change times never count as a clash: the later one stays",
     R"({"id":"h","updatedAt":"1","careEntries":[]})",
     R"({"id":"h","updatedAt":"2","careEntries":[{"id":"a"}]})",
     R"({"id":"h","updatedAt":"3","careEntries":[{"id":"b"}]})",
     false,
     R"({"id":"h","updatedAt":"3","careEntries":[{"id":"b"},{"id":"a"}]})",
     {},
     false},
    {"entries added alike on both sides differ only in their change times: nothing given way",
     R"({"id":"h","careEntries":[]})",
     R"({"id":"h","careEntries":[{"id":"c1","note":"a","updatedAt":"2"}]})",
     R"({"id":"h","careEntries":[{"id":"c1","note":"a","updatedAt":"3"}]})",
     false,
     R"({"id":"h","careEntries":[{"id":"c1","note":"a","updatedAt":"3"}]})",
     {},
     false},
    {"lists without ids alike but for change times: nothing given way",
     R"({"id":"x","rows":[]})",
     R"({"id":"x","rows":[{"v":1,"updatedAt":"2"}]})",
     R"({"id":"x","rows":[{"v":1,"updatedAt":"3"}]})",
     false,
     R"({"id":"x","rows":[{"v":1,"updatedAt":"3"}]})",
     {},
     false},
    {"lists without ids are one value: the later wins",
     R"({"id":"x","tags":["a"]})",
     R"({"id":"x","tags":["a","b"]})",
     R"({"id":"x","tags":["a","c"]})",
     true,
     R"({"id":"x","tags":["a","b"]})",
     {},
     true},
    {"a field added on one side and one removed on the other",
     R"({"id":"x","a":1,"b":2})",
     R"({"id":"x","a":1})",
     R"({"id":"x","a":1,"b":2,"c":3})",
     std::nullopt,
     R"({"id":"x","a":1,"c":3})",
     {},
     false},
    {"a text that is no object is not merged", R"({"id":"x"})", R"([1])", R"({"id":"x"})", true, nullptr, {}, false},
};

TEST(RecordMerge, MergesEntriesAndFieldsAgainstTheAgreedState) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const RecordMergeResult result = mergeRecordChanges({c.base, c.local, c.remote, c.localLater, {}});
        ASSERT_EQ(result.merged, c.expected != nullptr);
        if (!c.expected) continue;
        EXPECT_EQ(nlohmann::ordered_json::parse(result.text), nlohmann::ordered_json::parse(c.expected));
        EXPECT_EQ(result.text, nlohmann::ordered_json::parse(c.expected).dump()) << "key and entry order";
        EXPECT_EQ(result.localReplaced, c.localReplaced);
        EXPECT_EQ(result.remoteReplaced, c.remoteReplaced);
    }
}

TEST(RecordMerge, RecordsAlikeButForChangeTimesAreTheSameChange) {
    EXPECT_TRUE(
        sameApartFromChangeTimes(R"({"id":"c","name":"Aynı","updatedAt":"1","pets":[{"id":"p","updatedAt":"1"}]})",
                                 R"({"id":"c","name":"Aynı","updatedAt":"2","pets":[{"id":"p","updatedAt":"5"}]})"));
    EXPECT_FALSE(sameApartFromChangeTimes(R"({"id":"c","name":"Aynı"})", R"({"id":"c","name":"Başka"})"));
    EXPECT_TRUE(sameApartFromChangeTimes(R"({"id":"b","quantity":1})", R"({"id":"b","quantity":2})", {"quantity"}));
    EXPECT_FALSE(sameApartFromChangeTimes(R"({"id":"b","pets":[{"quantity":1}]})",
                                          R"({"id":"b","pets":[{"quantity":2}]})", {"quantity"}));
}

TEST(RecordMerge, DerivedFieldsTakeTheLocalValueWithoutAClash) {
    const RecordMergeResult result = mergeRecordChanges({R"({"id":"b","quantity":497.0,"minimumLevel":1.0})",
                                                         R"({"id":"b","quantity":504.0,"minimumLevel":1.0})",
                                                         R"({"id":"b","quantity":502.0,"minimumLevel":3.0})",
                                                         std::nullopt,
                                                         {"quantity"}});
    ASSERT_TRUE(result.merged);
    EXPECT_EQ(result.text, R"({"id":"b","quantity":504.0,"minimumLevel":3.0})");
    EXPECT_TRUE(result.localReplaced.isEmpty());
}

// A ticket deleted on one side and changed on the other (a correction) stands as the deleting side holds it: with or
// without the agreed text, whichever change is the later one. Taken from the cloud, it replaces the change here.
TEST(CloudMerge, ATicketDeletedOnOneSideStandsAsDeletedWhateverTheOtherChanged) {
    const std::string agreed = R"({"id":"t1","discountAmount":0.0,"updatedAt":"2026-03-07T09:00:00","deletedAt":null})";
    const std::string corrected =
        R"({"id":"t1","discountAmount":100.0,"updatedAt":"2026-03-07T10:00:00","deletedAt":null})";
    const std::string deleted =
        R"({"id":"t1","discountAmount":0.0,"updatedAt":"2026-03-07T09:30:00","deletedAt":"2026-03-07T09:30:00"})";
    for (const bool deletedHere : {true, false}) {
        for (const bool withAgreed : {true, false}) {
            for (const std::optional<bool> localLater :
                 {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
                SCOPED_TRACE(testing::Message() << "deleted here " << deletedHere << ", agreed " << withAgreed
                                                << ", local later " << localLater.value_or(-1));
                CloudMergeInput input;
                input.key = QStringLiteral("salesTickets/t1");
                if (withAgreed) input.agreed = agreed;
                input.local = deletedHere ? deleted : corrected;
                input.remote = deletedHere ? corrected : deleted;
                input.localLater = localLater;
                const std::optional<CloudMerge> merged = mergeCloudChange(input);
                ASSERT_TRUE(merged.has_value());
                EXPECT_EQ(merged->text, deleted);
                EXPECT_EQ(merged->remoteWhole, !deletedHere);
                EXPECT_EQ(merged->localReplaced, !deletedHere);
            }
        }
    }
    EXPECT_TRUE(ticketTextDeleted(deleted));
    EXPECT_FALSE(ticketTextDeleted(corrected));
    EXPECT_FALSE(ticketTextDeleted(R"({"id":"t1"})"));
}

}  // namespace
