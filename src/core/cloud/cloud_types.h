#pragma once

// The cloud values the store keeps in its state: the phase, the signed-in user's context, announcements and the
// offered release. Kept apart from the cloud service so the store's header does not pull the service in.

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

#include "core/records/local_date_time.h"

// The phases of the cloud connection, in this order.
enum class CloudSyncPhase { unavailable, disconnected, ready, syncing, conflict, error };

struct CloudBusiness {
    QString id;
    QString code;
    QString name;
};

// The signed-in user as the backend sees him.
struct CloudUserContext {
    CloudBusiness business;
    QString authUserId;
    QString appUserId;
    QString email;
    QString role = QStringLiteral("Personel");
    QStringList permissions;  // a set of permission names
    std::optional<QString> linkedStaffId;
    // The branches the backend holds the login to ("branch_ids"); none from a backend that does not name them.
    std::optional<QStringList> branchIds;
    bool isActive = true;
    bool mustChangePassword = false;

    // Reads an answer object of the backend (JSON text).
    static CloudUserContext fromJson(std::string_view objectText);
};

// A notice the backend publishes for the businesses (maintenance notes, news).
struct CloudAnnouncement {
    QString id{};
    QString title = QStringLiteral("Duyuru");
    QString message{};
    QString severity = QStringLiteral("info");  // "info", "warning", "critical" or "success"
    bool showOnLogin = false;
    LocalDateTime publishedAt{};  // the time of reading when the backend gives no readable time
};

// A release of the program that the backend offers. Nothing fills it yet: no update is ever offered.
struct CloudAppRelease {
    QString version{};
    bool updateAvailable = false;
    int buildNumber = 0;
    int minimumBuild = 0;
    QString releaseType{};  // "mandatory", "important" or another text

    bool isMandatory() const { return releaseType == QLatin1String("mandatory"); }
    bool isImportant() const { return releaseType == QLatin1String("important"); }
};
