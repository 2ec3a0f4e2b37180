#include "core/platform/program_instance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace platform {
namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "shown\n";

// The folder as one text whatever way it was written, so every start over it names one lock and one socket.
QString folderKey(const QString &folder) {
    QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString canonical = QFileInfo(key).canonicalFilePath();
    if (!canonical.isEmpty()) key = canonical;
#if defined(Q_OS_WIN)
    key = key.toLower();
#endif
    return key;
}

}  // namespace

ProgramInstance::ProgramInstance(const QString &folder, QObject *parent) : QObject(parent), folder_(folder) {}

ProgramInstance::~ProgramInstance() {
    // The socket goes first: a start arriving now finds the lock free, not a holder that no longer answers.
    if (server_) server_->close();
}

QString ProgramInstance::lockFilePath() const { return QDir(folder_).filePath(QStringLiteral("vorla.lock")); }

QString ProgramInstance::serverName() const {
    // A short name, so that it fits where the system keeps local sockets whatever the folder's length.
    const QByteArray digest = QCryptographicHash::hash(folderKey(folder_).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("vorla-") + QString::fromLatin1(digest.toHex().left(32));
}

ProgramInstance::Claim ProgramInstance::claim() {
    if (lock_ && lock_->isLocked()) return Claim::taken;
    problem_.clear();
    if (!QDir().mkpath(folder_)) {
        problem_ = QStringLiteral("Veri klasörü oluşturulamadı: %1").arg(QDir::toNativeSeparators(folder_));
        return Claim::unavailable;
    }
    lock_ = std::make_unique<QLockFile>(lockFilePath());
    // Only a holder that no longer runs makes the lock stale, never its age: the program runs for days.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        listen();
        return Claim::taken;
    }
    switch (lock_->error()) {
        case QLockFile::LockFailedError:
            return Claim::heldByAnother;
        case QLockFile::PermissionError:
            problem_ = QStringLiteral("Veri klasörüne yazma izni yok: %1").arg(QDir::toNativeSeparators(folder_));
            return Claim::unavailable;
        default:
            problem_ = QStringLiteral("Veri klasöründe kilit dosyası oluşturulamadı: %1")
                           .arg(QDir::toNativeSeparators(lockFilePath()));
            return Claim::unavailable;
    }
}

void ProgramInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    // A socket left by a copy that was killed: this copy holds the lock, so no running copy owns the name.
    if (!server_->listen(name)) {
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    if (!server_->isListening()) {
        qWarning() << "A later start cannot reach this copy:" << server_->errorString();
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) return;
                const QByteArray line = socket->readLine(64);
                if (line == kShowRequest) {
                    socket->write(kShowAnswer);
                    socket->flush();
                    Q_EMIT showRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool ProgramInstance::askHolderToShow(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine(64) == kShowAnswer;
}

}  // namespace platform
