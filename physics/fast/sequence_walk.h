// A pass of the anchored walk's call sequence made on several threads, in the walk's order,
// with the bits of one thread.
//
// Each circle belongs to one thread by the strip across x it lies in, and a call is made by
// the thread of its first circle: each thread takes its circles' turns from the lists in list
// order, so the calls of a thread come in the walk's order. A thread publishes where it is in
// the walk (the place of its next call), and a call on a circle that another thread calls on
// too waits until that thread is past it: every earlier call on the circle is then done, and
// no later one begins before this one is. The thread furthest behind never waits, so nothing
// deadlocks.
//
// A call after which a circle stands at its drift limit ends the pass in the walk: from there
// the lists change. The thread that makes it marks the stop there and makes no more calls; the
// other threads make every call before the stop and none after it that they have not begun.
// Calls after the stop already made are undone from a record of what they changed, the latest
// first, so that every circle stands as the walk leaves it just after the call at the stop.
// Of two stops, the earlier holds.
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
#include "physics/fast/candidates.h"
#include "physics/fast/partner_list.h"
#include "physics/fast/worker_pool.h"

namespace talvero::fast {

class SequenceWalk {
  public:
    // Makes the calls of one pass of the anchored walk on lists without loose circles
    // (`later` the later lists) on the pool's threads. True when a call has left one of its
    // circles as far from its anchor as its drift limit: that call is then in `stop`, every
    // call up to it is made and none after it. `found` is set when a call up to there (or in
    // the whole pass) found its contact.
    bool run(const Candidates& c, const std::vector<PartnerList>& later, WorkerPool& pool,
             bool& found, SequenceCall& stop);

    // The lists have a call that the threads' calls lack: they are gathered again. Until then
    // they are kept from pass to pass, as the sequence on one thread is.
    void forget() { gathered_ = false; }

  private:
    void cutStrips(const std::vector<Body*>& circles, int threads);
    void gather(int thread, const Candidates& c, const std::vector<PartnerList>& later);
    void walk(int thread);

    struct Call {
        SequenceCall call;
        std::uint64_t at;  // its place in the walk's order
    };
    struct Undo {
        std::uint64_t at;
        Body* circle;
        float x, y, vx, vy;  // before the call
    };
    struct alignas(64) Share {
        std::vector<std::uint32_t> circles;  // the thread's own, ascending
        std::vector<Call> calls;
        std::vector<Undo> undo;
        std::uint64_t firstFound = 0;  // the first call that found its contact; none: ~0
    };
    struct alignas(64) Place {
        std::atomic<std::uint64_t> next{0};  // the place of the thread's next call
    };

    std::vector<std::unique_ptr<Share>> shares_;
    std::unique_ptr<Place[]> places_;
    std::vector<std::uint32_t> owner_;  // per circle: its thread
    // Per circle: the other threads that call on it, a bit each.
    std::unique_ptr<std::atomic<std::uint64_t>[]> callers_;
    std::size_t circles_ = 0;
    int stripsAge_ = 0;
    bool gathered_ = false;
    std::atomic<std::uint64_t> stop_{0};  // the first stop found so far
    std::vector<std::uint32_t> order_;
    std::vector<Undo> undoing_;
};

}  // namespace talvero::fast
