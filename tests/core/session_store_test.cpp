#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <future>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/cloud/session_store.h"
#include "support/test_environment.h"

namespace {

const QString kKey = QStringLiteral("sb-project.example.com-veterinary-auth-token");

// A vault that answers from a map, or refuses every call once broken.
class FakeVault : public CredentialVault {
public:
    explicit FakeVault(std::map<QString, std::string> &entries, int &calls, bool broken)
        : entries_(entries), calls_(calls), broken_(broken) {}
    Status read(const QString &key, std::string &value) override {
        ++calls_;
        if (broken_) return Status::unavailable;
        const auto it = entries_.find(key);
        if (it == entries_.end()) return Status::notFound;
        value = it->second;
        return Status::ok;
    }
    Status write(const QString &key, const std::string &value) override {
        ++calls_;
        if (broken_) return Status::unavailable;
        entries_[key] = value;
        return Status::ok;
    }
    Status remove(const QString &key) override {
        ++calls_;
        if (broken_) return Status::unavailable;
        return entries_.erase(key) ? Status::ok : Status::notFound;
    }

private:
    std::map<QString, std::string> &entries_;
    int &calls_;
    bool broken_;
};

}  // namespace

TEST(FileSessionStore, KeepsEachKeyInAnOwnerOnlyFileInsideItsFolder) {
    TestEnvironment env;
#ifndef _WIN32
    const mode_t previousMask = ::umask(0);  // the mode must come from the file's creation, not the mask
#endif
    FileSessionStore store;
    EXPECT_FALSE(store.read(kKey).has_value());
    store.write(kKey, R"({"access_token":"a"})");
    store.write(kKey, R"({"access_token":"b"})");
    EXPECT_EQ(store.read(kKey), std::optional<std::string>(R"({"access_token":"b"})"));

    const QString path = store.pathFor(kKey);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(FileSessionStore::defaultFolder()).absolutePath());
    EXPECT_TRUE(path.startsWith(env.root()));
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(FileSessionStore::defaultFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::umask(previousMask);
#endif
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(FileSessionStore::defaultFolder()).entryList(QDir::Files).size(), 1);

    // Keys that look like paths stay inside the folder.
    for (const QString &key : {QStringLiteral(".."), QStringLiteral("../escape"), QStringLiteral("a/b")}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(QFileInfo(store.pathFor(key)).absolutePath(), QDir(FileSessionStore::defaultFolder()).absolutePath());
        store.write(key, "x");
        EXPECT_EQ(store.read(key), std::optional<std::string>("x"));
    }
    EXPECT_EQ(store.read(kKey), std::optional<std::string>(R"({"access_token":"b"})"));

    store.remove(kKey);
    EXPECT_FALSE(store.read(kKey).has_value());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SessionStoreFallback, UsesTheVaultWhileItWorksAndTheFileOtherwise) {
    TestEnvironment env;
    std::map<QString, std::string> entries;
    int calls = 0;
    const QString folder = FileSessionStore::defaultFolder();

    // A working vault: nothing on disk; a file left from an earlier run is taken, then moved in.
    FileSessionStore(folder).write(kKey, "from-file");
    auto store = makeSessionStore(std::make_unique<FakeVault>(entries, calls, false),
                                  std::make_unique<FileSessionStore>(folder));
    EXPECT_EQ(store->read(kKey), std::optional<std::string>("from-file"));
    store->write(kKey, "v1");
    store->flush();
    EXPECT_EQ(entries[kKey], "v1");
    EXPECT_FALSE(FileSessionStore(folder).read(kKey).has_value());
    EXPECT_EQ(store->read(kKey), std::optional<std::string>("v1"));
    store->remove(kKey);
    store->flush();
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(store->read(kKey).has_value());

    // A vault that refuses: one try, then the file only.
    calls = 0;
    store =
        makeSessionStore(std::make_unique<FakeVault>(entries, calls, true), std::make_unique<FileSessionStore>(folder));
    store->write(kKey, "v2");
    store->write(kKey, "v3");
    EXPECT_EQ(store->read(kKey), std::optional<std::string>("v3"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(FileSessionStore(folder).read(kKey), std::optional<std::string>("v3"));
}

// A vault that takes its time (a keyring being unlocked) never holds the caller of a write or a removal; a read
// still answers the newest value, after what was asked before it.
TEST(SessionStoreFallback, ASlowVaultNeverHoldsAWrite) {
    TestEnvironment env;
    std::map<QString, std::string> entries;
    int calls = 0;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    class SlowVault : public FakeVault {
    public:
        SlowVault(std::map<QString, std::string> &entries, int &calls, std::shared_future<void> answered)
            : FakeVault(entries, calls, false), answered_(std::move(answered)) {}
        Status write(const QString &key, const std::string &value) override {
            answered_.wait();
            return FakeVault::write(key, value);
        }

    private:
        std::shared_future<void> answered_;
    };
    auto store = makeSessionStore(std::make_unique<SlowVault>(entries, calls, answered),
                                  std::make_unique<FileSessionStore>(FileSessionStore::defaultFolder()));
    store->write(kKey, "v1");  // returns with the vault still silent
    store->write(kKey, "v2");
    store->remove(kKey);
    store->write(kKey, "v3");
    answer.set_value();
    EXPECT_EQ(store->read(kKey), std::optional<std::string>("v3"));
    EXPECT_EQ(entries[kKey], "v3");
}

// Every vault a process makes answers each call, however many came before it (a sign-in after sign-outs
// may make a new one): where no vault runs, with its refusal, and the session goes to the file.
TEST(SessionStoreFallback, EachOfSeveralSystemVaultsInAProcessAnswers) {
    TestEnvironment env;
    const QString key = QStringLiteral("sb-session-store-test-veterinary-auth-token");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        auto vault = makeSystemCredentialVault();
        if (!vault) GTEST_SKIP() << "built without a system vault";
        std::string value;
        EXPECT_NE(vault->write(key, "token-json"), CredentialVault::Status::noAnswer);
        EXPECT_NE(vault->read(key, value), CredentialVault::Status::noAnswer);
        EXPECT_NE(vault->remove(key), CredentialVault::Status::noAnswer);

        auto store = makeSessionStore();
        store->write(key, "token-json");
        EXPECT_EQ(store->read(key), std::optional<std::string>("token-json"));
        store->remove(key);
        EXPECT_FALSE(store->read(key).has_value());
    }
}
