/*
 * Loads the cloud's announcements into the store, filters them by the ids the user has already
 * seen, and answers whether a newer build is waiting. A refresh replaces store.announcements;
 * unseenAnnouncements compares that list with seenAnnouncementIds, and loginAnnouncements narrows
 * its result. The two stricter update questions both start from hasAvailableUpdate.
 */
#include "core/store/app_store_announcements.h"

#include <QDebug>

#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/supabase_client.h"
#include "core/platform/app_error.h"
#include "core/store/app_store.h"

QCoro::Task<> refreshAnnouncements(AppStore &store, bool notify) {
    const AppStore::OperationGuard guard(&store);
    if (!store.cloudConnected()) co_return;
    std::exception_ptr failure;
    try {
        std::vector<CloudAnnouncement> loaded = co_await store.cloudSyncService().listAnnouncements();
        // Replaced in one step after the wait: a view never sees a half-filled list.
        store.announcements = std::move(loaded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failure that endedByClose recognises is not logged. After either kind the previous
        // list stays and no view is notified.
        if (!endedByClose(failure))
            qDebug().noquote() << QStringLiteral("Duyurular okunamadı: ") + describeException(failure);
        co_return;
    }
    // Neither a collection nor a setting: the views that show announcements follow changed().
    if (notify) store.notifyViews(StoreChange::ofAnnouncements());
}

std::vector<CloudAnnouncement> unseenAnnouncements(const StoreFace &store) {
    std::vector<CloudAnnouncement> unseen;
    for (const CloudAnnouncement &announcement : store.announcements)
        if (!store.seenAnnouncementIds.contains(announcement.id)) unseen.push_back(announcement);
    return unseen;
}

std::vector<CloudAnnouncement> loginAnnouncements(const StoreFace &store) {
    std::vector<CloudAnnouncement> shown;
    for (const CloudAnnouncement &announcement : unseenAnnouncements(store))
        if (announcement.showOnLogin) shown.push_back(announcement);
    return shown;
}

void markAnnouncementSeen(AppStore &store, const QString &id) {
    if (id.isEmpty() || store.seenAnnouncementIds.contains(id)) return;
    store.seenAnnouncementIds.append(id);
    store.notifyListeners(StoreChange::ofSettings());  // the seen ids are kept with the settings
}

QCoro::Task<> refreshAppRelease(AppStore &, bool notify) {
    Q_UNUSED(notify);
    co_return;
}

bool hasAvailableUpdate(const StoreFace &store) {
    // The build must be strictly higher than kInstalledBuild: with 101 installed, a release of
    // build 101 gives false even when updateAvailable is set.
    return store.appRelease && store.appRelease->updateAvailable && store.appRelease->buildNumber > kInstalledBuild;
}

bool updateIsMandatory(const StoreFace &store) {
    // hasAvailableUpdate comes first because it also proves appRelease is set before it is read
    // here. With build 101 installed, a release 103 with minimumBuild 102 is mandatory even if
    // isMandatory() is false.
    return hasAvailableUpdate(store) &&
           (store.appRelease->isMandatory() || store.appRelease->minimumBuild > kInstalledBuild);
}

bool updateIsImportant(const StoreFace &store) { return hasAvailableUpdate(store) && store.appRelease->isImportant(); }
