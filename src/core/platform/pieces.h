#pragma once

// Work split in pieces over the worker threads, safe to call from a worker.

#include <cstddef>
#include <functional>

namespace platform {

// Runs piece(0) … piece(count - 1), each once, on the calling thread and on the workers that are free, and returns
// when all have run. The caller takes every piece no worker has begun: it never waits for work queued behind
// itself, so a job on the workers may call it on a pool of one thread, or with every thread busy. The first error
// a piece threw is thrown here once all have ended.
void runPieces(std::size_t count, const std::function<void(std::size_t)> &piece);

// Each element of a random-access range, as runPieces runs pieces.
template <class Items, class Work>
void forEachInPieces(Items &items, const Work &work) {
    runPieces(std::size(items), [&](std::size_t k) { work(items[k]); });
}

}  // namespace platform
