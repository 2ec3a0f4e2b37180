#pragma once

// Lookups of the customer dialogs and the payment pickers.

#include <memory>
#include <vector>

#include "core/store/app_store.h"

// The customer's plan while the membership runs (its end not before now) and the plan is active.
std::shared_ptr<MembershipPlan> activeMembershipForCustomer(const AppStore &store, const Customer &customer);
// Whether a payment by this method names a bank or card account ("kredi", "havale", "eft", "banka").
bool paymentMethodUsesFinancialAccount(const QString &method);
// The active accounts, by bank name and then name (plain character order).
std::vector<std::shared_ptr<FinancialAccount>> activeFinancialAccounts(const AppStore &store);
// The active accounts that an income or expense by this method may use, in the order above.
std::vector<std::shared_ptr<FinancialAccount>> paymentAccountsFor(const AppStore &store, CashType type,
                                                                  const QString &method);
