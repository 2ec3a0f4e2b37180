/*
 * Exercises the banking page and the dialogs opened over it through their widgets, then checks
 * both the shown text and the records left in the store. A test seeds accounts and movements
 * through the store's own functions, calls open() to bring up the page, and finds controls by
 * object name, so renaming a widget breaks the lookup. Dialog tests pass a callback that fills in
 * fields and clicks while the dialog is up; the store is checked once that callback has done its
 * work. Expected texts are Turkish, including amounts with a dot for thousands and a comma for
 * decimals.
 */
#include "modules/banking/banking_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/money_test_support.h"
#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_cash.h"
#include "kit/page_kit.h"
#include "modules/banking/account_dialog.h"
#include "modules/banking/bank_transfer_dialogs.h"
#include "modules/banking/movement_history_dialog.h"
#include "support/test_environment.h"

namespace {

using namespace pickertest;
using namespace moneytest;

// Adds account seeding and a reader for the listed names to the shared money fixture, which
// supplies the store, the page, the window and open().
struct BankingFixture : MoneyFixture<BankingPage> {
    // Books an account through the store's form, so a test starts from a record the program itself
    // would accept. A negative opening stands for debt.
    std::shared_ptr<FinancialAccount> account(const char *name, FinancialAccountType type, const char *bank = "",
                                              double opening = 0, const char *lastFour = "") {
        FinancialAccountForm form;
        form.name = QString::fromUtf8(name);
        form.type = type;
        form.bankName = QString::fromUtf8(bank);
        form.openingBalance = opening;
        form.lastFour = QString::fromUtf8(lastFour);
        // std::nullopt means the store raised no objection. EXPECT is used because gtest's ASSERT
        // macros need a function returning void.
        EXPECT_EQ(addFinancialAccount(store, form), std::nullopt);
        // The new account is read from the end of the list, which relies on the store appending it
        // there.
        return store.financialAccounts.back();
    }
    // Names come in the page's own order and cover only what it lists at the moment, so search and
    // paging both affect the result.
    QStringList shownNames() const {
        QStringList names;
        for (const auto &a : page->shownAccounts()) names << a->name;
        return names;
    }
};

}  // namespace

// With its one account switched off, the page must offer to add a first account, although the
// store isn't empty. The inactive account is still counted in its own section title.
TEST_F(BankingFixture, OnlyInactiveAccountsShowTheEmptyState) {
    auto old = account("Eski", FinancialAccountType::bankAccount, "", 500);
    toggleFinancialAccountActive(store, *old);
    open();
    EXPECT_NE(named(page, "accountsEmpty"), nullptr);
    EXPECT_NE(named(page, "addFirstAccount"), nullptr);
    // Transfers and the movement list are both off while no active account exists.
    EXPECT_FALSE(named<QPushButton>(page, "transferMoney")->isEnabled());
    EXPECT_FALSE(named<QPushButton>(page, "allMovements")->isEnabled());
    EXPECT_EQ(labelText(page, "tileAccounts"), QStringLiteral("0"));
    // The inactive account opened with 500, so a total of 0 shows that its balance is left out.
    EXPECT_EQ(labelText(page, "tileTotal"), money(0));
    EXPECT_EQ(labelText(page, "inactiveTitle"), QStringLiteral("Pasif hesaplar (1)"));
}

TEST_F(BankingFixture, TilesSearchAndPages) {
    account("Ziraat Vadesiz", FinancialAccountType::bankAccount, "Ziraat", 1000);
    account("İş Bankamatik", FinancialAccountType::debitCard, "İş Bankası", 10);
    account("Bonus", FinancialAccountType::creditCard, "Garanti", -250, "1234");
    // Half a kuruş below zero, there to probe the debt tile: it must not be counted as debt.
    account("Küçük eksi", FinancialAccountType::overdraft, "Akbank", -0.005);
    open();
    EXPECT_EQ(labelText(page, "tileAccounts"), QStringLiteral("4"));
    EXPECT_EQ(labelText(page, "tileTotal"), money(1000 + 10 - 250 - 0.005));
    // Two balances are negative, -250 and -0.005, yet just the first counts, so the tile compares
    // against a small tolerance and not plain zero.
    EXPECT_EQ(labelText(page, "tileDebt"), QStringLiteral("1"));
    shot(window, QStringLiteral("banking_1100"));
    // The pictures at different widths carry no expectations. The last width, 560, stays in force
    // for the search and paging checks below.
    window.resize(800, 800);
    settle();
    shot(window, QStringLiteral("banking_800"));
    window.resize(1400, 900);
    settle();
    shot(window, QStringLiteral("banking_1400"));
    window.resize(560, 800);
    settle();
    shot(window, QStringLiteral("banking_560"));

    // 1234 is the last four digits given to Bonus and appears in no name, so the search must look
    // beyond names.
    page->setSearchText(QStringLiteral("1234"));
    settle();
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Bonus")});
    // Neither account has "kart" in its name or bank; both are card types, so the match comes from
    // the type's wording and ignores case. The result also isn't in the order of adding, where İş
    // Bankamatik came before Bonus.
    page->setSearchText(QStringLiteral("KART"));
    settle();
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Bonus"), QStringLiteral("İş Bankamatik")}));
    page->setSearchText(QStringLiteral("yok"));
    settle();
    EXPECT_NE(named(page, "accountsNoMatch"), nullptr);
    page->setSearchText(QString());
    // Seven more accounts make 11 in all. Page 2 then holds exactly one, which fixes the page size
    // at ten.
    for (int i = 0; i < 7; ++i)
        account(QStringLiteral("Hesap %1").arg(i).toUtf8().constData(), FinancialAccountType::bankAccount);
    page->setPage(2);
    settle();
    EXPECT_EQ(page->shownPage(), 2);
    EXPECT_EQ(page->shownAccounts().size(), 1u);
    // The search starts from page 2 and leaves two matches, so the page must fall back to 1 or it
    // would show nothing.
    page->setSearchText(QStringLiteral("kart"));
    settle();
    EXPECT_EQ(page->shownPage(), 1);
}

// Without a rebuild from the test: an edit of one account remakes its card alone; a transfer changes the
// cards' balances and the tiles.
TEST_F(BankingFixture, ChangesReachTheCardsAndTilesTheyTouch) {
    auto ziraat = account("Ziraat", FinancialAccountType::bankAccount, "Ziraat", 100);
    auto is = account("İş", FinancialAccountType::bankAccount, "İş Bankası", 0);
    open();
    // Just lets pending events run, a few rounds in case one update queues another; the page has
    // to refresh by itself.
    auto wait = [] {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    };
    // Finds a card by the account id stored on it. Hidden cards are skipped because findChildren
    // returns them too, and a replaced card may still be among the children.
    auto cardOf = [this](const FinancialAccount &a) {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("accountCard")))
            if (card->isVisible() && card->property("accountId").toString() == a.id) return card;
        // The cast gives both returns the type QWidget *; a bare nullptr would stop the lambda's
        // return type from being deduced.
        return static_cast<QWidget *>(nullptr);
    };
    QWidget *ziraatCard = cardOf(*ziraat);
    QWidget *isCard = cardOf(*is);
    ASSERT_TRUE(ziraatCard && isCard);

    // The record is changed directly, behind the store's back, so the test has to announce it.
    // Naming the one id is what lets the page leave the other cards alone.
    is->name = QStringLiteral("İş Vadesiz");
    store.notifyViews(StoreChange::record(Collection::financialAccounts, is->id));
    wait();
    // Comparing pointers tells a kept card from one rebuilt with the same content.
    EXPECT_EQ(cardOf(*ziraat), ziraatCard);
    ASSERT_NE(cardOf(*is), isCard);
    EXPECT_EQ(labelText(cardOf(*is), "accountName"), QStringLiteral("İş Vadesiz"));

    ASSERT_EQ(
        addFinancialTransfer(
            store, {.amount = 300, .date = LocalDateTime::now(), .fromAccountId = ziraat->id, .toAccountId = is->id}),
        std::nullopt);
    wait();
    // 100 - 300 gives -200 and 0 + 300 gives 300. The overdrawn account then makes the debt tile
    // 1. No notification is sent here by the test, so the transfer function must do it.
    EXPECT_EQ(labelText(cardOf(*ziraat), "accountBalance"), money(-200));
    EXPECT_EQ(labelText(cardOf(*is), "accountBalance"), money(300));
    EXPECT_EQ(labelText(page, "tileDebt"), QStringLiteral("1"));
}

// A user who may view cash but not manage it can still read movements, while every control checked
// here that would change something is disabled or absent.
TEST_F(BankingFixture, WithoutCashManageTheActionsAreOff) {
    account("Ziraat", FinancialAccountType::bankAccount);
    signInAs({UserPermission::cashView});
    open();
    EXPECT_FALSE(named<QPushButton>(page, "addAccount")->isEnabled());
    EXPECT_FALSE(named<QPushButton>(page, "transferMoney")->isEnabled());
    EXPECT_TRUE(named<QPushButton>(page, "allMovements")->isEnabled());
    // Queued before the dialog is started, so it fires from the event loop once the dialog is up.
    // Rejecting the dialog lets the awaited task finish. A failed ASSERT in here leaves the
    // lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto *dialog = openDialog(QStringLiteral("accountDetailDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(named(dialog, "detailTransfer"), nullptr);
        EXPECT_EQ(named(dialog, "detailEdit"), nullptr);
        EXPECT_NE(named(dialog, "detailHistory"), nullptr);
        static_cast<QDialog *>(dialog)->reject();
    });
    runTask(page->showAccountDetailDialog(store.financialAccounts[0]));
}

TEST_F(BankingFixture, TheAccountDialogReadsLocalizedAmounts) {
    open();
    answerAfter(showFinancialAccountDialog(page, store, nullptr), [&] {
        auto *dialog = openDialog(QStringLiteral("accountDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *type = named<QComboBox>(dialog, "accountType");
        // Types are picked by their position in the combo box, so reordering them breaks these
        // label checks. Index 2 gives the card wording and index 0 the general one.
        type->setCurrentIndex(2);
        EXPECT_EQ(labelText(dialog, "accountOpeningLabel"), QStringLiteral("Açılış bakiyesi (borç varsa eksi)"));
        EXPECT_EQ(labelText(dialog, "accountLimitLabel"), QStringLiteral("Kart limiti"));
        type->setCurrentIndex(0);
        EXPECT_EQ(labelText(dialog, "accountLimitLabel"), QStringLiteral("Limit (isteğe bağlı)"));
        shot(*dialog, QStringLiteral("banking_account_dialog"));
        named<QLineEdit>(dialog, "accountName")->setText(QStringLiteral("Ziraat"));
        auto *limit = named<QLineEdit>(dialog, "accountLimit");
        // A lenient number parser could let these through: a word for infinity, a value too large
        // for a double, and digits followed by a letter. Each refusal keeps the dialog open for
        // the next try.
        for (const char *bad : {"inf", "1e400", "12a"}) {
            limit->setText(QString::fromUtf8(bad));
            named<QPushButton>(dialog, "accountSave")->click();
            EXPECT_EQ(labelText(dialog, "accountError"), QStringLiteral("Bakiye ve limit alanlarını kontrol edin."))
                << bad;
        }
        EXPECT_TRUE(store.financialAccounts.empty());
        // An empty limit is valid and is stored as 0, as checked after the dialog closes.
        limit->setText(QString());
        // The dot groups thousands and the comma starts the decimals, so this must be read as
        // 1250.5, not 1.25.
        named<QLineEdit>(dialog, "accountOpening")->setText(QStringLiteral("1.250,50"));
        named<QPushButton>(dialog, "accountSave")->click();
    });
    ASSERT_EQ(store.financialAccounts.size(), 1u);
    EXPECT_DOUBLE_EQ(store.financialAccounts[0]->openingBalance, 1250.5);
    EXPECT_DOUBLE_EQ(store.financialAccounts[0]->creditLimit, 0);

    answerAfter(showFinancialAccountDialog(page, store, nullptr), [&] {
        auto *dialog = openDialog(QStringLiteral("accountDialog"));
        ASSERT_NE(dialog, nullptr);
        // Differs from the stored "Ziraat" only in case, which must still count as the same name.
        named<QLineEdit>(dialog, "accountName")->setText(QStringLiteral("ziraat"));
        named<QPushButton>(dialog, "accountSave")->click();
        EXPECT_EQ(labelText(dialog, "accountError"), QStringLiteral("Bu hesap adı zaten kullanılıyor."));
    });
}

TEST_F(BankingFixture, TransferDialogRefusesAndBooks) {
    auto a = account("Ziraat", FinancialAccountType::bankAccount);
    open();
    answerAfter(showTransferDialog(page, store, a->id), [&] {
        auto *dialog = openDialog(QStringLiteral("transferDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *source = static_cast<TransferAccountField *>(named(dialog, "transferSource"));
        auto *target = static_cast<TransferAccountField *>(named(dialog, "transferTarget"));
        // No value means the cash box, listed at index 0; accounts start at index 1. The account
        // passed in is preselected as the target.
        EXPECT_EQ(source->value(), std::nullopt);
        EXPECT_EQ(target->value(), a->id);
        EXPECT_EQ(target->itemText(1), QStringLiteral("Ziraat · Banka hesabı"));
        shot(*dialog, QStringLiteral("banking_transfer"));
        auto *amount = named<QLineEdit>(dialog, "transferAmount");
        auto *save = named<QPushButton>(dialog, "transferSave");
        for (const char *bad : {"0", "-5", "abc", "", "inf", "1e400", "12a"}) {
            amount->setText(QString::fromUtf8(bad));
            save->click();
            EXPECT_EQ(labelText(dialog, "transferError"), QStringLiteral("Geçerli bir transfer tutarı girin.")) << bad;
        }
        // setCurrentIndex doesn't emit activated, which Qt sends for a user's choice, so the test
        // emits it to make the field take the pick.
        target->setCurrentIndex(0);
        Q_EMIT target->activated(0);
        // A valid amount is needed here, otherwise the amount error would hide the one about
        // accounts. Both ends are now the cash box, which is refused.
        amount->setText(QStringLiteral("12,5"));
        save->click();
        EXPECT_EQ(labelText(dialog, "transferError"),
                  QStringLiteral("Transfer için en az bir banka/kart hesabı seçin."));
        source->setCurrentIndex(1);
        Q_EMIT source->activated(1);
        target->setCurrentIndex(1);
        Q_EMIT target->activated(1);
        save->click();
        EXPECT_EQ(labelText(dialog, "transferError"), QStringLiteral("Kaynak ve hedef hesap aynı olamaz."));
        EXPECT_TRUE(store.financialTransfers.empty());
        // Only the source goes back to the cash box; the target is still Ziraat, which makes the
        // transfer valid.
        source->setCurrentIndex(0);
        Q_EMIT source->activated(0);
        amount->setText(QStringLiteral("1.250,50"));
        save->click();
    });
    ASSERT_EQ(store.financialTransfers.size(), 1u);
    EXPECT_DOUBLE_EQ(store.financialTransfers[0]->amount, 1250.5);
    // A transfer that touches the cash box also books a cash entry, described from source to
    // target.
    ASSERT_EQ(store.cashEntries.size(), 1u);
    EXPECT_EQ(store.cashEntries[0]->description, QStringLiteral("Kasa → Ziraat transferi"));

    // Edited: the amount is shown the Turkish way and reads back.
    store.financialTransfers[0]->amount = 2500.5;
    // Only the transfer was set to 2500.5, so its cash entry still holds 1250.5. Saving without
    // touching a field must bring the entry into line, as the last check shows.
    answerAfter(showEditTransferDialog(page, store, store.financialTransfers[0]), [&] {
        auto *dialog = openDialog(QStringLiteral("editTransferDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(named<QLineEdit>(dialog, "transferAmount")->text(), QStringLiteral("2.500,50"));
        named<QPushButton>(dialog, "transferSave")->click();
    });
    EXPECT_DOUBLE_EQ(store.financialTransfers[0]->amount, 2500.5);
    EXPECT_DOUBLE_EQ(store.cashEntries[0]->amount, 2500.5);
}

TEST_F(BankingFixture, HistoryListsPagesAndDeletes) {
    auto a = account("Ziraat", FinancialAccountType::bankAccount);
    auto b = account("Garanti", FinancialAccountType::bankAccount);
    // The days run from 1 to 6 March and then start over, so no expense falls on the 7th, the day
    // kept for the transfer.
    for (int i = 0; i < 10; ++i) {
        CashEntryForm form;
        form.type = CashType::expense;
        form.amount = 10 + i;
        form.description = QStringLiteral("Gider %1").arg(i);
        form.date = LocalDateTime(2026, 3, 1 + i % 6, 12, 0);
        form.categoryId = QStringLiteral("expense_rent");
        form.paymentMethod = QStringLiteral("Havale / EFT");
        form.financialAccountId = a->id;
        ASSERT_EQ(addCashEntry(store, form), std::nullopt);
    }
    // Given by position: amount, date, a field left empty, source and target.
    ASSERT_EQ(addFinancialTransfer(store, {30, LocalDateTime(2026, 3, 7, 8, 0), {}, a->id, b->id}), std::nullopt);
    open();
    const auto rows = movementHistoryRows(store, a);
    // Ten expenses and the transfer make 11 rows for this account. A null account asks across all
    // of them and gives 12, one more than the records booked.
    EXPECT_EQ(rows.size(), 11u);
    EXPECT_EQ(movementHistoryRows(store, nullptr).size(), 12u);
    // The upper bound names the 7th without a time, yet the transfer at 08:00 is included, so the
    // end date covers its whole day.
    EXPECT_EQ(movementRowsInRange(rows, LocalDateTime(2026, 3, 7), LocalDateTime(2026, 3, 7)).size(), 1u);
    // The range also holds the expense of 6 March, so finding the transfer in front shows that the
    // newest row comes first.
    EXPECT_EQ(movementRowsInRange(rows, LocalDateTime(2026, 3, 6), std::nullopt).front().transfer,
              store.financialTransfers[0]);

    answerAfter(showMovementHistoryDialog(page, store, areas, a), [&] {
        auto *dialog = openDialog(QStringLiteral("movementHistoryDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(labelText(dialog, "historyCount"), QStringLiteral("11 kayıt"));
        EXPECT_NE(named(dialog, "historyPager"), nullptr);
        shot(*dialog, QStringLiteral("banking_history"));
        // One row, the transfer, is expected, so the test relies on the program's current date
        // being 7 March 2026.
        named<QPushButton>(dialog, "presetToday")->click();
        QApplication::processEvents();
        EXPECT_EQ(labelText(dialog, "historyCount"), QStringLiteral("1 kayıt"));
        QWidget *row = nullptr;
        // Rows filtered out may still exist as hidden children; the visible one is the transfer.
        for (QWidget *r : dialog->findChildren<QWidget *>(QStringLiteral("movementRow")))
            if (r->isVisible()) row = r;
        ASSERT_NE(row, nullptr);
        // The label may shorten its text to fit, so the full text is compared.
        EXPECT_EQ(static_cast<kit::ElidedLabel *>(named(row, "movementTitle"))->fullText(),
                  QStringLiteral("Garanti hesabına transfer"));
        auto *menu = named<QToolButton>(row, "movementActions")->menu();
        // Queued before the menu action is triggered, so that the confirmation it opens gets its
        // answer.
        QTimer::singleShot(0, [] {
            auto *confirm = openDialog(QStringLiteral("deleteMovementDialog"));
            ASSERT_NE(confirm, nullptr);
            named<QPushButton>(confirm, "confirmYes")->click();
        });
        // Delete is taken by position, the second action, so a new entry placed before it would
        // change what this triggers.
        menu->actions().at(1)->trigger();
        // The deletion finishes some time after the trigger returns, so the count is polled for up
        // to three seconds, looking the dialog up anew each time.
        EXPECT_TRUE(QTest::qWaitFor(
            [] {
                auto *d = openDialog(QStringLiteral("movementHistoryDialog"));
                return d && labelText(d, "historyCount") == QStringLiteral("0 kayıt");
            },
            3000));
        // The day filter survives the deletion: the ten expenses still exist but fall on other
        // days.
        EXPECT_EQ(labelText(dialog, "historyEmpty"), QStringLiteral("Seçilen tarihte hareket bulunmuyor."));
    });
    EXPECT_TRUE(store.financialTransfers.empty());
}

// The editor changes amount and description; the fields it must not disturb are compared with
// their seeded values at the end.
TEST_F(BankingFixture, TheBankEntryEditorKeepsTypeCategoryAndMethod) {
    auto a = account("Ziraat", FinancialAccountType::bankAccount);
    CashEntryForm form;
    form.type = CashType::expense;
    form.amount = 80;
    form.description = QStringLiteral("Elektrik");
    form.date = LocalDateTime(2026, 3, 5, 14, 30);
    form.categoryId = QStringLiteral("expense_utilities");
    form.paymentMethod = QStringLiteral("Havale / EFT");
    form.financialAccountId = a->id;
    ASSERT_EQ(addCashEntry(store, form), std::nullopt);
    // Refers to the stored record itself, so the checks after the dialog read what the save wrote
    // into it.
    const auto entry = store.cashEntries[0];
    open();
    answerAfter(showBankCashEntryEditor(page, store, entry), [&] {
        auto *dialog = openDialog(QStringLiteral("bankEntryEditor"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(named<QComboBox>(dialog, "bankEntryAccount")->currentData().toString(), a->id);
        shot(*dialog, QStringLiteral("banking_entry_editor"));
        auto *amount = named<QLineEdit>(dialog, "bankEntryAmount");
        EXPECT_EQ(amount->text(), QStringLiteral("80,00"));
        for (const char *bad : {"inf", "1e400", "12a", "0"}) {
            amount->setText(QString::fromUtf8(bad));
            named<QPushButton>(dialog, "bankEntrySave")->click();
            EXPECT_EQ(labelText(dialog, "bankEntryError"), QStringLiteral("Geçerli bir tutar girin.")) << bad;
        }
        // The amount is made valid first, so the save gets as far as the description, where blanks
        // alone count as empty.
        amount->setText(QStringLiteral("95,25"));
        named<QLineEdit>(dialog, "bankEntryDescription")->setText(QStringLiteral("  "));
        named<QPushButton>(dialog, "bankEntrySave")->click();
        EXPECT_EQ(labelText(dialog, "bankEntryError"), QStringLiteral("Açıklama girin."));
        named<QLineEdit>(dialog, "bankEntryDescription")->setText(QStringLiteral("Elektrik faturası"));
        named<QPushButton>(dialog, "bankEntrySave")->click();
    });
    EXPECT_DOUBLE_EQ(entry->amount, 95.25);
    EXPECT_EQ(entry->description, QStringLiteral("Elektrik faturası"));
    EXPECT_EQ(entry->type, CashType::expense);
    EXPECT_EQ(entry->categoryId, QStringLiteral("expense_utilities"));
    EXPECT_EQ(entry->paymentMethod, QStringLiteral("Havale / EFT"));
    // The time of day, 14:30, must survive along with the date.
    EXPECT_EQ(entry->date, LocalDateTime(2026, 3, 5, 14, 30));
}
