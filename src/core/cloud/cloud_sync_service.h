#pragma once

#include <QString>

#include "core/cloud/cloud_config.h"

// The phases of the cloud connection, in this order.
enum class CloudSyncPhase { unavailable, disconnected, ready, syncing, conflict, error };

// The signed-in cloud user's verified context; filled in by the cloud client.
struct CloudUserContext {
    QString businessId;
    QString authUserId;
    QString appUserId;
    QString email;
};

// A notice from the backend shown after sign-in.
struct CloudAnnouncement {
    QString id;
    QString title;
    QString message;
    QString severity;
    bool showOnLogin = false;
};

// The newest release of the program that the backend knows of.
struct CloudAppRelease {
    QString version;
};

// The client of the business's backend. Until the client lands it holds no session, so the
// store never counts as connected.
class CloudSyncService {
public:
    explicit CloudSyncService(CloudConfig config = CloudConfig::fromBuild()) : config_(std::move(config)) {}

    const CloudConfig &config() const { return config_; }
    bool isConfigured() const { return config_.isConfigured(); }
    bool hasSession() const { return false; }

private:
    CloudConfig config_;
};
