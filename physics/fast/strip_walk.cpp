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
// Circles that start again before a run are listed again alone while there are no more than
// this (one in so many, and a few), and no more than so many in all since the grid was made:
// every listing near one of them visits all of them.
constexpr std::size_t keptRestartsOneIn = 256;
constexpr std::size_t keptMovedOneIn = 64;
constexpr std::size_t keptFew = 8;
// Up to one circle in so many beyond their slack, the grid is made again and those near them
// listed again on the threads; beyond that everything is listed afresh.
constexpr std::size_t relistedOneIn = 16;
// A circle that has drifted half its slack since it was listed, or whose speed now asks for a
// slack wider than it was listed with by more than this, starts again too.
constexpr float keptSlackUsed = 0.25f;  // of the slack squared
constexpr float keptSlackShort = 1.0f;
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

bool StripWalk::keepLists(const Candidates& c, WorkerPool& pool) {
    if (!listed_) return false;
    TALVERO_TIME_PHASE(Phase::Lists);
    // The circles' mean motion now, which the lists may be carried on by (the integration has
    // just moved each circle by its velocity).
    double vx = 0.0, vy = 0.0;
    for (const auto& share : shares_) {
        vx += share->sumVx;
        vy += share->sumVy;
        share->beyond.clear();
        share->beyondCarried = 0;
        share->widestCoordinate = 0.0f;
    }
    meanVx_ = static_cast<float>(vx / static_cast<double>(circles_));
    meanVy_ = static_cast<float>(vy / static_cast<double>(circles_));
    const Carried next{carried_.x + double{meanVx_}, carried_.y + double{meanVy_}};
    // A circle that has used up much of its slack, or now moves faster than when it was
    // listed, starts again too: with the slack it has left it would soon stop the threads.
    const auto used = [&](const Mover& m, Vec2 at, std::uint32_t i) {
        const float ex = m.x - at.x;
        const float ey = m.y - at.y;
        return !(ex * ex + ey * ey < slackSquared_[i] * keptSlackUsed);
    };
    outgrown_.resize(circles_);
    onOwnCircles(pool, circles_, [&](int t, std::uint32_t i) {
        Share& share = *shares_[static_cast<std::size_t>(t)];
        const Mover& m = movers_[i];
        const bool outgrown = slackOutgrown(c, m, slack_[i] + keptSlackShort);
        outgrown_[i] = outgrown;
        if (outgrown || used(m, at_[i], i)) share.beyond.push_back(i);
        const Vec2 at{static_cast<float>(double{start_[i].x} + next.x),
                      static_cast<float>(double{start_[i].y} + next.y)};
        share.beyondCarried += outgrown || used(m, at, i);
        share.widestCoordinate = std::max({share.widestCoordinate, std::fabs(m.x), std::fabs(m.y)});
    });
    std::size_t still = 0, carried = 0;
    float widest = 0.0f;
    for (const auto& share : shares_) {
        still += share->beyond.size();
        carried += share->beyondCarried;
        widest = std::max(widest, share->widestCoordinate);
    }
    if (carried < still && carry(next, widest)) {
        // Carried on: every circle's slack counted from its carried start, and its fixed list
        // made again where it has been carried beyond the room it was made with.
        for (const auto& share : shares_)
            share->beyond.clear();
        onOwnCircles(pool, circles_, [&](int t, std::uint32_t i) {
            Share& share = *shares_[static_cast<std::size_t>(t)];
            const Mover& m = movers_[i];
            at_[i] = carriedStart(start_[i]);
            slackSquared_[i] = slackSquaredOf(slack_[i]);
            if (outgrown_[i] || used(m, at_[i], i)) {
                share.beyond.push_back(i);  // listed again, fixed bodies and all
                return;
            }
            const double fx = double{at_[i].x} - double{fixedAt_[i].x};
            const double fy = double{at_[i].y} - double{fixedAt_[i].y};
            const double room = double{fixedRoom_[i]} * (1.0 - 0x1p-20);
            if (!(fx * fx + fy * fy <= room * room)) listFixed(c, t, i);
        });
    }
    touched_.clear();
    for (const auto& share : shares_)
        touched_.insert(touched_.end(), share->beyond.begin(), share->beyond.end());
    std::sort(touched_.begin(), touched_.end());
    if (touched_.empty()) return true;
    if (touched_.size() <= keptFew + circles_ / keptRestartsOneIn &&
        moved_.size() + touched_.size() <= keptFew + circles_ / keptMovedOneIn) {
        ++listings_.alone;
        return repair(c, true);
    }
    if (touched_.size() > circles_ / relistedOneIn) return false;
    ++listings_.around;
    return relistAround(c, pool);
}

bool StripWalk::carry(Carried to, float widest) {
    // Every carried start in this run, and every start made again in it (a circle moves less
    // than its slack before it stops the threads, and a run stops a few dozen times at most),
    // lies within this of the origin, and is rounded by at most a unit in the last place there.
    const double within = 2.0 * double{widest} + 1024.0;
    if (!(within < 0x1p20) || !std::isfinite(to.x) || !std::isfinite(to.y)) return false;
    carried_ = to;
    carriedWithin_ = static_cast<float>(within);
    carriedRounding_ = std::ldexp(1.0f, std::ilogb(carriedWithin_) - 23);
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
