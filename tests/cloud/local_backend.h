#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/cloud/cloud_config.h"

// The local backend server (backend/local) on a free loopback port, started once for the whole
// test run in a fresh data folder (or in `folder`, which it keeps, for a business stored to be served again).
class LocalBackend {
public:
    static LocalBackend &instance();
    void start(const QString &folder = {});
    void stop();
    bool running() const { return !config_.projectUrl.isEmpty(); }
    const CloudConfig &config() const { return config_; }
    QString dataFolder() const { return folder_; }
    qint64 processId() const { return process_ ? process_->processId() : 0; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    std::unique_ptr<QProcess> process_;
    CloudConfig config_;
};
