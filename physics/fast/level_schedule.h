// The calls of the levels (fast/call_levels.h) shared out among threads, with the same bits as
// one thread makes.
//
// A call changes its two circles and nothing else, so the result stays the same for any order
// of the calls in which every circle meets its calls in the walk's order. The levels' order is
// one such order, a total one, and within a level any order will do. Each circle belongs to one
// thread, by where it lies: the circles are cut into strips across x. A call is made by the
// thread of its first circle, and each thread makes its calls in the levels' order. Each level's
// calls are kept ordered by thread, so that a thread's calls of a level lie side by side where
// the levels keep them, and sharing the calls out copies none of them.
//
// A circle whose calls are made by more than one thread (one near the edge of a strip) counts
// its calls as they are made; a call on it is made only once the count says that every earlier
// call on that circle is done, in whichever thread. Until then the thread puts the call off and
// goes on with its later calls, putting off too every one on a circle of a call put off, so that
// each circle still meets its calls in the levels' order; it makes the calls put off, in their
// order, as soon as they are ready, and waits for them only after many, or at the end of a run
// of the levels. No call ever waits for a later one in the levels' order, so the earliest call
// not yet made can always be made: nothing deadlocks. A thread beside a slower one so goes on
// with the circles inside its strip instead of keeping the slower one's pace.
//
// The strips are cut for as much work each, and the work is measured: at first a circle's work
// is its calls, and then each thread's time making calls is shared out among its circles as
// their work was, and the strips are cut again when one thread takes much longer than the rest.
// Calls differ in cost in ways no count foretells (contacts, walls, the cache), and the thread
// with the most work sets the pace of all: the others wait for it at the end of each run.
//
// A call that leaves a circle at its drift limit stops every thread, as does a call that waits
// for more than a few milliseconds (another thread not running), and every circle is put
// back as it was before the first call, as in the levels' own run.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "physics/body.h"
#include "physics/fast/call_levels.h"
#include "physics/fast/hold_back.h"
#include "physics/fast/worker_pool.h"

namespace talvero::fast {

class LevelSchedule {
  public:
    // Makes the calls of `levels`, which were made from `sequence` on `circles`, on the pool's
    // threads. As CallLevels::run: false, with every circle back as it was, when a call leaves
    // a circle at its drift limit.
    bool run(CallLevels& levels, const std::vector<SequenceCall>& sequence,
             const std::vector<Body*>& circles, WorkerPool& pool);

    // Whether the last run was given up because a thread waited too long for another (one that
    // was not running, on a machine whose cores are busy): its passes are best left to one thread.
    bool gaveUp() const { return gaveUp_.load(std::memory_order_relaxed); }
    // The seconds of work the threads did in the last run, if it made every call: each thread's
    // time making calls, waits and any time it did not run left out. 0 where that cannot be told.
    double work() const { return work_seconds_; }

    // visit(t, i) for every circle i of `circles` circles on thread t of the pool that made its
    // calls in the last run (so that, for each thread, its bodies stay in its cache), each
    // thread taking its own circles in ascending order; false, visiting none, when the last run's
    // shares are for another count of circles or another pool.
    template <class Visit>
    bool forOwnCircles(std::size_t circles, WorkerPool& pool, Visit&& visit) {
        if (circles_ != circles || shares_.size() != static_cast<std::size_t>(pool.threads()))
            return false;
        auto job = [&](int t) {
            for (const std::uint32_t i : shares_[static_cast<std::size_t>(t)]->circles)
                visit(t, i);
        };
        pool.run(job);
        return true;
    }

    // Calls the threads put off in the last run, their shared circles not yet ready, for
    // measuring.
    std::size_t callsPutOff() const { return callsPutOff_; }
    // For tests: thread `thread` of the next runs makes its first call only once every other
    // thread has finished or waits (fast/hold_back.h); -1 for none.
    void holdBack(int thread) { holdBack_.hold(thread); }

    // Calls made on circles shared by threads, and their share of all calls, of the last run
    // that shared out its calls afresh: for measuring where the strips cut.
    std::size_t sharedCalls() const { return sharedCalls_; }
    std::size_t allCalls() const { return allCalls_; }

  private:
    // The calls of the levels shared out afresh among the pool's threads: each level's calls
    // ordered by thread, and each thread's waits.
    void make(CallLevels& levels, const std::vector<SequenceCall>& sequence,
              const std::vector<Body*>& circles, WorkerPool& pool);
    // Each circle's thread, by strips across x cut for as much work each, the circles sorted
    // across x again or in the order of the last cut.
    void cutStrips(const CallLevels& levels, const std::vector<Body*>& circles, std::size_t threads,
                   bool sortAgain);
    // Each circle's work, its thread's time shared out among its circles as their work was.
    void retune();
    // Whether the busiest thread of the runs timed took longer than the others by more than a
    // little; if not, the times are measured afresh.
    bool unbalanced();
    void runThread(int thread, const CallLevels& levels, const std::vector<SequenceCall>& sequence);

    // A call on a shared circle: its place among the levels' calls, the circle, how many calls
    // on the circle come before it in a run of the levels, and how many there are in a run.
    struct Wait {
        std::uint32_t at;
        std::uint32_t circle;
        std::uint32_t before;
        std::uint32_t perRun;
    };
    // A call put off: its place among the levels' calls, and its waits.
    struct PutOff {
        std::uint32_t at, waits, waitsEnd;
    };
    // One thread's calls of a level: its pairs and its fixed-body calls, each a range of the
    // levels' calls.
    struct Range {
        std::uint32_t pairs, pairsEnd, fixed, fixedEnd;
    };
    struct alignas(64) Share {
        std::vector<std::uint32_t> circles;  // its own, ascending
        std::vector<Wait> waits;             // in the levels' order
        CallLevels::SpareLanes spare;
        double busy = 0.0;  // seconds making calls in the last run, waits left out
        double ran = -1.0;  // seconds the thread ran in it, negative where not known
        // Scratch for ordering a level's calls by thread, and for counting the calls on each
        // shared circle.
        std::vector<std::uint32_t> callsBefore;
        std::size_t sharedCalls = 0;
        std::vector<CallLevels::Planned> planned;
        std::vector<CallLevels::Ends> ends;
        // The calls put off in a run, and per circle how many of them are on it.
        std::vector<PutOff> putOff;
        std::size_t putOffCalls = 0;  // in the run
        std::vector<std::uint16_t> blocked;
        bool blockedSet = false;  // some count may not be 0
        // The calls of a group that can be made now, and their waits.
        CallLevels::Planned chunk[64];
        std::pair<std::uint32_t, std::uint32_t> chunkWaits[64];
    };

    std::vector<std::unique_ptr<Share>> shares_;
    // Per level and thread (level * threads + thread), where the thread's calls are.
    std::vector<Range> ranges_;
    // Per circle: calls made on it so far in this run (kept for shared circles only).
    std::unique_ptr<std::atomic<std::uint32_t>[]> made_;
    std::size_t circles_ = 0;
    std::uint64_t levelsMade_ = 0;  // the levels the shares were made for
    int stripsAge_ = 0;             // shares made on the strips since they were cut
    std::atomic<bool> stopped_{false};
    std::atomic<bool> gaveUp_{false};
    // Per circle, the work of its calls; per thread, its time making calls in the runs timed
    // since the shares were made, and how many runs that is.
    std::vector<float> work_;
    std::vector<double> busy_;
    std::uint32_t timedRuns_ = 0;
    std::uint32_t timedRunsForCut_ = 0;  // before the strips may be cut again by the times
    double work_seconds_ = 0.0;
    std::size_t sharedCalls_ = 0, allCalls_ = 0;
    std::size_t callsPutOff_ = 0;
    HoldBack holdBack_;
    // Per circle: its thread, and whether calls are made on it by more than one thread.
    std::vector<std::uint32_t> owner_;
    std::vector<unsigned char> sharedCircle_;
    // The circles in order across x, of the last cut.
    std::vector<std::uint32_t> order_;
};

}  // namespace talvero::fast
