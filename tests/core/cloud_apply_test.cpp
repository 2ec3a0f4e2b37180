// Records of another device put into the state where they stand must leave what the whole read of the document
// with them leaves: the same state document, and kept texts that are that document.

#include <gtest/gtest.h>

#include <random>

#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/clinical_kinds.h"
#include "core/persistence/kept_texts.h"
#include "core/persistence/record_json.h"
#include "core/persistence/records_in_place.h"
#include "core/persistence/state_lists.h"
#include "core/store/app_store_backups.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

struct Listed {
    QString id;
    std::string text;
};

// The document with its "sequence" left out: the whole read moves it on by every record it reads, the put by the
// records put in; either way it only ever grows.
std::string withoutSequence(std::string document) {
    const std::size_t at = document.find("\"sequence\":");
    const std::size_t end = document.find(',', at);
    if (at != std::string::npos && end != std::string::npos) document.erase(at, end - at);
    return document;
}

// The text with its own id (the first "id" of that value) replaced.
std::string withId(std::string text, const QString &from, const QString &to) {
    const std::string old = "\"id\":\"" + from.toStdString() + "\"";
    const std::size_t at = text.find(old);
    if (at != std::string::npos) text.replace(at, old.size(), "\"id\":\"" + to.toStdString() + "\"");
    return text;
}

std::string replacedValue(std::string text, const std::string &key, const std::string &value) {
    const std::string start = "\"" + key + "\":\"";
    const std::size_t at = text.find(start);
    if (at == std::string::npos) return text;
    const std::size_t end = text.find('"', at + start.size());
    text.replace(at + start.size(), end - at - start.size(), value);
    return text;
}

// Where two documents first differ, with a little of each: a whole document is too long to read.
std::string difference(const std::string &a, const std::string &b) {
    const auto at = std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    if (at == a.size() && a.size() == b.size()) return {};
    const std::size_t from = at > 80 ? at - 80 : 0;
    return "at " + std::to_string(at) + ":\n" + a.substr(from, 240) + "\n" + b.substr(from, 240);
}

std::string keptDocumentText(AppStore &store) {
    std::string text;
    store._keptDocument().joinInto(text);
    return text;
}

class CloudApply : public ::testing::Test {
protected:
    void SetUp() override {
        runTask(store.initialize());
        store._clearState();
        fillRealisticState(store, 400, true);
        store._loadStateJson(store._stateJson());
        base = store._stateJson();
        forEachCollection(store, [this](const CollectionInfo &info, const auto &list) {
            for (const auto &record : list)
                listed[std::size_t(info.collection)].push_back({record->id, recordjson::recordText(*record)});
        });
        QObject::connect(&store, &AppStore::stateChanged, [this](const StoreChange &change) { announced = change; });
    }

    // The state as the base document read, its texts kept as after a save.
    void reset() {
        store._loadStateJson(base);
        runTask(store._persistNow(true));
    }

    static CloudRecord record(Collection collection, const QString &id, std::string payload, bool deleted) {
        CloudRecord record;
        record.entityType = collectionInfo(collection).keyText();
        record.recordId = id;
        record.version = 2;
        record.deleted = deleted;
        record.checksum = AppStore::_recordChecksum(payload);
        record.payload = std::move(payload);
        return record;
    }

    TestEnvironment env;
    AppStore store;
    std::string base;
    std::array<std::vector<Listed>, kCollectionCount> listed;
    StoreChange announced;
};

// Collections whose records go in where they stand, and the others, which go through the whole read.
constexpr std::array kPutInPlace = {
    Collection::services,
    Collection::appointments,
    Collection::veterinaryExaminations,
    Collection::veterinaryVaccinations,
    Collection::veterinaryImagingRecords,
    Collection::veterinaryLabResults,
    Collection::veterinaryPrescriptions,
    Collection::veterinaryHospitalizations,
    Collection::veterinaryVitalRecords,
    Collection::cashEntries,
    Collection::financialAccounts,
    Collection::financialTransfers,
    Collection::membershipPlans,
    Collection::loyaltyTransactions,
    Collection::reminderLogs,
    Collection::stockMovements,
    Collection::stockTransfers,
    Collection::salesTickets,
    Collection::staffLedgerEntries,
    Collection::supplierLedgerEntries,
};

// Random batches of new, changed and deleted records (a changed one takes another record's values, its place in
// an ordered list with them; clinical ones now and then lose their owner), put in through the cloud apply and
// through the whole read of the document with them.
TEST_F(CloudApply, RecordsPutInPlaceLeaveWhatTheWholeReadLeaves) {
    std::mt19937 random(20261216);
    auto below = [&random](std::size_t n) { return std::size_t(random() % n); };
    int putInPlace = 0;
    constexpr int kBatches = 60;
    for (int batch = 0; batch < kBatches; ++batch) {
        SCOPED_TRACE(batch);
        std::vector<std::pair<QString, CloudRecord>> records;
        const std::size_t size = 1 + below(6);
        for (std::size_t i = 0; i < size; ++i) {
            // Now and then a collection the whole read repairs or defaults around: the batch goes there.
            const Collection collection =
                below(12) == 0 ? Collection(below(kCollectionCount)) : kPutInPlace[below(kPutInPlace.size())];
            const auto &ofCollection = listed[std::size_t(collection)];
            if (ofCollection.empty()) continue;
            const Listed &values = ofCollection[below(ofCollection.size())];
            const Listed &target = ofCollection[below(ofCollection.size())];
            const std::size_t kind = below(4);
            const QString id = kind == 1 ? QStringLiteral("uzak-%1-%2").arg(batch).arg(i) : target.id;
            std::string payload = withId(values.text, values.id, id);
            if (isClinicalCollection(collection) && below(4) == 0)
                payload = replacedValue(payload, "petProfileId", "yok");
            CloudRecord put = record(collection, id, std::move(payload), kind == 2);
            records.emplace_back(put.key(), put);
        }
        if (records.empty()) continue;
        std::vector<RecordToPut> put;
        std::vector<std::string> keys;
        keys.reserve(records.size());
        for (const auto &[key, r] : records) {
            keys.push_back(r.entityType.toStdString());
            put.push_back({keys.back(), r.recordId, r.deleted, r.payload});
        }

        reset();
        const KeptRecordPtr untouched = store._keptRecord(Collection::branches, store.branches.front()->id);
        runTask(store.cloudEngine().applyRecords(records));
        const std::string applied = store._stateJson();
        EXPECT_EQ(difference(keptDocumentText(store), applied), "");
        if (store._keptRecord(Collection::branches, store.branches.front()->id) == untouched) {
            ++putInPlace;
            EXPECT_FALSE(announced.settings);
            for (const auto &[key, r] : records)
                for (const CollectionInfo &info : kCollections) {
                    if (info.keyText() != r.entityType) continue;
                    EXPECT_TRUE(announced.names(info.collection, r.recordId)) << key.toStdString();
                }
        }

        store._loadStateJson(base);
        store._loadStateJson(documentWithRecords(base, put));
        EXPECT_EQ(difference(withoutSequence(applied), withoutSequence(store._stateJson())), "");
    }
    // Most batches name only collections put in place; those holding a record to repair go the other way.
    EXPECT_GT(putInPlace, kBatches / 2);
}

// A record that cannot be read, after one that can: nothing of the batch stays, the objects held stay listed
// with their values, and the backup taken before holds the state as it was.
TEST_F(CloudApply, AFailedPutLeavesThePreviousState) {
    reset();
    const auto &transactions = listed[std::size_t(Collection::loyaltyTransactions)];
    const Listed &values = transactions.back();
    const auto held = store.loyaltyTransactions.front();
    const std::string heldText = recordjson::recordText(*held);
    const std::string before = store._stateJson();
    std::string bad = withId(values.text, values.id, QStringLiteral("uzak-bozuk"));
    // A number where a text must be.
    const std::size_t at = bad.find("\"createdByUserId\":\"");
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, bad.find('"', at + 19) - at + 1, "\"createdByUserId\":5");
    std::vector<std::pair<QString, CloudRecord>> records;
    for (const CloudRecord &r :
         {record(Collection::loyaltyTransactions, held->id, withId(values.text, values.id, held->id), false),
          record(Collection::loyaltyTransactions, QStringLiteral("uzak-bozuk"), bad, false)})
        records.emplace_back(r.key(), r);

    EXPECT_ANY_THROW(runTask(store.cloudEngine().applyRecords(records)));
    EXPECT_EQ(difference(store._stateJson(), before), "");
    EXPECT_EQ(difference(keptDocumentText(store), before), "");
    EXPECT_EQ(store.loyaltyTransactions.front(), held);
    EXPECT_TRUE(recordjson::recordText(*held) == heldText);

    const QString backup = store.cloudSyncService().lastSafetyBackupPath;
    ASSERT_TRUE(backup.contains(QStringLiteral("kayit_esitleme_oncesi_yedek_")));
    const std::optional<std::string> payload =
        _validatedBackupPayload(runTask(store._localDataService().readBackupFile(backup)));
    ASSERT_TRUE(payload);
    EXPECT_EQ(difference(std::string(payload->c_str()), before), "");
}

}  // namespace

// A later record of an id replaces the earlier one of the same batch in the document, wherever it stands and
// whether it is kept or deleted; the other records keep their order. Only a record's own text goes in.
TEST(DocumentWithRecords, ALaterRecordOfAnIdReplacesTheEarlierOne) {
    const std::string base = R"({"appointments":[{"id":"a"},{"id":"b"}],"pets":[{"id":"p"}]})";
    struct Case {
        const char *name;
        std::vector<std::tuple<const char *, const char *, bool>> records;  // id, payload, deleted
        const char *appointments;
    };
    const std::vector<Case> cases = {
        {"twice",
         {{"c", R"({"id":"c","n":1})", false}, {"d", R"({"id":"d"})", false}, {"c", R"({"id":"c","n":2})", false}},
         R"([{"id":"a"},{"id":"b"},{"id":"d"},{"id":"c","n":2}])"},
        {"then deleted", {{"c", R"({"id":"c"})", false}, {"c", "", true}, {"a", "", true}}, R"([{"id":"b"}])"},
        {"listed, replaced twice",
         {{"a", R"({"id":"a","n":1})", false},
          {"b", R"({"id":"b","n":1})", false},
          {"a", R"({"id":"a","n":2})", false}},
         R"([{"id":"b","n":1},{"id":"a","n":2}])"},
        // A text that is not the record named (another's id, a number, none, no object) changes nothing.
        {"not the record named",
         {{"b", R"({"id":"a","n":9})", false},
          {"c", R"({"id":7})", false},
          {"d", R"({"n":1})", false},
          {"e", "[]", false}},
         R"([{"id":"a"},{"id":"b"}])"},
    };
    for (const Case &c : cases) {
        std::vector<RecordToPut> put;
        for (const auto &[id, payload, deleted] : c.records)
            put.push_back({"appointments", QString::fromLatin1(id), deleted, payload});
        const std::string document = documentWithRecords(base, put);
        const std::string expected = std::string(R"({"appointments":)") + c.appointments + R"(,"pets":[{"id":"p"}]})";
        EXPECT_EQ(document, expected) << c.name;
    }
}
