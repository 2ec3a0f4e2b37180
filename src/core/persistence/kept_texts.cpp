// The kept record texts' lists and the state document made of them; the checksum a text is kept with.

#include "core/persistence/kept_texts.h"

#include <simdjson.h>

#include <QCryptographicHash>
#include <algorithm>
#include <stdexcept>

#include "core/persistence/collection_registry.h"
#include "core/persistence/json_value.h"
#include "core/records/local_date_time.h"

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
    if (object.at_key("updatedAt").get(value) || value.is_null())
        if (object.at_key("updated_at").get(value)) return std::nullopt;
    const QString text = value.is_null() ? QString() : jsonread::textForm(JsonValue(value));
    const std::optional<LocalDateTime> time = LocalDateTime::parse(text);
    if (!time) return std::nullopt;
    return time->toEpochMicros();
}

KeptList::KeptList(std::vector<KeptRecordPtr> &&texts) : size_(texts.size()) {
    runs_.reserve((texts.size() + kRun - 1) / kRun);
    for (std::size_t start = 0; start < texts.size(); start += kRun) {
        const std::size_t end = std::min(texts.size(), start + kRun);
        runs_.push_back(std::make_shared<const Run>(std::make_move_iterator(texts.begin() + std::ptrdiff_t(start)),
                                                    std::make_move_iterator(texts.begin() + std::ptrdiff_t(end))));
    }
}

KeptList KeptList::patched(const std::vector<std::pair<std::size_t, KeptRecordPtr>> &texts) const {
    KeptList copy = *this;
    std::shared_ptr<Run> open;  // the run being written, copied once
    std::size_t openIndex = 0;
    for (const auto &[slot, text] : texts) {
        const std::size_t r = slot / kRun;
        if (!open || openIndex != r) {
            if (open) copy.runs_[openIndex] = std::move(open);
            open = r < copy.runs_.size() ? std::make_shared<Run>(*copy.runs_[r]) : std::make_shared<Run>();
            if (r >= copy.runs_.size()) copy.runs_.emplace_back();
            openIndex = r;
        }
        if (slot % kRun >= open->size()) open->resize(slot % kRun + 1);
        (*open)[slot % kRun] = text;
        copy.size_ = std::max(copy.size_, slot + 1);
    }
    if (open) copy.runs_[openIndex] = std::move(open);
    return copy;
}

namespace {

constexpr std::int64_t kFirstRunKey = std::int64_t{1} << 32;

}  // namespace

void KeptDocument::indexRows() {
    rows_.clear();
    rows_.push_back({std::uint32_t(kCollectionCount), 0});
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        const std::size_t runs = lists[c] ? std::max<std::size_t>(1, lists[c]->runs().size()) : 1;
        for (std::size_t r = 0; r < runs; ++r) rows_.push_back({std::uint32_t(c), std::uint32_t(r)});
    }
}

std::int64_t KeptDocument::rowKey(std::size_t row) const {
    const Row &at = rows_[row];
    if (at.collection == kCollectionCount) return 0;
    return kFirstRunKey * (std::int64_t(at.collection) + 1) + std::int64_t(at.run);
}

bool KeptDocument::laidOutInRows(const std::vector<std::int64_t> &storedKeys) {
    // The head, no row of the earlier whole text (its keys lie below the first run's) and a row for every
    // collection.
    if (!std::binary_search(storedKeys.begin(), storedKeys.end(), 0)) return false;
    const auto firstRun = std::lower_bound(storedKeys.begin(), storedKeys.end(), kFirstRunKey);
    if (firstRun - storedKeys.begin() != 1) return false;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        const std::int64_t from = kFirstRunKey * (std::int64_t(c) + 1);
        const auto found = std::lower_bound(storedKeys.begin(), storedKeys.end(), from);
        if (found == storedKeys.end() || *found >= from + kFirstRunKey) return false;
    }
    return storedKeys.back() < kFirstRunKey * (std::int64_t(kCollectionCount) + 1);
}

bool KeptDocument::keepsStoredRows(std::size_t row) const {
    const Row &at = rows_[row];
    return at.collection < kCollectionCount && !lists[at.collection];
}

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
    if (at.run + 1 >= runs.size()) {
        out += ']';
        if (at.collection + 1 == kCollectionCount) out += '}';
    }
}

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

std::size_t KeptDocument::size() const {
    std::size_t size = head.size() + 1;
    for (std::size_t c = 0; c < kCollectionCount; ++c) {
        size += collectionInfo(Collection(c)).key.size() + 6;
        for (const KeptRecordPtr &record : *lists[c]) size += record->text.size() + 1;
    }
    return size;
}

void KeptDocument::joinInto(std::string &text) const {
    text.clear();
    text.reserve(size());
    for (std::size_t row = 0; row < rows_.size(); ++row) appendRow(row, text);
}
