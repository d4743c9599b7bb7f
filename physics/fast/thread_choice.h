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
#include <numeric>

namespace talvero::fast {

class ThreadChoice {
  public:
    // Whether the next step takes the threads.
    bool threaded() const { return step_ < trialSteps ? step_ < trialSteps / 2 : threadsPay_; }
    // The passes of a step begin and end; `work` is the seconds of work its threads did, as
    // far as it was measured (0 where it was not), and `untypical` whether the step was no
    // measure of the threads: they left the rest of it to one thread, or lost their cores to
    // other work for a while (as before the system spreads a new pool's threads out).
    void begin() { start_ = std::chrono::steady_clock::now(); }
    void end(double work = 0.0, bool untypical = false) {
        record(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(),
               work, untypical);
    }
    // The same, for a step that took `took` seconds.
    void record(double took, double work = 0.0, bool untypical = false) {
        if (step_ >= trialSteps) {
            // Steps grown far slower or faster than the trial's of the way taken (a block that
            // fell free now landing, or a landing over) have both ways tried again at once, not
            // at the end of the cycle: how much the threads gain changes with what the steps do.
            since_ += took;
            if (++sinceSteps_ == changedFor) {
                const double usual = changedFor * usual_;
                if (since_ > changedBy * usual || changedBy * since_ < usual) {
                    restart();
                    return;
                }
                since_ = 0.0;
                sinceSteps_ = 0;
            }
            if (++step_ == cycle()) restart();
            return;
        }
        trials_[step_] = took;
        if (step_ >= warmUpSteps && step_ < trialSteps / 2) untypical_ = untypical_ || untypical;
        // Threads that did far more work in most steps than those steps took pay without a
        // trial of one thread: that would take at least about as long as the work.
        if (step_ >= warmUpSteps && step_ < trialSteps / 2 && work >= clearWinBy * took)
            ++clearWins_;
        ++step_;
        if (step_ == trialSteps / 2 && 2 * clearWins_ >= timedSteps) {
            decide(true);
        } else if (step_ == trialSteps) {
            decide(typical(0) < typical(trialSteps / 2));
        }
    }
    // A step of another kind was taken: a verdict ages with every step, so that one made
    // on steps of long ago (balls at rest in the air before a fall) is tried again when such
    // steps come back (a pile landing). A trial waits for steps of its own kind.
    void skip() {
        if (step_ >= trialSteps && ++step_ == cycle()) restart();
    }

  private:
    // Each cycle times its first steps on the threads, then as many on one, and takes the faster
    // way for the rest of it. Each way's first steps are left out (the bodies come into the
    // caches of the threads that now make their calls, the threads make their schedules), and
    // the rest are compared by their sums, the slowest of each left out: a machine busy with
    // other work only ever makes a step slower. Not by the fastest step alone: in free fall the
    // steps on one thread differ tenfold (all circles anchored again in one, none in the next),
    // while those on the threads cost about the same each time.
    static constexpr std::uint32_t trialSteps = 16;
    static constexpr std::uint32_t warmUpSteps = 2;
    // A cycle of one thread is shorter: its next trial costs the steps on the threads only
    // if they do not pay, while a verdict for one thread made in a pile's impact, where the
    // threads stop often, would hold through the landing that follows, where they pay.
    // Shorter still where a timed step on the threads was untypical: in a pile's impact they
    // stop so often that they give up for a few steps, after which they pay again, and a new
    // pool's threads may share cores for a few steps (then the verdict stands for as many
    // steps as the trial had on one thread).
    static constexpr std::uint32_t cycleSteps = 256;
    static constexpr std::uint32_t oneThreadCycleSteps = 64;
    static constexpr std::uint32_t afterUntypicalCycleSteps = trialSteps + trialSteps / 2;
    std::uint32_t cycle() const {
        return threadsPay_  ? cycleSteps
               : untypical_ ? afterUntypicalCycleSteps
                            : oneThreadCycleSteps;
    }
    // How many times the step's time the threads' work must be, in most timed steps on them,
    // for the trial on one thread to be left out: so far that no cost of the threads' own (the
    // calls dearer on threads than on one) could make one thread faster.
    static constexpr double clearWinBy = 2.0;
    static constexpr std::uint32_t timedSteps = trialSteps / 2 - warmUpSteps;  // each way
    // Blocks of steps whose mean is more than so many times the trial's mean of the way taken,
    // or less than its share of it, start the trial again.
    static constexpr std::uint32_t changedFor = 16;
    static constexpr double changedBy = 2.0;
    void restart() {
        step_ = 0;
        clearWins_ = 0;
        untypical_ = false;
    }
    void decide(bool threads) {
        threadsPay_ = threads;
        step_ = trialSteps;
        usual_ = typical(threads ? 0 : trialSteps / 2) / (timedSteps - 1);
        since_ = 0.0;
        sinceSteps_ = 0;
    }
    // The sum of the timed steps of a way's trial, the slowest left out.
    double typical(std::uint32_t from) const {
        const auto first = trials_.begin() + from + warmUpSteps;
        const auto last = first + timedSteps;
        return std::accumulate(first, last, 0.0) - *std::max_element(first, last);
    }
    std::uint32_t step_ = 0;
    std::array<double, trialSteps> trials_{};
    bool threadsPay_ = false;
    std::uint32_t clearWins_ = 0;  // timed steps on the threads that showed them paying
    bool untypical_ = false;       // a timed step on the threads
    double usual_ = 0.0;           // the mean step of the way taken, in its trial
    double since_ = 0.0;           // the seconds of the steps of this block since
    std::uint32_t sinceSteps_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace talvero::fast
