#pragma once

// Bank and card accounts, the money moved between them and the cash box, and which account a payment may use.
// Accounts and transfers stay on this device.

#include <memory>
#include <optional>
#include <vector>

#include "core/records/finance.h"
#include "core/records/record_edit.h"
#include "core/store/store_face.h"

struct FinancialAccountForm {
    QString name{};
    FinancialAccountType type = FinancialAccountType::bankAccount;
    QString bankName{};
    QString iban{};
    QString lastFour{};
    double openingBalance = 0.0;
    double creditLimit = 0.0;
    QString notes{};
};

// Null for no id, a blank one or one of no account; inactive accounts are found.
std::shared_ptr<FinancialAccount> financialAccountOrNull(const StoreFace &store, const std::optional<QString> &id);
// Throws AppError for an id of no account.
std::shared_ptr<FinancialAccount> financialAccountById(const StoreFace &store, const QString &id);
double financialAccountBalance(const StoreFace &store, const QString &accountId);
double financialAccountAvailable(const StoreFace &store, const QString &accountId);
std::optional<QString> addFinancialAccount(AppStore &store, const FinancialAccountForm &form);
// With `edit` (the account as its editor opened it), only what the form changed is put on (putEdit).
std::optional<QString> updateFinancialAccount(AppStore &store, FinancialAccount &account,
                                              const FinancialAccountForm &form,
                                              OpenedRecord<FinancialAccount> *edit = nullptr);
std::optional<QString> toggleFinancialAccountActive(AppStore &store, FinancialAccount &account);

// The active accounts, by bank name and then name (plain character order).
std::vector<std::shared_ptr<FinancialAccount>> activeFinancialAccounts(const StoreFace &store);
// The active accounts that an income or expense by this method may use (paymentAccountFits), in the order above.
std::vector<std::shared_ptr<FinancialAccount>> paymentAccountsFor(const StoreFace &store, CashType type,
                                                                  const QString &method);
// Nothing when the method names no account or the account fits it (paymentAccountsFor); else the refusal
// naming the field.
std::optional<QString> validateFinancialAccountForPayment(
    const StoreFace &store, CashType type, const std::optional<QString> &accountId, const QString &paymentMethod,
    const QString &fieldLabel = QStringLiteral("Banka / kart hesabı"));

// An absent account id is the cash box; a transfer with it on one side books an internal cash entry.
struct FinancialTransferForm {
    double amount = 0.0;
    LocalDateTime date{};
    QString description{};
    std::optional<QString> fromAccountId{};
    std::optional<QString> toAccountId{};
};

std::optional<QString> addFinancialTransfer(AppStore &store, const FinancialTransferForm &form);
// Needs cashManage while somebody is signed in. Rebuilds the cash-box entry whole (keeping its id).
std::optional<QString> updateFinancialTransfer(AppStore &store, FinancialTransfer &transfer,
                                               const FinancialTransferForm &form);
// Removes the transfer and its cash-box entry; one already gone removes nothing.
void deleteFinancialTransfer(AppStore &store, const FinancialTransfer &transfer);
