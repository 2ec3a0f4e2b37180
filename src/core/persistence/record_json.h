#pragma once

// Generic JSON forms of the records, driven by each record's field list (its visit member).
// Only the JSON code includes this header.

#include <QStringList>
#include <algorithm>
#include <concepts>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/persistence/json_text_writer.h"
#include "core/persistence/json_value.h"
#include "core/records/field_rules.h"
#include "core/records/local_date_time.h"
#include "core/records/tax.h"

namespace recordjson {

struct ProbeVisitor {
    template <class M, class R>
    void operator()(const char *, M &, R) {}
};

template <class T>
concept Record = requires(T &t, ProbeVisitor &v) {
    t.visit(v);
};

// A text-keyed map kept in insertion order, as a vector of pairs (OrderedTextMap and the like).
template <class T>
concept OrderedMap = std::is_same_v<typename T::value_type::first_type, QString>;

// ---- Writing

void writeTaxSpec(JsonTextWriter &w, const TaxSpec &spec);

template <class T>
void writeValue(JsonTextWriter &w, const T &value);

template <Record T>
void writeRecord(JsonTextWriter &w, const T &record) {
    w.beginObject();
    auto visitor = [&w](const char *key, const auto &member, auto) {
        w.key(key);
        writeValue(w, member);
    };
    // The field list is shared with the reader, which needs mutable members.
    const_cast<T &>(record).visit(visitor);
    w.endObject();
}

template <class T>
void writeValue(JsonTextWriter &w, const T &value) {
    if constexpr (std::is_same_v<T, QString>) {
        w.string(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (std::is_integral_v<T>) {
        w.integer(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        w.real(static_cast<double>(value));
    } else if constexpr (StoredEnum<T>) {
        w.asciiString(enumName(value));
    } else if constexpr (std::is_same_v<T, LocalDateTime>) {
        w.dateTime(value);
    } else if constexpr (std::is_same_v<T, TaxSpec>) {
        writeTaxSpec(w, value);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        w.beginArray();
        for (const QString &s : value) w.string(s);
        w.endArray();
    } else if constexpr (std::is_same_v<T, OrderedTextMap>) {
        w.beginObject();
        for (const auto &[k, v] : value) {
            w.keyText(k);
            w.string(v);
        }
        w.endObject();
    } else if constexpr (OrderedMap<T>) {
        w.beginObject();
        for (const auto &entry : value) {
            w.keyText(entry.first);
            writeValue(w, entry.second);
        }
        w.endObject();
    } else if constexpr (std::is_same_v<T, QByteArray>) {  // bytes as one base64 text
        const QByteArray encoded = value.toBase64();
        w.asciiString(std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
    } else if constexpr (Record<T>) {
        writeRecord(w, value);
    } else if constexpr (requires { typename T::element_type; }) {  // shared_ptr
        if (value)
            writeValue(w, *value);
        else
            w.null();
    } else if constexpr (requires { value.has_value(); }) {  // optional
        if (value)
            writeValue(w, *value);
        else
            w.null();
    } else if constexpr (requires { value.begin(); }) {  // vector
        w.beginArray();
        for (const auto &element : value) writeValue(w, element);
        w.endArray();
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this member type");
    }
}

// ---- Reading

// What every read of records shares: the store's running sequence for fallback ids,
// "now" for required dates, and scratch space for the fields of nested objects.
class ReadContext {
public:
    using IdMaker = QString (*)(const char *prefix, std::int64_t sequence);
    ReadContext(std::int64_t &sequence, IdMaker makeId, LocalDateTime now)
        : sequence_(sequence), makeId_(makeId), now_(now) {}

    // Every record with an id draws one sequence number before its stored id is looked at;
    // the id text is only made when the stored id cannot be used. At the top of its range the
    // number stays there (the id's time and random part keep it apart) instead of wrapping.
    std::int64_t drawSequence() {
        return sequence_ == std::numeric_limits<std::int64_t>::max() ? sequence_ : sequence_++;
    }
    QString makeId(const char *prefix, std::int64_t sequence) {
        madeIds_ = true;
        return makeId_(prefix, sequence);
    }
    // Whether an id was made up for a record stored without a usable one.
    bool madeIds() const { return madeIds_; }
    const LocalDateTime &now() const { return now_; }
    // The date of a record stored without its required date: the read's moment, which a later read of the
    // same text would not give.
    const LocalDateTime &missingDate() {
        datedNow_ = true;
        return now_;
    }
    bool datedNow() const { return datedNow_; }
    void noteDatedNow() { datedNow_ = true; }
    // Whether a whole number was beyond what its field holds (and read as the nearest it holds).
    bool cutNumber() const { return cutNumber_; }
    void noteCutNumber() { cutNumber_ = true; }
    // Whether the read took anything from its moment (an id made up, a missing date): read again, the same
    // text would give other values.
    bool tookTheMoment() const { return madeIds_ || datedNow_; }
    // Forgets what the reads so far made up or took from the moment: a record read ahead is told apart.
    void forgetMoments() {
        madeIds_ = false;
        datedNow_ = false;
    }

    // A text of the document as a QString. A value that repeats (the ids of the branches, services and
    // staff a record points to, standard labels) is made once and shared by every record holding it;
    // the empty text takes no memory. Whether a field's values repeat is learned as the read goes: a
    // field whose values keep differing is no longer looked up. The pool keeps its own copy of each text's
    // bytes: a record is parsed on its own and its parse is reused for the next.
    struct TextField {
        std::uint32_t lookups = 0;
        std::uint32_t hits = 0;
        bool pooled = true;
    };
    QString text(std::string_view utf8) {
        if (utf8.empty()) return emptyText_;
        TextField *field = field_;
        if (!field || !field->pooled || utf8.size() > kLongestPooledText) return fromUtf8(utf8);
        bool found = false;
        const QString &pooled = texts_.find(utf8, found);
        if (found) ++field->hits;
        // Checked now and then: a field whose values are nearly all new (names, notes, phone numbers)
        // costs a lookup and a pooled copy for nothing.
        if (++field->lookups % 1024 == 0 && field->hits < field->lookups / 8) field->pooled = false;
        return pooled;
    }
    QString text(const JsonValue &v) { return text(v.stringView()); }
    // The fields of one record type, by their place in its field list.
    TextField *textFields(std::size_t recordType, std::size_t count) {
        if (recordType >= fieldsByType_.size()) fieldsByType_.resize(recordType + 1);
        std::vector<TextField> &fields = fieldsByType_[recordType];
        if (fields.size() < count) fields.resize(count);
        return fields.data();
    }
    void setTextField(TextField *field) { field_ = field; }

    using Pairs = std::vector<std::pair<std::string_view, simdjson::dom::element>>;
    Pairs &acquirePairs() {
        if (depth_ == pairPool_.size()) pairPool_.emplace_back();
        Pairs &p = pairPool_[depth_++];
        p.clear();
        return p;
    }
    void releasePairs() { --depth_; }

private:
    std::int64_t &sequence_;
    IdMaker makeId_;
    bool madeIds_ = false;
    bool datedNow_ = false;
    bool cutNumber_ = false;
    LocalDateTime now_;
    std::deque<Pairs> pairPool_;  // stable references as nesting deepens
    std::size_t depth_ = 0;

    static constexpr std::size_t kLongestPooledText = 256;
    static QString fromUtf8(std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    const QString emptyText_ = fromUtf8(std::string_view("", 0));  // not null, and no memory of its own
    // Open addressing over a power-of-two table, kept at most half full.
    class TextPool {
    public:
        const QString &find(std::string_view utf8, bool &found) {
            if (2 * (count_ + 1) > slots_.size()) grow();
            const std::uint64_t hash = hashOf(utf8);
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                Slot &slot = slots_[i];
                if (slot.data == nullptr) {
                    slot = Slot{hash, keep(utf8), utf8.size(), fromUtf8(utf8)};
                    ++count_;
                    found = false;
                    return slot.text;
                }
                if (slot.hash == hash && slot.size == utf8.size() &&
                    std::memcmp(slot.data, utf8.data(), utf8.size()) == 0) {
                    found = true;
                    return slot.text;
                }
            }
        }

    private:
        struct Slot {
            std::uint64_t hash = 0;
            const char *data = nullptr;
            std::size_t size = 0;
            QString text;
        };
        static std::uint64_t hashOf(std::string_view s) {
            std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
            const char *p = s.data();
            std::size_t n = s.size();
            auto mix = [&h](std::uint64_t word) {
                h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
                h ^= h >> 31;
            };
            for (; n >= 8; p += 8, n -= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                mix(word);
            }
            std::uint64_t tail = 0;
            std::memcpy(&tail, p, n);
            mix(tail);
            return h ^ (h >> 29);
        }
        // A copy of the bytes that lives as long as the pool: blocks that never move.
        const char *keep(std::string_view utf8) {
            if (utf8.size() > left_) {
                const std::size_t size = std::max<std::size_t>(kBlock, utf8.size());
                blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
                free_ = blocks_.back().get();
                left_ = size;
            }
            char *copy = free_;
            std::memcpy(copy, utf8.data(), utf8.size());
            free_ += utf8.size();
            left_ -= utf8.size();
            return copy;
        }
        void grow() {
            std::vector<Slot> old(slots_.empty() ? 1024 : 2 * slots_.size());
            old.swap(slots_);
            const std::size_t mask = slots_.size() - 1;
            for (Slot &slot : old) {
                if (slot.data == nullptr) continue;
                std::size_t i = slot.hash & mask;
                while (slots_[i].data != nullptr) i = (i + 1) & mask;
                slots_[i] = std::move(slot);
            }
        }
        static constexpr std::size_t kBlock = 16 * 1024;
        std::vector<Slot> slots_;
        std::size_t count_ = 0;
        std::vector<std::unique_ptr<char[]>> blocks_;
        char *free_ = nullptr;
        std::size_t left_ = 0;
    };
    TextPool texts_;
    std::vector<std::vector<TextField>> fieldsByType_;
    TextField *field_ = nullptr;
};

// The text form of any value (jsonread::textForm), a text read as the context reads texts.
inline QString textForm(const JsonValue &v, ReadContext &ctx) {
    return v.isString() ? ctx.text(v) : jsonread::textForm(v);
}

// A small number per record type, for the state a read keeps about each type's fields.
std::size_t nextRecordTypeNumber();
template <class T>
std::size_t recordTypeNumber() {
    static const std::size_t number = nextRecordTypeNumber();
    return number;
}

// The keys a record lists, in order; taken once per record type.
template <class T>
const std::vector<std::string_view> &recordKeys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> out;
        T probe{};
        auto collect = [&out](const char *key, auto &, auto) { out.emplace_back(key); };
        probe.visit(collect);
        return out;
    }();
    return keys;
}

// The fields of one object. An object whose keys are exactly the record's keys in order (as the
// program writes them) is read by position; any other is looked up key by key, a repeated key
// counting with its last value as in every JSON decoder of maps.
class ObjectFields {
public:
    ObjectFields(const JsonValue &value, ReadContext &ctx, const std::vector<std::string_view> *expected = nullptr)
        : ctx_(ctx), pairs_(ctx.acquirePairs()) {
        if (value.isObject())
            for (auto field : value.object()) pairs_.emplace_back(field.key, field.value);
        if (expected && expected->size() == pairs_.size()) {
            canonical_ = true;
            for (std::size_t i = 0; i < pairs_.size() && canonical_; ++i)
                canonical_ = pairs_[i].first == (*expected)[i];
        }
    }
    ~ObjectFields() { ctx_.releasePairs(); }
    ObjectFields(const ObjectFields &) = delete;
    ObjectFields &operator=(const ObjectFields &) = delete;

    JsonValue get(std::string_view key) {
        if (canonical_) return JsonValue(pairs_[cursor_++].second);
        for (std::size_t i = pairs_.size(); i-- > 0;)
            if (pairs_[i].first == key) return JsonValue(pairs_[i].second);
        return JsonValue();
    }

private:
    ReadContext &ctx_;
    ReadContext::Pairs &pairs_;
    std::size_t cursor_ = 0;
    bool canonical_ = false;
};

TaxSpec readTaxSpec(const JsonValue &v);
[[noreturn]] void throwCastError(const char *key);

template <Record T>
void readRecord(T &record, const JsonValue &value, ReadContext &ctx);

template <class T>
bool keptAfterRead(const T &item) {
    if constexpr (requires { item->keepAfterRead(); })
        return item->keepAfterRead();
    else if constexpr (requires { item.keepAfterRead(); })
        return item.keepAfterRead();
    else
        return true;
}

template <class M, class R>
void readField(const char *key, M &member, const JsonValue &v, R rule, ReadContext &ctx) {
    using namespace jsonread;
    if constexpr (requires { rule.read(member, v, ctx); }) {
        rule.read(member, v, ctx);
    } else if constexpr (std::is_same_v<R, rule::Id>) {
        const std::int64_t sequence = ctx.drawSequence();
        member = v.isString() ? v.toQString() : ctx.makeId(rule.prefix, sequence);
    } else if constexpr (std::is_same_v<R, rule::FixedId>) {
        member = v.isString() ? ctx.text(v) : QString::fromUtf8(rule.fallback);
    } else if constexpr (std::is_same_v<R, rule::Text>) {
        member = v.isString() ? ctx.text(v) : QString::fromUtf8(rule.fallback);
    } else if constexpr (std::is_same_v<R, rule::CastText>) {
        static_assert(std::is_same_v<M, std::optional<QString>>);
        if (v.isNull())
            member.reset();
        else if (v.isString())
            member = ctx.text(v);
        else
            throwCastError(key);
    } else if constexpr (std::is_same_v<R, rule::TextForm>) {
        if constexpr (std::is_same_v<M, std::optional<QString>>) {
            // An optional id: null stays absent, any other value becomes its text.
            if (v.isNull())
                member.reset();
            else
                member = textForm(v, ctx);
        } else if constexpr (std::is_same_v<M, QStringList>) {
            member.clear();
            if (v.isArray()) {
                const auto array = v.array();
                member.reserve(static_cast<qsizetype>(array.size()));
                for (auto element : array) member.append(textForm(JsonValue(element), ctx));
            }
        } else {
            member = textForm(v, ctx);
        }
    } else if constexpr (std::is_same_v<R, rule::Int>) {
        const std::int64_t n = intValue(v, rule.fallback);
        if constexpr (sizeof(M) < sizeof(std::int64_t)) {
            member = static_cast<M>(
                std::clamp<std::int64_t>(n, std::numeric_limits<M>::min(), std::numeric_limits<M>::max()));
            if (member != n) ctx.noteCutNumber();
        } else {
            member = n;
        }
    } else if constexpr (std::is_same_v<R, rule::Real>) {
        member = doubleValue(v, rule.fallback);
    } else if constexpr (std::is_same_v<R, rule::Bool>) {
        member = boolValue(v, rule.fallback);
    } else if constexpr (requires { rule.fallback; } && StoredEnum<M>) {
        member = enumValue<M>(v, rule.fallback);
    } else if constexpr (std::is_same_v<R, rule::Date>) {
        member = dateValue(v);
    } else if constexpr (std::is_same_v<R, rule::DateOrNow>) {
        const std::optional<LocalDateTime> stored = dateValue(v);
        member = stored ? *stored : ctx.missingDate();
    } else if constexpr (std::is_same_v<R, rule::DateOr>) {
        member = dateValue(v).value_or(rule.fallback);
    } else if constexpr (std::is_same_v<M, TaxSpec>) {
        member = readTaxSpec(v);
    } else if constexpr (Record<M>) {
        readRecord(member, v, ctx);
    } else if constexpr (requires { typename M::element_type; }) {  // shared_ptr
        member = std::make_shared<typename M::element_type>();
        readRecord(*member, v, ctx);
    } else if constexpr (requires { member.push_back(std::declval<typename M::value_type>()); }) {  // list
        member.clear();
        if (!v.isArray()) return;
        const auto array = v.array();
        member.reserve(array.size());
        for (auto element : array) {
            typename M::value_type item{};
            readField(key, item, JsonValue(element), rule, ctx);
            if (!keptAfterRead(item)) continue;
            member.push_back(std::move(item));
        }
    } else {
        static_assert(sizeof(M) == 0, "no reading rule for this member type");
    }
}

template <Record T>
void readRecord(T &record, const JsonValue &value, ReadContext &ctx) {
    const std::vector<std::string_view> &keys = recordKeys<T>();
    ObjectFields fields(value, ctx, &keys);
    ReadContext::TextField *textField = ctx.textFields(recordTypeNumber<T>(), keys.size());
    auto visitor = [&](const char *key, auto &member, auto rule) {
        ctx.setTextField(textField++);
        readField(key, member, fields.get(key), rule, ctx);
    };
    record.visit(visitor);
    if constexpr (requires { record.afterRead(ctx); }) record.afterRead(ctx);
}

// The text of one record as the state document holds it.
template <Record T>
std::string recordText(const T &record) {
    JsonTextWriter w(256);
    writeRecord(w, record);
    return w.take();
}

}  // namespace recordjson
