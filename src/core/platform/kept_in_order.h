#pragma once

// A filter over a long list of records whose cost is reading every record, not what it keeps.

#include <QThreadPool>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/platform/pieces.h"
#include "core/platform/platform.h"

namespace platform {

// The records of `list` that `keep` lets through, in the list's order. A long list is looked through in pieces on
// the worker threads and the caller's, so `keep` must only read, and nothing may change the list meanwhile
// (the caller's thread, which alone changes the store, is waiting). What is summed over the kept records is summed
// by the caller in the list's order, as a plain walk sums it.
template <class T, class Keep>
std::vector<std::shared_ptr<T>> keptInOrder(const std::vector<std::shared_ptr<T>> &list, const Keep &keep) {
    constexpr std::size_t kPiece = 4096;
    const std::size_t threads = std::size_t(std::max(1, workers().maxThreadCount()));
    const std::size_t pieces = std::clamp<std::size_t>(list.size() / kPiece, 1, threads);
    std::vector<std::vector<std::shared_ptr<T>>> kept(pieces);
    const auto look = [&list, &keep, &kept, pieces](std::size_t piece) {
        const std::size_t first = list.size() * piece / pieces;
        const std::size_t last = list.size() * (piece + 1) / pieces;
        for (std::size_t i = first; i < last; ++i)
            if (keep(*list[i])) kept[piece].push_back(list[i]);
    };
    runPieces(pieces, look);
    std::vector<std::shared_ptr<T>> all = std::move(kept[0]);
    for (std::size_t piece = 1; piece < pieces; ++piece) all.insert(all.end(), kept[piece].begin(), kept[piece].end());
    return all;
}

}  // namespace platform
