// The calls of the levels (fast/call_levels.h) shared out among threads, with the same bits as
// one thread makes.
//
// A call changes its two circles and nothing else, so the result stays the same for any order
// of the calls in which every circle meets its calls in the walk's order. The levels' order is
// one such order, a total one. Each circle belongs to one thread, by where it lies: the
// circles are cut into strips across x, each with about as many calls. A call is made by the
// thread of its first circle, and each thread makes its calls in the levels' order.
//
// A circle whose calls are made by more than one thread (one near the edge of a strip) counts
// its calls as they are made; before a call on it, the thread waits until the count says that
// every earlier call on that circle is done, in whichever thread. No call ever waits for a
// later one in the levels' order, so the thread holding the earliest call not yet made can
// always go on: nothing deadlocks. Waits are rare where strips are wide (a long pile): a
// thread waits only at the edges of its strip, and only when the thread beside it is behind.
//
// The strips are cut for as much work each: a circle's calls, and several times as many for
// those of its calls that found their contact (in the last run on one thread, where they are
// counted). Calls differ in cost, the deep end of a pile making more contacts, and the thread with
// the most work sets the pace of all: its neighbours wait for it at the edges, and theirs for them.
//
// A call that leaves a circle at its drift limit stops every thread, as does a call that waits
// for more than a few milliseconds (another thread not running), and every circle is put
// back as it was before the first call, as in the levels' own run. Sharing the calls out costs
// about as much as making the levels, so new levels make their first runs on one thread.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/body.h"
#include "physics/fast/call_levels.h"
#include "physics/fast/worker_pool.h"

namespace talvero::fast {

class LevelSchedule {
  public:
    // Runs of new levels made on one thread before their calls are shared out.
    static constexpr std::uint64_t runsBeforeSharing = 2;

    // Makes the calls of `levels`, which were made from `sequence` on `circles`, on the pool's
    // threads. As CallLevels::run: false, with every circle back as it was, when a call leaves
    // a circle at its drift limit.
    bool run(CallLevels& levels, const std::vector<SequenceCall>& sequence,
             const std::vector<Body*>& circles, WorkerPool& pool);

    // Whether the last run was given up because a thread waited too long for another (one that
    // was not running, on a machine whose cores are busy): its passes are best left to one thread.
    bool gaveUp() const { return gaveUp_.load(std::memory_order_relaxed); }
    // Whether the last run shared its calls out among the threads (rather than making them on
    // one, as the first runs of new levels do).
    bool shared() const { return shared_; }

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

    // Calls made on circles shared by threads, and their share of all calls, of the last run
    // that shared out its calls afresh: for measuring where the strips cut.
    std::size_t sharedCalls() const { return sharedCalls_; }
    std::size_t allCalls() const { return allCalls_; }

  private:
    // The calls of the levels shared out afresh, for `threads` threads.
    void make(const CallLevels& levels, const std::vector<SequenceCall>& sequence,
              const std::vector<Body*>& circles, int threads);
    void runThread(int thread, const std::vector<SequenceCall>& sequence);

    // A call on a shared circle: its place among the thread's calls, the circle, and how many
    // calls on the circle come before it.
    struct Wait {
        std::uint32_t at;
        std::uint32_t circle;
        std::uint32_t before;
    };
    // A level's calls in one thread: pairs from `begin`, fixed-body calls from `fixed`.
    struct Group {
        std::uint32_t begin, fixed, end;
    };
    struct alignas(64) Share {
        std::vector<std::uint32_t> circles;      // its own, ascending
        std::vector<CallLevels::Planned> calls;  // in the levels' order
        std::vector<Wait> waits;                 // in the same order
        std::vector<Group> groups;
        CallLevels::SpareLanes spare;
    };

    std::vector<std::unique_ptr<Share>> shares_;
    // Per circle: calls made on it so far in this run (kept for shared circles only).
    std::unique_ptr<std::atomic<std::uint32_t>[]> made_;
    std::size_t circles_ = 0;
    std::uint64_t levelsMade_ = 0;  // the levels the shares were made for
    std::uint64_t levelsSeen_ = 0;  // the levels of the last run, and how many runs they made
    std::uint64_t runsOfLevels_ = 0;
    int stripsAge_ = 0;  // shares made on the strips since they were cut
    std::atomic<bool> stopped_{false};
    std::atomic<bool> gaveUp_{false};
    bool shared_ = false;
    std::size_t sharedCalls_ = 0, allCalls_ = 0;
    // Scratch for making the shares.
    std::vector<std::uint32_t> owner_, order_, count_;
    // Per circle: the contacts its turns found in the levels' last run on one thread.
    std::vector<std::uint32_t> contacts_;
};

}  // namespace talvero::fast
