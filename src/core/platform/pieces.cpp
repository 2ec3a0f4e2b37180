#include "core/platform/pieces.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "core/platform/platform.h"

namespace platform {
namespace {

// Shared with the helpers queued on the workers: one that starts after the caller took the last piece finds
// nothing left and touches nothing of the caller's.
struct PieceRun {
    std::size_t count = 0;
    const std::function<void(std::size_t)> *piece = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    std::size_t done = 0;
    std::exception_ptr error;

    void takePieces() {
        for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
            std::exception_ptr failed;
            try {
                (*piece)(k);
            } catch (...) {
                failed = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (failed && !error) error = failed;
            if (++done == count) allDone.notify_all();
        }
    }
};

}  // namespace

void runPieces(std::size_t count, const std::function<void(std::size_t)> &piece) {
    if (count == 0) return;
    if (count == 1) {
        piece(0);
        return;
    }
    auto run = std::make_shared<PieceRun>();
    run->count = count;
    run->piece = &piece;
    QThreadPool &pool = workers();
    const std::size_t helpers = std::min(count - 1, std::size_t(std::max(0, pool.maxThreadCount())));
    for (std::size_t i = 0; i < helpers; ++i) pool.start([run] { run->takePieces(); });
    run->takePieces();
    // Every piece is taken by now; those still running are running, never queued, so this wait ends.
    std::unique_lock lock(run->mutex);
    run->allDone.wait(lock, [&] { return run->done == count; });
    if (run->error) std::rethrow_exception(run->error);
}

}  // namespace platform
