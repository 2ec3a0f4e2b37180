/*
 * Checks a rows model that keeps a query's result up to date from the store's change notices. A
 * test edits the store's customers, announces the edit with notifyViews, and compares the model's
 * ids and signals with what that edit should cause. Named changes and bare collection changes must
 * insert, remove or repaint single rows, while a branch change or a new order resets the model.
 * The last two tests compare ordering by a text field with ordering by a comparison, and the kept
 * rows with a fresh run of the query after random edits.
 */
#include "shared/record_rows_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <random>

#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "support/test_environment.h"

namespace {

// The default is the branch that SetUp makes current, so a test names a branch only for a record
// that should stay out of the rows.
std::shared_ptr<Customer> customer(const QString &id, const QString &name, const char *branch = "branch-main") {
    auto c = std::make_shared<Customer>();
    c->id = id;
    c->name = name;
    c->branchId = QString::fromLatin1(branch);
    return c;
}

// The branch is given as a field of its own, which the query matches with the store's current
// branch; keep therefore tests only the archived flag.
RecordQuery<Customer> byName() {
    RecordQuery<Customer> query{
        .collection = Collection::customers, .list = &AppStore::customers, .branch = &Customer::branchId};
    query.keep = [](const Customer &c) { return !c.isArchived; };
    query.less = [](const Customer &a, const Customer &b) { return a.name < b.name; };
    return query;
}

struct RecordRowsModelTest : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    std::unique_ptr<RecordRowsModel<Customer>> model;

    // The branch and the records are in place before the model is built, so its first listing is
    // already complete.
    void SetUp() override {
        store.currentBranchId = QStringLiteral("branch-main");
        store.customers = {customer("c1", "Zeynep"), customer("c2", "Ali", "branch-2"), customer("c3", "Burak"),
                           customer("c4", "Deniz")};
        model = std::make_unique<RecordRowsModel<Customer>>(store, byName());
    }
    QStringList ids() const {
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row).data().toString();
        return shown;
    }
    // Runs the model's own query on the store again, independent of the rows the model has kept
    // through its updates.
    QStringList fresh() const {
        QStringList listed;
        for (const auto &c : model->query().run(store)) listed << c->id;
        return listed;
    }
    // Returns the store's own pointer, so an edit through it changes the listed record. The id
    // must be present, because the search result is used without a check.
    std::shared_ptr<Customer> &record(const char *id) {
        return *std::find_if(store.customers.begin(), store.customers.end(),
                             [id](const auto &c) { return c->id == QLatin1String(id); });
    }
};

// What each kind of change emits: the rows it names alone, never a reset.
TEST_F(RecordRowsModelTest, NamedChangesTouchTheirRowsOnly) {
    // By name this is Burak, Deniz, Zeynep; Ali is missing because c2 belongs to branch-2.
    ASSERT_EQ(ids(), (QStringList{"c3", "c4", "c1"}));
    // One edit, the notice that announces it, the signals expected and the rows afterwards. The
    // cases run in order on one store, so each starts from the rows the one before it left.
    struct Case {
        const char *what;
        std::function<void(RecordRowsModelTest &)> change;
        StoreChange batch;
        int repaints, inserts, removes;
        QStringList after;
    };
    const std::vector<Case> cases{
        {"an edit in place",
         [](auto &t) { t.record("c4")->phone = QStringLiteral("555"); },
         StoreChange::record(Collection::customers, "c4"),
         1,
         0,
         0,
         {"c3", "c4", "c1"}},
        {"an edit that moves the row",
         [](auto &t) { t.record("c1")->name = QStringLiteral("Ahmet"); },
         StoreChange::record(Collection::customers, "c1"),
         0,
         1,
         1,
         {"c1", "c3", "c4"}},
        {"a new record",
         [](auto &t) { t.store.customers.push_back(customer("c5", "Cem")); },
         StoreChange::record(Collection::customers, "c5"),
         0,
         1,
         0,
         {"c1", "c3", "c5", "c4"}},
        {"a record of another branch",
         [](auto &t) { t.store.customers.push_back(customer("c6", "Can", "branch-2")); },
         StoreChange::record(Collection::customers, "c6"),
         0,
         0,
         0,
         {"c1", "c3", "c5", "c4"}},
        {"a record leaving the filter",
         [](auto &t) { t.record("c3")->isArchived = true; },
         StoreChange::record(Collection::customers, "c3"),
         0,
         0,
         1,
         {"c1", "c5", "c4"}},
        {"a deleted record",
         [](auto &t) { std::erase_if(t.store.customers, [](const auto &c) { return c->id == "c5"; }); },
         StoreChange::record(Collection::customers, "c5"),
         0,
         0,
         1,
         {"c1", "c4"}},
        {"another collection", [](auto &) {}, StoreChange::record(Collection::services, "c1"), 0, 0, 0, {"c1", "c4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // New spies for each case, so the counts hold the signals of that case alone.
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
        QSignalSpy repaints(model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(model.get(), &QAbstractItemModel::rowsRemoved);
        // The edit comes before its notice, since the model reads the store's new state when it is
        // told. A moved row shows as one removal and one insertion, not as a repaint.
        c.change(*this);
        store.notifyViews(c.batch);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(repaints.count(), c.repaints);
        EXPECT_EQ(inserts.count(), c.inserts);
        EXPECT_EQ(removes.count(), c.removes);
        EXPECT_EQ(ids(), c.after);
    }
    // The repaint of an edit in place names its row.
    QSignalSpy repaints(model.get(), &QAbstractItemModel::dataChanged);
    store.notifyViews(StoreChange::record(Collection::customers, "c4"));
    ASSERT_EQ(repaints.count(), 1);
    // The cases left c1 and c4, so c4 is row 1. First and last index are equal: the repaint covers
    // that row only.
    EXPECT_EQ(repaints.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(repaints.first().at(1).toModelIndex().row(), 1);
}

// A batch without ids lists the rows again and inserts and removes the difference; the branch and a new query
// list them afresh.
TEST_F(RecordRowsModelTest, UnnamedChangesDiffAndQueryChangesReset) {
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(model.get(), &QAbstractItemModel::rowsRemoved);
    store.customers.push_back(customer("c5", "Ahmet"));
    store.customers.push_back(customer("c6", "Zafer"));
    std::erase_if(store.customers, [](const auto &c) { return c->id == "c4"; });
    // One notice covers three edits and names none of them, so the model has to find the
    // differences itself.
    store.notifyViews(StoreChange::of({Collection::customers}));
    EXPECT_EQ(resets.count(), 0);
    // Ahmet goes to the front and Zafer between Burak and Zeynep. The new rows are not adjacent,
    // so they take two insertions.
    EXPECT_EQ(inserts.count(), 2);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_EQ(ids(), (QStringList{"c5", "c3", "c6", "c1"}));

    store.currentBranchId = QStringLiteral("branch-2");
    store.notifyViews(StoreChange::ofCurrentBranch());
    // A change of branch replaces the whole list, here with c2 alone, and is the first reset of
    // the test.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(ids(), QStringList{"c2"});

    model->setLess([](const Customer &a, const Customer &b) { return a.name > b.name; });
    // A new order resets the model even though only one row is listed.
    EXPECT_EQ(resets.count(), 2);
}

// Whatever the order of edits, named or not, the rows stay those a fresh listing gives.
RecordQuery<Customer> byNameText() {
    // Takes the same filter and branch but replaces the comparison with the name field, so the two
    // queries differ only in how they order.
    RecordQuery<Customer> query = byName();
    query.less = {};
    query.byText = &Customer::name;
    return query;
}

// Ordering by a text field gives the order of comparing it: ties stay in the list's order, in a listing and where
// a changed record is put.
TEST_F(RecordRowsModelTest, OrderingByATextIsOrderingByComparingIt) {
    // The names include two ties, an empty one, a lower-case one and one beyond ASCII, where a
    // shortcut for ordering text could part from a plain comparison.
    store.customers = {customer("c1", "Zeynep"), customer("c2", "Ali"), customer("c3", "Burak"), customer("c4", "Ali"),
                       customer("c5", "Çetin"),  customer("c6", ""),    customer("c7", "Burak"), customer("c8", "ali")};
    const auto ids = [this](const RecordQuery<Customer> &query) {
        QStringList listed;
        for (const auto &c : query.run(store)) listed << c->id;
        return listed;
    };
    EXPECT_EQ(ids(byNameText()), ids(byName()));
    // Strings compare by code unit: the empty name comes first, "Zeynep" before "ali", and "Çetin"
    // last. The ties c2, c4 and c3, c7 keep the store's order.
    EXPECT_EQ(ids(byNameText()), (QStringList{"c6", "c2", "c4", "c3", "c7", "c1", "c8", "c5"}));
    const auto rows = byName().run(store);
    // The probes fall before all rows, on ties, between rows and at the end; both queries must
    // give the same position for each.
    for (const char *name : {"", "Ali", "Burak", "Zz", "a", "Çetin"}) {
        const auto probe = customer("p", QString::fromUtf8(name));
        EXPECT_EQ(byNameText().positionIn(rows, *probe), byName().positionIn(rows, *probe)) << name;
    }
}

// Applies 300 random edits for each way of ordering and compares the kept rows with a fresh
// listing after every one.
TEST_F(RecordRowsModelTest, RowsAlwaysMatchAFreshListing) {
    for (const bool text : {false, true}) {
        store.customers = {customer("c1", "Zeynep"), customer("c3", "Burak")};
        model = std::make_unique<RecordRowsModel<Customer>>(store, text ? byNameText() : byName());
        // The fixed seed makes a failure repeatable and gives both orderings the same sequence of
        // edits.
        std::mt19937 random(7);
        int made = 10;
        // Names never tie: the order is the name's alone.
        auto name = [&] { return QStringLiteral("Ad %1 %2").arg(random() % 1000, 3, 10, QChar('0')).arg(++made); };
        for (int step = 0; step < 300; ++step) {
            const int kind = int(random() % 4);
            QString id;
            // An empty store forces an addition, since the other kinds pick a record by a
            // remainder of the list's size.
            if (kind == 0 || store.customers.empty()) {
                id = QStringLiteral("n%1").arg(++made);
                store.customers.push_back(customer(id, name(), random() % 3 ? "branch-main" : "branch-2"));
            } else {
                auto &picked = store.customers[random() % store.customers.size()];
                // Copied before the erase below: picked refers to a slot in the list, which holds
                // another record, or none, once the erase has closed the gap.
                id = picked->id;
                if (kind == 1)
                    store.customers.erase(std::find(store.customers.begin(), store.customers.end(), picked));
                else if (kind == 2)
                    picked->name = name();
                else
                    picked->isArchived = !picked->isArchived;
            }
            // About two in three notices name the record and the rest only the collection, so both
            // ways of updating meet in one sequence and each works on rows the other left.
            store.notifyViews(random() % 3 ? StoreChange::record(Collection::customers, id)
                                           : StoreChange::of({Collection::customers}));
            ASSERT_EQ(ids(), fresh()) << "step " << step << (text ? " by text" : "");
        }
    }
}

}  // namespace
