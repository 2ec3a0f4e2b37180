#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/store/app_store.h"
#include "support/state_fix_point.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

class StateTwoReads : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;
};

}  // namespace

// A state that loaded is never changed, let alone reduced, by the next start.
TEST_F(StateTwoReads, EverySeedDocumentReadsToAFixPoint) {
    const QDir seeds(QStringLiteral(VORLA_STATE_SEEDS_DIR));
    const QStringList names = seeds.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::optional<TwoReads> reads = readTwice(store, file.readAll().toStdString());
        ASSERT_TRUE(reads.has_value());
        EXPECT_EQ(reads->first, reads->second);
    }
    AppStore generated;
    fillRealisticState(generated, 200, true);
    const std::optional<TwoReads> reads = readTwice(store, generated._stateJson());
    ASSERT_TRUE(reads.has_value());
    EXPECT_EQ(reads->first, reads->second);
}

TEST_F(StateTwoReads, ALegacyCustomerKeepsItsClinicalRecordsInTheirBranch) {
    const std::string legacy =
        R"({"schemaVersion":22,"branches":[{"id":"branch-main"},{"id":"branch-2"}],)"
        R"("customers":[{"id":"c1","name":"Ali","branchId":"branch-2","linkedProfiles":[{"id":"p1","profileType":"pet"}]}],)"
        R"("appointments":[{"id":"a1","customerId":"c1","branchId":"branch-main"}],)"
        R"("veterinaryExaminations":[{"id":"e1","customerId":"c1","petProfileId":"p1","branchId":"branch-2"}]})";
    const std::optional<TwoReads> reads = readTwice(store, legacy);
    ASSERT_TRUE(reads.has_value());
    EXPECT_EQ(reads->first, reads->second);
    // The second read's state: the customer at home in the main branch, with a copy in the second one.
    ASSERT_EQ(store.veterinaryExaminations.size(), 1u);
    ASSERT_EQ(store.appointments.size(), 1u);
    EXPECT_EQ(store.appointments.front()->customerId, QStringLiteral("c1"));
    EXPECT_EQ(store.veterinaryExaminations.front()->customerId, QStringLiteral("c1__branch__branch-2"));
    EXPECT_EQ(store.veterinaryExaminations.front()->branchId, QStringLiteral("branch-2"));
}

TEST_F(StateTwoReads, ALegacyManagerWithoutPermissionsKeepsTheSameOnes) {
    for (int schema : {1, 4, 10, 11, 14}) {
        SCOPED_TRACE(schema);
        const std::string legacy = R"({"schemaVersion":)" + std::to_string(schema) +
                                   R"(,"users":[{"id":"u1","name":"Ayşe","username":"ayse","role":"Yönetici"}]})";
        const std::optional<TwoReads> reads = readTwice(store, legacy);
        ASSERT_TRUE(reads.has_value());
        EXPECT_EQ(reads->first, reads->second);
    }
}

// Two legacy customers share an id; only the second holds the pet. The legacy read moves both into
// the branches their records name, or splits both into per-branch copies: the clinical record stays at
// the next start as at the first.
TEST_F(StateTwoReads, AClinicalRecordOfACustomerIdHeldTwiceStaysAtTheNextStart) {
    const std::string pet = R"("linkedProfiles":[{"id":"p1","profileType":"pet"}])";
    const std::string documents[] = {
        // Moved: the first one lived in the main branch.
        R"({"schemaVersion":22,"branches":[{"id":"branch-main"},{"id":"branch-2"}],)"
        R"("customers":[{"id":"c1"},{"id":"c1","branchId":"branch-2",)" +
            pet +
            R"(}],"veterinaryExaminations":[{"id":"e1","customerId":"c1","petProfileId":"p1","branchId":"branch-2"}]})",
        // Split: both served in two branches.
        R"({"schemaVersion":22,"branches":[{"id":"branch-main"},{"id":"branch-2"}],)"
        R"("customers":[{"id":"c1","branchId":"branch-2"},{"id":"c1","branchId":"branch-2",)" +
            pet +
            R"(}],"appointments":[{"id":"a1","customerId":"c1","branchId":"branch-main"},)"
            R"({"id":"a2","customerId":"c1","branchId":"branch-2"}],)"
            R"("veterinaryExaminations":[{"id":"e1","customerId":"c1","petProfileId":"p1","branchId":"branch-2"}]})",
    };
    for (const std::string &legacy : documents) {
        SCOPED_TRACE(legacy);
        const std::optional<TwoReads> reads = readTwice(store, legacy);
        ASSERT_TRUE(reads.has_value());
        EXPECT_EQ(reads->first, reads->second);
        ASSERT_EQ(store.veterinaryExaminations.size(), 1u);
        EXPECT_EQ(store.veterinaryExaminations.front()->id, QStringLiteral("e1"));
    }
}

// A ticket billing a surgery's used items keeps the date it was made with its surgery, though paid months later;
// an older version's ticket, stamped with the time of a surgery saved the next day, takes its change time. Both
// read to a fix point.
TEST_F(StateTwoReads, ASurgeryTicketMovesOnlyWhenStampedWithASurgeryNotSavedThen) {
    struct Case {
        const char *name;
        const char *surgerySavedAt;
        LocalDateTime createdAfter;
    };
    const Case cases[] = {
        {"made and saved with its surgery", "2026-12-27T14:05:10.250", LocalDateTime(2026, 12, 27, 14, 5, 10, 300)},
        {"stamped by an older version", "2026-12-28T09:00:00", LocalDateTime(2027, 4, 5, 11, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = c.surgerySavedAt;
        const std::string document =
            R"({"schemaVersion":24,"branches":[{"id":"branch-main"}],)"
            R"("customers":[{"id":"c1","name":"Ali","linkedProfiles":[{"id":"p1","profileType":"pet"}]}],)"
            R"("veterinarySurgeryRecords":[{"id":"vet-surgery-1","customerId":"c1","petProfileId":"p1",)"
            R"("branchId":"branch-main","operationName":"Kısırlaştırma","status":"completed",)"
            R"("scheduledAt":"2026-12-27T14:05:10.250","performedAt":"2026-12-27T14:05:10.250",)"
            R"("createdAt":")" +
            saved + R"(","updatedAt":")" + saved +
            R"("}],)"
            R"("salesTickets":[{"id":"ticket-1","customerId":"c1","branchId":"branch-main","status":"paid",)"
            R"("createdAt":"2026-12-27T14:05:10.300","updatedAt":"2027-04-05T11:20:00",)"
            R"("lines":[{"id":"line-1","type":"product","name":"Sütur","unitPrice":950,)"
            R"("sourceType":"veterinarySurgeryUsedItem","sourceId":"vet-surgery-1:item-1",)"
            R"("stockHandledExternally":true}],)"
            R"("payments":[{"id":"pay-1","amount":950,"paidAt":"2027-04-05T11:20:00"}]}]})";
        const std::optional<TwoReads> reads = readTwice(store, document);
        ASSERT_TRUE(reads.has_value());
        EXPECT_EQ(reads->first, reads->second);
        ASSERT_EQ(store.salesTickets.size(), 1u);
        EXPECT_EQ(store.salesTickets.front()->createdAt, c.createdAfter);
    }
}
