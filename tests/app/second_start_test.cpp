// The program itself started over one data folder: a later start opens nothing beside the copy that holds it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/program_instance.h"

using platform::ProgramInstance;

namespace {

constexpr int kStartWaitMs = 60000;

// The program's environment over its own data home, without a window system and without a backend.
QProcessEnvironment programEnvironment(const QTemporaryDir &home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("VORLA_LOCAL_BACKEND_DIR"));
    return environment;
}

// Where the program keeps its data below that home (organisation and application name).
QString dataFolderBelow(const QTemporaryDir &home) { return home.filePath(QStringLiteral("Vorla/Ridudizud")); }

struct Program {
    QProcess process;
    QString errors;

    explicit Program(const QTemporaryDir &home) {
        process.setProcessEnvironment(programEnvironment(home));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(VORLA_PROGRAM_PATH), {});
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool said(const QString &text) {
        errors += QString::fromUtf8(process.readAllStandardError());
        return errors.contains(text);
    }
};

}  // namespace

TEST(SecondStart, AStartOverAFolderAnotherCopyHoldsOpensNothingThereAndAsksThatCopyToShow) {
    QTemporaryDir home;
    const QString folder = dataFolderBelow(home);
    ProgramInstance holder(folder);
    ASSERT_EQ(holder.claim(), ProgramInstance::Claim::taken);
    QSignalSpy shown(&holder, &ProgramInstance::showRequested);

    Program second(home);
    ASSERT_TRUE(second.process.waitForStarted(kStartWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, kStartWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return second.said(
                QStringLiteral("Vorla Ridudizud bu veri klasörüyle zaten açık; açık olan pencere öne "
                               "getirildi."));
        },
        kStartWaitMs))
        << second.errors.toStdString();
    // It waits with its notice, and has made nothing in the folder: no database, no state, no backup.
    EXPECT_EQ(second.process.state(), QProcess::Running);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("vorla.lock")});
}

TEST(SecondStart, TheProgramHoldsItsFolderWhileItRunsAndALockLeftByItsKilledProcessIsTakenOver) {
    QTemporaryDir home;
    const QString folder = dataFolderBelow(home);
    Program first(home);
    ASSERT_TRUE(first.process.waitForStarted(kStartWaitMs));
    // Its state is written once its database is open.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(QDir(folder).filePath(QStringLiteral("VorlaVeterinary/current_state.json"))); },
        kStartWaitMs))
        << first.errors.toStdString();

    ProgramInstance later(folder);
    EXPECT_EQ(later.claim(), ProgramInstance::Claim::heldByAnother);
    EXPECT_TRUE(later.askHolderToShow(kStartWaitMs));  // the running program answers

    // Killed, it leaves its lock file behind; the next start takes it over.
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(kStartWaitMs));
    EXPECT_TRUE(QFile::exists(later.lockFilePath()));
    EXPECT_EQ(later.claim(), ProgramInstance::Claim::taken);
}
