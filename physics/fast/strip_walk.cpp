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
// A circle's slack: this at rest, growing with its speed up to the largest. A larger one makes
// longer lists and longer waits at the strips' edges; a smaller one more stops.
constexpr float smallestSlack = 3.0f;
constexpr float largestSlack = 16.0f;
// The float test of a drift against the slack can err by 4u relative: shrunk, it errs only
// towards stopping.
constexpr float slackShrink = 1.0f - 1.0f / 65536.0f;
// Stops of a step after which the rest is left to one thread: each costs a restart of the
// threads, which a small world's steps pay for less. At most the largest, and one more for
// every so many circles.
constexpr std::size_t mostStops = 64;
constexpr std::size_t fewestStops = 4;
constexpr std::size_t circlesPerStop = 256;
// How long a turn may wait for the turns of other threads before the step leaves the rest to
// one thread: far longer than a pass of a thread takes, on a machine with idle cores.
constexpr std::chrono::milliseconds longestWait{10};
// Runs made on the strips of the last cut before they are cut afresh.
constexpr int cutsKeptFor = 16;

float slackOf(const Mover& m) {
    const float sx = std::fabs(m.vx);
    const float sy = std::fabs(m.vy);
    const float fastest = sx > sy || std::isnan(sy) ? sx : sy;
    const float slack = smallestSlack + 2.0f * fastest;
    return slack < largestSlack ? slack : largestSlack;
}

}  // namespace

bool StripWalk::run(const Candidates& c, int passes, WorkerPool& pool, Place& left) {
    const std::size_t n = c.circles.size();
    const int threads = pool.threads();
    if (shares_.size() != static_cast<std::size_t>(threads)) {
        shares_.clear();
        for (int t = 0; t < threads; ++t)
            shares_.push_back(std::make_unique<Share>());
        cutsAge_ = cutsKeptFor;
    }
    if (circles_ != n || !done_) {
        done_ = std::make_unique<std::atomic<std::uint32_t>[]>(n);
        circles_ = n;
        cutsAge_ = cutsKeptFor;
    }
    if (!load(c, pool) || !prepare(c, pool)) return false;
    Place from{0, 0};
    const std::size_t most = std::min(mostStops, fewestStops + n / circlesPerStop);
    for (std::size_t stops = 0;;) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto made =
                static_cast<std::uint32_t>(i < from.circle ? from.pass + 1 : from.pass);
            done_[i].store(made, std::memory_order_relaxed);
        }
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
            auto walking = [&](int t) { walk(c, t, until, from); };
            pool.run(walking);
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
    left = from;
    return true;
}

bool StripWalk::load(const Candidates& c, WorkerPool& pool) {
    const std::size_t n = c.circles.size();
    movers_.resize(n);
    onRanges(pool, n, [&](int t, std::size_t begin, std::size_t end) {
        bool all = true;
        for (std::size_t i = begin; i < end; ++i) {
            const Mover& m = movers_[i] = moverOf(*c.circles[i]);
            all = all && gridded(m.x, m.y, m.radius);
        }
        shares_[static_cast<std::size_t>(t)]->allGridded = all;
    });
    for (const auto& share : shares_) {
        if (!share->allGridded) return false;
    }
    return true;
}

bool StripWalk::prepare(const Candidates& c, WorkerPool& pool) {
    TALVERO_TIME_PHASE(Phase::Lists);
    const std::size_t n = c.circles.size();
    start_.resize(n);
    slack_.resize(n);
    slackSquared_.resize(n);
    lists_.resize(n);
    owner_.resize(n);
    onRanges(pool, n, [&](int t, std::size_t begin, std::size_t end) {
        Share& share = *shares_[static_cast<std::size_t>(t)];
        float radius = 0.0f, slack = 0.0f;
        bool all = true;
        for (std::size_t i = begin; i < end; ++i) {
            const Mover& m = movers_[i];
            all = all && griddedCentre(m.x, m.y);
            start_[i] = {m.x, m.y};
            slack_[i] = slackOf(m);
            slackSquared_[i] = slack_[i] * slack_[i] * slackShrink;
            radius = std::max(radius, m.radius);
            slack = std::max(slack, slack_[i]);
        }
        share.widestRadius = radius;
        share.widestSlack = slack;
        share.allGridded = all;
    });
    float radius = 0.0f, slack = 0.0f;
    for (const auto& share : shares_) {
        if (!share->allGridded) return false;
        radius = std::max(radius, share->widestRadius);
        slack = std::max(slack, share->widestSlack);
    }
    // Two circles on each other's lists are closer than a cell in both axes, with room for
    // the rounding of the cell coordinates: they lie in neighbouring cells. Two turns that
    // reach a circle in common are less than two cells apart.
    cellSize_ = 2.0 * double{radius} * distanceAllowance + 2.0 * double{slack} + 0x1p-8;
    widestSlack_ = slack;
    movedSince_.assign(n, 0);
    moved_.clear();
    {
        TALVERO_TIME_PHASE(Phase::Gather);
        grid_.make(start_, cellSize_, 8 * n + 4096);
    }
    if (++cutsAge_ >= cutsKeptFor) {
        cutStrips(pool.threads());
        cutsAge_ = 0;
    }
    TALVERO_TIME_PHASE(Phase::Sequence);
    onRanges(pool, n,
             [&](int t, std::size_t begin, std::size_t end) { listRange(c, t, begin, end); });
    auto waiting = [&](int t) { listWaits(t); };
    pool.run(waiting);
    return true;
}

void StripWalk::cutStrips(int threads) {
    const std::size_t n = start_.size();
    xs_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        xs_[i] = start_[i].x;
    std::sort(xs_.begin(), xs_.end());
    cuts_.clear();
    for (int t = 1; t < threads; ++t)
        cuts_.push_back(xs_[rangeBegin(n, threads, t)]);
}

void StripWalk::listRange(const Candidates& c, int thread, std::size_t begin, std::size_t end) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    share.later.clear();
    share.fixed.clear();
    OverlapLimits limits;
    for (std::size_t i = begin; i < end; ++i) {
        owner_[i] = static_cast<std::uint32_t>(
            std::upper_bound(cuts_.begin(), cuts_.end(), start_[i].x) - cuts_.begin());
        listCircle(c, thread, i, {grid_.cellX(i), grid_.cellY(i)}, limits);
    }
}

template <class Visit>
void StripWalk::forNear(std::pair<std::int32_t, std::int32_t> cell, std::int32_t cells,
                        Visit&& visit) const {
    const auto [cx, cy] = cell;
    for (std::int32_t y = cy - cells; y <= cy + cells; ++y) {
        for (std::int32_t x = cx - cells; x <= cx + cells; ++x) {
            for (const std::uint32_t j : grid_.in(x, y)) {
                // A circle that moved is found where it is now, below, not where it was.
                if (!movedSince_[j]) visit(j);
            }
        }
    }
    for (const std::uint32_t j : moved_)
        visit(j);
}

void StripWalk::listCircle(const Candidates& c, int thread, std::size_t i,
                           std::pair<std::int32_t, std::int32_t> cell, OverlapLimits& limits) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    const Vec2 at = start_[i];
    const float radius = movers_[i].radius;
    Lists& lists = lists_[i];
    lists.listedBy = static_cast<std::uint32_t>(thread);
    lists.later = static_cast<std::uint32_t>(share.later.size());
    forNear(cell, 1, [&](std::uint32_t j) {
        if (j <= i) return;
        const float other = movers_[j].radius;
        if (apart(at, radius, start_[j], other, double{slack_[i]} + double{slack_[j]})) return;
        share.later.push_back({static_cast<std::int32_t>(j), limits.of(radius + other)});
    });
    std::sort(share.later.begin() + lists.later, share.later.end(),
              [](const Later& a, const Later& b) { return a.index < b.index; });
    lists.laterEnd = static_cast<std::uint32_t>(share.later.size());
    // The fixed bodies as Candidates::listFixed finds them, for this slack.
    lists.fixed = static_cast<std::uint32_t>(share.fixed.size());
    for (std::size_t f = 0; f < c.fixed.size(); ++f) {
        const Body& b = c.fixedCopy[f];
        const WallLine& line = c.wallLines[f];
        const bool skip = b.kind == Segment
                              ? line.usable && lineOutOfReach(line, at, radius, slack_[i])
                              : circlesOutOfReach(at, radius, {b.x, b.y}, b.radius, slack_[i]);
        if (!skip) share.fixed.push_back(static_cast<std::int32_t>(f));
    }
    lists.fixedEnd = static_cast<std::uint32_t>(share.fixed.size());
}

void StripWalk::listWaitsOf(std::size_t i, std::pair<std::int32_t, std::int32_t> cell) {
    const std::uint32_t me = owner_[i];
    Share& share = *shares_[me];
    Lists& lists = lists_[i];
    lists.waits = static_cast<std::uint32_t>(share.waits.size());
    forNear(cell, 2, [&](std::uint32_t j) {
        if (owner_[j] != me) share.waits.push_back(j);
    });
    lists.waitsEnd = static_cast<std::uint32_t>(share.waits.size());
}

bool StripWalk::repair(const Candidates& c) {
    // Only the circles of the turn just made can be beyond their slack.
    movedNow_.clear();
    for (const std::uint32_t x : touched_) {
        if (!beyond(x)) continue;
        const Mover& m = movers_[x];
        if (!griddedCentre(m.x, m.y)) return false;
        const float slack = slackOf(m);
        // The cells are only so wide.
        if (slack > widestSlack_) return false;
        movedNow_.push_back({x, grid_.cellAt(start_[x])});
        start_[x] = {m.x, m.y};
        slack_[x] = slack;
        slackSquared_[x] = slack * slack * slackShrink;
        if (!movedSince_[x]) {
            movedSince_[x] = 1;
            moved_.push_back(x);
        }
    }
    OverlapLimits limits;
    const auto lists = [&](std::size_t u, std::uint32_t x) {
        const Share& listed = *shares_[lists_[u].listedBy];
        const auto first = listed.later.begin() + lists_[u].later;
        const auto last = listed.later.begin() + lists_[u].laterEnd;
        const auto at =
            std::lower_bound(first, last, static_cast<std::int32_t>(x),
                             [](const Later& e, std::int32_t k) { return e.index < k; });
        return at != last && at->index == static_cast<std::int32_t>(x);
    };
    const auto waitsFor = [&](std::size_t u, std::uint32_t x) {
        const Share& share = *shares_[owner_[u]];
        const auto first = share.waits.begin() + lists_[u].waits;
        const auto last = share.waits.begin() + lists_[u].waitsEnd;
        return std::find(first, last, x) != last;
    };
    for (const auto& moved : movedNow_) {
        const std::uint32_t x = moved.first;
        const std::pair<std::int32_t, std::int32_t> was = moved.second;
        const auto cell = grid_.cellAt(start_[x]);
        listCircle(c, 0, x, cell, limits);
        listWaitsOf(x, cell);
        // Earlier circles near where it was list it no more (their turns would otherwise
        // read it where other threads may be moving it); those near where it is now list it.
        const auto relist = [&](std::uint32_t u) {
            if (u >= x) return;
            const bool near = !apart(start_[u], movers_[u].radius, start_[x], movers_[x].radius,
                                     double{slack_[u]} + double{slack_[x]});
            if (near != lists(u, x)) listCircle(c, 0, u, cellOf(u), limits);
        };
        forNear(was, 1, relist);
        forNear(cell, 1, relist);
        // Circles of other threads near it wait for it, as it waits for them.
        forNear(cell, 2, [&](std::uint32_t u) {
            if (owner_[u] != owner_[x] && !waitsFor(u, x)) listWaitsOf(u, cellOf(u));
        });
    }
    return true;
}

void StripWalk::listWaits(int thread) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    const auto me = static_cast<std::uint32_t>(thread);
    share.circles.clear();
    share.waits.clear();
    const std::size_t n = start_.size();
    // Circles of another strip less than two cells away lie across an edge less than three
    // cells away.
    const double near = 3.0 * cellSize_;
    for (std::size_t i = 0; i < n; ++i) {
        if (owner_[i] != me) continue;
        share.circles.push_back(static_cast<std::uint32_t>(i));
        Lists& lists = lists_[i];
        lists.waits = static_cast<std::uint32_t>(share.waits.size());
        const double x = start_[i].x;
        const bool edge = (me > 0 && x - double{cuts_[me - 1]} < near) ||
                          (me < cuts_.size() && double{cuts_[me]} - x < near);
        lists.waitsEnd = lists.waits;
        if (edge) listWaitsOf(i, {grid_.cellX(i), grid_.cellY(i)});
    }
}

void StripWalk::walk(const Candidates& c, int thread, int passes, Place from) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    share.undo.clear();
    const std::size_t n = start_.size();
    const auto stopAt = [&](std::uint64_t place) {
        std::uint64_t now = stop_.load(std::memory_order_relaxed);
        while (place < now && !stop_.compare_exchange_weak(now, place, std::memory_order_relaxed)) {
        }
    };
    for (int pass = from.pass; pass < passes; ++pass) {
        auto first = share.circles.begin();
        if (pass == from.pass)
            first = std::lower_bound(share.circles.begin(), share.circles.end(), from.circle);
        const auto p = static_cast<std::uint32_t>(pass);
        for (auto k = first; k != share.circles.end(); ++k) {
            const std::uint32_t i = *k;
            const std::uint64_t place = std::uint64_t{p} * n + i;
            if (place > stop_.load(std::memory_order_relaxed)) return;
            const Lists& lists = lists_[i];
            const std::uint32_t* waits = share.waits.data();
            for (std::uint32_t w = lists.waits; w < lists.waitsEnd; ++w) {
                const std::uint32_t j = waits[w];
                // An earlier circle's turn of this pass, a later one's of the pass before.
                const std::uint32_t need = j < i ? p + 1 : p;
                std::uint32_t spins = 0;
                std::chrono::steady_clock::time_point since{};
                while (done_[j].load(std::memory_order_acquire) < need) {
                    if (stop_.load(std::memory_order_relaxed) < place) return;
                    pauseWhileWaiting(spins);
                    if (spins != 0) continue;  // spinning still; the clock once a yield
                    const auto now = std::chrono::steady_clock::now();
                    if (since == std::chrono::steady_clock::time_point{}) {
                        since = now;
                    } else if (now - since > longestWait) {
                        // This turn is not made: the rest from it on is left to one thread.
                        gaveUp_.store(true, std::memory_order_relaxed);
                        stopAt(place);
                        return;
                    }
                }
            }
            if (!turn(c, share, i, place)) {
                stopAt(place);
                return;
            }
            done_[i].store(p + 1, std::memory_order_release);
        }
    }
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
        share.scratch = bodyOf(a);
        if (wallLineMisses(wall, share.scratch)) continue;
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
        scratch = bodyOf(a);
        if (wallLineMisses(*wall, scratch)) continue;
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
