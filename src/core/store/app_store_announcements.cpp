// Announcements of the backend, which ones the user has read, and the (never filled) release notice.

#include <QDebug>

#include "core/store/app_error.h"
#include "core/store/app_store.h"

QCoro::Task<> AppStore::refreshAnnouncements(bool notify) {
    const OperationGuard guard(this);
    if (!cloudConnected()) co_return;
    std::exception_ptr failure;
    try {
        std::vector<CloudAnnouncement> loaded = co_await cloudSyncService_->listAnnouncements();
        // Replaced in one step after the wait: a view never sees a half-filled list.
        announcements = std::move(loaded);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << QStringLiteral("Duyurular okunamadı: ") + describeException(failure);
        co_return;
    }
    if (notify) notifyViews();
}

std::vector<CloudAnnouncement> AppStore::unseenAnnouncements() const {
    std::vector<CloudAnnouncement> unseen;
    for (const CloudAnnouncement &announcement : announcements)
        if (!seenAnnouncementIds.contains(announcement.id)) unseen.push_back(announcement);
    return unseen;
}

std::vector<CloudAnnouncement> AppStore::loginAnnouncements() const {
    std::vector<CloudAnnouncement> shown;
    for (const CloudAnnouncement &announcement : unseenAnnouncements())
        if (announcement.showOnLogin) shown.push_back(announcement);
    return shown;
}

void AppStore::markAnnouncementSeen(const QString &id) {
    if (id.isEmpty() || seenAnnouncementIds.contains(id)) return;
    seenAnnouncementIds.append(id);
    notifyListeners();
}

QCoro::Task<> AppStore::refreshAppRelease(bool notify) {
    Q_UNUSED(notify);
    co_return;
}

bool AppStore::hasAvailableUpdate() const {
    return appRelease && appRelease->updateAvailable && appRelease->buildNumber > kInstalledBuild;
}

bool AppStore::updateIsMandatory() const {
    return hasAvailableUpdate() && (appRelease->isMandatory() || appRelease->minimumBuild > kInstalledBuild);
}

bool AppStore::updateIsImportant() const { return hasAvailableUpdate() && appRelease->isImportant(); }
