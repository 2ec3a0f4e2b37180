#include "tcp_proxy.h"

#include <QRegularExpression>

TcpProxy::TcpProxy(quint16 targetPort, QObject *parent) : QObject(parent), targetPort_(targetPort) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpProxy::accept);
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
}

void TcpProxy::accept() {
    while (QTcpSocket *client = server_.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(this);
        sockets_ << client << upstream;
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState) forward(client, upstream);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::connected, client, [this, client, upstream] {
            if (client->bytesAvailable() > 0) forward(client, upstream);
        });
        upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    }
}

void TcpProxy::forward(QTcpSocket *client, QTcpSocket *upstream) {
    const QByteArray bytes = client->readAll();
    sent_ += bytes;
    upstream->write(bytes);
}

QStringList TcpProxy::requestTargets() const {
    static const QRegularExpression kRequestLine(
        QStringLiteral("(?:^|\\r\\n)(?:GET|POST|PUT|PATCH|DELETE|HEAD|OPTIONS) (\\S+) HTTP/1\\.[01]\\r\\n"));
    QStringList targets;
    const QString text = QString::fromLatin1(sent_);
    for (auto it = kRequestLine.globalMatch(text); it.hasNext();) targets.append(it.next().captured(1));
    return targets;
}

void TcpProxy::cut() {
    server_.close();
    for (const QPointer<QTcpSocket> &socket : sockets_)
        if (socket) socket->abort();
    sockets_.clear();
}

void TcpProxy::restore() {
    if (!server_.isListening()) server_.listen(QHostAddress::LocalHost, port_);
}
