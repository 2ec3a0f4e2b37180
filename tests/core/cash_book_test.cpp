/*
 * Checks how raw cash entries become readable rows: entries of one ticket collapse into one,
 * titles and payment ids are read from the description text, and the movements of a bank account
 * are listed with signed amounts. An entry is tied to its ticket by text alone: the description
 * starts with the ticket's id, its parts are separated by bullets, and the TicketIndex tells which
 * ids belong to tickets. The rules work on plain lists without a store. The balances computed for
 * all accounts in one pass are compared with the rule for a single account.
 */
#include "core/rules/cash_book.h"

#include <gtest/gtest.h>

#include "core/records/finance.h"
#include "core/rules/cash_rules.h"

namespace {

std::shared_ptr<SalesTicket> ticket(const char *id, TicketOrigin origin = TicketOrigin::ticket) {
    auto t = std::make_shared<SalesTicket>();
    t->id = QString::fromUtf8(id);
    t->origin = origin;
    return t;
}

// The defaults make a cash income without an account, so a call spells out only what its case
// depends on.
std::shared_ptr<CashEntry> entry(const QString &id, const QString &description, double amount,
                                 const LocalDateTime &date, CashType type = CashType::income,
                                 const char *method = "Nakit", std::optional<QString> account = std::nullopt) {
    auto e = std::make_shared<CashEntry>();
    e->id = id;
    e->description = description;
    e->amount = amount;
    e->date = date;
    e->type = type;
    e->paymentMethod = QString::fromUtf8(method);
    e->financialAccountId = std::move(account);
    return e;
}

// Builds the text that the rules take apart, such as "ticket-1 • Ayşe Yılmaz • Hizmet tahsilatı
// payment-a". The three values go in with one arg call, so a percent sign inside a value would not
// be taken for a placeholder.
QString payment(const char *ticketId, const char *label, const char *paymentId) {
    return QStringLiteral("%1 • Ayşe Yılmaz • %2 %3")
        .arg(QString::fromUtf8(ticketId), QString::fromUtf8(label), QString::fromUtf8(paymentId));
}

const LocalDateTime kMorning(2026, 3, 7, 9, 0);
const LocalDateTime kNoon(2026, 3, 7, 12, 0);
const LocalDateTime kYesterday(2026, 3, 6, 15, 0);

struct Book : ::testing::Test {
    std::vector<std::shared_ptr<SalesTicket>> tickets{ticket("ticket-1"), ticket("ticket-2"),
                                                      ticket("direct-sale-1", TicketOrigin::directSale)};
    // Has to stay below the tickets: members are initialised in the order of declaration, and the
    // index is built from that list.
    TicketIndex index{tickets};
};

}  // namespace

TEST_F(Book, OnePaymentSplitIntoServiceAndProductIsOneRow) {
    // Both entries carry payment-a and agree in method and account, so the row keeps these and
    // adds up 100 + 200 = 300. The id is that of the entry listed first.
    const auto rows =
        collapseTicketCashEntries({entry("cash-2", payment("ticket-1", "Ürün tahsilatı", "payment-a"), 100, kNoon,
                                         CashType::income, "Kredi kartı", QStringLiteral("acc-1")),
                                   entry("cash-1", payment("ticket-1", "Hizmet tahsilatı", "payment-a"), 200, kNoon,
                                         CashType::income, "Kredi kartı", QStringLiteral("acc-1"))},
                                  index);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0]->amount, 300);
    EXPECT_EQ(rows[0]->id, QStringLiteral("cash-2"));
    EXPECT_EQ(rows[0]->paymentMethod, QStringLiteral("Kredi kartı"));
    EXPECT_EQ(rows[0]->financialAccountId, QStringLiteral("acc-1"));
    EXPECT_EQ(rows[0]->description, QStringLiteral("ticket-1 • Ayşe Yılmaz • Adisyon tahsilatı"));
    // The title comes from the rewritten description: the ticket id is dropped and "Adisyon
    // tahsilatı" is shortened to "Adisyon".
    EXPECT_EQ(cashEntryTitle(*rows[0]), QStringLiteral("Ayşe Yılmaz • Adisyon"));
}

// Different payments of one ticket merge as well: 40 + 60 = 100. The row takes the place, id and
// date of the entry listed first, here the newest, so the input is expected newest first.
TEST_F(Book, PaymentsOfOneTicketMergeWhereTheNewestStood) {
    const auto manual = entry("cash-m", QStringLiteral("Kira"), 50, kNoon, CashType::expense);
    const auto rows = collapseTicketCashEntries(
        {entry("cash-3", payment("ticket-1", "Hizmet tahsilatı", "payment-b"), 40, kNoon, CashType::income, "Nakit"),
         manual,
         entry("cash-1", payment("ticket-1", "Hizmet tahsilatı", "payment-a"), 60, kYesterday, CashType::income,
               "Kredi kartı", QStringLiteral("acc-1")),
         entry("cash-2", payment("ticket-2", "Diğer tahsilat", "payment-c"), 10, kYesterday)},
        index);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->id, QStringLiteral("cash-3"));
    EXPECT_EQ(rows[0]->date, kNoon);
    EXPECT_DOUBLE_EQ(rows[0]->amount, 100);
    // The two payments used different methods, so the row shows their number instead of naming
    // one.
    EXPECT_EQ(rows[0]->paymentMethod, QStringLiteral("2 ödeme"));
    // Only one of the two entries names an account, so the merged row names none.
    EXPECT_EQ(rows[0]->financialAccountId, std::nullopt);
    // Compares pointers: an entry that belongs to no ticket passes through as the same object.
    EXPECT_EQ(rows[1], manual);
    // A ticket of one entry is rewritten as well.
    EXPECT_EQ(rows[2]->description, QStringLiteral("ticket-2 • Ayşe Yılmaz • Adisyon tahsilatı"));
}

TEST_F(Book, DirectSalesRefundsAndEntriesWithoutAPaymentStaySeparate) {
    // Each entry stays alone for its own reason: c1 and c2 belong to a direct sale, c3 has no
    // payment id, and c4 names a ticket that is not in the index.
    const std::vector<std::shared_ptr<CashEntry>> entries{
        entry("c1", payment("direct-sale-1", "Ürün tahsilatı", "payment-d"), 20, kNoon),
        entry("c2", payment("direct-sale-1", "Ürün tahsilatı", "payment-e"), 20, kNoon),
        entry("c3", QStringLiteral("ticket-1 • Ayşe Yılmaz • İade"), 5, kNoon, CashType::expense),
        entry("c4", QStringLiteral("ticket-9 • Ayşe • payment-x"), 5, kNoon)};
    const auto rows = collapseTicketCashEntries(entries, index);
    // Compares pointers, so the entries must come back as the same objects in the same order.
    EXPECT_EQ(rows, entries);
}

// Ticket and payment are the same here, so the type alone keeps the two apart. Merged, the 30
// received and the 10 paid out would share one amount.
TEST_F(Book, IncomeAndExpenseOfOneTicketAreTwoGroups) {
    const auto rows = collapseTicketCashEntries(
        {entry("c1", payment("ticket-1", "Hizmet tahsilatı", "payment-a"), 30, kNoon),
         entry("c2", payment("ticket-1", "Hizmet tahsilatı", "payment-a"), 10, kMorning, CashType::expense)},
        index);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->type, CashType::income);
    EXPECT_EQ(rows[1]->type, CashType::expense);
}

TEST(CashEntryTitle, ReadsTheDescription) {
    // With three or more parts the first is dropped, with two both stay. A payment id at the end
    // is removed, and a part left empty goes with it: "ticket-1 • Ali • payment-9" becomes "Ali".
    // If nothing would remain, the description is returned unchanged.
    const struct {
        const char *description;
        const char *title;
    } cases[] = {
        {"Kira ödemesi", "Kira ödemesi"},
        {"ticket-1 • Ayşe Yılmaz • Hizmet tahsilatı payment-1-2-ab", "Ayşe Yılmaz • Hizmet tahsilatı"},
        {"ticket-1 • Ayşe Yılmaz • Adisyon tahsilatı", "Ayşe Yılmaz • Adisyon"},
        {"Stok satışı • stock-1 • Mama", "stock-1 • Mama"},
        {"a • b", "a • b"},
        {"ticket-1 • Ali • payment-9", "Ali"},
        {"ticket-1 •  • ", "ticket-1 •  • "},
    };
    for (const auto &c : cases) {
        CashEntry e;
        e.description = QString::fromUtf8(c.description);
        EXPECT_EQ(cashEntryTitle(e), QString::fromUtf8(c.title)) << c.description;
    }
}

// The times of day are ignored: 09:00 and 12:00 of one day give a single date.
TEST(CashRangeLabel, OneDayOrTwo) {
    EXPECT_EQ(cashRangeLabel(kMorning, kNoon), QStringLiteral("07.03.2026"));
    EXPECT_EQ(cashRangeLabel(kYesterday, kNoon), QStringLiteral("06.03.2026 - 07.03.2026"));
}

TEST_F(Book, MovementRowsOfAnAccount) {
    FinancialAccount a;
    a.id = QStringLiteral("acc-a");
    a.name = QStringLiteral("Ziraat");
    auto b = std::make_shared<FinancialAccount>();
    b->id = QStringLiteral("acc-b");
    b->name = QStringLiteral("Garanti");
    // The list holds a copy of the first account, so accounts are matched by id and not by
    // address.
    const std::vector<std::shared_ptr<FinancialAccount>> accounts{std::make_shared<FinancialAccount>(a), b};
    const QString accountA = a.id;
    auto internal =
        entry("c9", QStringLiteral("Kasa → Ziraat transferi"), 70, kNoon, CashType::expense, "Nakit", accountA);
    // The transfer t2 below already stands for these 70, so the entry must not show up as a second
    // movement.
    internal->isInternalTransfer = true;
    const std::vector<std::shared_ptr<CashEntry>> entries{
        entry("c1", payment("ticket-1", "Hizmet tahsilatı", "payment-a"), 200, kNoon, CashType::income, "Kredi kartı",
              accountA),
        entry("c2", payment("ticket-1", "Ürün tahsilatı", "payment-a"), 100, kNoon, CashType::income, "Kredi kartı",
              accountA),
        entry("c3", payment("ticket-1", "Hizmet tahsilatı", "payment-b"), 50, kNoon, CashType::income, "Kredi kartı",
              accountA),
        entry("c4", payment("direct-sale-1", "Ürün tahsilatı", "payment-d"), 20, kNoon, CashType::income, "Banka kartı",
              accountA),
        entry("c5", QStringLiteral("Kırtasiye"), 15, kMorning, CashType::expense, "Kredi kartı", accountA),
        entry("c6", QStringLiteral("Başka hesap"), 15, kMorning, CashType::expense, "Kredi kartı",
              QStringLiteral("acc-b")),
        internal};
    // A missing account id on one side stands for the cash desk, shown as "Kasa".
    auto transfer = [](const char *id, std::optional<QString> from, std::optional<QString> to, double amount) {
        auto t = std::make_shared<FinancialTransfer>();
        t->id = QString::fromUtf8(id);
        t->fromAccountId = std::move(from);
        t->toAccountId = std::move(to);
        t->amount = amount;
        t->description = QStringLiteral("not");
        return t;
    };
    const std::vector<std::shared_ptr<FinancialTransfer>> transfers{
        transfer("t1", accountA, QStringLiteral("acc-b"), 30), transfer("t2", std::nullopt, accountA, 70),
        transfer("t3", QStringLiteral("acc-gone"), accountA, 5)};

    const auto rows = bankMovementRows(a, entries, transfers, accounts, index);
    // Here entries merge by payment, not by ticket. The seven rows are c1 with c2 (200 + 100 =
    // 300), c3, c4, c5 and the three transfers; c6 belongs to the other account and the internal
    // entry is left out.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Adisyon • Kredi kartı • Ziraat"));
    EXPECT_EQ(rows[0].detail, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_DOUBLE_EQ(rows[0].amount, 300);
    EXPECT_DOUBLE_EQ(rows[1].amount, 50);
    EXPECT_EQ(rows[2].title, QStringLiteral("Hesaba giriş"));
    EXPECT_EQ(rows[2].detail, entries[3]->description);
    EXPECT_EQ(rows[3].title, QStringLiteral("Hesaptan ödeme"));
    // Expenses are stored as positive amounts and get their minus sign in the row.
    EXPECT_DOUBLE_EQ(rows[3].amount, -15);
    EXPECT_EQ(rows[4].title, QStringLiteral("Garanti hesabına transfer"));
    EXPECT_DOUBLE_EQ(rows[4].amount, -30);
    EXPECT_EQ(rows[5].title, QStringLiteral("Kasa hesabından transfer"));
    EXPECT_DOUBLE_EQ(rows[5].amount, 70);
    // The source account is not in the list, so the general word "Hesap" stands in for its name.
    EXPECT_EQ(rows[6].title, QStringLiteral("Hesap hesabından transfer"));
    // A row points to either a cash entry or a transfer, so exactly one of the two pointers is
    // null.
    for (const auto &row : rows)
        EXPECT_NE(row.cashEntry == nullptr, row.transfer == nullptr) << row.title.toStdString();

    const auto inB = bankMovementRows(*b, entries, transfers, accounts, index);
    ASSERT_EQ(inB.size(), 2u);
    EXPECT_EQ(inB[1].title, QStringLiteral("Ziraat hesabından transfer"));
    // Seen from the receiving account, the 30 of t1 are positive; in the list of the other account
    // they were -30.
    EXPECT_DOUBLE_EQ(inB[1].amount, 30);

    // The one-pass balances agree with the account rule.
    const auto balances = financialAccountBalancesOf(accounts, entries, transfers);
    // Compares the two ways of computing a balance with each other, over a mix of entries, an
    // internal entry and transfers, so a rule changed in only one of them shows up here.
    for (const auto &account : accounts)
        EXPECT_DOUBLE_EQ(balances.value(account->id),
                         financialAccountBalanceOf(account->id, account->openingBalance, entries, transfers));
}

// The prefix alone is no id: the search goes on behind "payment-!" and finds payment-b2. Of two
// ids the first counts, and without any the result is std::nullopt, not an empty string.
TEST(CashPaymentId, FirstPaymentIdOfTheDescription) {
    const struct {
        const char *description;
        std::optional<QString> id;
    } cases[] = {
        {"ticket-1 • Ali • Hizmet tahsilatı payment-17-3-ab", QStringLiteral("payment-17-3-ab")},
        {"payment-! sonra payment-b2", QStringLiteral("payment-b2")},
        {"ticket-1 • Ali • Ürün tahsilatı payment-x • payment-y", QStringLiteral("payment-x")},
        {"payment-", std::nullopt},
        {"Kira ödemesi", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(cashPaymentIdOf(QString::fromUtf8(c.description)), c.id) << c.description;
}
