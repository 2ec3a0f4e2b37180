#pragma once

// Only the JSON code includes this header: simdjson is large.
#include <simdjson.h>

#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"

// A read-only view of one decoded JSON value; a missing key is a null value.
class JsonValue {
public:
    JsonValue() = default;
    explicit JsonValue(simdjson::dom::element element) : element_(element), present_(true) {}

    bool isNull() const { return !present_ || element_.is_null(); }
    bool isString() const { return present_ && element_.is_string(); }
    bool isNumber() const { return present_ && element_.is_number(); }
    bool isBool() const { return present_ && element_.is_bool(); }
    bool isObject() const { return present_ && element_.is_object(); }
    bool isArray() const { return present_ && element_.is_array(); }

    std::string_view stringView() const { return std::string_view(element_.get_string().value_unsafe()); }
    QString toQString() const {
        const std::string_view s = stringView();
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    bool boolValue() const { return element_.get_bool().value_unsafe(); }
    double numberAsDouble() const {
        switch (element_.type()) {
            case simdjson::dom::element_type::INT64:
                return static_cast<double>(element_.get_int64().value_unsafe());
            case simdjson::dom::element_type::UINT64:
                return static_cast<double>(element_.get_uint64().value_unsafe());
            default:
                return element_.get_double().value_unsafe();
        }
    }
    // Truncated towards zero, saturating at the ends of the range.
    std::int64_t numberAsInt() const {
        switch (element_.type()) {
            case simdjson::dom::element_type::INT64:
                return element_.get_int64().value_unsafe();
            case simdjson::dom::element_type::UINT64: {
                const std::uint64_t u = element_.get_uint64().value_unsafe();
                return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                           ? std::numeric_limits<std::int64_t>::max()
                           : static_cast<std::int64_t>(u);
            }
            default: {
                const double d = std::trunc(element_.get_double().value_unsafe());
                if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
                if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
                return static_cast<std::int64_t>(d);
            }
        }
    }
    bool isDoubleNumber() const { return present_ && element_.type() == simdjson::dom::element_type::DOUBLE; }

    simdjson::dom::object object() const { return element_.get_object().value_unsafe(); }
    simdjson::dom::array array() const { return element_.get_array().value_unsafe(); }

private:
    simdjson::dom::element element_;
    bool present_ = false;
};

// The tolerant value readers of the state document: a missing key or a value of the wrong kind
// gives the fallback.
namespace jsonread {

inline std::int64_t intValue(const JsonValue &v, std::int64_t fallback) {
    return v.isNumber() ? v.numberAsInt() : fallback;
}
inline double doubleValue(const JsonValue &v, double fallback) { return v.isNumber() ? v.numberAsDouble() : fallback; }
inline bool boolValue(const JsonValue &v, bool fallback) { return v.isBool() ? v.boolValue() : fallback; }
inline QString stringValue(const JsonValue &v, const QString &fallback) {
    return v.isString() ? v.toQString() : fallback;
}
template <StoredEnum E>
E enumValue(const JsonValue &v, E fallback) {
    // Only a text can equal a name; null compares as the empty text, which no name is.
    if (!v.isString()) return fallback;
    return enumFromName<E>(v.stringView()).value_or(fallback);
}
inline std::optional<LocalDateTime> dateValue(const JsonValue &v) {
    if (!v.isString() || v.stringView().empty()) return std::nullopt;
    return LocalDateTime::parse(v.stringView());
}
// The text form of any value: texts unchanged, 7 → "7", 7.0 → "7.0", null → "null",
// lists as "[a, b]" and objects as "{k: v}".
QString textForm(const JsonValue &v);

}  // namespace jsonread

// Raised when a strictly typed field holds a value of another kind: the document is unreadable.
class StateReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
