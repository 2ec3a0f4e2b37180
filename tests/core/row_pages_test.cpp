#include "core/cloud/row_pages.h"

#include <gtest/gtest.h>

#include "core/cloud/cloud_sync_service.h"

namespace {

const std::vector<RowKeyColumn> kRecordKeyOfTest{
    {QStringLiteral("change_seq"), true}, {QStringLiteral("entity_type")}, {QStringLiteral("record_id")}};

CloudRecord pagedRecord(const char *entity, const char *id, std::int64_t changeSeq, int version) {
    CloudRecord record;
    record.entityType = QString::fromLatin1(entity);
    record.recordId = QString::fromLatin1(id);
    record.changeSeq = changeSeq;
    record.version = version;
    return record;
}

}  // namespace

// The next page asks for the rows after the last one on the whole key: a text in quotes with its quotes and
// backslashes escaped, so no character of an id is read as the logic tree's own.
TEST(RowPages, TheNextPageStartsAfterTheLastRowOnTheWholeKey) {
    EXPECT_TRUE(rowsAfter(kRecordKeyOfTest, {}).empty());
    EXPECT_EQ(rowKeyOrder(kRecordKeyOfTest), QStringLiteral("change_seq.asc,entity_type.asc,record_id.asc"));
    using Filters = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(rowsAfter(kRecordKeyOfTest,
                        {QStringLiteral("42"), QStringLiteral("customers"), QStringLiteral(R"(c-1,"x").y)\z)")}),
              (Filters{{QStringLiteral("change_seq"), QStringLiteral("gte.42")},
                       {QStringLiteral("or"),
                        QStringLiteral(R"((change_seq.gt.42,and(change_seq.eq.42,or(entity_type.gt."customers",)"
                                       R"(and(entity_type.eq."customers",record_id.gt."c-1,\"x\").y)\\z")))))")}}));
    EXPECT_EQ(rowsAfter({{QStringLiteral("id")}}, {QStringLiteral("6a1d4c3e-0000-4000-8000-000000000002")}),
              (Filters{{QStringLiteral("id"), QStringLiteral("gt.6a1d4c3e-0000-4000-8000-000000000002")}}));
}

// A page is taken only as the rows its range names; a short page ends the read, so one the backend cut below what
// was asked (a larger total beside it) is refused with the bound it keeps.
TEST(RowPages, APageIsTakenOnlyAsTheRowsItsRangeNames) {
    struct Case {
        const char *range;
        qsizetype rows;
        const char *refusal;  // a part of the refusal; null: taken
    };
    for (const Case &c : std::initializer_list<Case>{
             {"0-999/*", 1000, nullptr},
             {"0-999/2500", 1000, nullptr},
             {"0-499/*", 500, nullptr},
             {"0-499/500", 500, nullptr},
             {"*/0", 0, nullptr},
             {"*/*", 0, nullptr},
             {" 0-0/1 ", 1, nullptr},
             {"0-6/40", 7, "en fazla 7 satır veriyor"},
             {"0-998/*", 1000, "doğru söylemiyor"},
             {"0-999/*", 998, "doğru söylemiyor"},
             {"1-1000/*", 1000, "doğru söylemiyor"},
             {"0-4/3", 5, "doğru söylemiyor"},
             {"*/0", 3, "doğru söylemiyor"},
             {"0-2/*", 0, "doğru söylemiyor"},
             {"", 10, "doğru söylemiyor"},
             {"items 0-9/10", 10, "doğru söylemiyor"},
             {"0-99999999999999999999/*", 10, "doğru söylemiyor"},
         }) {
        SCOPED_TRACE(std::string(c.range) + " with " + std::to_string(c.rows) + " rows");
        const std::optional<QString> refusal = pageRefusal(QByteArray(c.range), c.rows, 1000);
        if (!c.refusal) {
            EXPECT_FALSE(refusal.has_value()) << refusal->toStdString();
            continue;
        }
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->contains(QString::fromUtf8(c.refusal))) << refusal->toStdString();
    }
    EXPECT_TRUE(pageRefusal("0-6/40", 7, 1000)->endsWith(QStringLiteral("(max rows) en az 1.000 olmalı.")));
}

// A page ends the read only where the backend says nothing follows: empty, or short with its total beside it. A short
// page without a total may have been cut by a bound on the way, so the rows after its last are asked for.
TEST(RowPages, OnlyAnEmptyPageOrAShortOneWithItsTotalEndsTheRead) {
    struct Case {
        const char *range;
        qsizetype rows;
        bool ends;
    };
    for (const Case &c : std::initializer_list<Case>{
             {"0-999/*", 1000, false},
             {"0-999/2500", 1000, false},
             {"0-249/*", 250, false},
             {"0-499/500", 500, true},
             {"*/0", 0, true},
             {"*/*", 0, true},
         }) {
        SCOPED_TRACE(std::string(c.range) + " with " + std::to_string(c.rows) + " rows");
        EXPECT_EQ(pageEndsRead(QByteArray(c.range), c.rows, 1000), c.ends);
    }
}

// A row rewritten while the pages were read comes again in a later page: each record stands once, with its later
// change, in the place it was first read.
TEST(RowPages, ARowReadAgainInALaterPageStandsOnceWithItsLaterChange) {
    std::vector<std::vector<CloudRecord>> pages{
        {pagedRecord("customers", "a", 1, 1), pagedRecord("customers", "b", 2, 1)},
        {pagedRecord("pets", "a", 3, 1), pagedRecord("customers", "c", 4, 1)},
        {pagedRecord("customers", "a", 9, 2), pagedRecord("customers", "d", 10, 1)},
    };
    const std::vector<CloudRecord> joined = CloudSyncService::joinRecordPages(std::move(pages));
    std::vector<std::tuple<QString, std::int64_t, std::int64_t>> seen;
    for (const CloudRecord &record : joined) seen.emplace_back(record.key(), record.changeSeq, record.version);
    EXPECT_EQ(seen, (std::vector<std::tuple<QString, std::int64_t, std::int64_t>>{
                        {QStringLiteral("customers/a"), 9, 2},
                        {QStringLiteral("customers/b"), 2, 1},
                        {QStringLiteral("pets/a"), 3, 1},
                        {QStringLiteral("customers/c"), 4, 1},
                        {QStringLiteral("customers/d"), 10, 1},
                    }));
}
