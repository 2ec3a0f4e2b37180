#pragma once

// Sums and decisions of the sales tickets that need no store: prices, payment accounts, loyalty points, the
// cash split of a payment, commissions and the stock a ticket holds out.

#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"

// Balances, payments and totals agree within this much money.
inline constexpr double kMoneyTolerance = 0.009;
// Quantities and cash parts at or below this count as none.
inline constexpr double kTicketQuantityTolerance = 0.0001;

// The price a customer pays for one unit of a service and the rule that gave it.
struct PriceResult {
    double price = 0.0;
    QString label;
};
// A custom price first; else the group's price, less the active plan's discount when it has one.
PriceResult priceForCustomer(const Customer &customer, const ServiceItem &service, const MembershipPlan *activePlan);

// Whether a payment by this method names a bank or card account ("kredi", "havale", "eft", "banka").
bool paymentMethodUsesFinancialAccount(const QString &method);
// Whether an active account of this type may take an income or expense paid by the method. No account fits a
// cash or "other" payment.
bool paymentAccountFits(CashType type, const QString &method, FinancialAccountType accountType);
// The trimmed method, "Nakit" when blank.
QString paymentMethodOrCash(const QString &method);

// A spend per point is a divisor: only a finite value above 0 is one.
bool isValidLoyaltySpendPerPoint(double spendPerPoint);
// The whole points a total earns; 0 for a total or a divisor that is not a usable number.
int loyaltyPointsFor(double total, double spendPerPoint);

// One payment booked as service and product income in proportion to the lines' gross, or all as other income
// when the lines come to nothing. Parts of the tolerance or less are not booked.
struct CashPart {
    CashCategory category;
    QString label;
    double amount;
};
std::vector<CashPart> ticketPaymentParts(double amount, double serviceGross, double productGross);
// "<ticket id> • ": every cash entry of a ticket starts so.
QString ticketCashPrefix(const QString &ticketId);

// Quantity × unit price × percent / 100, before the ticket discount.
double lineCommission(const TicketLine &line, double percent);
// "<name> • %10.0 prim".
QString commissionDescription(const QString &lineName, double percent);

// Per stock item, in order of first appearance: a ticket's product quantities that the ticket takes out of
// stock itself (lines the surgery handled are left out).
using ItemQuantities = std::vector<std::pair<QString, double>>;
ItemQuantities ticketStockNeeds(const std::vector<TicketLine> &lines);
// Per stock item: what the ticket's sales took out of its branch and its corrections or deletion did not yet put
// back (above the tolerance), from the movements of that branch.
ItemQuantities ticketStockCreditsOf(const QString &ticketId, const QString &branchId,
                                    const std::vector<std::shared_ptr<StockMovement>> &movements);
// Per stock item: the material an appointment's costing consumed in its branch less what earlier corrections
// returned (above the tolerance).
ItemQuantities appointmentMaterialOutstandingOf(const QString &appointmentId, const QString &branchId,
                                                const std::vector<std::shared_ptr<StockMovement>> &movements);
double quantityOf(const ItemQuantities &quantities, const QString &itemId);

// The movement reasons the tickets write.
QString ticketSaleReason(const QString &ticketId);
QString ticketReturnReason(const QString &ticketId, const QString &sourceLabel, const QString &suffix);
QString appointmentConsumptionReason(const QString &appointmentId);
QString appointmentReturnReason(const QString &appointmentId);
