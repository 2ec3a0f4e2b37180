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
    // Each connection's bytes apart: requests of two connections never interleave in one text.
    if (!client->property("sentIndex").isValid()) {
        client->setProperty("sentIndex", sent_.size());
        sent_.append(QByteArray());
    }
    sent_[client->property("sentIndex").toInt()] += bytes;
    upstream->write(bytes);
}

QStringList TcpProxy::requestTargets() const {
    // A request line follows the body of the one before without a line break.
    static const QRegularExpression kRequestLine(
        QStringLiteral("(?:GET|POST|PUT|PATCH|DELETE|HEAD|OPTIONS) (\\S+) HTTP/1\\.[01]\\r\\n"));
    QStringList targets;
    for (const QByteArray &connection : sent_)
        for (auto it = kRequestLine.globalMatch(QString::fromLatin1(connection)); it.hasNext();)
            targets.append(it.next().captured(1));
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
