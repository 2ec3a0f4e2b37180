#include "core/platform/pieces.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/platform/platform.h"
#include "support/worker_threads.h"

// Jobs on the workers that split their own work in pieces, more of them than there are threads, each piece splitting
// again: every piece runs once and every job ends, on one thread as on several. A job that waited for pieces queued
// behind itself would never end here.
TEST(Pieces, JobsOnTheWorkersSplitTheirWorkWithoutWaitingForThemselves) {
    for (const int threads : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const WorkerThreads sized(threads);
        constexpr int kJobs = 6;
        constexpr std::size_t kPieces = 9;
        std::vector<std::atomic<int>> runs(kJobs * kPieces * kPieces);
        std::atomic<int> jobsDone = 0;
        for (int job = 0; job < kJobs; ++job)
            platform::workers().start([&, job] {
                platform::runPieces(kPieces, [&, job](std::size_t outer) {
                    platform::runPieces(kPieces, [&, job, outer](std::size_t inner) {
                        ++runs[(std::size_t(job) * kPieces + outer) * kPieces + inner];
                    });
                });
                ++jobsDone;
            });
        ASSERT_TRUE(platform::workers().waitForDone(120000)) << "a job waits for work queued behind itself";
        EXPECT_EQ(jobsDone, kJobs);
        for (std::size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k], 1) << "piece " << k;
    }
}

// A piece that fails does not stop the others; the caller hears of the failure once all have ended, and a piece no
// thread had begun by then never touches what the caller has left.
TEST(Pieces, AFailedPieceIsThrownOnceAllHaveEnded) {
    const WorkerThreads sized(2);
    std::vector<std::atomic<int>> runs(40);
    EXPECT_THROW(platform::runPieces(runs.size(),
                                     [&](std::size_t k) {
                                         ++runs[k];
                                         if (k % 7 == 3) throw std::runtime_error("parça");
                                     }),
                 std::runtime_error);
    for (const std::atomic<int> &run : runs) EXPECT_EQ(run, 1);
    int items[] = {1, 2, 3};
    platform::forEachInPieces(items, [](int &item) { item *= 10; });
    EXPECT_EQ(items[0] + items[1] + items[2], 60);
    platform::runPieces(0, [](std::size_t) { FAIL() << "no piece to run"; });
}
