#include "core/cloud/cloud_record_checks.h"

#include "core/persistence/json_value.h"
#include "core/records/stock.h"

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
