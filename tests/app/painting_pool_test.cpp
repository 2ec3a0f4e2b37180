#include <gtest/gtest.h>

#include <QImage>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "core/platform/platform.h"

// Qt's painting splits a large image's scaling over Qt's own pool and waits for the parts: with every thread of the
// program's pool held by a long job (a sync's walk, a save), a paint still ends without waiting for them.
TEST(WorkerPriority, PaintingNeverWaitsForTheProgramsJobs) {
    QThreadPool &workers = platform::workers();
    const int count = workers.maxThreadCount();
    auto running = std::make_shared<std::latch>(count);
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false, painted = false, releasedFirst = false;
    const auto release = [&] {
        const std::lock_guard lock(mutex);
        releasedFirst = releasedFirst || (!released && !painted);
        released = true;
        changed.notify_all();
    };
    for (int i = 0; i < count; ++i)
        workers.start([&, running] {
            running->count_down();
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; });
        });
    running->wait();
    // Only a guard against a hang: a paint held back by the jobs ends once they are let go.
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return painted; })) {
            lock.unlock();
            release();
        }
    });
    QImage picture(2400, 1600, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    const QImage scaled = picture.scaled(1800, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    {
        const std::lock_guard lock(mutex);
        painted = true;
        changed.notify_all();
    }
    guard.join();
    release();
    workers.waitForDone();
    EXPECT_EQ(scaled.size(), QSize(1800, 1200));
    EXPECT_FALSE(releasedFirst) << "the paint waited for the program's jobs";
}

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

// A pool of its own (a file's writes kept in order) yields as the workers do once the program made them yield.
TEST(WorkerPriority, APoolOfItsOwnYieldsAsTheWorkersDo) {
    const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int window = niceOfThisThread();
    if (window >= 10) GTEST_SKIP() << "already at the lowest priorities";
    QThreadPool workers;
    workers.setMaxThreadCount(1);
    platform::makeWorkersYieldToTheWindow(workers);
    int worker = 0, own = 0, ownAgain = 0;
    workers.start([&] { worker = niceOfThisThread(); });
    workers.waitForDone();
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.setExpiryTimeout(-1);
    pool.start([&] {
        platform::yieldLikeTheWorkers();
        own = niceOfThisThread();
    });
    pool.start([&] {
        platform::yieldLikeTheWorkers();  // once per thread: not lowered again
        ownAgain = niceOfThisThread();
    });
    pool.waitForDone();
    EXPECT_EQ(worker, window + 10);
    EXPECT_EQ(own, worker);
    EXPECT_EQ(ownAgain, worker);
    EXPECT_EQ(niceOfThisThread(), window);
}
#endif
