#include "tcp_proxy.h"

TcpProxy::TcpProxy(quint16 targetPort, QObject *parent) : QObject(parent), targetPort_(targetPort) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpProxy::accept);
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
}

void TcpProxy::accept() {
    while (QTcpSocket *client = server_.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(this);
        sockets_ << client << upstream;
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState) upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
            if (client->bytesAvailable() > 0) upstream->write(client->readAll());
        });
        upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    }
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
