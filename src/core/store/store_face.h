#pragma once

#include <QObject>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/cloud/cloud_types.h"
#include "core/persistence/store_change.h"
#include "core/persistence/store_state.h"
#include "core/records/local_date_time.h"

class AppStore;
class UserPermissionSet;
enum class UserPermission;

// What the views see of the store: the records and settings, the session and its rights, the cloud status
// and the announcements of changes. It changes rarely, so a change to the store's saving, kept texts or
// synchronisation recompiles only the files that include app_store.h. It only reads: a view that changes
// records takes AppStore & and calls the area operations with it.
class StoreFace : public QObject, public StoreState {
    Q_OBJECT

public:
    // ---- Other state (the records and settings are StoreState's)
    std::vector<CloudAnnouncement> announcements;
    std::optional<CloudAppRelease> appRelease;
    std::optional<LocalDateTime> appReleaseCheckedAt;

    // ---- Cloud status
    bool cloudChangesPending = false;
    CloudSyncPhase cloudPhase = CloudSyncPhase::unavailable;
    QString cloudMessage = QStringLiteral("Bulut bağlantısı yapılandırılmadı.");
    std::optional<LocalDateTime> lastCloudSyncAt;
    bool isInitialized = false;

    // ---- Session
    bool signedIn = false;  // the signed-in flag; isAuthenticated() adds the verified-session test
    QString currentUserId;
    std::optional<CloudUserContext> _cloudUserContext;

    // Whether the list holds this very object. A reload keeps the objects of the records it keeps, so a
    // held record that is not listed was deleted meanwhile (on another device, say).
    template <class T>
    static bool isListed(const RecordList<T> &list, const T &record) {
        return std::any_of(list.begin(), list.end(), [&record](const auto &listed) { return listed.get() == &record; });
    }
    // The refusal of an operation on a record that is no longer listed.
    static inline const QString kRecordNoLongerListed = QStringLiteral(
        "Bu kayıt artık listede yok; başka bir cihazda silinmiş olabilir. Sayfayı yenileyip tekrar deneyin.");

    // ---- Session and access
    // Session and permissions; none of these notifies. Signed in means isAuthenticated().
    bool isAuthenticated() const;
    bool hasVerifiedVeterinaryAccess() const;
    // The user whose id is currentUserId; null when no user has it (nobody else stands in).
    std::shared_ptr<AppUser> currentUser() const;
    bool hasPermission(UserPermission permission) const;
    static bool permissionGranted(const UserPermissionSet &set, UserPermission permission);
    static UserPermissionSet normalizePermissions(const UserPermissionSet &set, const QString &role);
    static UserPermissionSet defaultPermissionsForRole(const QString &role);
    static UserPermissionSet permissionsAfterToggle(const UserPermissionSet &set, UserPermission permission,
                                                    bool enabled, const QString &role);
    bool canAccessAllStaffAppointments() const;
    bool canEditClosedTickets() const;
    bool canDeleteClosedTickets() const;
    bool canChangeCompletedAppointments() const;
    bool canCreateDirectSale() const;
    bool canChooseDirectSaleStaff() const;
    bool canManageBranches() const;
    bool canManageCustomerProfileSector() const;
    bool canViewOnlineBookingSettings() const;
    bool canManageOnlineBookingSettings() const;

Q_SIGNALS:
    // What an operation changed in the records, the settings or the current branch.
    void stateChanged(const StoreChange &change);
    // The cloud phase or its message changed (cloudPhase, cloudMessage, lastCloudSyncAt).
    void cloudStatusChanged();
    // Somebody signed in or out, or the signed-in user changed.
    void sessionChanged();
    // Any of the three above; for views that show a little of everything.
    void changed();

protected:
    explicit StoreFace(QObject *parent) : QObject(parent) {}
};
