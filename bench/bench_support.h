#pragma once

// Process figures the benchmarks report beside their timings.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace bench {

inline double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Watches the UI thread from a thread of its own: the longest time the thread spent away from waiting in its
// event loop (a poll that may block), read from the system every millisecond. Unlike a timer on the UI thread,
// the watch never wakes the thread, so its CPU time stays the program's own.
class StallWatch {
public:
    StallWatch() : tid_(static_cast<long>(gettid())) {}
    ~StallWatch() { stop(); }
    void start() {
        stop();
        longest_ = 0;
        running_ = true;
        thread_ = std::thread([this] { watch(); });
    }
    // The longest stall in milliseconds.
    qint64 stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return longest_;
    }
    // The CPU the watch itself used in its last span, in seconds: not the program's.
    double ownCpuSeconds() const { return ownCpu_; }
    // Where the longest stall began, in seconds on the monotonic clock (for `perf report --time`).
    double longestAt() const { return longestAt_; }

private:
    // Whether the thread waits in a poll with a time-out other than none.
    static bool waiting(const char *syscall) {
        char *end = nullptr;
        const long number = std::strtol(syscall, &end, 10);
        if (end == syscall || (number != SYS_poll && number != SYS_ppoll)) return false;
        // "<number> <fds> <count> <timeout or its address> …": poll's zero time-out only looks.
        unsigned long args[3] = {};
        for (unsigned long &arg : args) arg = std::strtoul(end, &end, 16);
        return number == SYS_ppoll || args[2] != 0;
    }
    void watch() {
        const double cpuAtStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const int fd = ::open(QStringLiteral("/proc/self/task/%1/syscall").arg(tid_).toLatin1().constData(), O_RDONLY);
        if (fd < 0) return;
        QElapsedTimer clock;
        clock.start();
        const double startedAt = cpuSeconds(CLOCK_MONOTONIC);
        qint64 busySince = -1;
        char text[256];
        while (running_) {
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            text[n > 0 ? n : 0] = '\0';
            const qint64 now = clock.elapsed();
            if (waiting(text)) {
                if (busySince >= 0 && now - busySince > longest_) {
                    longest_ = now - busySince;
                    longestAt_ = startedAt + static_cast<double>(busySince) / 1e3;
                }
                busySince = -1;
            } else if (busySince < 0) {
                busySince = now;
            }
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        if (busySince >= 0) longest_ = std::max(longest_, clock.elapsed() - busySince);
        ::close(fd);
        ownCpu_ = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuAtStart;
    }

    long tid_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    qint64 longest_ = 0;
    double longestAt_ = 0;
    double ownCpu_ = 0;
};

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

// The longest turn of the UI thread's event loop, measured on the thread: from the first event it handles after
// looking for events (input among them) to its next look, a wait for the workers within an event included. This
// is how long a key or a click can wait. StallWatch sees the thread away from its loop only while it does not wait
// in a poll, so a build in posted steps (the loop looks between them, but never waits) counts as one stretch
// there; here each step is a turn of its own.
class TurnWatch : public QObject {
public:
    void start() {
        longestNanos_ = 0;
        turnBegan_ = -1;
        clock_.start();
        auto *dispatcher = QAbstractEventDispatcher::instance();
        const auto look = [this] {
            if (turnBegan_ >= 0) longestNanos_ = std::max(longestNanos_, clock_.nsecsElapsed() - turnBegan_);
            turnBegan_ = -1;
        };
        lookings_[0] = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, look);
        lookings_[1] = connect(dispatcher, &QAbstractEventDispatcher::awake, this, look);
        QCoreApplication::instance()->installEventFilter(this);
    }
    // The longest turn in milliseconds.
    double stop() {
        if (turnBegan_ >= 0) longestNanos_ = std::max(longestNanos_, clock_.nsecsElapsed() - turnBegan_);
        QCoreApplication::instance()->removeEventFilter(this);
        for (const auto &looking : lookings_) disconnect(looking);
        return double(longestNanos_) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *) override {
        if (turnBegan_ < 0) turnBegan_ = clock_.nsecsElapsed();
        return false;
    }

private:
    QElapsedTimer clock_;
    qint64 turnBegan_ = -1;
    qint64 longestNanos_ = 0;
    QMetaObject::Connection lookings_[2];
};

}  // namespace bench
