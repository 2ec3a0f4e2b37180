/*
 * Exercises bank and card accounts held in an AppStore: how a balance is summed, which forms and
 * payment choices are refused, and how a transfer between accounts or with the cash box is booked,
 * edited and deleted. The fixture's helpers fill the store, the tests call the store operations on
 * it, and an operation answers with std::nullopt when it succeeds or with the Turkish text shown
 * to the user when it refuses. A transfer with the cash box also writes a cash entry, and the two
 * records are tied by the entry's id, so the tests look at both collections after a change. Steps
 * within a test build on one another, because they share one store.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/cash_rules.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "support/test_environment.h"

namespace {

// Ordered comparisons with NaN are false, so a check such as "limit < 0" lets it through; the
// operations need a test of their own for it, which the cases using this constant hold in place.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so accounts and entries never leak from one test
// into another. The environment is declared before the store and therefore exists before it and
// outlives it.
class Accounts : public ::testing::Test {
protected:
    TestEnvironment env;
    AppStore store;

    // Goes through the real operation, so the name has to pass its checks, including the one
    // against active accounts. It relies on a new account being appended; EXPECT does not stop the
    // helper, so after a refusal back() would not be the account asked for.
    std::shared_ptr<FinancialAccount> add(const char *name,
                                          FinancialAccountType type = FinancialAccountType::bankAccount,
                                          double opening = 0, double limit = 0) {
        FinancialAccountForm form;
        form.name = QString::fromUtf8(name);
        form.type = type;
        form.openingBalance = opening;
        form.creditLimit = limit;
        EXPECT_EQ(addFinancialAccount(store, form), std::nullopt) << name;
        return store.financialAccounts.back();
    }

    // Puts the entry straight into the store without the checks of a cash operation, which lets a
    // test combine any branch, account and transfer flag. The id is not set here, so such an entry
    // should not be looked up by id.
    std::shared_ptr<CashEntry> entry(CashType type, double amount, const QString &accountId, bool transfer = false,
                                     const char *branch = "branch-main") {
        auto e = std::make_shared<CashEntry>();
        e->type = type;
        e->amount = amount;
        e->financialAccountId = accountId;
        e->isInternalTransfer = transfer;
        e->branchId = QString::fromUtf8(branch);
        store.cashEntries.push_back(e);
        return e;
    }

    // An absent account id stands for the cash box on that side. The date is fixed so that a test
    // can compare it with the date of the cash entry booked from the form.
    FinancialTransferForm transfer(double amount, std::optional<QString> from, std::optional<QString> to,
                                   const char *description = "") const {
        return {.amount = amount,
                .date = LocalDateTime(2026, 3, 6, 14),
                .description = QString::fromUtf8(description),
                .fromAccountId = std::move(from),
                .toAccountId = std::move(to)};
    }
};

}  // namespace

// The sum for the first account is 1000 opening + 200 income - 50 expense of the other branch -
// 100 sent + 40 received = 1090. The 300 marked as an internal transfer is left out, as the
// transfer record itself carries such money, and the 999 belongs to the other account.
TEST_F(Accounts, BalanceCountsEntriesOfEveryBranchAndTransfersButNotTransferEntries) {
    const auto a = add("Vadesiz", FinancialAccountType::bankAccount, 1000);
    const auto b = add("Diğer");
    entry(CashType::income, 200, a->id);
    entry(CashType::expense, 50, a->id, false, "branch-2");
    entry(CashType::income, 300, a->id, true);
    entry(CashType::income, 999, b->id);
    ASSERT_EQ(addFinancialTransfer(store, transfer(100, a->id, b->id)), std::nullopt);
    ASSERT_EQ(addFinancialTransfer(store, transfer(40, b->id, a->id)), std::nullopt);
    EXPECT_DOUBLE_EQ(financialAccountBalance(store, a->id), 1090);
    EXPECT_DOUBLE_EQ(financialAccountAvailable(store, a->id), 1090);

    // Available money adds the limit for a credit card, -1200 + 5000 = 3800, and for an overdraft,
    // -300 + 500 = 200. Bank and debit card accounts ignore a limit even when one is given, so 300
    // with a limit of 500 stays 300.
    const auto card = add("Kart", FinancialAccountType::creditCard, -1200, 5000);
    EXPECT_DOUBLE_EQ(financialAccountBalance(store, card->id), -1200);
    EXPECT_DOUBLE_EQ(financialAccountAvailable(store, card->id), 3800);
    EXPECT_DOUBLE_EQ(financialAccountAvailableOf(FinancialAccountType::bankAccount, 300, 500), 300);
    EXPECT_DOUBLE_EQ(financialAccountAvailableOf(FinancialAccountType::debitCard, 300, 500), 300);
    EXPECT_DOUBLE_EQ(financialAccountAvailableOf(FinancialAccountType::overdraft, -300, 500), 200);
}

TEST_F(Accounts, AddingAndEditingCheckNameLimitAndNumbers) {
    const auto active = add("Ziraat Vadesiz");
    const auto inactive = add("Eski Hesap");
    // Deactivated before the table runs, because one of its cases takes this account's name again
    // and is accepted only while the holder is inactive.
    ASSERT_EQ(toggleFinancialAccountActive(store, *inactive), std::nullopt);
    EXPECT_FALSE(inactive->isActive);

    // The bank name carries spaces on purpose: the stored one is later expected without them.
    auto form = [](const char *name, double limit = 0, double opening = 0) {
        FinancialAccountForm f;
        f.name = QString::fromUtf8(name);
        f.creditLimit = limit;
        f.openingBalance = opening;
        f.bankName = QStringLiteral(" Ziraat ");
        return f;
    };
    struct Case {
        const char *what;
        FinancialAccountForm form;
        std::optional<QString> expected;
    };
    // The order matters, since accepted cases stay in the store. The negative limit comes with a
    // name that is taken as well, so getting the limit text shows which check runs first. The
    // taken name differs in case and outer spaces, which the comparison must ignore. The last case
    // has to be an accepted one, as the checks after the loop read the account added last.
    const Case adds[] = {
        {"blank name", form("   "), QStringLiteral("Hesap adı zorunludur.")},
        {"negative limit before the name test", form("ziraat vadesiz", -1), QStringLiteral("Limit negatif olamaz.")},
        {"limit not a number", form("Yeni", kNaN), kInvalidNumberText},
        {"opening balance not a number", form("Yeni", 0, kNaN), kInvalidNumberText},
        {"name of an active account", form("  ZIRAAT Vadesiz "), QStringLiteral("Bu hesap adı zaten kullanılıyor.")},
        {"name of an inactive account", form("Eski Hesap"), std::nullopt},
        {"zero limit", form("Kart", 0), std::nullopt},
    };
    for (const Case &c : adds) EXPECT_EQ(addFinancialAccount(store, c.form), c.expected) << c.what;
    const auto added = store.financialAccounts.back();
    EXPECT_EQ(added->bankName, QStringLiteral("Ziraat"));
    EXPECT_TRUE(added->id.startsWith(QStringLiteral("financial-account-")));
    // Exact equality holds only if the clock gives the same value here as it did during the add.
    EXPECT_EQ(added->createdAt, LocalDateTime::now());

    // The name check has to leave out the account being edited, or saving it without renaming
    // would be refused.
    EXPECT_EQ(updateFinancialAccount(store, *active, form("Ziraat Vadesiz", 0, 250)), std::nullopt);  // its own name
    EXPECT_EQ(active->openingBalance, 250.0);
    // "Kart" was added by the last case of the table; the lower-case spelling still counts as the
    // same name, and an edit has its own wording for the clash.
    EXPECT_EQ(updateFinancialAccount(store, *active, form("kart")),
              QStringLiteral("Bu hesap adı başka bir hesapta kullanılıyor."));
    // The table has added a second, active "Eski Hesap" by now, so this leaves two active accounts
    // with one name.
    EXPECT_EQ(toggleFinancialAccountActive(store, *inactive), std::nullopt);  // no name test when reactivated
    EXPECT_TRUE(inactive->isActive);

    struct Lookup {
        std::optional<QString> id;
        std::shared_ptr<FinancialAccount> expected;
    };
    // Switched off once more so that the lookup below proves it finds inactive accounts too, which
    // older records may still point to.
    ASSERT_EQ(toggleFinancialAccountActive(store, *inactive), std::nullopt);
    const Lookup lookups[] = {
        {std::nullopt, nullptr},
        {QStringLiteral("  "), nullptr},
        {QStringLiteral("financial-account-none"), nullptr},
        {inactive->id, inactive},
    };
    // An absent, blank or unknown id gives a null pointer instead of an error, so callers have to
    // test the result.
    for (const Lookup &l : lookups) EXPECT_EQ(financialAccountOrNull(store, l.id), l.expected);
}

TEST_F(Accounts, APaymentMethodThatNamesAnAccountNeedsAFittingActiveOne) {
    const QString label = QStringLiteral("Tahsilat hesabı");
    const QString missing = QStringLiteral(
        "Tahsilat hesabı için uygun aktif banka/kart hesabı bulunamadı. Önce Bankalar bölümünden uygun hesap ekleyin.");
    // Has to run while the store holds no account: with none that fits, the answer tells the user
    // to create one rather than to select one.
    EXPECT_EQ(
        validateFinancialAccountForPayment(store, CashType::income, std::nullopt, QStringLiteral("Kredi kartı"), label),
        missing);
    const auto bank = add("Vadesiz");
    const auto card = add("Kart", FinancialAccountType::creditCard);
    struct Case {
        CashType type;
        const char *method;
        std::optional<QString> account;
        std::optional<QString> expected;
    };
    // Cash needs no account, and "Diğer" passes with an id that matches nothing, so the id is not
    // looked up for it. For a bank transfer a blank id counts as no selection, while a credit card
    // account is a selection that does not fit. Paying by credit card turns this round: the card
    // account fits and the bank account does not.
    const Case cases[] = {
        {CashType::income, "Nakit", std::nullopt, std::nullopt},
        {CashType::income, "Diğer", QStringLiteral("whatever"), std::nullopt},
        {CashType::income, "Havale / EFT", bank->id, std::nullopt},
        {CashType::income, "Havale / EFT", QStringLiteral(" "), QStringLiteral("Tahsilat hesabı seçin.")},
        {CashType::income, "Havale / EFT", card->id,
         QStringLiteral("Seçilen Tahsilat hesabı ödeme yöntemiyle uyumlu değil.")},
        {CashType::expense, "Kredi kartı", card->id, std::nullopt},
        {CashType::expense, "Kredi kartı", bank->id,
         QStringLiteral("Seçilen Tahsilat hesabı ödeme yöntemiyle uyumlu değil.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(validateFinancialAccountForPayment(store, c.type, c.account, QString::fromUtf8(c.method), label),
                  c.expected)
            << c.method;
    // Without a label argument the message falls back to a general one. Accounts exist by now, so
    // the text asks for a selection instead of a new account.
    EXPECT_EQ(validateFinancialAccountForPayment(store, CashType::income, std::nullopt, QStringLiteral("Banka kartı")),
              QStringLiteral("Banka / kart hesabı seçin."));
}

TEST_F(Accounts, TransfersWithTheCashBoxBookAnInternalEntry) {
    const auto a = add("Vadesiz");
    const auto b = add("Birikim");
    // Between two accounts no cash changes hands, so the transfer record alone moves both
    // balances. The source starts at 0 and goes to -100: a transfer is not refused for lack of
    // funds.
    ASSERT_EQ(addFinancialTransfer(store, transfer(100, a->id, b->id)), std::nullopt);
    EXPECT_FALSE(store.financialTransfers.back()->cashEntryId);
    EXPECT_TRUE(store.cashEntries.empty());
    EXPECT_DOUBLE_EQ(financialAccountBalance(store, a->id), -100);
    EXPECT_DOUBLE_EQ(financialAccountBalance(store, b->id), 100);

    store.currentBranchId = QStringLiteral("branch-2");  // the entry stays in the main branch
    ASSERT_EQ(addFinancialTransfer(store, transfer(50, a->id, std::nullopt)), std::nullopt);
    const auto &toCash = *store.financialTransfers.back();
    ASSERT_EQ(store.cashEntries.size(), 1u);
    const CashEntry &income = *store.cashEntries.back();
    // The transfer keeps the id of its cash entry; editing and deleting find the entry through it.
    EXPECT_EQ(toCash.cashEntryId, income.id);
    EXPECT_FALSE(toCash.toAccountId);
    EXPECT_FALSE(toCash.createdByUserId);  // nobody signed in
    EXPECT_TRUE(income.id.startsWith(QStringLiteral("cash-")));
    // Seen from the cash box, money leaving the account comes in, hence income; the opposite
    // direction further down books an expense.
    EXPECT_EQ(income.type, CashType::income);
    EXPECT_EQ(income.categoryId, QStringLiteral("income_other"));
    EXPECT_EQ(income.description, QStringLiteral("Vadesiz → Kasa transferi"));
    EXPECT_EQ(income.paymentMethod, QStringLiteral("Hesap transferi"));
    EXPECT_EQ(income.branchId, QStringLiteral("branch-main"));
    // The entry names no account and is flagged as internal, so the 50 reaches the account's
    // balance once, through the transfer.
    EXPECT_FALSE(income.financialAccountId);
    EXPECT_TRUE(income.isInternalTransfer);
    EXPECT_EQ(income.date, LocalDateTime(2026, 3, 6, 14));

    // A description given by the user replaces the generated one, is trimmed, and goes to both
    // records.
    ASSERT_EQ(addFinancialTransfer(store, transfer(30, std::nullopt, a->id, "  Bankaya yatan ")), std::nullopt);
    EXPECT_EQ(store.financialTransfers.back()->description, QStringLiteral("Bankaya yatan"));
    EXPECT_EQ(store.cashEntries.back()->description, QStringLiteral("Bankaya yatan"));
    EXPECT_EQ(store.cashEntries.back()->type, CashType::expense);
    EXPECT_EQ(store.cashEntries.back()->category, CashCategory::otherExpense);

    ASSERT_EQ(toggleFinancialAccountActive(store, *b), std::nullopt);
    EXPECT_EQ(addFinancialTransfer(store, transfer(10, a->id, b->id)), std::nullopt);  // a deactivated account
}

TEST_F(Accounts, TransferRefusalsComeInOrder) {
    const auto a = add("Vadesiz");
    const QString amountText = QStringLiteral("Transfer tutarı sıfırdan büyük olmalıdır.");
    struct Case {
        const char *what;
        FinancialTransferForm form;
        QString expected;
    };
    // The first case breaks two rules and must report the amount, so that check comes before the
    // one for accounts. Infinity is greater than zero and needs a finiteness check. A blank source
    // id is an unknown account, not the cash box: only an absent id means that.
    const Case cases[] = {
        {"zero from the cash box to the cash box", transfer(0, std::nullopt, std::nullopt), amountText},
        {"negative", transfer(-5, a->id, std::nullopt), amountText},
        {"not a number", transfer(kNaN, a->id, std::nullopt), amountText},
        {"infinite", transfer(std::numeric_limits<double>::infinity(), a->id, std::nullopt), amountText},
        {"cash box on both sides", transfer(5, std::nullopt, std::nullopt),
         QStringLiteral("Transfer için en az bir banka/kart hesabı seçin.")},
        {"same account", transfer(5, a->id, a->id), QStringLiteral("Kaynak ve hedef hesap aynı olamaz.")},
        {"unknown source", transfer(5, QStringLiteral(" "), a->id), QStringLiteral("Kaynak hesap bulunamadı.")},
        {"unknown target", transfer(5, a->id, QStringLiteral("financial-account-x")),
         QStringLiteral("Hedef hesap bulunamadı.")},
    };
    for (const Case &c : cases) EXPECT_EQ(addFinancialTransfer(store, c.form), c.expected) << c.what;
    // A refusal must come before anything is written, or a transfer could be left without its
    // entry or the other way round.
    EXPECT_TRUE(store.financialTransfers.empty());
    EXPECT_TRUE(store.cashEntries.empty());
}

TEST_F(Accounts, EditingRebuildsTheCashBoxEntryWhole) {
    const auto a = add("Vadesiz");
    const auto b = add("Birikim");
    // An unrelated entry, placed after the transfer's own, makes a move to the end visible and
    // must survive each edit and delete.
    auto other = std::make_shared<CashEntry>();
    ASSERT_EQ(addFinancialTransfer(store, transfer(50, a->id, std::nullopt)), std::nullopt);
    store.cashEntries.push_back(other);
    const auto moved = store.financialTransfers.back();
    // Copied by value, since the edits below rewrite or clear the field.
    const QString entryId = *moved->cashEntryId;

    // Turns the direction round and changes the amount: 50 into the cash box becomes 60 out of it.
    // Type, category, description and amount all follow, while the entry keeps its id and the
    // count stays at two.
    ASSERT_EQ(updateFinancialTransfer(store, *moved, transfer(60, std::nullopt, a->id)), std::nullopt);
    EXPECT_EQ(moved->cashEntryId, entryId);
    ASSERT_EQ(store.cashEntries.size(), 2u);
    EXPECT_EQ(store.cashEntries.back()->id, entryId);  // moved to the end
    EXPECT_EQ(store.cashEntries.back()->type, CashType::expense);
    EXPECT_EQ(store.cashEntries.back()->categoryId, QStringLiteral("expense_other"));
    EXPECT_EQ(store.cashEntries.back()->description, QStringLiteral("Kasa → Vadesiz transferi"));
    EXPECT_EQ(store.cashEntries.back()->amount, 60.0);

    // With accounts on both sides the cash box is no longer involved, so the entry goes and the
    // link is cleared; only the unrelated entry is left.
    ASSERT_EQ(updateFinancialTransfer(store, *moved, transfer(60, a->id, b->id)), std::nullopt);
    EXPECT_FALSE(moved->cashEntryId);
    EXPECT_EQ(store.cashEntries.size(), 1u);
    ASSERT_EQ(updateFinancialTransfer(store, *moved, transfer(60, std::nullopt, b->id)), std::nullopt);
    ASSERT_TRUE(moved->cashEntryId);
    EXPECT_NE(*moved->cashEntryId, entryId);  // a fresh id
    EXPECT_EQ(store.cashEntries.back()->id, *moved->cashEntryId);

    accesstest::addUser(store, QStringLiteral("user-staff"), roles::staff, {UserPermission::cashView});
    accesstest::signIn(store, QStringLiteral("user-staff"));
    // The form is invalid as well, so receiving the permission text shows that rights are checked
    // before the form.
    EXPECT_EQ(updateFinancialTransfer(store, *moved, transfer(0, std::nullopt, std::nullopt)),
              QStringLiteral("Banka hareketlerini düzenleme yetkiniz bulunmuyor."));
    accesstest::addUser(store, QStringLiteral("user-owner"), roles::owner, UserPermissionSet::all());
    accesstest::signIn(store, QStringLiteral("user-owner"));
    // The form used with this copy is valid and the owner may edit, which leaves the unknown id as
    // the reason for the refusal.
    FinancialTransfer gone = *moved;
    gone.id = QStringLiteral("financial-transfer-gone");
    EXPECT_EQ(updateFinancialTransfer(store, gone, transfer(5, a->id, b->id)),
              QStringLiteral("Transfer kaydı bulunamadı."));

    // Deleting takes its entry along; one whose entry is already gone removes the transfer alone.
    store.cashEntries.pop_back();
    // The local shared pointer keeps the record alive after the store drops it. The unrelated
    // entry must not be removed in place of the one already gone.
    deleteFinancialTransfer(store, *moved);
    EXPECT_TRUE(store.financialTransfers.empty());
    EXPECT_EQ(store.cashEntries.size(), 1u);
    ASSERT_EQ(addFinancialTransfer(store, transfer(5, a->id, std::nullopt)), std::nullopt);
    EXPECT_EQ(store.financialTransfers.back()->createdByUserId, QStringLiteral("user-owner"));
    deleteFinancialTransfer(store, *store.financialTransfers.back());
    // Back to one: the add raised the count to two, and the delete took only the transfer's own
    // entry.
    EXPECT_EQ(store.cashEntries.size(), 1u);
}
