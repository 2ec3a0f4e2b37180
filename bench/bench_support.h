#pragma once

// Process figures the benchmarks report beside their timings.

#include <sys/resource.h>

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// CPU time of the whole process (all threads: the database worker too), in seconds.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A "Name:   value kB" line of /proc/self/status (VmHWM, the peak resident memory), in megabytes
// (10^6 bytes, as the document's size is given: the kB of the file are KiB).
inline double statusMegabytes(const char *name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').front().toDouble() * 1024.0 / 1e6;
    return 0;
}

// Bytes the process handed to write calls so far (the database, its journal and the files).
inline double bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toDouble();
    return 0;
}

// The clinic's size from "--records=N" ("50k", "200k" and "400k" read as thousands), taken out of the
// arguments; `fallback` without it.
inline int takeRecordCount(int &argc, char **argv, int fallback) {
    static const char kFlag[] = "--records=";
    int count = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        std::string value(argv[i] + sizeof kFlag - 1);
        int scale = 1;
        if (!value.empty() && (value.back() == 'k' || value.back() == 'K')) {
            scale = 1000;
            value.pop_back();
        }
        count = std::atoi(value.c_str()) * scale;
    }
    argc = kept;
    argv[argc] = nullptr;
    return count > 0 ? count : fallback;
}

}  // namespace bench
