#pragma once

// Loyalty points, their rules and the memberships of customers. No permission is checked here: the engagement
// views and the customer card check the user's rights.

#include <memory>
#include <optional>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/store/store_face.h"

// The customer's plan while the membership runs (its end not before now) and the plan is active.
std::shared_ptr<MembershipPlan> activeMembershipForCustomer(const StoreFace &store, const Customer &customer);
// The same at the given moment: a walk over many customers reads the clock once.
std::shared_ptr<MembershipPlan> activeMembershipForCustomer(const StoreFace &store, const Customer &customer,
                                                            const LocalDateTime &now);

inline const QString kLoyaltyZeroPoints = QStringLiteral("Puan değişimi sıfır olamaz.");
inline const QString kLoyaltyNotEnoughPoints = QStringLiteral("Müşterinin yeterli sadakat puanı yok.");
// Adds the signed points and records them (a blank description reads "Manuel puan işlemi"). Never lets the
// points fall below 0. Without notify the caller announces customers and loyaltyTransactions itself.
std::optional<QString> adjustLoyaltyPoints(AppStore &store, Customer &customer, int points, const QString &description,
                                           LoyaltyTransactionType type,
                                           const std::optional<QString> &appointmentId = std::nullopt,
                                           bool notify = true);
// The customer's transactions, newest first.
RecordList<LoyaltyTransaction> loyaltyTransactionsFor(const StoreFace &store, const QString &customerId);

struct MembershipPlanForm {
    QString name{};
    int durationDays = 30;
    double price = 0.0;
    double discountPercent = 0.0;
    int bonusPoints = 0;
    QString description{};
};
// Appends an active plan (name and description trimmed) and answers it.
std::shared_ptr<MembershipPlan> addMembershipPlan(AppStore &store, const MembershipPlanForm &form);
// Keeps isActive; members keep their stored name and validity.
void updateMembershipPlan(AppStore &store, MembershipPlan &plan, const MembershipPlanForm &form);
void toggleMembershipPlan(AppStore &store, MembershipPlan &plan);
// Starts (or restarts) the membership at `start` for the plan's days; the plan's bonus points unless the same
// plan was still running.
void assignMembership(AppStore &store, Customer &customer, const MembershipPlan &plan, const LocalDateTime &start);
// Ends the membership; the points stay.
void cancelMembership(AppStore &store, Customer &customer);

inline const QString kLoyaltySpendPerPointInvalid =
    QStringLiteral("Puan başına harcama tutarı sıfırdan büyük olmalıdır.");
// The spend per point divides ticket totals: a value that is not finite and above 0 is refused and nothing is
// stored.
std::optional<QString> updateLoyaltySettings(AppStore &store, double spendPerPoint, int redeemThreshold,
                                             double pointValue);
