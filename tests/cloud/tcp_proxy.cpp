/*
 * Relays loopback connections to a local backend port, keeping a copy of the bytes clients send
 * and letting a test disturb the answers. accept() pairs each client with its own upstream socket;
 * forward() carries bytes up, answer() carries them back, either cut short, untouched or with a
 * rewritten head. State of one connection sits in properties of its client socket: sentIndex
 * points into sent_, heldAnswer keeps an unfinished answer.
 */
#include "tcp_proxy.h"

#include <QRegularExpression>

TcpProxy::TcpProxy(quint16 targetPort, QObject *parent) : QObject(parent), targetPort_(targetPort) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpProxy::accept);
    server_.listen(QHostAddress::LocalHost, 0);
    // Port 0 lets the system pick a free port; it is kept because restore() must listen on the
    // same one again.
    port_ = server_.serverPort();
}

void TcpProxy::accept() {
    while (QTcpSocket *client = server_.nextPendingConnection()) {
        auto *upstream = new QTcpSocket(this);
        sockets_ << client << upstream;
        // The receiving socket is the lambda's context, so the connection ends if either socket is
        // destroyed. Bytes that arrive before upstream is connected stay in the client's buffer
        // until the connected handler below forwards them.
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState) forward(client, upstream);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] { answer(client, upstream); });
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
        // The index stays valid because sent_ only grows; cut() leaves it alone too.
        client->setProperty("sentIndex", sent_.size());
        sent_.append(QByteArray());
    }
    sent_[client->property("sentIndex").toInt()] += bytes;
    upstream->write(bytes);
}

namespace {

// The length of the first whole answer in `bytes` (head, blank line and body), or 0 while it is not all there.
qsizetype wholeAnswerLength(const QByteArray &bytes) {
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0) return 0;
    const qsizetype bodyStart = headEnd + 4;
    static const QRegularExpression kLength(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString head = QString::fromLatin1(bytes.left(headEnd));
    // With a 34-byte head and "Content-Length: 2", the body starts at 38 and the answer ends at
    // 40; with 39 bytes held the result is 0.
    if (const QRegularExpressionMatch length = kLength.match(head); length.hasMatch()) {
        const qsizetype end = bodyStart + length.captured(1).toLongLong();
        return bytes.size() >= end ? end : 0;
    }
    if (!head.contains(QStringLiteral("chunked"), Qt::CaseInsensitive)) return bodyStart;
    // A JSON body holds no bare line break: the last chunk's mark is the end.
    const qsizetype last = bytes.indexOf("0\r\n\r\n", bodyStart);
    // The mark must open the body or follow a line break, so the end of a size such as 10 does not
    // count.
    if (last < 0 || (last > bodyStart && bytes.at(last - 1) != '\n')) return 0;
    return last + 5;
}

}  // namespace

void TcpProxy::answer(QTcpSocket *client, QTcpSocket *upstream) {
    if (!cutTarget_.isEmpty() && lastTarget(client).contains(cutTarget_)) {
        cutTarget_.clear();
        ++answersCut_;
        client->write(upstream->read(cutAfter_));
        // abort() discards unwritten data, so the partial answer is flushed first.
        client->flush();
        client->abort();
        upstream->abort();
        return;
    }
    if (!rewriteHead_) {
        client->write(upstream->readAll());
        return;
    }
    QByteArray held = client->property("heldAnswer").toByteArray() + upstream->readAll();
    // One read may bring several answers, or part of one; what is left over waits in heldAnswer.
    while (const qsizetype length = wholeAnswerLength(held)) {
        const qsizetype headEnd = held.indexOf("\r\n\r\n");
        client->write(rewriteHead_(held.left(headEnd)) + held.mid(headEnd, length - headEnd));
        held.remove(0, length);
    }
    client->setProperty("heldAnswer", held);
}

QString TcpProxy::lastTarget(QTcpSocket *client) const {
    const QVariant index = client->property("sentIndex");
    // A client that has sent nothing has no index, and an empty target never matches a cut.
    if (!index.isValid()) return {};
    const QByteArray &sent = sent_[index.toInt()];
    static const QRegularExpression kRequestLine(
        QStringLiteral("(?:GET|POST|PUT|PATCH|DELETE) (\\S+) HTTP/1\\.[01]\\r\\n"));
    QString target;
    for (auto it = kRequestLine.globalMatch(QString::fromLatin1(sent)); it.hasNext();) target = it.next().captured(1);
    return target;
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
    // Listening stops before the sockets drop, so a client that reconnects at once is refused.
    server_.close();
    for (const QPointer<QTcpSocket> &socket : sockets_)
        if (socket) socket->abort();
    sockets_.clear();
}

void TcpProxy::restore() {
    if (!server_.isListening()) server_.listen(QHostAddress::LocalHost, port_);
}
