#include "physics/fast/worker_pool.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TALVERO_SPIN_PAUSE() _mm_pause()
#else
#define TALVERO_SPIN_PAUSE() ((void)0)
#endif

#if defined(__linux__)
#include <sched.h>
#include <time.h>
#endif

namespace talvero::fast {

namespace {

// Rounds of spinning before a waiting thread yields (about thirty microseconds: longer than
// most gaps between the jobs of a step, since a yield may keep the thread from its next job
// for tens of microseconds, as it did at one job in ten when it came every 256 rounds; and
// short enough that threads sharing a core, until the system spreads them out, hold each
// other up by little), and before an idle worker sleeps (the gap between the jobs of one step,
// not between steps of a slow caller).
constexpr std::uint32_t spinsBeforeYield = 1024;
constexpr std::uint32_t spinsBeforeSleep = 1 << 14;

}  // namespace

void pauseWhileWaiting(std::uint32_t& spins) {
    if (++spins < spinsBeforeYield) {
        TALVERO_SPIN_PAUSE();
    } else {
        spins = 0;
        std::this_thread::yield();
    }
}

int usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

double threadProcessorSeconds() {
#if defined(__linux__)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
#endif
    return -1.0;
}

void WorkerPool::resize(int threads) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A web build without threads has the caller's thread only.
    threads = 1;
#endif
    if (threads < 1) threads = 1;
    if (threads == this->threads()) return;
    if (!workers_.empty()) {
        stopping_.store(true, std::memory_order_relaxed);
        nextGeneration();
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
        stopping_.store(false, std::memory_order_relaxed);
    }
    // A worker waits for the generation after this one, even if it starts after a job has
    // been handed over.
    const std::uint64_t now = generation_.load(std::memory_order_relaxed);
    for (int t = 1; t < threads; ++t)
        workers_.emplace_back([this, t, now] { work(t, now); });
}

double WorkerPool::jobSeconds() const {
    double seconds = 0.0;
    for (const Busy& b : busy_)
        seconds += b.seconds;
    return seconds;
}

void WorkerPool::nextGeneration() {
    {
        // Under the lock, so that a worker between its last look and falling asleep cannot
        // miss the change.
        const std::lock_guard<std::mutex> lock(sleep_);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
}

void WorkerPool::runOnAll(Entry entry, void* context) {
    entry_ = entry;
    context_ = context;
    unfinished_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
    nextGeneration();
    enter(0);
    std::uint32_t spins = 0;
    while (unfinished_.load(std::memory_order_acquire) != 0)
        pauseWhileWaiting(spins);
}

void WorkerPool::work(int thread, std::uint64_t seen) {
    for (;;) {
        std::uint64_t now = generation_.load(std::memory_order_acquire);
        // Yielding now and then, as any wait does: a thread of the pool that shares this core
        // with the worker (until the system spreads them out) may hold the job it waits for.
        std::uint32_t pauses = 0;
        for (std::uint32_t spins = 0; now == seen && spins < spinsBeforeSleep; ++spins) {
            pauseWhileWaiting(pauses);
            now = generation_.load(std::memory_order_acquire);
        }
        if (now == seen) {
            std::unique_lock<std::mutex> lock(sleep_);
            wake_.wait(lock, [&] { return generation_.load(std::memory_order_acquire) != seen; });
            now = generation_.load(std::memory_order_acquire);
        }
        seen = now;
        if (stopping_.load(std::memory_order_relaxed)) return;
        enter(thread);
        unfinished_.fetch_sub(1, std::memory_order_acq_rel);
    }
}

}  // namespace talvero::fast
