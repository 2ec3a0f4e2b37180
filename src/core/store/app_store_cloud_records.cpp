// The state cut into the records the cloud shares: the collections the cloud user may read, every
// record with an id (without a cloud user context, every shared collection).

#include "core/persistence/record_json.h"
#include "core/store/app_store.h"
#include "core/store/collection_table.h"

namespace {

const QString kSettingsKey = QStringLiteral("settings/settings");

// Calls visit(key, record) for every shared record, in the cloud record order.
template <class Visit>
void forEachSharedRecord(const AppStore &s, Visit &&visit) {
    // The visitor gets a freshly built key of the form "collection/id" by value and may move it
    // away. A collection the cloud user may not read is skipped as a whole, and so is a record
    // without an id, which could not be addressed.
    forEachCloudCollection(s, [&s, &visit](const CollectionInfo &info, const auto &list) {
        const QString name = info.keyText();
        if (!s._cloudEntityAllowed(name)) return;
        const QString prefix = name + QLatin1Char('/');
        for (const auto &record : list) {
            if (record->id.isEmpty()) continue;
            visit(prefix + record->id, *record);
        }
    });
}

// The shared settings, as the state document writes them.
std::string settingsRecordText(const AppStore &s) {
    JsonTextWriter w(512);
    w.beginObject();
    // The index picks both the key text and the setting to write, so kSharedSettingKeys and
    // SharedSetting must keep the same order.
    for (std::size_t i = 0; i < kSharedSettingKeys.size(); ++i) {
        w.key(kSharedSettingKeys[i]);
        writeSharedSetting(w, s, SharedSetting(i));
    }
    w.endObject();
    return w.take();
}

}  // namespace

AppStore::CloudRecordMap AppStore::_localCloudRecords() const {
    CloudRecordMap records;
    if (_cloudEntityAllowed(QStringLiteral("settings"))) records.emplace_back(kSettingsKey, settingsRecordText(*this));
    forEachSharedRecord(*this, [&records](QString key, const auto &record) {
        records.emplace_back(std::move(key), recordjson::recordText(record));
    });
    return records;
}

// Walks the same records as _localCloudRecords, so both give the same keys, but without the cost
// of writing out each record's text.
QSet<QString> AppStore::_localCloudRecordKeys() const {
    QSet<QString> keys;
    if (_cloudEntityAllowed(QStringLiteral("settings"))) keys.insert(kSettingsKey);
    forEachSharedRecord(*this, [&keys](QString key, const auto &) { keys.insert(std::move(key)); });
    return keys;
}

void AppStore::_noteCloudLocalChange(const StoreChange &change) {
    CloudLocalChanges &noted = _cloudLocalChanges;
    if (change.settings) noted.settings = true;
    if (change.collections.none()) return;
    // Ids name records only when the batch is about one collection; otherwise the whole collections.
    if (change.collections.count() == 1 && !change.ids.isEmpty()) {
        // Exactly one bit is set here, so the loop finds a single collection and each id becomes
        // one key: ids "a" and "b" add two keys with the same prefix.
        for (std::size_t i = 0; i < kCollectionCount; ++i)
            if (change.collections.test(i)) {
                const QString prefix = collectionInfo(Collection(i)).keyText() + QLatin1Char('/');
                for (const QString &id : change.ids) noted.keys.insert(prefix + id);
            }
        return;
    }
    // Notes add up over calls; a collection marked here is later taken whole, whatever single keys
    // were noted for it.
    noted.collections |= change.collections;
}

AppStore::CloudRecordMap AppStore::_localCloudRecordsOf(const CloudLocalChanges &changes) const {
    CloudRecordMap records;
    const bool settingsAllowed = _cloudEntityAllowed(QStringLiteral("settings"));
    if (settingsAllowed && (changes.settings || changes.keys.contains(kSettingsKey)))
        records.emplace_back(kSettingsKey, settingsRecordText(*this));
    QHash<QString, QSet<QString>> idsByCollection;
    for (const QString &key : changes.keys) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        // Split at the first slash, so an id may contain slashes itself: "x/1/2" gives collection
        // "x" and id "1/2". A key with no slash, or with nothing before it, is passed over.
        if (slash > 0) idsByCollection[key.left(slash)].insert(key.mid(slash + 1));
    }
    forEachCloudCollection(*this, [&](const CollectionInfo &info, const auto &list) {
        const bool whole = changes.collections.test(std::size_t(info.collection));
        const QString name = info.keyText();
        const auto ids = idsByCollection.constFind(name);
        // When the collection is taken whole, `ids` may be the end iterator; the test of `whole`
        // below keeps it from being dereferenced.
        if ((!whole && ids == idsByCollection.cend()) || !_cloudEntityAllowed(name)) return;
        const QString prefix = name + QLatin1Char('/');
        for (const auto &record : list) {
            // The walk goes over the records that exist, so a noted id whose record has since been
            // deleted yields nothing in the result.
            if (record->id.isEmpty() || (!whole && !ids->contains(record->id))) continue;
            records.emplace_back(prefix + record->id, recordjson::recordText(*record));
        }
    });
    return records;
}
