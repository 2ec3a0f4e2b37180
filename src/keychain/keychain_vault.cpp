// The system's credential store through QtKeychain; built apart from the core library so that
// QtKeychain's own build settings stay out of it.

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <future>

#include "core/cloud/session_store.h"

// ---- System vault

namespace {

const QString kVaultService = QStringLiteral("VorlaVeterinary");
constexpr std::chrono::milliseconds kVaultTimeout{2000};

// QtKeychain runs its jobs one at a time through a queue that lives on the thread of the first job and is
// kept for the whole process. Were each vault to have its own thread, that queue would stay on the first
// vault's ended thread, no later job would be marked done, and every job from the third vault on would wait
// for ever. So every vault of the process runs its jobs on this one thread, kept until the application ends.
class VaultThread {
public:
    static QObject *context() {
        static VaultThread *const shared = new VaultThread;  // lives as long as the queue it carries
        return shared->context_;
    }

private:
    VaultThread() : context_(new QObject) {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("credential-vault"));
        context_->moveToThread(thread);
        thread->start();
        qAddPostRoutine(&VaultThread::stop);
    }
    static void stop() {
        QThread *thread = context()->thread();
        thread->quit();
        // A vault stuck in a call must not keep the program from ending.
        thread->wait(QDeadlineTimer(2000));
    }

    QObject *context_;
};

// QtKeychain answers through signals: its jobs run on the vault thread with its event loop, and the caller
// waits for the answer with a time limit, so a vault that never answers cannot hang the program and no
// nested event loop runs on the caller's thread.
class KeychainVault : public CredentialVault {
public:
    Status read(const QString &key, std::string &value) override {
        Answer answer = run(Kind::read, key, {});
        if (answer.status == Status::ok) value = std::move(answer.data);
        return answer.status;
    }
    Status write(const QString &key, const std::string &value) override { return run(Kind::write, key, value).status; }
    Status remove(const QString &key) override { return run(Kind::remove, key, {}).status; }

private:
    enum class Kind { read, write, remove };
    struct Answer {
        Status status = Status::unavailable;
        std::string data;
    };

    Answer run(Kind kind, const QString &key, const std::string &data) {
        auto promise = std::make_shared<std::promise<Answer>>();
        std::future<Answer> future = promise->get_future();
        auto start = [kind, key, bytes = QByteArray::fromStdString(data), promise] {
            QKeychain::Job *job = nullptr;
            if (kind == Kind::read)
                job = new QKeychain::ReadPasswordJob(kVaultService);
            else if (kind == Kind::write) {
                auto *writeJob = new QKeychain::WritePasswordJob(kVaultService);
                writeJob->setBinaryData(bytes);
                job = writeJob;
            } else
                job = new QKeychain::DeletePasswordJob(kVaultService);
            job->setAutoDelete(true);
            job->setInsecureFallback(false);  // never the plain preferences store
            job->setKey(key);
            QObject::connect(job, &QKeychain::Job::finished, job, [kind, promise](QKeychain::Job *done) {
                Answer answer;
                switch (done->error()) {
                    case QKeychain::NoError:
                        answer.status = Status::ok;
                        if (kind == Kind::read)
                            answer.data = static_cast<QKeychain::ReadPasswordJob *>(done)->binaryData().toStdString();
                        break;
                    case QKeychain::EntryNotFound:
                        answer.status = Status::notFound;
                        break;
                    default:
                        answer.status = Status::unavailable;
                        break;
                }
                promise->set_value(std::move(answer));
            });
            job->start();
        };
        if (!QMetaObject::invokeMethod(VaultThread::context(), std::move(start), Qt::QueuedConnection))
            return {Status::noAnswer, {}};
        if (future.wait_for(kVaultTimeout) != std::future_status::ready) return {Status::noAnswer, {}};
        return future.get();
    }
};

}  // namespace

std::unique_ptr<CredentialVault> makeSystemCredentialVault() { return std::make_unique<KeychainVault>(); }
