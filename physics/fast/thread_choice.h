// Whether a step's passes take the threads: chosen by timing both ways now and then, so that a
// step on threads is never much slower than one on a single thread where the threads do not
// pay (a small world, a machine whose cores are busy). Which way a step goes changes only its
// speed: both give the same bits.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

namespace talvero::fast {

class ThreadChoice {
  public:
    // Whether the next step takes the threads.
    bool threaded() const { return step_ < trialSteps ? step_ < trialSteps / 2 : threadsPay_; }
    // The passes of a step begin and end.
    void begin() { start_ = std::chrono::steady_clock::now(); }
    void end() {
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (step_ < trialSteps) trials_[step_] = took;
        if (++step_ == trialSteps) threadsPay_ = fastest(0) < fastest(trialSteps / 2);
        if (step_ == cycleSteps) step_ = 0;
    }

  private:
    // Each cycle times its first steps on the threads, then as many on one, and takes the faster
    // way for the rest of it. Each way's first steps are left out (the bodies come into the
    // caches of the threads that now make their calls, the threads make their schedules), and
    // the fastest of the rest are compared: a machine busy with other work, or a step that costs
    // more than others (a build of the lists), only ever makes a step slower.
    static constexpr std::uint32_t trialSteps = 16;
    static constexpr std::uint32_t warmUpSteps = 2;
    static constexpr std::uint32_t cycleSteps = 256;
    double fastest(std::uint32_t from) const {
        const auto first = trials_.begin() + from + warmUpSteps;
        return *std::min_element(first, first + (trialSteps / 2 - warmUpSteps));
    }
    std::uint32_t step_ = 0;
    std::array<double, trialSteps> trials_{};
    bool threadsPay_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace talvero::fast
