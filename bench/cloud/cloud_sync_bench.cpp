// A synchronisation run with nothing to do over a large business: the local state and the backend
// hold the same records and the device's record states match both. A small HTTP stand-in of the
// backend on its own thread answers with the prepared rows, so the figures are the program's own.
// The first run of a session compares every record (what every poll cost before change marks); the
// later ones are the idle polls.
//
//   cloud_sync_bench [records]   (default 200000)

#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/cloud/supabase_client.h"
#include "core/store/app_store.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Answers the few calls of a run from prepared bodies; keeps connections alive.
class BackendStandIn : public QObject {
public:
    QByteArray records;
    QByteArray context;
    QByteArray profiles;
    QByteArray session;
    QByteArray changeMark = "1";  // every prepared row has change number 1
    quint16 port = 0;
    qint64 bytesSent = 0;

    void start() {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_->nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
        server_->listen(QHostAddress::LocalHost, 0);
        port = server_->serverPort();
    }

private:
    void serve(QTcpSocket *socket) {
        QByteArray &buffer = pending_[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = buffer.left(end);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n'))
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            if (buffer.size() < end + 4 + length) return;
            const QByteArray path = head.left(head.indexOf('\r')).split(' ').value(1);
            buffer.remove(0, end + 4 + length);
            const QByteArray &body = path.startsWith("/auth/v1/token")                          ? session
                                     : path.startsWith("/rest/v1/rpc/current_user_context_v2")  ? context
                                     : path.startsWith("/rest/v1/rpc/salon_record_change_mark") ? changeMark
                                     : path.startsWith("/rest/v1/business_user_profiles")       ? profiles
                                     : path.startsWith("/rest/v1/salon_records")                ? records
                                                                                                : empty_;
            const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
            socket->write(header);
            socket->write(body);
            bytesSent += header.size() + body.size();
        }
    }

    QTcpServer *server_ = nullptr;
    QHash<QTcpSocket *, QByteArray> pending_;
    QByteArray empty_ = "[]";
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? std::atoi(argv[1]) : 200000;
    TestEnvironment env;

    QThread serverThread;
    serverThread.start();
    auto *backend = new BackendStandIn;
    backend->moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        backend, [backend] { backend->start(); }, Qt::BlockingQueuedConnection);

    CloudConfig config;
    config.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(backend->port);
    config.publishableKey = QStringLiteral("sb_publishable_bench");
    AppStore store(config);
    store.setTimerIntervalsForTesting(350, 100000000, 100000000);
    runTask(store.initialize());
    while (store.activeOperations() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    fillRealisticState(store, total, false);
    // The backend and the device's states hold exactly the local records.
    const AppStore::CloudRecordMap local = store._localCloudRecords();
    QByteArray rows;
    rows.reserve(static_cast<qsizetype>(local.size() * 64));
    CloudRecordStates states;
    rows += '[';
    for (std::size_t i = 0; i < local.size(); ++i) {
        const auto &[key, text] = local[i];
        const QString checksum = AppStore::_recordChecksum(text);
        states.insert(key, CloudRecordMeta{1, checksum, false});
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        if (i) rows += ',';
        rows += R"({"entity_type":")" + key.left(slash).toUtf8() + R"(","record_id":)" +
                QByteArray::fromStdString(nlohmann::json(key.mid(slash + 1).toStdString()).dump()) +
                R"(,"version":1,"payload":)" + QByteArray::fromStdString(text) + R"(,"checksum":")" +
                checksum.toLatin1() +
                R"(","deleted_at":null,"updated_at":"2026-03-01T09:00:00+00:00","updated_by_device":"other",)"
                R"("change_seq":1})";
    }
    rows += ']';
    backend->records = rows;
    backend->context =
        R"({"business":{"id":"bench","code":"VET-1","name":"Bench"},"auth_user_id":"auth-1","app_user_id":"user-owner",)"
        R"("email":"owner@example.test","role":"İşletme sahibi","permissions":[],"is_active":true})";
    backend->profiles =
        R"([{"auth_user_id":"auth-1","app_user_id":"user-owner","display_name":"Sahip","email":"owner@example.test",)"
        R"("role":"İşletme sahibi","permissions":[],"is_active":true}])";
    backend->session = R"({"access_token":"a","refresh_token":"r","expires_at":4102444800,)"
                       R"("user":{"id":"auth-1","email":"owner@example.test","user_metadata":{}}})";

    CloudSyncService &cloud = store.cloudSyncService();
    runTask(cloud.signIn(QStringLiteral("owner@example.test"), QStringLiteral("password")));
    CloudLocalMeta meta = cloud.localMeta;
    meta.recordStates = std::make_shared<const CloudRecordStates>(std::move(states));
    cloud.localMeta = meta;
    store._cloudUserContext = cloud.userContext;
    store._knownCloudRecordKeys = store._localCloudRecordKeys();

    std::printf("records: %zu (local cloud records incl. settings), answer: %.1f MB\n", local.size(),
                static_cast<double>(rows.size()) / 1e6);
    for (int round = 0; round < 3; ++round) {
        // What the previous run left to the workers (its metadata write) ends before this one is measured.
        runTask(cloud.flushMetaWrites());
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        double serverCpu = 0;
        qint64 sentBefore = 0;
        QMetaObject::invokeMethod(
            backend, [&sentBefore, backend] { sentBefore = backend->bytesSent; }, Qt::BlockingQueuedConnection);
        const std::int64_t rowsBefore = cloud.recordRowsFetched();
        QMetaObject::invokeMethod(
            backend, [&serverCpu] { serverCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }, Qt::BlockingQueuedConnection);
        const double uiBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        const std::optional<QString> answer = runTask(store.syncCloud());
        const double wallSeconds = wall.elapsed() / 1000.0;
        const double ui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiBefore;
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        double serverAfter = 0;
        qint64 sentAfter = 0;
        QMetaObject::invokeMethod(
            backend,
            [&serverAfter, &sentAfter, backend] {
                serverAfter = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                sentAfter = backend->bytesSent;
            },
            Qt::BlockingQueuedConnection);
        std::printf(
            "run %d (%s): %s; wall %.3f s, UI thread CPU %.3f s, program CPU %.3f s (stand-in %.3f s excluded), "
            "%.1f KB received, %lld rows, %zu conflicts\n",
            round + 1, round == 0 ? "first of the session, full" : "idle poll", answer ? qPrintable(*answer) : "ready",
            wallSeconds, ui, process - (serverAfter - serverCpu), serverAfter - serverCpu,
            static_cast<double>(sentAfter - sentBefore) / 1e3,
            static_cast<long long>(cloud.recordRowsFetched() - rowsBefore),
            static_cast<std::size_t>(store._cloudConflictKeys.size()));
    }
    runTask(store.waitForDisposal());
    QMetaObject::invokeMethod(
        backend, [backend] { delete backend; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
