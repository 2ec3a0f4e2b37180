#include <gtest/gtest.h>

#include <QUrl>
#include <functional>

#include "core/access_support.h"
#include "core/persistence/state_lists.h"
#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/veterinary_clinical.h"
#include "core/records/veterinary_surgery.h"
#include "core/rules/customer_figures.h"
#include "core/rules/permissions.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_loyalty.h"
#include "support/test_environment.h"

namespace {

std::shared_ptr<FinancialAccount> account(const char *id, FinancialAccountType type, const char *bank, const char *name,
                                          bool active = true) {
    auto a = std::make_shared<FinancialAccount>();
    a->id = QString::fromUtf8(id);
    a->type = type;
    a->bankName = QString::fromUtf8(bank);
    a->name = QString::fromUtf8(name);
    a->isActive = active;
    return a;
}

QStringList ids(const std::vector<std::shared_ptr<FinancialAccount>> &accounts) {
    QStringList out;
    for (const auto &a : accounts) out << a->id;
    return out;
}

}  // namespace

TEST(CustomersStore, ActiveMembershipNeedsPlanEndAndActivePlan) {
    TestEnvironment env;  // now is 2026-03-07 09:05:59.123456
    AppStore store;
    auto gold = std::make_shared<MembershipPlan>();
    gold->id = QStringLiteral("plan-gold");
    gold->name = QStringLiteral("Altın Üyelik");
    auto closed = std::make_shared<MembershipPlan>();
    closed->id = QStringLiteral("plan-closed");
    closed->isActive = false;
    store.membershipPlans = {closed, gold};

    const LocalDateTime now = LocalDateTime::now();
    struct Case {
        const char *what;
        std::optional<QString> planId;
        std::optional<LocalDateTime> until;
        std::shared_ptr<MembershipPlan> expected;
    };
    const Case cases[] = {
        {"running", QStringLiteral("plan-gold"), now.addDays(30), gold},
        {"ends this very moment", QStringLiteral("plan-gold"), now, gold},
        {"ended a microsecond ago", QStringLiteral("plan-gold"), now.addMicros(-1), nullptr},
        {"no end", QStringLiteral("plan-gold"), std::nullopt, nullptr},
        {"no plan", std::nullopt, now.addDays(30), nullptr},
        {"unknown plan", QStringLiteral("plan-x"), now.addDays(30), nullptr},
        {"inactive plan", QStringLiteral("plan-closed"), now.addDays(30), nullptr},
    };
    for (const Case &c : cases) {
        Customer customer;
        customer.membershipPlanId = c.planId;
        customer.membershipValidUntil = c.until;
        EXPECT_EQ(activeMembershipForCustomer(store, customer), c.expected) << c.what;
    }
}

TEST(CustomersStore, PaymentMethodsThatNameAnAccount) {
    for (const char *method : {"Kredi kartı", "  KREDİ KARTI ", "Banka kartı", "Havale / EFT", "HAVALE", "eft"})
        EXPECT_TRUE(paymentMethodUsesFinancialAccount(QString::fromUtf8(method))) << method;
    for (const char *method : {"Nakit", "Diğer", "", "Çek"})
        EXPECT_FALSE(paymentMethodUsesFinancialAccount(QString::fromUtf8(method))) << method;
}

TEST(CustomersStore, PaymentAccountsByCashTypeAndMethod) {
    AppStore store;
    using T = FinancialAccountType;
    // Listed out of order: the answer is by bank name, then name, in character-code order.
    store.financialAccounts = {
        account("credit", T::creditCard, "Ziraat", "Kart"),         account("overdraft", T::overdraft, "Akbank", "Ek"),
        account("debit", T::debitCard, "Akbank", "Banka Kartı"),    account("bank", T::bankAccount, "Akbank", "Ana"),
        account("closed", T::bankAccount, "Akbank", "Eski", false), account("lower", T::bankAccount, "akbank", "A"),
    };
    EXPECT_EQ(ids(activeFinancialAccounts(store)), (QStringList{"bank", "debit", "overdraft", "credit", "lower"}));

    struct Case {
        const char *method;
        CashType type;
        QStringList expected;
    };
    const Case cases[] = {
        {"Nakit", CashType::income, {}},
        {" diğer ", CashType::expense, {}},
        {"Diger", CashType::income, {}},
        {"Kredi kartı", CashType::income, {"bank", "debit", "credit", "lower"}},
        {"Kredi kartı", CashType::expense, {"credit"}},
        {"Banka kartı", CashType::income, {"bank", "debit", "overdraft", "lower"}},
        {"Havale / EFT", CashType::expense, {"bank", "debit", "overdraft", "lower"}},
        {"Çek", CashType::income, {"bank", "debit", "overdraft", "lower"}},
        {"Çek", CashType::expense, {"bank", "debit", "overdraft", "credit", "lower"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(paymentAccountsFor(store, c.type, QString::fromUtf8(c.method))), c.expected)
            << c.method << " " << static_cast<int>(c.type);
}

namespace {

// An empty store signed in as an owner, with the main branch.
struct CustomerOps : ::testing::Test {
    TestEnvironment env;
    AppStore store;
    int announcements = 0;

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true);
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner);
        accesstest::signIn(store, QStringLiteral("owner"));
        QObject::connect(&store, &AppStore::stateChanged, [this](const StoreChange &) { ++announcements; });
    }

    std::shared_ptr<Customer> customer(const char *name = "Ali Veli") {
        return addCustomer(store, QString::fromUtf8(name), QStringLiteral("555"), CustomerGroup::standard, {});
    }
    std::shared_ptr<Appointment> appointment(const QString &customerId, AppointmentStatus status, double price,
                                             LocalDateTime start) {
        auto a = std::make_shared<Appointment>();
        a->id = store.nextId("appointment");
        a->customerId = customerId;
        a->status = status;
        a->price = price;
        a->startAt = start;
        store.appointments.push_back(a);
        return a;
    }
    std::shared_ptr<SalesTicket> ticket(const QString &customerId, TicketStatus status, double total, double paid,
                                        std::optional<QString> appointmentId = std::nullopt) {
        auto t = std::make_shared<SalesTicket>();
        t->id = store.nextId("ticket");
        t->customerId = customerId;
        t->status = status;
        t->appointmentId = appointmentId;
        TicketLine line;
        line.unitPrice = total;
        line.quantity = 1;
        t->lines.push_back(line);
        if (paid > 0) {
            TicketPayment payment;
            payment.amount = paid;
            t->payments.push_back(payment);
        }
        store.salesTickets.push_back(t);
        return t;
    }
};

}  // namespace

TEST(GuestIds, BuiltIdsReadBackTheirGuest) {
    TestEnvironment env;
    const QString id = buildAnonymousAppointmentCustomerId(QStringLiteral("  Ayşe::Kaya "), QStringLiteral("0555 1"));
    EXPECT_TRUE(id.startsWith(QStringLiteral("__vorla_walk_in_appointment__::Ay%C5%9Fe%3A%3AKaya::0555%201::")));
    EXPECT_EQ(_anonymousIdentity(id, QStringLiteral("__vorla_walk_in_appointment__")),
              QStringList({QStringLiteral("Ayşe::Kaya"), QStringLiteral("0555 1")}));
    AppStore store;
    const auto guest = customerById(store, buildAnonymousWalkInCustomerId(QStringLiteral("   "), {}));
    EXPECT_EQ(guest->name, QStringLiteral("Misafir / Hızlı satış"));
    EXPECT_TRUE(isAnonymousWalkInCustomerId(guest->id));
    EXPECT_EQ(QUrl::fromPercentEncoding("a-_.!~*'()"), QStringLiteral("a-_.!~*'()"));
    EXPECT_TRUE(
        buildAnonymousWalkInCustomerId(QStringLiteral("a-_.!~*'()"), {}).contains(QStringLiteral("::a-_.!~*'()::")));
}

TEST_F(CustomerOps, AddTrimsAndFillsDefaults) {
    store.currentBranchId = QStringLiteral("branch-main");
    const auto added = addCustomer(store, QStringLiteral("  Ali  "), QStringLiteral(" 555 "), CustomerGroup::vip,
                                   QStringLiteral("   "), QStringLiteral("  Ali@X.com "), QStringLiteral(" not "));
    EXPECT_EQ(added->name, QStringLiteral("Ali"));
    EXPECT_EQ(added->phone, QStringLiteral("555"));
    EXPECT_EQ(added->email, QStringLiteral("Ali@X.com"));
    EXPECT_EQ(added->notes, QStringLiteral("not"));
    EXPECT_EQ(added->source, QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(added->group, CustomerGroup::vip);
    EXPECT_TRUE(added->id.startsWith(QStringLiteral("customer-")));
    EXPECT_EQ(store.customers.back(), added);
    // Nothing is checked: a blank name is stored as it is.
    EXPECT_EQ(addCustomer(store, QStringLiteral(" "), {}, CustomerGroup::standard, {})->name, QString());
    EXPECT_EQ(announcements, 2);
}

TEST_F(CustomerOps, UpdateWritesTrimmedDetailsTagsAndSectorData) {
    auto c = customer();
    c->sectorData = {{QStringLiteral("clinicPreferences"), QStringLiteral("sabah")}};
    CustomerDetails d;
    d.name = QStringLiteral(" Ayşe ");
    d.source = QStringLiteral(" ");
    d.tags = {QStringLiteral(" a "), QStringLiteral(" "), QStringLiteral("b"), QStringLiteral("a")};
    ASSERT_EQ(updateCustomerDetails(store, *c, d), std::nullopt);
    EXPECT_EQ(c->name, QStringLiteral("Ayşe"));
    EXPECT_EQ(c->source, QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(c->tags, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(c->sectorData.size(), 1u) << "no sector data given keeps the stored one";
    d.sectorData = OrderedTextMap{{QStringLiteral(" k "), QStringLiteral(" 1 ")},
                                  {QStringLiteral("x"), QStringLiteral(" ")},
                                  {QStringLiteral("j"), QStringLiteral("2")},
                                  {QStringLiteral("k"), QStringLiteral("3")}};
    ASSERT_EQ(updateCustomerDetails(store, *c, d), std::nullopt);
    EXPECT_EQ(c->sectorData,
              (OrderedTextMap{{QStringLiteral("k"), QStringLiteral("3")}, {QStringLiteral("j"), QStringLiteral("2")}}));
}

TEST_F(CustomerOps, ArchiveRestoreNotesPhotosAndPrices) {
    auto c = customer();
    ASSERT_EQ(archiveCustomer(store, *c), std::nullopt);
    EXPECT_TRUE(c->isArchived);
    EXPECT_TRUE(c->archivedAt);
    ASSERT_EQ(restoreCustomer(store, *c), std::nullopt);
    EXPECT_FALSE(c->isArchived);
    EXPECT_FALSE(c->archivedAt);

    const int before = announcements;
    ASSERT_EQ(addCustomerNote(store, *c, QStringLiteral("   "), true), std::nullopt);
    EXPECT_EQ(announcements, before) << "a blank note announces nothing";
    addCustomerNote(store, *c, QStringLiteral(" ilk "), false);
    addCustomerNote(store, *c, QStringLiteral("ikinci"), true);
    ASSERT_EQ(c->timelineNotes.size(), 2u);
    EXPECT_EQ(c->timelineNotes[0].text, QStringLiteral("ikinci"));
    EXPECT_TRUE(c->timelineNotes[0].isStaffAlert);
    EXPECT_EQ(c->timelineNotes[1].text, QStringLiteral("ilk"));

    addCustomerPhoto(store, *c, QByteArrayLiteral("a"), QStringLiteral("  "), ClientPhotoCategory::before);
    addCustomerPhoto(store, *c, QByteArrayLiteral("b"), QStringLiteral(" Yan "), ClientPhotoCategory::profile);
    EXPECT_EQ(c->photos[0].label, QStringLiteral("Yan"));
    EXPECT_EQ(c->photos[1].label, QStringLiteral("İşlem öncesi"));
    const int beforeRemove = announcements;
    removeCustomerPhoto(store, *c, QStringLiteral("photo-none"));
    EXPECT_EQ(announcements, beforeRemove + 1) << "removing a photo that is gone still announces";
    removeCustomerPhoto(store, *c, c->photos[0].id);
    EXPECT_EQ(c->photos.size(), 1u);

    setCustomerCustomPrice(store, *c, QStringLiteral("s1"), 149.5);
    setCustomerCustomPrice(store, *c, QStringLiteral("s2"), 10);
    setCustomerCustomPrice(store, *c, QStringLiteral("s1"), 120);
    EXPECT_EQ(c->customPrices, (OrderedRealMap{{QStringLiteral("s1"), 120}, {QStringLiteral("s2"), 10}}));
    setCustomerCustomPrice(store, *c, QStringLiteral("s1"), std::nullopt);
    EXPECT_EQ(c->customPrices, (OrderedRealMap{{QStringLiteral("s2"), 10}}));
}

TEST_F(CustomerOps, OperationsOnACustomerNoLongerListedAreRefused) {
    Customer gone;
    const int before = announcements;
    const std::optional<QString> results[] = {
        updateCustomerDetails(store, gone, {}),
        archiveCustomer(store, gone),
        restoreCustomer(store, gone),
        deleteCustomerPermanently(store, gone),
        addCustomerNote(store, gone, QStringLiteral("x"), false),
        addCustomerPhoto(store, gone, {}, {}, ClientPhotoCategory::other),
        removeCustomerPhoto(store, gone, {}),
        setCustomerCustomPrice(store, gone, QStringLiteral("s"), 1),
        addCustomerLinkedProfile(store, gone, {}, QStringLiteral("Pamuk"), {}),
    };
    for (const auto &result : results) EXPECT_EQ(result, AppStore::kRecordNoLongerListed);
    EXPECT_EQ(announcements, before);
}

TEST_F(CustomerOps, PermanentDeleteIsRefusedWhileAnyHistoryNamesTheCustomer) {
    const struct {
        const char *what;
        std::function<void(const QString &)> leave;
    } cases[] = {
        {"cancelled appointment",
         [&](const QString &id) { appointment(id, AppointmentStatus::cancelled, 0, LocalDateTime::now()); }},
        {"cancelled deleted ticket",
         [&](const QString &id) { ticket(id, TicketStatus::cancelled, 10, 0)->deletedAt = LocalDateTime::now(); }},
        {"loyalty transaction",
         [&](const QString &id) {
             auto t = std::make_shared<LoyaltyTransaction>();
             t->customerId = id;
             store.loyaltyTransactions.push_back(t);
         }},
        {"reminder log",
         [&](const QString &id) {
             auto log = std::make_shared<ReminderLog>();
             log->customerId = id;
             store.reminderLogs.push_back(log);
         }},
        {"a pet's vaccination",
         [&](const QString &id) {
             auto v = std::make_shared<VeterinaryVaccination>();
             v->customerId = id;
             store.veterinaryVaccinations.push_back(v);
         }},
        {"a pet's surgery",
         [&](const QString &id) {
             auto s = std::make_shared<VeterinarySurgeryRecord>();
             s->customerId = id;
             store.veterinarySurgeryRecords.push_back(s);
         }},
    };
    for (const auto &c : cases) {
        auto kept = customer();
        c.leave(kept->id);
        const int before = announcements;
        EXPECT_EQ(deleteCustomerPermanently(store, *kept), kCustomerHasHistory) << c.what;
        EXPECT_TRUE(AppStore::isListed(store.customers, *kept)) << c.what;
        EXPECT_EQ(announcements, before) << c.what;
    }
    auto free = customer("Boş");
    appointment(QStringLiteral("customer-other"), AppointmentStatus::completed, 10, LocalDateTime::now());
    EXPECT_EQ(deleteCustomerPermanently(store, *free), std::nullopt);
    EXPECT_FALSE(AppStore::isListed(store.customers, *free));
}

// Walks the table of clinical kinds: a record of any kind keeps its owner, so a new kind is covered once listed.
TEST_F(CustomerOps, PermanentDeleteIsRefusedWhileAPetHasARecordOfAnyClinicalKind) {
    std::size_t kinds = 0;
    forEachClinicalList(store, [&](const ClinicalKindInfo &kind, auto &list) {
        using Record = typename std::remove_cvref_t<decltype(list)>::value_type::element_type;
        ++kinds;
        auto kept = customer();
        auto record = std::make_shared<Record>();
        record->customerId = kept->id;
        record->petProfileId = QStringLiteral("pet-1");
        list.push_back(record);
        const int before = announcements;
        EXPECT_EQ(deleteCustomerPermanently(store, *kept), kCustomerHasHistory) << kind.recordName;
        EXPECT_TRUE(AppStore::isListed(store.customers, *kept)) << kind.recordName;
        EXPECT_EQ(announcements, before) << kind.recordName;
        std::erase(list, record);
        EXPECT_EQ(deleteCustomerPermanently(store, *kept), std::nullopt) << kind.recordName;
    });
    EXPECT_EQ(kinds, kClinicalKindCount);
}

TEST_F(CustomerOps, PetOperationsCheckRightMembershipAndName) {
    auto owner = customer();
    auto other = customer("Başka");
    OrderedTextMap fields{{QStringLiteral("species"), QStringLiteral(" Kedi ")},
                          {QStringLiteral("breed"), QStringLiteral(" ")}};
    ASSERT_EQ(addCustomerLinkedProfile(store, *owner, fields, QStringLiteral(" bella "), QStringLiteral(" n ")),
              std::nullopt);
    ASSERT_EQ(addCustomerLinkedProfile(store, *owner, {}, QStringLiteral("Alfa"), {}), std::nullopt);
    const CustomerLinkedProfile &bella = owner->linkedProfiles.front();
    EXPECT_EQ(bella.name, QStringLiteral("bella"));
    EXPECT_EQ(bella.profileType, QStringLiteral("pet"));
    EXPECT_EQ(bella.fields, (OrderedTextMap{{QStringLiteral("species"), QStringLiteral("Kedi")}}));
    const QString bellaId = bella.id;

    const auto pets = customerLinkedProfiles(*owner);
    ASSERT_EQ(pets.size(), 2u);
    EXPECT_EQ(pets[0].name, QStringLiteral("Alfa"));

    const int before = announcements;
    const struct {
        const char *what;
        std::function<std::optional<QString>()> run;
        QString refusal;
    } refusals[] = {
        {"blank name on add", [&] { return addCustomerLinkedProfile(store, *owner, {}, QStringLiteral(" "), {}); },
         kLinkedProfileNameMissing},
        {"blank name on edit",
         [&] { return updateCustomerLinkedProfile(store, *owner, {}, QStringLiteral(" "), {}, bellaId); },
         kLinkedProfileNameMissing},
        {"another customer's pet",
         [&] { return updateCustomerLinkedProfile(store, *other, {}, QStringLiteral("X"), {}, bellaId); },
         kLinkedProfileMissing},
        {"archive another customer's pet",
         [&] { return setCustomerLinkedProfileArchived(store, true, *other, bellaId); }, kLinkedProfileMissing},
    };
    for (const auto &r : refusals) EXPECT_EQ(r.run(), r.refusal) << r.what;
    EXPECT_EQ(announcements, before);

    ASSERT_EQ(updateCustomerLinkedProfile(store, *owner, {{QStringLiteral("sex"), QStringLiteral("Dişi")}},
                                          QStringLiteral("Bella"), {}, bellaId),
              std::nullopt);
    EXPECT_EQ(owner->linkedProfiles.front().fields, (OrderedTextMap{{QStringLiteral("sex"), QStringLiteral("Dişi")}}));
    ASSERT_EQ(setCustomerLinkedProfileArchived(store, true, *owner, bellaId), std::nullopt);
    EXPECT_TRUE(owner->linkedProfiles.front().isArchived);

    // Without the right to manage customers every pet operation is refused.
    accesstest::addUser(store, QStringLiteral("staff"), roles::staff);
    accesstest::signIn(store, QStringLiteral("staff"));
    EXPECT_EQ(addCustomerLinkedProfile(store, *owner, {}, QStringLiteral("Y"), {}), kNoCustomerCardRight);
    EXPECT_EQ(updateCustomerLinkedProfile(store, *owner, {}, QStringLiteral("Y"), {}, bellaId), kNoCustomerCardRight);
    EXPECT_EQ(setCustomerLinkedProfileArchived(store, false, *owner, bellaId), kNoCustomerCardRight);
    EXPECT_EQ(setCustomerProfileSector(store, CustomerProfileSector::veterinary),
              QStringLiteral("Müşteri kartı profilini değiştirme yetkiniz yok."));
    EXPECT_EQ(setCustomerProfileSector(store, CustomerProfileSector::beauty),
              QStringLiteral("Ridudizud sürümünde işletme türü değiştirilemez."));
}

TEST_F(CustomerOps, FiguresOfOneCustomer) {
    auto c = customer();
    const QString id = c->id;
    const LocalDateTime day = LocalDateTime::now();
    auto linked = appointment(id, AppointmentStatus::completed, 500, day.addDays(-10));
    auto loose = appointment(id, AppointmentStatus::completed, 80, day.addDays(5));  // marked done ahead of time
    appointment(id, AppointmentStatus::noShow, 70, day.addDays(-3));
    appointment(id, AppointmentStatus::cancelled, 60, day.addDays(-2));
    auto paid = ticket(id, TicketStatus::paid, 450, 450, linked->id);
    ticket(id, TicketStatus::open, 200, 0);   // nothing collected: neither value nor balance
    ticket(id, TicketStatus::open, 100, 40);  // partly paid: whole total as value, 60 owed

    EXPECT_EQ(customerVisitCount(store, id), 2);
    EXPECT_EQ(customerNoShowCount(store, id), 1);
    EXPECT_EQ(customerLastVisit(store, id), loose->startAt);
    EXPECT_DOUBLE_EQ(customerLifetimeValue(store, id), 450 + 100 + 80);
    EXPECT_DOUBLE_EQ(customerAccountBalance(store, id), 60);
    EXPECT_EQ(appointmentsForCustomer(store, id).front(), loose);
    EXPECT_EQ(ticketForAppointment(store, linked->id), paid);
    EXPECT_EQ(ticketsForCustomer(store, id).size(), 3u);

    // A cancelled ticket still links its appointment, so the appointment's price does not count.
    paid->status = TicketStatus::cancelled;
    EXPECT_DOUBLE_EQ(customerLifetimeValue(store, id), 100 + 80);
    EXPECT_EQ(ticketForAppointment(store, linked->id), nullptr);

    // The list's figures of every customer at once agree with the single ones.
    const auto all = customerFiguresByCustomer(store.appointments, store.salesTickets);
    EXPECT_DOUBLE_EQ(all.value(id).lifetimeValue, customerLifetimeValue(store, id));
    EXPECT_DOUBLE_EQ(all.value(id).balance, customerAccountBalance(store, id));
    EXPECT_EQ(all.value(id).visits, 2);

    const QString guest = buildAnonymousWalkInCustomerId(QStringLiteral("G"), {});
    ticket(guest, TicketStatus::open, 50, 10);
    EXPECT_DOUBLE_EQ(customerAccountBalance(store, guest), 0);
    EXPECT_TRUE(ticketsForCustomer(store, guest).empty());
    EXPECT_EQ(customerVisitCount(store, QStringLiteral("customer-none")), 0);
    EXPECT_EQ(customerLastVisit(store, QStringLiteral("customer-none")), std::nullopt);
}

TEST_F(CustomerOps, CustomersForBranchFollowsAccessAndArchive) {
    accesstest::addBranch(store, QStringLiteral("branch-2"));
    auto active = customer("A");
    auto archived = customer("B");
    archiveCustomer(store, *archived);
    auto elsewhere = customer("C");
    elsewhere->branchId = QStringLiteral("branch-2");
    EXPECT_EQ(customersForBranch(store), (RecordList<Customer>{active, archived}));
    EXPECT_EQ(customersForBranch(store, std::nullopt, false), (RecordList<Customer>{active}));
    EXPECT_EQ(customersForBranch(store, QStringLiteral("branch-2")), (RecordList<Customer>{elsewhere}));

    accesstest::addStaff(store, QStringLiteral("member"), {QStringLiteral("branch-main")});
    accesstest::addUser(store, QStringLiteral("staff"), roles::staff, {}, QStringLiteral("member"));
    accesstest::signIn(store, QStringLiteral("staff"));
    EXPECT_TRUE(customersForBranch(store, QStringLiteral("branch-2")).empty());
}

TEST(CustomerRules, TagTexts) {
    EXPECT_EQ(splitTagText(QStringLiteral(" a , ,b, a")), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

// Which logins' customer figures count the whole business: a device without a cloud login holds every
// record; a cloud login receives all of them only as the owner or as a staff manager who reads both tickets
// and appointments.
TEST(CustomerFiguresScope, OnlyLoginsThatReceiveEveryTicketAndAppointmentCountTheWholeBusiness) {
    TestEnvironment env;
    AppStore store;
    EXPECT_TRUE(customerFiguresCoverTheBusiness(store));
    using P = UserPermission;
    struct Case {
        QString role;
        UserPermissionSet permissions;
        bool whole;
    };
    const std::vector<Case> cases{
        {roles::owner, {}, true},
        {roles::manager, {P::staffManage, P::ticketsView, P::appointmentsView}, true},
        {roles::manager, {P::staffManage, P::appointmentsView}, false},
        {roles::staff, {P::customersView, P::appointmentsView, P::appointmentsManage}, false},
        {roles::reception, {P::ticketsView, P::appointmentsView, P::appointmentsAllStaff}, false},
    };
    for (const Case &c : cases) {
        accesstest::addUser(store, QStringLiteral("user-case"), c.role, c.permissions);
        accesstest::signIn(store, QStringLiteral("user-case"));
        EXPECT_EQ(customerFiguresCoverTheBusiness(store), c.whole) << c.role.toStdString();
        store.users.pop_back();
    }
}
