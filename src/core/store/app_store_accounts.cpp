/*
 * Keeps the bank and card accounts and the transfers between them or with the cash box. Adding and
 * editing check the form first and return the refusal to show the user, or nothing on success;
 * only then are the store's lists changed and the change announced. A transfer with one empty side
 * goes to or from the cash box and owns a cash entry, linked by cashEntryId, which is created,
 * replaced and erased together with it. Balances are worked out from the lists on request.
 */
#include "core/store/app_store_accounts.h"

#include <algorithm>

#include "core/platform/app_error.h"
#include "core/records/business.h"
#include "core/records/edit_merge.h"
#include "core/records/finance.h"
#include "core/rules/cash_rules.h"
#include "core/rules/number_input.h"
#include "core/rules/text_folding.h"
#include "core/rules/ticket_rules.h"
#include "core/store/app_store.h"

namespace {

// Returns the first reason found, or nothing when the form may be written. Names are compared
// trimmed and folded, and only with active accounts, so the name of a deactivated account can be
// used again.
std::optional<QString> accountFormRefusal(const StoreFace &store, const FinancialAccountForm &form,
                                          const FinancialAccount *editing) {
    const QString name = form.name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Hesap adı zorunludur.");
    if (auto refusal = amountRefusal({form.creditLimit, form.openingBalance})) return refusal;
    if (form.creditLimit < 0) return QStringLiteral("Limit negatif olamaz.");
    const QString key = simpleLower(name);
    for (const auto &account : store.financialAccounts) {
        // `editing` is recognised by its address, so it must be the listed object itself: an
        // active account passed as a copy would clash with its own unchanged name.
        if (!account->isActive || account.get() == editing) continue;
        if (simpleLower(account->name.trimmed()) == key)
            return editing ? QStringLiteral("Bu hesap adı başka bir hesapta kullanılıyor.")
                           : QStringLiteral("Bu hesap adı zaten kullanılıyor.");
    }
    return std::nullopt;
}

// Writes only what the form holds. The id, the business, the active flag and the timestamps are
// left to the callers, which is why adding and editing can share it.
void writeAccount(FinancialAccount &account, const FinancialAccountForm &form) {
    account.name = form.name.trimmed();
    account.type = form.type;
    account.bankName = form.bankName.trimmed();
    account.iban = form.iban.trimmed();
    account.lastFour = form.lastFour.trimmed();
    account.openingBalance = form.openingBalance;
    account.creditLimit = form.creditLimit;
    account.notes = form.notes.trimmed();
}

std::optional<QString> signedInUserId(const StoreFace &store) {
    if (!store.isAuthenticated()) return std::nullopt;
    return store.currentUserId;
}

// Has to pass before cashBoxEntry() runs: that function dereferences toAccountId when
// fromAccountId is empty, and it looks the account up with a call that throws on an unknown id.
std::optional<QString> transferRefusal(const StoreFace &store, const FinancialTransferForm &form) {
    if (!isPositiveNumber(form.amount)) return QStringLiteral("Transfer tutarı sıfırdan büyük olmalıdır.");
    if (auto refusal = amountRefusal(form.amount)) return refusal;
    // An empty side stands for the cash box, so with both empty the money would go from the cash
    // box to itself.
    if (!form.fromAccountId && !form.toAccountId)
        return QStringLiteral("Transfer için en az bir banka/kart hesabı seçin.");
    if (form.fromAccountId && form.fromAccountId == form.toAccountId)
        return QStringLiteral("Kaynak ve hedef hesap aynı olamaz.");
    // The lookup ignores isActive, so a transfer may still name a deactivated account; a blank id
    // counts as not found.
    if (form.fromAccountId && !financialAccountOrNull(store, form.fromAccountId))
        return QStringLiteral("Kaynak hesap bulunamadı.");
    if (form.toAccountId && !financialAccountOrNull(store, form.toAccountId))
        return QStringLiteral("Hedef hesap bulunamadı.");
    return std::nullopt;
}

// The cash-box side of a transfer with the cash box; null for one between two accounts.
std::shared_ptr<CashEntry> cashBoxEntry(const StoreFace &store, const FinancialTransferForm &form, const QString &id) {
    if (form.fromAccountId && form.toAccountId) return nullptr;
    const QString description = form.description.trimmed();
    auto entry = std::make_shared<CashEntry>();
    entry->id = id;
    entry->businessId = AppStore::kBusinessId;
    entry->amount = form.amount;
    entry->date = form.date;
    entry->paymentMethod = QStringLiteral("Hesap transferi");
    entry->isInternalTransfer = true;
    // The entry is written from the cash box's point of view and its type carries the direction,
    // the amount staying positive. A transfer of 500 from an account with no target becomes an
    // income of 500 here; the reverse becomes an expense of 500.
    if (form.fromAccountId) {  // into the cash box
        entry->type = CashType::income;
        entry->category = CashCategory::otherIncome;
        // The account's name is copied into the text, so renaming the account later leaves this
        // description as it was until the transfer is edited again with a blank description.
        entry->description = description.isEmpty() ? financialAccountById(store, *form.fromAccountId)->name +
                                                         QStringLiteral(" → Kasa transferi")
                                                   : description;
    } else {
        entry->type = CashType::expense;
        entry->category = CashCategory::otherExpense;
        entry->description = description.isEmpty()
                                 ? QStringLiteral("Kasa → ") + financialAccountById(store, *form.toAccountId)->name +
                                       QStringLiteral(" transferi")
                                 : description;
    }
    // Derived from the category, so it has to come after both branches have set it.
    entry->categoryId = cashCategoryIdForLegacy(entry->category);
    return entry;
}

// Sends the transfer and its cash entries as one announcement when the batch ends, so views do not
// redraw between the two. The ids may belong to entries already erased; naming them is how the
// removal is made known.
void announceTransfer(AppStore &store, const QString &transferId, const QStringList &entryIds) {
    AppStore::ChangeBatch batch(store);
    store.notifyListeners(StoreChange::record(Collection::financialTransfers, transferId));
    for (const QString &id : entryIds) store.notifyListeners(StoreChange::record(Collection::cashEntries, id));
}

}  // namespace

// Null for a missing, blank or unknown id. Trimming serves only the blank test: the comparison
// takes the id as given, so one with spaces around it does not match. Inactive accounts are found
// too.
std::shared_ptr<FinancialAccount> financialAccountOrNull(const StoreFace &store, const std::optional<QString> &id) {
    if (!id || id->trimmed().isEmpty()) return nullptr;
    for (const auto &account : store.financialAccounts)
        if (account->id == *id) return account;
    return nullptr;
}

// For callers that count on the account existing: an unknown id throws instead of returning null.
std::shared_ptr<FinancialAccount> financialAccountById(const StoreFace &store, const QString &id) {
    for (const auto &account : store.financialAccounts)
        if (account->id == id) return account;
    throw AppError(QStringLiteral("Hesap bulunamadı."));
}

// Computed anew on each call from the opening balance, the cash entries and the transfers, so a
// change to those lists shows at the next call. Throws when the account is not listed.
double financialAccountBalance(const StoreFace &store, const QString &accountId) {
    const auto account = financialAccountById(store, accountId);
    return financialAccountBalanceOf(accountId, account->openingBalance, store.cashEntries, store.financialTransfers);
}

double financialAccountAvailable(const StoreFace &store, const QString &accountId) {
    const auto account = financialAccountById(store, accountId);
    return financialAccountAvailableOf(account->type, financialAccountBalance(store, accountId), account->creditLimit);
}

std::optional<QString> addFinancialAccount(AppStore &store, const FinancialAccountForm &form) {
    // Checked before nextId(), so a refused form neither draws an id nor touches the list.
    if (auto refusal = accountFormRefusal(store, form, nullptr)) return refusal;
    auto account = std::make_shared<FinancialAccount>();
    account->id = store.nextId("financial-account");
    account->businessId = AppStore::kBusinessId;
    writeAccount(*account, form);
    account->isActive = true;
    account->createdAt = account->updatedAt = LocalDateTime::now();
    store.financialAccounts.push_back(account);
    store.notifyListeners(StoreChange::record(Collection::financialAccounts, account->id));
    return std::nullopt;
}

std::optional<QString> updateFinancialAccount(AppStore &store, FinancialAccount &account,
                                              const FinancialAccountForm &form, OpenedRecord<FinancialAccount> *edit) {
    if (!AppStore::isListed(store.financialAccounts, account)) return AppStore::kRecordNoLongerListed;
    if (auto refusal = accountFormRefusal(store, form, &account)) return refusal;
    // Handed to putEdit() as a function because that call may refuse the edit; the change is
    // announced only once it has accepted. The form is captured by reference, so the lambda must
    // not outlive this call.
    const auto write = [&form](FinancialAccount &written) {
        writeAccount(written, form);
        written.updatedAt = LocalDateTime::now();
    };
    if (auto refusal = putEdit(account, edit, write)) return refusal;
    store.notifyListeners(StoreChange::record(Collection::financialAccounts, account.id));
    return std::nullopt;
}

// Deactivating keeps the record: the account leaves activeFinancialAccounts() and with it the
// choice for payments, while lookups by id, balances and existing transfers still find it.
std::optional<QString> toggleFinancialAccountActive(AppStore &store, FinancialAccount &account) {
    if (!AppStore::isListed(store.financialAccounts, account)) return AppStore::kRecordNoLongerListed;
    account.isActive = !account.isActive;
    account.updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::financialAccounts, account.id));
    return std::nullopt;
}

std::vector<std::shared_ptr<FinancialAccount>> activeFinancialAccounts(const StoreFace &store) {
    std::vector<std::shared_ptr<FinancialAccount>> active;
    for (const auto &account : store.financialAccounts)
        if (account->isActive) active.push_back(account);
    // Compares UTF-16 code units, so the order is the same under any system language but is not
    // alphabetical for Turkish: "Z" (90) comes before "a" (97), and "Ç" (199) after "z" (122).
    auto codeOrderLess = [](const QString &a, const QString &b) {
        return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
    };
    // Ordered by bank, then by name; accounts without a bank name come first. Being stable, the
    // sort leaves accounts equal in both in the store's order.
    std::stable_sort(active.begin(), active.end(), [&](const auto &a, const auto &b) {
        if (a->bankName != b->bankName) return codeOrderLess(a->bankName, b->bankName);
        return codeOrderLess(a->name, b->name);
    });
    return active;
}

std::vector<std::shared_ptr<FinancialAccount>> paymentAccountsFor(const StoreFace &store, CashType type,
                                                                  const QString &method) {
    std::vector<std::shared_ptr<FinancialAccount>> accounts;
    // The pointers are moved out of the temporary list that activeFinancialAccounts() returned;
    // the store's own list keeps its pointers.
    for (auto &account : activeFinancialAccounts(store))
        if (paymentAccountFits(type, method, account->type)) accounts.push_back(std::move(account));
    return accounts;
}

std::optional<QString> validateFinancialAccountForPayment(const StoreFace &store, CashType type,
                                                          const std::optional<QString> &accountId,
                                                          const QString &paymentMethod, const QString &fieldLabel) {
    // Comes first, so that an account id left over from another payment method is not refused when
    // the method uses no account.
    if (!paymentMethodUsesFinancialAccount(paymentMethod)) return std::nullopt;
    const auto accounts = paymentAccountsFor(store, type, paymentMethod);
    if (accounts.empty())
        return fieldLabel + QStringLiteral(
                                " için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden uygun hesap "
                                "ekleyin.");
    if (!accountId || accountId->trimmed().isEmpty()) return fieldLabel + QStringLiteral(" seçin.");
    // Tested against the same filtered list the choice is offered from, so an account deactivated
    // after it was picked is refused here, as is one whose type does not fit the method.
    const bool fits =
        std::any_of(accounts.begin(), accounts.end(), [&accountId](const auto &a) { return a->id == *accountId; });
    if (!fits) return QStringLiteral("Seçilen ") + fieldLabel + QStringLiteral(" ödeme yöntemiyle uyumlu değil.");
    return std::nullopt;
}

std::optional<QString> addFinancialTransfer(AppStore &store, const FinancialTransferForm &form) {
    if (auto refusal = transferRefusal(store, form)) return refusal;
    auto transfer = std::make_shared<FinancialTransfer>();
    transfer->id = store.nextId("financial-transfer");
    QStringList entryIds;
    // One empty side means the cash box takes part, so the entry is made and linked here; a
    // transfer between two accounts draws no cash id and leaves cashEntryId unset.
    if (!form.fromAccountId || !form.toAccountId) {
        auto entry = cashBoxEntry(store, form, store.nextId("cash"));
        transfer->cashEntryId = entry->id;
        entryIds << entry->id;
        store.cashEntries.push_back(std::move(entry));
    }
    transfer->businessId = AppStore::kBusinessId;
    transfer->amount = form.amount;
    transfer->date = form.date;
    transfer->fromAccountId = form.fromAccountId;
    transfer->toAccountId = form.toAccountId;
    transfer->description = form.description.trimmed();
    transfer->createdByUserId = signedInUserId(store);
    store.financialTransfers.push_back(transfer);
    announceTransfer(store, transfer->id, entryIds);
    return std::nullopt;
}

std::optional<QString> updateFinancialTransfer(AppStore &store, FinancialTransfer &transfer,
                                               const FinancialTransferForm &form) {
    if (store.isAuthenticated() && !store.hasPermission(UserPermission::cashManage))
        return QStringLiteral("Banka hareketlerini düzenleme yetkiniz bulunmuyor.");
    if (auto refusal = transferRefusal(store, form)) return refusal;
    // Found again by its id: the held record may be a copy.
    const auto listed = std::find_if(store.financialTransfers.begin(), store.financialTransfers.end(),
                                     [&transfer](const auto &t) { return t->id == transfer.id; });
    if (listed == store.financialTransfers.end()) return QStringLiteral("Transfer kaydı bulunamadı.");
    FinancialTransfer &target = **listed;

    // Copied because target.cashEntryId is overwritten below, while the old id is still needed to
    // erase and announce the former entry.
    const std::optional<QString> previousEntryId = target.cashEntryId;
    std::shared_ptr<CashEntry> entry;
    // The entry is built anew but keeps its former id. If the transfer had entry c1 and still
    // involves the cash box, the new entry is c1 again; if it now runs between two accounts, c1 is
    // only erased; if it had none before, a new id is drawn.
    if (!form.fromAccountId || !form.toAccountId)
        entry = cashBoxEntry(store, form, previousEntryId ? *previousEntryId : store.nextId("cash"));
    QStringList entryIds;
    if (previousEntryId) {
        // The old entry must go before the new one is added, since both may carry the same id.
        std::erase_if(store.cashEntries, [&previousEntryId](const auto &e) { return e->id == *previousEntryId; });
        entryIds << *previousEntryId;
    }
    if (entry) {
        if (!entryIds.contains(entry->id)) entryIds << entry->id;
        // The replacement is a new object at the end of the list: a pointer held to the former
        // entry no longer points at a listed record.
        store.cashEntries.push_back(entry);
    }
    // Changed in place, so a page holding the record keeps a live one.
    target.amount = form.amount;
    target.date = form.date;
    target.fromAccountId = form.fromAccountId;
    target.toAccountId = form.toAccountId;
    target.description = form.description.trimmed();
    // Cleared when the cash box no longer takes part, so the transfer does not keep pointing at
    // the entry erased above.
    target.cashEntryId = entry ? std::optional(entry->id) : std::nullopt;
    announceTransfer(store, target.id, entryIds);
    return std::nullopt;
}

void deleteFinancialTransfer(AppStore &store, const FinancialTransfer &transfer) {
    const QString id = transfer.id;  // the record may go with the erase
    QStringList entryIds;
    // The linked cash entry goes with the transfer, otherwise the cash box would keep money from a
    // transfer that no longer exists. The id is copied because the transfer may be destroyed
    // before the announcement uses it.
    if (const std::optional<QString> entryId = transfer.cashEntryId) {
        std::erase_if(store.cashEntries, [&entryId](const auto &e) { return e->id == *entryId; });
        entryIds << *entryId;
    }
    std::erase_if(store.financialTransfers, [&id](const auto &t) { return t->id == id; });
    announceTransfer(store, id, entryIds);
}
