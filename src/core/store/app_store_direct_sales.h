#pragma once

// Direct sales of products over the counter, their history and their whole refund. A direct sale is a
// SalesTicket of origin directSale, collected in full when it is made.

#include <optional>
#include <vector>

#include "core/records/finance.h"
#include "core/store/store_face.h"

inline const QString kWalkInCustomerId = QStringLiteral("__vorla_walk_in__");

// Needs ticketsManage. Of the lines only type, referenceId, quantity, unitPrice and staffId are read; of the
// payments amount, method, note and account. The payments must come to the sale total; the sale is stored paid
// with its stock, cash entries, commissions and loyalty points, or nothing changes.
std::optional<QString> createDirectSale(AppStore &store, const QString &branchId,
                                        const std::optional<QString> &customerId, const LocalDateTime &soldAt,
                                        const std::vector<TicketLine> &lines, const QString &notes, double discount,
                                        const std::vector<TicketPayment> &payments,
                                        const std::optional<QString> &staffId);

// Needs ticketsManage. Refunds the whole sale: the products back to its branch, the money out of the cash book
// (an expense), a deduction against each commission, and the sale cancelled. Loyalty points stay.
std::optional<QString> refundDirectSale(AppStore &store, SalesTicket &ticket, const QString &paymentMethod,
                                        const std::optional<QString> &financialAccountId, const QString &reason);

// The direct sales of the current branch whose id, customer name, line names, refund reasons or payment method
// contain the query (trimmed, lower-cased), newest first (closing time, else creation time).
RecordList<SalesTicket> directSaleHistory(const StoreFace &store, const QString &query);
