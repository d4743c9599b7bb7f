// Where a step's time goes, phase by phase, for measuring the fast step: compiled in only when
// TALVERO_PHASE_TIMES is defined (the CMake option of the same name), and otherwise nothing.
// A timed phase adds its wall-clock time to its total; the totals are read and reset by the
// benchmarks that print them.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <array>
#include <chrono>
#include <cstddef>

namespace talvero::fast {

enum class Phase : std::size_t {
    Integrate,
    Lists,     // the lists made or brought up to date before the passes
    Gather,    // the threads' calls gathered from the lists
    Walk,      // the threads making their calls
    Stops,     // what follows a stop of the threads: anchoring again, the rest of the turn
    Turns,     // the passes made by turns on one thread (either walk)
    Sequence,  // the call sequence on one thread, made and followed, and the levels
    Shares,    // the levels' calls shared out among the threads
    Count
};

constexpr const char* phaseNames[] = {"integrate", "lists", "gather",   "walk",
                                      "stops",     "turns", "sequence", "shares"};

struct PhaseTimes {
    std::array<double, static_cast<std::size_t>(Phase::Count)> seconds{};
    std::array<unsigned long long, static_cast<std::size_t>(Phase::Count)> counts{};
};

#ifdef TALVERO_PHASE_TIMES
inline PhaseTimes& phaseTimes() {
    static PhaseTimes times;
    return times;
}

// Times its own lifetime as phase `phase`.
class PhaseTimer {
  public:
    explicit PhaseTimer(Phase phase) : phase_(phase), start_(std::chrono::steady_clock::now()) {}
    ~PhaseTimer() {
        const auto k = static_cast<std::size_t>(phase_);
        phaseTimes().seconds[k] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        ++phaseTimes().counts[k];
    }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

  private:
    Phase phase_;
    std::chrono::steady_clock::time_point start_;
};
#define TALVERO_PHASE_JOIN2(a, b) a##b
#define TALVERO_PHASE_JOIN(a, b) TALVERO_PHASE_JOIN2(a, b)
#define TALVERO_TIME_PHASE(phase) \
    const ::talvero::fast::PhaseTimer TALVERO_PHASE_JOIN(phaseTimer, __LINE__)(phase)
#else
#define TALVERO_TIME_PHASE(phase) ((void)0)
#endif

}  // namespace talvero::fast
