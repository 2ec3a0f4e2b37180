#pragma once

#include <QString>
#include <functional>

// What the operating system tells about the machine, for the device id.
namespace platform {

// The machine's own stable id: on Windows the registry's MachineGuid (read through "reg query", the
// way every Windows version answers it), elsewhere the systemd/D-Bus machine id. Trimmed; empty
// when the system gives none. Blocking: it may start a process.
QString machineGuid();

struct ComputerIdentity {
    QString computerName;  // COMPUTERNAME, else the host name
    QString domain;        // USERDOMAIN, else empty
};
// As the system gives them: not trimmed, not lower-cased.
ComputerIdentity computerNameAndDomain();

// Test seams: pass an empty function to restore the real source.
void setMachineGuidForTesting(std::function<QString()> source);
void setComputerNameAndDomainForTesting(std::function<ComputerIdentity()> source);

}  // namespace platform
