#include "core/persistence/collection_registry.h"

#include <gtest/gtest.h>

#include "access_support.h"
#include "core/cloud/cloud_scope.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

TEST(CollectionRegistry, CloudRecordsGoInTheCloudOrder) {
    TestEnvironment env;
    AppStore store;
    fillRealisticState(store, 300, false);
    QStringList order;
    for (const auto &[key, text] : store._localCloudRecords()) {
        const QString collection = key.section(QLatin1Char('/'), 0, 0);
        if (order.isEmpty() || order.back() != collection) order.append(collection);
    }
    EXPECT_EQ(order.join(QLatin1Char(' ')).toStdString(),
              "settings customers services staff branches appointments veterinaryExaminations "
              "veterinaryVaccinations veterinaryLabResults veterinaryImagingRecords veterinaryPrescriptions "
              "veterinaryHospitalizations veterinarySurgeryRecords veterinaryVitalRecords cashEntries cashCategories "
              "membershipPlans loyaltyTransactions reminderLogs stockItems branchStockBalances stockMovements "
              "stockTransfers salesTickets staffLedgerEntries suppliers supplierLedgerEntries");
    for (const CollectionInfo &info : kCollections) EXPECT_EQ(collectionByKey(info.keyText()), &info);
    EXPECT_EQ(collectionByKey(QStringLiteral("settings")), nullptr);
}

struct ScopeCase {
    const char *collection;
    const char *record;  // null: no record to look at
    QStringList permissions;
    bool write;
    bool expected;
    QString role = roles::staff;
};

// A staff member linked to "staff-a", who works in "branch-a" only (nobody is signed in locally).
TEST(CollectionRegistry, CloudScopeFollowsRightsAndRecordFields) {
    AppStore store;
    accesstest::addStaff(store, QStringLiteral("staff-a"), {QStringLiteral("branch-a")});
    for (const auto &[id, branch] : {std::pair{"c-a", "branch-a"}, std::pair{"c-b", "branch-b"}}) {
        auto customer = std::make_shared<Customer>();
        customer->id = QString::fromLatin1(id);
        customer->branchId = QString::fromLatin1(branch);
        store.customers.push_back(customer);
    }
    for (const auto &[id, staff] : {std::pair{"ap-own", "staff-a"}, std::pair{"ap-other", "staff-x"}}) {
        auto appointment = std::make_shared<Appointment>();
        appointment->id = QString::fromLatin1(id);
        appointment->branchId = QStringLiteral("branch-a");
        appointment->staffId = QString::fromLatin1(staff);
        store.appointments.push_back(appointment);
    }
    const QStringList none;
    const QStringList all = {QStringLiteral("customersManage"), QStringLiteral("cashManage"),
                             QStringLiteral("settingsView"), QStringLiteral("appointmentsManage")};
    auto p = [](const char *name) { return QStringList{QString::fromLatin1(name)}; };
    const std::vector<ScopeCase> cases = {
        {"users", "{}", none, true, true, roles::owner},
        {"customers", R"({"branchId":"branch-b"})", none, false, true, roles::owner},
        {"customers", R"({"branchId":"branch-a"})", p("customersView"), false, true},
        {"customers", R"({"branchId":"branch-b"})", p("customersView"), false, false},
        {"customers", R"({"branchId":"branch-a"})", p("customersView"), true, false},
        {"customers", R"({"branchId":"branch-a"})", p("customersManage"), true, true},
        {"customers", R"({"branchId":"branch-b"})", {"customersView", "staffManage"}, false, true},
        {"customers", nullptr, p("customersView"), false, false},
        {"cashEntries", "{}", p("cashView"), false, false},  // no branch: the main one, not his
        {"services", "{}", p("appointmentsView"), false, true},
        {"services", "{}", none, false, false},
        {"users", "{}", all, false, false},
        {"financialAccounts", "{}", all, false, false},
        {"unknown", "{}", all, false, false},
        {"settings", "{}", p("settingsView"), true, true},
        {"settings", "{}", p("cashView"), false, false},
        {"branches", R"({"id":"branch-a"})", p("stockView"), false, true},
        {"branches", R"({"id":"branch-b"})", p("stockView"), false, false},
        {"branches", R"({"id":"branch-a"})", p("stockManage"), true, false},
        {"staff", R"({"id":"staff-a","branchIds":["branch-b"]})", p("staffView"), false, true},
        {"staff", R"({"id":"staff-x","branchIds":["branch-b"]})", p("staffView"), false, false},
        {"staff", R"({"id":"staff-y","branchIds":["branch-b","branch-a"]})", p("staffView"), false, true},
        {"staff", R"({"id":"staff-z"})", p("staffView"), false, false},
        {"veterinaryExaminations", R"({"branchId":"branch-a","staffId":"staff-a"})", p("appointmentsView"), false,
         true},
        {"veterinaryExaminations", R"({"branchId":"branch-a","staffId":"staff-x"})", p("appointmentsView"), false,
         false},
        {"appointments",
         R"({"branchId":"branch-a","staffId":"staff-x"})",
         {"appointmentsView", "appointmentsAllStaff"},
         false,
         true},
        {"staffLedgerEntries", R"({"branchId":"branch-a","staffId":"staff-a"})", p("staffFinanceView"), false, true},
        {"staffLedgerEntries", R"({"branchId":"branch-a","staffId":"staff-x"})", p("staffFinanceView"), false, false},
        {"staffLedgerEntries", R"({"branchId":"branch-a","staffId":"staff-x"})", p("staffFinanceView"), false, true,
         roles::manager},
        {"loyaltyTransactions", R"({"customerId":"c-a"})", p("engagementView"), false, true},
        {"loyaltyTransactions", R"({"customerId":"c-b"})", p("engagementView"), false, false},
        {"reminderLogs", R"({"appointmentId":"ap-own","customerId":"c-b"})", p("engagementView"), false, true},
        {"reminderLogs", R"({"appointmentId":"ap-other","customerId":"c-b"})", p("engagementView"), false, false},
        {"reminderLogs", R"({"appointmentId":"ap-other","customerId":"c-a"})", p("engagementView"), false, true},
        {"stockTransfers", R"({"fromBranchId":"branch-b","toBranchId":"branch-a"})", p("stockView"), false, true},
        {"stockTransfers", R"({"fromBranchId":"branch-b","toBranchId":"branch-c"})", p("stockView"), false, false},
        {"suppliers", "{}", p("suppliersView"), false, true},
        {"supplierLedgerEntries", R"({"branchId":"branch-a"})", p("suppliersManage"), true, true},
    };
    for (const ScopeCase &c : cases) {
        CloudUserContext context;
        context.role = c.role;
        context.permissions = c.permissions;
        context.linkedStaffId = QStringLiteral("staff-a");
        store._cloudUserContext = context;
        const std::string record = c.record ? c.record : "";
        EXPECT_EQ(store._cloudRecordAllowed(QString::fromLatin1(c.collection), c.record ? &record : nullptr, c.write),
                  c.expected)
            << c.collection << " " << (c.record ? c.record : "(none)") << " "
            << c.permissions.join(QLatin1Char(',')).toStdString() << (c.write ? " write" : " read");
    }
    store._cloudUserContext.reset();
    EXPECT_TRUE(store._cloudRecordAllowed(QStringLiteral("users"), nullptr, true));
}

// The branches of the test: the backend's list when the context names it, else the linked staff member's; a
// member this device does not hold gives none, and a blank link is none at all (the main branch, no own records).
TEST(CollectionRegistry, CloudScopeBranchesFollowTheBackendsListOrTheStaffMember) {
    AppStore store;
    accesstest::addStaff(store, QStringLiteral("staff-a"), {QStringLiteral("branch-a")});
    const std::string inA = R"({"branchId":"branch-a","staffId":"staff-a"})";
    const std::string inB = R"({"branchId":"branch-b","staffId":"staff-a"})";
    const std::string inMain = R"({"branchId":"","staffId":""})";
    const struct {
        const char *label;
        std::optional<QString> link;
        std::optional<QStringList> backendBranches;
        bool a, b, main;
    } cases[] = {
        {"staff member held here", QStringLiteral("staff-a"), std::nullopt, true, false, false},
        {"the backend's list wins", QStringLiteral("staff-a"), QStringList{QStringLiteral("branch-b")}, false, true,
         false},
        {"the backend names no branch", QStringLiteral("staff-a"), QStringList{}, false, false, false},
        {"staff member gone", QStringLiteral("staff-gone"), std::nullopt, false, false, false},
        {"no staff member", std::nullopt, std::nullopt, false, false, false},
        {"blank link", QStringLiteral("  "), std::nullopt, false, false, false},
    };
    for (const auto &c : cases) {
        CloudUserContext context;
        context.permissions = {QStringLiteral("appointmentsView"), QStringLiteral("customersView")};
        context.linkedStaffId = c.link;
        context.branchIds = c.backendBranches;
        store._cloudUserContext = context;
        const auto appointment = [&](const std::string &record) {
            return store._cloudRecordAllowed(QStringLiteral("appointments"), &record);
        };
        EXPECT_EQ(appointment(inA), c.a) << c.label;
        EXPECT_EQ(appointment(inB), c.b) << c.label;
        // Unlinked logins see main-branch records by branch, but no record is their own.
        EXPECT_EQ(appointment(inMain), c.main) << c.label;
        const bool mainCustomer = store._cloudRecordAllowed(QStringLiteral("customers"), &inMain);
        const bool unlinked = !c.link || c.link->trimmed().isEmpty();
        EXPECT_EQ(mainCustomer, unlinked) << c.label;
    }
}

// The rights copied for a worker answer as the host did when they were copied, whatever the store does after: a
// customer moved to another branch, an appointment gone, the staff member's branches changed. The first record of
// an id decides, as the host's walk of the list finds it.
TEST(CollectionRegistry, CopiedCloudRightsAnswerAsTheHostDidWhenCopied) {
    AppStore store;
    accesstest::addStaff(store, QStringLiteral("staff-a"), {QStringLiteral("branch-a")});
    auto addCustomer = [&store](const char *id, const char *branch) {
        auto customer = std::make_shared<Customer>();
        customer->id = QString::fromLatin1(id);
        customer->branchId = QString::fromLatin1(branch);
        store.customers.push_back(customer);
    };
    addCustomer("c-a", "branch-a");
    addCustomer("c-twice", "branch-a");
    addCustomer("c-twice", "branch-b");
    auto appointment = std::make_shared<Appointment>();
    appointment->id = QStringLiteral("ap-own");
    appointment->branchId = QStringLiteral("branch-a");
    appointment->staffId = QStringLiteral("staff-a");
    store.appointments.push_back(appointment);
    CloudUserContext context;
    context.permissions = {QStringLiteral("engagementView"), QStringLiteral("appointmentsView")};
    context.linkedStaffId = QStringLiteral("staff-a");
    store._cloudUserContext = context;

    const struct {
        const char *collection;
        std::string record;
        bool before;  // the answer when copied
        bool after;   // the host's answer once the store changed
    } cases[] = {
        {"loyaltyTransactions", R"({"customerId":"c-a"})", true, false},
        {"loyaltyTransactions", R"({"customerId":"c-twice"})", true, false},
        {"loyaltyTransactions", R"({"customerId":"c-none"})", false, false},
        {"reminderLogs", R"({"appointmentId":"ap-own"})", true, false},
        {"appointments", R"({"branchId":"branch-a","staffId":"staff-a"})", true, false},
        {"appointments", R"({"branchId":"branch-c","staffId":"staff-a"})", false, true},
        {"customers", R"({"branchId":"branch-a"})", false, false},  // no right to the collection
    };
    const CloudSyncHost &host = store.cloudEngine().host();
    const CloudRights copied = cloudRightsOf(host);
    for (const auto &c : cases)
        ASSERT_EQ(host.recordAllowed(QString::fromLatin1(c.collection), &c.record), c.before) << c.record;

    store.customers.front()->branchId = QStringLiteral("branch-b");
    store.appointments.clear();
    store.staff.front()->branchIds = {QStringLiteral("branch-c")};
    const CloudRights copy = copied;  // asked apart from the original, as a worker would
    for (const auto &c : cases) {
        const QString collection = QString::fromLatin1(c.collection);
        EXPECT_EQ(host.recordAllowed(collection, &c.record), c.after) << c.record;
        EXPECT_EQ(copied.recordAllowed(collection, &c.record), c.before) << c.record;
        EXPECT_EQ(copy.recordAllowed(collection, &c.record), c.before) << c.record;
        EXPECT_EQ(copied.entityAllowed(collection), host.entityAllowed(collection)) << c.collection;
    }
    EXPECT_FALSE(copied.recordAllowed(QStringLiteral("loyaltyTransactions"), nullptr));

    // Without a context, and for the owner, every record of an allowed collection.
    store._cloudUserContext.reset();
    EXPECT_TRUE(cloudRightsOf(host).recordAllowed(QStringLiteral("users"), nullptr, true));
    context.role = roles::owner;
    store._cloudUserContext = context;
    EXPECT_TRUE(cloudRightsOf(host).recordAllowed(QStringLiteral("customers"), nullptr, true));
}

}  // namespace
