#pragma once

#include <QObject>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/cloud/cloud_types.h"
#include "core/persistence/store_change.h"
#include "core/persistence/store_state.h"
#include "core/records/local_date_time.h"

class AppStore;
class UserPermissionSet;
enum class UserPermission;

// What the views see of the store: the records and settings, the session and its rights, the cloud status,
// the synchronisation's notices and the announcements of changes. It changes rarely, so a change to the store's
// saving, kept texts or synchronisation recompiles only the files that include app_store.h. It only reads (but
// for handing out a notice once): a view that changes records holds AppStore &, which needs no more than its
// declaration to call the area operations, and reads through faceOf.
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

    // ---- Cloud (the store's client and synchronisation engine answer)
    bool cloudConfigured() const;
    // A backend session, a business in the cloud metadata and the client's user context.
    bool cloudConnected() const;
    // Why a lab or imaging file kept on this device has not gone up; none when nothing holds it back.
    std::optional<QString> attachmentUploadProblem(const QString &attachmentId) const;
    // The synchronisation's notices for the user, each handed out once: files that newly could not go up, changes
    // made here that a later one on another device replaced, records the backend refused and set aside.
    std::optional<QString> takeAttachmentUploadWarning();
    std::optional<QString> takeReplacementNotice();
    std::optional<QString> takeSetAsideNotice();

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

// What a writer that holds the store reads it through: the views that change records hold AppStore & for the
// operations only.
const StoreFace &faceOf(const AppStore &store);
// A new record id with the prefix; the store's id sequence moves on.
QString newRecordId(AppStore &store, std::string_view prefix);
