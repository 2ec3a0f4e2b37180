/*
 * Declares the stock and supplier records: items, branch levels, movements, transfers, supplier
 * accounts and their ledger. Each stored struct has a visit template that hands a visitor a key, a
 * member and a rule for it, so the struct fixes the names and their order while the visitor
 * decides what is done with them. Stored records refer to one another by id text, except that a
 * transfer holds its lines by value. StockTransfer also has afterRead, which needs status,
 * receivedAt and completedAt to be in place first. SupplierPurchaseLine has no visit and passes
 * its numbers to TaxCalculator.
 */
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"
#include "core/records/tax.h"

// The names stand in the order of the enumerators, so a new unit goes into both lists at the same
// place.
enum class StockUnit { piece, box, gram, kilogram, milliliter, liter };
VORLA_ENUM_NAMES(StockUnit, "piece", "box", "gram", "kilogram", "milliliter", "liter");

// The type decides how a movement's quantity reads: taking 3 away is stockOut with 3, or
// adjustment with -3.
enum class StockMovementType { stockIn, stockOut, adjustment };
VORLA_ENUM_NAMES(StockMovementType, "stockIn", "stockOut", "adjustment");

// afterRead tests for completed before it fills in receivedAt. A requested transfer has no time
// field of its own for that step.
enum class StockTransferStatus { draft, requested, inTransit, received, completed, cancelled };
VORLA_ENUM_NAMES(StockTransferStatus, "draft", "requested", "inTransit", "received", "completed", "cancelled");

// signedAmount negates payment alone, so a further kind added here would raise the balance unless
// that method changes too.
enum class SupplierLedgerType { purchase, payment };
VORLA_ENUM_NAMES(SupplierLedgerType, "purchase", "payment");

struct StockItem {
    QString id;
    // The same literal stands in the rule in visit. Change both together, or the member's start
    // value and the rule's will differ.
    QString businessId = QStringLiteral("vudi-vevev");
    QString name;
    QString category;
    QString brand;
    QString barcode;
    StockUnit unit = StockUnit::piece;
    double quantity = 0;      // all branches together; the stock operations keep it equal to the branch balances' sum
    double minimumLevel = 0;  // low at or below it; new branch balances start with it
    double unitCost = 0;
    double salePrice = 0;
    // Cost and sale price have separate tax settings, so unitCost may be without tax while
    // salePrice includes it.
    TaxSpec purchaseTaxSpec;
    TaxSpec saleTaxSpec;
    bool isRetailProduct = false;
    QString supplier;  // the supplier's name as typed
    // Optional beside the typed name: an item can name a supplier without being linked to a
    // SupplierAccount.
    std::optional<QString> supplierId;
    QString notes;
    bool isActive = true;
    // Starts as 1970-01-01 00:00, not as the current time, so code that builds an item must set
    // it.
    LocalDateTime updatedAt;

    template <class V>
    void visit(V &v) {
        // A key is a string apart from the member's name. Renaming the member leaves the key as it
        // was, and changing the key changes what the visitor is given.
        v("id", id, rule::Id{"stock"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        // The member starts empty while the rule carries a text, so an item built in code has no
        // name until one is set. The same holds for category.
        v("name", name, rule::Text{"Stok"});
        v("category", category, rule::Text{"Genel"});
        v("brand", brand, rule::Text{});
        v("barcode", barcode, rule::Text{});
        v("unit", unit, rule::Enum<StockUnit>{StockUnit::piece});
        v("quantity", quantity, rule::Real{});
        v("minimumLevel", minimumLevel, rule::Real{});
        v("unitCost", unitCost, rule::Real{});
        v("salePrice", salePrice, rule::Real{});
        v("purchaseTaxSpec", purchaseTaxSpec, rule::Default{});
        v("saleTaxSpec", saleTaxSpec, rule::Default{});
        v("isRetailProduct", isRetailProduct, rule::Bool{false});
        v("supplier", supplier, rule::Text{});
        v("supplierId", supplierId, rule::CastText{});
        v("notes", notes, rule::Text{});
        v("isActive", isActive, rule::Bool{true});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

// The level of one item in one branch; its id is "branch-stock-<branch id>-<item id>".
struct BranchStockBalance {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString stockItemId;
    // Branches holding 4 and 6 make the item's own quantity 10, so a change here must go with the
    // same change there.
    double quantity = 0;
    // A number of its own once the balance exists: changing it leaves the item's minimumLevel
    // alone, and the other way round.
    double minimumLevel = 0;
    LocalDateTime updatedAt;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"branch-stock"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("stockItemId", stockItemId, rule::Text{});
        v("quantity", quantity, rule::Real{});
        v("minimumLevel", minimumLevel, rule::Real{});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

struct StockMovement {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString stockItemId;
    StockMovementType type = StockMovementType::adjustment;
    double quantity = 0;  // positive for stockIn and stockOut; the signed change for an adjustment
    QString reason;
    LocalDateTime createdAt;
    std::optional<QString> createdByUserId;
    // Held apart from StockItem::unitCost, so a later change of the item's cost does not alter
    // past movements.
    double unitCostSnapshot = 0;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"movement"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("stockItemId", stockItemId, rule::Text{});
        // If the type ends up as adjustment, quantity counts with its sign, so a positive number
        // means an increase.
        v("type", type, rule::Enum<StockMovementType>{StockMovementType::adjustment});
        v("quantity", quantity, rule::Real{});
        v("reason", reason, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("createdByUserId", createdByUserId, rule::CastText{});
        v("unitCostSnapshot", unitCostSnapshot, rule::Real{});
    }
};

// A line has no id of its own. It lives in its transfer's vector and is copied and destroyed with
// it.
struct StockTransferLine {
    QString stockItemId;
    double quantity = 0;
    double unitCostSnapshot = 0;

    template <class V>
    void visit(V &v) {
        v("stockItemId", stockItemId, rule::Text{});
        v("quantity", quantity, rule::Real{});
        v("unitCostSnapshot", unitCostSnapshot, rule::Real{});
    }
};

struct StockTransfer {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    // Both ends start as the same branch, so a new transfer leads from a branch to itself until
    // one end is set.
    QString fromBranchId = QStringLiteral("branch-main");
    QString toBranchId = QStringLiteral("branch-main");
    std::vector<StockTransferLine> lines;
    StockTransferStatus status = StockTransferStatus::draft;
    QString note;
    LocalDateTime createdAt;
    // These times are optional so that a step with no recorded time stays distinct from the 1970
    // start value of LocalDateTime.
    std::optional<LocalDateTime> shippedAt;
    std::optional<LocalDateTime> receivedAt;
    std::optional<LocalDateTime> completedAt;
    std::optional<LocalDateTime> cancelledAt;
    std::optional<QString> createdByUserId;
    std::optional<QString> shippedByUserId;
    std::optional<QString> receivedByUserId;
    std::optional<QString> cancelledByUserId;

    // The lines are stored last, after the user ids.
    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"stock-transfer"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("fromBranchId", fromBranchId, rule::Text{"branch-main"});
        v("toBranchId", toBranchId, rule::Text{"branch-main"});
        v("status", status, rule::Enum<StockTransferStatus>{StockTransferStatus::draft});
        v("note", note, rule::Text{});
        v("createdAt", createdAt, rule::DateOrNow{});
        // The step times use Date where createdAt uses DateOrNow, because an empty time has a
        // meaning here and must not turn into the present. afterRead relies on that to see that
        // receivedAt is missing.
        v("shippedAt", shippedAt, rule::Date{});
        v("receivedAt", receivedAt, rule::Date{});
        v("completedAt", completedAt, rule::Date{});
        v("cancelledAt", cancelledAt, rule::Date{});
        // The user ids here go through TextForm, while createdByUserId in StockMovement goes
        // through CastText. Check the rule before copying such a line between structs.
        v("createdByUserId", createdByUserId, rule::TextForm{});
        v("shippedByUserId", shippedByUserId, rule::TextForm{});
        v("receivedByUserId", receivedByUserId, rule::TextForm{});
        v("cancelledByUserId", cancelledByUserId, rule::TextForm{});
        // The elements are StockTransferLine values, which bring their own visit and so their own
        // keys and rules.
        v("lines", lines, rule::Default{});
    }
    // Older versions completed transfers without a received time.
    void afterRead(recordjson::ReadContext &ctx);
};

struct SupplierAccount {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString name;
    QString phone;
    QString address;
    QString taxOffice;
    QString taxNumber;
    QString notes;
    bool isActive = true;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"supplier"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        // As with StockItem, the member starts empty and the fallback text is in the rule alone.
        v("name", name, rule::Text{"Toptancı"});
        v("phone", phone, rule::Text{});
        v("address", address, rule::Text{});
        v("taxOffice", taxOffice, rule::Text{});
        v("taxNumber", taxNumber, rule::Text{});
        v("notes", notes, rule::Text{});
        v("isActive", isActive, rule::Bool{true});
        v("createdAt", createdAt, rule::DateOrNow{});
        v("updatedAt", updatedAt, rule::DateOrNow{});
    }
};

struct SupplierLedgerEntry {
    QString id;
    QString businessId = QStringLiteral("vudi-vevev");
    QString branchId = QStringLiteral("branch-main");
    QString supplierId;
    SupplierLedgerType type = SupplierLedgerType::purchase;
    // A purchase of 500 and a payment of 200 are stored as 500 and 200. signedAmount gives 500 and
    // -200, which leaves a balance of 300.
    double amount = 0;  // never signed; see signedAmount
    QString description;
    LocalDateTime date;
    QString paymentMethod;  // empty for a purchase
    std::optional<QString> stockItemId;
    double quantity = 0;
    // signedAmount reads amount alone, so changing quantity, unitCost or taxSpec does not move the
    // balance unless amount is changed as well.
    double unitCost = 0;
    TaxSpec taxSpec;
    // An invoice with two lines and one payment makes three entries with the same value here.
    std::optional<QString> purchaseBatchId;  // shared by the lines and payments of one invoice
    QString invoiceNumber;
    std::optional<QString> createdByUserId;
    std::optional<QString> financialAccountId;

    template <class V>
    void visit(V &v) {
        v("id", id, rule::Id{"supplier-entry"});
        v("businessId", businessId, rule::Text{"vudi-vevev"});
        v("branchId", branchId, rule::Text{"branch-main"});
        v("supplierId", supplierId, rule::Text{});
        v("type", type, rule::Enum<SupplierLedgerType>{SupplierLedgerType::purchase});
        v("amount", amount, rule::Real{});
        v("description", description, rule::Text{});
        v("date", date, rule::DateOrNow{});
        v("paymentMethod", paymentMethod, rule::Text{});
        v("stockItemId", stockItemId, rule::CastText{});
        v("quantity", quantity, rule::Real{});
        v("unitCost", unitCost, rule::Real{});
        v("taxSpec", taxSpec, rule::Default{});
        v("purchaseBatchId", purchaseBatchId, rule::CastText{});
        v("invoiceNumber", invoiceNumber, rule::Text{});
        v("createdByUserId", createdByUserId, rule::CastText{});
        // Uses TextForm, unlike the other optional ids of this struct, which use CastText.
        v("financialAccountId", financialAccountId, rule::TextForm{});
    }

    // What the entry adds to the supplier's balance: a purchase raises it, a payment lowers it.
    double signedAmount() const;
};

// One line of a purchase being entered; handed to the purchase operation, never stored.
struct SupplierPurchaseLine {
    // Shares ownership of the item and may be null. The tax figures come from the fields below,
    // not from the item's own unitCost or purchaseTaxSpec.
    std::shared_ptr<StockItem> stockItem;
    double quantity = 0;
    double unitCost = 0;
    TaxSpec taxSpec;

    // Throws TaxArgumentError for a negative or non-finite quantity or unit cost.
    TaxBreakdown taxBreakdown() const;
    // Runs the whole calculation on each call and throws as taxBreakdown does. With 3 units at 10
    // and a taxable rate of 20, an exclusive price gives 36 and an inclusive one 30.
    double grossTotal() const;
};
