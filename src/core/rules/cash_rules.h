#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/appointment.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/number_input.h"

// The fourteen categories that come with the program, in their listed order.
std::vector<CashCategoryDefinition> defaultCashCategoryDefinitions();
// The order of the whole list: income first, then sort order, then the lower-cased name.
bool cashCategoryListedBefore(const CashCategoryDefinition &a, const CashCategoryDefinition &b);
// The order within one type: sort order, then the lower-cased name.
bool cashCategoryOrderedBefore(const CashCategoryDefinition &a, const CashCategoryDefinition &b);
// Ten above the highest sort order of the type, counting from 0 for income and from 100 for expense.
int nextCashCategorySortOrder(CashType type, const std::vector<int> &sortOrdersOfType);
// Trimmed and lower-cased, as category names are compared.
QString cashCategoryNameKey(const QString &name);

// The record an entry was booked by, read from its description alone: "Adisyon", "Direkt Satış",
// "Randevu", "Stok satışı" or "Toptancı"; none for a manual entry.
std::optional<QString> cashLinkedSource(const QString &description,
                                        const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                                        const std::vector<std::shared_ptr<Appointment>> &appointments,
                                        const std::vector<std::shared_ptr<SupplierAccount>> &suppliers);

// Opening balance, plus the account's income and minus its expense entries (transfer entries left out),
// plus the transfers into it and minus those out of it.
double financialAccountBalanceOf(const QString &accountId, double openingBalance,
                                 const std::vector<std::shared_ptr<CashEntry>> &entries,
                                 const std::vector<std::shared_ptr<FinancialTransfer>> &transfers);
// A card or overdraft account may go down to its limit; a bank account or debit card only to zero.
double financialAccountAvailableOf(FinancialAccountType type, double balance, double creditLimit);
