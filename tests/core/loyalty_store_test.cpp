/*
 * Exercises loyalty points, membership runs and the spend-per-point setting on the shared clinic
 * fixture. The store functions that can refuse return an optional message: no value means done, a
 * text gives the reason for the refusal. Granted points go to the customer's balance and are
 * logged as a transaction, so the tests look at both. The membership cases compare with
 * LocalDateTime::now() and therefore need a clock that stands still.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/records/appointment.h"
#include "core/store/app_store.h"
#include "core/store/app_store_loyalty.h"
#include "core/ticket_support.h"

using tickettest::Clinic;

namespace {

struct Loyalty : ::testing::Test, Clinic {};

}  // namespace

TEST_F(Loyalty, AdjustmentsNeverMakeThePointsNegative) {
    ASSERT_EQ(adjustLoyaltyPoints(store, *customer, 5, QStringLiteral("  "), LoyaltyTransactionType::earn),
              std::nullopt);
    EXPECT_EQ(store.loyaltyTransactions[0]->description, QStringLiteral("Manuel puan işlemi"));
    EXPECT_EQ(adjustLoyaltyPoints(store, *customer, 0, {}, LoyaltyTransactionType::adjustment),
              QStringLiteral("Puan değişimi sıfır olamaz."));
    EXPECT_EQ(adjustLoyaltyPoints(store, *customer, -6, {}, LoyaltyTransactionType::redeem),
              QStringLiteral("Müşterinin yeterli sadakat puanı yok."));
    // Spending exactly the balance is allowed: 5 - 5 = 0. The two refused calls above left no log
    // entry, so the size below counts only +5 and -5.
    ASSERT_EQ(adjustLoyaltyPoints(store, *customer, -5, {}, LoyaltyTransactionType::redeem), std::nullopt);
    EXPECT_EQ(customer->loyaltyPoints, 0);
    EXPECT_EQ(store.loyaltyTransactions.size(), 2u);
}

TEST_F(Loyalty, AMembershipRunsItsDaysAndGivesItsBonusOncePerRun) {
    auto plan = addMembershipPlan(store, {.name = QStringLiteral(" Gümüş "),
                                          .durationDays = 30,
                                          .price = 100,
                                          .discountPercent = 10,
                                          .bonusPoints = 50,
                                          .description = QStringLiteral(" d ")});
    EXPECT_EQ(plan->name, QStringLiteral("Gümüş"));
    const LocalDateTime start(2026, 3, 1, 10);
    assignMembership(store, *customer, *plan, start);
    EXPECT_EQ(customer->membershipValidUntil, LocalDateTime(2026, 3, 31, 10));
    EXPECT_EQ(activeMembershipForCustomer(store, *customer), plan);
    // The first run lasts 30 days from 1 March, so it is still active here and a renewal moves the
    // start without paying the bonus again: 50, not 100.
    assignMembership(store, *customer, *plan, LocalDateTime::now());
    EXPECT_EQ(customer->loyaltyPoints, 50);
    EXPECT_EQ(customer->membershipStartedAt, LocalDateTime::now());
    EXPECT_EQ(store.loyaltyTransactions[0]->description, QStringLiteral("Gümüş üyelik başlangıç puanı"));

    customer->membershipValidUntil = LocalDateTime::now().addMicros(-1);  // ran out
    EXPECT_EQ(activeMembershipForCustomer(store, *customer), nullptr);
    // The end passed one microsecond ago, so this begins a new run and the bonus is added: 50 + 50
    // = 100.
    assignMembership(store, *customer, *plan, LocalDateTime::now());
    EXPECT_EQ(customer->loyaltyPoints, 100);
    cancelMembership(store, *customer);
    EXPECT_FALSE(customer->membershipPlanId);
    EXPECT_TRUE(customer->membershipName.isEmpty());
    EXPECT_EQ(customer->loyaltyPoints, 100);
    const auto transactions = loyaltyTransactionsFor(store, customer->id);
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_TRUE(loyaltyTransactionsFor(store, QStringLiteral("other")).empty());
}

TEST_F(Loyalty, ASpendPerPointThatCannotDivideIsNeverStoredAndEarnsNothing) {
    // NaN compares false with everything, so a plain check for zero or less would let it through.
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(updateLoyaltySettings(store, bad, 10, 1),
                  QStringLiteral("Puan başına harcama tutarı sıfırdan büyük olmalıdır."))
            << bad;
    EXPECT_DOUBLE_EQ(store.loyaltySpendPerPoint, 10);
    ASSERT_EQ(updateLoyaltySettings(store, 20, 50, 2), std::nullopt);
    EXPECT_EQ(store.loyaltyRedeemThreshold, 50);
    // Only whole points count: 95 / 10 = 9.5 gives 9, and 9.99 / 10 gives 0.
    EXPECT_EQ(loyaltyPointsFor(95, 10), 9);
    EXPECT_EQ(loyaltyPointsFor(9.99, 10), 0);
    EXPECT_EQ(loyaltyPointsFor(100, 0), 0);
    EXPECT_EQ(loyaltyPointsFor(100, -1), 0);
    EXPECT_EQ(loyaltyPointsFor(100, std::numeric_limits<double>::quiet_NaN()), 0);

    // Nor is one read from a document or the cloud.
    for (const char *bad : {"0", "-1", "\"x\""}) {
        // A fresh store per value, so the 10 found is its default and not a value left by an
        // earlier round.
        AppStore read;
        read._loadStateJson(std::string(R"({"settings":{"loyaltySpendPerPoint":)") + bad + "}}");
        EXPECT_DOUBLE_EQ(read.loyaltySpendPerPoint, 10) << bad;
    }
    // Should one be set all the same, a ticket earns no points rather than a broken count.
    store.loyaltySpendPerPoint = 0;
    auto t = ticket({service(100)});
    ASSERT_EQ(collectTicketPayment(store, *t, 100, QStringLiteral("Nakit"), {}, std::nullopt), std::nullopt);
    EXPECT_EQ(customer->loyaltyPoints, 0);
}
