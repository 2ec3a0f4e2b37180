#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>

#include "core/cloud/cloud_config.h"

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
    // Each answer's head (status line and headers, without the blank line) passes through `rewrite` before the
    // client sees it; the answers are held until whole for that.
    void rewriteAnswerHeads(std::function<QByteArray(QByteArray)> rewrite) { rewriteHead_ = std::move(rewrite); }
    // The next answer to a request whose target holds `target` reaches the client only up to its first `bytes`
    // bytes, and then the connection drops, as a network that fails mid-answer leaves it.
    void cutNextAnswer(const QString &target, int bytes) {
        cutTarget_ = target;
        cutAfter_ = bytes;
    }
    int answersCut() const { return answersCut_; }

private:
    void accept();
    void forward(QTcpSocket *client, QTcpSocket *upstream);
    void answer(QTcpSocket *client, QTcpSocket *upstream);
    QString lastTarget(QTcpSocket *client) const;

    quint16 targetPort_;
    quint16 port_ = 0;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
    QList<QByteArray> sent_;  // what the clients sent, a connection each
    std::function<QByteArray(QByteArray)> rewriteHead_;
    QString cutTarget_;
    int cutAfter_ = 0;
    int answersCut_ = 0;
};

// `direct` as it reaches its backend through a proxy in front of it, for a device of a test.
struct ProxiedBackend {
    TcpProxy proxy;
    CloudConfig config;
    explicit ProxiedBackend(const CloudConfig &direct)
        : proxy(static_cast<quint16>(QUrl(direct.projectUrl).port())), config(direct) {
        config.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    }
};
