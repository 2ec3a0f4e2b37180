#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <latch>
#include <memory>

#include "core/platform/platform.h"

namespace {

// The nice value of the calling thread (Linux keeps one per thread).
int ownNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

}  // namespace

// Every thread of the pool, however many jobs wait at once, runs below the caller's priority, and stays so after
// the pool has been idle; the caller's own priority is untouched.
TEST(WorkerPriority, EveryThreadOfThePoolRunsBelowTheWindowsThread) {
    const int callerNice = ownNice();
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    platform::makeWorkersYieldToTheWindow(pool);
    EXPECT_EQ(ownNice(), callerNice);
    for (int round = 0; round < 2; ++round) {
        // Jobs that all run at once: each on a thread of its own. Awaited on the latch, not on their futures,
        // whose wait would run a job not yet started on this thread.
        const int count = pool.maxThreadCount();
        auto together = std::make_shared<std::latch>(count);
        auto finished = std::make_shared<std::latch>(count);
        QMutex mutex;
        QSet<int> nices;
        for (int i = 0; i < count; ++i)
            pool.start([&, together, finished] {
                together->arrive_and_wait();
                {
                    const QMutexLocker lock(&mutex);
                    nices.insert(ownNice());
                }
                finished->count_down();
            });
        finished->wait();
        EXPECT_EQ(nices, QSet<int>{std::min(19, callerNice + 10)}) << "round " << round;
    }
}
