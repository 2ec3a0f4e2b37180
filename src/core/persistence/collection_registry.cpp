/*
 * Looks up collections by their key text: a hash built from kCollections on the first call serves
 * every later one, and cloudScopeByKey builds on it.
 */
#include "core/persistence/collection_registry.h"

#include <QHash>
#include <algorithm>

const CollectionInfo *collectionByKey(const QString &key) {
    static const QHash<QString, const CollectionInfo *> byKey = [] {
        QHash<QString, const CollectionInfo *> map;
        for (const CollectionInfo &info : kCollections) map.insert(info.keyText(), &info);
        return map;
    }();
    return byKey.value(key, nullptr);
}

const CloudScopeRule *cloudScopeByKey(const QString &key) {
    // "settings" has no entry in kCollections, so it is matched first; the lookup below would
    // answer null for it.
    if (key == QLatin1StringView(kSettingsCollectionKey.data(), qsizetype(kSettingsCollectionKey.size())))
        return &kSettingsCloudScope;
    const CollectionInfo *info = collectionByKey(key);
    return info && info->sharedWithCloud ? &info->cloudScope : nullptr;
}

bool isSharedSettingKey(std::string_view key) {
    return std::find(kSharedSettingKeys.begin(), kSharedSettingKeys.end(), key) != kSharedSettingKeys.end();
}
