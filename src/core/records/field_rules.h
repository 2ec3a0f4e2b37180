#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/local_date_time.h"

// Each record class lists its stored fields once, in their stored order, as
//   template <class V> void visit(V &v) { v("key", member, rule::…{}); … }
// The state document writer and reader, and the cloud payloads, are generic over these lists.
// A rule says how a stored value is read back; the member's type says how it is written.
class JsonValue;
namespace recordjson {
class ReadContext;
}

namespace rule {

// Plain text: only a JSON text is taken, anything else gives the fallback.
struct Text {
    const char *fallback = "";
};
// An optional text that must be text or null; any other kind of value makes the whole read fail.
struct CastText {};
// Any value turned into its text form (7 → "7", null → "null"); for a std::optional<QString>
// member null stays absent.
struct TextForm {};
// The record id: a fallback id is drawn before the stored value is looked at.
struct Id {
    const char *prefix;
};
// An id whose fallback is a fixed text and draws nothing.
struct FixedId {
    const char *fallback;
};
struct Int {
    std::int64_t fallback = 0;
};
struct Real {
    double fallback = 0.0;
};
struct Bool {
    bool fallback = false;
};
template <class E>
struct Enum {
    E fallback;
};
// An optional date-time: none unless the value is a parseable date text.
struct Date {};
// A required date-time: "now" unless the value is a parseable date text.
struct DateOrNow {};
// A required date-time whose fallback is another date, usually one of the same record read before.
struct DateOr {
    LocalDateTime fallback;
};
// Nested records, lists and tax specs read through the member's own type.
struct Default {};
// A reading rule of the record's own, defined where JSON is read:
//   void readDetails(OrderedTextMap &member, const JsonValue &value, recordjson::ReadContext &ctx);
template <class M>
struct Custom {
    void (*read)(M &member, const JsonValue &value, recordjson::ReadContext &ctx);
};

}  // namespace rule

// The stored names of an enumeration, in declaration order: specialise with VORLA_ENUM_NAMES.
template <class E>
struct EnumNames;

#define VORLA_ENUM_NAMES(Type, ...)                                                   \
    template <>                                                                       \
    struct EnumNames<Type> {                                                          \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
    }

template <class E>
concept StoredEnum = requires {
    EnumNames<E>::names;
};

template <StoredEnum E>
constexpr std::string_view enumName(E value) {
    return EnumNames<E>::names[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive; the first equal name wins.
template <StoredEnum E>
constexpr std::optional<E> enumFromName(std::string_view name) {
    const auto &names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

// Hooks a record may define, called by the reader:
//   void afterRead(recordjson::ReadContext &ctx);  after all its fields were read (repairs of its own)
//   bool keepAfterRead() const;                     false drops it from the list it was read into

// A text map that keeps its keys in insertion order, as the stored documents do.
using OrderedTextMap = std::vector<std::pair<QString, QString>>;
