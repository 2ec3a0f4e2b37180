#pragma once

// The text of each record as the state document holds it, with its checksum, kept from one change of the
// record to the next. The save assembles the document from these texts and the synchronisation compares
// their checksums, so neither serialises nor hashes a record that did not change. A change batch drops the
// texts it names (a collection changed as a whole drops all of its own); they are made again when asked.

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/store/store_change.h"

// Immutable once made: the save's worker reads it while the store goes on.
struct KeptRecord {
    std::string text;
    QString checksum;
    QString id;                    // the record's id when made: workers name records by it
    const void *record = nullptr;  // the object it was made from; compared, never read
};
using KeptRecordPtr = std::shared_ptr<const KeptRecord>;
using KeptList = std::vector<KeptRecordPtr>;

struct KeptCollection {
    QHash<QString, KeptRecordPtr> byId;
    // Ids named by changes since the last walk of the list; their texts are gone from byId.
    QSet<QString> dirty;
    // byId holds a text for every listed record but the dirty ones.
    bool complete = false;
    // The texts in list order; null once the collection changed.
    std::shared_ptr<const KeptList> ordered;

    void dropAll() {
        byId.clear();
        dirty.clear();
        complete = false;
        ordered.reset();
    }
};

struct KeptTexts {
    std::array<KeptCollection, kCollectionCount> collections;

    void drop(const StoreChange &change) {
        for (std::size_t c = 0; c < kCollectionCount; ++c) {
            if (!change.collections.test(c)) continue;
            KeptCollection &kept = collections[c];
            const QStringList *ids = change.idsOf(Collection(c));
            if (!ids) {
                kept.dropAll();
                continue;
            }
            kept.ordered.reset();
            for (const QString &id : *ids) {
                kept.byId.remove(id);
                if (kept.complete) kept.dirty.insert(id);
            }
        }
    }
    void dropAll() {
        for (KeptCollection &kept : collections) kept.dropAll();
    }
};

// The state document in parts: its head (schema, sequence, settings) and each collection's kept texts, in
// document order. Joined on any thread: nothing in it changes.
struct KeptDocument {
    std::string head;  // "{" up to the settings object's end
    std::array<std::shared_ptr<const KeptList>, kCollectionCount> lists;

    std::size_t size() const;
    // Writes the document over the text (its memory is reused).
    void joinInto(std::string &text) const;
};
