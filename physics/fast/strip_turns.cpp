// The strip walk's turns: each thread's turns of its strip's circles in the walk's order, those
// whose waits are not met put off, and what a stop makes: the turn alone, and the turns after it
// undone.
#include "physics/fast/strip_walk.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "physics/fast/fixed_walk.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/work_timer.h"

namespace talvero::fast {

namespace {

// Turns a thread may put off before it waits for the first of them.
constexpr std::size_t mostPutOff = 1024;
// Turns made between looks at whether the first turn put off is ready: a look mostly reads a
// count that another thread has just written, a line fetched from its core.
constexpr int turnsBetweenLooks = 8;

}  // namespace

void StripWalk::walk(const Candidates& c, int thread, int passes, Place from) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    share.undo.clear();
    WorkTimer timer(share.busy, share.ran);
    using Clock = WorkTimer::Clock;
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
    const auto ready = [&](PutOff& t, bool wait) {
        const Lists& lists = lists_[t.circle];
        const std::uint32_t* waits = share.waits.data();
        // The waits before t.wait are met already: a count only goes up within a run.
        for (std::uint32_t& w = t.wait; w < lists.waitsEnd; ++w) {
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
            timer.waitedSince(waitedFrom);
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
            PutOff& t = share.putOff[head];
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
        // Every turn put off is made, and every count back at 0.
        share.putOff.clear();
        share.blockedSet = false;
        head = 0;
        return true;
    };
    // Every turn put off before a stop is made: the next run starts from the stop.
    const auto end = [&] { catchUp(true); };

    int untilLook = turnsBetweenLooks;
    for (int pass = from.pass; pass < passes; ++pass) {
        auto first = share.circles.begin();
        if (pass == from.pass)
            first = std::lower_bound(share.circles.begin(), share.circles.end(), from.circle);
        const auto p = static_cast<std::uint32_t>(pass);
        for (auto k = first; k != share.circles.end(); ++k) {
            const std::uint32_t i = *k;
            PutOff t{std::uint64_t{p} * n + i, i, p,
                     static_cast<std::uint32_t>(k - share.circles.begin()), lists_[i].waits};
            if (stopped(t.place)) return end();
            // With nothing put off, the turn waits for nothing of its own thread.
            const bool behind = head != share.putOff.size();
            if ((behind && blocked(i)) || !ready(t, false)) {
                putOff(t);
            } else if (!make(t)) {
                return end();
            }
            if (!behind || --untilLook > 0) continue;
            untilLook = turnsBetweenLooks;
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
    const std::int32_t* fixed = shares_[lists.fixedBy]->fixed.data();
    for (std::uint32_t k = lists.fixed; k < lists.fixedEnd; ++k) {
        Body& wall = *c.fixed[static_cast<std::size_t>(fixed[k])];
        if (wallLineMisses(wall, CircleShape{{a.x, a.y}, a.radius})) continue;
        share.scratch = bodyOf(a);
        keepFirst();
        share.called = true;
        collideFixed(share.scratch, wall);
        take(a, share.scratch);
        if (beyond(i)) return false;
    }
    const Later* laterOf = shares_[lists.listedBy]->later.data();
    for (std::uint32_t k = lists.later; k < lists.laterEnd; ++k) {
        const Later& later = laterOf[k];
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
