#pragma once

#include <qcoro/qcorotask.h>

// Announcements of the backend, which ones the user has read, and the (never filled) release notice.

#include <vector>

#include "core/store/store_face.h"

inline constexpr int kInstalledBuild = 101;
inline const QString kInstalledVersion = QStringLiteral("0.19.4");

QCoro::Task<> refreshAnnouncements(AppStore &store, bool notify = true);
// The loaded announcements whose id is not among the seen ones, in list order.
std::vector<CloudAnnouncement> unseenAnnouncements(const StoreFace &store);
// The loaded announcements not yet seen that are marked for showing at sign-in, in list order.
std::vector<CloudAnnouncement> loginAnnouncements(const StoreFace &store);
// Remembers the announcement as seen and notifies; an empty or already seen id changes nothing.
void markAnnouncementSeen(AppStore &store, const QString &id);
// Release notices are not published for this program: completes at once and changes nothing.
QCoro::Task<> refreshAppRelease(AppStore &store, bool notify = true);
bool hasAvailableUpdate(const StoreFace &store);
bool updateIsMandatory(const StoreFace &store);
bool updateIsImportant(const StoreFace &store);
