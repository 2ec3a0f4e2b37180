#include "local_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <stdexcept>

LocalBackend &LocalBackend::instance() {
    static LocalBackend backend;
    return backend;
}

void LocalBackend::start(const QString &folder) {
    if (folder.isEmpty()) {
        dir_ = std::make_unique<QTemporaryDir>();
        folder_ = dir_->path();
    } else {
        QDir().mkpath(folder);
        folder_ = folder;
    }
    // The file of an earlier server in a kept folder would be read as this one's.
    const QString connection = QDir(folder_).filePath(QStringLiteral("connection.json"));
    QFile::remove(connection);
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setStandardOutputFile(QDir(folder_).filePath(QStringLiteral("server.log")));
    const QString server = QStringLiteral(VORLA_SOURCE_DIR "/backend/local/src/server.js");
    process_->start(QStringLiteral("node"),
                    {server, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), folder_});
    if (!process_->waitForStarted(20000)) throw std::runtime_error("node could not be started");
    // A fresh data folder applies every migration first; the file appears once the server listens.
    QDeadlineTimer deadline(300000);
    while (!QFile::exists(connection)) {
        if (process_->state() != QProcess::Running) throw std::runtime_error("the local backend stopped");
        if (deadline.hasExpired()) throw std::runtime_error("the local backend did not start in time");
        QThread::msleep(100);
    }
    QThread::msleep(100);  // the file is written in one call; give it that moment
    config_ = CloudConfig::localBackend(folder_);
    if (!config_.isConfigured()) throw std::runtime_error("connection.json unreadable");
}

void LocalBackend::stop() {
    if (process_ && process_->state() == QProcess::Running) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) process_->kill();
    }
    process_.reset();
    config_ = {};
}
