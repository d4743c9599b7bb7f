#include "physics/fast/strip_walk.h"

#include <algorithm>
#include <cmath>

#include "physics/fast/phase_times.h"
#include "physics/fast/ranges.h"
#include "physics/fast/reach.h"

namespace talvero::fast {

namespace {

constexpr std::uint64_t none = ~std::uint64_t{0};
// Stops of a step after which the rest is left to one thread: each costs a restart of the
// threads, which a small world's steps pay for less. At most the largest, and one more for
// every so many circles.
constexpr std::size_t mostStops = 64;
constexpr std::size_t fewestStops = 4;
constexpr std::size_t circlesPerStop = 256;
// The share of its time making turns that a thread must have had the processor for, for its
// run to count as undisturbed.
constexpr double undisturbedShare = 0.9;

}  // namespace

bool StripWalk::run(const Candidates& c, int passes, WorkerPool& pool, Place& left) {
    const std::size_t n = c.circles.size();
    const int threads = pool.threads();
    if (shares_.size() != static_cast<std::size_t>(threads)) {
        shares_.clear();
        ownedFor_ = 0;
        for (int t = 0; t < threads; ++t)
            shares_.push_back(std::make_unique<Share>());
        cutsAge_ = cutsKeptFor_;
    }
    if (circles_ != n || doneFor_ != shares_.size()) {
        // Each thread's counters start a line, and so take up to a line more.
        doneLines_ = n / countersPerLine + shares_.size() + 1;
        done_ = std::make_unique<Counters[]>(doneLines_);
        runBase_ = 0;
        doneFor_ = shares_.size();
        slot_.assign(n, 0);
        circles_ = n;
        ownedFor_ = 0;
        cutsAge_ = cutsKeptFor_;
    }
    if (listedFor_ != c.collections) listed_ = false;
    if (!load(c, pool)) return false;
    if (++cutsAge_ >= cutsKeptFor_ || !keepLists(c, pool)) {
        if (!prepare(c, pool)) return false;
    }
    Place from{0, 0};
    work_ = 0.0;
    walkJobs_ = 0.0;
    undisturbed_ = true;
    turnsPutOff_ = 0;
    bool timed = true;
    const std::size_t most = std::min(mostStops, fewestStops + n / circlesPerStop);
    for (std::size_t stops = 0;;) {
        nextRun(passes);
        stop_.store(none, std::memory_order_relaxed);
        gaveUp_.store(false, std::memory_order_relaxed);
        // The first pass on its own: a pass that makes no call leaves the next one the very
        // state it saw, and the rest of the passes change nothing.
        const bool firstWhole = from.pass == 0 && from.circle == 0;
        const int until = firstWhole ? 1 : passes;
        for (const auto& share : shares_)
            share->called = false;
        {
            TALVERO_TIME_PHASE(Phase::Walk);
            holdBack_.begin();
            auto walking = [&](int t) {
                walk(c, t, until, from);
                holdBack_.arrive(t);
            };
            const double before = pool.jobSeconds();
            pool.run(walking);
            walkJobs_ += pool.jobSeconds() - before;
        }
        for (const auto& share : shares_) {
            timed = timed && share->ran >= 0.0;
            // A thread that had the processor for less than its time making turns was not
            // running for a while: the machine's cores are busy with other work.
            undisturbed_ = undisturbed_ && share->ran >= undisturbedShare * share->busy;
            work_ += std::min(share->busy, share->ran);
            turnsPutOff_ += share->putOffTurns;
        }
        const std::uint64_t stop = stop_.load(std::memory_order_relaxed);
        if (stop == none) {
            bool called = false;
            for (const auto& share : shares_)
                called = called || share->called;
            if (until == passes || !called) {
                from = {passes, 0};
                break;
            }
            from = {until, 0};
            continue;
        }
        ++stops_;
        TALVERO_TIME_PHASE(Phase::Stops);
        undoAfter(stop);
        from = {static_cast<int>(stop / n), static_cast<std::size_t>(stop % n)};
        if (++stops == most || gaveUp_.load(std::memory_order_relaxed)) break;
        // That turn alone, with every body a candidate; the lists of the circles it took
        // beyond their slack made again from where they are, or everything listed afresh, or
        // the rest left to one thread.
        turnAlone(c, from.circle);
        from = from.circle + 1 < n ? Place{from.pass, from.circle + 1} : Place{from.pass + 1, 0};
        if (from.pass == passes) break;
        if (!repair(c) && !prepare(c, pool)) break;
    }
    onOwnCircles(pool, circles_, [&](int, std::uint32_t i) { store(movers_[i], *c.circles[i]); });
    if (!timed) {
        work_ = 0.0;
        undisturbed_ = false;
    }
    left = from;
    return true;
}

bool StripWalk::load(const Candidates& c, WorkerPool& pool) {
    const std::size_t n = c.circles.size();
    movers_.resize(n);
    for (const auto& share : shares_) {
        share->allGridded = true;
        share->sumVx = share->sumVy = 0.0;
    }
    onOwnCircles(pool, circles_, [&](int t, std::uint32_t i) {
        Share& share = *shares_[static_cast<std::size_t>(t)];
        const Mover& m = movers_[i] = moverOf(*c.circles[i]);
        share.allGridded = share.allGridded && gridded(m.x, m.y, m.radius);
        share.sumVx += double{m.vx};
        share.sumVy += double{m.vy};
    });
    for (const auto& share : shares_) {
        if (!share->allGridded) return false;
    }
    return true;
}

void StripWalk::nextRun(int passes) {
    const auto step = static_cast<std::uint32_t>(passes) + 1;
    if (runBase_ > ~std::uint32_t{0} - 2 * step) {
        // Counted all the way up: every counter starts from 0 again.
        for (std::size_t k = 0; k < doneLines_; ++k) {
            for (auto& made : done_[k].at)
                made.store(0, std::memory_order_relaxed);
        }
        runBase_ = 0;
    } else {
        runBase_ += step;
    }
}

}  // namespace talvero::fast
