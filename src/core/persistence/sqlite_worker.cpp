#include "core/persistence/sqlite_worker.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "core/platform/app_error.h"

namespace {

// A database file whose pages are not SQLite's (cut short, zeroed, overwritten).
class DamagedDatabaseError : public AppError {
public:
    using AppError::AppError;
};

// What SQLite's result code means, as the user reads it (SQLite's own texts are English).
QString sqliteReason(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("veritabanı dosyası hasarlı");
        case SQLITE_FULL:
            return QStringLiteral("Disk dolu");
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return QStringLiteral("Yazma izni yok");
        case SQLITE_CANTOPEN:
            return QStringLiteral("veritabanı dosyası açılamadı");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("veritabanı başka bir işlem tarafından kullanılıyor");
        case SQLITE_NOMEM:
            return QStringLiteral("bellek yetersiz");
        case SQLITE_IOERR:
            return QStringLiteral("disk okuma/yazma hatası");
        case SQLITE_TOOBIG:
            return QStringLiteral("kayıt veritabanı için fazla büyük");
        default:
            return QStringLiteral("SQLite hata kodu %1").arg(code);
    }
}

[[noreturn]] void throwSqlite(const QString &what, int code) {
    const QString message = QStringLiteral("%1: %2").arg(what, sqliteReason(code));
    const int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) throw DamagedDatabaseError(message);
    throw AppError(message);
}

// Finalises a statement on every path.
struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

SqliteConnection::~SqliteConnection() { close(); }

void throwDamagedDatabase(const QString &message) { throw DamagedDatabaseError(message); }

bool isDamagedDatabase(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const DamagedDatabaseError &) {
        return true;
    } catch (...) {
    }
    return false;
}

void SqliteConnection::failRead() const { fail("read"); }

void SqliteConnection::fail(const char *what) const {
    if (!db_) throw AppError(QStringLiteral("Yerel veritabanı açık değil."));
    throwSqlite(QStringLiteral("Yerel veritabanı (%1)").arg(QString::fromLatin1(what)), sqlite3_extended_errcode(db_));
}

void SqliteConnection::open(const std::string &path, int version,
                            const std::function<void(SqliteConnection &)> &onCreate, int pageSize) {
    close();
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        throwSqlite(QStringLiteral("Yerel veritabanı açılamadı"), code);
    }
    db_ = db;
    try {
        sqlite3_busy_timeout(db_, 5000);
        if (userVersion() == 0) {
            // Only a database without pages takes a page size.
            if (pageSize > 0) execute("PRAGMA page_size = " + std::to_string(pageSize));
            execute("BEGIN IMMEDIATE");
            try {
                onCreate(*this);
                execute("PRAGMA user_version = " + std::to_string(version));
                execute("COMMIT");
            } catch (...) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    } catch (...) {
        close();
        throw;
    }
}

void SqliteConnection::close() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

std::int64_t SqliteConnection::userVersion() {
    const auto rows = query("PRAGMA user_version");
    if (rows.empty() || rows.front().empty()) return 0;
    const auto *v = std::get_if<std::int64_t>(&rows.front().front());
    return v ? *v : 0;
}

namespace {

// An open blob handle of one row's column, closed on every path.
struct Blob {
    sqlite3_blob *blob = nullptr;
    ~Blob() { sqlite3_blob_close(blob); }
    // False when the row is missing; a damaged or unreadable file is a failure, not a missing row.
    bool open(const SqliteConnection &connection, sqlite3 *db, const char *table, const char *column,
              std::int64_t rowid) {
        const int rc = sqlite3_blob_open(db, "main", table, column, rowid, 0, &blob);
        if (rc == SQLITE_OK) return true;
        if (rc == SQLITE_ERROR) return false;
        connection.failRead();
    }
    std::size_t size() const { return static_cast<std::size_t>(sqlite3_blob_bytes(blob)); }
};

}  // namespace

bool SqliteConnection::columnHolds(const char *table, const char *column, std::int64_t rowid, std::string_view bytes,
                                   std::size_t offset) {
    if (!db_) fail("read");
    Blob blob;
    if (!blob.open(*this, db_, table, column, rowid)) return false;
    if (blob.size() < offset || blob.size() - offset != bytes.size()) return false;
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece(std::min(kPiece, bytes.size()), '\0');
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(kPiece, bytes.size() - done);
        if (sqlite3_blob_read(blob.blob, piece.data(), static_cast<int>(n), static_cast<int>(offset + done)) !=
            SQLITE_OK)
            fail("read");
        if (std::memcmp(piece.data(), bytes.data() + done, n) != 0) return false;
        done += n;
    }
    return true;
}

std::optional<std::size_t> SqliteConnection::columnSize(const char *table, const char *column, std::int64_t rowid) {
    if (!db_) fail("read");
    Blob blob;
    if (!blob.open(*this, db_, table, column, rowid)) return std::nullopt;
    return blob.size();
}

void SqliteConnection::columnRead(const char *table, const char *column, std::int64_t rowid, std::size_t offset,
                                  char *out, std::size_t count) {
    if (!db_) fail("read");
    Blob blob;
    if (!blob.open(*this, db_, table, column, rowid) || blob.size() < offset || blob.size() - offset < count)
        fail("read");
    if (count > 0 && sqlite3_blob_read(blob.blob, out, static_cast<int>(count), static_cast<int>(offset)) != SQLITE_OK)
        fail("read");
}

namespace {

void bindAll(sqlite3_stmt *stmt, const std::vector<SqlValue> &args) {
    int index = 1;
    for (const SqlValue &arg : args) {
        std::visit(
            [&](const auto &value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>)
                    sqlite3_bind_null(stmt, index);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    sqlite3_bind_int64(stmt, index, value);
                else if constexpr (std::is_same_v<T, double>)
                    sqlite3_bind_double(stmt, index, value);
                else
                    sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            },
            arg);
        ++index;
    }
}

}  // namespace

void SqliteConnection::execute(std::string_view sql, const std::vector<SqlValue> &args) {
    if (!db_) fail("execute");
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
        fail("prepare");
    bindAll(s.stmt, args);
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail("step");
}

void SqliteConnection::executeWithText(std::string_view sql, const std::vector<std::string_view> &texts) {
    if (!db_) fail("execute");
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
        fail("prepare");
    int index = 1;
    for (std::string_view text : texts)
        sqlite3_bind_text64(s.stmt, index++, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) fail("step");
}

std::vector<SqlRow> SqliteConnection::query(std::string_view sql, const std::vector<SqlValue> &args) {
    if (!db_) fail("query");
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
        fail("prepare");
    bindAll(s.stmt, args);
    std::vector<SqlRow> rows;
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(s.stmt);
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s.stmt, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(s.stmt, c)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(s.stmt, c));
                    break;
                case SQLITE_NULL:
                    row.emplace_back(nullptr);
                    break;
                default: {
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s.stmt, c));
                    row.emplace_back(
                        std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, c))));
                }
            }
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail("step");
    return rows;
}

SqliteWorker::SqliteWorker() : context_(new QObject) {
    thread_.setObjectName(QStringLiteral("sqlite"));
    context_->moveToThread(&thread_);
    thread_.start();
}

SqliteWorker::~SqliteWorker() {
    // Requests already posted still run; the connection closes on the worker thread.
    post([](SqliteConnection &c) { c.close(); }).waitForFinished();
    thread_.quit();
    thread_.wait();
    delete context_;
}

QFuture<void> SqliteWorker::execute(const QString &sql, std::vector<SqlValue> args) {
    return post([sql = sql.toStdString(), args = std::move(args)](SqliteConnection &c) { c.execute(sql, args); });
}

QFuture<std::vector<SqlRow>> SqliteWorker::query(const QString &sql, std::vector<SqlValue> args) {
    return post([sql = sql.toStdString(), args = std::move(args)](SqliteConnection &c) { return c.query(sql, args); });
}

QFuture<void> SqliteWorker::close() {
    return post([](SqliteConnection &c) { c.close(); });
}
