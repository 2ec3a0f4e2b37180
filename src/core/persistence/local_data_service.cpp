#include "core/persistence/local_data_service.h"

#include <qcoro/qcorofuture.h>
#include <simdjson.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/persistence/product_config.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/local_date_time.h"

namespace {

// Notes kept beside the document, each a text under its name; made by the first save that has one, so a database
// that never held one (or one made by an earlier version) has no such table.
constexpr const char *kCreateNotes =
    "CREATE TABLE IF NOT EXISTS notes (name TEXT PRIMARY KEY, payload TEXT NOT NULL, updated_at TEXT NOT NULL)";
constexpr const char *kUnsentDeletionsNote = "unsentCloudDeletions";

const QString kNotInitialized = QStringLiteral("Yerel veritabanı başlatılmadı.");

}  // namespace

void syncDirectory([[maybe_unused]] const QString &directory) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

bool makeOwnerOnlyFolder(const QString &path) {
    if (!QDir().mkpath(path)) return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool makeOwnerOnlyFolders(const QString &top, const QString &path) {
    if (!makeOwnerOnlyFolder(path)) return false;
    const QString stop = QDir::cleanPath(QFileInfo(top).absoluteFilePath());
    QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (folder != stop && folder.startsWith(stop + QLatin1Char('/'))) {
        folder = QFileInfo(folder).absolutePath();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return true;
}

void makeOwnerOnlyFile(const QString &path) {
    if (QFileInfo::exists(path)) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool isBlankText(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    return true;
}

std::optional<std::string> readFileIfPresent(const QString &path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1 okunamadı: %2").arg(path, fileFailureReason(errno, -1, false)));
    // Read straight into the padded text: a large file is never held twice.
    std::string text;
    const qint64 size = file.size();
    if (size > 0) {
        text.reserve(static_cast<std::size_t>(size) + simdjson::SIMDJSON_PADDING);
        platform::adviseLargePages(text.data(), text.capacity());
        text.resize(static_cast<std::size_t>(size));
        const qint64 done = platform::readInPieces(file, text.data(), size);
        if (done < 0) throw AppError(QStringLiteral("%1 okunamadı: %2").arg(path, fileFailureReason(errno, -1, false)));
        text.resize(static_cast<std::size_t>(done));
    }
    // A file that grew meanwhile (or reports no size) is read to its end.
    errno = 0;
    const QByteArray rest = platform::readAllInPieces(file);
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("%1 okunamadı: %2").arg(path, fileFailureReason(errno, -1, false)));
    if (!rest.isEmpty()) {
        text.append(rest.constData(), static_cast<std::size_t>(rest.size()));
        text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    }
    return text;
}

std::string paddedText(const char *data, std::size_t size) {
    std::string text;
    text.reserve(size + simdjson::SIMDJSON_PADDING);
    text.assign(data, size);
    return text;
}

LocalDataService::LocalDataService()
    : worker_(std::make_unique<SqliteWorker>()), workerState_(std::make_shared<WorkerState>()) {}

LocalDataService::~LocalDataService() = default;

QString LocalDataService::databasePath() const { return QDir(rootDirectory_).filePath(ProductConfig::databaseName()); }

namespace {

std::shared_ptr<std::string> rowText(SqliteConnection &c);

}  // namespace

QFuture<void> LocalDataService::postOpening() {
    rootDirectory_ = QDir(platform::applicationSupportDirectory()).filePath(ProductConfig::localDataDirectory());
    backupDirectory_ = QDir(rootDirectory_).filePath(QStringLiteral("Backups"));
    mirrorFile_ = QDir(rootDirectory_).filePath(QStringLiteral("current_state.json"));
    // One job, so that no step waits for the caller's thread between two others.
    auto job = [root = rootDirectory_, backups = backupDirectory_, database = databasePath(), mirror = mirrorFile_,
                worker = workerState_](SqliteConnection &c) {
        if (!makeOwnerOnlyFolder(root) || !makeOwnerOnlyFolder(backups))
            throw AppError(QStringLiteral("Veri klasörü oluşturulamadı: %1").arg(root));
        // A backup cut short (the program killed while writing it) leaves its temporary file; no
        // other program writes there, so every one found now is a leftover.
        const QStringList leftovers =
            QDir(backups).entryList({QStringLiteral("*.qzbackup.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : leftovers) QFile::remove(QDir(backups).filePath(name));
        // Whatever the last document written, the rows of the file opened now are not known to hold it.
        worker->written.reset();
        // The state's rows are large texts in chains of overflow pages: the largest pages write them in about
        // half the time of the default ones.
        constexpr int kPageSize = 65536;
        auto createTable = [](SqliteConnection &connection) {
            connection.execute(
                "CREATE TABLE IF NOT EXISTS app_state (id INTEGER PRIMARY KEY, payload TEXT NOT NULL, "
                "updated_at TEXT NOT NULL)");
        };
        // SQLite takes a file of no bytes for a new database. Beside a state saved before (the mirror, a backup)
        // and with no journal to roll back, it is one cut short to nothing: damaged, as the others.
        const QFileInfo file(database);
        const bool savedBefore =
            QFileInfo::exists(mirror) || !QDir(backups).entryList({QStringLiteral("*.qzbackup")}, QDir::Files).empty();
        if (file.exists() && file.size() == 0 && savedBefore &&
            !QFileInfo::exists(database + QLatin1String("-journal")))
            throwDamagedDatabase(QStringLiteral("Yerel veritabanı açılamadı: veritabanı dosyası boş"));
        c.open(database.toStdString(), 1, createTable, kPageSize);
        // A save that zeroed a replaced row's pages (as this SQLite does by default) would journal and write
        // them, twice the row's bytes more. The old text is no secret the files do not hold anyway (mirror,
        // backups); FAST still clears what costs no extra writes.
        c.execute("PRAGMA secure_delete = FAST");
        // SQLite creates its files readable by all; its journals take the database's mode.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) makeOwnerOnlyFile(database + QLatin1String(suffix));
    };
    return worker_->post(std::move(job));
}

void LocalDataService::beginOpeningAndReadingRow() {
    if (opening_ || rowRead_) return;
    opening_ = postOpening();
    // Queued behind the opening: a database that did not open gives no row.
    auto read = [](SqliteConnection &c) -> std::shared_ptr<std::string> { return c.isOpen() ? rowText(c) : nullptr; };
    rowRead_ = worker_->post(std::move(read));
}

QCoro::Task<> LocalDataService::initialize() {
    QFuture<void> opening = opening_ ? *std::exchange(opening_, std::nullopt) : postOpening();
    co_await opening;
    open_ = true;
}

QCoro::Task<QString> LocalDataService::moveDamagedDatabaseAside() {
    open_ = false;
    rowRead_.reset();
    const QString database = databasePath();
    const QString aside =
        QDir(rootDirectory_)
            .filePath(
                QStringLiteral("hasarli_veritabani_%1.db").arg(LocalDataService::_dateTimeStamp(LocalDateTime::now())));
    auto job = [database, aside](SqliteConnection &c) {
        c.close();
        // The journal files belong to the damaged file: they go with it, under its new name.
        for (const char *suffix : {"-wal", "-shm", "-journal"}) {
            const QString from = database + QLatin1String(suffix);
            if (QFile::exists(from) && !QFile::rename(from, aside + QLatin1String(suffix)))
                throw AppError(QStringLiteral("Hasarlı veritabanı dosyası kenara alınamadı: %1").arg(from));
        }
        if (QFile::exists(database) && !QFile::rename(database, aside))
            throw AppError(QStringLiteral("Hasarlı veritabanı dosyası kenara alınamadı: %1").arg(database));
        syncDirectory(QFileInfo(database).absolutePath());
    };
    co_await worker_->post(std::move(job));
    co_return aside;
}

QString fileFailureReason(int errorNumber, qint64 bytesAvailable, bool writing) {
    switch (errorNumber) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return QStringLiteral("Disk dolu");
        case EACCES:
        case EPERM:
            return writing ? QStringLiteral("Yazma izni yok") : QStringLiteral("Okuma izni yok");
        case EROFS:
            return QStringLiteral("Disk salt okunur");
        case EIO:
            return QStringLiteral("Disk okuma/yazma hatası");
        case ENOENT:
            return QStringLiteral("Klasör bulunamadı");
        default:
            break;
    }
    // A short write sets no error number: a disk with no room left is the usual cause.
    if (writing && bytesAvailable == 0) return QStringLiteral("Disk dolu");
    if (errorNumber > 0) return QStringLiteral("dosya sistemi hatası (kod %1)").arg(errorNumber);
    return QStringLiteral("dosya sistemi hatası");
}

namespace {

// Why writing into the folder failed, read right after the failing call.
[[noreturn]] void throwWriteFailure(const QString &path, int errorNumber) {
    const qint64 available = QStorageInfo(QFileInfo(path).absolutePath()).bytesAvailable();
    throw AppError(QStringLiteral("%1 yazılamadı: %2").arg(path, fileFailureReason(errorNumber, available, true)));
}

// The stored state's rows and their lengths, in the order their texts join.
struct StoredRows {
    std::vector<std::pair<std::int64_t, std::size_t>> rows;
    std::size_t size = 0;

    explicit StoredRows(SqliteConnection &c) {
        for (const SqlRow &row : c.query("SELECT id FROM app_state ORDER BY id")) {
            const auto *id = row.empty() ? nullptr : std::get_if<std::int64_t>(&row.front());
            if (!id) continue;
            if (const auto bytes = c.columnSize("app_state", "payload", *id)) {
                rows.emplace_back(*id, *bytes);
                size += *bytes;
            }
        }
    }
    // Reads `count` bytes of the joined text from `offset` on.
    void read(SqliteConnection &c, std::size_t offset, char *out, std::size_t count) const {
        for (const auto &[id, bytes] : rows) {
            if (count == 0) return;
            if (offset >= bytes) {
                offset -= bytes;
                continue;
            }
            const std::size_t n = std::min(count, bytes - offset);
            c.columnRead("app_state", "payload", id, offset, out, n);
            out += n;
            count -= n;
            offset = 0;
        }
    }
    // Hands the joined text from `from` on to the sink, a few megabytes at a time.
    void copyTo(SqliteConnection &c, const std::function<void(std::string_view)> &sink, std::size_t from = 0) const {
        constexpr std::size_t kPiece = std::size_t{4} << 20;
        std::string piece(std::min(kPiece, size - std::min(from, size)), '\0');
        for (std::size_t at = from; at < size;) {
            const std::size_t n = std::min(kPiece, size - at);
            read(c, at, piece.data(), n);
            sink(std::string_view(piece.data(), n));
            at += n;
        }
    }
    std::string start(SqliteConnection &c, std::size_t count) const {
        std::string text(std::min(count, size), '\0');
        read(c, 0, text.data(), text.size());
        return text;
    }
    // Whether the joined text, from `offset` on, holds exactly these bytes; read in pieces.
    bool holds(SqliteConnection &c, std::string_view bytes, std::size_t offset) const {
        if (size < offset || size - offset != bytes.size()) return false;
        constexpr std::size_t kPiece = 1 << 20;
        std::string piece(std::min(kPiece, bytes.size()), '\0');
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t n = std::min(kPiece, bytes.size() - done);
            read(c, offset + done, piece.data(), n);
            if (std::memcmp(piece.data(), bytes.data() + done, n) != 0) return false;
            done += n;
        }
        return true;
    }
};

// Whether the mirror file holds exactly the rows' joined text; both read in pieces.
bool mirrorHoldsRows(SqliteConnection &c, const StoredRows &stored, const QString &mirror) {
    QFile file(mirror);
    if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(stored.size)) return false;
    std::string inFile;
    bool same = true;
    stored.copyTo(c, [&](std::string_view piece) {
        if (!same) return;
        inFile.resize(piece.size());
        same = platform::readInPieces(file, inFile.data(), static_cast<qint64>(piece.size())) ==
                   static_cast<qint64>(piece.size()) &&
               std::memcmp(inFile.data(), piece.data(), piece.size()) == 0;
    });
    return same;
}

// Hands the texts of the stored rows with keys from `from` up to `to` to the sink, in key order, a few
// megabytes at a time.
void copyStoredRows(SqliteConnection &c, std::int64_t from, std::int64_t to,
                    const std::function<void(std::string_view)> &sink) {
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    std::string piece;
    for (const SqlRow &row :
         c.query("SELECT id FROM app_state WHERE id >= ?1 AND id < ?2 ORDER BY id", {SqlValue(from), SqlValue(to)})) {
        const auto *id = row.empty() ? nullptr : std::get_if<std::int64_t>(&row.front());
        const std::optional<std::size_t> bytes = id ? c.columnSize("app_state", "payload", *id) : std::nullopt;
        if (!bytes) continue;
        for (std::size_t at = 0; at < *bytes;) {
            const std::size_t n = std::min(kPiece, *bytes - at);
            piece.resize(n);
            c.columnRead("app_state", "payload", *id, at, piece.data(), n);
            sink(std::string_view(piece.data(), n));
            at += n;
        }
    }
}

std::shared_ptr<std::string> rowText(SqliteConnection &c) {
    const StoredRows stored(c);
    if (stored.rows.empty()) return nullptr;
    // Straight from the rows' pages into the padded text: a large state is copied once.
    auto text = std::make_shared<std::string>();
    text->reserve(stored.size + simdjson::SIMDJSON_PADDING);
    platform::adviseLargePages(text->data(), text->capacity());
    text->resize(stored.size);
    stored.read(c, 0, text->data(), text->size());
    return isBlankText(*text) ? nullptr : text;
}

std::optional<std::string> mirrorText(const QString &mirror, const std::string *row) {
    if (mirror.isEmpty()) return std::nullopt;
    std::optional<std::string> text;
    try {
        text = readFileIfPresent(mirror);
    } catch (...) {
        // With a row to load, an unreadable mirror is only no candidate; without one the
        // caller must not start from sample data over it, so the failure goes up.
        if (!row) throw;
        qDebug().noquote() << QStringLiteral("Yerel yansı dosyası okunamadı, aday sayılmadı: ") +
                                  describeException(std::current_exception());
        return std::nullopt;
    }
    if (!text || isBlankText(*text)) return std::nullopt;
    // A mirror that is not UTF-8 text cannot be a state document.
    if (!simdjson::validate_utf8(text->data(), text->size())) {
        qDebug().noquote() << "Yerel yansı dosyası UTF-8 değil, aday sayılmadı:" << mirror;
        return std::nullopt;
    }
    if (row && *row == *text) return std::nullopt;
    return text;
}

}  // namespace

QCoro::Task<std::vector<std::string>> LocalDataService::loadStateCandidates() {
    const QString mirror = mirrorFile_;
    const bool databaseOpen = open_;
    auto job = [mirror, databaseOpen](SqliteConnection &c) {
        std::vector<std::string> candidates;
        std::shared_ptr<std::string> row;
        if (databaseOpen && c.isOpen()) row = rowText(c);
        std::optional<std::string> fromMirror = mirrorText(mirror, row.get());
        if (row) candidates.push_back(std::move(*row));
        if (fromMirror) candidates.push_back(std::move(*fromMirror));
        return candidates;
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<std::shared_ptr<std::string>> LocalDataService::loadRowCandidate() {
    const bool databaseOpen = open_;
    if (rowRead_) {
        QFuture<std::shared_ptr<std::string>> read = *std::exchange(rowRead_, std::nullopt);
        // Read at once, before anything could change the rows; it stands only for an open database.
        if (databaseOpen) co_return co_await read;
    }
    auto job = [databaseOpen](SqliteConnection &c) -> std::shared_ptr<std::string> {
        if (!databaseOpen || !c.isOpen()) return nullptr;
        return rowText(c);
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<std::shared_ptr<std::string>> LocalDataService::loadMirrorCandidate(
    std::shared_ptr<const std::string> row) {
    const QString mirror = mirrorFile_;
    auto job = [mirror, row](SqliteConnection &) -> std::shared_ptr<std::string> {
        std::optional<std::string> text = mirrorText(mirror, row.get());
        return text ? std::make_shared<std::string>(std::move(*text)) : nullptr;
    };
    co_return co_await worker_->post(std::move(job));
}

namespace {

// Where the digits of the document's running "sequence" number stand within its first bytes.
std::optional<std::pair<std::size_t, std::size_t>> sequenceDigits(std::string_view start) {
    constexpr std::string_view key = "\"sequence\":";
    const std::size_t at = start.substr(0, 64).find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t end = at + key.size();
    while (end < start.size() && start[end] >= '0' && start[end] <= '9') ++end;
    if (end == start.size()) return std::nullopt;  // the number may go on past what was read
    return std::make_pair(at + key.size(), end);
}

// Whether a stored copy (the row or the mirror) holds the text, apart from the running "sequence"
// number: the reader draws one number for every record it reads, so each start advances it though
// nothing else changed. A stored number behind the one in memory is harmless: the numbers drawn
// by the reader made no id.
template <class Start, class HoldsFrom>
bool holdsDocument(std::string_view text, Start start, HoldsFrom holdsFrom) {
    const std::optional<std::string> stored = start(96);
    if (!stored) return false;
    const auto inStored = sequenceDigits(*stored);
    const auto inText = sequenceDigits(text.substr(0, 96));
    if (!inStored || !inText || inStored->first != inText->first ||
        std::string_view(*stored).substr(0, inStored->first) != text.substr(0, inText->first))
        return holdsFrom(0, text);
    return holdsFrom(inStored->second, text.substr(inText->second));
}

bool rowHoldsDocument(SqliteConnection &c, std::string_view text) {
    const StoredRows stored(c);
    if (stored.rows.empty()) return false;
    return holdsDocument(
        text, [&](std::size_t count) -> std::optional<std::string> { return stored.start(c, count); },
        [&](std::size_t offset, std::string_view rest) { return stored.holds(c, rest, offset); });
}

bool mirrorHoldsDocument(const QString &mirror, std::string_view text) {
    return holdsDocument(
        text,
        [&mirror](std::size_t count) -> std::optional<std::string> {
            QFile file(mirror);
            if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
            return file.read(static_cast<qint64>(count)).toStdString();
        },
        [&mirror](std::size_t offset, std::string_view rest) {
            return LocalDataService::fileHolds(mirror, rest, offset);
        });
}

}  // namespace

std::shared_ptr<std::string> LocalDataService::storedStateText(SqliteConnection &c) { return rowText(c); }

LocalDataService::ByteSource LocalDataService::storedStateSource(SqliteConnection &c, std::string documentStart) {
    auto stored = std::make_shared<const StoredRows>(c);
    if (stored->rows.empty()) throw AppError(QStringLiteral("Kayıtlı durum bulunamadı."));
    const std::string rowStart = stored->start(c, 96);
    const auto inRow = sequenceDigits(rowStart);
    const auto inDocument = sequenceDigits(documentStart);
    std::size_t from = 0;
    if (inRow && inDocument && inRow->first == inDocument->first &&
        std::string_view(rowStart).substr(0, inRow->first) ==
            std::string_view(documentStart).substr(0, inDocument->first)) {
        documentStart.resize(inDocument->second);
        from = inRow->second;
    } else {
        documentStart.clear();
    }
    return [&c, stored, start = std::move(documentStart), from](const ByteSink &sink) {
        if (!start.empty()) sink(start);
        stored->copyTo(c, sink, from);
    };
}

bool LocalDataService::fileHolds(const QString &path, std::string_view bytes, std::size_t offset) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(offset + bytes.size())) return false;
    if (offset > 0 && !file.seek(static_cast<qint64>(offset))) return false;
    constexpr std::size_t kPiece = 1 << 20;
    std::string piece(std::min(kPiece, bytes.size()), '\0');
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(kPiece, bytes.size() - done);
        if (file.read(piece.data(), static_cast<qint64>(n)) != static_cast<qint64>(n)) return false;
        if (std::memcmp(piece.data(), bytes.data() + done, n) != 0) return false;
        done += n;
    }
    return true;
}

namespace {

// Rolls the transaction back when the work in it fails.
template <class F>
void inTransaction(SqliteConnection &c, F &&work) {
    c.execute("BEGIN IMMEDIATE");
    try {
        work();
        c.execute("COMMIT");
    } catch (...) {
        try {
            c.execute("ROLLBACK");
        } catch (...) {
            // The transaction may already be gone; the original error is the one to report.
        }
        throw;
    }
}

std::string insertRowSql(std::int64_t key) {
    return "INSERT OR REPLACE INTO app_state (id, payload, updated_at) VALUES (" + std::to_string(key) + ", ?1, ?2)";
}

// The text in one row in one transaction, then the mirror; on the worker.
void writeState(SqliteConnection &c, const std::string &text, const QString &mirror,
                const LocalDataService::FaultHook &hook, StateWrite write) {
    if (!c.isOpen()) throw AppError(kNotInitialized);
    if (write == StateWrite::unlessStored && rowHoldsDocument(c, text) && mirrorHoldsDocument(mirror, text)) {
        QFile::remove(mirror + QStringLiteral(".tmp"));  // left by a save cut short
        return;
    }
    const std::string updatedAt = LocalDateTime::now().toIsoString();
    inTransaction(c, [&] {
        // The rows go first: the pages they free take the text (a replaced row's pages would not).
        c.execute("DELETE FROM app_state");
        c.executeWithText(insertRowSql(1), {text, updatedAt});
        if (hook) hook(LocalDataService::SaveStage::beforeCommit);
    });
    if (hook) hook(LocalDataService::SaveStage::afterCommit);
    LocalDataService::atomicWrite(mirror, text, hook);
}

// The rows that changed since the last document written in one transaction, then the whole mirror; on the
// worker. A stored row that already holds its text stays (without a last document, after a start or a failed
// save, every row is compared).
void writeRows(SqliteConnection &c, const std::shared_ptr<const StateRows> &rows,
               std::shared_ptr<const StateRows> &written, const QString &mirror,
               const LocalDataService::FaultHook &hook) {
    if (!c.isOpen()) throw AppError(kNotInitialized);
    const std::shared_ptr<const StateRows> earlier = std::move(written);  // unknown until this one commits
    const std::string updatedAt = LocalDateTime::now().toIsoString();
    std::string text;
    std::vector<std::int64_t> keys(rows->rowCount());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = rows->rowKey(i);
    // A row kept as stored stands for the stored rows up to the next row's key.
    const auto rangeEnd = [&keys](std::size_t i) {
        return i + 1 < keys.size() ? keys[i + 1] : std::numeric_limits<std::int64_t>::max();
    };
    inTransaction(c, [&] {
        std::vector<std::int64_t> stored;
        for (const SqlRow &row : c.query("SELECT id FROM app_state ORDER BY id"))
            if (const auto *id = row.empty() ? nullptr : std::get_if<std::int64_t>(&row.front())) stored.push_back(*id);
        const auto keptAsStored = [&](std::int64_t key) {
            const auto after = std::upper_bound(keys.begin(), keys.end(), key);
            return after != keys.begin() && rows->keepsStoredRows(std::size_t(after - keys.begin() - 1));
        };
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!rows->keepsStoredRows(i)) continue;
            const auto found = std::lower_bound(stored.begin(), stored.end(), keys[i]);
            if (found == stored.end() || *found >= rangeEnd(i))
                throw AppError(QStringLiteral("Kayıtlı veri beklenen satırlarda bulunamadı; kayıt yeniden denenecek."));
        }
        // Rows this document has not (an older layout, runs a collection no longer fills) go first: the pages
        // they free take the rows written below.
        for (std::int64_t key : stored)
            if (!std::binary_search(keys.begin(), keys.end(), key) && !keptAsStored(key))
                c.execute("DELETE FROM app_state WHERE id = ?1", {SqlValue(key)});
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (rows->keepsStoredRows(i)) continue;
            if (earlier && rows->rowUnchangedSince(i, *earlier)) continue;
            text.clear();
            rows->appendRow(i, text);
            // A row made again with the same text (every text after a reload, all rows after a start) stays.
            if (std::binary_search(stored.begin(), stored.end(), keys[i]) &&
                c.columnHolds("app_state", "payload", keys[i], text))
                continue;
            c.executeWithText(insertRowSql(keys[i]), {text, updatedAt});
        }
        if (rows->unsentCloudDeletions) {
            c.execute(kCreateNotes);
            c.execute("INSERT OR REPLACE INTO notes (name, payload, updated_at) VALUES (?1, ?2, ?3)",
                      {SqlValue(std::string(kUnsentDeletionsNote)), SqlValue(*rows->unsentCloudDeletions),
                       SqlValue(updatedAt)});
        }
        if (hook) hook(LocalDataService::SaveStage::beforeCommit);
    });
    written = rows;
    if (hook) hook(LocalDataService::SaveStage::afterCommit);
    LocalDataService::atomicWrite(
        mirror,
        [&](const LocalDataService::ByteSink &sink) {
            for (std::size_t i = 0; i < rows->rowCount(); ++i) {
                if (rows->keepsStoredRows(i)) {
                    copyStoredRows(c, keys[i], rangeEnd(i), sink);
                    continue;
                }
                text.clear();
                rows->appendRow(i, text);
                sink(text);
            }
        },
        hook);
}

}  // namespace

QCoro::Task<> LocalDataService::saveState(std::shared_ptr<const std::string> text, Write write) {
    if (!open_) throw AppError(kNotInitialized);
    const QString mirror = mirrorFile_;
    const FaultHook hook = faultHook_;
    auto job = [text, mirror, hook, write, worker = workerState_](SqliteConnection &c) {
        worker->written.reset();  // the rows no longer hold that document's
        writeState(c, *text, mirror, hook, write);
    };
    co_await worker_->post(std::move(job));
}

QCoro::Task<std::vector<std::int64_t>> LocalDataService::keepStoredState() {
    if (!open_) throw AppError(kNotInitialized);
    const QString mirror = mirrorFile_;
    const FaultHook hook = faultHook_;
    auto job = [mirror, hook](SqliteConnection &c) {
        if (!c.isOpen()) throw AppError(kNotInitialized);
        const StoredRows stored(c);
        if (stored.rows.empty()) throw AppError(QStringLiteral("Kayıtlı durum bulunamadı."));
        if (!mirrorHoldsRows(c, stored, mirror))
            atomicWrite(
                mirror, [&c, &stored](const ByteSink &sink) { stored.copyTo(c, sink); }, hook);
        QFile::remove(mirror + QStringLiteral(".tmp"));  // left by a save cut short
        std::vector<std::int64_t> keys;
        keys.reserve(stored.rows.size());
        for (const auto &row : stored.rows) keys.push_back(row.first);
        return keys;
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<std::shared_ptr<LocalDataService::RowTexts>> LocalDataService::storedRows(std::vector<RowRange> ranges) {
    if (!open_) throw AppError(kNotInitialized);
    auto job = [ranges = std::move(ranges)](SqliteConnection &c) {
        if (!c.isOpen()) throw AppError(kNotInitialized);
        auto texts = std::make_shared<RowTexts>(ranges.size());
        for (std::size_t r = 0; r < ranges.size(); ++r)
            for (const SqlRow &row : c.query("SELECT id FROM app_state WHERE id >= ?1 AND id < ?2 ORDER BY id",
                                             {SqlValue(ranges[r].first), SqlValue(ranges[r].second)})) {
                const auto *id = row.empty() ? nullptr : std::get_if<std::int64_t>(&row.front());
                const std::optional<std::size_t> bytes = id ? c.columnSize("app_state", "payload", *id) : std::nullopt;
                if (!bytes) continue;
                std::string &text = (*texts)[r].emplace_back(*bytes, '\0');
                c.columnRead("app_state", "payload", *id, 0, text.data(), *bytes);
            }
        return texts;
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<std::string> LocalDataService::unsentCloudDeletions() {
    if (!open_) co_return std::string();
    auto job = [](SqliteConnection &c) {
        if (!c.isOpen() || c.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'notes'").empty())
            return std::string();
        const std::vector<SqlRow> rows =
            c.query("SELECT payload FROM notes WHERE name = ?1", {SqlValue(std::string(kUnsentDeletionsNote))});
        if (rows.empty() || rows.front().empty()) return std::string();
        const auto *text = std::get_if<std::string>(&rows.front().front());
        return text ? *text : std::string();
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<> LocalDataService::saveState(std::shared_ptr<const StateRows> rows) {
    if (!open_) throw AppError(kNotInitialized);
    const QString mirror = mirrorFile_;
    const FaultHook hook = faultHook_;
    auto job = [rows = std::move(rows), mirror, hook, worker = workerState_](SqliteConnection &c) {
        writeRows(c, rows, worker->written, mirror, hook);
    };
    co_await worker_->post(std::move(job));
}

void LocalDataService::atomicWrite(const QString &target, std::string_view bytes, const FaultHook &hook) {
    // In two halves, so that a cut-save test can stop it in the middle of the file.
    const std::size_t half = bytes.size() / 2;
    atomicWrite(
        target,
        [bytes, half](const ByteSink &sink) {
            sink(bytes.substr(0, half));
            sink(bytes.substr(half));
        },
        hook);
}

void LocalDataService::atomicWrite(const QString &target, const std::function<void(const ByteSink &)> &produce,
                                   const FaultHook &hook) {
    const QString temporary = target + QStringLiteral(".tmp");
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) throw AppError(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder));
    // A write that fails takes its temporary file with it: on a full disk it holds the space needed.
    auto removeTemporary = qScopeGuard([&temporary] { QFile::remove(temporary); });
    {
        QFile file(temporary);
        constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly)) throwWriteFailure(temporary, errno);
        file.setPermissions(ownerOnly);  // a temporary file left by an earlier run keeps its mode
        bool first = true;
        const ByteSink writeAll = [&](std::string_view piece) {
            const auto size = static_cast<qint64>(piece.size());
            errno = 0;
            if (!platform::writeInPieces(file, piece.data(), size)) throwWriteFailure(temporary, errno);
            if (first && hook) hook(SaveStage::duringTemporaryFile);
            first = false;
        };
        produce(writeAll);
        errno = 0;
        if (!file.flush()) throwWriteFailure(temporary, errno);
#ifndef _WIN32
        if (::fsync(file.handle()) != 0) throwWriteFailure(temporary, errno);
#endif
    }
    if (hook) hook(SaveStage::beforeRename);
    // rename() replaces the target in one step: there is no moment without a mirror.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), error);
    if (error)
        throw AppError(
            QStringLiteral("%1 taşınamadı: %2")
                .arg(temporary, fileFailureReason(error.value(), QStorageInfo(folder).bytesAvailable(), true)));
    removeTemporary.dismiss();
    syncDirectory(folder);
}

QCoro::Task<> LocalDataService::_atomicWrite(const QString &target, std::shared_ptr<const std::string> bytes) {
    auto job = [target, bytes](SqliteConnection &) { atomicWrite(target, *bytes); };
    co_await worker_->post(std::move(job));
}

QCoro::Task<std::string> LocalDataService::readBackupFile(const QString &path) {
    auto job = [path](SqliteConnection &) {
        std::optional<std::string> text = readFileIfPresent(path);
        if (!text) throw AppError(QStringLiteral("%1 bulunamadı.").arg(path));
        return std::move(*text);  // whether it is a backup at all is for the envelope check to say
    };
    co_return co_await worker_->post(std::move(job));
}

QCoro::Task<> LocalDataService::close() {
    if (!open_) co_return;
    open_ = false;
    co_await worker_->close();
}
