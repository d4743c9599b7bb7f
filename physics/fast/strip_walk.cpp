#include "physics/fast/strip_walk.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "physics/fast/fixed_walk.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/pair_contact.h"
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
// Turns a thread may put off before it waits for the first of them.
constexpr std::size_t mostPutOff = 1024;

}  // namespace

bool StripWalk::run(const Candidates& c, int passes, WorkerPool& pool, Place& left) {
    const std::size_t n = c.circles.size();
    const int threads = pool.threads();
    if (shares_.size() != static_cast<std::size_t>(threads)) {
        shares_.clear();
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
        cutsAge_ = cutsKeptFor_;
    }
    if (listedFor_ != c.collections) listed_ = false;
    if (!load(c, pool)) return false;
    if (++cutsAge_ >= cutsKeptFor_ || !keepLists(c, pool)) {
        if (!prepare(c, pool)) return false;
    }
    Place from{0, 0};
    work_ = 0.0;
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
            pool.run(walking);
        }
        for (const auto& share : shares_) {
            timed = timed && share->ran >= 0.0;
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
    onRanges(pool, n, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            store(movers_[i], *c.circles[i]);
    });
    if (!timed) work_ = 0.0;
    left = from;
    return true;
}

bool StripWalk::keepLists(const Candidates& c, WorkerPool& pool) {
    if (!listed_) return false;
    TALVERO_TIME_PHASE(Phase::Lists);
    onRanges(pool, circles_, [&](int t, std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t>& beyond = shares_[static_cast<std::size_t>(t)]->beyond;
        beyond.clear();
        // A circle that has used up much of its slack, or now moves faster than when it was
        // listed, starts again too: with the slack it has left it would soon stop the threads.
        for (std::size_t i = begin; i < end; ++i) {
            const Mover& m = movers_[i];
            const float ex = m.x - start_[i].x;
            const float ey = m.y - start_[i].y;
            if (!(ex * ex + ey * ey < slackSquared_[i] * keptSlackUsed) ||
                slackOutgrown(c, m, slack_[i] + keptSlackShort)) {
                beyond.push_back(static_cast<std::uint32_t>(i));
            }
        }
    });
    touched_.clear();
    for (const auto& share : shares_)
        touched_.insert(touched_.end(), share->beyond.begin(), share->beyond.end());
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

bool StripWalk::load(const Candidates& c, WorkerPool& pool) {
    const std::size_t n = c.circles.size();
    movers_.resize(n);
    onRanges(pool, n, [&](int t, std::size_t begin, std::size_t end) {
        bool all = true;
        double vx = 0.0, vy = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            const Mover& m = movers_[i] = moverOf(*c.circles[i]);
            all = all && gridded(m.x, m.y, m.radius);
            vx += double{m.vx};
            vy += double{m.vy};
        }
        Share& share = *shares_[static_cast<std::size_t>(t)];
        share.allGridded = all;
        share.sumVx = vx;
        share.sumVy = vy;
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

void StripWalk::walk(const Candidates& c, int thread, int passes, Place from) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    share.undo.clear();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const double ranBefore = threadProcessorSeconds();
    Clock::duration waited{};
    struct Timed {
        Share& share;
        const Clock::time_point& start;
        const Clock::duration& waited;
        double ranBefore;
        ~Timed() {
            share.busy = std::chrono::duration<double>(Clock::now() - start - waited).count();
            share.ran = ranBefore < 0.0 ? -1.0 : threadProcessorSeconds() - ranBefore;
        }
    } timed{share, start, waited, ranBefore};
    const std::size_t n = start_.size();
    // The thread's own counters from where this run begins. A turn that waits for one not yet
    // set here reads a count of an earlier run, below anything this run waits for.
    const std::uint32_t base = runBase_;
    for (std::size_t k = 0; k < share.circles.size(); ++k) {
        const auto made = share.circles[k] < from.circle ? from.pass + 1 : from.pass;
        counter(share.firstSlot + k)
            .store(base + static_cast<std::uint32_t>(made), std::memory_order_relaxed);
    }
    holdBack_.start(thread, static_cast<int>(shares_.size()));
    const auto stopAt = [&](std::uint64_t place) {
        std::uint64_t now = stop_.load(std::memory_order_relaxed);
        while (place < now && !stop_.compare_exchange_weak(now, place, std::memory_order_relaxed)) {
        }
    };
    const auto stopped = [&](std::uint64_t place) {
        return place > stop_.load(std::memory_order_relaxed);
    };
    // Whether the turns of other threads that turn `t` waits for are made; with `wait`, waits
    // for them, and then false only when the turn is no longer to be made (a stop before it,
    // or a wait so long that the rest is left to one thread).
    const auto ready = [&](const PutOff& t, bool wait) {
        const Lists& lists = lists_[t.circle];
        const std::uint32_t* waits = share.waits.data();
        for (std::uint32_t w = lists.waits; w < lists.waitsEnd; ++w) {
            const std::uint32_t j = waits[w];
            // An earlier circle's turn of this pass, a later one's of the pass before.
            const std::uint32_t need = base + (j < t.circle ? t.pass + 1 : t.pass);
            std::atomic<std::uint32_t>& made = counter(slot_[j]);
            if (made.load(std::memory_order_acquire) >= need) continue;
            if (!wait) return false;
            const Clock::time_point waitedFrom = Clock::now();
            BoundedWait waiting;
            while (made.load(std::memory_order_acquire) < need) {
                if (stop_.load(std::memory_order_relaxed) < t.place) return false;
                if (!waiting.pause()) {
                    // This turn is not made: the rest from it on is left to one thread.
                    gaveUp_.store(true, std::memory_order_relaxed);
                    stopAt(t.place);
                    return false;
                }
            }
            waited += Clock::now() - waitedFrom;
        }
        return true;
    };
    const auto make = [&](const PutOff& t) {
        if (!turn(c, share, t.circle, t.place)) {
            stopAt(t.place);
            return false;
        }
        counter(share.firstSlot + t.slot).store(base + t.pass + 1, std::memory_order_release);
        return true;
    };

    // A turn whose waits are not met is put off rather than waited for, and so is every later
    // turn of the thread that may touch a circle a turn put off may touch (`blocked` counts,
    // per circle, the turns put off that may): each circle still meets its calls in the walk's
    // order. Turns of other threads that touch the same circles wait for this one's, as before.
    // The turns put off are made in order as soon as they are ready, and waited for after many,
    // at a stop of the threads (those before it) and at the end.
    if (share.blocked.size() != n) share.blocked.assign(n, 0);
    if (share.blockedSet) std::fill(share.blocked.begin(), share.blocked.end(), 0);
    share.blockedSet = false;
    share.putOff.clear();
    share.putOffTurns = 0;
    std::size_t head = 0;
    const auto touched = [&](std::uint32_t i, auto&& visit) {
        visit(i);
        const Lists& lists = lists_[i];
        const Share& listed = *shares_[lists.listedBy];
        for (std::uint32_t k = lists.later; k < lists.laterEnd; ++k)
            visit(static_cast<std::uint32_t>(listed.later[k].index));
    };
    const auto blocked = [&](std::uint32_t i) {
        bool any = false;
        touched(i, [&](std::uint32_t j) { any = any || share.blocked[j] != 0; });
        return any;
    };
    const auto putOff = [&](const PutOff& t) {
        share.putOff.push_back(t);
        ++share.putOffTurns;
        touched(t.circle, [&](std::uint32_t j) { ++share.blocked[j]; });
        share.blockedSet = true;
    };
    // Makes the turns put off, from the first, while they are ready (with `all`, waiting for
    // them), those after a stop left out; false when the walk is to end here, every turn put
    // off before the stop made.
    const auto catchUp = [&](bool all) {
        if (all) holdBack_.arrive(thread);
        for (; head < share.putOff.size(); ++head) {
            const PutOff& t = share.putOff[head];
            if (stopped(t.place)) break;  // and so are the rest, which come after it
            if (!ready(t, all)) {
                if (!all) return true;
                break;
            }
            if (!make(t)) {
                ++head;  // a stop at this turn: it is not made again
                break;
            }
            touched(t.circle, [&](std::uint32_t j) { --share.blocked[j]; });
        }
        if (head < share.putOff.size()) return false;
        share.putOff.clear();
        head = 0;
        return true;
    };
    // Every turn put off before a stop is made: the next run starts from the stop.
    const auto end = [&] { catchUp(true); };

    for (int pass = from.pass; pass < passes; ++pass) {
        auto first = share.circles.begin();
        if (pass == from.pass)
            first = std::lower_bound(share.circles.begin(), share.circles.end(), from.circle);
        const auto p = static_cast<std::uint32_t>(pass);
        for (auto k = first; k != share.circles.end(); ++k) {
            const std::uint32_t i = *k;
            const PutOff t{std::uint64_t{p} * n + i, i, p,
                           static_cast<std::uint32_t>(k - share.circles.begin())};
            if (stopped(t.place)) return end();
            if (head == share.putOff.size()) {
                // Nothing put off: the turn waits for nothing of its own thread.
                if (!ready(t, false)) {
                    putOff(t);
                } else if (!make(t)) {
                    return end();
                }
                continue;
            }
            if (blocked(i) || !ready(t, false)) {
                putOff(t);
            } else if (!make(t)) {
                return end();
            }
            // False only at a stop at or before the first turn put off: none is left to make.
            if (!catchUp(share.putOff.size() - head > mostPutOff)) return;
        }
    }
    end();
}

bool StripWalk::turn(const Candidates& c, Share& share, std::size_t i, std::uint64_t place) {
    Mover& a = movers_[i];
    const auto self = static_cast<std::uint32_t>(i);
    bool kept = false;
    const auto keepFirst = [&] {
        if (kept) return;
        share.undo.push_back({place, self, a.x, a.y, a.vx, a.vy});
        kept = true;
    };
    const Lists& lists = lists_[i];
    const Share& listed = *shares_[lists.listedBy];
    for (std::uint32_t k = lists.fixed; k < lists.fixedEnd; ++k) {
        Body& wall = *c.fixed[static_cast<std::size_t>(listed.fixed[k])];
        if (wallLineMisses(wall, CircleShape{{a.x, a.y}, a.radius})) continue;
        share.scratch = bodyOf(a);
        keepFirst();
        share.called = true;
        collideFixed(share.scratch, wall);
        take(a, share.scratch);
        if (beyond(i)) return false;
    }
    for (std::uint32_t k = lists.later; k < lists.laterEnd; ++k) {
        const Later& later = listed.later[k];
        const auto j = static_cast<std::size_t>(later.index);
        Mover& b = movers_[j];
        const Vec2 dpos{a.x - b.x, a.y - b.y};
        const float s = dpos.x * dpos.x + dpos.y * dpos.y;
        if (!(s <= later.limit)) continue;
        keepFirst();
        share.called = true;
        share.undo.push_back({place, static_cast<std::uint32_t>(j), b.x, b.y, b.vx, b.vy});
        collideOverlappingPair(a, b, dpos, s, a.radius + b.radius);
        if (beyond(i) || beyond(j)) return false;
    }
    return true;
}

void StripWalk::turnAlone(const Candidates& c, std::size_t i) {
    Mover& a = movers_[i];
    touched_.assign(1, static_cast<std::uint32_t>(i));
    Body& scratch = shares_[0]->scratch;
    for (Body* wall : c.fixed) {
        if (wallLineMisses(*wall, CircleShape{{a.x, a.y}, a.radius})) continue;
        scratch = bodyOf(a);
        collideFixed(scratch, *wall);
        take(a, scratch);
    }
    OverlapLimits limits;
    for (std::size_t j = i + 1; j < movers_.size(); ++j) {
        Mover& b = movers_[j];
        const Vec2 dpos{a.x - b.x, a.y - b.y};
        const float s = dpos.x * dpos.x + dpos.y * dpos.y;
        if (!(s <= limits.of(a.radius + b.radius))) continue;
        collideOverlappingPair(a, b, dpos, s, a.radius + b.radius);
        touched_.push_back(static_cast<std::uint32_t>(j));
    }
}

void StripWalk::undoAfter(std::uint64_t place) {
    undoing_.clear();
    for (const auto& share : shares_) {
        for (const Undo& u : share->undo) {
            if (u.place >= place) undoing_.push_back(u);
        }
    }
    // Newest turn first; within a turn each circle is kept once, as it was before the turn.
    std::sort(undoing_.begin(), undoing_.end(),
              [](const Undo& a, const Undo& b) { return a.place > b.place; });
    for (const Undo& u : undoing_) {
        Mover& m = movers_[u.circle];
        m.x = u.x;
        m.y = u.y;
        m.vx = u.vx;
        m.vy = u.vy;
    }
}

}  // namespace talvero::fast
