#pragma once

#include <QString>

// Backend settings given at build time; an empty address or key means the cloud is not configured.
struct CloudConfig {
    QString projectUrl;
    QString publishableKey;
    QString passwordResetUrl;
    QString bookingHost;

    static CloudConfig fromBuild();
    bool isConfigured() const { return !projectUrl.trimmed().isEmpty() && !publishableKey.trimmed().isEmpty(); }
};
