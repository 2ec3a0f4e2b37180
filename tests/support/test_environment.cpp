/*
 * Swaps the platform's folder root, clock and random source for test ones while an environment
 * object lives, and offers a bounded event-loop wait.
 */
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include "core/platform/platform.h"

TestEnvironment::TestEnvironment() {
    QStandardPaths::setTestModeEnabled(true);
    platform::setFolderRootForTesting(dir_.path());
    platform::setClockForTesting([] { return kFixedNowMicros; });
    // The same bound gives the same number, 10 for 100; bound 0 skips the modulo.
    platform::setRandomForTesting([](std::uint32_t bound) { return bound > 0 ? 0xabcdeu % bound : 0; });
}

TestEnvironment::~TestEnvironment() {
    platform::setFolderRootForTesting(QString());
    platform::setClockForTesting({});
    platform::setRandomForTesting({});
}

QString TestEnvironment::dataFolder() const {
    return QDir(platform::applicationSupportDirectory()).filePath(QStringLiteral("VorlaVeterinary"));
}

void turnEventLoop(int ms) {
    // Without this timer, WaitForMoreEvents could block forever on an idle loop.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
