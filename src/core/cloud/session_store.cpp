#include "core/cloud/session_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>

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
        : vault_(std::move(vault)), file_(std::move(file)) {}

    std::optional<std::string> read(const QString &key) override {
        // A file is only left when the newest write could not reach the vault.
        if (std::optional<std::string> stored = file_->read(key)) return stored;
        if (!vault_) return std::nullopt;
        std::string value;
        const CredentialVault::Status status = vault_->read(key, value);
        if (status == CredentialVault::Status::ok) return value;
        if (status != CredentialVault::Status::notFound) dropVault();
        return std::nullopt;
    }

    void write(const QString &key, const std::string &value) override {
        if (vault_) {
            if (vault_->write(key, value) == CredentialVault::Status::ok) {
                file_->remove(key);
                return;
            }
            dropVault();
        }
        file_->write(key, value);
    }

    void remove(const QString &key) override {
        if (vault_) {
            const CredentialVault::Status status = vault_->remove(key);
            if (status != CredentialVault::Status::ok && status != CredentialVault::Status::notFound) dropVault();
        }
        file_->remove(key);
    }

private:
    // One failure is enough: every later call would wait for the same answer.
    void dropVault() { vault_.reset(); }

    std::unique_ptr<CredentialVault> vault_;
    std::unique_ptr<FileSessionStore> file_;
};

}  // namespace

std::unique_ptr<SessionStore> makeSessionStore(std::unique_ptr<CredentialVault> vault,
                                               std::unique_ptr<FileSessionStore> file) {
    return std::make_unique<VaultOrFileStore>(std::move(vault), std::move(file));
}

std::unique_ptr<SessionStore> makeSessionStore() {
    return makeSessionStore(makeSystemCredentialVault(), std::make_unique<FileSessionStore>());
}
