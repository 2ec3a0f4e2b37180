#pragma once

#include <QString>

// Backend settings given at build time; an empty address or key means the cloud is not configured.
struct CloudConfig {
    QString projectUrl;
    QString publishableKey;
    QString passwordResetUrl;
    QString bookingHost;

    // The build settings; a build without a project address uses the local backend's connection file.
    static CloudConfig fromBuild();
    // The address and key that the local backend started with the given data folder wrote down.
    static CloudConfig localBackend(const QString &folder);
    bool isConfigured() const { return !projectUrl.trimmed().isEmpty() && !publishableKey.trimmed().isEmpty(); }
};
