/*
 * Checks that a list model over the store's customers shows the filtered and sorted records and
 * answers an announced change with no more than it needs. Each step edits the store's list
 * directly and then announces the edit through notifyViews. Spies on modelReset and dataChanged
 * tell a reload of the rows from a repaint.
 */
#include "shared/record_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "support/test_environment.h"

namespace {

std::shared_ptr<Customer> customer(const char *id, const char *name, const char *branch) {
    auto c = std::make_shared<Customer>();
    c->id = QString::fromLatin1(id);
    c->name = QString::fromUtf8(name);
    c->branchId = QString::fromLatin1(branch);
    return c;
}

// The model is built on the store, so the store must be declared before it: members are created in
// this order and destroyed in reverse.
struct RecordListModelTest : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    RecordListModel<Customer> model{store,
                                    Collection::customers,
                                    &AppStore::customers,
                                    {{QStringLiteral("Ad"), [](const Customer &c) { return QVariant(c.name); }}}};

    void SetUp() override {
        // The two records of branch-main stand in reverse name order, so the sort shows as well as
        // the filter.
        store.customers = {customer("c1", "Zeynep", "branch-main"), customer("c2", "Ali", "branch-2"),
                           customer("c3", "Burak", "branch-main")};
        model.setFilter([](const Customer &c) { return c.branchId == QLatin1String("branch-main"); });
        model.setSort([](const Customer &a, const Customer &b) { return a.name < b.name; });
    }
    QStringList names() const {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) shown << model.index(row, 0).data().toString();
        return shown;
    }
};

TEST_F(RecordListModelTest, RowsFollowTheFilterTheSortAndTheirOwnCollectionOnly) {
    EXPECT_EQ(names(), (QStringList{"Burak", "Zeynep"}));

    // Both spies count from here on, after the filter and the sort were set.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy repaints(&model, &QAbstractItemModel::dataChanged);
    // Another collection's change leaves the model alone.
    store.notifyViews(StoreChange::of({Collection::cashEntries}));
    EXPECT_EQ(resets.count() + repaints.count(), 0);

    // An edit that keeps the rows repaints only the named record.
    store.customers[0]->name = QStringLiteral("Zehra");
    store.notifyViews(StoreChange::record(Collection::customers, QStringLiteral("c1")));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(repaints.count(), 1);
    // "Zehra" still sorts after "Burak", so the record keeps row 1.
    EXPECT_EQ(repaints.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(names(), (QStringList{"Burak", "Zehra"}));

    // A record entering the filter changes the rows.
    store.customers.push_back(customer("c4", "Ayşe", "branch-main"));
    store.notifyViews(StoreChange::record(Collection::customers, QStringLiteral("c4")));
    // This is the first reset since the spies began; the edit before it caused none.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(names(), (QStringList{"Ayşe", "Burak", "Zehra"}));
    EXPECT_EQ(model.recordAt(0)->id, QStringLiteral("c4"));

    // A removal, announced without ids.
    std::erase_if(store.customers, [](const auto &c) { return c->id == QLatin1String("c3"); });
    store.notifyViews(StoreChange::of({Collection::customers}));
    EXPECT_EQ(names(), (QStringList{"Ayşe", "Zehra"}));
}

}  // namespace
