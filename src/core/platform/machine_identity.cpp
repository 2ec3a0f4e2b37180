/*
 * Gives the machine's id and its computer name with domain, asking a test override first and the
 * system otherwise. Nothing is cached, so each call does the whole lookup again. The overrides are
 * shared statics without a lock: set them before other threads ask.
 */
#include "core/platform/machine_identity.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QtGlobal>

namespace platform {
namespace {

// Built on first call, so it is ready even for code that runs during static initialization.
std::function<QString()> &guidOverride() {
    static std::function<QString()> fn;
    return fn;
}

std::function<ComputerIdentity()> &computerOverride() {
    static std::function<ComputerIdentity()> fn;
    return fn;
}

#ifdef Q_OS_WIN
QString registryMachineGuid() {
    QProcess reg;
    // No shell: the program and its arguments go straight to the process.
    reg.start(QStringLiteral("reg"),
              {QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"), QStringLiteral("/v"),
               QStringLiteral("MachineGuid")});
    if (!reg.waitForStarted(5000)) return {};
    // A hanging process can hold the caller for nearly 16 seconds: 5 to start, 10 to finish, 1
    // after the kill.
    if (!reg.waitForFinished(10000)) {
        reg.kill();
        reg.waitForFinished(1000);
        return {};
    }
    // A process that crashed or returned an error has also "finished"; its output is not parsed.
    if (reg.exitStatus() != QProcess::NormalExit || reg.exitCode() != 0) return {};
    const QString output = QString::fromLocal8Bit(reg.readAllStandardOutput());
    // From "MachineGuid    REG_SZ    ab-12" this captures "ab-12", stopping at the line's end.
    static const QRegularExpression line(QStringLiteral("MachineGuid\\s+REG_SZ\\s+([^\\r\\n]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}
#else
QString fileMachineId() {
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString id = QString::fromUtf8(file.read(256)).trimmed();
        // A blank first file counts as absent, so the second path is still tried.
        if (!id.isEmpty()) return id;
    }
    return {};
}
#endif

}  // namespace

QString machineGuid() {
    if (guidOverride()) return guidOverride()();
#ifdef Q_OS_WIN
    return registryMachineGuid();
#else
    return fileMachineId();
#endif
}

ComputerIdentity computerNameAndDomain() {
    if (computerOverride()) return computerOverride()();
    ComputerIdentity identity;
    // A variable set to empty text still counts as set: the host name does not replace it.
    identity.computerName =
        qEnvironmentVariableIsSet("COMPUTERNAME") ? qEnvironmentVariable("COMPUTERNAME") : QSysInfo::machineHostName();
    identity.domain = qEnvironmentVariable("USERDOMAIN");
    return identity;
}

void setMachineGuidForTesting(std::function<QString()> source) { guidOverride() = std::move(source); }
void setComputerNameAndDomainForTesting(std::function<ComputerIdentity()> source) {
    computerOverride() = std::move(source);
}

}  // namespace platform
