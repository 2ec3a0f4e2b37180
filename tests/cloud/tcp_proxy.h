#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// Forwards loopback connections to the backend; cut() drops every connection and refuses new
// ones, as a network that goes away does.
class TcpProxy : public QObject {
    Q_OBJECT

public:
    TcpProxy(quint16 targetPort, QObject *parent = nullptr);
    quint16 port() const { return port_; }
    void cut();
    void restore();
    // The request targets ("/rest/v1/rpc/x?y") of every request sent through, in order, as the wire carried them.
    QStringList requestTargets() const;

private:
    void accept();
    void forward(QTcpSocket *client, QTcpSocket *upstream);

    quint16 targetPort_;
    quint16 port_ = 0;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QList<QByteArray> sent_;  // what the clients sent, a connection each
};
