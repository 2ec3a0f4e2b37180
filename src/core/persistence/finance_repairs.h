#pragma once

#include <QStringList>
#include <optional>

struct CashEntry;
struct StoreState;

// Reading steps of the sales and cash lists that look across lists. The state reader calls them
// at fixed points of a load; none notifies or saves.

// A paid ticket from before payments were recorded gets one payment of its total, so its balance
// is 0 and its stock counts as taken off. Tickets whose total is 0 get nothing.
void addLegacyTicketPayments(StoreState &store);

// Older versions booked a ticket's whole collection as "other income". An entry whose description
// names a ticket is split by the ticket's service and product shares; the product share becomes
// an entry of its own, with the entry's id followed by "-product".
void splitLegacyTicketIncome(StoreState &store);
// The id of the ticket such an entry names: its description up to the first " • ", trimmed; none when
// the entry is not "other income".
std::optional<QString> legacyIncomeTicketId(const CashEntry &entry);

// Older versions booked every expense as "other expense": salaries and advances become staff
// expenses, supplier purchases and running costs shop expenses. The category id is left as it is.
void recategoriseLegacyExpenses(StoreState &store);

// Adds the missing system categories and sorts the list; does not notify. Answers whether it added any.
bool ensureDefaultCashCategories(StoreState &store);
