#include <gtest/gtest.h>

#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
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
