// A thread's time on its share of a job, its waits for other threads left out, and the
// processor time it had meanwhile: what a schedule reads to tell how much work its threads
// did (a thread that was not running did none).
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <chrono>

#include "physics/fast/worker_pool.h"

namespace talvero::fast {

class WorkTimer {
  public:
    using Clock = std::chrono::steady_clock;
    // Times until destroyed, and then sets `busy` to the seconds less the waits, and `ran` to
    // the processor seconds (negative where the system does not tell them).
    WorkTimer(double& busy, double& ran)
        : busy_(busy), ran_(ran), start_(Clock::now()), ranBefore_(threadProcessorSeconds()) {}
    ~WorkTimer() {
        busy_ = std::chrono::duration<double>(Clock::now() - start_ - waited_).count();
        ran_ = ranBefore_ < 0.0 ? -1.0 : threadProcessorSeconds() - ranBefore_;
    }
    WorkTimer(const WorkTimer&) = delete;
    WorkTimer& operator=(const WorkTimer&) = delete;
    // A wait that began at `from` ends now.
    void waitedSince(Clock::time_point from) { waited_ += Clock::now() - from; }

  private:
    double& busy_;
    double& ran_;
    Clock::time_point start_;
    double ranBefore_;
    Clock::duration waited_{};
};

}  // namespace talvero::fast
