/*
 * Prepares records and typed queries for a substring search and words the results for a list.
 * Texts and query have to go through the same preparation, folded or plain, before they meet in
 * matchingPositions, whose indexes lead back to the records as long as the texts were built in
 * record order. The sorts reorder the caller's vector in place, so positions taken before a sort
 * no longer fit after it.
 */
#include "core/rules/record_search.h"

#include <algorithm>

#include "core/records/customer.h"
#include "core/records/stock.h"
#include "core/rules/text_folding.h"

namespace {

// Code unit by code unit, case-sensitive and the same on every machine.
bool namesInCodeOrder(const QString &a, const QString &b) {
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

QString withNoun(int count, const QString &noun) { return QString::number(count) + u' ' + noun; }

}  // namespace

QString normalizeCustomerPickerQuery(const QString &text) { return searchFold(text); }

QString plainSearchQuery(const QString &text) { return simpleLower(text.trimmed()); }

// The query is matched as one piece, not word by word: "ali 555" finds the text "ali 555 vip",
// while "555 ali" does not.
std::vector<int> matchingPositions(const QStringList &preparedTexts, const QString &preparedQuery) {
    std::vector<int> shown;
    shown.reserve(static_cast<std::size_t>(preparedTexts.size()));
    for (qsizetype i = 0; i < preparedTexts.size(); ++i)
        if (preparedQuery.isEmpty() || preparedTexts.at(i).contains(preparedQuery))
            shown.push_back(static_cast<int>(i));
    return shown;
}

// queryEmpty has to describe the prepared query. Typed blanks are trimmed away and then list
// everything, so they take the wording without "eşleşen".
QString recordSearchCountText(int shown, const QString &countNoun, bool queryEmpty) {
    return queryEmpty ? withNoun(shown, countNoun) : QString::number(shown) + QStringLiteral(" eşleşen ") + countNoun;
}

// Records with equal names keep the order they came in. The pointers must not be null.
void sortCustomersByName(std::vector<std::shared_ptr<Customer>> &customers) {
    std::stable_sort(customers.begin(), customers.end(),
                     [](const auto &a, const auto &b) { return namesInCodeOrder(a->name, b->name); });
}

void sortSuppliersByName(std::vector<std::shared_ptr<SupplierAccount>> &suppliers) {
    std::stable_sort(suppliers.begin(), suppliers.end(),
                     [](const auto &a, const auto &b) { return namesInCodeOrder(a->name, b->name); });
}

QString customerPickerSearchText(const Customer &customer) {
    return normalizeCustomerPickerQuery(customer.name + u' ' + customer.phone + u' ' +
                                        customerGroupLabel(customer.group));
}

QString customerPickerSubtitle(const Customer &customer) {
    // Trimming decides only whether the phone is blank; a phone that is shown keeps its stored
    // spacing.
    const QString phone = customer.phone.trimmed().isEmpty() ? QStringLiteral("Telefon yok") : customer.phone;
    return phone + QStringLiteral(" · ") + customerGroupLabel(customer.group);
}

QString customerPickerCountText(int shown, bool queryEmpty) {
    return withNoun(shown, queryEmpty ? QStringLiteral("aktif müşteri") : QStringLiteral("eşleşen müşteri"));
}

// The blank between fields stops one from running into the next: a phone ending in 12 before a tax
// office starting with 34 is found by "12 34", not by "1234".
QString supplierPickerSearchText(const SupplierAccount &supplier) {
    return normalizeCustomerPickerQuery(
        QStringList{supplier.name, supplier.phone, supplier.taxOffice, supplier.taxNumber, supplier.address}.join(
            u' '));
}

QString supplierPickerSubtitle(const SupplierAccount &supplier) {
    QStringList parts;
    if (const QString phone = supplier.phone.trimmed(); !phone.isEmpty()) parts << phone;
    if (const QString taxNumber = supplier.taxNumber.trimmed(); !taxNumber.isEmpty())
        parts << QStringLiteral("VKN ") + taxNumber;
    if (const QString address = supplier.address.trimmed(); !address.isEmpty()) parts << address;
    return parts.isEmpty() ? QStringLiteral("Ek bilgi yok") : parts.join(QStringLiteral(" · "));
}

QString supplierPickerCountText(int shown, bool queryEmpty) {
    return withNoun(shown, queryEmpty ? QStringLiteral("toptancı") : QStringLiteral("eşleşen toptancı"));
}
