// The state cut into the records the cloud shares: the collections the cloud user may read, every
// record with an id (without a cloud user context, every shared collection).

#include <QHash>
#include <algorithm>

#include "core/cloud/cloud_sync_host.h"
#include "core/persistence/collection_registry.h"
#include "core/persistence/record_json.h"
#include "core/persistence/state_document.h"
#include "core/persistence/state_lists.h"
#include "core/persistence/store_state.h"

namespace {

const QString kSettingsKey = QStringLiteral("settings/settings");

// The shared settings, as the state document writes them.
std::string settingsRecordText(const StoreState &s) {
    JsonTextWriter w(512);
    w.beginObject();
    for (std::size_t i = 0; i < kSharedSettingKeys.size(); ++i) {
        w.key(kSharedSettingKeys[i]);
        writeSharedSetting(w, s, SharedSetting(i));
    }
    w.endObject();
    return w.take();
}

KeptRecordPtr settingsRecord(const StoreState &s) {
    auto kept = std::make_shared<KeptRecord>();
    kept->text = settingsRecordText(s);
    kept->checksum = recordChecksum(kept->text);
    return kept;
}

}  // namespace

KeptCloudRecords CloudSyncHost::keptCloudRecords() {
    KeptCloudRecords records;
    if (entityAllowed(QStringLiteral("settings"))) records.emplace_back(kSettingsKey, settingsRecord(this->records()));
    forEachCloudCollection(this->records(), [this, &records](const CollectionInfo &info, const auto &list) {
        const QString name = info.keyText();
        if (!entityAllowed(name)) return;
        const std::shared_ptr<const KeptList> kept = keptTextsOf(info.collection);
        const QString prefix = name + QLatin1Char('/');
        records.reserve(records.size() + list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i]->id.isEmpty()) records.emplace_back(prefix + list[i]->id, (*kept)[i]);
    });
    return records;
}

KeptCloudLists CloudSyncHost::keptCloudLists() {
    KeptCloudLists lists;
    if (KeptRecordPtr settings = keptCloudRecord(kSettingsKey)) lists.head.emplace_back(kSettingsKey, settings);
    forEachCloudCollection(this->records(), [this, &lists](const CollectionInfo &info, const auto &) {
        const QString name = info.keyText();
        if (entityAllowed(name)) lists.lists.emplace_back(name + QLatin1Char('/'), keptTextsOf(info.collection));
    });
    return lists;
}

CloudRecordMap CloudSyncHost::localCloudRecords() {
    CloudRecordMap records;
    for (auto &[key, kept] : keptCloudRecords()) records.emplace_back(std::move(key), kept->text);
    return records;
}

QSet<QString> CloudSyncHost::localCloudRecordKeys() const {
    QSet<QString> keys;
    // Room for the keys and for those later runs add one by one: the set is not rehashed whole meanwhile.
    qsizetype count = 1;
    forEachCloudCollection(this->records(),
                           [&count](const CollectionInfo &, const auto &list) { count += qsizetype(list.size()); });
    keys.reserve(count + count / 4);
    if (entityAllowed(QStringLiteral("settings"))) keys.insert(kSettingsKey);
    forEachCloudCollection(this->records(), [this, &keys](const CollectionInfo &info, const auto &list) {
        const QString name = info.keyText();
        if (!entityAllowed(name)) return;
        const QString prefix = name + QLatin1Char('/');
        for (const auto &record : list)
            if (!record->id.isEmpty()) keys.insert(prefix + record->id);
    });
    return keys;
}

KeptRecordPtr CloudSyncHost::keptCloudRecord(const QString &key) {
    if (key == kSettingsKey)
        return entityAllowed(QStringLiteral("settings")) ? settingsRecord(this->records()) : nullptr;
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash <= 0 || slash + 1 == key.size()) return nullptr;
    const CollectionInfo *info = collectionByKey(key.left(slash));
    if (!info || !info->sharedWithCloud || !entityAllowed(info->keyText())) return nullptr;
    return keptRecord(info->collection, key.mid(slash + 1));
}

bool CloudSyncHost::holdsRecord(const QString &key) const {
    if (key == kSettingsKey) return true;
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash <= 0) return false;
    const CollectionInfo *info = collectionByKey(key.left(slash));
    if (!info || !info->sharedWithCloud) return false;
    const QString id = key.mid(slash + 1);
    const KeptCollection &kept = keptTexts().collections[std::size_t(info->collection)];
    // A kept text is of a record listed since no change named it.
    if (kept.byId.contains(id)) return true;
    bool held = false;
    forEachCloudCollection(this->records(), [&](const CollectionInfo &each, const auto &list) {
        if (each.collection != info->collection) return;
        // Where its text last stood, else one pass comparing ids (nothing is written or hashed).
        const std::size_t slot = kept.stale.value(id, KeptRecord::kNoSlot);
        held = (slot < list.size() && list[slot]->id == id) ||
               std::any_of(list.cbegin(), list.cend(), [&id](const auto &record) { return record->id == id; });
    });
    return held;
}

KeptCloudRecords CloudSyncHost::keptCloudRecordsOf(const CloudLocalChanges &changes) {
    return keptCloudRecordsPlan(changes).records();
}

QHash<QString, QStringList> CloudSyncHost::idsByCollection(const CloudLocalChanges &changes) {
    QHash<QString, QStringList> ids;
    for (const QString &key : changes.keys) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (slash > 0) ids[key.left(slash)].append(key.mid(slash + 1));
    }
    return ids;
}

CloudSyncHost::KeptRecordsPlan CloudSyncHost::keptCloudRecordsPlan(const CloudLocalChanges &changes) {
    return keptCloudRecordsPlan(changes, idsByCollection(changes));
}

CloudSyncHost::KeptRecordsPlan CloudSyncHost::keptCloudRecordsPlan(const CloudLocalChanges &changes,
                                                                   QHash<QString, QStringList> idsByCollection) {
    KeptRecordsPlan plan;
    const bool settingsAllowed = entityAllowed(QStringLiteral("settings"));
    if (settingsAllowed && (changes.settings || changes.keys.contains(kSettingsKey)))
        plan.settings = settingsRecord(this->records());
    forEachCloudCollection(this->records(), [&](const CollectionInfo &info, const auto &) {
        const bool whole = changes.collections.test(std::size_t(info.collection));
        const QString name = info.keyText();
        const auto named = idsByCollection.find(name);
        if ((!whole && named == idsByCollection.end()) || !entityAllowed(name)) return;
        KeptRecordsPlan::Part &part = plan.parts.emplace_back();
        part.prefix = name + QLatin1Char('/');
        if (whole) {
            part.whole = keptTextsOf(info.collection);
            return;
        }
        QStringList &ids = *named;
        if (ids.size() > KeptRecordsPlan::kNamedFoundHere) {
            part.whole = keptTextsOf(info.collection);
            part.only = std::move(ids);
            return;
        }
        // Each named record found by its id: the rest of the collection is not walked.
        std::sort(ids.begin(), ids.end());
        for (const QString &id : ids)
            if (KeptRecordPtr kept = id.isEmpty() ? nullptr : keptRecord(info.collection, id))
                part.named.emplace_back(id, std::move(kept));
    });
    return plan;
}

KeptCloudRecords CloudSyncHost::KeptRecordsPlan::records() const {
    KeptCloudRecords records;
    if (settings) records.emplace_back(kSettingsKey, *settings);
    for (const Part &part : parts) {
        if (part.whole && part.only) {
            // As looked up one by one: each named id once, in id order.
            const QSet<QString> only(part.only->cbegin(), part.only->cend());
            std::vector<std::pair<QString, KeptRecordPtr>> found;
            QSet<QString> taken;
            for (const KeptRecordPtr &kept : *part.whole)
                if (!kept->id.isEmpty() && only.contains(kept->id) && !taken.contains(kept->id)) {
                    taken.insert(kept->id);
                    found.emplace_back(kept->id, kept);
                }
            std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            for (auto &[id, kept] : found) records.emplace_back(part.prefix + id, std::move(kept));
            continue;
        }
        if (part.whole) {
            records.reserve(records.size() + part.whole->size());
            for (const KeptRecordPtr &kept : *part.whole)
                if (!kept->id.isEmpty()) records.emplace_back(part.prefix + kept->id, kept);
            continue;
        }
        for (const auto &[id, kept] : part.named) records.emplace_back(part.prefix + id, kept);
    }
    return records;
}

CloudRecordMap CloudSyncHost::localCloudRecordsOf(const CloudLocalChanges &changes) {
    CloudRecordMap records;
    for (auto &[key, kept] : keptCloudRecordsOf(changes)) records.emplace_back(std::move(key), kept->text);
    return records;
}
