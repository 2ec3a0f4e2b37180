#include "support/test_environment.h"

#include <QDir>
#include <QStandardPaths>

#include "core/platform/platform.h"

TestEnvironment::TestEnvironment() {
    QStandardPaths::setTestModeEnabled(true);
    platform::setFolderRootForTesting(dir_.path());
    platform::setClockForTesting([] { return kFixedNowMicros; });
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
