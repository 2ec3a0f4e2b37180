#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

// Whether the failure is that of a database file whose pages are damaged (cut short, zeroed, not a
// database at all), as opposed to one that cannot be reached or written.
bool isDamagedDatabase(std::exception_ptr error);
// Throws the failure isDamagedDatabase tells: for a file found damaged before SQLite reads it.
[[noreturn]] void throwDamagedDatabase(const QString &message);

// One SQLite connection; used only on the worker thread. Its failures read in Turkish.
class SqliteConnection {
public:
    ~SqliteConnection();
    bool isOpen() const { return db_ != nullptr; }
    // Opens (creating when missing); a new database (user version 0) gets the page size (when not 0),
    // is created by onCreate inside a transaction and then gets the given user version.
    void open(const std::string &path, int version, const std::function<void(SqliteConnection &)> &onCreate,
              int pageSize = 0);
    void close();
    void execute(std::string_view sql, const std::vector<SqlValue> &args = {});
    // Binds the text without copying it.
    void executeWithText(std::string_view sql, const std::vector<std::string_view> &texts);
    std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue> &args = {});
    std::int64_t userVersion();
    // Whether the column of the row, from `offset` on, holds exactly these bytes; read in pieces (never
    // held whole); false when the row is missing.
    bool columnHolds(const char *table, const char *column, std::int64_t rowid, std::string_view bytes,
                     std::size_t offset = 0);
    // The column's length in bytes (its pages are not read); none when the row is missing.
    std::optional<std::size_t> columnSize(const char *table, const char *column, std::int64_t rowid);
    // Reads `count` bytes of the column from `offset` on into `out`; the row must hold them.
    void columnRead(const char *table, const char *column, std::int64_t rowid, std::size_t offset, char *out,
                    std::size_t count);

    [[noreturn]] void failRead() const;

private:
    [[noreturn]] void fail(const char *what) const;
    sqlite3 *db_ = nullptr;
};

// Runs SQLite requests one at a time on its own thread; every request answers through a future.
class SqliteWorker {
public:
    SqliteWorker();
    ~SqliteWorker();
    SqliteWorker(const SqliteWorker &) = delete;
    SqliteWorker &operator=(const SqliteWorker &) = delete;

    // Any job over the connection; requests run in the order they were posted.
    template <class F>
    auto post(F job) -> QFuture<std::invoke_result_t<F, SqliteConnection &>> {
        using R = std::invoke_result_t<F, SqliteConnection &>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(
            context_,
            [this, promise, job = std::move(job)]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        job(connection_);
                    } else {
                        promise->addResult(job(connection_));
                    }
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            },
            Qt::QueuedConnection);
        return future;
    }

    QFuture<void> execute(const QString &sql, std::vector<SqlValue> args = {});
    QFuture<std::vector<SqlRow>> query(const QString &sql, std::vector<SqlValue> args = {});
    QFuture<void> close();

private:
    QThread thread_;
    QObject *context_;
    SqliteConnection connection_;
};
