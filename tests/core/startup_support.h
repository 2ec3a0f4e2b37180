#pragma once

// Files and states for the start-up and backup tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/persistence/local_data_service.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "core/store/app_store_backups.h"
#include "support/test_environment.h"

namespace startup_test {

inline QString dataFile(const TestEnvironment &env, const QString &name) {
    return QDir(env.dataFolder()).filePath(name);
}

inline QString backupFile(const TestEnvironment &env, const QString &name) {
    return QDir(env.dataFolder() + QStringLiteral("/Backups")).filePath(name);
}

inline void writeBytes(const QString &path, std::string_view bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

inline std::string readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

// Sets a file's modification time some hours back, so listings have a known order.
inline void ageFile(const QString &path, int hours) {
    const std::filesystem::path p(path.toStdU16String());
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours));
}

// The stored state: the rows' texts joined.
inline std::string storedRow(AppStore &store) {
    const auto text = runTask(store._localDataService().loadRowCandidate());
    return text ? *text : std::string("<missing>");
}

// Stores the text as a database of an earlier version did: whole, in row 1.
inline void setStoredRow(AppStore &store, const std::string &payload) {
    runTask(store._localDataService().worker().execute(QStringLiteral("DELETE FROM app_state")));
    runTask(store._localDataService().worker().execute(
        QStringLiteral("INSERT OR REPLACE INTO app_state (id, payload, updated_at) VALUES (1, ?1, '')"),
        {SqlValue(payload)}));
}

// A state document whose only customer carries the marker as its name: enough to tell which state a
// start loaded. Extra settings members may be given as JSON text.
inline std::string markedState(const char *marker, const char *settings = "") {
    return std::string(R"({"schemaVersion":24,"settings":{)") + settings +
           R"(},"customers":[{"id":"customer-marker","name":")" + marker + R"("}]})";
}

// The name of the store's only customer, or a note of what it holds instead.
inline QString loadedMarker(const AppStore &store) {
    if (store.customers.size() != 1) return QStringLiteral("%1 customers").arg(store.customers.size());
    return store.customers.front()->name;
}

// A valid backup envelope around a state document.
inline std::string envelopeOf(const std::string &state, const char *reason = "otomatik") {
    AppStore maker;
    maker._loadStateJson(state);
    return _createBackupEnvelope(maker, QString::fromLatin1(reason));
}

// The names of the files of a folder, sorted.
inline QStringList fileNames(const QString &folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace startup_test
