#include "core/cloud/cloud_record_checks.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/persistence/json_value.h"
#include "core/records/stock.h"
#include "core/rules/record_ids.h"

namespace {

// A payload of each row is parsed: the parser's buffers are kept by each thread that reads rows.
simdjson::dom::parser &rowParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// Whether a reference trims to "." or "..". Most hold a letter or digit, which no path step does: only the others
// are decoded.
bool referenceIsPathStep(std::string_view text) {
    const bool plain = std::any_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
    return !plain && trimsToPathStep(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

}  // namespace

bool stockTransferStatusKnown(const std::string &payload) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(payload).get(root) || !root.is_object()) return false;
    simdjson::dom::element status;
    if (root.get_object().value_unsafe().at_key("status").get(status) || !status.is_string()) return false;
    const std::optional<StockTransferStatus> known =
        enumFromName<StockTransferStatus>(status.get_string().value_unsafe());
    return known && *known != StockTransferStatus::draft;
}

bool cloudRowIdentityHolds(QStringView recordId, const std::string &payload, bool deleted) {
    if (!usableRecordId(recordId)) return false;
    if (deleted) return true;
    simdjson::dom::element root;
    if (rowParser().parse(payload).get(root) || !root.is_object()) return false;
    // Compared as the payload's own bytes: a row is read on a worker, every row of a business in a first comparison.
    const QByteArray id = recordId.toUtf8();
    const std::string_view idText(id.constData(), std::size_t(id.size()));
    constexpr std::array<std::string_view, 4> kReferences = {"branchId", "fromBranchId", "toBranchId", "staffId"};
    int ids = 0;
    const simdjson::dom::object object = root.get_object().value_unsafe();
    for (const auto field : object) {
        if (field.key == "id") {
            if (++ids > 1 || !field.value.is_string() || field.value.get_string().value_unsafe() != idText)
                return false;
        } else if (field.key == "branchIds") {
            if (!field.value.is_array()) continue;
            const simdjson::dom::array branches = field.value.get_array().value_unsafe();
            for (const simdjson::dom::element branch : branches)
                if (branch.is_string() && referenceIsPathStep(branch.get_string().value_unsafe())) return false;
        } else if (field.value.is_string() &&
                   std::find(kReferences.begin(), kReferences.end(), field.key) != kReferences.end()) {
            if (referenceIsPathStep(field.value.get_string().value_unsafe())) return false;
        }
    }
    return ids == 1;
}

namespace {

// A member's number: missing or null is the program's default, anything else must be a number not below 0.
bool amountHolds(simdjson::dom::object object, std::string_view key, double *value = nullptr) {
    simdjson::dom::element element;
    if (object.at_key(key).get(element) || element.is_null()) return true;
    double number = 0;
    if (element.is_double())
        number = element.get_double().value_unsafe();
    else if (element.is_int64())
        number = double(element.get_int64().value_unsafe());
    else if (element.is_uint64())
        number = double(element.get_uint64().value_unsafe());
    else
        return false;
    if (value) *value = number;
    return number >= 0;
}

// Whether each entry of the list under the key (missing or null: none) is an object whose numbers hold; adds up
// their amounts.
bool entriesHold(simdjson::dom::object ticket, std::string_view key, std::initializer_list<std::string_view> numbers,
                 double *sum = nullptr) {
    simdjson::dom::element list;
    if (ticket.at_key(key).get(list) || list.is_null()) return true;
    if (!list.is_array()) return false;
    const simdjson::dom::array entries = list.get_array().value_unsafe();
    for (const simdjson::dom::element entry : entries) {
        if (!entry.is_object()) return false;
        for (const std::string_view number : numbers) {
            double value = 0;
            if (!amountHolds(entry.get_object().value_unsafe(), number, &value)) return false;
            if (sum && number == "amount") *sum += value;
        }
    }
    return true;
}

}  // namespace

bool ticketAmountsHold(const std::string &payload) {
    simdjson::dom::element root;
    if (rowParser().parse(payload).get(root) || !root.is_object()) return true;
    const simdjson::dom::object ticket = root.get_object().value_unsafe();
    double paid = 0;
    double refunded = 0;
    return amountHolds(ticket, "discountAmount") && entriesHold(ticket, "lines", {"quantity", "unitPrice"}) &&
           entriesHold(ticket, "payments", {"amount"}, &paid) &&
           entriesHold(ticket, "refunds", {"amount"}, &refunded) && refunded <= paid + 0.009;
}
