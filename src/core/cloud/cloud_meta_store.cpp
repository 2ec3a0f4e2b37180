#include "core/cloud/cloud_meta_store.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/persistence/json_text_writer.h"
#include "core/persistence/json_value.h"
#include "core/persistence/kept_texts.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/app_error.h"
#include "core/platform/machine_identity.h"
#include "core/platform/platform.h"
#include "core/rules/text_folding.h"

namespace {

const QString kMachinePrefix = QStringLiteral("vorla-windows|");

// A worker job's answer; errors travel back as values and are raised again on the calling thread.
template <class T>
struct Outcome {
    T value{};
    std::exception_ptr error;
};

template <class T, class Job>
QFuture<Outcome<T>> runOnWorker(QThreadPool &pool, Job job) {
    return QtConcurrent::run(&pool, [job = std::move(job)]() mutable {
        platform::yieldLikeTheWorkers();
        Outcome<T> outcome;
        try {
            if constexpr (std::is_void_v<decltype(job())>)
                job();
            else
                outcome.value = job();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

template <class T>
T valueOrRethrow(Outcome<T> outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(outcome.value);
}

void flushToDisk([[maybe_unused]] QFile &file) {
#ifdef _WIN32
    _commit(file.handle());
#else
    ::fsync(file.handle());
#endif
}

void writeFlushed(const QString &path, const std::string &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw AppError(QStringLiteral("%1 yazılamadı: %2").arg(path, file.errorString()));
    if (!platform::writeInPieces(file, bytes.data(), static_cast<qint64>(bytes.size())) || !file.flush())
        throw AppError(QStringLiteral("%1 yazılamadı: %2").arg(path, file.errorString()));
    flushToDisk(file);
}

std::error_code renameOver(const QString &from, const QString &to) {
    // Replaces the target in one step (MoveFileEx with replace on Windows): there is never a moment
    // without a metadata file.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    return error;
}

// Removes the temporary file when the write ends, however it ends.
struct TemporaryFileGuard {
    QString path;
    ~TemporaryFileGuard() {
        if (QFile::exists(path)) QFile::remove(path);
    }
};

QString sha256Hex(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Beside the unreadable file, named by the time, never over an earlier copy; false when no copy
// could be made.
bool keepUnreadableCopy(const QString &metaFile) {
    const LocalDateTime now = LocalDateTime::now();
    const QString stamp = QStringLiteral("%1%2%3-%4%5%6")
                              .arg(now.year(), 4, 10, QLatin1Char('0'))
                              .arg(now.month(), 2, 10, QLatin1Char('0'))
                              .arg(now.day(), 2, 10, QLatin1Char('0'))
                              .arg(now.hour(), 2, 10, QLatin1Char('0'))
                              .arg(now.minute(), 2, 10, QLatin1Char('0'))
                              .arg(now.second(), 2, 10, QLatin1Char('0'));
    const QString base = metaFile + QStringLiteral(".unreadable-") + stamp;
    QString copy = base;
    for (int n = 2; QFile::exists(copy); ++n) copy = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::copy(metaFile, copy)) return false;
    makeOwnerOnlyFile(copy);
    return true;
}

// unreadableNotKept: the file could not even be copied, so nothing may write over it.
enum class LoadKind { missing, loaded, notObject, unreadable, unreadableNotKept };
struct LoadResult {
    LoadKind kind = LoadKind::missing;
    CloudLocalMeta meta;
};

LoadResult readMetaFile(const QString &metaFile) {
    LoadResult result;
    if (!QFile::exists(metaFile)) return result;
    try {
        QFile file(metaFile);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("%1 okunamadı: %2").arg(metaFile, file.errorString()));
        const QByteArray bytes = platform::readAllInPieces(file);
        if (file.error() != QFileDevice::NoError)
            throw AppError(QStringLiteral("%1 okunamadı: %2").arg(metaFile, file.errorString()));
        const std::string text = paddedText(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::optional<CloudLocalMeta> meta = CloudLocalMeta::fromJson(text);
        if (!meta) {
            result.kind = LoadKind::notObject;
            return result;
        }
        result.kind = LoadKind::loaded;
        result.meta = std::move(*meta);
    } catch (...) {
        result.kind = keepUnreadableCopy(metaFile) ? LoadKind::unreadable : LoadKind::unreadableNotKept;
    }
    return result;
}

}  // namespace

CloudMetaStore::CloudMetaStore() {
    pool_.setMaxThreadCount(1);  // one job at a time, in the order queued
    agreedPool_.setMaxThreadCount(1);
    platform::makeWorkersYieldToTheWindow(pool_);
    platform::makeWorkersYieldToTheWindow(agreedPool_);
}

CloudMetaStore::~CloudMetaStore() = default;

void CloudMetaStore::setPaths(QString metaFile, QString deviceIdentityFile) {
    metaFile_ = std::move(metaFile);
    deviceIdentityFile_ = std::move(deviceIdentityFile);
    agreedFile_ =
        metaFile_.isEmpty() ? QString() : QFileInfo(metaFile_).dir().filePath(QStringLiteral("cloud_agreed.json"));
}

std::string CloudMetaStore::agreedTextsJson(const CloudAgreedTexts &texts) {
    std::size_t size = 64;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        size += static_cast<std::size_t>(it.key().size() + it->checksum.size()) + it->text->size() * 11 / 10 + 48;
    JsonTextWriter w(size);
    w.beginObject();
    w.key("records");
    w.beginObject();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        w.keyText(it.key());
        w.beginObject();
        w.key("checksum");
        w.string(it->checksum);
        // The text as it is (a JSON string): its checksum holds for exactly these bytes.
        w.key("text");
        w.string(std::string_view(*it->text));
        w.endObject();
    }
    w.endObject();
    w.endObject();
    return w.take();
}

CloudAgreedTexts CloudMetaStore::agreedTextsFromJson(std::string_view text) {
    CloudAgreedTexts texts;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return texts;
    simdjson::dom::object records;
    if (root["records"].get(records) != simdjson::SUCCESS) return texts;
    for (auto member : records) {
        std::string_view checksum;
        std::string_view recordText;
        if (member.value["checksum"].get(checksum) != simdjson::SUCCESS ||
            member.value["text"].get(recordText) != simdjson::SUCCESS)
            continue;
        // A text that is not what its checksum says is no agreed state.
        const QString sum = QString::fromUtf8(checksum.data(), static_cast<qsizetype>(checksum.size()));
        if (recordChecksum(recordText) != sum) continue;
        texts.insert(QString::fromUtf8(member.key.data(), static_cast<qsizetype>(member.key.size())),
                     {std::make_shared<const std::string>(recordText), sum});
    }
    return texts;
}

QCoro::Task<CloudAgreedTexts> CloudMetaStore::loadAgreedTexts() {
    auto job = [path = agreedFile_] {
        CloudAgreedTexts texts;
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return texts;
        const QByteArray bytes = platform::readAllInPieces(file);
        if (file.error() != QFileDevice::NoError) return texts;
        return agreedTextsFromJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    };
    QFuture<Outcome<CloudAgreedTexts>> read = runOnWorker<CloudAgreedTexts>(agreedPool_, std::move(job));
    co_return valueOrRethrow(co_await read);
}

void CloudMetaStore::saveAgreedTexts(CloudAgreedTexts texts) {
    if (agreedFile_.isEmpty()) return;
    {
        std::lock_guard lock(agreedMutex_);
        const bool queued = agreedPending_.has_value();
        agreedPending_ = std::move(texts);
        if (queued) return;  // the write queued already takes these
    }
    // The pools are the last members: their destruction waits for this job while the rest still lives.
    agreedWrite_ = QtConcurrent::run(
        &agreedPool_, [this, path = agreedFile_, rename = rename_, sleep = sleep_]() -> std::exception_ptr {
            platform::yieldLikeTheWorkers();
            CloudAgreedTexts newest;
            {
                std::lock_guard lock(agreedMutex_);
                newest = std::move(*agreedPending_);
                agreedPending_.reset();
            }
            try {
                writeMetaPayload(path, agreedTextsJson(newest), 0, rename, sleep);
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        });
}

QCoro::Task<> CloudMetaStore::agreedTextsSaved() {
    if (!agreedWrite_) co_return;
    QFuture<std::exception_ptr> write = *agreedWrite_;
    if (const std::exception_ptr failure = co_await write) std::rethrow_exception(failure);
}

QFuture<std::exception_ptr> CloudMetaStore::queueWrite(const CloudLocalMeta &meta, bool background) {
    const std::int64_t sequence = ++writeSequence_;
    latestWrite_.store(sequence);
    // The pool is the last member: its destruction waits for this job while the rest still lives. The copy shares
    // the record states, which are never changed in place while shared.
    return QtConcurrent::run(&pool_,
                             [this, meta = std::optional<CloudLocalMeta>(meta), sequence, background, path = metaFile_,
                              rename = rename_, sleep = sleep_]() mutable -> std::exception_ptr {
                                 // A background save that a later save follows is left to that one: the file ends with
                                 // the same newest metadata, written once.
                                 if (background && latestWrite_.load() > sequence) return nullptr;
                                 platform::yieldLikeTheWorkers();
                                 std::exception_ptr failure;
                                 try {
                                     // Encoded here, and let go of before the disk: the record states are shared no
                                     // longer than that.
                                     const std::string payload = meta->toJson();
                                     meta.reset();
                                     writeMetaPayload(path, payload, sequence, rename, sleep);
                                 } catch (...) {
                                     failure = std::current_exception();
                                 }
                                 if (background) {
                                     std::lock_guard lock(metaMutex_);
                                     backgroundFailure_ = failure;
                                 }
                                 return failure;
                             });
}

QCoro::Task<> CloudMetaStore::save(const CloudLocalMeta &meta) {
    if (metaFile_.isEmpty()) throw std::logic_error("cloud metadata saved before its paths were set");
    if (keepsUnreadableFile_) co_return;  // this run's metadata stays in memory
    // A copy is encoded on the worker: the record states are shared and never changed in place, so
    // later replacements of the metadata do not reach this save, and the UI thread does not encode.
    QFuture<std::exception_ptr> write = queueWrite(meta, false);
    if (const std::exception_ptr failure = co_await write) std::rethrow_exception(failure);
}

void CloudMetaStore::saveInBackground(const CloudLocalMeta &meta) {
    if (metaFile_.isEmpty()) throw std::logic_error("cloud metadata saved before its paths were set");
    if (keepsUnreadableFile_) return;
    queueWrite(meta, true);
}

std::exception_ptr CloudMetaStore::takeBackgroundFailure() {
    std::lock_guard lock(metaMutex_);
    return std::exchange(backgroundFailure_, nullptr);
}

QCoro::Task<CloudLocalMeta> CloudMetaStore::load(CloudLocalMeta current) {
    auto job = [path = metaFile_] { return readMetaFile(path); };
    QFuture<Outcome<LoadResult>> read = runOnWorker<LoadResult>(pool_, std::move(job));
    LoadResult result = valueOrRethrow(co_await read);
    switch (result.kind) {
        case LoadKind::missing:
            co_await save(current);
            co_return current;
        case LoadKind::notObject:
            co_return current;
        case LoadKind::loaded:
            co_return std::move(result.meta);
        case LoadKind::unreadable:
            break;
        case LoadKind::unreadableNotKept:
            qDebug().noquote() << QStringLiteral(
                                      "Bulut meta dosyası okunamadı ve kopyalanamadı; üzerine yazılmayacak: ") +
                                      metaFile_;
            keepsUnreadableFile_ = true;
            co_return CloudLocalMeta::fresh();
    }
    CloudLocalMeta fresh = CloudLocalMeta::fresh();
    co_await save(fresh);
    co_return fresh;
}

QCoro::Task<CloudLocalMeta> CloudMetaStore::stabilizeDeviceIdentity(CloudLocalMeta current) {
    auto choose = [identityFile = deviceIdentityFile_, storedId = current.deviceId] {
        QString id = machineDeviceId();
        if (id.isEmpty() && !identityFile.isEmpty() && QFile::exists(identityFile)) {
            QFile file(identityFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                if (file.error() == QFileDevice::NoError) id = QString::fromUtf8(bytes).trimmed();
            }
        }
        if (id.isEmpty()) id = storedId.trimmed();
        if (id.isEmpty()) id = CloudLocalMeta::_newDeviceId();
        return id;
    };
    QFuture<Outcome<QString>> chosen = runOnWorker<QString>(pool_, std::move(choose));
    const QString id = valueOrRethrow(co_await chosen);

    if (current.deviceId != id) {
        current.deviceId = id;
        co_await save(current);
    }

    // The copy in the identity folder outlives a removed data folder; losing it costs nothing. It names the
    // device to the backend, so it is the owner's only, as the data folder's files are.
    auto copy = [identityFile = deviceIdentityFile_, bytes = id.toUtf8()] {
        if (identityFile.isEmpty()) return true;
        makeOwnerOnlyFolder(QFileInfo(identityFile).absolutePath());
        QFile file(identityFile);
        constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly)) {
            file.setPermissions(ownerOnly);  // a file written by an older version keeps its mode on open
            file.write(bytes);
            file.flush();
        }
        return true;
    };
    QFuture<Outcome<bool>> written = runOnWorker<bool>(pool_, std::move(copy));
    co_await written;
    co_return current;
}

QCoro::Task<> CloudMetaStore::flushWrites() {
    QFuture<void> marker = QtConcurrent::run(&pool_, [] {});
    QFuture<void> agreedMarker = QtConcurrent::run(&agreedPool_, [] {});
    co_await marker;
    co_await agreedMarker;
}

QString CloudMetaStore::machineDeviceId() {
    const QString guid = platform::machineGuid().trimmed();
    if (!guid.isEmpty()) return deviceIdFromMachineGuid(guid);
    const platform::ComputerIdentity computer = platform::computerNameAndDomain();
    return deviceIdFromComputer(computer.domain, computer.computerName);
}

QString CloudMetaStore::deviceIdFromMachineGuid(const QString &guid) {
    return QStringLiteral("win-") + sha256Hex(kMachinePrefix + simpleLower(guid)).left(32);
}

QString CloudMetaStore::deviceIdFromComputer(const QString &domain, const QString &computerName) {
    const QString name = simpleLower(computerName.trimmed());
    if (name.isEmpty()) return {};
    return QStringLiteral("win-") +
           sha256Hex(kMachinePrefix + simpleLower(domain.trimmed()) + QLatin1Char('|') + name).left(32);
}

void CloudMetaStore::writeMetaPayload(const QString &metaFile, const std::string &payload, std::int64_t sequence,
                                      const RenameFunction &rename, const SleepFunction &sleep) {
    const QString folder = QFileInfo(metaFile).absolutePath();
    if (!QDir().mkpath(folder)) throw AppError(QStringLiteral("Klasör oluşturulamadı: %1").arg(folder));
    const TemporaryFileGuard temporary{
        QStringLiteral("%1.%2.%3.tmp").arg(metaFile).arg(QCoreApplication::applicationPid()).arg(sequence)};
    writeFlushed(temporary.path, payload);

    // Another program (an antivirus, a backup tool) may hold the target for a moment.
    constexpr int kTries = 6;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        const std::error_code error = rename ? rename(temporary.path, metaFile) : renameOver(temporary.path, metaFile);
        if (!error) {
            syncDirectory(folder);
            return;
        }
        const int wait = 80 * attempt;
        if (sleep)
            sleep(wait);
        else
            QThread::msleep(static_cast<unsigned long>(wait));
    }
    writeFlushed(metaFile, payload);
}
