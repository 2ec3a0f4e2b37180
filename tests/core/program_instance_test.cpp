#include "core/platform/program_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using platform::ProgramInstance;

namespace {

// The pid of a process that has ended (and was reaped): no process runs under it.
qint64 pidOfAnEndedProcess() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted(10000)) return 0;
    const qint64 pid = process.processId();
    process.waitForFinished(10000);
    return pid;
}

}  // namespace

TEST(ProgramInstance, ASecondCopyIsRefusedWhileTheFirstHoldsTheFolderAndTakesItOnceItIsGone) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Vorla/Ridudizud"));
    auto first = std::make_unique<ProgramInstance>(folder);
    ASSERT_EQ(first->claim(), ProgramInstance::Claim::taken);  // the folder is made for it
    EXPECT_TRUE(QFile::exists(first->lockFilePath()));

    ProgramInstance second(folder);
    EXPECT_EQ(second.claim(), ProgramInstance::Claim::heldByAnother);
    EXPECT_EQ(second.claim(), ProgramInstance::Claim::heldByAnother);  // asked again, still refused
    EXPECT_TRUE(second.problem().isEmpty());

    // Another folder is another lock: a second data folder runs beside the first.
    ProgramInstance elsewhere(dir.filePath(QStringLiteral("second/Vorla/Ridudizud")));
    EXPECT_EQ(elsewhere.claim(), ProgramInstance::Claim::taken);

    // The same folder written another way is the same lock and the same socket.
    ProgramInstance sameFolder(dir.filePath(QStringLiteral("Vorla/./Ridudizud/")));
    EXPECT_EQ(sameFolder.serverName(), first->serverName());
    EXPECT_EQ(sameFolder.claim(), ProgramInstance::Claim::heldByAnother);

    first.reset();
    EXPECT_EQ(second.claim(), ProgramInstance::Claim::taken);
}

TEST(ProgramInstance, ALockLeftByAProcessThatIsGoneIsTakenOver) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const qint64 deadPid = pidOfAnEndedProcess();
    ASSERT_GT(deadPid, 0);
    // A lock file as a holder writes it, naming a process that no longer runs: what a killed copy leaves.
    const QString path = ProgramInstance(folder).lockFilePath();
    QByteArray contents;
    {
        QLockFile own(path);
        ASSERT_TRUE(own.tryLock(0));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents = file.readAll();
    }
    ASSERT_FALSE(QFile::exists(path));
    const qsizetype endOfPid = contents.indexOf('\n');
    ASSERT_GT(endOfPid, 0);
    contents.replace(0, endOfPid, QByteArray::number(deadPid));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Fresh, so its age says nothing: only the holder being gone makes it stale.
    ProgramInstance next(folder);
    EXPECT_EQ(next.claim(), ProgramInstance::Claim::taken);
    ProgramInstance after(folder);
    EXPECT_EQ(after.claim(), ProgramInstance::Claim::heldByAnother);
}

TEST(ProgramInstance, ALaterStartAsksTheHolderToShowItsWindow) {
    QTemporaryDir dir;
    ProgramInstance holder(dir.path());
    ProgramInstance later(dir.path());
    EXPECT_FALSE(later.askHolderToShow(500));  // nobody holds the folder yet: nobody answers
    ASSERT_EQ(holder.claim(), ProgramInstance::Claim::taken);
    QSignalSpy shown(&holder, &ProgramInstance::showRequested);
    // The holder answers from its event loop, which this thread runs only between the asker's waits: the ask
    // runs beside it on a thread of its own.
    bool answered = false;
    std::thread asker([&] { answered = later.askHolderToShow(20000); });
    const bool signalled = QTest::qWaitFor([&] { return shown.count() == 1; }, 20000);
    asker.join();
    EXPECT_TRUE(signalled);
    EXPECT_TRUE(answered);
}

#if defined(Q_OS_UNIX)
TEST(ProgramInstance, ASocketLeftByAKilledHolderDoesNotKeepTheNextOneDeaf) {
    QTemporaryDir dir;
    ProgramInstance holder(dir.path());
    // What a killed holder leaves where the system keeps local sockets: a file under the name.
    QFile leftover(QDir(QDir::tempPath()).filePath(holder.serverName()));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    ASSERT_EQ(holder.claim(), ProgramInstance::Claim::taken);
    QSignalSpy shown(&holder, &ProgramInstance::showRequested);
    bool answered = false;
    std::thread asker([&, name = holder.folder()] { answered = ProgramInstance(name).askHolderToShow(20000); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 20000));
    asker.join();
    EXPECT_TRUE(answered);
}

TEST(ProgramInstance, AFolderThatCannotBeMadeIsToldInTurkish) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ProgramInstance instance(dir.filePath(QStringLiteral("file/Vorla")));
    EXPECT_EQ(instance.claim(), ProgramInstance::Claim::unavailable);
    EXPECT_TRUE(instance.problem().startsWith(QStringLiteral("Veri klasörü oluşturulamadı: ")));
}
#endif
