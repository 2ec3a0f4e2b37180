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

QSet<QString> AppStore::_localCloudRecordKeys() const {
    QSet<QString> keys;
    if (_cloudEntityAllowed(QStringLiteral("settings"))) keys.insert(kSettingsKey);
    forEachSharedRecord(*this, [&keys](QString key, const auto &) { keys.insert(std::move(key)); });
    return keys;
}
