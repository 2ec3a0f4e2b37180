#include "core/persistence/kept_texts.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string_view>

#include "core/cloud/cloud_config.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/local_data_service.h"
#include "core/persistence/record_json.h"
#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"
#include "core/store/store_cloud_host.h"
#include "support/test_environment.h"

namespace {

// A store whose customers fill a few runs of kept texts, all made.
struct KeptTextsOf : ::testing::Test {
    TestEnvironment env;
    AppStore store;

    void SetUp() override {
        for (int i = 0; i < 1200; ++i)
            store.customers.push_back(customer(QStringLiteral("c-%1").arg(i, 4, 10, QChar('0'))));
        store._keptTextsOf(Collection::customers);
    }
    static std::shared_ptr<Customer> customer(const QString &id) {
        auto made = std::make_shared<Customer>();
        made->id = id;
        made->name = QStringLiteral("Müşteri ") + id;
        return made;
    }
    std::shared_ptr<const KeptList> kept() { return store._keptTextsOf(Collection::customers); }
    void announce(const QStringList &ids) {
        StoreChange change;
        for (const QString &id : ids) change.merge(StoreChange::record(Collection::customers, id));
        store.notifyViews(change);
    }
    // The kept texts are the records' texts written afresh, in list order, and each is found by its id.
    void expectFresh(const char *what) {
        const auto texts = kept();
        ASSERT_EQ(texts->size(), store.customers.size()) << what;
        for (std::size_t i = 0; i < store.customers.size(); ++i) {
            ASSERT_EQ((*texts)[i]->text, recordjson::recordText(*store.customers[i])) << what << " at " << i;
            const QString &id = store.customers[i]->id;
            const auto named = std::count_if(store.customers.begin(), store.customers.end(),
                                             [&id](const auto &record) { return record->id == id; });
            if (named == 1) {
                ASSERT_EQ(store._keptRecord(Collection::customers, id), (*texts)[i]) << what;
            }
        }
    }
};

}  // namespace

TEST_F(KeptTextsOf, AnEditMakesAgainOnlyTheRunItStandsIn) {
    const auto before = kept();
    store.customers[700]->name = QStringLiteral("Değişti");
    announce({store.customers[700]->id});
    const auto after = kept();
    expectFresh("edit");
    ASSERT_EQ(after->runs().size(), before->runs().size());
    for (std::size_t r = 0; r < after->runs().size(); ++r)
        EXPECT_EQ(after->runs()[r] == before->runs()[r], r != 700 / KeptList::kRun) << r;
    // The other texts of its run are the same objects, not made again.
    EXPECT_EQ((*after)[701], (*before)[701]);
    EXPECT_NE((*after)[700], (*before)[700]);
}

TEST_F(KeptTextsOf, EveryChangeOfTheListLeavesTheTextsInListOrder) {
    auto &list = store.customers;
    const struct {
        const char *what;
        std::function<QStringList()> change;  // answers the ids the change names
    } cases[] = {
        {"added at the end",
         [&] {
             list.push_back(customer(QStringLiteral("new-end")));
             return QStringList{QStringLiteral("new-end")};
         }},
        {"added at the end of a full run",
         [&] {
             while (list.size() % KeptList::kRun != 0)
                 list.push_back(customer(QStringLiteral("fill-%1").arg(list.size())));
             QStringList ids;
             for (std::size_t i = 1201; i < list.size(); ++i) ids << list[i]->id;
             announce(ids);
             kept();
             list.push_back(customer(QStringLiteral("next-run")));
             return QStringList{QStringLiteral("next-run")};
         }},
        {"added in front",
         [&] {
             list.insert(list.begin(), customer(QStringLiteral("new-front")));
             return QStringList{QStringLiteral("new-front")};
         }},
        {"sorted, one record named",
         [&] {
             list[5]->name = QStringLiteral("zzz");
             std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a->name > b->name; });
             return QStringList{list.front()->id};
         }},
        {"two swapped, both named",
         [&] {
             std::swap(list[3], list[900]);
             return QStringList{list[3]->id, list[900]->id};
         }},
        {"removed",
         [&] {
             const QString id = list[600]->id;
             list.erase(list.begin() + 600);
             return QStringList{id};
         }},
        {"id changed in place",
         [&] {
             list[10]->id = QStringLiteral("renamed");
             return QStringList{QStringLiteral("renamed")};
         }},
        {"record object replaced",
         [&] {
             auto copy = std::make_shared<Customer>(*list[20]);
             copy->name = QStringLiteral("Yeni nesne");
             list[20] = copy;
             return QStringList{copy->id};
         }},
        {"edited twice, asked for alone between",
         [&] {
             list[30]->name = QStringLiteral("Bir");
             announce({list[30]->id});
             store._keptRecord(Collection::customers, list[30]->id);
             list[30]->name = QStringLiteral("İki");
             list[31]->name = QStringLiteral("Üç");
             return QStringList{list[30]->id, list[31]->id};
         }},
        {"added with an id already listed",
         [&] {
             list.push_back(customer(list[41]->id));
             return QStringList{list[41]->id};
         }},
        {"a repeated id edited",
         [&] {
             list.back()->name = QStringLiteral("Aynı kimlik");
             return QStringList{list.back()->id};
         }},
    };
    for (const auto &c : cases) {
        const QStringList ids = c.change();
        announce(ids);
        expectFresh(c.what);
        if (HasFatalFailure()) return;
    }
    // A change of the collection as a whole drops every text: they are made again when asked.
    const QString removed = list[100]->id;
    list.erase(list.begin() + 100);
    store.notifyViews(StoreChange::of({Collection::customers}));
    expectFresh("changed as a whole");
    EXPECT_EQ(store._keptRecord(Collection::customers, removed), nullptr);
}

namespace {

// The customers' rows as a save of the kept texts writes them, and the records as listed.
struct StoredCustomers {
    std::vector<std::string> rows;
    std::vector<ListedRecord> listed;
};

StoredCustomers storedCustomers(AppStore &store) {
    StoredCustomers stored;
    KeptDocument document = store._keptDocument();
    const auto [from, to] = KeptDocument::rowKeysOf(Collection::customers);
    for (std::size_t row = 0; row < document.rowCount(); ++row)
        if (document.rowKey(row) >= from && document.rowKey(row) < to)
            document.appendRow(row, stored.rows.emplace_back());
    for (const auto &record : store.customers) stored.listed.push_back({record->id, record.get()});
    return stored;
}

}  // namespace

TEST_F(KeptTextsOf, StoredRowsGiveEachListedRecordItsTextChecksumAndPlace) {
    // Texts that hold what splits a list (quotes, escapes, braces, commas), and an id written with escapes.
    store.customers[3]->name = QStringLiteral("Ad \"tırnak\" \\ {süslü}, [köşeli] \"id\":\"x\"");
    store.customers.push_back(customer(QStringLiteral("c-\"tırnaklı\"\\")));
    store.notifyViews(StoreChange::of({Collection::customers}));
    const StoredCustomers stored = storedCustomers(store);
    ASSERT_GT(stored.rows.size(), 2u);

    const std::optional<std::vector<KeptRecordPtr>> texts =
        keptFromStoredRows(stored.rows, Collection::customers, stored.listed);
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), store.customers.size());
    for (std::size_t i = 0; i < texts->size(); ++i) {
        const KeptRecord &kept = *(*texts)[i];
        ASSERT_EQ(kept.text, recordjson::recordText(*store.customers[i])) << i;
        EXPECT_EQ(kept.checksum, recordChecksum(kept.text)) << i;
        EXPECT_EQ(kept.id, store.customers[i]->id) << i;
        EXPECT_EQ(kept.record, store.customers[i].get()) << i;
        EXPECT_EQ(kept.slot, i);
    }
}

TEST_F(KeptTextsOf, StoredRowsThatDoNotHoldTheListedRecordsGiveNone) {
    const StoredCustomers stored = storedCustomers(store);
    const struct {
        const char *what;
        std::function<void(StoredCustomers &)> change;
        Collection collection = Collection::customers;
    } cases[] = {
        {"two records listed in another order", [](StoredCustomers &s) { std::swap(s.listed[10], s.listed[11]); }},
        {"a record more listed",
         [](StoredCustomers &s) {
             s.listed.push_back({QStringLiteral("c-new"), nullptr});
         }},
        {"a record fewer listed", [](StoredCustomers &s) { s.listed.pop_back(); }},
        {"a row cut short", [](StoredCustomers &s) { s.rows[1].pop_back(); }},
        {"the list left open", [](StoredCustomers &s) { s.rows.back().pop_back(); }},
        {"a row missing", [](StoredCustomers &s) { s.rows.erase(s.rows.begin() + 1); }},
        {"no row", [](StoredCustomers &s) { s.rows.clear(); }},
        {"the rows of another collection", [](StoredCustomers &) {}, Collection::suppliers},
        {"the whole document in one row", [this](StoredCustomers &s) { s.rows = {store._stateJson()}; }},
    };
    for (const auto &c : cases) {
        StoredCustomers changed = stored;
        c.change(changed);
        EXPECT_FALSE(keptFromStoredRows(changed.rows, c.collection, changed.listed)) << c.what;
    }
}

TEST(KeptFromStoredRows, TakesTheRecordsOwnIdNotOneInsideIt) {
    // The last collection's row also closes the document.
    const Collection last = Collection(kCollectionCount - 1);
    const std::string key(collectionInfo(last).key);
    const std::vector<std::string> rows = {
        ",\"" + key + R"(":[{"lines":[{"id":"inner"}],"note":"a \"}\" b","id":"r-1"})",
        R"(,{"id":"r-2","nested":{"id":"inner-2"}}]})"};
    const auto texts = keptFromStoredRows(rows, last, {{QStringLiteral("r-1")}, {QStringLiteral("r-2")}});
    ASSERT_TRUE(texts);
    ASSERT_EQ(texts->size(), 2u);
    EXPECT_EQ((*texts)[0]->text, R"({"lines":[{"id":"inner"}],"note":"a \"}\" b","id":"r-1"})");
    EXPECT_EQ((*texts)[1]->text, R"({"id":"r-2","nested":{"id":"inner-2"}})");
    EXPECT_FALSE(keptFromStoredRows(rows, last, {{QStringLiteral("inner")}, {QStringLiteral("r-2")}}));
    EXPECT_FALSE(keptFromStoredRows(rows, last, {{QStringLiteral("r-1")}, {QStringLiteral("inner-2")}}));
}

namespace {

// A clinic one session saved in rows, started again by a later session whose cloud is configured (and never
// reached: no session is kept). One customer's and one supplier's stored texts are spaced out as no save
// writes them, though they read the same: a text taken from the rows shows it, one made again does not.
struct LaterSession : ::testing::Test {
    TestEnvironment env;
    CloudConfig config{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("sb_publishable_test"), {}, {}};
    const QString spacedCustomer = QStringLiteral("c-0500");
    const QString quotedId = QStringLiteral("c-\"tırnaklı\"\\");

    void SetUp() override {
        {
            AppStore first(config);
            runTask(first.initialize());
            const LocalDateTime made(2026, 3, 1, 9);
            auto add = [&](const QString &id) {
                auto customer = KeptTextsOf::customer(id);
                customer->createdAt = customer->updatedAt = made;
                first.customers.push_back(customer);
            };
            for (int i = 0; i < 1100; ++i) add(QStringLiteral("c-%1").arg(i, 4, 10, QChar('0')));
            add(quotedId);
            auto supplier = std::make_shared<SupplierAccount>();
            supplier->id = QStringLiteral("s-1");
            supplier->name = QStringLiteral("Tedarikçi");
            supplier->createdAt = supplier->updatedAt = made;
            first.suppliers.push_back(supplier);
            first.notifyListeners(StoreChange::of({Collection::customers, Collection::suppliers}));
            runTask(first.waitForDisposal());
        }
        LocalDataService local;
        runTask(local.initialize());
        for (const char *name : {"Müşteri c-0500", "Tedarikçi"})
            runTask(local.worker().execute(QStringLiteral("UPDATE app_state SET payload = replace(payload, ?1, ?2)"),
                                           {SqlValue("\"name\":\"" + std::string(name) + '"'),
                                            SqlValue("\"name\": \"" + std::string(name) + '"')}));
        runTask(local.close());
    }
    std::unique_ptr<AppStore> start() {
        auto store = std::make_unique<AppStore>(config);
        runTask(store->initialize());
        return store;
    }
    static std::size_t at(const AppStore &store, const QString &id) {
        const auto found = std::find_if(store.customers.begin(), store.customers.end(),
                                        [&id](const auto &customer) { return customer->id == id; });
        return std::size_t(found - store.customers.begin());
    }
    static bool spaced(const KeptRecordPtr &kept) {
        return kept && kept->text.find("\"name\": \"") != std::string::npos;
    }
    // Every customer's kept text is its record's, written afresh but where the rows' own was taken.
    static void expectCustomers(AppStore &store, const QString &spacedId) {
        const auto texts = store._keptTextsOf(Collection::customers);
        ASSERT_EQ(texts->size(), store.customers.size());
        for (std::size_t i = 0; i < texts->size(); ++i) {
            const KeptRecordPtr &kept = (*texts)[i];
            EXPECT_EQ(kept->record, store.customers[i].get()) << i;
            EXPECT_EQ(kept->checksum, recordChecksum(kept->text)) << i;
            if (store.customers[i]->id == spacedId) {
                EXPECT_TRUE(spaced(kept)) << kept->text;
            } else {
                ASSERT_EQ(kept->text, recordjson::recordText(*store.customers[i])) << i;
            }
        }
    }
};

}  // namespace

TEST_F(LaterSession, TakesTheSharedRecordsTextsFromTheStoredRows) {
    {
        auto store = start();
        runTask(store->_storedTextsTaken());
        expectCustomers(*store, spacedCustomer);
        EXPECT_EQ(store->_keptRecord(Collection::customers, quotedId),
                  (*store->_keptTextsOf(Collection::customers))[at(*store, quotedId)]);
        EXPECT_TRUE(spaced(store->_keptRecord(Collection::suppliers, QStringLiteral("s-1"))));

        // An edit after the taking is made again and saved; the rest of the list stays taken.
        const std::shared_ptr<Customer> edited = store->customers[at(*store, spacedCustomer)];
        edited->name = QStringLiteral("Düzenlendi");
        store->notifyListeners(StoreChange::record(Collection::customers, edited->id));
        expectCustomers(*store, QString());
        EXPECT_EQ(store->_keptRecord(Collection::customers, edited->id)->text, recordjson::recordText(*edited));
        runTask(store->waitForDisposal());
    }
    auto next = start();
    EXPECT_EQ(next->customers[at(*next, spacedCustomer)]->name, QStringLiteral("Düzenlendi"));
}

TEST_F(LaterSession, ARecordChangedBeforeTheTakingHasItsTextMadeAfresh) {
    auto store = start();
    // Named before the texts are taken: what the rows hold of it is no longer its state; the others' rows stand.
    store->customers[at(*store, QStringLiteral("c-0007"))]->name = QStringLiteral("Önce düzenlendi");
    store->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("c-0007")));
    runTask(store->_storedTextsTaken());
    expectCustomers(*store, QStringLiteral("c-0500"));
    EXPECT_TRUE(spaced(store->_keptRecord(Collection::suppliers, QStringLiteral("s-1"))));
}

// Nothing left to take (every list's texts made, or every list changed, before the cloud asks): the taking
// ends at once, and the wait for it returns rather than read the promise it let go of. Started many times,
// as a restored session starts the program.
TEST_F(LaterSession, NothingLeftToTakeEndsTheWaitAtOnce) {
    // In this order: a changed list is saved afresh, and the rows no longer hold the spaced text.
    const std::vector<std::pair<const char *, std::function<void(AppStore &)>>> before = {
        {"nothing done", [](AppStore &) {}},
        {"every list's texts made",
         [](AppStore &store) {
             for (std::size_t c = 0; c < kCollectionCount; ++c) store._keptTextsOf(Collection(c));
         }},
        {"every shared list changed",
         [](AppStore &store) {
             StoreChange change;
             for (std::size_t c = 0; c < kCollectionCount; ++c) change.merge(StoreChange::of({Collection(c)}));
             store.notifyListeners(change);
         }},
    };
    for (const auto &[what, act] : before)
        for (int round = 0; round < 25; ++round) {
            auto store = start();
            act(*store);
            runTask(store->_storedTextsTaken());
            runTask(store->_storedTextsTaken());  // asked again once taken
            expectCustomers(*store, std::string_view(what) == "nothing done" ? spacedCustomer : QString());
            ASSERT_FALSE(HasFatalFailure()) << what << ", start " << round;
            runTask(store->waitForDisposal());
        }
}

// Qt's painting splits a larger fill over its global pool, and the window's thread waits for those pieces: the
// program's own work runs on its workers, so a start whose workers take a whole clinic's texts, and a save after
// it, go on while every thread of that pool is held (a paint meanwhile is never queued behind them).
TEST_F(LaterSession, TheStartsWorkGoesOnWhileQtsGlobalPoolIsHeld) {
    for (int round = 0; round < 3; ++round) {
        QThreadPool &global = *QThreadPool::globalInstance();
        const int threads = std::max(1, global.maxThreadCount());
        QSemaphore holding;
        QSemaphore released;
        std::atomic<bool> waitedOut = false;
        for (int i = 0; i < threads; ++i)
            global.start([&] {
                holding.release();
                // Released by the test once the store is done; given up only where the store waited for it.
                if (!released.tryAcquire(1, 60000)) waitedOut = true;
            });
        holding.acquire(threads);
        {
            auto store = start();
            runTask(store->_storedTextsTaken());
            expectCustomers(*store, spacedCustomer);
            store->customers[at(*store, QStringLiteral("c-0003"))]->name = QStringLiteral("Tutulurken");
            store->notifyListeners(StoreChange::record(Collection::customers, QStringLiteral("c-0003")));
            runTask(store->waitForDisposal());
        }
        released.release(threads);
        global.waitForDone();
        ASSERT_FALSE(waitedOut) << "round " << round;
        auto next = start();
        EXPECT_EQ(next->customers[at(*next, QStringLiteral("c-0003"))]->name, QStringLiteral("Tutulurken"));
        runTask(next->waitForDisposal());
    }
}

// The lists a comparison of every record takes on the UI thread give, once a worker makes their keys, the same
// records as the store's own walk of them: each keyed by its id, one without an id left out, one whose id changed
// in place keyed by its new id.
TEST_F(KeptTextsOf, TheCloudListsGiveTheStoresSharedRecords) {
    store.customers[10]->id.clear();
    store.customers[20]->id = QStringLiteral("renamed");
    announce({QStringLiteral("c-0010"), QStringLiteral("c-0020"), QStringLiteral("renamed")});
    store.customers.push_back(customer(QStringLiteral("added")));
    announce({QStringLiteral("added")});
    StoreCloudHost host(store);
    const KeptCloudLists lists = host.keptCloudLists();
    const KeptCloudRecords made = lists.records();
    const KeptCloudRecords walked = store._keptCloudRecords();
    ASSERT_EQ(made.size(), walked.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i].first, walked[i].first) << i;
        ASSERT_EQ(made[i].second->text, walked[i].second->text) << i;
    }
    EXPECT_EQ(made.front().first, QStringLiteral("settings/settings"));
    const auto keyed = [&made](const QString &key) {
        return std::count_if(made.begin(), made.end(), [&key](const auto &record) { return record.first == key; });
    };
    EXPECT_EQ(keyed(QStringLiteral("customers/renamed")), 1);
    EXPECT_EQ(keyed(QStringLiteral("customers/c-0020")), 0);
    EXPECT_EQ(keyed(QStringLiteral("customers/added")), 1);
    EXPECT_EQ(keyed(QStringLiteral("customers/")), 0);
}

// The records named by a change, few or many (those past a threshold are found in the collection's texts, where
// the records are put together): each named record once, in id order, with the text its id finds; ids held
// nowhere name nothing, and a whole collection gives every record in list order.
TEST_F(KeptTextsOf, NamedRecordsAreFoundAlikeFewOrMany) {
    for (int i = 1200; i < 4600; ++i)
        store.customers.push_back(customer(QStringLiteral("c-%1").arg(i, 4, 10, QChar('0'))));
    // Listed against the ids' order.
    std::reverse(store.customers.begin(), store.customers.end());
    store.notifyViews(StoreChange::of({Collection::customers}));
    StoreCloudHost host(store);
    const auto named = [&](int count) {
        CloudLocalChanges changes;
        // Every other record, backwards, and ids held nowhere.
        for (int i = 2 * count - 2; i >= 0; i -= 2)
            changes.keys.insert(QStringLiteral("customers/c-%1").arg(i, 4, 10, QChar('0')));
        changes.keys.insert(QStringLiteral("customers/missing"));
        changes.keys.insert(QStringLiteral("customers/"));
        return changes;
    };
    for (const int count : {10, int(CloudSyncHost::KeptRecordsPlan::kNamedFoundHere) + 100}) {
        const KeptCloudRecords records = host.keptCloudRecordsOf(named(count));
        ASSERT_EQ(records.size(), std::size_t(count)) << count;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("c-%1").arg(2 * i, 4, 10, QChar('0'));
            ASSERT_EQ(records[std::size_t(i)].first, QStringLiteral("customers/") + id) << count;
            ASSERT_EQ(records[std::size_t(i)].second, store._keptRecord(Collection::customers, id)) << count;
        }
    }
    CloudLocalChanges whole;
    whole.collections.set(std::size_t(Collection::customers));
    const KeptCloudRecords all = host.keptCloudRecordsOf(whole);
    ASSERT_EQ(all.size(), store.customers.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i].first, QStringLiteral("customers/") + store.customers[i]->id) << i;
}

// A large list's texts made a slice at a time, the events between slices changing records: an edit announced, a
// record replaced by another object under its id, one added and one removed. However the slices fall, the texts
// then asked for are those of the records as they stand, each found by its id.
TEST_F(KeptTextsOf, TextsMadeASliceAtATimeAreThoseOfTheRecordsAsTheyStandAfter) {
    auto &list = store.customers;
    for (int i = 1200; i < 20000; ++i) list.push_back(customer(QStringLiteral("c-%1").arg(i, 5, 10, QChar('0'))));
    store.notifyViews(StoreChange::of({Collection::customers}));
    for (int round = 0; round < 3; ++round) {
        QCoro::Task<> making = store._keptTextsMade();
        // Whichever slices are made by now, these follow them.
        list[10]->name = QStringLiteral("İlk dilimde değişti %1").arg(round);
        list[19000]->name = QStringLiteral("Son dilimde değişti %1").arg(round);
        auto replaced = customer(list[9000]->id);
        replaced->name = QStringLiteral("Yerine konan %1").arg(round);
        list[9000] = replaced;
        const QString removed = list[15000]->id;
        list.erase(list.begin() + 15000);
        const QString added = QStringLiteral("added-%1").arg(round);
        list.push_back(customer(added));
        announce({list[10]->id, list[19000]->id, replaced->id, removed, added});
        runTask(std::move(making));

        const auto texts = kept();
        ASSERT_EQ(texts->size(), list.size()) << round;
        for (std::size_t i = 0; i < list.size(); ++i)
            ASSERT_EQ((*texts)[i]->text, recordjson::recordText(*list[i])) << round << " at " << i;
        for (const std::shared_ptr<Customer> &record : {list[10], replaced, list.back()})
            EXPECT_EQ(store._keptRecord(Collection::customers, record->id)->text, recordjson::recordText(*record))
                << round;
        EXPECT_FALSE(store._keptRecord(Collection::customers, removed)) << round;
        // The next round makes them all again.
        store.notifyViews(StoreChange::of({Collection::customers}));
    }
}

// A store disposed while its texts are made a slice at a time ends the making and holds no operation after.
TEST_F(KeptTextsOf, ADisposalBetweenSlicesEndsTheMaking) {
    for (int i = 1200; i < 20000; ++i)
        store.customers.push_back(customer(QStringLiteral("c-%1").arg(i, 5, 10, QChar('0'))));
    store.notifyViews(StoreChange::of({Collection::customers}));
    QCoro::Task<> making = store._keptTextsMade();
    runTask(store.waitForDisposal());
    runTask(std::move(making));
    EXPECT_EQ(store.activeOperations(), 0);
}
