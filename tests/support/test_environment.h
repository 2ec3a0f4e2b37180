#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

#include "core/platform/wait_for.h"

// A fixed time: 2026-03-07 09:05:59.123456 UTC (the tests run with TZ=UTC).
inline constexpr std::int64_t kFixedNowMicros = 1772874359123456;

// Puts the program's folders in a fresh temporary folder, fixes the clock and makes the random
// source predictable; undoes all of it on destruction.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    QString root() const { return dir_.path(); }
    QString dataFolder() const;

private:
    QTemporaryDir dir_;
};

// Turns the event loop once, asleep until something happens or `ms` pass. A test that waits this way never spins: on
// a machine of one or two busy cores, a waiting thread that spins takes the time of the workers it waits for.
void turnEventLoop(int ms = 20);

// Runs a task to completion on the current thread's event loop.
template <class T>
T runTask(QCoro::Task<T> &&task) {
    return waitForTask(std::move(task));
}
template <class T>
QCoro::Task<T> awaitFuture(QFuture<T> future) {
    co_return co_await future;
}
template <class T>
T runTask(QFuture<T> future) {
    return waitForTask(awaitFuture(std::move(future)));
}
