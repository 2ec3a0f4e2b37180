#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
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

private:
    void accept();

    quint16 targetPort_;
    quint16 port_ = 0;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
};
