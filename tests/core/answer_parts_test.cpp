#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "core/cloud/supabase_client.h"
#include "support/test_environment.h"

namespace {

// Answers every request with one prepared body, written at once, from a thread of its own: the answer arrives while
// the client's thread may be busy. An answer may stop after part of its body.
class LargeAnswerServer : public QObject {
public:
    QByteArray body;
    int status = 200;
    quint16 port = 0;
    qsizetype bodySent = -1;  // the bytes of the body written before the answer stops; all when negative
    bool dropAtStop = false;  // the connection is then closed; otherwise the answer hangs
    std::atomic<int> stoppedAnswers{0};

    void start() {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_->nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
        server_->listen(QHostAddress::LocalHost, 0);
        port = server_->serverPort();
    }

private:
    void serve(QTcpSocket *socket) {
        if (!socket->readAll().contains("\r\n\r\n") || status == 0) return;  // none: the request hangs
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + (bodySent < 0 ? body : body.left(bodySent)));
        socket->flush();
        if (bodySent >= 0) ++stoppedAnswers;
        if (bodySent < 0 || dropAtStop) socket->disconnectFromHost();
    }
    QTcpServer *server_ = nullptr;
};

struct AnswerParts : ::testing::Test {
    TestEnvironment env;
    QThread thread;
    LargeAnswerServer *server = new LargeAnswerServer;

    void SetUp() override {
        thread.start();
        server->moveToThread(&thread);
        QMetaObject::invokeMethod(
            server, [this] { server->start(); }, Qt::BlockingQueuedConnection);
    }
    void TearDown() override {
        QMetaObject::invokeMethod(
            server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    void answer(QByteArray body, int status = 200, qsizetype bodySent = -1, bool dropAtStop = false) {
        QMetaObject::invokeMethod(
            server,
            [this, body = std::move(body), status, bodySent, dropAtStop] {
                server->body = body;
                server->status = status;
                server->bodySent = bodySent;
                server->dropAtStop = dropAtStop;
            },
            Qt::BlockingQueuedConnection);
    }
    CloudConfig config() const {
        return CloudConfig{QStringLiteral("http://127.0.0.1:%1").arg(server->port), QStringLiteral("key"), {}, {}};
    }
    // Rows enough for an answer of about `megabytes`, each a distinct text so a lost or doubled part shows.
    static QByteArray rows(int megabytes) {
        QByteArray text = "[";
        for (int i = 0; text.size() < (qsizetype(megabytes) << 20); ++i)
            text += QByteArray(i ? "," : "") + R"({"record_id":"r-)" + QByteArray::number(i) + R"(","payload":{"n":")" +
                    QByteArray(200, char('a' + i % 26)) + "\"}}";
        return text + ']';
    }
};

// Keeps the thread busy now and then while an answer arrives, as the window's work would.
struct BusyThread {
    QTimer timer;
    BusyThread() {
        QObject::connect(&timer, &QTimer::timeout, [] { QThread::msleep(30); });
        timer.start(5);
    }
};

}  // namespace

// A large answer taken in parts (read on the client's reader thread) is whole and in order, however the calling
// thread kept up meanwhile.
TEST_F(AnswerParts, ALargeAnswerComesWholeEvenWhenTheCallingThreadIsBusy) {
    const QByteArray body = rows(24);
    answer(body);
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "the thread busy meanwhile" : "the thread free");
        std::optional<BusyThread> work;
        if (busy) work.emplace();
        SupabaseClient client(config(), nullptr, QStringLiteral("unused"));
        const QByteArrayList parts =
            runTask(client.selectPage(QStringLiteral("salon_records"), QStringLiteral("*"), {}, false)).parts;
        ASSERT_EQ(parts.join(), body);
        EXPECT_EQ(client.bytesReceived(), body.size());
    }
}

// A refusal read in parts still carries its whole answer, and a plain read of a large answer is whole.
TEST_F(AnswerParts, ARefusalKeepsItsWholeAnswerAndAPlainReadIsWhole) {
    const QByteArray body = rows(6);
    answer(body);
    SupabaseClient client(config(), nullptr, QStringLiteral("unused"));
    EXPECT_EQ(runTask(client.select(QStringLiteral("salon_records"), QStringLiteral("*"), {})), body);

    const QByteArray refusal =
        R"({"code":"42501","message":"permission denied","hint":")" + QByteArray(5 << 20, 'x') + "\"}";
    answer(refusal, 403);
    try {
        runTask(client.selectPage(QStringLiteral("salon_records"), QStringLiteral("*"), {}, false));
        FAIL() << "the refusal did not throw";
    } catch (const CloudHttpError &error) {
        EXPECT_EQ(error.status(), 403);
        EXPECT_EQ(error.code(), QStringLiteral("42501"));
        EXPECT_EQ(error.body(), refusal);
    }
}

// Closing the client reaches a read on the reader thread too: it fails as cancelled by the close (unreachable to
// whoever does not ask), repeatedly, a later request is refused, and a client that read nothing in parts ends
// without one.
TEST_F(AnswerParts, ClosingEndsAReadInPartsAsCancelled) {
    answer({}, 0);
    for (int round = 0; round < 5; ++round) {
        SupabaseClient client(config(), nullptr, QStringLiteral("unused"));
        QTimer::singleShot(round * 10, &client, [&client] { client.close(); });
        EXPECT_THROW(runTask(client.selectPage(QStringLiteral("salon_records"), QStringLiteral("*"), {}, false)),
                     CloudRequestCancelled)
            << round;
        EXPECT_THROW(runTask(client.select(QStringLiteral("salon_records"), QStringLiteral("*"), {})),
                     CloudRequestCancelled)
            << round;
    }
    SupabaseClient unused(config(), nullptr, QStringLiteral("unused"));
}

// An answer whose status came but whose body stopped short is never taken for the backend's answer, read whole or in
// parts: a connection the server drops fails as unreachable, and a close while the rest is awaited ends it as
// cancelled (a few rounds, as the close may come before or after the status).
TEST_F(AnswerParts, AnAnswerCutShortIsNeverTakenAsWhole) {
    const QByteArray body = rows(1);
    for (const bool inParts : {false, true}) {
        SCOPED_TRACE(inParts ? "read in parts" : "read whole");
        auto read = [inParts](SupabaseClient &client) {
            const QString table = QStringLiteral("salon_records");
            if (inParts) return runTask(client.selectPage(table, QStringLiteral("*"), {}, false)).parts.join();
            return runTask(client.select(table, QStringLiteral("*"), {}));
        };
        answer(body, 200, body.size() / 2, true);
        {
            SupabaseClient client(config(), nullptr, QStringLiteral("unused"));
            try {
                read(client);
                ADD_FAILURE() << "a body cut short was read";
            } catch (const CloudNetworkError &) {
                EXPECT_FALSE(endedByClose(std::current_exception()));
            }
        }
        answer(body, 200, body.size() / 2, false);
        for (int round = 0; round < 4; ++round) {
            SupabaseClient client(config(), nullptr, QStringLiteral("unused"));
            const int stopped = server->stoppedAnswers;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &client, [&, turns = 0]() mutable {
                // Once the server stopped, a few more turns let the status in first.
                if (server->stoppedAnswers > stopped && ++turns > round * 3) client.close();
            });
            poll.start(5);
            EXPECT_THROW(read(client), CloudRequestCancelled) << round;
        }
    }
}
