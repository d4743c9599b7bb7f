// Whether a step's passes take the threads: chosen by timing both ways now and then, so that a
// step on threads is never much slower than one on a single thread where the threads do not
// pay (a small world, a machine whose cores are busy). Which way a step goes changes only its
// speed: both give the same bits.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <chrono>
#include <cstdint>

namespace talvero::fast {

class ThreadChoice {
  public:
    // Whether the next step takes the threads.
    bool threaded() const { return step_ < trialSteps ? step_ % 2 == 0 : threadsPay_; }
    // The passes of a step begin and end.
    void begin() { start_ = std::chrono::steady_clock::now(); }
    void end() {
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (step_ < trialSteps) (step_ % 2 == 0 ? onThreads_ : onOne_) += took;
        if (++step_ == trialSteps) threadsPay_ = onThreads_ < onOne_;
        if (step_ == cycleSteps) {
            step_ = 0;
            onThreads_ = onOne_ = 0.0;
        }
    }

  private:
    // Each cycle times its first steps on the threads and on one by turns, so that steps that
    // cost more than others (a build of the lists) fall on both sides alike, and takes the
    // faster way for the rest of it.
    static constexpr std::uint32_t trialSteps = 16;
    static constexpr std::uint32_t cycleSteps = 256;
    std::uint32_t step_ = 0;
    double onThreads_ = 0.0, onOne_ = 0.0;
    bool threadsPay_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace talvero::fast
