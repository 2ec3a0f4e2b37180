#include <gtest/gtest.h>

#include "access_support.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_dashboard.h"
#include "core/store/app_store_users.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

// The record text with its "id" value replaced.
std::string withId(std::string text, const QString &from, const QString &to) {
    const std::string old = "\"id\":\"" + from.toStdString() + "\"";
    const std::size_t at = text.find(old);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, old.size(), "\"id\":\"" + to.toStdString() + "\"");
    return text;
}

template <class T>
std::shared_ptr<T> listedWithId(const RecordList<T> &list, const QString &id) {
    for (const auto &record : list)
        if (record->id == id) return record;
    return nullptr;
}

class RecordIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        runTask(store.initialize());
        store._clearState();
        fillRealisticState(store, 300, true);
    }

    // One remote record of the collection, put in through the cloud apply path.
    void apply(const CollectionInfo &info, const QString &id, std::string payload, bool deleted = false) {
        CloudRecord record;
        record.entityType = info.keyText();
        record.recordId = id;
        record.version = 2;
        record.deleted = deleted;
        record.checksum = AppStore::_recordChecksum(payload);
        record.payload = std::move(payload);
        std::vector<std::pair<QString, CloudRecord>> records;
        records.emplace_back(record.key(), record);
        runTask(store.cloudEngine().applyRecords(std::move(records)));
    }

    TestEnvironment env;
    AppStore store;
};

// For every kind of record: a view holds the last record of a list while remote changes come in.
TEST_F(RecordIdentity, AHeldRecordStaysLiveAcrossCloudApplies) {
    forEachCollection(store, [this](const CollectionInfo &info, auto &list) {
        SCOPED_TRACE(std::string(info.key));
        ASSERT_GE(list.size(), 2u);
        std::size_t heldAt = list.size() - 1;
        // The system cash categories come back at every load: a user category is the one that can go.
        if constexpr (requires { list.back()->isSystem; })
            while (heldAt > 1 && list[heldAt]->isSystem) --heldAt;
        const auto held = list[heldAt];
        const QString heldId = held->id;
        const std::string heldText = recordjson::recordText(*held);
        const auto other = list[heldAt - 1];
        const QString otherId = other->id;
        const auto otherValues = *other;

        // (a) Another record changes: the held one is still listed, and an edit through it is saved.
        apply(info, otherId, withId(heldText, heldId, otherId));
        ASSERT_TRUE(AppStore::isListed(list, *held));
        EXPECT_EQ(listedWithId(list, otherId), other);
        *held = otherValues;
        held->id = heldId;
        EXPECT_NE(store._stateJson().find(recordjson::recordText(*held)), std::string::npos);

        // (b) The held record itself changes: the holder sees the remote values.
        apply(info, heldId, heldText);
        ASSERT_TRUE(AppStore::isListed(list, *held));
        EXPECT_EQ(listedWithId(list, heldId), held);
        EXPECT_EQ(recordjson::recordText(*held), heldText);

        // (c) It is deleted: no longer listed, under its object or its id.
        apply(info, heldId, heldText, true);
        EXPECT_FALSE(AppStore::isListed(list, *held));
        EXPECT_EQ(listedWithId(list, heldId), nullptr);
    });
}

// A remote record that cannot be read ends the apply; the state comes back with its objects.
TEST_F(RecordIdentity, AFailedApplyKeepsTheHeldRecordsLive) {
    const auto held = store.salesTickets.back();
    const CollectionInfo &customers = collectionInfo(Collection::customers);
    EXPECT_ANY_THROW(apply(customers, QStringLiteral("customer-bad"), R"({"id":"customer-bad","preferredStaffId":5})"));
    EXPECT_TRUE(AppStore::isListed(store.salesTickets, *held));
}

TEST_F(RecordIdentity, ARepeatedIdTakesTheOldObjectOnlyOnce) {
    const auto held = store.customers.front();
    auto twin = std::make_shared<Customer>(*held);
    store.customers.push_back(twin);
    store._loadStateJson(store._stateJson());
    ASSERT_GE(store.customers.size(), 2u);
    std::size_t holding = 0;
    for (const auto &customer : store.customers) holding += customer == held ? 1 : 0;
    EXPECT_EQ(holding, 1u);
}

// A note dialog open over an appointment while another device's changes come in: the note is kept, or
// refused when the appointment itself went away, never written to a copy nobody saves.
TEST_F(RecordIdentity, AnOperationOnAHeldRecordAfterARemoteApplyReachesTheStateOrRefuses) {
    accesstest::signIn(store, store.users.front()->id);
    const auto held = store.appointments.front();
    const auto service = store.services.front();
    std::string changed = recordjson::recordText(*service);
    changed.replace(changed.find("\"name\":\""), 8, "\"name\":\"Uzak ");
    apply(collectionInfo(Collection::services), service->id, changed);

    EXPECT_EQ(updateAppointmentNotes(store, *held, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(store.appointments.front()->notes, QStringLiteral("x"));
    EXPECT_NE(store._stateJson().find("\"notes\":\"x\""), std::string::npos);

    apply(collectionInfo(Collection::appointments), held->id, recordjson::recordText(*held), true);
    EXPECT_EQ(updateAppointmentNotes(store, *held, QStringLiteral("y")), AppStore::kRecordNoLongerListed);
    EXPECT_EQ(held->notes, QStringLiteral("x"));
}

}  // namespace
