#include "core/cloud/session_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/persistence/product_config.h"
#include "core/platform/platform.h"

SessionStore::~SessionStore() = default;

// ---- File store

QString FileSessionStore::defaultFolder() {
    return QDir(QDir(platform::applicationSupportDirectory()).filePath(ProductConfig::localDataDirectory()))
        .filePath(QStringLiteral("Session"));
}

FileSessionStore::FileSessionStore(QString folder) : folder_(std::move(folder)) {}

QString FileSessionStore::pathFor(const QString &key) const {
    // Percent-encoded, so that every key has its own name and none leaves the folder.
    QString name = QString::fromLatin1(QUrl::toPercentEncoding(key));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("%2E") + name.mid(1);
    return QDir(folder_).filePath(name);
}

std::optional<std::string> FileSessionStore::read(const QString &key) {
    QFile file(pathFor(key));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toStdString();
}

void FileSessionStore::write(const QString &key, const std::string &value) { tryWrite(key, value); }

bool FileSessionStore::tryWrite(const QString &key, const std::string &value) {
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QDir folder(folder_);
    if (!folder.exists()) {
        if (!QDir().mkpath(QFileInfo(folder_).absolutePath())) return false;
        // Made owner-only from the start; an existing folder is left as it is.
        if (!QDir().mkdir(folder_, ownerOnly | QFileDevice::ExeOwner) && !folder.exists()) return false;
    }
    const QString target = pathFor(key);
    const QString temporary = QStringLiteral("%1.%2.tmp").arg(target).arg(QCoreApplication::applicationPid());
    QFile::remove(temporary);  // left over by a crash; a new file must be created with the mode below
    bool written = false;
    {
        QFile file(temporary);
        // Created with owner-only permissions, never readable by others even for a moment.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
            written =
                file.write(value.data(), static_cast<qint64>(value.size())) == static_cast<qint64>(value.size()) &&
                file.flush();
#ifdef _WIN32
            if (written) written = _commit(file.handle()) == 0;
#else
            if (written) written = ::fsync(file.handle()) == 0;
#endif
        }
    }
    if (written) {
        std::error_code error;
        std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), error);
        written = !error;
    }
    if (!written) QFile::remove(temporary);
    return written;
}

void FileSessionStore::remove(const QString &key) { QFile::remove(pathFor(key)); }

// ---- Vault, else file

namespace {

class VaultOrFileStore : public SessionStore {
public:
    VaultOrFileStore(std::unique_ptr<CredentialVault> vault, std::unique_ptr<FileSessionStore> file)
        : vault_(std::move(vault)), file_(std::move(file)), thread_([this] { serve(); }) {}

    ~VaultOrFileStore() override {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_one();
        thread_.join();  // what was asked before is done first
    }

    std::optional<std::string> read(const QString &key) override {
        std::optional<std::string> value;
        runAndWait([&] { value = readHere(key); });
        return value;
    }
    void write(const QString &key, const std::string &value) override {
        post([this, key, value] { writeHere(key, value); });
    }
    void remove(const QString &key) override {
        post([this, key] { removeHere(key); });
    }
    void flush() override {
        runAndWait([] {});
    }

private:
    std::optional<std::string> readHere(const QString &key) {
        // A file is only left when the newest write could not reach the vault.
        if (std::optional<std::string> stored = file_->read(key)) return stored;
        if (!vault_) return std::nullopt;
        std::string value;
        const CredentialVault::Status status = vault_->read(key, value);
        if (status == CredentialVault::Status::ok) return value;
        if (status != CredentialVault::Status::notFound) dropVault();
        return std::nullopt;
    }

    void writeHere(const QString &key, const std::string &value) {
        if (vault_) {
            if (vault_->write(key, value) == CredentialVault::Status::ok) {
                file_->remove(key);
                return;
            }
            dropVault();
        }
        file_->write(key, value);
    }

    void removeHere(const QString &key) {
        if (vault_) {
            const CredentialVault::Status status = vault_->remove(key);
            if (status != CredentialVault::Status::ok && status != CredentialVault::Status::notFound) dropVault();
        }
        file_->remove(key);
    }

    // One failure is enough: every later call would wait for the same answer.
    void dropVault() { vault_.reset(); }

    // A vault may take its time to answer (a desktop service over its bus, a keyring to unlock) and the file is
    // synced to disk: both are done on a thread of this store's own, in the order asked, so that keeping a
    // refreshed session never holds the window. A read waits for what was asked before it.
    void post(std::function<void()> job) {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        queued_.notify_one();
    }
    void runAndWait(const std::function<void()> &job) {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        post([&job, &done] {
            job();
            done.set_value();
        });
        finished.wait();
    }
    void serve() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::unique_ptr<CredentialVault> vault_;
    std::unique_ptr<FileSessionStore> file_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace

std::unique_ptr<SessionStore> makeSessionStore(std::unique_ptr<CredentialVault> vault,
                                               std::unique_ptr<FileSessionStore> file) {
    return std::make_unique<VaultOrFileStore>(std::move(vault), std::move(file));
}

std::unique_ptr<SessionStore> makeSessionStore() {
    return makeSessionStore(makeSystemCredentialVault(), std::make_unique<FileSessionStore>());
}
