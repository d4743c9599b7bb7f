// Work over the indices 0 .. count - 1 cut into one range for each thread of a pool, in order:
// thread t takes the t-th range, so that what each range makes can be put together in order.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstddef>

#include "physics/fast/worker_pool.h"

namespace talvero::fast {

// The first index of range t of `threads` nearly equal ranges of `count` indices.
inline std::size_t rangeBegin(std::size_t count, int threads, int t) {
    return count * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads);
}

// Runs work(t, begin, end) for every thread t of the pool on its range, and returns when all
// are done.
template <class Work>
void onRanges(WorkerPool& pool, std::size_t count, Work&& work) {
    const int threads = pool.threads();
    auto job = [&](int t) {
        work(t, rangeBegin(count, threads, t), rangeBegin(count, threads, t + 1));
    };
    pool.run(job);
}

}  // namespace talvero::fast
