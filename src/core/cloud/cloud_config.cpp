/*
 * Picks the backend the program talks to: the build's address and key when that address isn't
 * blank, otherwise those in the local backend's connection file. The reset address and booking
 * host come from the build either way. Nothing is cached, so each fallback call reads the file
 * again.
 */
#include "core/cloud/cloud_config.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace {

// The local backend ("node backend/local/src/server.js --data <folder>") writes its address and
// publishable key to <folder>/connection.json when it starts.
QString localBackendFolder() {
    const QString configured = qEnvironmentVariable("VORLA_LOCAL_BACKEND_DIR");
    if (!configured.isEmpty()) return configured;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Vorla/LocalBackend"));
}

}  // namespace

CloudConfig CloudConfig::fromBuild() {
    CloudConfig config{QStringLiteral(VORLA_CLOUD_URL), QStringLiteral(VORLA_CLOUD_PUBLISHABLE_KEY),
                       QStringLiteral(VORLA_PASSWORD_RESET_URL), QStringLiteral(VORLA_BOOKING_HOST)};
    // The address alone decides: with a blank key the build settings are still returned, and
    // isConfigured() is then false.
    if (!config.projectUrl.trimmed().isEmpty()) return config;
    return localBackend(localBackendFolder());
}

CloudConfig CloudConfig::localBackend(const QString &folder) {
    CloudConfig config{{}, {}, QStringLiteral(VORLA_PASSWORD_RESET_URL), QStringLiteral(VORLA_BOOKING_HOST)};
    QFile file(QDir(folder).filePath(QStringLiteral("connection.json")));
    if (!file.open(QIODevice::ReadOnly)) return config;
    const QByteArray bytes = file.readAll();
    // With exceptions off, malformed or empty text gives a discarded value, which the is_object()
    // check turns away.
    const auto connection = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!connection.is_object()) return config;
    // The type is checked first because get<std::string>() throws on a number or null; such a
    // field stays empty.
    if (const auto url = connection.find("url"); url != connection.end() && url->is_string())
        config.projectUrl = QString::fromStdString(url->get<std::string>());
    if (const auto key = connection.find("publishableKey"); key != connection.end() && key->is_string())
        config.publishableKey = QString::fromStdString(key->get<std::string>());
    return config;
}
