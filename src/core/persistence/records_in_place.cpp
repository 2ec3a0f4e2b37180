#include "core/persistence/records_in_place.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include <set>

#include "core/persistence/finance_repairs.h"
#include "core/persistence/json_numbers.h"
#include "core/persistence/json_text_writer.h"
#include "core/persistence/list_orders.h"
#include "core/persistence/migrations.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_lists.h"
#include "core/persistence/veterinary_repairs.h"
#include "core/platform/app_error.h"

// The migrations gated below these versions do nothing to a document the store wrote itself.
static_assert(StoreState::kSchemaVersion >= 23);

namespace {

using recordjson::ReadContext;

// Collections that a repair, a default or a filter reads when another collection is read, or whose own read
// changes other records: their records go through the whole read.
bool putInPlace(Collection c) {
    switch (c) {
        case Collection::branches:                  // the branch foundation, the current branch, staff branches
        case Collection::customers:                 // the owners the clinical records are kept by
        case Collection::staff:                     // the branch foundation
        case Collection::veterinarySurgeryRecords:  // the creation dates of the tickets billing them
        case Collection::cashCategories:            // the system categories, their order
        case Collection::users:                     // the default owner, legacy users, the session
        case Collection::stockItems:                // the main branch's balances, suppliers by name
        case Collection::branchStockBalances:       // the main branch's balances
        case Collection::suppliers:                 // stock items by name, expense categories
            return false;
        default:
            return true;
    }
}

std::optional<Collection> collectionOfKey(std::string_view key) {
    for (const CollectionInfo &info : kCollections)
        if (info.key == key) return info.collection;
    return std::nullopt;
}

// An id made up is a draw the whole read would have made in another order: never used, the record goes there.
QString noId(const char *, std::int64_t) { return {}; }

// Whether an id is among a few named ones; a set for many.
class NamedIds {
public:
    explicit NamedIds(const std::vector<QString> &ids) : ids_(ids) {
        if (ids.size() > kFew) set_ = QSet<QString>(ids.begin(), ids.end());
    }
    bool contains(const QString &id) const {
        if (ids_.size() > kFew) return set_.contains(id);
        for (const QString &named : ids_)
            if (named.size() == id.size() && named == id) return true;
        return false;
    }

private:
    static constexpr std::size_t kFew = 16;
    const std::vector<QString> &ids_;
    QSet<QString> set_;
};

template <class T>
struct Pending {
    std::vector<QString> named;             // every id given, once
    std::vector<std::shared_ptr<T>> added;  // read and kept, in order
};

template <class Members>
struct PendingOf;
template <class... M>
struct PendingOf<std::tuple<M...>> {
    using type = std::tuple<Pending<typename M::Record>...>;
};
using AllPending = PendingOf<std::remove_cv_t<decltype(kCollectionMembers)>>::type;

template <class F>
void withIndex(Collection c, F &&f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::size_t(c) == I ? (f(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
    }
    (std::make_index_sequence<kCollectionCount>{});
}

// What the reader's later steps would change in the record itself: such a record goes through the whole read.
template <class T>
bool repairedAfterRead(const T &record) {
    if constexpr (std::is_same_v<T, CashEntry>) {
        // Legacy income split by its ticket; legacy expenses recategorised.
        return (record.type == CashType::income && record.category == CashCategory::otherIncome) ||
               (record.type == CashType::expense && record.category == CashCategory::otherExpense);
    } else if constexpr (std::is_same_v<T, SalesTicket>) {
        const bool unpaidLegacy =
            record.status == TicketStatus::paid && record.payments.empty() && record.total() > 0.0;
        return unpaidLegacy || surgeryTicketRepairLooksAt(record);
    } else {
        return false;
    }
}

// Reads one record's text as the whole read would read it in its list; false where that read would differ.
template <Collection C, class T>
bool readPut(const StoreState &state, const RecordToPut &put, simdjson::dom::parser &parser, std::int64_t &sequence,
             const LocalDateTime &now, Pending<T> &pending) {
    // Texts and numbers the whole read would change first.
    if (storableJsonText(put.payload) || jsonnumbers::refuseUnboundedNumbers(put.payload, nullptr, "null"))
        return false;
    simdjson::dom::element root;
    if (parser.parse(put.payload.data(), put.payload.size()).get(root) || !root.is_object()) return false;
    const JsonValue element(root);
    // Dropped before it is read, as there.
    if constexpr (isClinicalCollection(C)) {
        if (!clinicalRecordHasOwner(state, element)) return true;
        if constexpr (C == Collection::veterinaryVitalRecords)
            if (isDerivedVitalRecord(element)) return true;
    }
    ReadContext ctx(sequence, noId, now);
    auto record = std::make_shared<T>();
    recordjson::readRecord(*record, element, ctx);
    if (ctx.madeIds() || record->id != put.id) return false;
    if (!recordjson::keptAfterRead(record)) return true;
    if (repairedAfterRead(*record)) return false;
    pending.added.push_back(std::move(record));
    return true;
}

// A ticket put in or taken out changes the split of a legacy income entry that names it.
bool namesLegacyIncome(const StoreState &state, const Pending<SalesTicket> &tickets) {
    if (tickets.named.empty()) return false;
    const NamedIds named(tickets.named);
    for (const auto &entry : state.cashEntries) {
        const std::optional<QString> ticketId = legacyIncomeTicketId(*entry);
        if (ticketId && named.contains(*ticketId)) return true;
    }
    return false;
}

// The named records out, the read ones in at the end, the list's order kept; the first listed object of an id
// takes the new values of the record read under it. The lists' room is reserved before: only the memory of
// the few named ones could fail here.
template <class T>
void commit(RecordList<T> &list, Pending<T> &pending) {
    const NamedIds named(pending.named);
    QHash<QString, std::shared_ptr<T>> held;
    auto out = list.begin();
    for (auto &record : list) {
        if (named.contains(record->id)) {
            if (!held.contains(record->id)) held.insert(record->id, std::move(record));
            continue;
        }
        if (&*out != &record) *out = std::move(record);
        ++out;
    }
    list.erase(out, list.end());
    for (auto &record : pending.added) {
        const auto found = held.find(record->id);
        if (found == held.end()) continue;
        **found = std::move(*record);
        record = std::move(*found);
        held.erase(found);
    }
    if constexpr (OrderedRecord<T>) {
        auto before = [](const auto &a, const auto &b) { return listedBefore(*a, *b); };
        // In a sorted list each record goes after those that sort with it, as the stable sort would put it.
        constexpr std::size_t kInsertedOneByOne = 64;
        if (pending.added.size() <= kInsertedOneByOne && std::is_sorted(list.begin(), list.end(), before)) {
            for (auto &record : pending.added)
                list.insert(std::upper_bound(list.begin(), list.end(), record, before), std::move(record));
            return;
        }
        for (auto &record : pending.added) list.push_back(std::move(record));
        sortListed(list);
        return;
    }
    for (auto &record : pending.added) list.push_back(std::move(record));
}

// Whether a JSON text may hold a number beyond the 32 bits of a whole number field: a number (outside the texts) of
// ten digits in a row, or with an exponent. Nearly every record holds none and is not read.
bool mayHoldLargeNumber(std::string_view json) {
    int digits = 0;
    bool inText = false;
    bool escaped = false;
    char before = ' ';
    for (const char c : json) {
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
            continue;
        }
        if (c >= '0' && c <= '9') {
            if (++digits >= 10) return true;
        } else {
            if ((c == 'e' || c == 'E') && before >= '0' && before <= '9') return true;
            inText = c == '"';
            digits = 0;
        }
        before = c;
    }
    return false;
}

}  // namespace

bool recordNumbersFit(std::string_view collectionKey, std::string_view payload) {
    if (!mayHoldLargeNumber(payload)) return true;
    const std::optional<Collection> collection = collectionOfKey(collectionKey);
    if (!collection) return true;
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(payload.data(), payload.size()).get(root) || !root.is_object()) return true;
    bool fits = true;
    withIndex(*collection, [&](auto index) {
        using T = typename std::remove_cvref_t<decltype(std::get<decltype(index)::value>(kCollectionMembers))>::Record;
        std::int64_t sequence = 0;
        ReadContext ctx(sequence, noId, LocalDateTime());
        T record;
        recordjson::readRecord(record, JsonValue(root), ctx);
        fits = !ctx.cutNumber();
    });
    return fits;
}

bool mayPutInPlace(std::string_view collectionKey) {
    const std::optional<Collection> collection = collectionOfKey(collectionKey);
    return collection && putInPlace(*collection);
}

std::optional<RecordsPut> putRecordsInPlace(StoreState &state, const std::vector<RecordToPut> &records) {
    AllPending pending;
    RecordsPut put;
    put.reserve(records.size());
    QSet<std::pair<int, QString>> given;
    std::int64_t sequence = state._sequence;
    const LocalDateTime now = LocalDateTime::now();
    simdjson::dom::parser parser;
    for (const RecordToPut &record : records) {
        const std::optional<Collection> collection = collectionOfKey(record.collectionKey);
        if (!collection || !putInPlace(*collection) || record.id.isEmpty()) return std::nullopt;
        // A record given twice: the whole read takes the later one.
        if (given.contains({int(*collection), record.id})) return std::nullopt;
        given.insert({int(*collection), record.id});
        bool read = true;
        withIndex(*collection, [&](auto index) {
            constexpr std::size_t I = decltype(index)::value;
            auto &collected = std::get<I>(pending);
            collected.named.push_back(record.id);
            if (!record.deleted) read = readPut<Collection(I)>(state, record, parser, sequence, now, collected);
        });
        if (!read) return std::nullopt;
        put.emplace_back(*collection, record.id);
    }
    if (namesLegacyIncome(state, std::get<std::size_t(Collection::salesTickets)>(pending))) return std::nullopt;

    // Room first: past this point nothing fails, so the state is either as it was or wholly changed.
    auto reserve = [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((state.*(std::get<I>(kCollectionMembers).list))
             .reserve((state.*(std::get<I>(kCollectionMembers).list)).size() + std::get<I>(pending).added.size()),
         ...);
    };
    reserve(std::make_index_sequence<kCollectionCount>{});
    auto commitAll = [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<I>(pending).named.empty()
              ? void()
              : commit(state.*(std::get<I>(kCollectionMembers).list), std::get<I>(pending))),
         ...);
    };
    commitAll(std::make_index_sequence<kCollectionCount>{});
    state._sequence = sequence;
    return put;
}

namespace {

std::string minified(simdjson::dom::element element) { return simdjson::minify(element); }

std::string quotedKey(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 3);
    out += '"';
    out += key;  // the document's own keys: plain ASCII names
    out += "\":";
    return out;
}

// The local settings in their order, each overwritten by the payloads; the payloads' new keys after.
void writeMergedSettings(std::string &out, simdjson::dom::object localSettings,
                         const std::vector<const RecordToPut *> &settingsRecords) {
    std::vector<std::pair<std::string, std::string>> merged;
    for (auto setting : localSettings) merged.emplace_back(std::string(setting.key), minified(setting.value));
    for (const RecordToPut *record : settingsRecords) {
        simdjson::dom::parser p;
        simdjson::dom::element payload;
        if (p.parse(record->payload.data(), record->payload.size()).get(payload) || !payload.is_object()) continue;
        const simdjson::dom::object payloadObject = payload.get_object().value_unsafe();
        for (auto setting : payloadObject) {
            const std::string name(setting.key);
            // Only the shared settings travel; the device's own (branch, backups, …) never do.
            if (!isSharedSettingKey(name)) continue;
            auto it = std::find_if(merged.begin(), merged.end(), [&](const auto &m) { return m.first == name; });
            if (it != merged.end())
                it->second = minified(setting.value);
            else
                merged.emplace_back(name, minified(setting.value));
        }
    }
    out += '{';
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (i) out += ',';
        out += quotedKey(merged[i].first);
        out += merged[i].second;
    }
    out += '}';
}

}  // namespace

std::string documentWithRecords(const std::string &document, const std::vector<RecordToPut> &records) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(document).get(root)) throw AppError(QStringLiteral("Durum belgesi JSON değil."));
    if (!root.is_object()) throw AppError(QStringLiteral("Durum belgesi bir JSON nesnesi değil."));

    // Per collection, the ids to remove and the payloads to append, in the order given.
    struct Change {
        QSet<QString> removed;
        std::vector<std::optional<std::string_view>> appended;  // none: replaced by a later record of its id
        QMultiHash<QString, std::size_t> appendedById;          // each payload's id, read once
    };
    std::map<std::string, Change> changes;
    std::vector<const RecordToPut *> settingsRecords;
    simdjson::dom::parser payloadParser;
    for (const RecordToPut &record : records) {
        if (record.collectionKey == "settings") {
            if (!record.deleted) settingsRecords.push_back(&record);
            continue;
        }
        // A payload that is not the record named (another record's id, or none) changes nothing: the list would
        // hold its id twice, or the read would make one up.
        if (!record.deleted) {
            simdjson::dom::element e;
            simdjson::dom::element id;
            if (payloadParser.parse(record.payload.data(), record.payload.size()).get(e) || !e.is_object() ||
                e.get_object().value_unsafe().at_key("id").get(id) || !id.is_string() ||
                JsonValue(id).toQString() != record.id)
                continue;
        }
        Change &change = changes[std::string(record.collectionKey)];
        change.removed.insert(record.id);
        // A later record of the same key replaces an earlier one.
        for (const std::size_t earlier : change.appendedById.values(record.id)) change.appended[earlier].reset();
        change.appendedById.remove(record.id);
        if (record.deleted) continue;
        change.appendedById.insert(record.id, change.appended.size());
        change.appended.emplace_back(record.payload);
    }

    std::string out;
    out.reserve(document.size() + 4096);
    out += '{';
    bool first = true;
    auto member = [&](std::string_view key) {
        if (!first) out += ',';
        first = false;
        out += quotedKey(key);
    };
    auto writeCollection = [&out](const std::optional<simdjson::dom::array> &list, const Change &change) {
        out += '[';
        bool firstElement = true;
        auto element = [&](std::string_view text) {
            if (!firstElement) out += ',';
            firstElement = false;
            out += text;
        };
        if (list)
            for (simdjson::dom::element e : *list) {
                if (e.is_object()) {
                    simdjson::dom::element id;
                    if (!e.get_object().value_unsafe().at_key("id").get(id) &&
                        change.removed.contains(jsonread::textForm(JsonValue(id))))
                        continue;
                }
                element(minified(e));
            }
        for (const std::optional<std::string_view> &payload : change.appended)
            if (payload) element(*payload);
        out += ']';
    };

    std::set<std::string> written;
    const simdjson::dom::object rootObject = root.get_object().value_unsafe();
    for (auto field : rootObject) {
        const std::string key(field.key);
        written.insert(key);
        member(key);
        if (key == "settings" && !settingsRecords.empty() && field.value.is_object()) {
            writeMergedSettings(out, field.value.get_object().value_unsafe(), settingsRecords);
        } else if (auto change = changes.find(key); change != changes.end()) {
            std::optional<simdjson::dom::array> list;
            if (field.value.is_array()) list = field.value.get_array().value_unsafe();
            writeCollection(list, change->second);
        } else {
            out += minified(field.value);
        }
    }
    for (const auto &[key, change] : changes) {
        if (written.contains(key)) continue;
        member(key);
        writeCollection(std::nullopt, change);
    }
    out += '}';
    return out;
}
