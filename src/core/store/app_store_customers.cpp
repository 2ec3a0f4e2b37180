#include "core/store/app_store_customers.h"

#include <algorithm>

#include "core/rules/text_folding.h"

namespace {

bool codeOrderLess(const QString &a, const QString &b) {
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

}  // namespace

std::shared_ptr<MembershipPlan> activeMembershipForCustomer(const AppStore &store, const Customer &customer) {
    if (!customer.membershipPlanId || !customer.membershipValidUntil) return nullptr;
    // A membership that ends at this very moment still counts.
    if (*customer.membershipValidUntil < LocalDateTime::now()) return nullptr;
    for (const auto &plan : store.membershipPlans)
        if (plan->id == *customer.membershipPlanId) return plan->isActive ? plan : nullptr;
    return nullptr;
}

bool paymentMethodUsesFinancialAccount(const QString &method) {
    const QString m = simpleLower(method.trimmed());
    return m.contains(QLatin1String("kredi")) || m.contains(QLatin1String("havale")) ||
           m.contains(QLatin1String("eft")) || m.contains(QLatin1String("banka"));
}

std::vector<std::shared_ptr<FinancialAccount>> activeFinancialAccounts(const AppStore &store) {
    std::vector<std::shared_ptr<FinancialAccount>> active;
    for (const auto &account : store.financialAccounts)
        if (account->isActive) active.push_back(account);
    std::stable_sort(active.begin(), active.end(), [](const auto &a, const auto &b) {
        if (a->bankName != b->bankName) return codeOrderLess(a->bankName, b->bankName);
        return codeOrderLess(a->name, b->name);
    });
    return active;
}

std::vector<std::shared_ptr<FinancialAccount>> paymentAccountsFor(const AppStore &store, CashType type,
                                                                  const QString &method) {
    const QString m = simpleLower(method.trimmed());
    if (m == QLatin1String("nakit") || m == QStringLiteral("diğer") || m == QLatin1String("diger")) return {};
    const bool credit = m.contains(QLatin1String("kredi"));
    const bool bank =
        m.contains(QLatin1String("havale")) || m.contains(QLatin1String("eft")) || m.contains(QLatin1String("banka"));
    auto accepts = [&](FinancialAccountType account) {
        if (type == CashType::income)
            return credit ? account != FinancialAccountType::overdraft : account != FinancialAccountType::creditCard;
        if (credit) return account == FinancialAccountType::creditCard;
        if (bank) return account != FinancialAccountType::creditCard;
        return true;
    };
    std::vector<std::shared_ptr<FinancialAccount>> accounts;
    for (auto &account : activeFinancialAccounts(store))
        if (accepts(account->type)) accounts.push_back(std::move(account));
    return accounts;
}
