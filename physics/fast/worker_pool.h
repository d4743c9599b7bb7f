// Threads for the step, started once and kept: a job handed to the pool runs on every thread
// at once, the caller's own being thread 0, and the call returns when every thread is done.
// Handing a job over allocates nothing and starts no thread.
//
// Between jobs the workers spin for a short while, since a step hands over several jobs in
// quick succession, and then sleep until the next one.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace talvero::fast {

// A pause in a loop that waits for another thread: the processor's own hint where it has one,
// and after `spins` rounds a yield, so that on a machine with fewer free cores than threads
// the thread it waits for gets to run.
void pauseWhileWaiting(std::uint32_t& spins);

// A wait for another thread that pauses as pauseWhileWaiting does and tells when it has lasted
// too long: far longer than the threads' work takes on a machine with idle cores, and soon
// reached where the thread waited for is not running (the cores busy with other work), where
// the rest of the work is best left to one thread. The clock is read once a yield.
class BoundedWait {
  public:
    static constexpr std::chrono::milliseconds longest{10};
    // Pauses once; false when the wait has lasted longer than `longest`.
    bool pause() {
        pauseWhileWaiting(spins_);
        if (spins_ != 0) return true;
        const auto now = std::chrono::steady_clock::now();
        if (since_ == std::chrono::steady_clock::time_point{}) since_ = now;
        return now - since_ <= longest;
    }

  private:
    std::uint32_t spins_ = 0;
    std::chrono::steady_clock::time_point since_{};
};

// The cores this process may run on (at least 1): more threads than that only wait for each
// other, spinning.
int usableCores();

// The processor time the calling thread has had, in seconds, where the system tells it
// precisely (Linux); otherwise a negative number.
double threadProcessorSeconds();

class WorkerPool {
  public:
    // The most threads a pool of the fast step is given.
    static constexpr int mostThreads = 64;
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() { resize(1); }

    // Threads in all, the caller's included: at least 1. Starts or stops workers only when the
    // count changes.
    void resize(int threads);
    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Runs job(t) for t = 0 .. threads() - 1, each on its own thread (0 on the caller's), and
    // returns when all have returned. A job must not hand work to the pool itself.
    template <class Job>
    void run(Job& job) {
        if (workers_.empty()) {
            const Clock::time_point start = Clock::now();
            job(0);
            busy_[0].seconds += std::chrono::duration<double>(Clock::now() - start).count();
            return;
        }
        runOnAll([](void* context, int thread) { (*static_cast<Job*>(context))(thread); }, &job);
    }

    // The seconds the threads have spent in jobs since the pool was made, all added up: what
    // one thread would take for the same work, at the threads' speed, with any wait within a
    // job counted as work.
    double jobSeconds() const;

  private:
    using Clock = std::chrono::steady_clock;
    // Per thread, on a line of its own: written by its thread within a job, read between jobs.
    struct alignas(64) Busy {
        double seconds = 0.0;
    };
    std::array<Busy, mostThreads> busy_{};
    // Runs a job's entry on thread `thread`, timed.
    void enter(int thread) {
        const Clock::time_point start = Clock::now();
        entry_(context_, thread);
        busy_[static_cast<std::size_t>(thread)].seconds +=
            std::chrono::duration<double>(Clock::now() - start).count();
    }
    using Entry = void (*)(void* context, int thread);
    void runOnAll(Entry entry, void* context);
    // The next job's generation, and every sleeping worker woken for it.
    void nextGeneration();
    // Thread `thread`'s loop, from the job after generation `seen`.
    void work(int thread, std::uint64_t seen);

    std::vector<std::thread> workers_;
    Entry entry_ = nullptr;
    void* context_ = nullptr;
    // Bumped for every job (and to stop), under `sleep_`; the workers wait for it to change,
    // spinning first, then asleep on `wake_`. A mutex and a condition variable rather than the
    // atomic's own wait: where the system has no futex, some standard libraries' atomic wait
    // can miss a notification, and the worker would sleep through its job.
    std::atomic<std::uint64_t> generation_{0};
    std::mutex sleep_;
    std::condition_variable wake_;
    std::atomic<int> unfinished_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace talvero::fast
