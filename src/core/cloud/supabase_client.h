#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/cloud/cloud_config.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/session_store.h"

// An answer of the backend outside 200..299. `code` is the service's own error code
// ("invalid_credentials", "PGRST116", "42501", …), `message` its human text.
class CloudHttpError : public std::runtime_error {
public:
    CloudHttpError(int status, QString code, QString message, QByteArray body, bool fromAuth = false);
    int status() const { return status_; }
    // Raised by a call of the auth service (sign-in, sign-up, token, sign-out): its texts are the backend's English.
    bool fromAuth() const { return fromAuth_; }
    const QString &code() const { return code_; }
    const QString &message() const { return message_; }
    const QByteArray &body() const { return body_; }

private:
    int status_;
    QString code_;
    QString message_;
    QByteArray body_;
    bool fromAuth_;
};

// The backend could not be reached (no network, refused connection, time-out, TLS failure).
class CloudNetworkError : public std::runtime_error {
public:
    explicit CloudNetworkError(const QString &detail);
};

// A request the client's close ended, or one asked of a closed client: the program is closing. Whoever does not ask
// reads it as unreachable.
class CloudRequestCancelled : public CloudNetworkError {
public:
    CloudRequestCancelled();
};

// Whether the failure is a request the program's close ended: nothing went wrong that anyone needs to hear of, so it
// is neither logged nor shown.
bool endedByClose(std::exception_ptr error);

// A failure the cloud client raises itself; its text is "Bad state: " and the Turkish message.
class CloudStateError : public std::runtime_error {
public:
    explicit CloudStateError(const QString &message);
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A cloud failure as the user reads it: the backend's or the client's own message, or that there is no connection.
QString friendlyCloudError(std::exception_ptr error);

// The signed-in account's profile is switched off in the business.
class CloudInactiveUserError : public CloudStateError {
public:
    using CloudStateError::CloudStateError;
};

// A small client of the backend's HTTP API (auth, tables, remote procedures, functions, storage).
// Its session survives restarts in the session store under one key; the access token is refreshed
// before it runs out. Answers come back as raw bytes: callers decode them, large ones off the UI thread.
class SupabaseClient : public QObject {
    Q_OBJECT

public:
    struct Session {
        QString accessToken;
        QString refreshToken;
        qint64 expiresAt = 0;  // seconds since the epoch
        QString userId;
        QString email;
        std::string userMetadata = "{}";  // JSON object
    };
    struct FunctionAnswer {
        int status = 0;
        QByteArray body;
    };
    using Filters = std::vector<std::pair<QString, QString>>;  // column, "eq.value"

    SupabaseClient(const CloudConfig &config, std::unique_ptr<SessionStore> sessionStore, QString sessionKey,
                   QObject *parent = nullptr);
    ~SupabaseClient() override;

    const std::optional<Session> &session() const { return session_; }
    bool hasSession() const { return session_.has_value(); }

    // Reads the stored session; an expired one is refreshed (a refused refresh drops it).
    QCoro::Task<> restoreSession();
    QCoro::Task<> signInWithPassword(QString email, QString password);
    // Answers the sign-up's JSON; a session is kept when the backend gives one at once.
    QCoro::Task<QByteArray> signUp(QString email, QString password, std::string metadataJson);
    // Drops the local session first; the backend's logout is best effort and its error is passed on.
    QCoro::Task<> signOut();
    QCoro::Task<> updatePassword(QString password);
    QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo);

    QCoro::Task<QByteArray> select(QString table, QString columns, Filters filters, bool single = false);
    // One page of a table's rows, in the parts it came in (joined on a worker), with the range the backend says they
    // are (its Content-Range), the total beside it when `countRows` asked for it.
    struct RowsPage {
        QByteArrayList parts;
        QByteArray contentRange;
    };
    QCoro::Task<RowsPage> selectPage(QString table, QString columns, Filters filters, bool countRows);
    QCoro::Task<QByteArray> rpc(QString name, std::string paramsJson);
    // Any HTTP status comes back; only an unreachable backend throws.
    QCoro::Task<FunctionAnswer> invokeFunction(QString name, std::string bodyJson);
    QCoro::Task<> uploadObject(QString bucket, QString key, QByteArray bytes, QString contentType, bool upsert,
                               QString cacheControl = QStringLiteral("3600"));
    QCoro::Task<QByteArray> downloadObject(QString bucket, QString key);
    QCoro::Task<> removeObjects(QString bucket, QStringList keys);

    // Makes the session's access token stale (tests of the refresh).
    void expireAccessTokenForTesting() {
        if (session_) session_->expiresAt = 0;
    }
    // The bytes of every answer body read so far (what a poll costs on the wire, headers aside).
    qint64 bytesReceived() const { return bytesReceived_; }
    // How far the backend's clock stood ahead of this device's (negative: behind) at the last answer that gave its
    // time; none before one did. A whole second is all an answer's time tells.
    std::optional<std::int64_t> serverClockAheadMicros() const { return serverClockAhead_; }
    static QString hostOf(const QString &projectUrl);
    // One path segment, percent-encoded but for the unreserved characters; none for a segment that is empty,
    // "." or "..", or holds a separator or a control character.
    static std::optional<QString> encodedPathSegment(const QString &segment);
    // "/a/b/c" of the segments, each encoded; CloudStateError (sent nothing) when one is refused.
    static QString pathOf(const QStringList &segments);
    // The storage path of an object: every segment of its key checked and encoded alone.
    static QString objectPath(const QString &bucket, const QString &key);
    // Ends every request in flight and refuses every later one, each failing with CloudRequestCancelled: the
    // program's close, after which nothing waits on the network.
    void close();

private:
    enum class Auth { none, session, sessionIfAny };
    QCoro::Task<QByteArray> send(QByteArray method, QString path, QByteArray body,
                                 QList<QPair<QByteArray, QByteArray>> headers, Auth auth, int *statusOut = nullptr,
                                 bool throwOnHttpError = true, QByteArrayList *partsOut = nullptr,
                                 QByteArray *contentRangeOut = nullptr);
    QString selectPath(const QString &table, const QString &columns, const Filters &filters) const;
    QCoro::Task<> ensureFreshToken();
    QCoro::Task<> refresh();
    void takeSessionAnswer(const QByteArray &body);
    void persistSession();

    CloudConfig config_;
    std::unique_ptr<SessionStore> sessionStore_;
    QString sessionKey_;
    QNetworkAccessManager network_;
    std::optional<Session> session_;
    bool refreshing_ = false;
    bool closed_ = false;
    qint64 bytesReceived_ = 0;
    std::optional<std::int64_t> serverClockAhead_;
    QList<QPointer<QNetworkReply>> inFlight_;
    // The thread that reads answers taken in parts; made at the first.
    struct PartsReading;
    std::unique_ptr<PartsReading> partsReading_;
};
