// The synchronisation over a large business against a small HTTP stand-in of the backend on its own thread,
// which answers with the prepared rows, so the figures are the program's own. Each figure is a span's wall time,
// the UI thread's CPU, the longest stall of the UI thread's event loop and the worker threads' CPU (the process's
// but for the UI thread, the stand-in's and the stall watch's).
// The runs with nothing to do come first: the local state and the backend hold the same records and the
// device's record states match both. The first compares every record (no change mark is kept yet: a first
// connection, changed rights); the second, in the same store, forgets what changed here and reads it from the
// kept checksums on a worker against the kept mark (as after a failed run); the third is an idle poll. Then the
// polls after an edit and a booking's critical change, and the polls that apply a change made elsewhere. A later
// session follows, in a second store over the folder the first one kept (its session restored), measured from the
// local state read to idle. Last, two sign-ins in the program's window as the login page makes them, each measured
// until idle with the shell built and painted: a later session whose kept session is gone (its states and mark
// kept), and a new device (an empty folder: the sample clinic replaced by every row of the business). A stall is
// the longest time the UI thread is away from its event loop (a turn: from the first event after it looks for
// input to its next look), a wait for the workers included; beside it the longest busy stretch, the time it runs
// without a poll that may block (short turns back to back count as one there). With
// --local-backend the runs follow over the local backend server (backend/local, started as the cloud tests start it,
// the business's rows stored in it as the service role), through a loopback relay that counts the bytes; its CPU is the
// server's.
//
//   cloud_sync_bench [--records=50k|200k|400k, or a count] [--local-backend [records]]   (default 200000 both)
//   cloud_sync_bench --records=… --seed-backend=<folder>: only stores the business in a server data folder kept
//   for bench/window, and ends.

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "../../tests/cloud/local_backend.h"
#include "../bench_support.h"
#include "app/app_shell.h"
#include "app/root_view.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_engine.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/session_store.h"
#include "core/cloud/supabase_client.h"
#include "core/platform/platform.h"
#include "core/records/appointment.h"
#include "core/store/app_store.h"
#include "kit/theme.h"
#include "support/state_generator.h"
#include "support/test_environment.h"

namespace {

using bench::cpuSeconds;
using bench::StallWatch;

// The application, timing each event it delivers from its event loop: the longest is the longest the window
// leaves input waiting (work in short posted steps makes a long stall of short events).
// The calling thread's CPU time and its time runnable but waiting for a core, from the system's scheduler
// figures (`/proc/thread-self/schedstat`).
struct RunFigures {
    double cpuNs = 0;
    double queuedNs = 0;
    static RunFigures now() {
        RunFigures figures;
        if (FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(file, "%lf %lf", &figures.cpuNs, &figures.queuedNs) != 2) figures = {};
            std::fclose(file);
        }
        return figures;
    }
};

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        // The window's thread alone, and its outermost deliveries.
        if (depth_ > 0 || QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
        struct Depth {
            int &depth;
            explicit Depth(int &d) : depth(++d) {}
            ~Depth() { --depth; }
        } depth(depth_);
        static const bool traced = qEnvironmentVariableIsSet("BENCH_TRACE_EVENTS");
        const RunFigures before = traced ? RunFigures::now() : RunFigures{};
        const qint64 began = clock().nsecsElapsed();
        // The receiver may be gone after its event (a deferred delete).
        const char *const receiverClass = receiver ? receiver->metaObject()->className() : "-";
        const bool taken = QApplication::notify(receiver, event);
        // An event a span began in counts from the span's start.
        const qint64 took = clock().nsecsElapsed() - std::max(began, countedFrom_);
        longestNs_ = std::max(longestNs_, took);
        // Where a long one went, for a profile.
        static const bool told = qEnvironmentVariableIsSet("BENCH_LONG_EVENTS");
        if (told && took > 40000000)
            std::fprintf(stderr, "long event: %lld ms, type %d\n", took / 1000000, int(event->type()));
        if (traced && took > 1000000) {
            const RunFigures after = RunFigures::now();
            std::fprintf(stderr, "ev %.3f %.2f ms type %d %s (CPU %.1f ms, waiting for a core %.1f ms)\n",
                         bench::cpuSeconds(CLOCK_MONOTONIC) - double(took) / 1e9, double(took) / 1e6,
                         int(event->type()), receiverClass, (after.cpuNs - before.cpuNs) / 1e6,
                         (after.queuedNs - before.queuedNs) / 1e6);
        }
        return taken;
    }
    // The longest event since the last call, in milliseconds; the next count starts now.
    static qint64 takeLongestEventMs() {
        countedFrom_ = clock().nsecsElapsed();
        return std::exchange(longestNs_, 0) / 1000000;
    }

private:
    static QElapsedTimer &clock() {
        static QElapsedTimer started = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return started;
    }
    int depth_ = 0;
    static inline qint64 longestNs_ = 0;
    static inline qint64 countedFrom_ = 0;
};

// The CPU clock of the thread that calls it, readable from any thread.
clockid_t currentThreadClock() {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

// What one span of the program's work cost: wall time, the UI thread's CPU, the worker threads' CPU (the
// process's but for the UI thread, an in-process stand-in's thread and the stall watch) and the longest stall
// of the UI thread's event loop. Started and stopped on the UI thread.
struct SpanFigures {
    double wallMs = 0;
    double uiMs = 0;
    double workerMs = 0;
    double stallMs = 0;  // the loop's longest turn: how long input could wait
    qint64 busyMs = 0;   // the longest stretch without a waiting poll (short turns back to back make one)
    double busyAt = 0;   // its start on the monotonic clock
    qint64 turnMs = 0;
    QString text() const {
        return QStringLiteral(
                   "wall %1 ms, UI thread CPU %2 ms, longest UI stall %3 ms (longest event %6 ms; longest busy "
                   "stretch %7 ms at %5 s), worker CPU %4 ms")
            .arg(wallMs, 0, 'f', 1)
            .arg(uiMs, 0, 'f', 1)
            .arg(stallMs, 0, 'f', 0)
            .arg(workerMs, 0, 'f', 1)
            .arg(busyAt, 0, 'f', 3)
            .arg(turnMs)
            .arg(busyMs);
    }
};

class Span {
public:
    // `standIn`: the clock of a stand-in's thread in this process, whose CPU is not the program's.
    explicit Span(std::optional<clockid_t> standIn = std::nullopt) : standIn_(standIn) {}
    void start() {
        TimedApplication::takeLongestEventMs();
        stalls_.start();
        turns_.start();
        wall_.start();
        ui_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        process_ = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        server_ = standIn_ ? cpuSeconds(*standIn_) : 0;
        running_ = true;
    }
    bool running() const { return running_; }
    SpanFigures stop() {
        SpanFigures f;
        f.wallMs = static_cast<double>(wall_.nsecsElapsed()) / 1e6;
        const double ui = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - ui_;
        const double server = standIn_ ? cpuSeconds(*standIn_) - server_ : 0;
        f.stallMs = turns_.stop();
        f.busyMs = stalls_.stop();
        f.busyAt = stalls_.longestAt();
        f.turnMs = TimedApplication::takeLongestEventMs();
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process_;
        f.uiMs = ui * 1e3;
        f.workerMs = std::max(0.0, (process - ui - server - stalls_.ownCpuSeconds()) * 1e3);
        running_ = false;
        return f;
    }

private:
    std::optional<clockid_t> standIn_;
    StallWatch stalls_;
    bench::TurnWatch turns_;
    QElapsedTimer wall_;
    double ui_ = 0;
    double process_ = 0;
    double server_ = 0;
    bool running_ = false;
};

// Answers the few calls of a run from prepared bodies; keeps connections alive. As the backend does, each
// upload moves the change mark on and comes back to whoever asks for the rows changed after an earlier mark:
// a device's own uploads come back to its next session. The record rows are answered as a hosted project
// answers them: a page at a time, after the row the request names, with their range.
class BackendStandIn : public QObject {
public:
    // The prepared record rows (JSON object texts), in the order they are read.
    void setRecords(std::vector<QByteArray> rows) {
        records_ = std::move(rows);
        recordAt_.clear();
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const nlohmann::json row = nlohmann::json::parse(records_[i].toStdString(), nullptr, false);
            recordAt_.insert(QByteArray::fromStdString(row.value("entity_type", "") + '/' + row.value("record_id", "")),
                             i);
        }
    }
    qsizetype recordsSize() const {
        qsizetype size = 0;
        for (const QByteArray &row : records_) size += row.size() + 1;
        return size;
    }
    QByteArray context;
    QByteArray profiles;
    QByteArray session;
    quint16 port = 0;
    qint64 bytesSent = 0;
    clockid_t threadClock{};  // its thread's CPU clock

    void start() {
        threadClock = currentThreadClock();
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_->nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
        server_->listen(QHostAddress::LocalHost, 0);
        port = server_->serverPort();
    }

    // A row another device wrote: it moves the change mark on like an upload.
    void addRemoteRow(nlohmann::ordered_json row) {
        row["change_seq"] = ++changeMark_;
        const std::string key = row.value("entity_type", "") + '/' + row.value("record_id", "");
        uploaded_.insert(QByteArray::fromStdString(key), Uploaded{changeMark_, QByteArray::fromStdString(row.dump())});
    }

private:
    // Every prepared row has change number 1; the uploads follow.
    std::int64_t changeMark_ = 1;
    struct Uploaded {
        std::int64_t changeSeq;
        QByteArray row;
    };
    QHash<QByteArray, Uploaded> uploaded_;  // by "entity/id", the last upload of each record
    std::vector<QByteArray> records_;
    QHash<QByteArray, std::size_t> recordAt_;  // by "entity/id"

    // The text in double quotes after `marker` in the decoded address, its escapes read; none without it.
    static std::optional<QByteArray> quotedAfter(const QByteArray &decoded, const QByteArray &marker) {
        const qsizetype at = decoded.indexOf(marker + '"');
        if (at < 0) return std::nullopt;
        QByteArray value;
        for (qsizetype i = at + marker.size() + 1; i < decoded.size() && decoded[i] != '"'; ++i) {
            if (decoded[i] == '\\' && i + 1 < decoded.size()) ++i;
            value += decoded[i];
        }
        return value;
    }

    // One page of the prepared rows: those after the row the request names, as many as it asks for.
    QByteArray recordsPage(const QByteArray &path, qsizetype *rows, qsizetype *total) const {
        const QByteArray decoded = QByteArray::fromPercentEncoding(path);
        std::size_t from = 0;
        const std::optional<QByteArray> entity = quotedAfter(decoded, "entity_type.eq.");
        const std::optional<QByteArray> id = quotedAfter(decoded, "record_id.gt.");
        if (entity && id) from = recordAt_.value(*entity + '/' + *id, records_.size()) + 1;
        from = std::min(from, records_.size());
        std::size_t count = records_.size() - from;
        const qsizetype limitAt = decoded.indexOf("limit=");
        if (limitAt >= 0)
            count = std::min<std::size_t>(count, decoded.mid(limitAt + 6).split('&').front().toULongLong());
        QByteArray body = "[";
        for (std::size_t i = from; i < from + count; ++i) body += (i > from ? "," : "") + records_[i];
        *rows = qsizetype(count);
        *total = qsizetype(records_.size() - from);
        return body + ']';
    }

    // "0-9/*" of an answer of the rows; the total beside when asked for.
    static QByteArray contentRange(qsizetype rows, std::optional<qsizetype> total) {
        const QByteArray range = rows > 0 ? "0-" + QByteArray::number(rows - 1) : QByteArray("*");
        return range + '/' + (total ? QByteArray::number(*total) : QByteArray("*"));
    }

    // Takes an upload as the backend's procedure does; answers its result.
    QByteArray takeUpload(const QByteArray &body) {
        const nlohmann::ordered_json params = nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
        if (!params.is_object()) return R"({"ok":false})";
        ++changeMark_;
        const std::string entity = params.value("p_entity_type", "");
        const std::string id = params.value("p_record_id", "");
        const bool deleted = params.value("p_deleted", false);
        const int version = versionOf(QByteArray::fromStdString(entity + '/' + id)) + 1;
        nlohmann::ordered_json row = {
            {"entity_type", entity},
            {"record_id", id},
            {"version", version},
            {"payload", params.value("p_payload", nlohmann::ordered_json::object())},
            {"checksum", params.value("p_checksum", "")},
            {"deleted_at", deleted ? nlohmann::ordered_json("2026-03-01T09:00:00+00:00") : nlohmann::ordered_json()},
            {"updated_at", "2026-03-01T09:00:00+00:00"},
            {"updated_by_device", params.value("p_device_id", "")},
            {"change_seq", changeMark_}};
        uploaded_.insert(QByteArray::fromStdString(entity + '/' + id),
                         Uploaded{changeMark_, QByteArray::fromStdString(row.dump())});
        return QByteArray::fromStdString(
            nlohmann::json{{"ok", true}, {"version", version}, {"checksum", params.value("p_checksum", "")}}.dump());
    }

    // The rows asked for by key, as a backend holds them: the last upload of each, else its prepared row.
    QByteArray rowsByKey(const QByteArray &path) const {
        const QByteArray decoded = QByteArray::fromPercentEncoding(path);
        const qsizetype entityAt = decoded.indexOf("entity_type=eq.");
        const qsizetype listAt = decoded.indexOf("record_id=in.(");
        if (entityAt < 0 || listAt < 0) return empty_;
        const QByteArray entity = decoded.mid(entityAt + 15).split('&').front();
        QByteArray rows = "[";
        const auto add = [&](const QByteArray &id) {
            const QByteArray key = entity + '/' + id;
            const QByteArray *row = nullptr;
            if (const auto uploaded = uploaded_.constFind(key); uploaded != uploaded_.cend())
                row = &uploaded->row;
            else if (const auto at = recordAt_.constFind(key); at != recordAt_.cend())
                row = &records_[*at];
            if (row) rows += (rows.size() > 1 ? "," : "") + *row;
        };
        for (qsizetype i = listAt + 14; i < decoded.size() && decoded[i] != ')'; ++i) {
            if (decoded[i] != '"') continue;
            QByteArray id;
            for (++i; i < decoded.size() && decoded[i] != '"'; ++i) {
                if (decoded[i] == '\\' && i + 1 < decoded.size()) ++i;
                id += decoded[i];
            }
            add(id);
        }
        return rows + ']';
    }

    // The version a record's row holds now: its last upload's, else its prepared row's (1), else none (0).
    int versionOf(const QByteArray &key) const {
        if (const auto uploaded = uploaded_.constFind(key); uploaded != uploaded_.cend())
            return nlohmann::json::parse(uploaded->row.toStdString(), nullptr, false).value("version", 1);
        return recordAt_.contains(key) ? 1 : 0;
    }

    QByteArray changedAfter(const QByteArray &path) const {
        const qsizetype at = path.indexOf("change_seq=gt.") + 14;
        qsizetype end = at;
        while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end]))) ++end;
        const std::int64_t after = path.mid(at, end - at).toLongLong();
        QByteArray rows = "[";
        for (const Uploaded &upload : uploaded_)
            if (upload.changeSeq > after) rows += (rows.size() > 1 ? "," : "") + upload.row;
        return rows + ']';
    }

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
            const QByteArray requestBody = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            const bool recordRows = path.startsWith("/rest/v1/salon_records");
            const QByteArray uploadAnswer =
                path.startsWith("/rest/v1/rpc/upsert_salon_record") ? takeUpload(requestBody) : empty_;
            const QByteArray mark = QByteArray::number(changeMark_);
            const QByteArray changed = recordRows && path.contains("change_seq=gt.") ? changedAfter(path) : empty_;
            const QByteArray keyed = recordRows && path.contains("record_id=in.") ? rowsByKey(path) : empty_;
            qsizetype pageRows = 0;
            qsizetype pageTotal = 0;
            const bool wholeRead = recordRows && !path.contains("record_id=in.") && !path.contains("change_seq=gt.");
            const QByteArray page = wholeRead ? recordsPage(path, &pageRows, &pageTotal) : empty_;
            const QByteArray &body = path.startsWith("/auth/v1/token")                          ? session
                                     : path.startsWith("/rest/v1/rpc/current_user_context_v2")  ? context
                                     : path.startsWith("/rest/v1/rpc/salon_record_change_mark") ? mark
                                     : path.startsWith("/rest/v1/rpc/upsert_salon_record")      ? uploadAnswer
                                     : path.startsWith("/rest/v1/business_user_profiles")       ? profiles
                                     : recordRows && path.contains("record_id=in.")             ? keyed
                                     : recordRows && path.contains("change_seq=gt.")            ? changed
                                     : recordRows                                               ? page
                                                                                                : empty_;
            QByteArray range;
            if (path.startsWith("/rest/v1/") && !path.startsWith("/rest/v1/rpc/")) {
                // A small answer counted here; the stand-in's time is not the program's.
                const qsizetype rows =
                    wholeRead ? pageRows : qsizetype(nlohmann::json::parse(body.toStdString(), nullptr, false).size());
                const bool counted = head.toLower().contains("prefer: count=exact");
                range = "Content-Range: " +
                        contentRange(rows,
                                     counted ? std::optional<qsizetype>(wholeRead ? pageTotal : rows) : std::nullopt) +
                        "\r\n";
            }
            const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                      QByteArray::number(body.size()) + "\r\n" + range +
                                      "Connection: keep-alive\r\n\r\n";
            socket->write(header);
            socket->write(body);
            bytesSent += header.size() + body.size();
        }
    }

    QTcpServer *server_ = nullptr;
    QHash<QTcpSocket *, QByteArray> pending_;
    QByteArray empty_ = "[]";
};

// Relays loopback connections to the local backend and counts the bytes it answers.
class CountingRelay : public QObject {
public:
    quint16 targetPort = 0;
    quint16 port = 0;
    qint64 bytesSent = 0;

    void start() {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = server_->nextPendingConnection()) relay(client);
        });
        server_->listen(QHostAddress::LocalHost, 0);
        port = server_->serverPort();
    }

private:
    void relay(QTcpSocket *client) {
        auto *upstream = new QTcpSocket(this);
        QPointer<QTcpSocket> c(client), u(upstream);
        connect(client, &QTcpSocket::readyRead, this, [c, u] {
            if (c && u) u->write(c->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, this, [this, c, u] {
            if (!c || !u) return;
            const QByteArray bytes = u->readAll();
            bytesSent += bytes.size();
            c->write(bytes);
        });
        connect(upstream, &QTcpSocket::connected, this, [c, u] {
            if (c && u && c->bytesAvailable() > 0) u->write(c->readAll());
        });
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(upstream, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
        upstream->connectToHost(QHostAddress::LocalHost, targetPort);
    }

    QTcpServer *server_ = nullptr;
};

// CPU seconds of another process (user and system), from /proc.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What one side of the measurement reads before and after a run: the bytes its server sent and the
// CPU its server used.
struct ServerSide {
    std::function<qint64()> bytesSent;
    std::function<double()> cpuSeconds;
    std::optional<clockid_t> clock;  // an in-process server's thread: its CPU is taken off the program's
};

// The device's record states and rows as the backend holds its local records (version 1, the
// local checksum).
CloudRecordStates matchingStates(const AppStore::CloudRecordMap &local) {
    CloudRecordStates states;
    for (const auto &[key, text] : local)
        states.insert(key, CloudRecordMeta{1, AppStore::_recordChecksum(text), false, {}});
    return states;
}

// Three runs after the previous run's background work ended: the full comparison, the first run of a new
// session, an idle poll.
void measureRuns(AppStore &store, const ServerSide &server, const char *label) {
    CloudSyncService &cloud = store.cloudSyncService();
    const char *kinds[] = {"full comparison, no kept mark", "kept mark, changes here read from the checksums",
                           "idle poll"};
    for (int round = 0; round < 3; ++round) {
        // As after a failed run, the changes made here are read from the checksums.
        if (round == 1) store.cloudEngine().readLocalChangesFromChecksums();
        // What the previous run left to the workers (its metadata write) ends before this one is measured.
        runTask(cloud.flushMetaWrites());
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const qint64 sentBefore = server.bytesSent();
        const std::int64_t rowsBefore = cloud.recordRowsFetched();
        const double serverCpu = server.cpuSeconds();
        Span span(server.clock);
        span.start();
        const std::optional<QString> answer = runTask(store.syncCloud());
        const SpanFigures figures = span.stop();
        const double serverUsed = server.cpuSeconds() - serverCpu;
        const qint64 sent = server.bytesSent() - sentBefore;
        std::printf("%s run %d (%s): %s; %s, server CPU %.3f s, %.1f KB received, %lld rows, %zu conflicts\n", label,
                    round + 1, kinds[round], answer ? qPrintable(*answer) : "ready", qPrintable(figures.text()),
                    serverUsed, static_cast<double>(sent) / 1e3,
                    static_cast<long long>(cloud.recordRowsFetched() - rowsBefore),
                    static_cast<std::size_t>(store.cloudEngine().conflicts().size()));
        std::fflush(stdout);
    }
}

// A task run to its end, measured.
template <class Task>
SpanFigures measured(std::optional<clockid_t> standIn, Task &&task) {
    Span span(standIn);
    span.start();
    runTask(std::forward<Task>(task));
    return span.stop();
}

void settle(AppStore &store) {
    runTask(store.cloudSyncService().flushMetaWrites());
    QElapsedTimer waited;
    waited.start();
    // The save an edit scheduled ends first: its end would otherwise fall into the measured run.
    while (waited.elapsed() < 1500 || store.hasUnsavedChanges())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// What follows one edit: the poll after an appointment's notes changed (its save done meanwhile), and the
// critical change of a booking (a new appointment, confirmed in the cloud at once); then a booking made while
// three saved edits wait unsent. The first edit follows the runs above, the full comparison among them.
void measureEdits(AppStore &store, const char *label, std::optional<clockid_t> standIn) {
    const std::size_t records = store._localCloudRecordKeys().size();
    // A booking made from an edited appointment, its critical change run at once: the cloud's answer and its figures.
    auto book = [&](const Appointment &from) {
        auto booked = std::make_shared<Appointment>(from);
        booked->id = store.nextId("appointment");
        booked->updatedAt = LocalDateTime::now();
        store.appointments.push_back(booked);
        store.notifyListeners(StoreChange::record(Collection::appointments, booked->id));
        const QString bookedKey = QStringLiteral("appointments/") + booked->id;
        std::optional<QString> answer;
        const SpanFigures critical = measured(
            standIn, [&]() -> QCoro::Task<> { answer = co_await store.cloudEngine().syncCriticalChange(bookedKey); }());
        return std::pair{answer, critical};
    };
    for (int round = 0; round < 3; ++round) {
        const std::shared_ptr<Appointment> edited = store.appointments[store.appointments.size() / 2];
        edited->notes += QStringLiteral(" Kontrol %1.").arg(round + 1);
        edited->updatedAt = LocalDateTime::now();
        store.notifyListeners(StoreChange::record(Collection::appointments, edited->id));
        settle(store);
        const SpanFigures poll = measured(standIn, store.syncCloud());

        const auto [answer, critical] = book(*edited);
        std::printf("%s edit %d at %zu records: poll after one edit (%s): %s\n", label, round + 1, records,
                    round == 0 ? "the first after the runs above" : "a later one", qPrintable(poll.text()));
        std::printf("%s edit %d at %zu records: booking's critical change, run at once (%s): %s\n", label, round + 1,
                    records, answer ? qPrintable(*answer) : "confirmed", qPrintable(critical.text()));
        std::fflush(stdout);
        settle(store);
    }
    // A booking while three edits, each saved, wait unsent: its critical change sends them with it.
    for (int round = 0; round < 3; ++round) {
        std::shared_ptr<Appointment> edited;
        for (int k = 0; k < 3; ++k) {
            edited = store.appointments[store.appointments.size() / 5 + std::size_t(7 * k + round)];
            edited->notes += QStringLiteral(" Not %1.").arg(k + 1);
            edited->updatedAt = LocalDateTime::now();
            store.notifyListeners(StoreChange::record(Collection::appointments, edited->id));
        }
        settle(store);
        const auto [answer, critical] = book(*edited);
        std::printf("%s booking %d at %zu records: critical change after three saved, unsent edits (%s): %s\n", label,
                    round + 1, records, answer ? qPrintable(*answer) : "confirmed", qPrintable(critical.text()));
        std::fflush(stdout);
        settle(store);
    }
}

// What a change made on another device costs here: one appointment's notes changed elsewhere, read by the next
// poll and applied.
void measureRemoteEdits(AppStore &store, BackendStandIn *backend) {
    for (int round = 0; round < 3; ++round) {
        const std::shared_ptr<Appointment> target = store.appointments[store.appointments.size() / 3 + round];
        const QString key = QStringLiteral("appointments/") + target->id;
        const KeptRecordPtr kept = store._keptCloudRecord(key);
        const auto known = store.cloudSyncService().localMeta.recordStates->constFind(key);
        if (!kept || known == store.cloudSyncService().localMeta.recordStates->cend()) return;
        // In the order the program writes, as another device's copy of the program would send it.
        nlohmann::ordered_json payload = nlohmann::ordered_json::parse(kept->text);
        payload["notes"] = "Başka cihazda güncellendi " + std::to_string(round + 1) + ".";
        const std::string text = payload.dump();
        nlohmann::ordered_json row = {{"entity_type", "appointments"},
                                      {"record_id", target->id.toStdString()},
                                      {"version", known->version + 1},
                                      {"payload", payload},
                                      {"checksum", AppStore::_recordChecksum(text).toStdString()},
                                      {"deleted_at", nullptr},
                                      {"updated_at", "2026-03-02T09:00:00+00:00"},
                                      {"updated_by_device", "other"}};
        QMetaObject::invokeMethod(
            backend, [backend, row] { backend->addRemoteRow(row); }, Qt::BlockingQueuedConnection);
        settle(store);
        std::optional<QString> answer;
        const SpanFigures poll =
            measured(backend->threadClock, [&]() -> QCoro::Task<> { answer = co_await store.syncCloud(); }());
        std::printf("stand-in change elsewhere %d at %zu records: poll that applies it (%s; %s): %s\n", round + 1,
                    static_cast<std::size_t>(store.appointments.size()),
                    target->notes.startsWith(QStringLiteral("Başka cihazda")) ? "applied" : "NOT applied",
                    answer ? qPrintable(*answer) : "ready", qPrintable(poll.text()));
        std::fflush(stdout);
        settle(store);
    }
}

// The session's last edit, uploaded: the mark the session keeps is from before that upload, so the next
// session reads the device's own upload back among the rows changed since.
void uploadLastEdit(AppStore &store) {
    const std::shared_ptr<Appointment> edited = store.appointments[store.appointments.size() / 4];
    edited->notes += QStringLiteral(" Son düzenleme.");
    edited->updatedAt = LocalDateTime::now();
    store.notifyListeners(StoreChange::record(Collection::appointments, edited->id));
    settle(store);
    runTask(store.syncCloud());
    settle(store);
}

// A later session as the program starts it: a second store over the folder the first one kept (its state, its
// record states with the change mark, its session, signed in afresh from it), started and left to run its first
// synchronisation. Measured from the local state being in (the views told of it) until the store is idle: what
// the session's cloud start costs beyond the local read, whatever its status says meanwhile.
void measureLaterSession(const CloudConfig &config, clockid_t standIn, const char *label) {
    Span span(standIn);
    SpanFigures figures;
    AppStore store(config);
    store.setTimerIntervalsForTesting(350, 100000000, 100000000);
    // The first announcement after the read is the start's own (every record, to the views).
    QObject::connect(&store, &AppStore::stateChanged, [&] {
        if (store.isInitialized && !span.running() && figures.wallMs == 0) span.start();
    });
    QElapsedTimer wall;
    wall.start();
    // The whole start too, its state read on a worker included: the window would be live through it.
    Span whole(standIn);
    whole.start();
    runTask(store.initialize());
    // Waits for events rather than polls for them: a poll would count its own spinning as the run's.
    while (store.activeOperations() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (span.running()) figures = span.stop();
    const SpanFigures start = whole.stop();
    std::printf(
        "%s later session (a second store over the kept folder, its session restored): %s, %lld rows read; "
        "from the local state read to idle: %s (whole start %.3f s, its longest UI stall %.0f ms, busy stretch "
        "%lld ms)\n",
        label, qPrintable(store.cloudMessage), static_cast<long long>(store.cloudSyncService().recordRowsFetched()),
        qPrintable(figures.text()), wall.elapsed() / 1000.0, start.stallMs, static_cast<long long>(start.busyMs));
    std::fflush(stdout);
    runTask(store.waitForDisposal());
}

// A sign-in in the program's window, as a user makes it on the login page: the window over a store on the current
// folder, started and left idle at its login page; then the sign-in, measured until the store is idle again (its
// first run, the shell and its first page built and painted, the saves). A new device (an empty folder: the sample
// clinic replaced by the business's records, every row taken) or a later session whose kept session is gone (the
// record states and the change mark kept: its first run reads what changed).
void measureWindowSignIn(const CloudConfig &config, clockid_t standIn, const char *label, const char *what) {
    auto owned = std::make_unique<AppStore>(config);
    AppStore &store = *owned;
    store.setTimerIntervalsForTesting(350, 100000000, 100000000);
    RootView window(std::move(owned));
    window.resize(1280, 800);
    window.show();
    window.start();
    while (!window.initializeCompleted() || store.activeOperations() > 0 || store.hasUnsavedChanges())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    CloudSyncService &cloud = store.cloudSyncService();
    const std::int64_t rowsBefore = cloud.recordRowsFetched();
    const bool loginShown = !store.isAuthenticated();
    Span span(standIn);
    span.start();
    QElapsedTimer signIn;
    signIn.start();
    const std::optional<QString> refusal =
        runTask(loginCloudUser(store, QStringLiteral("owner@example.test"), QStringLiteral("password")));
    const double signInMs = static_cast<double>(signIn.nsecsElapsed()) / 1e6;
    // Whatever the sign-in left to finish (the shell's paint, its saves) belongs to it: the window is the user's
    // only once they are done.
    while (store.activeOperations() > 0 || store.hasUnsavedChanges())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    runTask(cloud.flushMetaWrites());
    const SpanFigures figures = span.stop();
    std::printf(
        "%s %s (login page shown first: %s; %s; %lld rows read, %zu appointments here after, shell shown: %s): "
        "sign-in %.1f ms, to idle: %s\n",
        label, what, loginShown ? "yes" : "NO", refusal ? qPrintable(*refusal) : qPrintable(store.cloudMessage),
        static_cast<long long>(cloud.recordRowsFetched() - rowsBefore), store.appointments.size(),
        qobject_cast<AppShell *>(window.currentScreen()) ? "yes" : "NO", signInMs, qPrintable(figures.text()));
    std::fflush(stdout);
    // The program's next poll, as its timer would start it a few seconds later: the first run after the sign-in's.
    Span poll(standIn);
    poll.start();
    const std::optional<QString> polled = runTask(store.syncCloud());
    while (store.activeOperations() > 0 || store.hasUnsavedChanges())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const SpanFigures pollFigures = poll.stop();
    std::printf("%s %s, the next poll (%s): %s\n", label, what, polled ? qPrintable(*polled) : "ready",
                qPrintable(pollFigures.text()));
    std::fflush(stdout);
    // The sidebar's "Çıkış yap", pressed as the user presses it: measured until the login page is shown and the
    // store is idle (its save, the session ended, the shell torn down).
    auto *sidebarLogout = window.findChild<QAbstractButton *>(QStringLiteral("sidebarLogout"));
    // Time to attach a profiler to the window's thread, the window idle meanwhile.
    if (const int pause = qEnvironmentVariableIntValue("BENCH_PAUSE_BEFORE_SIGN_OUT"); pause > 0) {
        std::fprintf(stderr, "sign-out in %d s\n", pause);
        QElapsedTimer paused;
        paused.start();
        while (paused.elapsed() < pause * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Span signOut(standIn);
    signOut.start();
    if (sidebarLogout) sidebarLogout->click();
    while (sidebarLogout && (store.isAuthenticated() || store.activeOperations() > 0 || store.hasUnsavedChanges() ||
                             qobject_cast<AppShell *>(window.currentScreen())))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The shell's deferred deletion, as the loop delivers it next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const SpanFigures signOutFigures = signOut.stop();
    std::printf("%s %s, sign-out from the sidebar (login page shown: %s; %s): %s\n", label, what,
                sidebarLogout && !qobject_cast<AppShell *>(window.currentScreen()) ? "yes" : "NO",
                qPrintable(store.cloudMessage), qPrintable(signOutFigures.text()));
    std::fflush(stdout);
    window.shutDown();
}

// The backend's rows holding exactly the local records.
std::vector<QByteArray> backendRows(const AppStore::CloudRecordMap &local) {
    std::vector<QByteArray> rows;
    rows.reserve(local.size());
    for (std::size_t i = 0; i < local.size(); ++i) {
        const auto &[key, text] = local[i];
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        rows.push_back(R"({"entity_type":")" + key.left(slash).toUtf8() + R"(","record_id":)" +
                       QByteArray::fromStdString(nlohmann::json(key.mid(slash + 1).toStdString()).dump()) +
                       R"(,"version":1,"payload":)" + QByteArray::fromStdString(text) + R"(,"checksum":")" +
                       AppStore::_recordChecksum(text).toLatin1() +
                       R"(","deleted_at":null,"updated_at":"2026-03-01T09:00:00+00:00","updated_by_device":"other",)"
                       R"("change_seq":1})");
    }
    return rows;
}

// Posts the rows to a table of the local backend as the service role; answers the HTTP status.
int insertAsService(QNetworkAccessManager &network, const QByteArray &key, const QString &url, const QByteArray &rows) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setRawHeader("Prefer", "return=minimal");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(600000);
    std::unique_ptr<QNetworkReply> reply(network.post(request, rows));
    while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (reply->error() != QNetworkReply::NoError)
        std::fprintf(stderr, "insert: %s\n%s\n", qPrintable(reply->errorString()), reply->readAll().constData());
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A business registered in the local backend under an owner's login, `total` generated records made in `store` (a
// device of its own, signed in as the owner) and their rows stored as the service role would (a push of 200,000
// records one call at a time would take long). Answers the business's id, empty when the rows could not be stored.
std::string seedBusiness(const LocalBackend &backend, const CloudConfig &config, AppStore &store, int total,
                         const QString &email, const QString &password) {
    {
        SupabaseClient client(config, nullptr, QStringLiteral("unused"));
        runTask(client.signUp(
            email, password,
            R"({"vorla_self_registration":"true","business_name":"Bench Kliniği","owner_name":"Sahip"})"));
    }
    store.setTimerIntervalsForTesting(350, 100000000, 100000000);
    runTask(store.initialize());
    while (store.activeOperations() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    fillRealisticState(store, total, false);
    CloudSyncService &cloud = store.cloudSyncService();
    runTask(cloud.signIn(email, password));
    const std::string businessId = cloud.localMeta.businessId.toStdString();

    QFile secrets(QDir(backend.dataFolder()).filePath(QStringLiteral("secrets.json")));
    if (!secrets.open(QIODevice::ReadOnly)) return {};
    const QByteArray serviceKey = QByteArray::fromStdString(
        nlohmann::json::parse(secrets.readAll().toStdString(), nullptr, false).value("secretKey", std::string()));
    const AppStore::CloudRecordMap local = store._localCloudRecords();
    QNetworkAccessManager network;
    const QString table = backend.config().projectUrl + QStringLiteral("/rest/v1/salon_records");
    QElapsedTimer seedTimer;
    seedTimer.start();
    constexpr std::size_t kChunk = 5000;
    for (std::size_t from = 0; from < local.size(); from += kChunk) {
        QByteArray rows = "[";
        for (std::size_t i = from; i < std::min(local.size(), from + kChunk); ++i) {
            const auto &[key, text] = local[i];
            const qsizetype slash = key.indexOf(QLatin1Char('/'));
            if (i > from) rows += ',';
            rows +=
                QByteArray::fromStdString(nlohmann::json{{"business_id", businessId},
                                                         {"entity_type", key.left(slash).toStdString()},
                                                         {"record_id", key.mid(slash + 1).toStdString()},
                                                         {"version", 1},
                                                         {"checksum", AppStore::_recordChecksum(text).toStdString()},
                                                         {"updated_by_device", "other"}}
                                              .dump())
                    .chopped(1) +
                ",\"payload\":" + QByteArray::fromStdString(text) + '}';
        }
        rows += ']';
        if (const int status = insertAsService(network, serviceKey, table, rows); status != 201) {
            std::fprintf(stderr, "storing the rows failed: HTTP %d\n", status);
            return {};
        }
    }
    std::printf("local backend: %zu rows stored in %.1f s\n", local.size(), seedTimer.elapsed() / 1000.0);
    return businessId;
}

// The runs over the local backend server: a business stored in it, the device that made it signed in and its
// states matching the rows.
int runOverLocalBackend(int total) {
    LocalBackend &backend = LocalBackend::instance();
    QElapsedTimer startTimer;
    startTimer.start();
    backend.start();
    std::printf("local backend: started in %.1f s\n", startTimer.elapsed() / 1000.0);

    QThread relayThread;
    relayThread.start();
    auto *relay = new CountingRelay;
    relay->targetPort = static_cast<quint16>(QUrl(backend.config().projectUrl).port());
    relay->moveToThread(&relayThread);
    QMetaObject::invokeMethod(
        relay, [relay] { relay->start(); }, Qt::BlockingQueuedConnection);
    CloudConfig config = backend.config();
    config.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(relay->port);

    // A device of its own: the stand-in's left its database and cloud metadata in the other folder.
    QTemporaryDir deviceFolder;
    platform::setFolderRootForTesting(deviceFolder.path());
    AppStore store(config);
    const QString email =
        QStringLiteral("owner-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    if (seedBusiness(backend, config, store, total, email, QStringLiteral("Sifre-12345")).empty()) return 1;
    const AppStore::CloudRecordMap local = store._localCloudRecords();
    CloudSyncService &cloud = store.cloudSyncService();
    CloudLocalMeta meta = cloud.localMeta;
    meta.recordStates = std::make_shared<const CloudRecordStates>(matchingStates(local));
    cloud.localMeta = meta;
    store._cloudUserContext = cloud.userContext;
    store.cloudEngine().setKnownRecordKeys(store._localCloudRecordKeys());

    const qint64 serverPid = backend.processId();
    const ServerSide side{[relay] {
                              qint64 sent = 0;
                              QMetaObject::invokeMethod(
                                  relay, [&sent, relay] { sent = relay->bytesSent; }, Qt::BlockingQueuedConnection);
                              return sent;
                          },
                          [serverPid] { return processCpuSeconds(serverPid); }, std::nullopt};
    measureRuns(store, side, "local backend");
    measureEdits(store, "local backend", std::nullopt);
    runTask(store.waitForDisposal());
    QMetaObject::invokeMethod(
        relay, [relay] { delete relay; }, Qt::BlockingQueuedConnection);
    relayThread.quit();
    relayThread.wait();
    backend.stop();
    return 0;
}

// Stores a generated business of `total` records in a local backend data folder kept for the window bench
// (bench/window) and leaves the server stopped. The owner's login, its password drawn afresh, goes into the folder
// beside the server's keys, owner-only as they are; only the e-mail is printed.
int seedBackendFolder(const QString &folder, int total) {
    LocalBackend &backend = LocalBackend::instance();
    backend.start(folder);
    QTemporaryDir deviceFolder;
    platform::setFolderRootForTesting(deviceFolder.path());
    const QString email =
        QStringLiteral("owner-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    QByteArray drawn(18, Qt::Uninitialized);
    QRandomGenerator::system()->generate(drawn.begin(), drawn.end());
    const QString password = QString::fromLatin1(drawn.toBase64(QByteArray::Base64UrlEncoding));
    int result = 1;
    {
        AppStore store(backend.config());
        if (!seedBusiness(backend, backend.config(), store, total, email, password).empty()) {
            QFile login(QDir(folder).filePath(QStringLiteral("bench_owner.json")));
            if (login.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                login.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                login.write(QByteArray::fromStdString(nlohmann::json{
                    {"email", email.toStdString()},
                    {"password", password.toStdString()},
                    {"records", total}}.dump()));
                result = login.flush() ? 0 : 1;
            }
            std::printf("owner: %s (password in %s)\n", qPrintable(email), qPrintable(login.fileName()));
        }
        runTask(store.waitForDisposal());
    }
    backend.stop();
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    // --records=50k (as the other benches take it) or the count first.
    const int flagged = bench::takeRecordCount(argc, argv, 0);
    platform::tuneMemoryAllocator();  // as the program does
    TimedApplication app(argc, argv);
    platform::makeWorkersYieldToTheWindow(platform::workers());
    // The program's style, palette, font and style sheet: the shell is built and painted under them.
    applyAppTheme(app);
    const QStringList arguments = app.arguments();
    const int total = flagged > 0 ? flagged : argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 200000;
    const qsizetype localAt = arguments.indexOf(QStringLiteral("--local-backend"));
    const int localTotal = localAt < 0 ? 0 : arguments.value(localAt + 1, QStringLiteral("200000")).toInt();
    TestEnvironment env;
    if (const qsizetype seedAt = arguments.indexOf(QRegularExpression(QStringLiteral("^--seed-backend=.+")));
        seedAt >= 0)
        return seedBackendFolder(QDir(arguments[seedAt].section(QLatin1Char('='), 1)).absolutePath(), total);

    QThread serverThread;
    serverThread.start();
    auto *backend = new BackendStandIn;
    backend->moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        backend, [backend] { backend->start(); }, Qt::BlockingQueuedConnection);

    CloudConfig config;
    config.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(backend->port);
    config.publishableKey = QStringLiteral("sb_publishable_bench");
    backend->context =
        R"({"business":{"id":"bench","code":"VET-1","name":"Bench"},"auth_user_id":"auth-1","app_user_id":"user-owner",)"
        R"("email":"owner@example.test","role":"İşletme sahibi","permissions":[],"is_active":true})";
    backend->profiles =
        R"([{"auth_user_id":"auth-1","app_user_id":"user-owner","display_name":"Sahip","email":"owner@example.test",)"
        R"("role":"İşletme sahibi","permissions":[],"is_active":true}])";
    backend->session = R"({"access_token":"a","refresh_token":"r","expires_at":4102444800,)"
                       R"("user":{"id":"auth-1","email":"owner@example.test","user_metadata":{}}})";
    // The new device's window sign-in and sign-out alone, for a quicker look at the window's phases.
    const bool windowOnly = arguments.contains(QStringLiteral("--window-only"));
    if (windowOnly) {
        QTemporaryDir folder;
        platform::setFolderRootForTesting(folder.path());
        AppStore store(config);
        store.setTimerIntervalsForTesting(350, 100000000, 100000000);
        runTask(store.initialize());
        while (store.activeOperations() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        fillRealisticState(store, total, false);
        backend->setRecords(backendRows(store._localCloudRecords()));
        runTask(store.waitForDisposal());
    } else {
        AppStore store(config);
        store.setTimerIntervalsForTesting(350, 100000000, 100000000);
        runTask(store.initialize());
        while (store.activeOperations() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        fillRealisticState(store, total, false);
        // The backend and the device's states hold exactly the local records.
        const AppStore::CloudRecordMap local = store._localCloudRecords();
        backend->setRecords(backendRows(local));

        CloudSyncService &cloud = store.cloudSyncService();
        runTask(cloud.signIn(QStringLiteral("owner@example.test"), QStringLiteral("password")));
        CloudLocalMeta meta = cloud.localMeta;
        meta.recordStates = std::make_shared<const CloudRecordStates>(matchingStates(local));
        cloud.localMeta = meta;
        store._cloudUserContext = cloud.userContext;
        store.cloudEngine().setKnownRecordKeys(store._localCloudRecordKeys());

        std::printf("records: %zu (local cloud records incl. settings), answer: %.1f MB\n", local.size(),
                    static_cast<double>(backend->recordsSize()) / 1e6);
        const ServerSide side{
            [backend] {
                qint64 sent = 0;
                QMetaObject::invokeMethod(
                    backend, [&sent, backend] { sent = backend->bytesSent; }, Qt::BlockingQueuedConnection);
                return sent;
            },
            [backend] {
                double cpu = 0;
                QMetaObject::invokeMethod(
                    backend, [&cpu] { cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }, Qt::BlockingQueuedConnection);
                return cpu;
            },
            backend->threadClock};
        measureRuns(store, side, "stand-in");
        measureEdits(store, "stand-in", backend->threadClock);
        measureRemoteEdits(store, backend);
        uploadLastEdit(store);
        runTask(store.waitForDisposal());
    }
    if (!windowOnly) {
        measureLaterSession(config, backend->threadClock, "stand-in");
        // The kept session gone (it expired): the next start shows the login page, and the user signs in again.
        QDir(FileSessionStore::defaultFolder()).removeRecursively();
        measureWindowSignIn(config, backend->threadClock, "stand-in",
                            "later session signed in afresh (the kept folder, its session gone)");
    }
    {
        QTemporaryDir folder;
        platform::setFolderRootForTesting(folder.path());
        measureWindowSignIn(config, backend->threadClock, "stand-in",
                            "new device's sign-in (an empty folder: the sample clinic, then every row)");
    }
    QMetaObject::invokeMethod(
        backend, [backend] { delete backend; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return localTotal > 0 ? runOverLocalBackend(localTotal) : 0;
}
