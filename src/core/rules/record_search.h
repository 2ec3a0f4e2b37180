#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/records/customer.h"
#include "core/records/stock.h"

struct Customer;
struct SupplierAccount;

// The folding of every customer, supplier and record search: trimmed, lower-cased one character for
// one, then ı, ş, ğ, ü, ö, ç as i, s, g, u, o, c, so a query typed without the Turkish marks still finds.
QString normalizeCustomerPickerQuery(const QString &text);

// The plain search of showSearchPicker: trimmed and lower-cased, nothing folded.
QString plainSearchQuery(const QString &text);

// Positions of the texts that a prepared query finds, in their given order; an empty query finds all.
// The texts must already be in the query's form (lower-cased or folded).
std::vector<int> matchingPositions(const QStringList &preparedTexts, const QString &preparedQuery);

// "12 kayıt" for an empty folded query, else "3 eşleşen kayıt".
QString recordSearchCountText(int shown, const QString &countNoun, bool queryEmpty);

// Both pickers offer their list sorted by name, comparing plain character codes.
void sortCustomersByName(std::vector<std::shared_ptr<Customer>> &customers);
void sortSuppliersByName(std::vector<std::shared_ptr<SupplierAccount>> &suppliers);

// What a query is matched against, folded: name, phone as stored and group label, joined by blanks.
QString customerPickerSearchText(const Customer &customer);
// The phone as stored ("Telefon yok" when blank), " · " and the group label.
QString customerPickerSubtitle(const Customer &customer);
// "3 eşleşen müşteri", or "12 aktif müşteri" for an empty query.
QString customerPickerCountText(int shown, bool queryEmpty);

// Name, phone, tax office, tax number and address joined by blanks, folded.
QString supplierPickerSearchText(const SupplierAccount &supplier);
// Phone, "VKN " and tax number, address (each trimmed, the blank ones left out) joined by " · ",
// or "Ek bilgi yok". The tax office is searched but not shown.
QString supplierPickerSubtitle(const SupplierAccount &supplier);
// "3 eşleşen toptancı", or "12 toptancı" for an empty query.
QString supplierPickerCountText(int shown, bool queryEmpty);
