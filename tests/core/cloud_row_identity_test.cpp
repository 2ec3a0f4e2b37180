#include <gtest/gtest.h>

#include "core/cloud/cloud_record_checks.h"

// A row of the cloud is taken only as the record its key names: its key's id in the shape the program makes, the
// payload's one "id" that same text, and no branch or staff reference that trims to a path step.
TEST(CloudRowIdentity, OnlyARowThatIsTheRecordItsKeyNamesIsTaken) {
    const struct {
        const char *id;  // the key's record id
        const char *payload;
        bool deleted;
        bool holds;
    } cases[] = {
        {"cust-1", R"({"id":"cust-1","name":"Ayşe"})", false, true},
        {"şube 2", R"({"id":"şube 2"})", false, true},
        {"kedi-🐈", R"({"id":"kedi-🐈"})", false, true},
        {"c1", R"({"id":"c1","branchId":"..x","staffId":"a.b"})", false, true},
        // Another record's id, or none usable.
        {"c2-evil", R"({"id":"cust-main","name":"ELE GEÇİRİLDİ"})", false, false},
        {"c1", R"({"name":"Kimliksiz"})", false, false},
        {"7", R"({"id":7})", false, false},
        {"c1", R"({"id":null})", false, false},
        {"c1", R"({"id":"c1","id":"cust-main"})", false, false},
        {"c1", "[]", false, false},
        {"c1", "yok", false, false},
        // Ids not in the program's shape, whatever the payload says.
        {"", R"({"id":""})", false, false},
        {"x/y", R"({"id":"x/y"})", false, false},
        {"a/../../x", R"({"id":"a/../../x"})", false, false},
        {"a\\b", R"({"id":"a\\b"})", false, false},
        {".", R"({"id":"."})", false, false},
        {"..", R"({"id":".."})", false, false},
        {" c1", R"({"id":" c1"})", false, false},
        {"c1\t", R"({"id":"c1\t"})", false, false},
        {"\u00a0..", R"({"id":"\u00a0.."})", false, false},
        {"c1\u200b", R"({"id":"c1\u200b"})", false, false},
        {"\ufeffc1", R"({"id":"\ufeffc1"})", false, false},
        {"c1\u2028", R"({"id":"c1\u2028"})", false, false},
        // Branch and staff references that trim to a path step.
        {"c1", R"({"id":"c1","branchId":"\u00a0.."})", false, false},
        {"c1", R"({"id":"c1","fromBranchId":" . "})", false, false},
        {"c1", R"({"id":"c1","toBranchId":".."})", false, false},
        {"c1", R"({"id":"c1","staffId":".."})", false, false},
        {"c1", R"({"id":"c1","branchIds":["branch-main",".."]})", false, false},
        // A deletion is of the key's record: only its id counts.
        {"c1", R"({"id":"cust-main"})", true, true},
        {"x/y", "{}", true, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cloudRowIdentityHolds(QString::fromUtf8(c.id), c.payload, c.deleted), c.holds)
            << c.id << " " << c.payload;
}
