/*
 * Turns a basket of products into a paid ticket, takes such a sale back as a whole, and searches
 * past ones. Creating a sale resolves branch, customer and staff first, rebuilds each given line
 * from its stock card, then has the ticket compute its own total and compares the payments with
 * it. Only after the last check is the ticket listed and collected. Refunding follows the same
 * pattern: refusals come first, then stock, cash book, staff ledger and ticket are written. Both
 * gather what they touched in a Changes object and announce it once at the end. A returned text is
 * the reason for a refusal; nullopt means success.
 */
#include "core/store/app_store_direct_sales.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "core/records/business.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"
#include "core/rules/text_folding.h"
#include "core/store/app_store.h"
#include "core/store/app_store_accounts.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_stock.h"
#include "core/store/app_store_tickets.h"
#include "core/store/ticket_steps.h"

using namespace ticketsteps;

namespace {

bool isActiveBranch(const StoreFace &store, const QString &branchId) {
    return std::any_of(store.branches.begin(), store.branches.end(),
                       [&branchId](const auto &b) { return b->isActive && b->id == branchId; });
}

bool worksInBranch(const StaffMember &member, const QString &branchId) {
    return member.isActive && member.branchIds.contains(branchId);
}

// Only a taxable item needs a price mode and a rate. The rate must be finite, above 0 and at most
// 100, so 0 is refused and 100 passes; the isfinite test is needed because NaN would slip through
// both comparisons. An unspecified treatment is refused outright, and any other treatment passes
// without a look at the rate.
std::optional<QString> saleTaxRefusal(const StockItem &item) {
    const TaxSpec &tax = item.saleTaxSpec;
    if (tax.treatment() == TaxTreatment::unspecified)
        return item.name + QStringLiteral(" için satış KDV bilgisi tanımlanmamış.");
    if (tax.treatment() == TaxTreatment::taxable && (tax.priceMode() == TaxPriceMode::unspecified ||
                                                     !std::isfinite(tax.rate()) || tax.rate() <= 0 || tax.rate() > 100))
        return item.name + QStringLiteral(" için geçerli KDV oranı ve KDV dahil/hariç türü seçilmelidir.");
    return std::nullopt;
}

// Missing and blank text both become an empty string, so callers need a single isEmpty test.
QString trimmedOrNone(const std::optional<QString> &text) { return text ? text->trimmed() : QString(); }

// A registered customer must be of the sale's branch; a walk-in needs no record.
std::optional<QString> saleCustomerRefusal(const StoreFace &store, const QString &customer, const QString &branch) {
    // Anonymous ids are let through before the lookup, which would otherwise report them as not
    // found.
    if (isAnonymousCustomerId(customer)) return std::nullopt;
    const auto registered = customerByIdOrNull(store, customer);
    if (!registered) return QStringLiteral("Müşteri bulunamadı.");
    if (registered->branchId != branch) return QStringLiteral("Seçilen müşteri bu mağazaya ait değil.");
    return std::nullopt;
}

// Who a sale's lines are credited to: a user who may not choose sells as the staff member linked to them;
// otherwise a line's own staff member, else the one chosen for the sale.
struct SaleStaff {
    std::optional<QString> forced;
    std::optional<QString> chosen;
};

// Fills at most one of the two fields. Both stay empty when the user may choose but names nobody,
// and the sale then has no default staff member. A forced member is checked against the branch
// here; a chosen one is not, because a line may override it, so readSaleLine checks whoever it
// ends up with.
std::optional<QString> readSaleStaff(const StoreFace &store, const std::optional<QString> &staffId,
                                     const QString &branch, SaleStaff &staff) {
    if (!store.canChooseDirectSaleStaff()) {
        // No signed-in user and a user with a blank link both end as an empty string and get the
        // same refusal.
        const auto user = store.currentUser();
        const QString linked = user ? trimmedOrNone(user->linkedStaffId) : QString();
        if (linked.isEmpty())
            return QStringLiteral("Satış yapabilmek için kullanıcı hesabınız bir personele bağlanmalıdır.");
        const auto member = staffByIdOrNull(store, linked);
        if (!member || !worksInBranch(*member, branch))
            return QStringLiteral("Bağlı personel bu mağazada satış yapmaya yetkili değil.");
        staff.forced = linked;
    } else if (const QString chosen = trimmedOrNone(staffId); !chosen.isEmpty()) {
        staff.chosen = chosen;
    }
    return std::nullopt;
}

// A given line as the sale's product line, at the card's cost and sale tax, or why it cannot be sold.
std::optional<QString> readSaleLine(AppStore &store, const TicketLine &given, const QString &branch,
                                    const SaleStaff &staff, std::vector<TicketLine> &saleLines) {
    if (given.type != TicketLineType::product) return QStringLiteral("Direkt satışta yalnızca ürün satılabilir.");
    if (!isPositiveNumber(given.quantity)) return QStringLiteral("Ürün miktarı sıfırdan büyük olmalıdır.");
    if (!std::isfinite(given.unitPrice) || given.unitPrice < 0) return QStringLiteral("Ürün satış fiyatı geçersiz.");
    // The product is checked along with its factors because two finite numbers can still multiply
    // to a value that is too large or infinite.
    if (auto refusal = amountRefusal({given.quantity, given.unitPrice, given.quantity * given.unitPrice}))
        return refusal;
    const auto item = stockItemByIdOrNull(store, given.referenceId);
    if (!item) return QStringLiteral("Satıştaki ürünlerden biri bulunamadı.");
    if (!item->isActive) return item->name + QStringLiteral(" aktif değil.");
    if (auto refusal = saleTaxRefusal(*item)) return refusal;
    // With A chosen for the sale, a line naming B is credited to B and a line with a blank staff
    // id to A. If C is forced, C gets both lines and the names given on them are ignored.
    std::optional<QString> lineStaff = staff.forced;
    if (!lineStaff) {
        const QString own = trimmedOrNone(given.staffId);
        lineStaff = own.isEmpty() ? staff.chosen : std::optional<QString>(own);
    }
    // A line without any staff member is allowed and skips this check.
    if (lineStaff) {
        const auto member = staffByIdOrNull(store, *lineStaff);
        if (!member) return QStringLiteral("Satış personeli bulunamadı.");
        if (!worksInBranch(*member, branch))
            return member->name + QStringLiteral(" bu mağazada satış için aktif değil.");
    }
    // The line is built afresh instead of copied, so name, cost and tax come from the stock card
    // whatever the caller put in them. Quantity and unit price are the caller's, already checked
    // above.
    TicketLine line;
    line.id = store.nextId("ticket-line");
    line.type = TicketLineType::product;
    line.referenceId = item->id;
    line.name = item->name;
    line.quantity = given.quantity;
    line.unitPrice = given.unitPrice;
    line.costPrice = item->unitCost;
    line.taxSpec = item->saleTaxSpec;
    line.staffId = lineStaff;
    saleLines.push_back(line);
    return std::nullopt;
}

}  // namespace

std::optional<QString> createDirectSale(AppStore &store, const QString &branchId,
                                        const std::optional<QString> &customerId, const LocalDateTime &soldAt,
                                        const std::vector<TicketLine> &lines, const QString &notes, double discount,
                                        const std::vector<TicketPayment> &payments,
                                        const std::optional<QString> &staffId) {
    if (!store.hasPermission(UserPermission::ticketsManage)) return QStringLiteral("Direkt satış yapma yetkiniz yok.");
    Changes changes;
    _ensureBranchFoundation(store);
    ensureBalances(store, changes);
    const QString branch = branchId.trimmed();
    if (!isActiveBranch(store, branch)) return QStringLiteral("Aktif mağaza bulunamadı.");
    if (!branchAvailableToCurrentUser(store, branch)) return QStringLiteral("Bu mağazada satış yapma yetkiniz yok.");
    if (lines.empty()) return QStringLiteral("Satışa en az bir ürün ekleyin.");
    if (payments.empty()) return QStringLiteral("En az bir tahsilat ekleyin.");
    if (!std::isfinite(discount) || discount < 0) return QStringLiteral("İndirim tutarı geçersiz.");
    if (auto refusal = amountRefusal(discount)) return refusal;

    // A blank customer is stored under the walk-in id, so the ticket's customerId is not left
    // empty.
    QString customer = trimmedOrNone(customerId);
    if (customer.isEmpty()) customer = kWalkInCustomerId;
    if (auto refusal = saleCustomerRefusal(store, customer, branch)) return refusal;
    SaleStaff staff;
    if (auto refusal = readSaleStaff(store, staffId, branch, staff)) return refusal;
    std::vector<TicketLine> saleLines;
    // The first line that fails ends the sale. Accepted lines wait in a local vector until then,
    // so a refusal at the third line leaves no half-built ticket in the store.
    for (const auto &given : lines)
        if (auto refusal = readSaleLine(store, given, branch, staff, saleLines)) return refusal;

    auto sale = std::make_shared<SalesTicket>();
    sale->id = store.nextId("direct-sale");
    sale->businessId = AppStore::kBusinessId;
    sale->branchId = branch;
    sale->customerId = customer;
    sale->origin = TicketOrigin::directSale;
    sale->discountAmount = discount;
    sale->notes = notes.trimmed();
    sale->createdAt = soldAt;
    sale->updatedAt = soldAt;
    sale->createdByUserId = signedInUserId(store);
    sale->lines = std::move(saleLines);
    // The ticket works out its total from its own fields, so lines and discount must be set before
    // this call.
    const double total = sale->grossAfterDiscount();
    // Written as "not greater" so that a NaN total is refused as well; a plain "less or equal"
    // test would let it pass.
    if (!(total > kTicketQuantityTolerance)) return QStringLiteral("Satış toplamı sıfır olamaz.");
    if (discount > sale->grossSubtotal() + kMoneyTolerance) return QStringLiteral("İndirim satış toplamını aşamaz.");
    double paid = 0;
    for (const auto &payment : payments) paid += payment.amount;
    // Payments of 60 and 40 settle a total of 100. The comparison uses a tolerance because sums of
    // doubles can be off by a tiny fraction even when the amounts agree.
    if (std::abs(paid - total) > kMoneyTolerance)
        return QStringLiteral("Direkt satışta tahsilat toplamı satış toplamına eşit olmalıdır.");
    // The collection checks payments and branch stock before it writes anything.
    if (auto refusal = collectionRefusal(store, *sale, payments)) return refusal;
    // No refusal is returned from here on. The sale joins the list, the collection is applied to
    // it, and listeners hear of everything in one announcement when the data is complete.
    store.salesTickets.push_back(sale);
    applyCollection(store, changes, *sale, payments);
    changes.announce(store);
    return std::nullopt;
}

// Works in two phases: every refusal is returned before the first write, so a refused refund
// leaves ticket, stock, cash book and ledger as they were. Keep new checks above the point where
// the Changes object is created.
std::optional<QString> refundDirectSale(AppStore &store, SalesTicket &ticket, const QString &paymentMethod,
                                        const std::optional<QString> &financialAccountId, const QString &reason) {
    if (!store.hasPermission(UserPermission::ticketsManage))
        return QStringLiteral("Direkt satış iadesi yapma yetkiniz yok.");
    if (!AppStore::isListed(store.salesTickets, ticket)) return AppStore::kRecordNoLongerListed;
    if (ticket.origin != TicketOrigin::directSale) return QStringLiteral("Bu kayıt direkt satış değil.");
    if (ticket.deletedAt) return QStringLiteral("Silinmiş kayıt iade edilemez.");
    if (ticket.isFullyRefunded()) return QStringLiteral("Bu direkt satış daha önce tamamen iade edilmiş.");
    if (ticket.status != TicketStatus::paid || ticket.payments.empty())
        return QStringLiteral("Yalnızca tamamlanmış direkt satış iade edilebilir.");
    if (store.isAuthenticated() && !branchAvailableToCurrentUser(store, ticket.branchId))
        return QStringLiteral("Bu mağazada iade yapma yetkiniz yok.");
    // The normalised method is used for the account check, the cash entry and the refund record
    // alike, so the three agree.
    const QString method = paymentMethodOrCash(paymentMethod);
    if (auto refusal = validateFinancialAccountForPayment(store, CashType::expense, financialAccountId, method,
                                                          QStringLiteral("İade hesabı")))
        return refusal;
    // What was actually paid goes back; the ticket's discounted total stands in only when the paid
    // amount is not above zero.
    const double paid = ticket.paidAmount();
    const double amount = paid > 0 ? paid : ticket.grossAfterDiscount();
    if (!(amount > kTicketQuantityTolerance)) return QStringLiteral("İade edilecek tutar bulunamadı.");

    const LocalDateTime now = LocalDateTime::now();
    Changes changes;
    changes.add(Collection::salesTickets, ticket.id);
    // Drawn before the writes because the cash entry's description and the refund record both
    // carry it, which ties the two together.
    const QString refundId = store.nextId("refund");
    // The commissions are gathered into a list of their own first, so the later loop does not walk
    // the store's ledger while deductions are being written.
    RecordList<StaffLedgerEntry> commissions;
    for (const auto &entry : store.staffLedgerEntries)
        if (entry->ticketId == ticket.id && entry->type == StaffLedgerType::commission) commissions.push_back(entry);
    reverseTicketProductStock(store, changes, ticket, now, QStringLiteral("iadesi"), QStringLiteral("direkt satış"));

    auto entry = std::make_shared<CashEntry>();
    entry->id = store.nextId("cash");
    entry->businessId = AppStore::kBusinessId;
    entry->branchId = ticket.branchId;
    entry->type = CashType::expense;
    entry->category = CashCategory::otherExpense;
    entry->categoryId = cashCategoryIdForLegacy(CashCategory::otherExpense);
    const QString trimmedReason = reason.trimmed();
    entry->description = ticket.id + QStringLiteral(" • Direkt satış iadesi ") + refundId;
    if (!trimmedReason.isEmpty()) entry->description += QStringLiteral(" • ") + trimmedReason;
    entry->amount = amount;
    entry->paymentMethod = method;
    entry->date = now;
    entry->financialAccountId = financialAccountId;
    store.cashEntries.push_back(entry);
    changes.add(Collection::cashEntries, entry->id);

    // The commission entries stay in the ledger and are offset, not removed. A commission of 15
    // gets a deduction of 15 for the same staff member and ticket line; one that is zero or
    // negative has nothing to take back and is skipped.
    for (const auto &commission : commissions) {
        if (!(commission->amount > kTicketQuantityTolerance)) continue;
        insertLedgerEntry(store, changes, "staff-ledger", ticket, commission->staffId, StaffLedgerType::deduction,
                          commission->amount, QStringLiteral("Direkt satış iadesi • ") + ticket.id, now,
                          commission->ticketLineId);
    }

    TicketRefund refund;
    refund.id = refundId;
    refund.amount = amount;
    refund.paymentMethod = method;
    refund.refundedAt = now;
    refund.reason = trimmedReason;
    refund.createdByUserId = signedInUserId(store);
    refund.financialAccountId = financialAccountId;
    refund.isFullRefund = true;
    ticket.refunds.push_back(refund);
    // The status also guards against a second refund: the check at the top accepts only paid
    // sales, so another call for this ticket is refused.
    ticket.status = TicketStatus::cancelled;
    ticket.updatedAt = now;
    changes.announce(store);
    return std::nullopt;
}

RecordList<SalesTicket> directSaleHistory(const StoreFace &store, const QString &query) {
    const QString needle = simpleLower(query.trimmed());
    RecordList<SalesTicket> sales;
    for (const auto &sale : store.salesTickets) {
        if (sale->origin != TicketOrigin::directSale || sale->branchId != store.currentBranchId) continue;
        // A blank query skips the text building and keeps each direct sale of the branch.
        if (!needle.isEmpty()) {
            // The customer may no longer be found; the sale then stays searchable by its other
            // texts.
            const auto customer = customerByIdOrNull(store, sale->customerId);
            QStringList names;
            for (const auto &line : sale->lines) names << line.name;
            QStringList reasons;
            for (const auto &refund : sale->refunds) reasons << refund.reason;
            // The parts are joined with spaces into one text, so a query may span neighbouring
            // parts: lines named "Comb" and "Brush" are found by "comb brush".
            const QString text =
                QStringList{sale->id, customer ? customer->name : QString(), names.join(QLatin1Char(' ')),
                            reasons.join(QLatin1Char(' ')), sale->paymentMethod}
                    .join(QLatin1Char(' '));
            if (!simpleLower(text).contains(needle)) continue;
        }
        sales.push_back(sale);
    }
    auto timeOf = [](const SalesTicket &sale) { return sale.closedAt ? *sale.closedAt : sale.createdAt; };
    // The arguments are swapped on purpose to put later times first. Sales with equal times keep
    // their order in the store because the sort is stable.
    std::stable_sort(sales.begin(), sales.end(), [&](const auto &a, const auto &b) { return timeOf(*b) < timeOf(*a); });
    return sales;
}
