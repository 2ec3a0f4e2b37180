/*
 * Talks to a Supabase project's auth, table, storage and function endpoints as coroutines that
 * return the answer's body or throw. Each request but signOut's goes through send(), which first
 * refreshes a session about to run out, checks the address, then turns a lost connection into
 * CloudNetworkError and, unless the caller asked otherwise, a refusal into CloudHttpError. Paged
 * reads travel through a reader thread and come back as a future; the other requests run on the
 * client's own network manager. The session is shared state: sign-in, sign-up, restore and refresh
 * set it through takeSessionAnswer(), which stores it too. After close(), running and later
 * requests end with CloudRequestCancelled.
 */
#include "core/cloud/supabase_client.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <QDateTime>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "core/cloud/answer_fields.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/cloud/session_store.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"

namespace {

const QString kNoConnection =
    QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek.");

using json = nlohmann::json;

// Long enough for a whole business's records on a slow line; a stalled transfer still ends.
constexpr int kTransferTimeoutMs = 120000;
// Refresh this long before the access token runs out.
constexpr qint64 kRefreshMarginSeconds = 60;

// Parsing with exceptions off: a malformed body gives nlohmann's discarded value, for which
// is_object() is false, so callers test the shape instead of catching.
json parseOrNull(const QByteArray &body) {
    return json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// The error code and text of a refusal, whichever service gave it.
std::pair<QString, QString> refusalOf(const QByteArray &body, int status) {
    // The fields are tried in order and the first that is not empty wins. "error" comes last for
    // both, since it may hold a code beside an "error_description" or be the only text there is. A
    // body with none of these fields and status 502 gives an empty code and the message "HTTP
    // 502".
    const json answer = parseOrNull(body);
    QString code = textOf(answer, "error_code");
    if (code.isEmpty()) code = textOf(answer, "code");
    if (code.isEmpty()) code = textOf(answer, "error");
    QString message = textOf(answer, "msg");
    if (message.isEmpty()) message = textOf(answer, "message");
    if (message.isEmpty()) message = textOf(answer, "error_description");
    if (message.isEmpty()) message = textOf(answer, "error");
    if (message.isEmpty()) message = QStringLiteral("HTTP %1").arg(status);
    return {code, message};
}

const QString kUnsafeAddress = QStringLiteral("Bulut adresi geçersiz olduğu için istek gönderilmedi.");

// The path part of an address, without its query.
QString pathPart(const QString &path) {
    // "/auth/v1/token?grant_type=password" gives "/auth/v1/token". send() compares this with the
    // path of the parsed address, which holds no query either.
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    return query < 0 ? path : path.left(query);
}

// An answer as read off the network: its status, or the network layer's text when none came, and its body in the
// parts the network layer handed over.
struct ReadAnswer {
    // True only once finishAnswer() has seen a whole answer. While it is false, `error` says why
    // and the other fields must not be relied on.
    bool reached = false;
    int status = 0;
    QString error;
    QByteArrayList parts;
    // The sum of the sizes of the parts, kept up by takeAvailable() and compared with
    // Content-Length at the end.
    qint64 received = 0;
    QByteArray contentRange;
    QByteArray date;                    // the backend's time when it answered
    std::int64_t receivedAtMicros = 0;  // this device's, when the answer came
};

// The time of an answer's "Date" header ("Fri, 18 Dec 2026 12:50:33 GMT") in microseconds since the epoch.
std::optional<std::int64_t> answerTimeMicros(const QByteArray &date) {
    // The C locale reads the English day and month names whatever the device's language. "GMT" is
    // matched as plain text, so the result first counts as local time; setTimeZone() then keeps
    // the clock reading and only changes its zone: 12:50:33 stays 12:50:33, now in UTC.
    QDateTime time =
        QLocale::c().toDateTime(QString::fromLatin1(date.trimmed()), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!time.isValid()) return std::nullopt;
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch() * 1000;
}

// Takes what the reply holds as one more part: a read of all that is there copies nothing when it is one part the
// network layer handed over, and copies every part when several came at once.
void takeAvailable(QNetworkReply *reply, ReadAnswer &answer) {
    // Runs for each readyRead on the reader's thread and once more from finishAnswer() for what is
    // left. Nothing available adds no part.
    const qint64 available = reply->bytesAvailable();
    if (available <= 0) return;
    answer.parts.append(reply->read(available));
    answer.received += answer.parts.back().size();
}

// A reply the coroutine awaiting it owns, deleted later: that coroutine may resume inside the reply's own abort(),
// which goes on using the reply after it told that it finished.
struct ReplyHold {
    // Turns null if the reply is destroyed first, for example together with its network manager,
    // so the destructor never touches a reply that is gone.
    QPointer<QNetworkReply> reply;
    ~ReplyHold() {
        if (reply) reply->deleteLater();
    }
};

// The status and the rest of a finished reply. A transfer the network layer ended (aborted, timed out, cut off) did
// not reach the backend's whole answer even when its status came: its body may be cut short.
void finishAnswer(QNetworkReply *reply, ReadAnswer &answer) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt groups its error numbers: those below ContentAccessDenied (201) are connection and proxy
    // failures, those from it on tell of an answer the server gave. So a 404
    // (ContentNotFoundError, 203) is reached and its body read, while an aborted or timed out
    // transfer (OperationCanceledError, 5) is not.
    const bool transferEnded = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    if (!status.isValid() || transferEnded) {
        answer.error = reply->errorString();
        return;
    }
    answer.reached = true;
    answer.status = status.toInt();
    answer.contentRange = reply->rawHeader("Content-Range");
    answer.date = reply->rawHeader("Date");
    answer.receivedAtMicros = platform::nowMicros();
    // Must come before the length check, which counts these bytes too. On the client's own manager
    // this one read takes the whole body.
    takeAvailable(reply, answer);
    // Nor does the network layer always tell of a connection dropped before the body's end: a body other than the
    // length its headers gave (kept only for a body not decompressed on the way) was cut short as well.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With a Content-Length of 5000 and 3200 bytes received, the answer counts as not reached and
    // send() throws CloudNetworkError. An answer without a length, such as a chunked one, skips
    // this check.
    if (length.isValid() && length.toLongLong() != answer.received) {
        answer.reached = false;
        answer.error = QStringLiteral("yanıt eksik geldi");
        answer.parts.clear();
    }
}

// Reads the answers taken in parts on a thread of its own. The network layer hands a busy receiver the parts that
// arrived meanwhile all at once, and reading them copies them into one block: for a whole business's rows that
// copy alone held the window for seconds. Here it holds only this thread.
class PartsReader : public QObject {
public:
    using Promise = QPromise<std::shared_ptr<ReadAnswer>>;

    // Runs on the reader's thread only, queued there by PartsReading::read(). The promise is
    // answered exactly when the reply finishes, whether it succeeded, failed or was aborted.
    void read(const QNetworkRequest &request, const QByteArray &method, const QByteArray &body,
              const std::shared_ptr<Promise> &promise) {
        // Made here and not in a constructor: a network manager works on the thread it was made
        // on, and the reader itself is made before it is moved to its thread.
        if (!network_) {
            network_ = new QNetworkAccessManager(this);
            network_->setAutoDeleteReplies(false);
        }
        QNetworkReply *reply = network_->sendCustomRequest(request, method, body);
        replies_.append(reply);
        auto answer = std::make_shared<ReadAnswer>();
        // Both handlers share one ReadAnswer, which gathers the parts until the reply has
        // finished.
        connect(reply, &QIODevice::readyRead, this, [reply, answer] { takeAvailable(reply, *answer); });
        connect(reply, &QNetworkReply::finished, this, [this, reply, answer, promise] {
            replies_.removeAll(reply);
            finishAnswer(reply, *answer);
            // Once the result is handed over, the awaiting coroutine moves the parts out on
            // another thread, so no later readyRead may still write to the same answer.
            reply->disconnect(this);
            reply->deleteLater();
            promise->addResult(answer);
            promise->finish();
        });
    }
    // Each reply ends as unreachable (its promise answered at once).
    void abortAll() {
        // A copy, because abort() emits finished at once and that handler removes the reply from
        // replies_ while this loop runs.
        const auto replies = replies_;
        for (const QPointer<QNetworkReply> &reply : replies)
            if (reply) reply->abort();
    }

private:
    QNetworkAccessManager *network_ = nullptr;
    QList<QPointer<QNetworkReply>> replies_;
};

}  // namespace

// The reader and the thread it lives on. The first paged read makes it, and it stays until the
// client is destroyed.
struct SupabaseClient::PartsReading {
    QThread thread;
    // Without a parent, since Qt does not move an object that has one to another thread.
    PartsReader *reader = new PartsReader;

    PartsReading() {
        thread.setObjectName(QStringLiteral("cloud answer reader"));
        reader->moveToThread(&thread);
        thread.start();
    }
    ~PartsReading() {
        // The reader, its network manager and its replies must be destroyed on their own thread
        // while its event loop still runs, so this waits for that before quit(). Reads queued
        // earlier run first and are then aborted, which answers their promises. It must not be
        // called from the reader's thread: the blocking call would wait for itself.
        QMetaObject::invokeMethod(
            reader,
            [reader = reader] {
                reader->abortAll();
                delete reader;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QFuture<std::shared_ptr<ReadAnswer>> read(QNetworkRequest request, QByteArray method, QByteArray body) {
        auto promise = std::make_shared<PartsReader::Promise>();
        QFuture<std::shared_ptr<ReadAnswer>> future = promise->future();
        // Started before the job is queued, so the future already counts as running when the
        // caller awaits it.
        promise->start();
        QMetaObject::invokeMethod(
            reader, [reader = reader, request = std::move(request), method = std::move(method), body = std::move(body),
                     promise] { reader->read(request, method, body, promise); });
        return future;
    }
};

// The base class is initialised before the members, so it copies the message before message_ moves
// it away.
CloudHttpError::CloudHttpError(int status, QString code, QString message, QByteArray body, bool fromAuth)
    : std::runtime_error(message.toStdString()),
      status_(status),
      code_(std::move(code)),
      message_(std::move(message)),
      body_(std::move(body)),
      fromAuth_(fromAuth) {}

// what() keeps the technical detail; friendlyCloudError() shows the fixed no-connection text in
// its place.
CloudNetworkError::CloudNetworkError(const QString &detail)
    : std::runtime_error(("Network error: " + detail).toStdString()) {}

// Being a CloudNetworkError, it is caught by handlers of that type as well. Code that must tell a
// closing program from a lost connection catches this type first or asks endedByClose().
CloudRequestCancelled::CloudRequestCancelled()
    : CloudNetworkError(QStringLiteral("istek programın kapanmasıyla sonlandırıldı")) {}

bool endedByClose(std::exception_ptr error) {
    // An exception_ptr shows its type only by being rethrown, and rethrowing a null one is
    // undefined, hence the test first.
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CloudRequestCancelled &) {
        return true;
    } catch (...) {
    }
    return false;
}

// what() carries the "Bad state: " prefix, message() the bare text that may be shown to the user.
CloudStateError::CloudStateError(const QString &message)
    : std::runtime_error(("Bad state: " + message).toStdString()), message_(message) {}

SupabaseClient::SupabaseClient(const CloudConfig &config, std::unique_ptr<SessionStore> sessionStore,
                               QString sessionKey, QObject *parent)
    : QObject(parent), config_(config), sessionStore_(std::move(sessionStore)), sessionKey_(std::move(sessionKey)) {
    // ReplyHold deletes the replies. The awaiting coroutine still reads status, headers and body
    // after the reply has finished.
    network_.setAutoDeleteReplies(false);
}

// Defaulted here, where PartsReading is a complete type, as the unique_ptr that owns it needs.
SupabaseClient::~SupabaseClient() = default;

void SupabaseClient::close() {
    // Set before the aborts: a coroutine may resume inside abort() and looks at closed_ to choose
    // CloudRequestCancelled over CloudNetworkError.
    closed_ = true;
    // A copy, since each resumed coroutine takes its reply out of inFlight_ while the loop runs.
    const auto replies = inFlight_;
    for (const QPointer<QNetworkReply> &reply : replies)
        if (reply) reply->abort();
    // Only queued on the reader's thread; close() does not wait for those aborts.
    if (partsReading_)
        QMetaObject::invokeMethod(partsReading_->reader, [reader = partsReading_->reader] { reader->abortAll(); });
}

// An address given without its scheme is not parsed as having a host, so the result is empty.
QString SupabaseClient::hostOf(const QString &projectUrl) { return QUrl(projectUrl.trimmed()).host(); }

std::optional<QString> SupabaseClient::encodedPathSegment(const QString &segment) {
    // What would change the shape of the path is refused rather than encoded: an empty or dot
    // segment, a separator, a control character. The rest is percent-encoded, so "Fiş 1.pdf"
    // becomes "Fi%C5%9F%201.pdf" and a literal "%2F" becomes "%252F", which does not decode to a
    // slash in one step.
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return std::nullopt;
    for (const QChar c : segment)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString SupabaseClient::pathOf(const QStringList &segments) {
    QString path;
    for (const QString &segment : segments) {
        // {"rest", "v1", "items"} gives "/rest/v1/items". One refused segment throws before any
        // request is made.
        const std::optional<QString> encoded = encodedPathSegment(segment);
        if (!encoded) throw CloudStateError(kUnsafeAddress);
        path += QLatin1Char('/') + *encoded;
    }
    return path;
}

QString SupabaseClient::objectPath(const QString &bucket, const QString &key) {
    // The slashes of a key are kept as separators and each piece is checked by itself: "a/b.pdf"
    // in bucket "files" gives "/storage/v1/object/files/a/b.pdf". A leading, trailing or double
    // slash makes an empty piece, so such a key throws.
    return pathOf(QStringList{QStringLiteral("storage"), QStringLiteral("v1"), QStringLiteral("object"), bucket} +
                  key.split(QLatin1Char('/')));
}

// The arguments come by value because the coroutine may outlive the caller's own; the out pointers
// must stay valid until the task ends. With `partsOut` a 2xx body goes there in parts and the
// returned body is empty. With `throwOnHttpError` false a refusal's body is returned and the
// caller judges by `statusOut`; a lost connection still throws.
QCoro::Task<QByteArray> SupabaseClient::send(QByteArray method, QString path, QByteArray body,
                                             QList<QPair<QByteArray, QByteArray>> headers, Auth auth, int *statusOut,
                                             bool throwOnHttpError, QByteArrayList *partsOut,
                                             QByteArray *contentRangeOut) {
    if (closed_) throw CloudRequestCancelled();
    // A failed refresh throws from here and the request itself is not sent. refresh() calls send()
    // with Auth::none and so does not come back to this line.
    if (auth != Auth::none) co_await ensureFreshToken();
    // Auth::sessionIfAny goes on without a session, using the publishable key; Auth::session is
    // refused here without asking the backend, even when `throwOnHttpError` is false.
    if (auth == Auth::session && !session_)
        throw CloudHttpError(401, QStringLiteral("no_authorization"), QStringLiteral("Auth session missing!"), {},
                             true);
    // Each path begins with its own slash, so one left on the base would double it and fail the
    // comparison below.
    QString base = config_.projectUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // The address goes out only as it was named: nothing in it may be read as another path (a dot segment,
    // an encoded separator) by the network layer.
    const QUrl url(base + path);
    // The path expected is the base's own plus the one asked for: a base ending in "/api" and
    // "/rest/v1/items" give "/api/rest/v1/items". It is compared twice, as parsed and after
    // normalising, because a ".." or a doubled slash shows only in the second.
    const QString named = QUrl(base).path(QUrl::FullyEncoded) + pathPart(path);
    if (!url.isValid() || url.path(QUrl::FullyEncoded) != named ||
        url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) != named)
        throw CloudStateError(kUnsafeAddress);
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setRawHeader("apikey", config_.publishableKey.trimmed().toUtf8());
    // Read after the refresh, so a new token is used at once. Auth::none sends the publishable key
    // even while a session exists, as sign-in and refresh need.
    const QString bearer = session_ && auth != Auth::none ? session_->accessToken : config_.publishableKey.trimmed();
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setRawHeader("X-Client-Info", "vorla-desktop");
    if (!body.isNull() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Set last, so that a caller's header replaces a default from above: uploadObject's own
    // Content-Type takes the place of application/json.
    for (const auto &[name, value] : headers) request.setRawHeader(name, value);

    // The refresh above may have waited.
    if (closed_) throw CloudRequestCancelled();
    std::shared_ptr<ReadAnswer> read;
    if (partsOut) {
        // Taken as it arrives on the reader's thread, each part as the network layer handed it over.
        if (!partsReading_) partsReading_ = std::make_unique<PartsReading>();
        // This request is not in inFlight_; close() ends it through the reader's abortAll().
        QFuture<std::shared_ptr<ReadAnswer>> reading = partsReading_->read(request, method, body);
        read = co_await reading;
    } else {
        QNetworkReply *raw = network_.sendCustomRequest(request, method, body);
        // Holds the reply to the end of this block, past finishAnswer(), which still reads from
        // it.
        const ReplyHold hold{raw};
        inFlight_.append(raw);
        co_await raw;
        inFlight_.removeAll(raw);
        read = std::make_shared<ReadAnswer>();
        finishAnswer(raw, *read);
    }
    if (!read->reached) {
        // An abort by close() looks like any other broken transfer; only closed_ tells them apart.
        if (closed_) throw CloudRequestCancelled();
        throw CloudNetworkError(read->error);
    }
    const int status = read->status;
    QByteArrayList parts = std::move(read->parts);
    const qint64 received = read->received;
    QByteArray contentRange = std::move(read->contentRange);
    // Positive when the backend's clock is ahead: 12:50:33 there against 12:50:30 here gives
    // 3,000,000 microseconds. The header counts whole seconds, so the value is no finer than that.
    // Refusals update it too; an answer without a readable date keeps the former value.
    if (const std::optional<std::int64_t> serverTime = answerTimeMicros(read->date))
        serverClockAhead_ = *serverTime - read->receivedAtMicros;
    read.reset();
    QByteArray answer;
    // The parts are joined only for a caller that wants one block, or for a refusal, whose text
    // refusalOf() needs whole. A single part is handed on without a copy.
    if (!partsOut || status < 200 || status > 299) {
        answer = parts.isEmpty() ? QByteArray() : parts.size() == 1 ? parts.front() : parts.join();
        parts.clear();
    }
    bytesReceived_ += received;
    if (statusOut) *statusOut = status;
    if (throwOnHttpError && (status < 200 || status > 299)) {
        auto [code, message] = refusalOf(answer, status);
        throw CloudHttpError(status, code, message, answer, path.startsWith(QLatin1String("/auth/v1/")));
    }
    if (partsOut) *partsOut = std::move(parts);
    if (contentRangeOut) *contentRangeOut = std::move(contentRange);
    co_return answer;
}

QCoro::Task<> SupabaseClient::ensureFreshToken() {
    if (!session_) co_return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // With expiresAt 1000 the token is still used at 939 (1000 > 999) and refreshed from 940 on
    // (1000 > 1000 is false).
    if (session_->expiresAt > now + kRefreshMarginSeconds) co_return;
    co_await refresh();
}

QCoro::Task<> SupabaseClient::refresh() {
    if (!session_) co_return;
    // Those who wait here return normally however the other refresh ended, so they must look at
    // session_ again: a refused refresh token has emptied it by then.
    if (refreshing_) {
        // Another request is refreshing; the rotated token arrives with it.
        while (refreshing_) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return;
    }
    // No co_await lies between the test above and this line, so two coroutines cannot both start a
    // refresh. Each way out below clears the flag; left set, it would keep the waiting ones
    // looping for good.
    refreshing_ = true;
    const QByteArray body =
        QByteArray::fromStdString(json{{"refresh_token", session_->refreshToken.toStdString()}}.dump());
    try {
        // Auth::none is essential: any other value would have send() call ensureFreshToken(),
        // which would wait here for its own refresh to end.
        const QByteArray answer =
            co_await send("POST", QString::fromUtf8("/auth/v1/token?grant_type=refresh_token"), body, {}, Auth::none);
        // An unreadable answer throws a CloudHttpError with status 500, which the handler below
        // does not count as a refused token, so the session stays.
        takeSessionAnswer(answer);
    } catch (const CloudHttpError &error) {
        refreshing_ = false;
        // The backend refused the refresh token: the session is over.
        if (error.status() >= 400 && error.status() < 500) {
            session_.reset();
            persistSession();
        }
        throw;
    } catch (...) {
        refreshing_ = false;
        throw;
    }
    refreshing_ = false;
}

// Reads the backend's answer and the text persistSession() stored, which use the same field names.
// The new session is built whole before it replaces the old one, so a throw for an unreadable
// answer leaves session_ as it was.
void SupabaseClient::takeSessionAnswer(const QByteArray &body) {
    const json answer = parseOrNull(body);
    if (!answer.is_object() || textOf(answer, "access_token").isEmpty())
        throw CloudHttpError(500, QStringLiteral("bad_session"), QStringLiteral("Oturum yanıtı okunamadı."), body,
                             true);
    Session next;
    next.accessToken = textOf(answer, "access_token");
    next.refreshToken = textOf(answer, "refresh_token");
    // The absolute time is preferred, as a number or as text; "expires_in" counts from this
    // device's clock, so 3600 taken at 1,700,000,000 gives 1,700,003,600. Text that is no number
    // gives 0, and the next ensureFreshToken() refreshes.
    const auto expiresAt = answer.find("expires_at");
    if (expiresAt != answer.end() && expiresAt->is_number())
        next.expiresAt = expiresAt->get<qint64>();
    else if (expiresAt != answer.end() && expiresAt->is_string())
        next.expiresAt = QString::fromStdString(expiresAt->get<std::string>()).toLongLong();
    else if (const auto expiresIn = answer.find("expires_in"); expiresIn != answer.end() && expiresIn->is_number())
        next.expiresAt = QDateTime::currentSecsSinceEpoch() + expiresIn->get<qint64>();
    if (const auto user = answer.find("user"); user != answer.end() && user->is_object()) {
        next.userId = textOf(*user, "id");
        next.email = textOf(*user, "email");
        if (const auto meta = user->find("user_metadata"); meta != user->end() && meta->is_object())
            next.userMetadata = meta->dump();
    }
    session_ = std::move(next);
    // Stored at once: a refresh also replaces the refresh token, and after a restart the old one
    // may no longer be accepted.
    persistSession();
}

void SupabaseClient::persistSession() {
    // Without a store the session lives in memory only, until the program ends.
    if (!sessionStore_) return;
    if (!session_) {
        sessionStore_->remove(sessionKey_);
        return;
    }
    // The names must stay those takeSessionAnswer() reads, since restoreSession() passes this text
    // back to it.
    json stored = json::object();
    stored["access_token"] = session_->accessToken.toStdString();
    stored["refresh_token"] = session_->refreshToken.toStdString();
    stored["expires_at"] = session_->expiresAt;
    stored["user"] = json{{"id", session_->userId.toStdString()},
                          {"email", session_->email.toStdString()},
                          {"user_metadata", json::parse(session_->userMetadata, nullptr, false)}};
    sessionStore_->write(sessionKey_, stored.dump());
}

QCoro::Task<> SupabaseClient::restoreSession() {
    if (!sessionStore_) co_return;
    const std::optional<std::string> stored = sessionStore_->read(sessionKey_);
    if (!stored) co_return;
    try {
        takeSessionAnswer(QByteArray::fromStdString(*stored));
    } catch (...) {
        // Stored text that cannot be read as a session is removed, so the next start does not meet
        // it again.
        session_.reset();
        sessionStore_->remove(sessionKey_);
        co_return;
    }
    // A stale token is refreshed now; without network the session stays for a later try.
    try {
        // Neither kind of error reaches the caller. After a 4xx, refresh() has already dropped the
        // session and its stored copy, so the caller learns the outcome from whether a session is
        // left.
        co_await ensureFreshToken();
    } catch (const CloudHttpError &) {
    } catch (const CloudNetworkError &) {
    }
}

QCoro::Task<> SupabaseClient::signInWithPassword(QString email, QString password) {
    const QByteArray body =
        QByteArray::fromStdString(json{{"email", email.toStdString()}, {"password", password.toStdString()}}.dump());
    const QByteArray answer =
        co_await send("POST", QString::fromUtf8("/auth/v1/token?grant_type=password"), body, {}, Auth::none);
    // Reached only on a 2xx answer: a refused sign-in throws from send() and leaves the session
    // there was untouched.
    takeSessionAnswer(answer);
}

QCoro::Task<QByteArray> SupabaseClient::signUp(QString email, QString password, std::string metadataJson) {
    json request = json::object();
    request["email"] = email.toStdString();
    request["password"] = password.toStdString();
    // Metadata that does not parse, or is no JSON object, is replaced by an empty object instead
    // of failing the sign-up.
    request["data"] = json::parse(metadataJson, nullptr, false);
    if (!request["data"].is_object()) request["data"] = json::object();
    const QByteArray answer = co_await send("POST", QString::fromUtf8("/auth/v1/signup"),
                                            QByteArray::fromStdString(request.dump()), {}, Auth::none);
    const json parsed = parseOrNull(answer);
    // The backend may answer with the user alone, as when the mail address must be confirmed
    // first. No session is taken then, and the caller finds out from the returned answer.
    if (parsed.is_object() && parsed.contains("access_token")) takeSessionAnswer(answer);
    co_return answer;
}

QCoro::Task<> SupabaseClient::signOut() {
    if (!session_) co_return;
    // Copied first, because the local session and its stored copy are dropped before the backend
    // is asked. The device is thus signed out even offline; an exception from below only tells
    // that the backend did not confirm it. This is also why the request does not go through
    // send(), which takes its token from session_.
    const QString token = session_->accessToken;
    session_.reset();
    persistSession();
    QString base = config_.projectUrl.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QNetworkRequest request(QUrl(base + QStringLiteral("/auth/v1/logout?scope=local")));
    request.setTransferTimeout(15000);
    request.setRawHeader("apikey", config_.publishableKey.trimmed().toUtf8());
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Tested after the local sign-out, which therefore happens even once the client is closed.
    if (closed_) throw CloudRequestCancelled();
    QNetworkReply *reply = network_.post(request, QByteArray("{}"));
    const ReplyHold hold{reply};
    inFlight_.append(reply);
    co_await reply;
    inFlight_.removeAll(reply);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (closed_) throw CloudRequestCancelled();
        throw CloudNetworkError(reply->errorString());
    }
    // A token the backend no longer knows is signed out already.
    const int code = status.toInt();
    if ((code < 200 || code > 299) && code != 401 && code != 403 && code != 404) {
        const QByteArray answer = reply->readAll();
        auto [errorCode, message] = refusalOf(answer, code);
        throw CloudHttpError(code, errorCode, message, answer, true);
    }
}

QCoro::Task<> SupabaseClient::updatePassword(QString password) {
    const QByteArray body = QByteArray::fromStdString(json{{"password", password.toStdString()}}.dump());
    // Auth::session makes this fail at once without a session, instead of going out with the
    // publishable key.
    co_await send("PUT", QString::fromUtf8("/auth/v1/user"), body, {}, Auth::session);
}

QCoro::Task<> SupabaseClient::resetPasswordForEmail(QString email, QString redirectTo) {
    QString path = QStringLiteral("/auth/v1/recover");
    if (!redirectTo.trimmed().isEmpty()) {
        // The target travels in the query, which pathPart() leaves out of send()'s comparison of
        // paths.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("redirect_to"), redirectTo.trimmed());
        path += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    }
    const QByteArray body = QByteArray::fromStdString(json{{"email", email.toStdString()}}.dump());
    co_await send("POST", path, body, {}, Auth::none);
}

QString SupabaseClient::selectPath(const QString &table, const QString &columns, const Filters &filters) const {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"), columns);
    // Each condition is encoded before it is added, because QUrlQuery leaves a "+" as it is and a
    // server may read that as a space: the "+03:00" of a time goes out with "%2B". Items are
    // appended, so two conditions on one column are both sent.
    for (const auto &[column, condition] : filters)
        query.addQueryItem(column, QString::fromUtf8(QUrl::toPercentEncoding(condition, ".,")));
    return pathOf({QStringLiteral("rest"), QStringLiteral("v1"), table}) + QLatin1Char('?') +
           query.toString(QUrl::FullyEncoded);
}

QCoro::Task<SupabaseClient::RowsPage> SupabaseClient::selectPage(QString table, QString columns, Filters filters,
                                                                 bool countRows) {
    const QString path = selectPath(table, columns, filters);
    QList<QPair<QByteArray, QByteArray>> headers;
    // Asks PostgREST for the total after the slash of Content-Range ("0-6/2500"); without it the
    // total comes as "*" and a short page cannot be known to be the last.
    if (countRows) headers.append(qMakePair(QByteArray("Prefer"), QByteArray("count=exact")));
    // Lives in the coroutine's frame, so the pointers into it given to send() stay valid across
    // the wait.
    RowsPage page;
    co_await send("GET", path, QByteArray(), headers, Auth::sessionIfAny, nullptr, true, &page.parts,
                  &page.contentRange);
    co_return page;
}

// With `single` the answer is one JSON object, or the text "null" when no row matches; otherwise
// it is an array, empty when there is none.
QCoro::Task<QByteArray> SupabaseClient::select(QString table, QString columns, Filters filters, bool single) {
    const QString path = selectPath(table, columns, filters);
    QList<QPair<QByteArray, QByteArray>> headers;
    if (single) headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/vnd.pgrst.object+json")));
    int status = 0;
    // Asked not to throw, so that a 406 can be looked at first; the other refusals are therefore
    // turned into CloudHttpError below.
    QByteArray answer = co_await send("GET", path, QByteArray(), headers, Auth::sessionIfAny, &status, false);
    // No row for a single-object read is an answer of "nothing", not a failure.
    if (single && status == 406) {
        auto [code, message] = refusalOf(answer, status);
        if (code == QLatin1String("PGRST116") && message.contains(QLatin1String("0 rows")))
            co_return QByteArray("null");
        const json parsed = parseOrNull(answer);
        if (code == QLatin1String("PGRST116") && textOf(parsed, "details").contains(QLatin1String("0 rows")))
            co_return QByteArray("null");
        throw CloudHttpError(status, code, message, answer);
    }
    if (status < 200 || status > 299) {
        auto [code, message] = refusalOf(answer, status);
        throw CloudHttpError(status, code, message, answer);
    }
    co_return answer;
}

QCoro::Task<QByteArray> SupabaseClient::rpc(QString name, std::string paramsJson) {
    // Named before the wait: temporaries inside a co_await expression are not safe with GCC 12.
    const QString path = pathOf({QStringLiteral("rest"), QStringLiteral("v1"), QStringLiteral("rpc"), name});
    // The parameters go out as given, without being parsed here; a refusal throws.
    co_return co_await send("POST", path, QByteArray::fromStdString(paramsJson), {}, Auth::sessionIfAny);
}

// A refusal by the function does not throw: the caller must look at `status` before trusting
// `body`. A lost connection or a failed refresh still throws.
QCoro::Task<SupabaseClient::FunctionAnswer> SupabaseClient::invokeFunction(QString name, std::string bodyJson) {
    FunctionAnswer answer;
    const QString path = pathOf({QStringLiteral("functions"), QStringLiteral("v1"), name});
    answer.body =
        co_await send("POST", path, QByteArray::fromStdString(bodyJson), {}, Auth::sessionIfAny, &answer.status, false);
    co_return answer;
}

// `cacheControl` is a bare number of seconds: "3600" is sent as "max-age=3600". With `upsert`
// false the backend refuses a key that already holds an object.
QCoro::Task<> SupabaseClient::uploadObject(QString bucket, QString key, QByteArray bytes, QString contentType,
                                           bool upsert, QString cacheControl) {
    QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Type", contentType.toUtf8()},
        {"x-upsert", upsert ? "true" : "false"},
        {"cache-control", ("max-age=" + cacheControl).toUtf8()},
    };
    const QString path = objectPath(bucket, key);
    co_await send("POST", path, bytes, headers, Auth::sessionIfAny);
}

QCoro::Task<QByteArray> SupabaseClient::downloadObject(QString bucket, QString key) {
    const QString path = objectPath(bucket, key);
    co_return co_await send("GET", path, QByteArray(), {}, Auth::sessionIfAny);
}

QCoro::Task<> SupabaseClient::removeObjects(QString bucket, QStringList keys) {
    json prefixes = json::array();
    // The check throws at the first bad key, before the request, so nothing of the list is removed
    // then. The body carries the keys as they are, unencoded, because they are JSON text and not
    // part of the address.
    for (const QString &key : keys) {
        objectPath(bucket, key);  // a name that is no object's path is never sent
        prefixes.push_back(key.toStdString());
    }
    const QByteArray body = QByteArray::fromStdString(json{{"prefixes", prefixes}}.dump());
    const QString path = pathOf({QStringLiteral("storage"), QStringLiteral("v1"), QStringLiteral("object"), bucket});
    co_await send("DELETE", path, body, {}, Auth::sessionIfAny);
}

// `error` must not be null, as it is rethrown at once. A request ended by close() also gets the
// no-connection text, so callers who want silence then ask endedByClose() first.
QString friendlyCloudError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudNetworkError &) {
        return kNoConnection;
    } catch (const CloudStateError &e) {
        return e.message();
    } catch (const CloudHttpError &e) {
        // The database's own grant refusal is English; the project's refusals with the same code are Turkish.
        if (e.code() == QLatin1String("42501") && e.message().startsWith(QLatin1String("permission denied")))
            return QStringLiteral("Bu işlem için yetkiniz yok.");
        return e.message();
    } catch (...) {
    }
    const QString raw = describeException(error);
    // Looked for in the whole text: stripping "Exception: " would cut "SocketException: " apart.
    if (raw.contains(QStringLiteral("SocketException")) || raw.contains(QStringLiteral("Failed host lookup")) ||
        raw.contains(QStringLiteral("network"), Qt::CaseInsensitive))
        return kNoConnection;
    QString text = raw;
    // Removes the first occurrence of each prefix wherever it stands, in this order: "Bad state:
    // Exception: x" becomes "Bad state: x" and then "x".
    for (const QString &prefix : {QStringLiteral("Exception: "), QStringLiteral("Bad state: ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0) text.remove(at, prefix.size());
    }
    return text;
}
