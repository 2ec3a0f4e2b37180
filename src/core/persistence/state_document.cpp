#include "core/persistence/state_document.h"

#include <QScopeGuard>
#include <QThreadPool>
#include <climits>
#include <functional>
#include <limits>
#include <span>

#include "core/persistence/branch_foundation.h"
#include "core/persistence/finance_repairs.h"
#include "core/persistence/json_numbers.h"
#include "core/persistence/list_orders.h"
#include "core/persistence/migrations.h"
#include "core/persistence/outer_index.h"
#include "core/persistence/people_repairs.h"
#include "core/persistence/record_identities.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/persistence/stock_repairs.h"
#include "core/persistence/user_records.h"
#include "core/persistence/veterinary_repairs.h"
#include "core/platform/app_error.h"
#include "core/platform/pieces.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/records/finance.h"
#include "core/records/stock.h"
#include "core/rules/permissions.h"
#include "core/rules/ticket_rules.h"

using recordjson::ObjectFields;
using recordjson::ReadContext;

namespace {

template <class T>
void writeCollection(JsonTextWriter &w, std::string_view key, const RecordList<T> &list) {
    w.key(key);
    w.beginArray();
    for (const auto &record : list) recordjson::writeRecord(w, *record);
    w.endArray();
}

constexpr const char *kNotJson = "Durum belgesi JSON değil.";
constexpr const char *kNotObject = "Durum belgesi bir JSON nesnesi değil.";

// Parsed on its own, a value meets the nesting bound it met inside the whole document: a value of the root
// object lies one level down, a record of a collection two.
constexpr std::size_t kRootValueDepth = simdjson::DEFAULT_MAX_DEPTH - 1;
constexpr std::size_t kRecordDepth = simdjson::DEFAULT_MAX_DEPTH - 2;

simdjson::dom::parser parserOfDepth(std::size_t depth) {
    simdjson::dom::parser parser;
    if (parser.allocate(64 * 1024, depth) != simdjson::SUCCESS) throw std::bad_alloc();
    return parser;
}

// A value of the document parsed on its own, in place: its text lies inside the document, whose padding
// follows it. False when it is no JSON. The value lives until the parser's next parse.
bool parseValue(simdjson::dom::parser &parser, std::string_view text, JsonValue &value) {
    simdjson::dom::element element;
    if (parser.parse(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), false).get(element))
        return false;
    value = JsonValue(element);
    return true;
}

// This thread's parser of records, reused record after record: its buffers stay in the cache.
simdjson::dom::parser &recordParser() {
    thread_local simdjson::dom::parser parser = parserOfDepth(kRecordDepth);
    return parser;
}

// After a record of unusual size: the buffers that grew for it are not kept for the thread's life.
void trimRecordParser() {
    simdjson::dom::parser &parser = recordParser();
    if (parser.capacity() > std::size_t(1) << 20) parser = parserOfDepth(kRecordDepth);
}

// The document's root object as the texts of its values, found in the parser's index of the text (its first
// stage: every structural character, the text checked as UTF-8 with its strings closed) without building
// the whole document, so that the records can be parsed one by one on the worker threads. What it checks
// itself is the frame, the root object and the collections' arrays; every text it hands out is checked when
// it is parsed, so that the document reads only if the whole would have parsed.
class DocumentOutline {
public:
    struct Value {
        std::string_view text;
        bool isArray = false;
        std::vector<std::string_view> elements;  // a collection's records
    };

    // Over the index of the text's two outer levels (the root object and the collections' arrays).
    DocumentOutline(std::string_view text, OuterIndex &&index)
        : text_(text),
          places_(std::move(index.places)),
          characters_(std::move(index.characters)),
          index_(places_.get()),
          count_(std::uint32_t(index.count)),
          unboundedNumbers_(index.deepNumberRefused) {
        std::uint32_t i = 1;
        if (at(i) == '}') {
            ++i;
        } else {
            for (;;) {
                if (at(i) != '"') fail();
                // The counter is no measure: its number is never refused (as the number scan reads its key).
                const bool counter = text_.compare(offset(i), 10, "\"sequence\"") == 0;
                std::string key = keyAt(i++);
                if (at(i++) != ':') fail();
                Value value;
                if (at(i) == '[' && readsApart(key)) {
                    value.isArray = true;
                    const std::uint32_t open = i++;
                    // At most one record per two places (its first and the comma after it).
                    value.elements.reserve((skipValue(open, false) - open) / 2 + 1);
                    if (at(i) == ']') {
                        ++i;
                    } else {
                        for (;;) {
                            const std::uint32_t next = skipValue(i);
                            value.elements.push_back(textOf(i, next));
                            i = next;
                            if (at(i) == ',') {
                                ++i;
                                continue;
                            }
                            if (at(i++) == ']') break;
                            fail();
                        }
                    }
                    value.text = textOf(open, i);
                } else {
                    // A counter held in a list or object is left to the number scan.
                    if (counter && (at(i) == '{' || at(i) == '[')) unboundedNumbers_ = true;
                    const std::uint32_t next = skipValue(i, !counter);
                    value.text = textOf(i, next);
                    i = next;
                }
                values_.emplace_back(std::move(key), std::move(value));
                if (at(i) == ',') {
                    ++i;
                    continue;
                }
                if (at(i++) == '}') break;
                fail();
            }
        }
        if (i != count_) fail();  // something after the root object
    }

    // Whether a number past the bound may stand in the text (the number scan tells which): one that
    // reads as a number outside ±1e15, not counting the counter's.
    bool mayHoldUnboundedNumbers() const { return unboundedNumbers_; }

    // The value of a key; the last of a repeated key counts.
    const Value *find(std::string_view key) const {
        for (auto it = values_.rbegin(); it != values_.rend(); ++it)
            if (it->first == key) return &it->second;
        return nullptr;
    }

    // Parses a value other than a collection's records, on this thread; null for a missing one.
    JsonValue parsed(std::string_view key) {
        JsonValue value;
        if (const Value *stored = find(key); stored && !parseValue(parser_, stored->text, value)) fail();
        return value;
    }

    [[noreturn]] static void fail() { throw StateReadError(kNotJson); }

private:
    std::string_view text_;
    std::unique_ptr<std::uint32_t[]> places_;
    std::unique_ptr<char[]> characters_;
    const std::uint32_t *index_;
    std::uint32_t count_;
    bool unboundedNumbers_ = false;  // a number further in is noted by the index
    std::vector<std::pair<std::string, Value>> values_;
    simdjson::dom::parser parser_ = parserOfDepth(kRootValueDepth);

    // Collections whose records are read one by one; the users are read as one list.
    static bool readsApart(std::string_view key) {
        for (std::size_t c = 0; c < kCollectionCount; ++c)
            if (Collection(c) != Collection::users && collectionInfo(Collection(c)).key == key) return true;
        return false;
    }

    char at(std::uint32_t i) const { return i < count_ ? characters_[i] : '\0'; }
    std::size_t offset(std::uint32_t i) const { return i < count_ ? index_[i] : text_.size(); }
    // The text from the value at `begin` up to the next one at `end`: a closing bracket ends it.
    std::string_view textOf(std::uint32_t begin, std::uint32_t end) const {
        const char last = at(end - 1);
        const std::size_t stop = last == '}' || last == ']' ? offset(end - 1) + 1 : offset(end);
        return text_.substr(offset(begin), stop - offset(begin));
    }

    // The index past the value at `i`: an object or array up to its closing bracket (the kinds of the
    // brackets are checked when its text is parsed).
    // Numbers past the bound are noted on the way.
    std::uint32_t skipValue(std::uint32_t i, bool noteNumbers = true) {
        const char first = at(i);
        if (first != '{' && first != '[') {
            if (first == '}' || first == ']' || first == ',' || first == ':' || first == '\0') fail();
            if (noteNumbers) noteNumber(index_[i]);
            return i + 1;
        }
        std::int64_t depth = 0;
        do {
            const char c = characters_[i];
            depth += (c == '{' || c == '[') - (c == '}' || c == ']');
            if (c == '-' || (c >= '0' && c <= '9')) noteNumber(index_[i]);
            ++i;
        } while (depth > 0 && i < count_);
        if (depth > 0) fail();
        return i;
    }

    void noteNumber(std::size_t at) {
        if (!unboundedNumbers_ && jsonnumbers::refusedNumberAt(text_, at)) unboundedNumbers_ = true;
    }

    // A key of the root object, decoded: most are plain text between their quotes.
    std::string keyAt(std::uint32_t i) {
        std::string_view token = text_.substr(offset(i), offset(i + 1) - offset(i));
        while (!token.empty() &&
               (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
            token.remove_suffix(1);
        if (token.size() < 2 || token.back() != '"') fail();
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (inner.find('\\') == std::string_view::npos) return std::string(inner);
        JsonValue key;
        if (!parseValue(parser_, token, key) || !key.isString()) fail();
        return std::string(key.stringView());
    }

public:
    // Checks every value that no collection read parses as JSON: the head, the users, unknown keys, a
    // collection stored as something other than an array, and a collection's earlier value under a repeated
    // key. Once the numbers past the bound are replaced.
    void checkValues() {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            const auto &[key, value] = values_[i];
            if (value.isArray && find(key) == &value) continue;
            JsonValue parsed;
            if (!parseValue(parser_, value.text, parsed)) fail();
        }
    }
};

QString makeFallbackId(const char *prefix, std::int64_t sequence);

// The records of one collection read apart from the store, on worker threads: its records in parts, each
// part with a context of its own. The store then takes them where the one-by-one read would have read them,
// moving its sequence on by the numbers the parts drew, so that the result is that read's to the last
// number. A part that made up an id (a record stored without a usable one) gave it a number of its own:
// such a collection is read again one by one in its place. A clinical collection is read ahead, each record's
// owner noted beside it, and settled once the customers are in: only the records of a known pet count, with
// their numbers, dates and errors, as if only they had been read.
template <Collection C>
struct ReadApart {
    static constexpr Collection collection = C;
    static constexpr bool clinical = isClinicalCollection(C);
    using T = typename std::remove_reference_t<
        decltype(std::declval<StoreState &>().*
                 (std::get<std::size_t(C)>(kCollectionMembers).list))>::value_type::element_type;
    struct Part {
        std::size_t begin = 0;
        std::size_t end = 0;
        RecordList<T> records;
        std::int64_t draws = 0;
        bool madeIds = false;
        bool datedNow = false;
        bool notJson = false;
        std::exception_ptr error;  // of a record that cannot be read
        // Clinical: each record as read ahead, before its owner is known.
        struct Ahead {
            std::shared_ptr<T> record;  // none when it has no pet or is dropped after its read
            std::exception_ptr error;
            std::int64_t draws = 0;
            bool madeIds = false;
            bool datedNow = false;
        };
        std::vector<Ahead> ahead;
    };
    std::span<const std::string_view> elements;
    std::vector<std::string> ownerKeys;  // clinical: each record's, empty for one without a pet
    std::vector<char> kept;              // clinical: whether each record is read
    std::vector<Part> parts;
    std::size_t repeated = 0;   // records dropped for an id an earlier one holds
    bool keepRepeated = false;  // customers of an older document: their branches are bound first

    ReadApart(const DocumentOutline::Value *stored, std::size_t partSize) {
        if (!stored || !stored->isArray) return;
        elements = stored->elements;
        for (std::size_t begin = 0; begin < elements.size(); begin += partSize)
            parts.push_back(
                {begin, begin + std::min(elements.size() - begin, partSize), {}, 0, false, false, false, {}, {}});
        if constexpr (clinical) ownerKeys.resize(elements.size());
    }

    bool isKept(std::size_t i) const { return !clinical || kept[i] != 0; }

    // Reads the part; run on any thread.
    void read(Part &part, const LocalDateTime &now) const {
        platform::adviseThreadHeapLargePages();
        try {
            simdjson::dom::parser &parser = recordParser();
            std::int64_t drawn = 0;
            ReadContext ctx(drawn, makeFallbackId, now);
            part.records.reserve(part.end - part.begin);
            for (std::size_t i = part.begin; i < part.end; ++i) {
                if (!readInto(part.records, i, parser, ctx)) {
                    part.notJson = true;
                    return;
                }
            }
            part.draws = drawn;
            part.madeIds = ctx.madeIds();
            part.datedNow = ctx.datedNow();
        } catch (...) {
            part.error = std::current_exception();
        }
        trimRecordParser();
    }

    // Reads the part's records ahead, noting each one's owner (a derived vital record has none: it is dropped
    // unread); run on any thread, before the customers are read. Each record keeps what its read drew and took
    // from the moment, and its error, for the settling.
    void readAhead(Part &part, const LocalDateTime &now) {
        platform::adviseThreadHeapLargePages();
        simdjson::dom::parser &parser = recordParser();
        std::int64_t drawn = 0;
        ReadContext ctx(drawn, makeFallbackId, now);
        part.ahead.resize(part.end - part.begin);
        for (std::size_t i = part.begin; i < part.end; ++i) {
            JsonValue value;
            if (!parseValue(parser, elements[i], value)) {
                part.notJson = true;
                break;
            }
            std::string &key = ownerKeys[i];
            const bool derived = C == Collection::veterinaryVitalRecords && isDerivedVitalRecord(value);
            if (derived || !ClinicalRecordOwners::ownerKey(value, key)) {
                key.clear();
                continue;
            }
            typename Part::Ahead &ahead = part.ahead[i - part.begin];
            const std::int64_t before = drawn;
            ctx.forgetMoments();
            try {
                auto record = std::make_shared<T>();
                recordjson::readRecord(*record, value, ctx);
                if (recordjson::keptAfterRead(record)) ahead.record = std::move(record);
            } catch (...) {
                ahead.error = std::current_exception();
            }
            ahead.draws = drawn - before;
            ahead.madeIds = ctx.madeIds();
            ahead.datedNow = ctx.datedNow();
        }
        trimRecordParser();
    }

    // With the customers in: the part's records that have their pet, as if only they had been read (the first
    // error among them stops the part). Run on any thread; `kept` is sized before.
    void settle(Part &part, const ClinicalRecordOwners &owners) {
        std::size_t count = 0;
        for (std::size_t i = part.begin; i < part.end; ++i) {
            kept[i] = !ownerKeys[i].empty() && owners.hasOwnerKey(ownerKeys[i]);
            std::string().swap(ownerKeys[i]);
            count += kept[i] != 0;
        }
        part.records.reserve(count);
        for (std::size_t i = part.begin; i < part.end && !part.error; ++i) {
            typename Part::Ahead &ahead = part.ahead[i - part.begin];
            if (!kept[i]) continue;
            part.error = ahead.error;
            part.draws += ahead.draws;
            part.madeIds = part.madeIds || ahead.madeIds;
            part.datedNow = part.datedNow || ahead.datedNow;
            if (ahead.record) part.records.push_back(std::move(ahead.record));
        }
        std::vector<typename Part::Ahead>().swap(part.ahead);
    }

    bool madeIds() const {
        return std::any_of(parts.begin(), parts.end(), [](const Part &p) { return p.madeIds; });
    }

    // Keeps the first record of each id across the parts (customers pool their pets into it); run on any thread
    // once they are read (and settled). Where ids were made up, the collection is read again one by one and its list
    // looked at there.
    void dropRepeatedIds() {
        if (keepRepeated || madeIds()) return;
        std::size_t count = 0;
        for (const Part &part : parts) count += part.records.size();
        FirstOfEachId<T> ids(count);
        for (Part &part : parts) {
            if constexpr (C == Collection::customers)
                repeated += ids.dropRepeated(part.records, poolPets);
            else
                repeated += ids.dropRepeated(part.records);
        }
    }

    // What went wrong in its parts: a record that is no JSON, or the first error of a record.
    bool notJson() const {
        return std::any_of(parts.begin(), parts.end(), [](const Part &p) { return p.notJson; });
    }
    std::exception_ptr error() const {
        for (const Part &part : parts)
            if (part.error) return part.error;
        return nullptr;
    }

    // Appends the records to the store's list as the one-by-one read would.
    void takeInto(StoreState &store, std::int64_t &sequence, ReadContext &ctx) {
        auto &list = store.*(std::get<std::size_t(C)>(kCollectionMembers).list);
        if (madeIds()) {
            readOneByOne(list, ctx);
            if constexpr (C == Collection::customers) {
                if (!keepRepeated) repeated += mergeRepeatedCustomers(list);
            } else {
                repeated += ::dropRepeatedIds(list);
            }
            return;
        }
        std::size_t count = 0;
        std::int64_t draws = 0;
        for (const Part &part : parts) {
            count += part.records.size();
            draws += part.draws;
            if (part.datedNow) ctx.noteDatedNow();
        }
        list.reserve(list.size() + count);
        for (Part &part : parts)
            for (auto &record : part.records) list.push_back(std::move(record));
        // Each draw moves the number on, up to the top of its range where it stays.
        constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
        sequence = top - sequence <= draws ? top : sequence + draws;
    }

private:
    // The records one by one in the store's own context, each drawing its number from the store's sequence.
    void readOneByOne(RecordList<T> &list, ReadContext &ctx) const {
        simdjson::dom::parser &parser = recordParser();
        list.reserve(list.size() + elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (!readInto(list, i, parser, ctx)) DocumentOutline::fail();
        trimRecordParser();
    }

    // Reads the record at `i` onto the list, unless it is left unread or dropped; false when it is no JSON.
    bool readInto(RecordList<T> &list, std::size_t i, simdjson::dom::parser &parser, ReadContext &ctx) const {
        if (!isKept(i)) return true;
        JsonValue value;
        if (!parseValue(parser, elements[i], value)) return false;
        auto record = std::make_shared<T>();
        recordjson::readRecord(*record, value, ctx);
        if (recordjson::keptAfterRead(record)) list.push_back(std::move(record));
        return true;
    }
};

// The reads of the clinical kinds, in the order of their table.
template <std::size_t... K>
auto clinicalReadsApart(const DocumentOutline &outline, std::size_t partSize, std::index_sequence<K...>) {
    return std::tuple<ReadApart<kClinicalKinds[K].collection>...>(ReadApart<kClinicalKinds[K].collection>(
        outline.find(collectionInfo(kClinicalKinds[K].collection).key), partSize)...);
}

// The reads of parts, run at once on the worker threads (the caller's among them).
// Each part keeps what went wrong in it; the caller asks once all are done.
class PartReads {
public:
    explicit PartReads(const LocalDateTime &now) : now_(now) {}
    template <class Apart>
    void read(Apart &apart) {
        for (auto &part : apart.parts) tasks_.emplace_back([&apart, &part, this] { apart.read(part, now_); });
    }
    template <class Apart>
    void readAhead(Apart &apart) {
        for (auto &part : apart.parts) tasks_.emplace_back([&apart, &part, this] { apart.readAhead(part, now_); });
    }
    template <class Apart>
    void dropRepeatedIds(Apart &apart) {
        tasks_.emplace_back([&apart] { apart.dropRepeatedIds(); });
    }
    template <class Apart>
    void settle(Apart &apart, const ClinicalRecordOwners &owners) {
        apart.kept.resize(apart.elements.size());
        for (auto &part : apart.parts) tasks_.emplace_back([&apart, &part, &owners] { apart.settle(part, owners); });
    }
    void run() {
        platform::forEachInPieces(tasks_, [](const std::function<void()> &task) { task(); });
        tasks_.clear();
    }

private:
    LocalDateTime now_;
    std::vector<std::function<void()>> tasks_;
};

// The first error of a record in the reads' order.
template <class... Apart>
std::exception_ptr firstError(const Apart &...apart) {
    std::exception_ptr error;
    ((error = error ? error : apart.error()), ...);
    return error;
}

QString makeFallbackId(const char *prefix, std::int64_t sequence) {
    return StoreState::formatRecordId(prefix, platform::nowMicros(), sequence, platform::secureRandomBelow(0xFFFFFF));
}

void writeHead(JsonTextWriter &w, const StoreState &s) {
    w.beginObject();
    w.key("schemaVersion");
    w.integer(StoreState::kSchemaVersion);
    w.key("sequence");
    w.integer(s._sequence);

    w.key("settings");
    w.beginObject();
    for (std::size_t i = 0; i < kSharedSettingKeys.size(); ++i) {
        const auto setting = SharedSetting(i);
        // The device's own branch stands among the shared settings in the document.
        if (setting == SharedSetting::automaticBackupEnabled) {
            w.key("currentBranchId");
            w.string(s.currentBranchId);
        }
        w.key(kSharedSettingKeys[i]);
        writeSharedSetting(w, s, setting);
    }
    w.key("lastAutomaticBackupAt");
    recordjson::writeValue(w, s.lastAutomaticBackupAt);
    w.key("lastBackupPath");
    w.string(s.lastBackupPath);
    w.key("seenAnnouncementIds");
    recordjson::writeValue(w, s.seenAnnouncementIds);
    w.endObject();
}

}  // namespace

std::string writeStateHead(const StoreState &state) {
    JsonTextWriter w(4096);
    writeHead(w, state);
    return w.take();
}

std::string writeStateDocument(const StoreState &state, std::string buffer, std::size_t expectedSize) {
    JsonTextWriter w(std::move(buffer), expectedSize + expectedSize / 8);
    writeHead(w, state);

    forEachCollection(state,
                      [&w](const CollectionInfo &info, const auto &list) { writeCollection(w, info.key, list); });
    w.endObject();
    return w.take();
}

void writeSharedSetting(JsonTextWriter &w, const StoreState &s, SharedSetting setting) {
    switch (setting) {
        case SharedSetting::loyaltySpendPerPoint:
            return w.real(s.loyaltySpendPerPoint);
        case SharedSetting::loyaltyRedeemThreshold:
            return w.integer(s.loyaltyRedeemThreshold);
        case SharedSetting::loyaltyPointValue:
            return w.real(s.loyaltyPointValue);
        case SharedSetting::reminderTemplate:
            return w.string(s.reminderTemplate);
        case SharedSetting::customerProfileSector:
            return w.asciiString(enumName(s.customerProfileSector));
        case SharedSetting::customerProfileSectorConfirmed:
            return w.boolean(s.customerProfileSectorConfirmed);
        case SharedSetting::automaticBackupEnabled:
            return w.boolean(s.automaticBackupEnabled);
        case SharedSetting::automaticBackupRetention:
            return w.integer(s.automaticBackupRetention);
    }
}

void readSharedSetting(StoreState &s, SharedSetting setting, const JsonValue &v) {
    using namespace jsonread;
    switch (setting) {
        case SharedSetting::loyaltySpendPerPoint: {
            // A divisor: a value that cannot divide keeps the default.
            const double spend = doubleValue(v, 10.0);
            s.loyaltySpendPerPoint = isValidLoyaltySpendPerPoint(spend) ? spend : 10.0;
            return;
        }
        case SharedSetting::loyaltyRedeemThreshold:
            s.loyaltyRedeemThreshold = static_cast<int>(std::clamp<std::int64_t>(intValue(v, 100), INT_MIN, INT_MAX));
            return;
        case SharedSetting::loyaltyPointValue:
            s.loyaltyPointValue = doubleValue(v, 1.0);
            return;
        case SharedSetting::reminderTemplate:
            if (v.isString()) s.reminderTemplate = v.toQString();
            return;
        // The sector is read but always ends as veterinary.
        case SharedSetting::customerProfileSector:
            s.customerProfileSector = enumValue(v, CustomerProfileSector::veterinary);
            return;
        case SharedSetting::customerProfileSectorConfirmed:
            s.customerProfileSectorConfirmed = boolValue(v, true);
            return;
        case SharedSetting::automaticBackupEnabled:
            s.automaticBackupEnabled = boolValue(v, true);
            return;
        case SharedSetting::automaticBackupRetention:
            s.automaticBackupRetention = static_cast<int>(std::clamp<std::int64_t>(intValue(v, 15), 3, 30));
            return;
    }
}

namespace {

void readSettings(StoreState &s, const JsonValue &settingsValue) {
    using namespace jsonread;
    ReadContext scratch(s._sequence, makeFallbackId, LocalDateTime::now());
    ObjectFields settings(settingsValue, scratch);
    for (std::size_t i = 0; i < kSharedSettingKeys.size(); ++i)
        readSharedSetting(s, SharedSetting(i), settings.get(kSharedSettingKeys[i]));
    s.currentBranchId = stringValue(settings.get("currentBranchId"), QStringLiteral("branch-main"));
    s.lastAutomaticBackupAt = dateValue(settings.get("lastAutomaticBackupAt"));
    s.lastBackupPath = stringValue(settings.get("lastBackupPath"), QString());
    s.seenAnnouncementIds.clear();
    if (const JsonValue v = settings.get("seenAnnouncementIds"); v.isArray()) {
        for (auto element : v.array()) {
            const QString id = textForm(JsonValue(element));
            if (!s.seenAnnouncementIds.contains(id)) s.seenAnnouncementIds.append(id);
        }
    }
}

}  // namespace

// The parser's first stage, which indexes the text's structure in pieces on the worker threads; its buffers
// are kept between reads that are repeated.
struct StateParser {
    OuterIndexer indexer;
};

std::shared_ptr<StateParser> newStateParser() { return std::make_shared<StateParser>(); }

namespace {

// The outline of the text; throws StateReadError as a parse of the whole text would.
DocumentOutline outlineOf(StateParser &reader, const std::string &source) {
    // The root object and the collections' arrays: their records are found, not looked into.
    std::optional<OuterIndex> index = reader.indexer.index(source, 2);
    if (!index || index->count == 0) DocumentOutline::fail();
    if (index->characters[0] != '{') {
        // Not an object: whether it is JSON at all, as the whole text parsed tells.
        simdjson::dom::parser whole;
        simdjson::dom::element root;
        if (whole.parse(source).get(root)) DocumentOutline::fail();
        throw StateReadError(kNotObject);
    }
    return DocumentOutline(source, std::move(*index));
}

}  // namespace

// From this size on (about 100,000 records), a read's worker heaps take large pages.
constexpr std::size_t kLargePagesFrom = std::size_t(64) << 20;

namespace {

// The text a read parses: the caller's, or a copy of it, mended (no U+0000, no lone surrogate, as if its texts
// were stored now: json_text_writer.h) or given the parser's padding, or with its numbers past the bound refused.
class ReadText {
public:
    ReadText(const std::string &text, std::string *releasedAfterParse)
        : text_(text),
          releasedAfterParse_(releasedAfterParse),
          storable_(storableJsonText(text)),
          mended_(storable_.has_value()) {
        // The values are parsed in place: the text needs the parser's padding after it.
        if (!storable_ && text.capacity() - text.size() < simdjson::SIMDJSON_PADDING) {
            storable_.emplace();
            storable_->reserve(text.size() + simdjson::SIMDJSON_PADDING);
            storable_->assign(text);
        }
        if (storable_) padCopy();
    }

    const std::string &source() const { return storable_ ? *storable_ : text_; }
    bool mended() const { return mended_; }
    int refusedNumbers() const { return refusedNumbers_; }

    // A number past the bound reads as null, as a value of the wrong kind does: its field takes its default,
    // and the user is told how many did.
    void refuseNumbers(const StateReadSteps &steps) {
        if (std::optional<std::string> bounded =
                jsonnumbers::refuseUnboundedNumbers(source(), &refusedNumbers_, "null", "sequence"))
            storable_ = std::move(bounded);
        if (refusedNumbers_ > 0 && steps.numbersRefused) steps.numbersRefused(refusedNumbers_);
    }

    // The copy, once it is parsed from, takes the padding; the caller's text is let go as soon as there is one.
    void padCopy() {
        storable_->reserve(storable_->size() + simdjson::SIMDJSON_PADDING);
        if (releasedAfterParse_) std::string().swap(*releasedAfterParse_);
    }

    // The texts of the values are read in place until the records are read.
    void release() {
        if (storable_) std::string().swap(*storable_);
        if (releasedAfterParse_) std::string().swap(*releasedAfterParse_);
    }

private:
    const std::string &text_;
    std::string *releasedAfterParse_;
    std::optional<std::string> storable_;
    bool mended_;
    int refusedNumbers_ = 0;
};

// The outline notes the numbers past the bound on its way: the whole text is scanned for them only when one
// may stand in it, and then outlined again.
void outlineText(std::optional<DocumentOutline> &outlined, StateParser &reader, ReadText &text,
                 const StateReadSteps &steps) {
    try {
        outlined.emplace(outlineOf(reader, text.source()));
        if (outlined->mayHoldUnboundedNumbers()) {
            outlined.reset();
            text.refuseNumbers(steps);
            if (text.refusedNumbers() > 0) text.padCopy();
            outlined.emplace(outlineOf(reader, text.source()));
        }
    } catch (const StateReadError &) {
        // Told as when every number was looked at before the parse.
        if (!outlined && text.refusedNumbers() == 0) text.refuseNumbers(steps);
        throw;
    }
}

using C = Collection;

// Every collection but the users, read on the worker threads, each in parts: first all but the clinical ones,
// whose records are only checked as JSON, so that a text that does not parse changes nothing; the clinical ones
// once the customers they belong to are in.
struct RecordReads {
    static constexpr std::size_t partSize = 2048;

    RecordReads(const DocumentOutline &outline, std::int64_t schemaVersion)
        : branches(outline.find(collectionInfo(C::branches).key), partSize),
          customers(outline.find(collectionInfo(C::customers).key), partSize),
          services(outline.find(collectionInfo(C::services).key), partSize),
          staff(outline.find(collectionInfo(C::staff).key), partSize),
          appointments(outline.find(collectionInfo(C::appointments).key), partSize),
          clinical(clinicalReadsApart(outline, partSize, std::make_index_sequence<kClinicalKindCount>{})),
          cashCategories(outline.find(collectionInfo(C::cashCategories).key), partSize),
          cashEntries(outline.find(collectionInfo(C::cashEntries).key), partSize),
          financialAccounts(outline.find(collectionInfo(C::financialAccounts).key), partSize),
          financialTransfers(outline.find(collectionInfo(C::financialTransfers).key), partSize),
          membershipPlans(outline.find(collectionInfo(C::membershipPlans).key), partSize),
          loyaltyTransactions(outline.find(collectionInfo(C::loyaltyTransactions).key), partSize),
          reminderLogs(outline.find(collectionInfo(C::reminderLogs).key), partSize),
          stockItems(outline.find(collectionInfo(C::stockItems).key), partSize),
          branchStockBalances(outline.find(collectionInfo(C::branchStockBalances).key), partSize),
          stockMovements(outline.find(collectionInfo(C::stockMovements).key), partSize),
          stockTransfers(outline.find(collectionInfo(C::stockTransfers).key), partSize),
          salesTickets(outline.find(collectionInfo(C::salesTickets).key), partSize),
          staffLedgerEntries(outline.find(collectionInfo(C::staffLedgerEntries).key), partSize),
          suppliers(outline.find(collectionInfo(C::suppliers).key), partSize),
          supplierLedgerEntries(outline.find(collectionInfo(C::supplierLedgerEntries).key), partSize) {
        // Older documents held one customer under an id in several branches: they are one once their branches
        // are bound. Otherwise the clinical records' owners are looked for among customers already one per id.
        customers.keepRepeated = schemaVersion < 23;
    }

    // The reads of all but the clinical collections.
    template <class Use>
    void each(Use &&use) {
        use(branches, customers, services, staff, appointments, cashCategories, cashEntries, financialAccounts,
            financialTransfers, membershipPlans, loyaltyTransactions, reminderLogs, stockItems, branchStockBalances,
            stockMovements, stockTransfers, salesTickets, staffLedgerEntries, suppliers, supplierLedgerEntries);
    }

    // Reads every record; a text that is not JSON fails here, the error of a record is handed back for after
    // the store is cleared.
    std::exception_ptr readAhead(const LocalDateTime &now) {
        std::exception_ptr readFailure;
        PartReads reads(now);
        each([&](auto &...read) { (reads.read(read), ...); });
        std::apply([&](auto &...read) { (reads.readAhead(read), ...); }, clinical);
        reads.run();
        bool notJson = std::apply([](const auto &...read) { return (read.notJson() || ...); }, clinical);
        each([&](const auto &...read) {
            notJson = notJson || (read.notJson() || ...);
            readFailure = firstError(read...);
        });
        if (notJson) DocumentOutline::fail();
        each([&](auto &...read) { (reads.dropRepeatedIds(read), ...); });
        reads.run();
        return readFailure;
    }

    // Clinical records survive only with their pet: its owner in the same branch must hold it.
    void takeClinical(StoreState &state, ReadContext &ctx) {
        const ClinicalRecordOwners owners(state);
        PartReads reads(ctx.now());
        std::apply([&](auto &...read) { (reads.settle(read, owners), ...); }, clinical);
        reads.run();
        std::apply(
            [](const auto &...read) {
                if ((read.notJson() || ...)) DocumentOutline::fail();
                if (std::exception_ptr error = firstError(read...)) std::rethrow_exception(error);
            },
            clinical);
        std::apply([&](auto &...read) { (reads.dropRepeatedIds(read), ...); }, clinical);
        reads.run();
        std::apply([&](auto &...read) { (read.takeInto(state, state._sequence, ctx), ...); }, clinical);
    }

    // The records dropped for their id's double.
    std::size_t repeated() {
        std::size_t count = 0;
        each([&count](const auto &...read) { count += (read.repeated + ...); });
        std::apply([&count](const auto &...read) { count += (read.repeated + ...); }, clinical);
        return count;
    }

    ReadApart<C::branches> branches;
    ReadApart<C::customers> customers;
    ReadApart<C::services> services;
    ReadApart<C::staff> staff;
    ReadApart<C::appointments> appointments;
    decltype(clinicalReadsApart(std::declval<const DocumentOutline &>(), partSize,
                                std::make_index_sequence<kClinicalKindCount>{})) clinical;
    ReadApart<C::cashCategories> cashCategories;
    ReadApart<C::cashEntries> cashEntries;
    ReadApart<C::financialAccounts> financialAccounts;
    ReadApart<C::financialTransfers> financialTransfers;
    ReadApart<C::membershipPlans> membershipPlans;
    ReadApart<C::loyaltyTransactions> loyaltyTransactions;
    ReadApart<C::reminderLogs> reminderLogs;
    ReadApart<C::stockItems> stockItems;
    ReadApart<C::branchStockBalances> branchStockBalances;
    ReadApart<C::stockMovements> stockMovements;
    ReadApart<C::stockTransfers> stockTransfers;
    ReadApart<C::salesTickets> salesTickets;
    ReadApart<C::staffLedgerEntries> staffLedgerEntries;
    ReadApart<C::suppliers> suppliers;
    ReadApart<C::supplierLedgerEntries> supplierLedgerEntries;
};

// The store takes each collection where it always did, between the repairs that follow them. Returns the users
// dropped for their id's double and the customers merged; a user rebuilt from an older form makes the state
// other than the text.
std::size_t takeRecords(StoreState &state, RecordReads &records, ReadContext &ctx, DocumentOutline &outline,
                        std::int64_t schemaVersion, bool &asStored, ReadText &text) {
    using namespace jsonread;
    records.branches.takeInto(state, state._sequence, ctx);
    asStored = asStored && !state.branches.empty();
    _ensureBranchFoundation(state);
    records.customers.takeInto(state, state._sequence, ctx);
    records.services.takeInto(state, state._sequence, ctx);
    records.staff.takeInto(state, state._sequence, ctx);
    records.appointments.takeInto(state, state._sequence, ctx);
    records.takeClinical(state, ctx);
    records.cashCategories.takeInto(state, state._sequence, ctx);
    ensureDefaultCashCategories(state);
    records.cashEntries.takeInto(state, state._sequence, ctx);
    records.financialAccounts.takeInto(state, state._sequence, ctx);
    records.financialTransfers.takeInto(state, state._sequence, ctx);
    readUsers(outline.parsed(collectionInfo(C::users).key), state.users, ctx,
              [&asStored](AppUser &user, const std::optional<QString> &password) {
                  asStored = false;
                  _rebuildLegacyUser(user, password);
              });
    applyLegacyUserGates(state.users, schemaVersion);
    std::size_t repeated = dropRepeatedIds(state.users);
    records.membershipPlans.takeInto(state, state._sequence, ctx);
    records.loyaltyTransactions.takeInto(state, state._sequence, ctx);
    records.reminderLogs.takeInto(state, state._sequence, ctx);
    records.stockItems.takeInto(state, state._sequence, ctx);
    records.branchStockBalances.takeInto(state, state._sequence, ctx);
    addLegacyDefaultBranchStockBalances(state, schemaVersion);
    records.stockMovements.takeInto(state, state._sequence, ctx);
    records.stockTransfers.takeInto(state, state._sequence, ctx);
    records.salesTickets.takeInto(state, state._sequence, ctx);
    repairSurgeryTicketCreatedDates(state);
    addLegacyTicketPayments(state);
    repairMixedPartialTicketVisits(state, schemaVersion);  // below 14
    splitLegacyTicketIncome(state);
    records.staffLedgerEntries.takeInto(state, state._sequence, ctx);
    records.suppliers.takeInto(state, state._sequence, ctx);
    linkStockItemsToSuppliersByName(state);
    records.supplierLedgerEntries.takeInto(state, state._sequence, ctx);
    text.release();
    return repeated;
}

// What follows the records: the migrations that need them all, the branches settled, the lists' order.
std::size_t settleRecords(StoreState &state, std::int64_t schemaVersion) {
    std::size_t merged = 0;
    recategoriseLegacyExpenses(state);
    migrateCashCategoryIds(state, schemaVersion);    // below 16
    addLegacyUserPermissions(state, schemaVersion);  // below 5, 15, 12
    for (const auto &user : state.users) user->permissions = normalizePermissions(user->permissions, user->role);
    _ensureBranchFoundation(state);  // again, now with the staff read
    // Below 23, with the branches settled; the clinical records by the table of kinds.
    bindCustomersToBranches(state, schemaVersion, [&state](const auto &f) { forEachClinicalRecord(state, f); });
    if (schemaVersion < 23) merged = mergeRepeatedCustomers(state.customers);
    ensureDefaultBranchStockBalances(state);

    // Lists with an order; stable, so equal keys keep the stored order.
    sortListed(state.appointments);
    sortListed(state.salesTickets);
    sortListed(state.staffLedgerEntries);
    sortListed(state.supplierLedgerEntries);
    return merged;
}

// The store's record lists, taken out while the text is read.
auto takeLists(StoreState &state) {
    return std::apply(
        [&state](const auto &...member) { return std::make_tuple(std::exchange(state.*(member.list), {})...); },
        kCollectionMembers);
}
using StateLists = decltype(takeLists(std::declval<StoreState &>()));

// A read that fails puts the previous records back, so that the caller's reload of the state it kept finds
// their objects again.
void putBackLists(StoreState &state, StateLists &previous) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((state.*(std::get<I>(kCollectionMembers).list) = std::move(std::get<I>(previous))), ...);
    }
    (std::make_index_sequence<kCollectionCount>{});
}

// A read that succeeds keeps the objects of the records whose ids stay, so that a held record is live.
void keepListIdentities(StoreState &state, StateLists &previous) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (keepIdentities(state.*(std::get<I>(kCollectionMembers).list), std::get<I>(previous)), ...);
    }
    (std::make_index_sequence<kCollectionCount>{});
}

// The previous records and values are freed on a worker: a whole state costs its size to free.
void freeOnWorker(StateLists &&previous) {
    if (std::apply([](const auto &...list) { return (!list.empty() || ...); }, previous))
        platform::workers().start([old = std::move(previous)]() mutable { old = {}; });
}

}  // namespace

bool readStateDocument(StoreState &state, StateParser &reader, const std::string &text, std::string *releasedAfterParse,
                       const StateReadSteps &steps, std::size_t &documentSize) {
    using namespace jsonread;
    ReadText read(text, releasedAfterParse);
    // The text is indexed and the records are built on the worker threads, whose heaps grow in large steps, in
    // large pages: their page faults, most of a read into a fresh heap, are taken side by side. (A heap made
    // before the step is raised would grow a page at a time.)
    // Large pages not for a small text: there each thread's heap, its pages filled in part, would be much of
    // the peak.
    platform::growHeapsInLargeSteps(true, text.size() >= kLargePagesFrom);
    auto heapSteps = qScopeGuard([] { platform::growHeapsInLargeSteps(false); });
    std::optional<DocumentOutline> outlined;
    outlineText(outlined, reader, read, steps);
    DocumentOutline &outline = *outlined;
    outline.checkValues();
    // The next save writes about as much: its buffer is reserved once, not doubled up to it.
    documentSize = read.source().size();
    // A read that is not repeated soon gives the index back before the records are built.
    if (releasedAfterParse) reader.indexer.release();

    ReadContext ctx(state._sequence, makeFallbackId, LocalDateTime::now());
    const std::int64_t schemaVersion = intValue(outline.parsed("schemaVersion"), 1);
    const std::int64_t storedSequence = intValue(outline.parsed("sequence"), 100);
    // What makes the state other than what the text stands for (a later read of it would differ): a text
    // mended before the parse, a migration, an id made or a date taken from the moment, a record added.
    bool asStored = !read.mended() && read.refusedNumbers() == 0 && schemaVersion == StoreState::kSchemaVersion;
    const std::uint64_t idsMadeBefore = state._idsMade;
    RecordReads records(outline, schemaVersion);
    const std::exception_ptr readFailure = records.readAhead(ctx.now());

    StateLists previous = takeLists(state);
    auto restoreOnFailure = qScopeGuard([&] { putBackLists(state, previous); });
    if (steps.cleared) steps.cleared();
    state._sequence = storedSequence;
    readSettings(state, outline.parsed("settings"));
    if (readFailure) std::rethrow_exception(readFailure);
    std::size_t repeated = takeRecords(state, records, ctx, outline, schemaVersion, asStored, read);
    repeated += settleRecords(state, schemaVersion);
    // A record dropped for its id's double makes another document.
    repeated += records.repeated();
    asStored = asStored && repeated == 0 && !state.users.empty();
    _ensureDefaultOwner(state);
    state._enforceVeterinaryState();
    if (steps.settled) steps.settled();

    keepListIdentities(state, previous);
    restoreOnFailure.dismiss();
    freeOnWorker(std::move(previous));
    return asStored && !ctx.tookTheMoment() && state._idsMade == idsMadeBefore;
}
