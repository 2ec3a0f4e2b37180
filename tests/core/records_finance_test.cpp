/*
 * Checks the finance records: how they are written and read back, which values replace missing or
 * odd ones, how totals are computed, and how old data is repaired. The fixtures at the top feed
 * the round-trip tests, while the fallback tests pass small JSON texts to a Reader that supplies a
 * fixed time and numbered ids. The repair tests fill an AppStore with tickets, cash entries and
 * suppliers, run one repair on it and look at the same shared records afterwards. Several expected
 * values depend on order: the order in which ids are drawn, and the order of entries in the store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/persistence/finance_repairs.h"
#include "core/persistence/record_json.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/store/app_store.h"
#include "support/record_reader.h"
#include "support/test_environment.h"

using testjson::expectRoundTrip;
using testjson::kReadNow;
using testjson::Reader;

namespace {

// Figures that no sum can use; the tests feed them in as quantity, price and discount.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// With an inclusive price the tax is inside the amount: 120 holds 100 net and 20 tax. With an
// exclusive price it is added on top, so 100 at 10 percent comes to 110.
const TaxSpec kVat20Inclusive(20, TaxPriceMode::inclusive, TaxTreatment::taxable);
const TaxSpec kVat10Exclusive(10, TaxPriceMode::exclusive, TaxTreatment::taxable);

// The id is built from quantity and price, as in "line-1x100", so two lines with the same figures
// share an id. Without a spec the line carries no tax, and its gross is quantity times price.
TicketLine makeLine(TicketLineType type, double quantity, double unitPrice, TaxSpec spec = kDefaultTaxSpec) {
    TicketLine line;
    line.id = QStringLiteral("line-") + QString::number(quantity) + QLatin1Char('x') + QString::number(unitPrice);
    line.type = type;
    line.quantity = quantity;
    line.unitPrice = unitPrice;
    line.taxSpec = spec;
    return line;
}

// Sets the id and amount alone. The time of payment keeps its default, so a fixture that is
// written out sets it itself.
TicketPayment makePayment(double amount) {
    TicketPayment payment;
    payment.id = QStringLiteral("payment-") + QString::number(amount);
    payment.amount = amount;
    return payment;
}

// ---- Fixtures: every optional field set, and every optional field absent

SalesTicket fullTicket() {
    SalesTicket t;
    t.id = QStringLiteral("direct-sale-1");
    t.businessId = QStringLiteral("biz-2");
    t.branchId = QStringLiteral("branch-2");
    t.customerId = QStringLiteral("customer-1");
    t.appointmentId = QStringLiteral("appointment-1");
    t.origin = TicketOrigin::directSale;
    t.status = TicketStatus::cancelled;
    t.paymentMethod = QStringLiteral("Kredi kartı");
    t.discountAmount = 12.5;
    t.notes = QStringLiteral("Not \"tırnaklı\"\nikinci satır");
    // The eighth argument sets the finest part of the time, so the round trip must keep that too
    // and not just the part set in closedAt.
    t.createdAt = LocalDateTime(2026, 1, 2, 9, 30, 0, 0, 7);
    t.updatedAt = LocalDateTime(2026, 1, 3, 10);
    t.closedAt = LocalDateTime(2026, 1, 2, 11, 0, 0, 123);
    t.createdByUserId = QStringLiteral("user-1");
    t.correctedAt = LocalDateTime(2026, 1, 3, 9);
    t.correctedByUserId = QStringLiteral("user-2");
    t.deletedAt = LocalDateTime(2026, 1, 3, 10);
    t.deletedByUserId = QStringLiteral("user-3");
    t.stockApplied = true;

    TicketPayment payment;
    payment.id = QStringLiteral("payment-1");
    payment.amount = 100.25;
    payment.paymentMethod = QStringLiteral("Havale");
    payment.paidAt = LocalDateTime(2026, 1, 2, 11);
    payment.note = QStringLiteral("ilk");
    payment.createdByUserId = QStringLiteral("user-1");
    payment.financialAccountId = QStringLiteral("financial-account-1");
    t.payments = {payment};

    TicketRefund refund;
    refund.id = QStringLiteral("refund-1");
    refund.amount = 50;
    refund.paymentMethod = QStringLiteral("Banka");
    refund.refundedAt = LocalDateTime(2026, 1, 3, 8);
    refund.reason = QStringLiteral("Hatalı ürün");
    refund.createdByUserId = QStringLiteral("user-2");
    // An id made of digits must come back as text, not turn into a number on the way.
    refund.financialAccountId = QStringLiteral("7");
    refund.isFullRefund = false;
    t.refunds = {refund};

    TicketLine line = makeLine(TicketLineType::product, 2.5, 33.33, kVat10Exclusive);
    line.referenceId = QStringLiteral("stock-1");
    line.name = QStringLiteral("Mama");
    line.costPrice = 20;
    line.staffId = QStringLiteral("staff-1");
    line.appointmentId = QStringLiteral("appointment-1");
    line.sourceType = QStringLiteral("veterinarySurgeryUsedItem");
    line.sourceId = QStringLiteral("vet-surgery-1:vet-surgery-item-1");
    line.sourceLabel = QStringLiteral("Ameliyat");
    line.stockHandledExternally = true;
    // The second line has just the fields makeLine sets, so a fully filled line and a sparse one
    // are written in the same list.
    t.lines = {line, makeLine(TicketLineType::service, 1, 100, kVat20Inclusive)};
    return t;
}

// Optionals absent, nested records included.
SalesTicket bareTicket() {
    // Times that are not optional still get fixed values here, including those of the nested
    // payment and refund.
    SalesTicket t;
    t.id = QStringLiteral("ticket-1");
    t.customerId = QStringLiteral("__vorla_walk_in__");
    t.createdAt = LocalDateTime(2026, 1, 2, 9);
    t.updatedAt = t.createdAt;
    TicketPayment payment = makePayment(10);
    payment.paidAt = LocalDateTime(2026, 1, 2, 9, 5);
    TicketRefund refund;
    refund.id = QStringLiteral("refund-1");
    refund.refundedAt = LocalDateTime(2026, 1, 2, 9, 6);
    t.payments = {payment};
    t.refunds = {refund};
    t.lines = {makeLine(TicketLineType::service, 1, 10)};
    return t;
}

// The amounts agree with each other: 120 at an inclusive 20 percent is 100 net plus 20 tax.
CashEntry fullCashEntry() {
    CashEntry e;
    e.id = QStringLiteral("cash-1");
    e.businessId = QStringLiteral("biz-2");
    e.branchId = QStringLiteral("branch-2");
    e.description = QStringLiteral("ticket-1 • Ayşe • Tahsilat • payment-1");
    e.amount = 120;
    e.type = CashType::expense;
    e.category = CashCategory::shopExpense;
    // This id is finer than the category, whose own id would be "expense_business". The two are
    // stored side by side, and reading must not replace one by the other.
    e.categoryId = QStringLiteral("expense_rent");
    e.paymentMethod = QStringLiteral("Havale");
    e.date = LocalDateTime(2026, 2, 1, 12, 0, 0, 0, 1);
    e.financialAccountId = QStringLiteral("financial-account-1");
    e.isInternalTransfer = true;
    e.taxSpec = kVat20Inclusive;
    e.taxNetAmount = 100;
    e.taxAmount = 20;
    return e;
}

// Category and category id are left to the defaults of the type, which the stored-form test below
// spells out.
CashEntry bareCashEntry() {
    CashEntry e;
    e.id = QStringLiteral("cash-2");
    e.date = LocalDateTime(2026, 2, 1, 12);
    return e;
}

// The flags and the negative sort order differ from the values a reader falls back to, which are
// active, not system and 100. A reader that skipped one of them would therefore produce a
// different text.
CashCategoryDefinition fullCashCategory() {
    CashCategoryDefinition c;
    c.id = QStringLiteral("income_service");
    c.name = QStringLiteral("Hizmet geliri");
    c.type = CashType::income;
    c.legacyCategory = CashCategory::serviceIncome;
    c.isActive = false;
    c.isSystem = true;
    c.sortOrder = -3;
    return c;
}

FinancialAccount fullAccount() {
    FinancialAccount a;
    a.id = QStringLiteral("financial-account-1");
    a.name = QStringLiteral("Kart");
    a.type = FinancialAccountType::creditCard;
    a.bankName = QStringLiteral("Banka");
    a.iban = QStringLiteral("TR00 0000");
    a.lastFour = QStringLiteral("1234");
    // A negative opening balance must be stored with its sign.
    a.openingBalance = -250.75;
    a.creditLimit = 10000;
    a.notes = QStringLiteral("not");
    // Differs from the fallback, which is true, so losing the flag on reading would show.
    a.isActive = false;
    a.createdAt = LocalDateTime(2026, 1, 1, 8);
    a.updatedAt = LocalDateTime(2026, 1, 5, 8, 0, 0, 0, 9);
    return a;
}

FinancialTransfer fullTransfer() {
    FinancialTransfer t;
    t.id = QStringLiteral("financial-transfer-1");
    t.fromAccountId = QStringLiteral("financial-account-1");
    t.toAccountId = QStringLiteral("financial-account-2");
    t.amount = 300;
    t.date = LocalDateTime(2026, 1, 6, 8);
    t.description = QStringLiteral("Aktarım");
    t.cashEntryId = QStringLiteral("cash-9");
    t.createdByUserId = QStringLiteral("user-1");
    return t;
}

FinancialTransfer bareTransfer() {
    FinancialTransfer t;
    t.id = QStringLiteral("financial-transfer-2");
    t.date = LocalDateTime(2026, 1, 6, 8);
    return t;
}

StaffLedgerEntry fullLedgerEntry() {
    StaffLedgerEntry e;
    e.id = QStringLiteral("staff-ledger-1");
    e.businessId = QStringLiteral("biz-2");
    e.branchId = QStringLiteral("branch-2");
    e.staffId = QStringLiteral("staff-1");
    e.type = StaffLedgerType::deduction;
    e.amount = 15.5;
    e.description = QStringLiteral("İade kesintisi");
    e.createdAt = LocalDateTime(2026, 1, 7, 8);
    e.ticketId = QStringLiteral("direct-sale-1");
    e.ticketLineId = QStringLiteral("line-1");
    e.createdByUserId = QStringLiteral("user-1");
    return e;
}

// Staff id, type and amount stay at their defaults, and the ticket references are absent.
StaffLedgerEntry bareLedgerEntry() {
    StaffLedgerEntry e;
    e.id = QStringLiteral("ledger-1");
    e.createdAt = LocalDateTime(2026, 1, 7, 8);
    return e;
}

}  // namespace

// ---- Stored form

TEST(FinanceRecords, EveryRecordReadsBackToTheSameText) {
    expectRoundTrip(fullTicket(), "full ticket");
    expectRoundTrip(bareTicket(), "bare ticket");
    expectRoundTrip(fullCashEntry(), "full cash entry");
    expectRoundTrip(bareCashEntry(), "bare cash entry");
    expectRoundTrip(fullCashCategory(), "full cash category");
    // Given nothing but an id, so the other fields are written with the defaults of the type.
    expectRoundTrip(CashCategoryDefinition{QStringLiteral("cash-category-1")}, "bare cash category");
    expectRoundTrip(fullAccount(), "full account");
    expectRoundTrip(fullTransfer(), "full transfer");
    expectRoundTrip(bareTransfer(), "bare transfer");
    expectRoundTrip(fullLedgerEntry(), "full ledger entry");
    expectRoundTrip(bareLedgerEntry(), "bare ledger entry");
}

TEST(FinanceRecords, TicketWritesItsListsAfterStockApplied) {
    SalesTicket t;
    t.id = QStringLiteral("ticket-1");
    t.createdAt = LocalDateTime(2026, 1, 2, 9);
    t.updatedAt = t.createdAt;
    // The whole text is compared, so the order of the keys is part of the stored form. Absent
    // optionals are written as null rather than left out, whole amounts keep a decimal as in 0.0,
    // and times carry three decimals.
    EXPECT_EQ(recordjson::recordText(t),
              R"({"id":"ticket-1","businessId":"vudi-vevev","branchId":"branch-main","customerId":"",)"
              R"("appointmentId":null,"origin":"ticket","status":"open","paymentMethod":"Nakit","discountAmount":0.0,)"
              R"("notes":"","createdAt":"2026-01-02T09:00:00.000","updatedAt":"2026-01-02T09:00:00.000",)"
              R"("closedAt":null,"createdByUserId":null,"correctedAt":null,"correctedByUserId":null,"deletedAt":null,)"
              R"("deletedByUserId":null,"stockApplied":false,"payments":[],"refunds":[],"lines":[]})");
    // An untouched entry is income of the category otherIncome with the matching id
    // "income_other"; its tax spec is written as a nested object with the rate 0.0.
    EXPECT_EQ(recordjson::recordText(bareCashEntry()),
              R"({"id":"cash-2","businessId":"vudi-vevev","branchId":"branch-main","description":"","amount":0.0,)"
              R"("type":"income","category":"otherIncome","categoryId":"income_other","paymentMethod":"Nakit",)"
              R"("date":"2026-02-01T12:00:00.000","financialAccountId":null,"isInternalTransfer":false,)"
              R"("taxSpec":{"rate":0.0,"priceMode":"unspecified","treatment":"unspecified"},"taxNetAmount":0.0,)"
              R"("taxAmount":0.0})");
}

// ---- Reading rules

TEST(FinanceRecords, TicketFallbacks) {
    // Ids for records without one are numbered from 100 by this reader and go on counting through
    // the test, so an added read shifts the numbers expected later.
    Reader reader;
    // The ticket's id is drawn first, then its payments, refunds and lines in that order.
    const SalesTicket empty = reader.read<SalesTicket>(R"({"lines":[{}],"refunds":[{}],"payments":[{}]})");
    EXPECT_EQ(empty.id, QStringLiteral("ticket#100"));
    // Stops the test here when the list is empty, because indexing into it below would be
    // undefined.
    ASSERT_EQ(empty.payments.size(), 1u);
    EXPECT_EQ(empty.payments[0].id, QStringLiteral("payment#101"));
    EXPECT_EQ(empty.refunds[0].id, QStringLiteral("refund#102"));
    EXPECT_EQ(empty.lines[0].id, QStringLiteral("ticket-line#103"));
    EXPECT_EQ(empty.businessId, QStringLiteral("vudi-vevev"));
    EXPECT_EQ(empty.branchId, QStringLiteral("branch-main"));
    EXPECT_EQ(empty.paymentMethod, QStringLiteral("Nakit"));
    // A missing creation time becomes the fixed time of the reader, and the missing update time
    // ends up the same.
    EXPECT_EQ(empty.createdAt, kReadNow);
    EXPECT_EQ(empty.updatedAt, kReadNow);
    EXPECT_FALSE(empty.stockApplied);

    const TicketLine &line = empty.lines[0];
    EXPECT_EQ(line.type, TicketLineType::service);
    EXPECT_DOUBLE_EQ(line.quantity, 1.0);
    EXPECT_DOUBLE_EQ(line.unitPrice, 0.0);
    EXPECT_EQ(line.taxSpec, kDefaultTaxSpec);
    // A refund stored without the flag reads as a full one, and the ticket then counts as fully
    // refunded even though no amount was stored.
    EXPECT_TRUE(empty.refunds[0].isFullRefund);
    EXPECT_EQ(empty.refunds[0].paymentMethod, QStringLiteral("Nakit"));
    EXPECT_EQ(empty.payments[0].paidAt, kReadNow);
    EXPECT_TRUE(empty.isFullyRefunded());

    struct Case {
        const char *json;
        bool stockApplied;
        LocalDateTime updatedAt;
    };
    const LocalDateTime created(2026, 1, 2, 9);
    // A missing or non-boolean stockApplied follows the status and is true just for the exact text
    // "paid"; "Paid" is not recognised. A stored false wins over a paid status. An update time
    // that is missing, empty or a number takes the creation time, and in the last case, where that
    // is missing too, the time of the reader.
    const Case cases[] = {
        {R"({"status":"paid","createdAt":"2026-01-02T09:00:00"})", true, created},
        {R"({"status":"open","createdAt":"2026-01-02T09:00:00","updatedAt":""})", false, created},
        {R"({"status":"Paid","createdAt":"2026-01-02T09:00:00","updatedAt":5})", false, created},
        {R"({"status":"paid","stockApplied":false,"updatedAt":"2026-01-05T10:00:00"})", false,
         LocalDateTime(2026, 1, 5, 10)},
        {R"({"status":"cancelled","stockApplied":"true"})", false, kReadNow},
    };
    for (const Case &c : cases) {
        const SalesTicket t = reader.read<SalesTicket>(c.json);
        EXPECT_EQ(t.stockApplied, c.stockApplied) << c.json;
        EXPECT_EQ(t.updatedAt, c.updatedAt) << c.json;
    }
}

// These ids accept text or null. A number, boolean, object or list makes the read throw, and a bad
// id in a nested line or payment refuses the whole ticket.
TEST(FinanceRecords, StrictlyTypedIdsRefuseOtherKinds) {
    Reader reader;
    for (const char *json : {R"({"createdByUserId":5})", R"({"appointmentId":true})", R"({"deletedByUserId":{}})",
                             R"({"lines":[{"staffId":1}]})", R"({"payments":[{"createdByUserId":[]}]})"}) {
        EXPECT_THROW(reader.read<SalesTicket>(json), StateReadError) << json;
    }
    EXPECT_THROW(reader.read<StaffLedgerEntry>(R"({"ticketId":5})"), StateReadError);
    EXPECT_THROW(reader.read<FinancialTransfer>(R"({"createdByUserId":5})"), StateReadError);
    // Null is a valid way to say absent, so it must not throw like the other kinds.
    EXPECT_FALSE(reader.read<SalesTicket>(R"({"createdByUserId":null})").createdByUserId.has_value());
}

TEST(FinanceRecords, AccountIdsTakeTheTextFormOfAnyValue) {
    Reader reader;
    struct Case {
        const char *value;
        std::optional<QString> expected;
    };
    // An empty text gives an id that is present but empty, which is distinct from the absent id
    // that null gives. QString() compares equal to an empty text, so it can stand for it here.
    const Case cases[] = {
        {"null", std::nullopt},
        {"7", QStringLiteral("7")},
        {"7.5", QStringLiteral("7.5")},
        {"\"financial-account-1\"", QStringLiteral("financial-account-1")},
        {"\"\"", QString()},
        {"false", QStringLiteral("false")},
    };
    for (const Case &c : cases) {
        // The value is put into the JSON as it stands, which is why text cases in the table carry
        // their own quotes. One value fills both keys.
        const std::string transfer =
            std::string(R"({"fromAccountId":)") + c.value + R"(,"cashEntryId":)" + c.value + "}";
        const FinancialTransfer t = reader.read<FinancialTransfer>(transfer);
        EXPECT_EQ(t.fromAccountId, c.expected) << c.value;
        EXPECT_EQ(t.cashEntryId, c.expected) << c.value;
        // Payment and cash entry use the same key for the account, so one text can be read as
        // either record.
        const std::string payment = std::string(R"({"financialAccountId":)") + c.value + "}";
        EXPECT_EQ(reader.read<TicketPayment>(payment).financialAccountId, c.expected) << c.value;
        EXPECT_EQ(reader.read<CashEntry>(payment).financialAccountId, c.expected) << c.value;
    }
    EXPECT_FALSE(reader.read<FinancialTransfer>("{}").toAccountId.has_value());  // missing: the cash box
}

TEST(FinanceRecords, CashEntryCategoryFollowsItsType) {
    Reader reader;
    struct Case {
        const char *json;
        CashType type;
        CashCategory category;
        QString categoryId;
    };
    // An absent or unknown category falls back by type, to otherIncome or otherExpense. A known
    // category is kept even when it contradicts the type, as staffExpense on an income entry. A
    // category id that is blank or not text is derived from the category, so 4 with shopExpense
    // gives "expense_business". A usable id is trimmed and kept even if it does not fit: "
    // expense_rent " stays with productIncome.
    const Case cases[] = {
        {"{}", CashType::income, CashCategory::otherIncome, "income_other"},
        {R"({"type":"expense"})", CashType::expense, CashCategory::otherExpense, "expense_other"},
        {R"({"type":"expense","category":"nope"})", CashType::expense, CashCategory::otherExpense, "expense_other"},
        {R"({"category":"staffExpense","categoryId":""})", CashType::income, CashCategory::staffExpense,
         "expense_staff"},
        {R"({"category":"serviceIncome","categoryId":"  "})", CashType::income, CashCategory::serviceIncome,
         "income_service"},
        {R"({"category":"productIncome","categoryId":" expense_rent "})", CashType::income, CashCategory::productIncome,
         "expense_rent"},
        {R"({"type":"expense","category":"shopExpense","categoryId":4})", CashType::expense, CashCategory::shopExpense,
         "expense_business"},
    };
    for (const Case &c : cases) {
        const CashEntry e = reader.read<CashEntry>(c.json);
        EXPECT_EQ(e.type, c.type) << c.json;
        EXPECT_EQ(e.category, c.category) << c.json;
        EXPECT_EQ(e.categoryId, c.categoryId) << c.json;
    }
    // Called directly, the helper trims the id and prefers it over the one belonging to the
    // category.
    EXPECT_EQ(cashEntryCategoryId(QStringLiteral(" x "), CashCategory::otherIncome), QStringLiteral("x"));
}

TEST(FinanceRecords, OtherRecordFallbacks) {
    Reader reader;
    const CashCategoryDefinition expense = reader.read<CashCategoryDefinition>("{}");
    EXPECT_EQ(expense.id, QStringLiteral("cash-category#100"));
    EXPECT_EQ(expense.name, QStringLiteral("Kategori"));
    EXPECT_EQ(expense.type, CashType::expense);
    EXPECT_EQ(expense.legacyCategory, CashCategory::otherExpense);
    EXPECT_TRUE(expense.isActive);
    EXPECT_FALSE(expense.isSystem);
    EXPECT_EQ(expense.sortOrder, 100);
    // An empty category on an income definition falls back to otherIncome. The fraction of the
    // sort order is cut off, not rounded: 7.9 gives 7, not 8.
    const CashCategoryDefinition income =
        reader.read<CashCategoryDefinition>(R"({"type":"income","legacyCategory":"","sortOrder":7.9})");
    EXPECT_EQ(income.legacyCategory, CashCategory::otherIncome);
    EXPECT_EQ(income.sortOrder, 7);

    // "card" is not a known type name, so the account reads as a bank account. A null name gets
    // the default name, just like a missing one would.
    const FinancialAccount account = reader.read<FinancialAccount>(R"({"type":"card","name":null})");
    EXPECT_EQ(account.name, QStringLiteral("Banka hesabı"));
    EXPECT_EQ(account.type, FinancialAccountType::bankAccount);
    EXPECT_TRUE(account.isActive);
    EXPECT_EQ(account.updatedAt, kReadNow);

    const StaffLedgerEntry ledger = reader.read<StaffLedgerEntry>(R"({"type":"Bonus"})");
    // The number is 103 because the two category definitions and the account before it had no id
    // either and drew 100 to 102.
    EXPECT_EQ(ledger.id, QStringLiteral("ledger#103"));
    // Type names match by exact case: "Bonus" is unknown and falls back to commission.
    EXPECT_EQ(ledger.type, StaffLedgerType::commission);
    EXPECT_EQ(ledger.createdAt, kReadNow);
}

// ---- Computed values

TEST(FinanceRecords, SignedLedgerAmounts) {
    // Amounts are stored without a sign and the type decides it. Commission and bonus count for
    // the staff member, while advance, deduction and payment count against.
    const std::pair<StaffLedgerType, double> cases[] = {
        {StaffLedgerType::commission, 500}, {StaffLedgerType::bonus, 500},    {StaffLedgerType::advance, -500},
        {StaffLedgerType::deduction, -500}, {StaffLedgerType::payment, -500},
    };
    for (const auto &[type, expected] : cases) {
        StaffLedgerEntry e;
        e.type = type;
        e.amount = 500;
        EXPECT_DOUBLE_EQ(e.signedAmount(), expected) << enumName(type);
    }
}

TEST(FinanceRecords, TicketTotals) {
    // With no lines the total is zero, so a payment of 20 leaves a balance of -20. Money owed back
    // does not count as partly paid.
    SalesTicket empty;
    empty.payments = {makePayment(20)};
    EXPECT_EQ(empty.taxTotals(), kZeroTaxTotals);
    EXPECT_DOUBLE_EQ(empty.grossSubtotal(), 0.0);
    EXPECT_DOUBLE_EQ(empty.balance(), -20.0);
    EXPECT_FALSE(empty.isPartiallyPaid());

    // A taxed line and an untaxed one share a discount in proportion to their gross.
    SalesTicket mixed;
    // The first line is 100 including 20 percent, so 83.33 net and 16.67 tax. The second is 2 × 25
    // = 50 without tax. Together that makes 133.33, 16.67 and 150.
    mixed.lines = {makeLine(TicketLineType::service, 1, 100, kVat20Inclusive),
                   makeLine(TicketLineType::product, 2, 25)};
    // The discount of 30 splits 20 to 10, as the gross amounts are 100 and 50. The taxed line
    // drops to 80, which is 66.67 net and 13.33 tax, and the untaxed one to 40. The net is then
    // 106.67 and the total 120.
    mixed.discountAmount = 30;
    EXPECT_DOUBLE_EQ(mixed.grossSubtotal(), 150.0);
    EXPECT_EQ(mixed.taxTotalsBeforeDiscount(), TaxTotals(133.33, 16.67, 150));
    EXPECT_DOUBLE_EQ(mixed.netAfterDiscount(), 106.67);
    EXPECT_DOUBLE_EQ(mixed.taxAfterDiscount(), 13.33);
    EXPECT_DOUBLE_EQ(mixed.total(), 120.0);
    mixed.discountAmount = 500;  // clamped to the subtotal
    EXPECT_DOUBLE_EQ(mixed.total(), 0.0);

    struct Case {
        std::vector<double> payments;
        double balance;
        bool partiallyPaid;
    };
    // Partly paid needs a payment and a noticeable rest. With nothing paid it is false although
    // 100 is due, a rest of 0.005 counts as settled, and a rest of 0.01 still counts as due. An
    // overpaid ticket is not partly paid.
    const Case cases[] = {
        {{}, 100, false},  {{50, 49.995}, 0.005, false}, {{50, 49.99}, 0.01, true},
        {{100}, 0, false}, {{60, 50}, -10, false},
    };
    for (const Case &c : cases) {
        SalesTicket t;
        t.lines = {makeLine(TicketLineType::service, 1, 100)};
        for (double amount : c.payments) t.payments.push_back(makePayment(amount));
        // Compared with a tolerance, since rests such as 100 - 99.995 have no exact binary form.
        EXPECT_NEAR(t.balance(), c.balance, 1e-9) << c.payments.size();
        EXPECT_EQ(t.isPartiallyPaid(), c.partiallyPaid) << c.balance;
    }
}

// Stored figures the calculator refuses count as zero instead of throwing out of a page.
TEST(FinanceRecords, RefusedFiguresCountAsZero) {
    struct Case {
        const char *label;
        double quantity;
        double unitPrice;
        TaxSpec spec;
    };
    // Each case spoils the second line in one way. In the last one both figures are finite, but
    // 1e200 × 1e200 goes beyond the range of a double and becomes infinite.
    const Case cases[] = {
        {"negative quantity", -1, 40, kDefaultTaxSpec},
        {"negative price", 2, -40, kDefaultTaxSpec},
        {"NaN quantity", kNaN, 40, kDefaultTaxSpec},
        {"infinite price", 1, kInf, kVat20Inclusive},
        {"rate above 100", 1, 40, TaxSpec(150, TaxPriceMode::exclusive, TaxTreatment::taxable)},
        {"product overflows", 1e200, 1e200, kDefaultTaxSpec},
    };
    for (const Case &c : cases) {
        SalesTicket t;
        // The good line gives 100 net, 10 tax and 110 gross. These totals must come through
        // unchanged beside the bad line, and the payment of 50 then leaves 60 due.
        t.lines = {makeLine(TicketLineType::service, 1, 100, kVat10Exclusive),
                   makeLine(TicketLineType::product, c.quantity, c.unitPrice, c.spec)};
        t.payments = {makePayment(50)};
        EXPECT_DOUBLE_EQ(t.lines[1].grossTotal(), 0.0) << c.label;
        EXPECT_EQ(t.taxTotalsBeforeDiscount(), TaxTotals(100, 10, 110)) << c.label;
        EXPECT_EQ(t.taxTotals(), TaxTotals(100, 10, 110)) << c.label;
        EXPECT_DOUBLE_EQ(t.balance(), 60.0) << c.label;
        EXPECT_TRUE(t.isPartiallyPaid()) << c.label;
    }
    // A refused discount counts as none, so the total stays 110. That differs from a finite
    // discount that is too large, which is clamped to the subtotal: an infinite one does not bring
    // the total to zero.
    for (double discount : {-5.0, kNaN, kInf}) {
        SalesTicket t;
        t.lines = {makeLine(TicketLineType::service, 1, 100, kVat10Exclusive)};
        t.discountAmount = discount;
        EXPECT_EQ(t.taxTotals(), TaxTotals(100, 10, 110)) << discount;
        EXPECT_DOUBLE_EQ(t.total(), 110.0) << discount;
    }
}

// ---- Repairs of legacy data

class FinanceRepairs : public ::testing::Test {
protected:
    // Declared before the store, so it is set up before the store is built and is destroyed after
    // it.
    TestEnvironment env;
    AppStore store;

    // The returned pointer shares the ticket with the store, so a test can finish setting it up
    // after the call and later see what a repair changed in it. Creation and update time differ,
    // which shows which of them a repair picks.
    std::shared_ptr<SalesTicket> addTicket(const QString &id, std::vector<TicketLine> lines) {
        auto t = std::make_shared<SalesTicket>();
        t->id = id;
        t->createdAt = LocalDateTime(2026, 1, 2, 9);
        t->updatedAt = LocalDateTime(2026, 1, 2, 12);
        t->lines = std::move(lines);
        store.salesTickets.push_back(t);
        return t;
    }
    std::shared_ptr<CashEntry> addEntry(const QString &id, CashType type, CashCategory category,
                                        const QString &description, double amount = 0) {
        auto e = std::make_shared<CashEntry>();
        e->id = id;
        e->type = type;
        e->category = category;
        // The id starts out matching the category, so a repair that changes one and leaves the
        // other can be noticed.
        e->categoryId = cashCategoryIdForLegacy(category);
        e->description = description;
        e->amount = amount;
        e->date = LocalDateTime(2026, 1, 2, 11);
        store.cashEntries.push_back(e);
        return e;
    }
    // Joins the stored text of each entry in store order. Comparing two such texts reveals a
    // changed field, an added entry or a new order.
    std::string cashText() const {
        std::string out;
        for (const auto &e : store.cashEntries) out += recordjson::recordText(*e) + "\n";
        return out;
    }
};

TEST_F(FinanceRepairs, PaidTicketsWithoutPaymentsGetOne) {
    // Closed, paid and without payments: the plain case, where the new payment takes the closing
    // time and the method of the ticket.
    auto closed = addTicket(QStringLiteral("t-closed"), {makeLine(TicketLineType::service, 1, 250)});
    closed->status = TicketStatus::paid;
    closed->closedAt = LocalDateTime(2026, 1, 2, 10);
    closed->paymentMethod = QStringLiteral("Kredi kartı");
    // Paid but without a closing time, so the payment has to take its time from updatedAt.
    auto unclosed = addTicket(QStringLiteral("t-unclosed"), {makeLine(TicketLineType::service, 1, 80)});
    unclosed->status = TicketStatus::paid;
    unclosed->discountAmount = 30;
    // Paid with a total of zero: there is nothing to collect, so the repair adds no payment and
    // leaves stockApplied alone.
    auto free = addTicket(QStringLiteral("t-free"), {makeLine(TicketLineType::service, 1, 0)});
    free->status = TicketStatus::paid;
    auto open = addTicket(QStringLiteral("t-open"), {makeLine(TicketLineType::service, 1, 90)});
    // Already has its payment, so it must get no second one and its stockApplied must stay false.
    auto collected = addTicket(QStringLiteral("t-collected"), {makeLine(TicketLineType::service, 1, 90)});
    collected->status = TicketStatus::paid;
    collected->payments = {makePayment(90)};

    // Read before the repair, because the first payment id contains the number the sequence has
    // now.
    const std::int64_t sequence = store.sequence();
    addLegacyTicketPayments(store);

    ASSERT_EQ(closed->payments.size(), 1u);
    const TicketPayment &payment = closed->payments[0];
    EXPECT_EQ(payment.id,
              QStringLiteral("payment-1772874359123456-") + QString::number(sequence) + QStringLiteral("-abcde"));
    EXPECT_DOUBLE_EQ(payment.amount, 250.0);
    EXPECT_EQ(payment.paymentMethod, QStringLiteral("Kredi kartı"));
    EXPECT_EQ(payment.paidAt, LocalDateTime(2026, 1, 2, 10));
    EXPECT_EQ(payment.note, QStringLiteral("Eski sürüm tahsilatı"));
    // The repair cannot tell who took the money or into which account, so both stay absent.
    EXPECT_FALSE(payment.createdByUserId.has_value());
    EXPECT_FALSE(payment.financialAccountId.has_value());
    // Adding the payment also marks the stock as applied.
    EXPECT_TRUE(closed->stockApplied);
    EXPECT_DOUBLE_EQ(closed->balance(), 0.0);

    ASSERT_EQ(unclosed->payments.size(), 1u);
    EXPECT_DOUBLE_EQ(unclosed->payments[0].amount, 50.0);  // the total after the discount
    EXPECT_EQ(unclosed->payments[0].paidAt, unclosed->updatedAt);

    EXPECT_TRUE(free->payments.empty());
    EXPECT_FALSE(free->stockApplied);
    EXPECT_TRUE(open->payments.empty());
    EXPECT_EQ(collected->payments.size(), 1u);
    EXPECT_FALSE(collected->stockApplied);
    // Two ids were drawn, one for each repaired ticket; the three skipped tickets used none.
    EXPECT_EQ(store.sequence(), sequence + 2);
}

TEST_F(FinanceRepairs, TicketIncomeIsSplitIntoServiceAndProductShares) {
    // The services come to 250 + 50 = 300 and the products to 2 × 50 = 100, so three quarters of
    // the income belong to services and one quarter to products.
    addTicket(QStringLiteral("ticket-1"),
              {makeLine(TicketLineType::service, 1, 250, kVat20Inclusive), makeLine(TicketLineType::product, 2, 50),
               makeLine(TicketLineType::service, 1, 50)});
    // The ticket id is the part before the first " • ", trimmed, so the leading blank does not
    // hinder the lookup. The description itself keeps that blank, also in the new entry.
    auto entry = addEntry(QStringLiteral("cash-1"), CashType::income, CashCategory::otherIncome,
                          QStringLiteral(" ticket-1 • Ayşe • Tahsilat • payment-1"), 200);
    // Values other than the defaults, so the checks below can tell whether the new entry copied
    // them.
    entry->businessId = QStringLiteral("biz-2");
    entry->branchId = QStringLiteral("branch-2");
    entry->financialAccountId = QStringLiteral("financial-account-1");
    entry->paymentMethod = QStringLiteral("Kredi kartı");
    entry->taxSpec = kVat20Inclusive;
    entry->categoryId = QStringLiteral("income_custom");

    splitLegacyTicketIncome(store);

    // The old entry shrinks in place to the service share, and the product share is added after
    // it: 200 becomes 150 and 50, so the sum stays the same.
    ASSERT_EQ(store.cashEntries.size(), 2u);
    EXPECT_DOUBLE_EQ(entry->amount, 150.0);
    EXPECT_EQ(entry->category, CashCategory::serviceIncome);
    EXPECT_EQ(entry->categoryId, QStringLiteral("income_custom"));  // left as it was
    const CashEntry &product = *store.cashEntries[1];
    // The id is derived from the entry that was split, not drawn fresh. That lets a later load
    // recognise a share that is already booked.
    EXPECT_EQ(product.id, QStringLiteral("cash-1-product"));
    EXPECT_EQ(product.businessId, QStringLiteral("biz-2"));
    EXPECT_EQ(product.branchId, QStringLiteral("branch-2"));
    EXPECT_EQ(product.financialAccountId, QStringLiteral("financial-account-1"));
    EXPECT_EQ(product.description, QStringLiteral(" ticket-1 • Ayşe • Tahsilat • payment-1 • Ürün payı"));
    EXPECT_DOUBLE_EQ(product.amount, 50.0);
    EXPECT_EQ(product.type, CashType::income);
    EXPECT_EQ(product.category, CashCategory::productIncome);
    EXPECT_EQ(product.categoryId, QStringLiteral("income_product"));
    EXPECT_EQ(product.paymentMethod, QStringLiteral("Kredi kartı"));
    EXPECT_EQ(product.date, entry->date);
    EXPECT_FALSE(product.isInternalTransfer);
    // The tax spec is not carried over from the entry, which had an inclusive 20 percent.
    EXPECT_EQ(product.taxSpec, kDefaultTaxSpec);

    // The next load finds nothing left to split.
    const std::string once = cashText();
    // The first entry is now serviceIncome and the second productIncome, and the repair acts on
    // income still filed under otherIncome.
    splitLegacyTicketIncome(store);
    EXPECT_EQ(cashText(), once);
}

TEST_F(FinanceRepairs, TicketIncomeCases) {
    // Services 30 and products 10, so an income of 100 divides into 75 and 25.
    addTicket(QStringLiteral("mixed"),
              {makeLine(TicketLineType::service, 1, 30), makeLine(TicketLineType::product, 1, 10)});
    addTicket(QStringLiteral("services"), {makeLine(TicketLineType::service, 1, 30)});
    // The service line of 0.00001 is too small to count. The income is not split and goes to
    // products as a whole.
    addTicket(QStringLiteral("products"),
              {makeLine(TicketLineType::product, 1, 30), makeLine(TicketLineType::service, 1, 0.00001)});
    // A quantity of zero gives no gross to divide by, so entries for this ticket stay as they are.
    addTicket(QStringLiteral("nothing"), {makeLine(TicketLineType::service, 0, 30)});
    // The line with the negative quantity counts as zero, which leaves a ticket of services alone.
    addTicket(QStringLiteral("damaged"),
              {makeLine(TicketLineType::service, 1, 40), makeLine(TicketLineType::product, -1, 10)});
    // The first ticket with an id is the one used. If this one replaced it, the income would
    // become productIncome at 100 instead of a service share of 75.
    addTicket(QStringLiteral("mixed"), {makeLine(TicketLineType::product, 1, 10)});  // a later duplicate id

    struct Case {
        const char *description;
        CashType type;
        CashCategory category;
        double amountAfter;
        CashCategory categoryAfter;
    };
    // A description without a separator is taken as the id as a whole, so "mixed" is found, while
    // "mixed•Ali" is not, because the dot needs a blank on both sides. Entries that are expenses
    // or already have another category are left alone, even when their ticket exists.
    const Case cases[] = {
        {"mixed", CashType::income, CashCategory::otherIncome, 75, CashCategory::serviceIncome},
        {"services • Ali", CashType::income, CashCategory::otherIncome, 100, CashCategory::serviceIncome},
        {"products • Ali", CashType::income, CashCategory::otherIncome, 100, CashCategory::productIncome},
        {"nothing • Ali", CashType::income, CashCategory::otherIncome, 100, CashCategory::otherIncome},
        {"damaged • Ali", CashType::income, CashCategory::otherIncome, 100, CashCategory::serviceIncome},
        {"unknown • Ali", CashType::income, CashCategory::otherIncome, 100, CashCategory::otherIncome},
        {"mixed•Ali", CashType::income, CashCategory::otherIncome, 100, CashCategory::otherIncome},
        {"mixed • Ali", CashType::income, CashCategory::serviceIncome, 100, CashCategory::serviceIncome},
        {"mixed • Ali", CashType::expense, CashCategory::otherIncome, 100, CashCategory::otherIncome},
    };
    // Numbering starts at 0, so the first case becomes "cash-0", and its product share would get
    // the id "cash-0-product".
    int n = 0;
    for (const Case &c : cases)
        addEntry(QStringLiteral("cash-") + QString::number(n++), c.type, c.category, QString::fromUtf8(c.description),
                 100);
    // A product share booked by an earlier load is not booked twice.
    addEntry(QStringLiteral("cash-0-product"), CashType::income, CashCategory::productIncome, QString(), 25);

    splitLegacyTicketIncome(store);

    // One more than the cases, which is the share added beforehand. The first entry is still
    // reduced to 75, but no second share appears.
    ASSERT_EQ(store.cashEntries.size(), std::size(cases) + 1);
    // The cases were added first and in table order, so index i means the same row in both lists.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(store.cashEntries[i]->amount, cases[i].amountAfter) << cases[i].description;
        EXPECT_EQ(store.cashEntries[i]->category, cases[i].categoryAfter) << cases[i].description;
    }
}

TEST_F(FinanceRepairs, LegacyExpensesAreRecategorised) {
    // Blank supplier names must be skipped: each text starts with an empty one, so "Kırtasiye"
    // would otherwise become a shop expense. The third name has blanks around it and still has to
    // match after trimming.
    for (const char *name : {"  ", "", " Mavi Ecza "}) {
        auto supplier = std::make_shared<SupplierAccount>();
        supplier->name = QString::fromUtf8(name);
        store.suppliers.push_back(supplier);
    }
    struct Case {
        const char *description;
        CashType type;
        CashCategory category;
        CashCategory expected;
    };
    // Case does not matter, as "MAAŞ" shows, and "elektrik" is found in the middle of a text too.
    // A supplier name counts just at the start: "mavi ecza ödemesi" matches, "Ödeme mavi ecza"
    // does not. "Personel kira yardımı" goes to staff although it also holds "kira". The last two
    // rows stay as they are, because the repair touches expenses filed under otherExpense and
    // nothing else.
    const Case cases[] = {
        {"Elektrik faturası", CashType::expense, CashCategory::otherExpense, CashCategory::shopExpense},
        {"ocak elektrik", CashType::expense, CashCategory::otherExpense, CashCategory::shopExpense},
        {"Personel kira yardımı", CashType::expense, CashCategory::otherExpense, CashCategory::staffExpense},
        {"MAAŞ", CashType::expense, CashCategory::otherExpense, CashCategory::staffExpense},
        {"mavi ecza ödemesi", CashType::expense, CashCategory::otherExpense, CashCategory::shopExpense},
        {"Ödeme mavi ecza", CashType::expense, CashCategory::otherExpense, CashCategory::otherExpense},
        {"Su faturası", CashType::expense, CashCategory::otherExpense, CashCategory::shopExpense},
        {"Kırtasiye", CashType::expense, CashCategory::otherExpense, CashCategory::otherExpense},
        {"", CashType::expense, CashCategory::otherExpense, CashCategory::otherExpense},
        {"kira", CashType::expense, CashCategory::staffExpense, CashCategory::staffExpense},
        {"kira", CashType::income, CashCategory::otherExpense, CashCategory::otherExpense},
    };
    int n = 0;
    for (const Case &c : cases)
        addEntry(QStringLiteral("cash-") + QString::number(n++), c.type, c.category, QString::fromUtf8(c.description));

    recategoriseLegacyExpenses(store);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(store.cashEntries[i]->category, cases[i].expected) << cases[i].description;
        // Compared with the category before the repair, since the repair leaves the id alone. The
        // first entry ends up as shopExpense but keeps "expense_other".
        EXPECT_EQ(store.cashEntries[i]->categoryId, cashCategoryIdForLegacy(cases[i].category)) << cases[i].description;
    }
}
