#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

// Where the backend session (access and refresh tokens, a JSON text) survives restarts. Never
// throws: a session that cannot be kept only means signing in again at the next start.
class SessionStore {
public:
    virtual ~SessionStore();
    virtual std::optional<std::string> read(const QString &key) = 0;
    virtual void write(const QString &key, const std::string &value) = 0;
    virtual void remove(const QString &key) = 0;
    // Waits until every write and removal asked before is done (a store may do them in the background).
    virtual void flush() {}
};

// One file per key, readable and writable by the owner only, replaced atomically.
class FileSessionStore : public SessionStore {
public:
    // "<application support>/VorlaVeterinary/Session"
    static QString defaultFolder();

    explicit FileSessionStore(QString folder = defaultFolder());
    QString pathFor(const QString &key) const;

    std::optional<std::string> read(const QString &key) override;
    void write(const QString &key, const std::string &value) override;
    void remove(const QString &key) override;
    // As write, telling whether the value reached the disk.
    bool tryWrite(const QString &key, const std::string &value);

private:
    QString folder_;
};

// The operating system's credential store (Windows Credential Manager, macOS Keychain, the Secret
// Service on Linux desktops).
class CredentialVault {
public:
    // unavailable: the vault answered that it cannot serve; noAnswer: it did not answer in time.
    enum class Status { ok, notFound, unavailable, noAnswer };
    virtual ~CredentialVault() = default;
    virtual Status read(const QString &key, std::string &value) = 0;
    virtual Status write(const QString &key, const std::string &value) = 0;
    virtual Status remove(const QString &key) = 0;
};

// The system's vault where this build has one (else null). Each call waits at most a short time:
// a vault that does not answer counts as unavailable.
std::unique_ptr<CredentialVault> makeSystemCredentialVault();

// The vault while it works, else the owner-only file. A file present for a key holds the newest
// value: a successful vault write removes it. Its calls are done in order on a thread of its own;
// a write or a removal does not wait for them.
std::unique_ptr<SessionStore> makeSessionStore(std::unique_ptr<CredentialVault> vault,
                                               std::unique_ptr<FileSessionStore> file);
// The system's vault with the file store in the default folder.
std::unique_ptr<SessionStore> makeSessionStore();
