#include "core/persistence/kept_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/persistence/record_json.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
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
