#pragma once

#include <QThreadPool>

#include "core/platform/platform.h"

// The program's workers with as many threads as a test asks, as on a machine with that many cores; as they were
// once the test ends.
class WorkerThreads {
public:
    explicit WorkerThreads(int threads) : before_(platform::workers().maxThreadCount()) {
        platform::workers().setMaxThreadCount(threads);
    }
    ~WorkerThreads() {
        platform::workers().waitForDone();
        platform::workers().setMaxThreadCount(before_);
    }
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

private:
    int before_;
};
