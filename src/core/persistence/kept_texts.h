#pragma once

// The text of each record as the state document holds it, with its checksum, kept from one change of the
// record to the next. The save assembles the document from these texts and the synchronisation compares
// their checksums, so neither serialises nor hashes a record that did not change. A change batch drops the
// texts it names (a collection changed as a whole drops all of its own); they are made again when asked.

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/persistence/state_write.h"
#include "core/persistence/store_change.h"

// The checksum a record's text is kept and compared with (SHA-256, hex).
QString recordChecksum(std::string_view recordText);
// The record's change time ("updatedAt", or "updated_at") in microseconds; none when it has none that reads.
std::optional<std::int64_t> recordUpdatedAt(std::string_view recordText);

// Immutable once made: the save's worker reads it while the store goes on.
struct KeptRecord {
    static constexpr std::size_t kNoSlot = std::size_t(-1);
    std::string text;
    QString checksum;
    QString id;                    // the record's id when made: workers name records by it
    const void *record = nullptr;  // the object it was made from; compared, never read
    // Where it stands in its collection's ordered texts: a hint for the UI thread only (no worker reads
    // it), checked against the list before use.
    mutable std::size_t slot = kNoSlot;
};
using KeptRecordPtr = std::shared_ptr<const KeptRecord>;
// Shared records by their cloud key ("collection/id").
using KeptCloudRecords = std::vector<std::pair<QString, KeptRecordPtr>>;

// A collection's kept texts in list order, held in runs of a fixed length: replacing a few texts copies the
// runs they stand in, not the list, and a run that did not change is the same object from one save to the
// next (the database rewrites only the runs that changed).
class KeptList {
public:
    static constexpr std::size_t kRun = 512;
    using Run = std::vector<KeptRecordPtr>;
    using RunPtr = std::shared_ptr<const Run>;

    KeptList() = default;
    explicit KeptList(std::vector<KeptRecordPtr> &&texts);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const KeptRecordPtr &operator[](std::size_t i) const { return (*runs_[i / kRun])[i % kRun]; }
    const std::vector<RunPtr> &runs() const { return runs_; }
    // A copy with the texts at the slots replaced (a slot at the end adds a text), ordered by slot.
    KeptList patched(const std::vector<std::pair<std::size_t, KeptRecordPtr>> &texts) const;

    class const_iterator {
    public:
        using value_type = KeptRecordPtr;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const KeptList *list, std::size_t at) : list_(list), at_(at) {}
        const KeptRecordPtr &operator*() const { return (*list_)[at_]; }
        const_iterator &operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return at_ == other.at_; }

    private:
        const KeptList *list_ = nullptr;
        std::size_t at_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    std::vector<RunPtr> runs_;
    std::size_t size_ = 0;
};

struct KeptCollection {
    QHash<QString, KeptRecordPtr> byId;
    // Ids named by changes since the last walk of the list; their texts are gone from byId.
    QSet<QString> dirty;
    // byId holds a text for every listed record but the dirty ones.
    bool complete = false;
    // The texts in list order as last made, with the record each slot was made from.
    std::shared_ptr<const KeptList> ordered;
    std::vector<const void *> records;
    // The ids named since `ordered` was made, each with its slot there (kNoSlot: it held none): only
    // their slots are made again, while every other record stands where it stood.
    QHash<QString, std::size_t> stale;
    // The list's ids were unique when `ordered` was made: an id names one slot.
    bool uniqueIds = false;
    // The database's rows of the collection hold its records as they are (the start-up read them so): a save
    // leaves those rows, and no text is made for it, until a change names the collection.
    bool asStored = false;
    // Counts the drops that named the collection: texts taken in the background meanwhile are of records
    // that may have changed.
    std::uint64_t drops = 0;
    // While its texts are taken from the stored rows: the ids changes named since its records were listed (the
    // rows hold those records as they were). None when a change named it as a whole, or when none is taken.
    std::optional<QSet<QString>> namedWhileTaken;

    void dropAll() {
        ++drops;
        asStored = false;
        byId.clear();
        dirty.clear();
        complete = false;
        ordered.reset();
        records.clear();
        stale.clear();
        uniqueIds = false;
        namedWhileTaken.reset();
    }
};

struct KeptTexts {
    std::array<KeptCollection, kCollectionCount> collections;

    void drop(const StoreChange &change) {
        for (std::size_t c = 0; c < kCollectionCount; ++c) {
            if (!change.collections.test(c)) continue;
            KeptCollection &kept = collections[c];
            kept.asStored = false;
            ++kept.drops;
            const QStringList *ids = change.idsOf(Collection(c));
            if (!ids) {
                kept.dropAll();
                continue;
            }
            for (const QString &id : *ids) {
                if (kept.namedWhileTaken) kept.namedWhileTaken->insert(id);
                std::size_t slot = KeptRecord::kNoSlot;
                if (const auto found = kept.byId.constFind(id); found != kept.byId.cend()) {
                    slot = (*found)->slot;
                    kept.byId.erase(found);
                }
                if (kept.complete) kept.dirty.insert(id);
                // The first naming tells the slot in `ordered`; a text made since for the cloud has none.
                if (kept.ordered && !kept.stale.contains(id)) kept.stale.insert(id, slot);
            }
        }
    }
    void dropAll() {
        for (KeptCollection &kept : collections) kept.dropAll();
    }
    void setAsStored(bool asStored) {
        for (KeptCollection &kept : collections) kept.asStored = asStored;
    }
    std::array<std::uint64_t, kCollectionCount> dropCounts() const {
        std::array<std::uint64_t, kCollectionCount> counts{};
        for (std::size_t c = 0; c < kCollectionCount; ++c) counts[c] = collections[c].drops;
        return counts;
    }
    // The collections no change named since the counts were taken are held by their stored rows as they are.
    void keepAsStored(const std::array<std::uint64_t, kCollectionCount> &dropsAtRead) {
        for (std::size_t c = 0; c < kCollectionCount; ++c)
            collections[c].asStored = collections[c].drops == dropsAtRead[c];
    }
};

// The texts of a collection's records as the stored rows of a save of kept texts hold them (the rows of
// `KeptDocument::rowKeysOf(collection)`, in key order), each taken for the record at its place in the list
// (its id and object); made on any thread. None when the rows do not hold exactly those records in that order,
// one text each with the record's id.
struct ListedRecord {
    QString id;
    const void *record = nullptr;
};
// A list's records as listed: each one's id and object, in the list's order.
template <class List>
std::shared_ptr<std::vector<ListedRecord>> listRecords(const List &list) {
    auto records = std::make_shared<std::vector<ListedRecord>>();
    records->reserve(list.size());
    for (const auto &record : list) records->push_back({record->id, record.get()});
    return records;
}
std::optional<std::vector<KeptRecordPtr>> keptFromStoredRows(const std::vector<std::string> &rows,
                                                             Collection collection,
                                                             const std::vector<ListedRecord> &listed);

// The state document in parts: its head (schema, sequence, settings) and each collection's kept texts, in
// document order. Joined on any thread: nothing in it changes. Its rows are the head, then each collection's
// runs of texts (an empty collection has one row), so a run that stayed the same object is a row unchanged.
// A collection without a list is one row that keeps the stored rows of the collection (`keepsStoredRows`);
// such a document is written as rows only, never joined.
struct KeptDocument final : StateRows {
    std::string head;  // "{" up to the settings object's end
    std::array<std::shared_ptr<const KeptList>, kCollectionCount> lists;

    // Whether stored rows of these keys are laid out as a document of kept texts writes them, so that a
    // collection's rows can stay as stored.
    static bool laidOutInRows(const std::vector<std::int64_t> &storedKeys);
    // The keys of a collection's rows: from its first up to (not including) the next collection's first.
    static std::pair<std::int64_t, std::int64_t> rowKeysOf(Collection collection);

    // Lays out the rows once the lists are in.
    void indexRows();
    std::size_t size() const;
    // Writes the document over the text (its memory is reused).
    void joinInto(std::string &text) const;

    std::size_t rowCount() const override { return rows_.size(); }
    std::int64_t rowKey(std::size_t row) const override;
    void appendRow(std::size_t row, std::string &out) const override;
    bool rowUnchangedSince(std::size_t row, const StateRows &earlier) const override;
    bool keepsStoredRows(std::size_t row) const override;

private:
    struct Row {
        std::uint32_t collection;  // kCollectionCount: the head
        std::uint32_t run;
    };
    std::vector<Row> rows_;
};
