/*
 * Defines the money records that are stored: tickets with their lines, payments and refunds, cash
 * entries and categories, accounts, transfers and staff ledger entries. Each record's visit hands
 * its fields, with their stored keys and reading rules, to a generic visitor, so one list serves
 * both reading and writing. The order inside visit matters, because some rules take their fallback
 * from a field visited earlier. Member initialisers serve records built in code, while the rules
 * serve values that are missing or unusable in a document. Totals are not stored with a ticket but
 * worked out from its fields on demand.
 */
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"
#include "core/records/tax.h"

enum class TicketStatus { open, paid, cancelled };
// The names must stay in the order of the enumerators, because enumName uses the value as an
// index: paid is 1 and gives names[1], "paid". The texts are also what documents hold, so renaming
// one makes older values unreadable and sends them to the fallback.
VORLA_ENUM_NAMES(TicketStatus, "open", "paid", "cancelled");

enum class TicketOrigin { ticket, directSale };
VORLA_ENUM_NAMES(TicketOrigin, "ticket", "directSale");

enum class TicketLineType { service, product };
VORLA_ENUM_NAMES(TicketLineType, "service", "product");

enum class CashType { income, expense };
VORLA_ENUM_NAMES(CashType, "income", "expense");

// A new category needs a name in the same position below and a case in cashCategoryIdForLegacy;
// without the case it would get "expense_other".
enum class CashCategory { serviceIncome, productIncome, otherIncome, shopExpense, staffExpense, otherExpense };
// These names are not the category ids: shopExpense is stored as "shopExpense", but its category
// id is "expense_business".
VORLA_ENUM_NAMES(CashCategory, "serviceIncome", "productIncome", "otherIncome", "shopExpense", "staffExpense",
                 "otherExpense");

enum class FinancialAccountType { bankAccount, debitCard, creditCard, overdraft };
VORLA_ENUM_NAMES(FinancialAccountType, "bankAccount", "debitCard", "creditCard", "overdraft");

// The type decides the sign in StaffLedgerEntry::signedAmount, where a type without a case of its
// own counts as taken off.
enum class StaffLedgerType { commission, bonus, advance, deduction, payment };
VORLA_ENUM_NAMES(StaffLedgerType, "commission", "bonus", "advance", "deduction", "payment");

// The category id a legacy category stands for ("income_service", …, "expense_other").
QString cashCategoryIdForLegacy(CashCategory category);
// The category id of a new or read entry: the given id trimmed, or the legacy category's id when it is blank.
QString cashEntryCategoryId(const QString &givenId, CashCategory category);
// Serves as the fallback when a stored category is unreadable, so that it still agrees with the
// direction of the money.
constexpr CashCategory defaultCashCategory(CashType type) {
    return type == CashType::income ? CashCategory::otherIncome : CashCategory::otherExpense;
}

// One position on a ticket. Its amounts come from quantity, unitPrice and taxSpec together; the
// other fields have no part in the tax breakdown.
struct TicketLine {
    QString id;
    TicketLineType type = TicketLineType::service;
    QString referenceId;
    QString name;
    double quantity = 1.0;
    double unitPrice = 0.0;
    // Not part of the ticket's totals, and so not checked by taxBreakdown either.
    double costPrice = 0.0;
    TaxSpec taxSpec;
    std::optional<QString> staffId;
    std::optional<QString> appointmentId;
    QString sourceType;
    QString sourceId;
    QString sourceLabel;
    bool stockHandledExternally = false;

    // A line whose stored figures the calculator refuses (negative or not finite) counts as zero,
    // so a damaged document never breaks the pages that show the ticket.
    TaxBreakdown taxBreakdown() const;
    double grossTotal() const;

    // The quoted texts are the keys in stored documents. Changing one makes the value under the
    // old key go unread, and the rule's fallback takes its place.
    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"ticket-line"});
        v("type", type, rule::Enum<TicketLineType>{TicketLineType::service});
        v("referenceId", referenceId, rule::Text{});
        v("name", name, rule::Text{});
        // A line without a usable quantity counts as one piece; a fallback of zero would silently
        // remove its price from the total.
        v("quantity", quantity, rule::Real{1.0});
        v("unitPrice", unitPrice, rule::Real{});
        v("costPrice", costPrice, rule::Real{});
        v("taxSpec", taxSpec, rule::Default{});
        // Stricter than the plain texts around it: a number here fails the whole read, while null
        // is accepted as absent.
        v("staffId", staffId, rule::CastText{});
        v("appointmentId", appointmentId, rule::CastText{});
        v("sourceType", sourceType, rule::Text{});
        v("sourceId", sourceId, rule::Text{});
        v("sourceLabel", sourceLabel, rule::Text{});
        v("stockHandledExternally", stockHandledExternally, rule::Bool{false});
    }
};

// Money collected on a ticket. SalesTicket::paidAmount adds up the amounts as they stand, without
// looking at the method or the date.
struct TicketPayment {
    QString id;
    double amount = 0.0;
    QString paymentMethod = QStringLiteral("Nakit");
    LocalDateTime paidAt;
    QString note;
    std::optional<QString> createdByUserId;
    std::optional<QString> financialAccountId;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"payment"});
        v("amount", amount, rule::Real{});
        v("paymentMethod", paymentMethod, rule::Text{"Nakit"});
        // A payment without a readable date takes the time of reading, so reading the same
        // document again gives another time until the record is stored with a date.
        v("paidAt", paidAt, rule::DateOrNow{});
        v("note", note, rule::Text{});
        v("createdByUserId", createdByUserId, rule::CastText{});
        // Takes a number as well as a text, so a stored 7 becomes "7", unlike createdByUserId
        // above, where a number fails the read.
        v("financialAccountId", financialAccountId, rule::TextForm{});
    }
};

// Money given back on a ticket. It changes neither the totals nor the paid amount; the ticket only
// asks whether a refund is flagged as full.
struct TicketRefund {
    QString id;
    double amount = 0.0;
    QString paymentMethod = QStringLiteral("Nakit");
    LocalDateTime refundedAt;
    QString reason;
    std::optional<QString> createdByUserId;
    std::optional<QString> financialAccountId;
    bool isFullRefund = true;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"refund"});
        v("amount", amount, rule::Real{});
        v("paymentMethod", paymentMethod, rule::Text{"Nakit"});
        v("refundedAt", refundedAt, rule::DateOrNow{});
        v("reason", reason, rule::Text{});
        v("createdByUserId", createdByUserId, rule::CastText{});
        v("financialAccountId", financialAccountId, rule::TextForm{});
        // A refund stored without the flag counts as full, which is enough for
        // SalesTicket::isFullyRefunded to answer true whatever the amount.
        v("isFullRefund", isFullRefund, rule::Bool{true});
    }
};

// The bill of a visit or a direct sale. The list of tickets is kept newest first.
struct SalesTicket {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString customerId;
    std::optional<QString> appointmentId;
    TicketOrigin origin = TicketOrigin::ticket;
    // The totals do not depend on the status: a cancelled ticket still reports its full figures,
    // and callers must leave it out themselves where that matters.
    TicketStatus status = TicketStatus::open;
    QString paymentMethod = QStringLiteral("Nakit");
    // An amount of money taken off the gross sum, not a percentage.
    double discountAmount = 0.0;
    QString notes;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;
    std::optional<LocalDateTime> closedAt;
    std::optional<QString> createdByUserId;
    std::optional<LocalDateTime> correctedAt;
    std::optional<QString> correctedByUserId;
    // A deleted ticket can stay in the list with this date set; the totals do not look at it.
    std::optional<LocalDateTime> deletedAt;
    std::optional<QString> deletedByUserId;
    bool stockApplied = false;
    std::vector<TicketPayment> payments;
    std::vector<TicketRefund> refunds;
    std::vector<TicketLine> lines;

    // Recomputed at every call from the current fields.
    TaxTotals taxTotalsBeforeDiscount() const;
    // Sum of the lines with tax and before the discount; a refused line adds zero.
    double grossSubtotal() const;
    // A discount the calculator refuses (negative or not finite) counts as no discount.
    TaxTotals taxTotals() const;
    double grossAfterDiscount() const;
    double total() const { return grossAfterDiscount(); }
    double netAfterDiscount() const;
    double taxAfterDiscount() const;
    // Sum of the payments only, with refunds left out.
    double paidAmount() const;
    // Not rounded; negative when more was collected than the total.
    double balance() const;
    // False when nothing has been paid, and also once the remainder is no more than 0.009.
    bool isPartiallyPaid() const;
    bool isFullyRefunded() const;

    // Two rules read members filled earlier in this list: updatedAt falls back to createdAt, and
    // stockApplied to whether status is paid. Each rule is built when its line runs, so moving
    // either line above its source would use the member's initial value instead of the stored one.
    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"ticket"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("customerId", customerId, rule::Text{});
        v("appointmentId", appointmentId, rule::CastText{});
        v("origin", origin, rule::Enum<TicketOrigin>{TicketOrigin::ticket});
        // An unknown status name reads as open, and then a missing stockApplied gives false.
        v("status", status, rule::Enum<TicketStatus>{TicketStatus::open});
        v("paymentMethod", paymentMethod, rule::Text{"Nakit"});
        v("discountAmount", discountAmount, rule::Real{});
        v("notes", notes, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        // When both dates are missing they end up equal, because the time drawn for createdAt is
        // copied here instead of being drawn a second time.
        v("updatedAt", updatedAt, rule::DateOr{createdAt});
        v("closedAt", closedAt, rule::Date{});
        v("createdByUserId", createdByUserId, rule::CastText{});
        v("correctedAt", correctedAt, rule::Date{});
        v("correctedByUserId", correctedByUserId, rule::CastText{});
        v("deletedAt", deletedAt, rule::Date{});
        v("deletedByUserId", deletedByUserId, rule::CastText{});
        // Documents from before the flag existed took the stock off when the ticket was paid.
        v("stockApplied", stockApplied, rule::Bool{status == TicketStatus::paid});
        // The nested records are read through their own visit, so their rules apply: a payment
        // without a usable amount, for example, counts as 0.
        v("payments", payments, rule::Default{});
        v("refunds", refunds, rule::Default{});
        v("lines", lines, rule::Default{});
    }
};

// A cash book entry; new entries are appended.
struct CashEntry {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString description;
    double amount = 0.0;  // not signed: the type gives the direction
    CashType type = CashType::income;
    CashCategory category = CashCategory::otherIncome;
    // Matches the initial category: cashCategoryIdForLegacy gives "income_other" for otherIncome.
    // Code that sets another category has to set this too, for instance through
    // cashEntryCategoryId.
    QString categoryId = QStringLiteral("income_other");
    QString paymentMethod = QStringLiteral("Nakit");
    LocalDateTime date;
    std::optional<QString> financialAccountId;
    bool isInternalTransfer = false;
    TaxSpec taxSpec;
    // Both tax figures are kept as stored; reading does not work them out again from amount and
    // taxSpec, so code that changes the amount must update them.
    double taxNetAmount = 0.0;
    double taxAmount = 0.0;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"cash"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("description", description, rule::Text{});
        v("amount", amount, rule::Real{});
        v("type", type, rule::Enum<CashType>{CashType::income});
        // Needs type to be read first. An expense with an unknown category name becomes
        // otherExpense, not otherIncome.
        v("category", category, rule::Enum<CashCategory>{defaultCashCategory(type)});
        // The fallback is blank on purpose, unlike the member's initial "income_other": a blank
        // tells afterRead to derive the id from the category, where a fixed id could contradict an
        // expense.
        v("categoryId", categoryId, rule::Text{});
        v("paymentMethod", paymentMethod, rule::Text{"Nakit"});
        v("date", date, rule::DateOrNow{});
        v("financialAccountId", financialAccountId, rule::TextForm{});
        v("isInternalTransfer", isInternalTransfer, rule::Bool{false});
        v("taxSpec", taxSpec, rule::Default{});
        v("taxNetAmount", taxNetAmount, rule::Real{});
        v("taxAmount", taxAmount, rule::Real{});
    }
    // Runs after all fields are in, so the category is final. An expense with neither category nor
    // id stored gets otherExpense and then "expense_other", while a stored id is kept apart from
    // its outer blanks.
    void afterRead(recordjson::ReadContext &) { categoryId = cashEntryCategoryId(categoryId, category); }
};

// A category a cash entry can be filed under, tied to one of the fixed legacy categories.
struct CashCategoryDefinition {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name = QStringLiteral("Kategori");
    // Expense here, whereas a cash entry without a type reads as income.
    CashType type = CashType::expense;
    CashCategory legacyCategory = CashCategory::otherExpense;
    bool isActive = true;
    bool isSystem = false;  // comes with the program and cannot be deleted
    int sortOrder = 100;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"cash-category"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("name", name, rule::Text{"Kategori"});
        v("type", type, rule::Enum<CashType>{CashType::expense});
        // Follows the type read just above, so an income category without a legacy name maps to
        // otherIncome.
        v("legacyCategory", legacyCategory, rule::Enum<CashCategory>{defaultCashCategory(type)});
        v("isActive", isActive, rule::Bool{true});
        v("isSystem", isSystem, rule::Bool{false});
        // Categories stored without a position share 100, so the number alone does not give them a
        // definite order.
        v("sortOrder", sortOrder, rule::Int{100});
    }
};

// A bank or card account; kept on this device only.
struct FinancialAccount {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name = QStringLiteral("Banka hesabı");
    FinancialAccountType type = FinancialAccountType::bankAccount;
    QString bankName;
    QString iban;
    QString lastFour;
    // A usable stored value is kept with its sign, and nothing in this record checks it.
    double openingBalance = 0.0;
    double creditLimit = 0.0;
    QString notes;
    bool isActive = true;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"financial-account"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("name", name, rule::Text{"Banka hesabı"});
        v("type", type, rule::Enum<FinancialAccountType>{FinancialAccountType::bankAccount});
        v("bankName", bankName, rule::Text{});
        v("iban", iban, rule::Text{});
        v("lastFour", lastFour, rule::Text{});
        v("openingBalance", openingBalance, rule::Real{});
        v("creditLimit", creditLimit, rule::Real{});
        v("notes", notes, rule::Text{});
        v("isActive", isActive, rule::Bool{true});
        v("createdAt", createdAt, rule::DateOrNow{});
        // Unlike the ticket's updatedAt, a missing value takes the time of reading and not
        // createdAt, so it can be later than a stored creation date.
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

// Money moved between accounts; a missing side is the cash box.
struct FinancialTransfer {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    // Absent means the cash box: with only toAccountId set, money goes from the cash box into that
    // account.
    std::optional<QString> fromAccountId;
    std::optional<QString> toAccountId;
    double amount = 0.0;
    LocalDateTime date;
    QString description;
    std::optional<QString> cashEntryId;
    std::optional<QString> createdByUserId;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"financial-transfer"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        // Null stays absent and so keeps its meaning of the cash box, and an account id stored as
        // a number is taken as its text.
        v("fromAccountId", fromAccountId, rule::TextForm{});
        v("toAccountId", toAccountId, rule::TextForm{});
        v("amount", amount, rule::Real{});
        v("date", date, rule::DateOrNow{});
        v("description", description, rule::Text{});
        v("cashEntryId", cashEntryId, rule::TextForm{});
        v("createdByUserId", createdByUserId, rule::CastText{});
    }
};

// An entry of a staff member's account; the list is kept newest first.
struct StaffLedgerEntry {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString staffId;
    StaffLedgerType type = StaffLedgerType::commission;
    double amount = 0.0;  // not signed: the type gives the direction
    QString description;
    LocalDateTime createdAt;
    std::optional<QString> ticketId;
    std::optional<QString> ticketLineId;
    std::optional<QString> createdByUserId;

    // Owed to the staff member for commission and bonus; taken off for the rest.
    double signedAmount() const;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"ledger"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("staffId", staffId, rule::Text{});
        // An unknown type name reads as commission, which signedAmount counts as owed to the staff
        // member.
        v("type", type, rule::Enum<StaffLedgerType>{StaffLedgerType::commission});
        v("amount", amount, rule::Real{});
        v("description", description, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        // The links to a ticket and its line may be null, but any other value that is not text
        // fails the read.
        v("ticketId", ticketId, rule::CastText{});
        v("ticketLineId", ticketLineId, rule::CastText{});
        v("createdByUserId", createdByUserId, rule::CastText{});
    }
};
