// The kept record texts' lists and the state document made of them; the checksum a text is kept with.

#include "core/persistence/kept_texts.h"

#include <simdjson.h>

#include <QAnyStringView>
#include <QCryptographicHash>
#include <algorithm>
#include <stdexcept>

#include "core/persistence/collection_registry.h"
#include "core/persistence/json_text_writer.h"
#include "core/persistence/json_value.h"
#include "core/records/local_date_time.h"

// Hashes the bytes as they stand, without parsing: the same record with other key order or spacing
// gets another checksum.
QString recordChecksum(std::string_view recordText) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(recordText.data(), static_cast<qsizetype>(recordText.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

std::optional<std::int64_t> recordUpdatedAt(std::string_view recordText) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(recordText.data(), recordText.size()).get(root) || !root.is_object()) return std::nullopt;
    const simdjson::dom::object object = root.get_object().value_unsafe();
    simdjson::dom::element value;
    // The second spelling is tried when the first is missing or null. The null test runs only
    // after a successful lookup, so value is set by then.
    if (object.at_key("updatedAt").get(value) || value.is_null())
        if (object.at_key("updated_at").get(value)) return std::nullopt;
    const QString text = value.is_null() ? QString() : jsonread::textForm(JsonValue(value));
    const std::optional<LocalDateTime> time = LocalDateTime::parse(text);
    if (!time) return std::nullopt;
    return time->toEpochMicros();
}

// Cuts the texts, in order, into runs of kRun, the last one possibly shorter: with a kRun of 4,
// ten texts would make runs of 4, 4 and 2. An empty vector makes no run at all.
KeptList::KeptList(std::vector<KeptRecordPtr> &&texts) : size_(texts.size()) {
    runs_.reserve((texts.size() + kRun - 1) / kRun);
    for (std::size_t start = 0; start < texts.size(); start += kRun) {
        const std::size_t end = std::min(texts.size(), start + kRun);
        runs_.push_back(std::make_shared<const Run>(std::make_move_iterator(texts.begin() + std::ptrdiff_t(start)),
                                                    std::make_move_iterator(texts.begin() + std::ptrdiff_t(end))));
    }
}

// The copy shares its run pointers with this list, and only runs that receive a text are cloned.
// rowUnchangedSince relies on that sharing. Slots are best grouped by run, since returning to an
// earlier run clones it again.
KeptList KeptList::patched(const std::vector<std::pair<std::size_t, KeptRecordPtr>> &texts) const {
    KeptList copy = *this;
    std::shared_ptr<Run> open;  // the run being written, copied once
    std::size_t openIndex = 0;
    for (const auto &[slot, text] : texts) {
        const std::size_t r = slot / kRun;
        if (!open || openIndex != r) {
            if (open) copy.runs_[openIndex] = std::move(open);
            open = r < copy.runs_.size() ? std::make_shared<Run>(*copy.runs_[r]) : std::make_shared<Run>();
            // Adds one run at most, so a slot may lie no further than the run just after the last;
            // appended slots must come in ascending order.
            if (r >= copy.runs_.size()) copy.runs_.emplace_back();
            openIndex = r;
        }
        // Any slot skipped by this growth holds a null pointer, which appendRow and size would
        // dereference, so appended slots must leave no gap.
        if (slot % kRun >= open->size()) open->resize(slot % kRun + 1);
        (*open)[slot % kRun] = text;
        copy.size_ = std::max(copy.size_, slot + 1);
    }
    // The loop stores a run only when it moves on to another, so the last one is still open here.
    if (open) copy.runs_[openIndex] = std::move(open);
    return copy;
}

namespace {

// Each collection owns a span of 2^32 row keys, the first starting at this value; key 0, below
// them all, is the head's.
constexpr std::int64_t kFirstRunKey = std::int64_t{1} << 32;

// One record's text in a stored row, with its "id" value as written (quotes and escapes included).
struct StoredText {
    // Both views point into the stored row and must not outlive it. The id stays empty when the
    // object has no string "id" at its top level.
    std::string_view text;
    std::string_view id;
};

// The end of the string that opens at `at` (its closing quote's place), or npos when it does not close.
std::size_t stringEnd(std::string_view body, std::size_t at) {
    for (++at; at < body.size(); ++at) {
        const std::size_t stop = body.find_first_of("\\\"", at);
        if (stop == std::string_view::npos) return stop;
        if (body[stop] == '"') return stop;
        at = stop + 1;  // the escaped character
    }
    return std::string_view::npos;
}

// Splits "{…},{…}" (after a comma when `leadingComma`) into the objects' texts; false when the body is not
// a list of objects so.
bool splitObjects(std::string_view body, bool leadingComma, std::vector<StoredText> &out) {
    std::size_t at = 0;
    bool comma = leadingComma;
    while (at < body.size()) {
        // Later rows of a collection start with the comma that appendRow puts before a record,
        // while the first row starts directly with an object. An empty body passes and adds
        // nothing.
        if (comma && body[at++] != ',') return false;
        comma = true;
        if (at >= body.size() || body[at] != '{') return false;
        const std::size_t start = at;
        StoredText found;
        int depth = 0;
        bool keyNext = false;  // at depth 1, the next string is a key
        for (; at < body.size(); ++at) {
            const char ch = body[at];
            if (ch == '"') {
                const std::size_t end = stringEnd(body, at);
                if (end == std::string_view::npos) return false;
                // Only compact text matches, with the colon and the opening quote right after the
                // key. An "id" inside a nested object is passed over, as keyNext is set at depth 1
                // only.
                if (keyNext && end - at == 3 && body.substr(at, 4) == "\"id\"" && end + 2 < body.size() &&
                    body[end + 1] == ':' && body[end + 2] == '"') {
                    const std::size_t valueEnd = stringEnd(body, end + 2);
                    if (valueEnd == std::string_view::npos) return false;
                    // The length takes in both quotes: in "id":"a1", counted from the key's
                    // opening quote, end is 3 and valueEnd is 8, giving the 4 characters of "a1"
                    // with its quotes.
                    found.id = body.substr(end + 2, valueEnd - end - 1);
                    at = valueEnd;
                } else {
                    at = end;
                }
                keyNext = false;
            } else if (ch == '{' || ch == '[') {
                ++depth;
                keyNext = depth == 1;
            } else if (ch == '}' || ch == ']') {
                // Leaves the loop on the closing brace, which the increment below then takes into
                // the text.
                if (--depth == 0) break;
            } else if (ch == ',') {
                keyNext = depth == 1;
            }
        }
        if (at >= body.size()) return false;
        found.text = body.substr(start, ++at - start);
        out.push_back(found);
    }
    return true;
}

// Whether the written string (quotes included) is the id as the writer writes it.
bool writtenAs(std::string_view written, const QString &id) {
    if (written.size() < 2) return false;
    if (written.find('\\') == std::string_view::npos)
        return QAnyStringView::equal(QUtf8StringView(written.substr(1, written.size() - 2)), id);
    JsonTextWriter w(std::size_t(id.size()) * 2 + 8);
    w.string(id);
    return w.take() == written;
}

}  // namespace

// Takes kept texts straight from stored rows, undoing the layout of appendRow. The rows must be
// one collection's, in key order; any mismatch in framing, count or id gives none, never a partial
// list.
std::optional<std::vector<KeptRecordPtr>> keptFromStoredRows(const std::vector<std::string> &rows,
                                                             Collection collection,
                                                             const std::vector<ListedRecord> &listed) {
    if (rows.empty()) return std::nullopt;
    std::string opening = ",\"";
    opening += collectionInfo(collection).key;
    opening += "\":[";
    // The last collection's final row also closes the whole document.
    const std::string_view closing = std::size_t(collection) + 1 == kCollectionCount ? "]}" : "]";
    std::vector<StoredText> texts;
    texts.reserve(listed.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string_view body = rows[r];
        if (r == 0) {
            if (!body.starts_with(opening)) return std::nullopt;
            body.remove_prefix(opening.size());
        }
        if (r + 1 == rows.size()) {
            if (!body.ends_with(closing)) return std::nullopt;
            body.remove_suffix(closing.size());
        }
        if (!splitObjects(body, r > 0, texts) || texts.size() > listed.size()) return std::nullopt;
    }
    if (texts.size() != listed.size()) return std::nullopt;
    std::vector<KeptRecordPtr> kept(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Texts and listed records are paired by position, and only the id is compared, so the
        // listed records must be the ones these rows hold.
        if (!writtenAs(texts[i].id, listed[i].id)) return std::nullopt;
        auto record = std::make_shared<KeptRecord>();
        record->text = texts[i].text;
        record->checksum = recordChecksum(record->text);
        record->id = listed[i].id;
        record->record = listed[i].record;
        record->slot = i;
        kept[i] = std::move(record);
    }
    return kept;
}

// A half-open range: the collection at index 0 has 2^32 up to but not including 2^33. A run's
// number is added to the first key.
std::pair<std::int64_t, std::int64_t> KeptDocument::rowKeysOf(Collection collection) {
    const std::int64_t first = kFirstRunKey * (std::int64_t(collection) + 1);
    return {first, first + kFirstRunKey};
}

// Must run again whenever a list is set or its number of runs changes, as the other row methods
// read rows_. The head comes first, marked by kCollectionCount in place of a collection.
void KeptDocument::indexRows() {
    rows_.clear();
    rows_.push_back({std::uint32_t(kCollectionCount), 0});
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        // A missing or empty list still gets one row, so laidOutInRows can find a key for each
        // collection and an empty list has a place for its brackets.
        const std::size_t runs = lists[c] ? std::max<std::size_t>(1, lists[c]->runs().size()) : 1;
        for (std::size_t r = 0; r < runs; ++r) rows_.push_back({std::uint32_t(c), std::uint32_t(r)});
    }
}

// Run 2 of the collection at index 1 gets 2 * 2^32 + 2 = 8589934594.
std::int64_t KeptDocument::rowKey(std::size_t row) const {
    const Row &at = rows_[row];
    if (at.collection == kCollectionCount) return 0;
    return rowKeysOf(Collection(at.collection)).first + std::int64_t(at.run);
}

// The keys must be sorted ascending, as the searches are binary.
bool KeptDocument::laidOutInRows(const std::vector<std::int64_t> &storedKeys) {
    // The head, no row of the earlier whole text (its keys lie below the first run's) and a row for every
    // collection.
    if (!std::binary_search(storedKeys.begin(), storedKeys.end(), 0)) return false;
    const auto firstRun = std::lower_bound(storedKeys.begin(), storedKeys.end(), kFirstRunKey);
    // Key 0 is known to be present, so exactly one key below the first span means that it is the
    // head alone.
    if (firstRun - storedKeys.begin() != 1) return false;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        const std::int64_t from = kFirstRunKey * (std::int64_t(c) + 1);
        const auto found = std::lower_bound(storedKeys.begin(), storedKeys.end(), from);
        if (found == storedKeys.end() || *found >= from + kFirstRunKey) return false;
    }
    return storedKeys.back() < kFirstRunKey * (std::int64_t(kCollectionCount) + 1);
}

// A null list means its rows stay as stored, unlike an empty list, which is written as empty
// brackets.
bool KeptDocument::keepsStoredRows(std::size_t row) const {
    const Row &at = rows_[row];
    return at.collection < kCollectionCount && !lists[at.collection];
}

// Rows appended in order form the document, so the head must be an object left open after at least
// one member: each collection starts with a comma.
void KeptDocument::appendRow(std::size_t row, std::string &out) const {
    const Row &at = rows_[row];
    if (at.collection == kCollectionCount) {
        out += head;
        return;
    }
    if (!lists[at.collection]) throw std::logic_error("a row kept as stored has no text of its own");
    const auto &runs = lists[at.collection]->runs();
    if (at.run == 0) {
        out += ",\"";
        out += collectionInfo(Collection(at.collection)).key;
        out += "\":[";
    }
    if (!runs.empty()) {
        bool first = at.run == 0;
        for (const KeptRecordPtr &record : *runs[at.run]) {
            if (!first) out += ',';
            first = false;
            out += record->text;
        }
    }
    // Also true for an empty list, whose single row has run 0 and no runs: it becomes the key with
    // [].
    if (at.run + 1 >= runs.size()) {
        out += ']';
        if (at.collection + 1 == kCollectionCount) out += '}';
    }
}

// Compares runs by pointer, not by content: a rebuilt run with equal texts counts as changed. A
// list missing on either side gives false as well.
bool KeptDocument::rowUnchangedSince(std::size_t row, const StateRows &earlier) const {
    const auto *before = dynamic_cast<const KeptDocument *>(&earlier);
    if (!before) return false;
    const Row &at = rows_[row];
    if (at.collection == kCollectionCount) return head == before->head;
    if (!lists[at.collection] || !before->lists[at.collection]) return false;
    const auto &runs = lists[at.collection]->runs();
    const auto &was = before->lists[at.collection]->runs();
    if (runs.empty() || was.empty()) return runs.empty() && was.empty();
    // The last run closes the list: a run that gained a successor is written again.
    return at.run < was.size() && runs[at.run] == was[at.run] &&
           (at.run + 1 == runs.size()) == (at.run + 1 == was.size());
}

// Needs all lists present. The 6 covers the comma, two quotes, colon and brackets around a key,
// and the first 1 the final brace. A comma is counted for each record, so a non-empty list comes
// out one byte over.
std::size_t KeptDocument::size() const {
    std::size_t size = head.size() + 1;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        size += collectionInfo(Collection(c)).key.size() + 6;
        for (const KeptRecordPtr &record : *lists[c]) size += record->text.size() + 1;
    }
    return size;
}

// Needs indexRows to have run and every list to be present. Reserving the size first spares the
// text from growing row by row.
void KeptDocument::joinInto(std::string &text) const {
    text.clear();
    text.reserve(size());
    for (std::size_t row = 0; row < rows_.size(); ++row) appendRow(row, text);
}
