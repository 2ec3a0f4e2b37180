/*
 * Manages membership plans, the membership a customer holds, the loyalty point balance with its
 * transactions, and the loyalty settings. A customer carries the plan's id, a copy of its name and
 * the start and end times, while discount and active state are read from the plan itself. Balance
 * changes made here go through one function, which also writes a transaction, so the two move
 * together. Changes are made in memory first and then announced to the listeners, with records
 * that belong together in a single notification.
 */
#include "core/store/app_store_loyalty.h"

#include <algorithm>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/rules/number_input.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store.h"
#include "core/store/ticket_steps.h"

namespace {

// Shared by adding and editing, so both store the same fields trimmed the same way. Id, business
// and active flag are not part of the form and stay untouched.
void writePlan(MembershipPlan &plan, const MembershipPlanForm &form) {
    plan.name = form.name.trimmed();
    plan.durationDays = form.durationDays;
    plan.price = form.price;
    plan.discountPercent = form.discountPercent;
    plan.bonusPoints = form.bonusPoints;
    plan.description = form.description.trimmed();
}

}  // namespace

std::shared_ptr<MembershipPlan> activeMembershipForCustomer(const StoreFace &store, const Customer &customer) {
    return activeMembershipForCustomer(store, customer, LocalDateTime::now());
}

std::shared_ptr<MembershipPlan> activeMembershipForCustomer(const StoreFace &store, const Customer &customer,
                                                            const LocalDateTime &now) {
    // Both the plan and the end time are needed; a customer with only one of them has no active
    // membership.
    if (!customer.membershipPlanId || !customer.membershipValidUntil) return nullptr;
    // A membership that ends at this very moment still counts.
    if (*customer.membershipValidUntil < now) return nullptr;
    // The search ends at the first plan with this id. If that plan is switched off the answer is
    // null, even though the customer's end time has not come yet.
    for (const auto &plan : store.membershipPlans)
        if (plan->id == *customer.membershipPlanId) return plan->isActive ? plan : nullptr;
    return nullptr;
}

// Refusals come before the first change, so a refused call leaves balance and history as they
// were. The type is stored as given and not derived from the sign of the points. With notify off
// nothing is announced, and the caller must report both the customer and the new transaction.
std::optional<QString> adjustLoyaltyPoints(AppStore &store, Customer &customer, int points, const QString &description,
                                           LoyaltyTransactionType type, const std::optional<QString> &appointmentId,
                                           bool notify) {
    if (points == 0) return kLoyaltyZeroPoints;
    // The balance may reach zero but not go below it: 50 points less 50 is accepted, 30 less 50 is
    // refused.
    if (std::int64_t(customer.loyaltyPoints) + points < 0) return kLoyaltyNotEnoughPoints;
    const LocalDateTime now = LocalDateTime::now();
    customer.loyaltyPoints += points;
    customer.updatedAt = now;
    auto transaction = std::make_shared<LoyaltyTransaction>();
    transaction->id = store.nextId("loyalty");
    transaction->businessId = AppStore::kBusinessId;
    transaction->customerId = customer.id;
    transaction->points = points;
    const QString trimmed = description.trimmed();
    transaction->description = trimmed.isEmpty() ? QStringLiteral("Manuel puan işlemi") : trimmed;
    transaction->createdAt = now;
    transaction->type = type;
    transaction->appointmentId = appointmentId;
    transaction->createdByUserId = ticketsteps::signedInUserId(store);
    // New entries go to the front. Assigning a membership relies on this when it takes the first
    // entry as the one just made.
    store.loyaltyTransactions.insert(store.loyaltyTransactions.begin(), transaction);
    if (notify) {
        StoreChange change = StoreChange::record(Collection::customers, customer.id);
        store.notifyListeners(change.merge(StoreChange::record(Collection::loyaltyTransactions, transaction->id)));
    }
    return std::nullopt;
}

RecordList<LoyaltyTransaction> loyaltyTransactionsFor(const StoreFace &store, const QString &customerId) {
    RecordList<LoyaltyTransaction> list;
    for (const auto &transaction : store.loyaltyTransactions)
        if (transaction->customerId == customerId) list.push_back(transaction);
    // Newest first: the comparison has its sides swapped to sort downwards. The sort is stable, so
    // entries with the same time keep the store's order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return b->createdAt < a->createdAt; });
    return list;
}

std::shared_ptr<MembershipPlan> addMembershipPlan(AppStore &store, const MembershipPlanForm &form) {
    auto plan = std::make_shared<MembershipPlan>();
    plan->id = store.nextId("membership");
    plan->businessId = AppStore::kBusinessId;
    writePlan(*plan, form);
    plan->isActive = true;
    store.membershipPlans.push_back(plan);
    store.notifyListeners(StoreChange::record(Collection::membershipPlans, plan->id));
    return plan;
}

// Customers who hold the plan are not touched: they keep the name and end time copied at
// assignment. A new discount does reach them, because lookups hand out the plan itself.
void updateMembershipPlan(AppStore &store, MembershipPlan &plan, const MembershipPlanForm &form) {
    writePlan(plan, form);
    store.notifyListeners(StoreChange::record(Collection::membershipPlans, plan.id));
}

// Switching a plan off ends its effect for all holders at once without clearing their fields.
// Switched on again, it counts for those whose end time has not passed.
void toggleMembershipPlan(AppStore &store, MembershipPlan &plan) {
    plan.isActive = !plan.isActive;
    store.notifyListeners(StoreChange::record(Collection::membershipPlans, plan.id));
}

void assignMembership(AppStore &store, Customer &customer, const MembershipPlan &plan, const LocalDateTime &start) {
    const LocalDateTime now = LocalDateTime::now();
    // Must be worked out before the fields below are overwritten. It is true only for the same
    // plan not yet ended, so an early renewal earns no second starting bonus, while a different
    // plan or an expired one does.
    const bool stillRunning = customer.membershipPlanId == plan.id && customer.membershipValidUntil &&
                              !(*customer.membershipValidUntil < now);
    customer.membershipPlanId = plan.id;
    customer.membershipName = plan.name;
    customer.membershipStartedAt = start;
    // Counted from the given start, not from now, and not added to time left over. A day is 24
    // hours in microseconds; 30 days make 2592000000000, far beyond 32 bits, so the widening has
    // to come before the multiplication.
    customer.membershipValidUntil = start.addMicros(std::int64_t(plan.durationDays) * 24 * 3600 * 1000000);
    customer.updatedAt = now;
    StoreChange change = StoreChange::record(Collection::customers, customer.id);
    if (!stillRunning && plan.bonusPoints > 0) {
        // Called with notify off so that customer and transaction go out together below. The next
        // line reads the id of the entry this call puts at the front, so nothing may be inserted
        // in between.
        adjustLoyaltyPoints(store, customer, plan.bonusPoints, plan.name + QStringLiteral(" üyelik başlangıç puanı"),
                            LoyaltyTransactionType::earn, std::nullopt, false);
        change.merge(StoreChange::record(Collection::loyaltyTransactions, store.loyaltyTransactions.front()->id));
    }
    store.notifyListeners(change);
}

// Clears only the membership. The points stay, including a starting bonus, and so do the
// transactions.
void cancelMembership(AppStore &store, Customer &customer) {
    customer.membershipPlanId.reset();
    customer.membershipName.clear();
    customer.membershipStartedAt.reset();
    customer.membershipValidUntil.reset();
    customer.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::customers, customer.id));
}

// Both checks run before the first assignment, so a refused call leaves all three settings at
// their old values.
std::optional<QString> updateLoyaltySettings(AppStore &store, double spendPerPoint, int redeemThreshold,
                                             double pointValue) {
    if (!isValidLoyaltySpendPerPoint(spendPerPoint)) return kLoyaltySpendPerPointInvalid;
    if (auto refusal = amountRefusal({spendPerPoint, pointValue})) return refusal;
    store.loyaltySpendPerPoint = spendPerPoint;
    store.loyaltyRedeemThreshold = redeemThreshold;
    store.loyaltyPointValue = pointValue;
    store.notifyListeners(StoreChange::ofSettings());
    return std::nullopt;
}
