// For tests of the threads' schedules: one thread of a job held back until every other thread
// of the job has finished or waits for another, so that they meet its work not yet done
// whatever the machine's timing. Held back nowhere but in tests.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>

#include "physics/fast/worker_pool.h"

namespace talvero::fast {

class HoldBack {
  public:
    // Thread `thread` of the next jobs is held back; -1 for none.
    void hold(int thread) { held_ = thread; }
    bool holding() const { return held_ >= 0; }
    // Before a job is handed to the threads.
    void begin() { arrived_.store(0, std::memory_order_relaxed); }
    // As thread `thread` of `threads` starts: the one held back waits for the others (for a
    // second at most, in case one of them never waits or finishes).
    void start(int thread, int threads) const {
        if (thread != held_) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::uint32_t spins = 0;
        while (std::popcount(arrived_.load(std::memory_order_acquire)) < threads - 1 &&
               std::chrono::steady_clock::now() < until) {
            pauseWhileWaiting(spins);
        }
    }
    // Thread `thread` waits for another, or is done.
    void arrive(int thread) {
        if (held_ < 0 || thread == held_) return;
        arrived_.fetch_or(std::uint64_t{1} << thread, std::memory_order_release);
    }

  private:
    int held_ = -1;
    std::atomic<std::uint64_t> arrived_{0};  // a bit per thread
    static_assert(WorkerPool::mostThreads <= 64);
};

}  // namespace talvero::fast
