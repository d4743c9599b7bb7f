// The strip walk's lists, made when the passes begin and mended after a stop: each circle's
// later and fixed candidates within its slack, the strips' cuts, and the turns of other threads
// each turn waits for.
#include "physics/fast/strip_walk.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "physics/fast/fixed_walk.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/phase_times.h"
#include "physics/fast/ranges.h"
#include "physics/fast/reach.h"

namespace talvero::fast {

namespace {

// A circle's slack: this at rest, growing with its speed up to the largest. A larger one makes
// longer lists and longer waits at the strips' edges; a smaller one more stops. Only the speed
// against what a circle may meet counts: in the passes a circle moves by its contacts alone,
// and those push it apart from circles moving as it does, as a block falls, by little.
constexpr float smallestSlack = 3.0f;
constexpr float largestSlack = 8.0f;
// How far a fixed list made in a run that carries the lists reaches beyond the circle's slack,
// so that it serves while the lists are carried so far: within the widest slack that the fixed
// index serves.
constexpr float carriedFixedRoom = Candidates::widestStripSlack - largestSlack;
static_assert(carriedFixedRoom > 0.0f);

// The slack of a circle moving at (vx, vy) against what it may meet, moving at (mx, my).
float slackOf(const Mover& m, float mx = 0.0f, float my = 0.0f) {
    const float sx = std::fabs(m.vx - mx);
    const float sy = std::fabs(m.vy - my);
    const float fastest = sx > sy || std::isnan(sy) ? sx : sy;
    const float slack = smallestSlack + 2.0f * fastest;
    return slack < largestSlack ? slack : largestSlack;
}

}  // namespace

void StripWalk::listFixed(const Candidates& c, int thread, std::size_t i) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    Lists& lists = lists_[i];
    // The fixed bodies as Candidates::listFixed finds them, for this reach (which the fixed
    // index serves).
    static_assert(largestSlack + carriedFixedRoom <= Candidates::widestStripSlack);
    const float room = carried_ == Carried{} ? 0.0f : carriedFixedRoom;
    fixedAt_[i] = at_[i];
    fixedRoom_[i] = room;
    lists.fixedBy = static_cast<std::uint32_t>(thread);
    lists.fixed = static_cast<std::uint32_t>(share.fixed.size());
    c.forFixedNear(at_[i], movers_[i].radius, slack_[i] + room,
                   [&](std::int32_t f) { share.fixed.push_back(f); });
    lists.fixedEnd = static_cast<std::uint32_t>(share.fixed.size());
}

float StripWalk::slackAt(const Candidates& c, const Mover& m) const {
    const float slack = slackOf(m);
    bool nearFixed = false;
    c.forFixedNear({m.x, m.y}, m.radius, slack, [&](std::int32_t) { nearFixed = true; });
    return nearFixed ? slack : slackOf(m, meanVx_, meanVy_);
}

bool StripWalk::slackOutgrown(const Candidates& c, const Mover& m, float slack) const {
    // Either way of reckoning within it, the fixed bodies need not be looked up.
    if (!(slackOf(m) > slack) && !(slackOf(m, meanVx_, meanVy_) > slack)) return false;
    return slackAt(c, m) > slack;
}

bool StripWalk::prepare(const Candidates& c, WorkerPool& pool) {
    TALVERO_TIME_PHASE(Phase::Lists);
    const std::size_t n = c.circles.size();
    listed_ = false;
    start_.resize(n);
    at_.resize(n);
    slack_.resize(n);
    slackSquared_.resize(n);
    fixedAt_.resize(n);
    fixedRoom_.resize(n);
    // Listed where the circles are: not carried.
    carried_ = {};
    carriedRounding_ = 0.0f;
    lists_.resize(n);
    owner_.resize(n);
    // The circles' mean motion: what a circle away from the fixed bodies may meet moves about
    // so (a slack only ever changes how often the threads stop, never a result).
    double vx = 0.0, vy = 0.0;
    for (const auto& share : shares_) {
        vx += share->sumVx;
        vy += share->sumVy;
    }
    meanVx_ = static_cast<float>(vx / static_cast<double>(n));
    meanVy_ = static_cast<float>(vy / static_cast<double>(n));
    onRanges(pool, n, [&](int t, std::size_t begin, std::size_t end) {
        Share& share = *shares_[static_cast<std::size_t>(t)];
        float radius = 0.0f, slack = 0.0f;
        bool all = true;
        for (std::size_t i = begin; i < end; ++i) {
            const Mover& m = movers_[i];
            all = all && griddedCentre(m.x, m.y);
            start_[i] = at_[i] = {m.x, m.y};
            slack_[i] = slackAt(c, m);
            slackSquared_[i] = slackSquaredOf(slack_[i]);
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
    // The slack is taken up to whole pixels for the cells, so that their size changes (and
    // the grid is laid out afresh) only now and then while the circles speed up.
    cellSize_ = 2.0 * double{radius} * distanceAllowance + 2.0 * std::ceil(double{slack}) + 0x1p-8;
    widestSlack_ = slack;
    movedSince_.assign(n, 0);
    moved_.clear();
    makeGrid(pool);
    if (cutsAge_ >= cutsKeptFor_) {
        cutStrips(pool.threads());
        cutsAge_ = 0;
    }
    TALVERO_TIME_PHASE(Phase::Sequence);
    shareOut(pool);
    // Each thread lists its own circles, whose turns it makes: the lists are in its cache.
    auto listing = [&](int t) {
        Share& share = *shares_[static_cast<std::size_t>(t)];
        share.later.clear();
        share.fixed.clear();
        OverlapLimits limits;
        for (const std::uint32_t i : share.circles)
            listCircle(c, t, i, {grid_.cellX(i), grid_.cellY(i)}, limits);
        listWaits(t);
    };
    pool.run(listing);
    placeCounters();
    listed_ = true;
    listedFor_ = c.collections;
    ++listings_.afresh;
    return true;
}

void StripWalk::makeGrid(WorkerPool& pool) {
    TALVERO_TIME_PHASE(Phase::Gather);
    const std::size_t n = start_.size();
    // Room for the flat array over a wide pile with the balls flung up from it: points off it
    // cost a look-up in the table each, on one thread.
    grid_.make(start_, cellSize_, 16 * n + 4096, pool.threads(),
               [&](auto&& job) { pool.run(job); });
    placed_.resize(n);
    const auto members = grid_.members();
    onRanges(pool, n, [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const std::uint32_t i = members[k];
            placed_[k] = {start_[i].x, start_[i].y, movers_[i].radius, slack_[i]};
        }
    });
}

void StripWalk::cutStrips(int threads) {
    const std::size_t n = start_.size();
    xs_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        xs_[i] = start_[i].x;
    // Each cut is the x it would be in the sorted xs: the ranks are found one after another,
    // each in what lies above the last.
    cuts_.clear();
    auto above = xs_.begin();
    for (int t = 1; t < threads; ++t) {
        const auto at = xs_.begin() + static_cast<std::ptrdiff_t>(rangeBegin(n, threads, t));
        if (at == xs_.end()) break;
        std::nth_element(above, at, xs_.end());
        cuts_.push_back(*at);
        above = at;
    }
}

void StripWalk::shareOut(WorkerPool& pool) {
    // Each range of circles sorts its own by strip, and each thread then takes its strip's
    // from every range, in order.
    onRanges(pool, start_.size(), [&](int t, std::size_t begin, std::size_t end) {
        auto& byStrip = shares_[static_cast<std::size_t>(t)]->byStrip;
        byStrip.resize(shares_.size());
        for (auto& circles : byStrip)
            circles.clear();
        for (std::size_t i = begin; i < end; ++i) {
            const auto owner = static_cast<std::uint32_t>(
                std::upper_bound(cuts_.begin(), cuts_.end(), start_[i].x) - cuts_.begin());
            owner_[i] = owner;
            byStrip[owner].push_back(static_cast<std::uint32_t>(i));
        }
    });
    auto taking = [&](int t) {
        std::vector<std::uint32_t>& circles = shares_[static_cast<std::size_t>(t)]->circles;
        circles.clear();
        for (const auto& share : shares_) {
            const auto& mine = share->byStrip[static_cast<std::size_t>(t)];
            circles.insert(circles.end(), mine.begin(), mine.end());
        }
    };
    pool.run(taking);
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

template <class Visit>
void StripWalk::forLaterNear(std::pair<std::int32_t, std::int32_t> cell, std::uint32_t i,
                             Visit&& visit) const {
    const auto [cx, cy] = cell;
    for (std::int32_t y = cy - 1; y <= cy + 1; ++y) {
        for (std::int32_t x = cx - 1; x <= cx + 1; ++x) {
            // A cell's circles are ascending: those after i are at its end.
            const auto in = grid_.in(x, y);
            for (auto j = in.end(); j != in.begin() && *(j - 1) > i;) {
                --j;
                if (!movedSince_[*j]) visit(*j);
            }
        }
    }
    for (const std::uint32_t j : moved_) {
        if (j > i) visit(j);
    }
}

void StripWalk::listCircle(const Candidates& c, int thread, std::size_t i,
                           std::pair<std::int32_t, std::int32_t> cell, OverlapLimits& limits) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    const Vec2 at = start_[i];
    const float radius = movers_[i].radius;
    Lists& lists = lists_[i];
    lists.listedBy = static_cast<std::uint32_t>(thread);
    lists.later = static_cast<std::uint32_t>(share.later.size());
    if (moved_.empty()) {
        // Every circle is where the grid has it: read from the records by place.
        const auto members = grid_.members();
        const auto [cx, cy] = cell;
        for (std::int32_t y = cy - 1; y <= cy + 1; ++y) {
            for (std::int32_t x = cx - 1; x <= cx + 1; ++x) {
                // A cell's circles are ascending: those after i are at its end.
                const auto [first, end] = grid_.placesOf(x, y);
                for (std::uint32_t k = end; k > first && members[k - 1] > i;) {
                    const Placed& p = placed_[--k];
                    if (apart(at, radius, {p.x, p.y}, p.radius,
                              double{slack_[i]} + double{p.slack})) {
                        continue;
                    }
                    share.later.push_back(
                        {static_cast<std::int32_t>(members[k]), limits.of(radius + p.radius)});
                }
            }
        }
    } else {
        forLaterNear(cell, static_cast<std::uint32_t>(i), [&](std::uint32_t j) {
            const float other = movers_[j].radius;
            if (apart(at, radius, start_[j], other, double{slack_[i]} + double{slack_[j]})) return;
            share.later.push_back({static_cast<std::int32_t>(j), limits.of(radius + other)});
        });
    }
    std::sort(share.later.begin() + lists.later, share.later.end(),
              [](const Later& a, const Later& b) { return a.index < b.index; });
    lists.laterEnd = static_cast<std::uint32_t>(share.later.size());
    listFixed(c, thread, i);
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

bool StripWalk::listsLater(std::size_t u, std::uint32_t x) const {
    const Share& listed = *shares_[lists_[u].listedBy];
    const auto first = listed.later.begin() + lists_[u].later;
    const auto last = listed.later.begin() + lists_[u].laterEnd;
    const auto at = std::lower_bound(first, last, static_cast<std::int32_t>(x),
                                     [](const Later& e, std::int32_t k) { return e.index < k; });
    return at != last && at->index == static_cast<std::int32_t>(x);
}

bool StripWalk::waitsFor(std::size_t u, std::uint32_t x) const {
    const Share& share = *shares_[owner_[u]];
    const auto first = share.waits.begin() + lists_[u].waits;
    const auto last = share.waits.begin() + lists_[u].waitsEnd;
    return std::find(first, last, x) != last;
}

bool StripWalk::repair(const Candidates& c, bool all) {
    // Only the circles of the turn just made can be beyond their slack.
    movedNow_.clear();
    for (const std::uint32_t x : touched_) {
        if (!all && !beyond(x)) continue;
        const Mover& m = movers_[x];
        if (!griddedCentre(m.x, m.y)) return false;
        const float slack = slackAt(c, m);
        // The cells are only so wide.
        if (slack > widestSlack_) return false;
        movedNow_.push_back({x, grid_.cellAt(start_[x])});
        if (!startAgain(x, slack)) return false;
        if (!movedSince_[x]) {
            movedSince_[x] = 1;
            moved_.push_back(x);
        }
    }
    OverlapLimits limits;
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
            if (near != listsLater(u, x)) listCircle(c, 0, u, cellOf(u), limits);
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

bool StripWalk::relistAround(const Candidates& c, WorkerPool& pool) {
    const std::size_t n = start_.size();
    if (relistFor_ != n) {
        relist_ = std::make_unique<std::atomic<unsigned char>[]>(n);
        relistFor_ = n;
    }
    // Each circle listed again, with the earlier ones that may list it: those near where it was
    // here, and those near where it is once the grid is made again. The threads share out the
    // circles and mark theirs, and a circle may be marked by several at once.
    const auto mark = [&](std::uint32_t u) { relist_[u].store(1, std::memory_order_relaxed); };
    const auto markEarlier = [&](std::uint32_t x) {
        return [&, x](std::uint32_t u) {
            if (u < x) mark(u);
        };
    };
    onRanges(pool, touched_.size(), [&](int t, std::size_t begin, std::size_t end) {
        bool fits = true;
        for (std::size_t k = begin; k < end && fits; ++k) {
            const std::uint32_t x = touched_[k];
            const Mover& m = movers_[x];
            const float slack = griddedCentre(m.x, m.y) ? slackAt(c, m) : largestSlack + 1.0f;
            // The cells are only so wide.
            fits = slack <= widestSlack_;
            if (!fits) break;
            mark(x);
            forNear(cellOf(x), 1, markEarlier(x));
            fits = startAgain(x, slack);
        }
        shares_[static_cast<std::size_t>(t)]->fits = fits;
    });
    for (const auto& share : shares_) {
        if (share->fits) continue;
        for (std::size_t i = 0; i < n; ++i)
            relist_[i].store(0, std::memory_order_relaxed);
        return false;
    }
    movedSince_.assign(n, 0);
    moved_.clear();
    makeGrid(pool);
    onRanges(pool, touched_.size(), [&](int, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const std::uint32_t x = touched_[k];
            forNear({grid_.cellX(x), grid_.cellY(x)}, 1, markEarlier(x));
        }
    });
    // The lists of the others stay where they are in their shares; the waits are all made again
    // from the new grid.
    auto listing = [&](int t) {
        OverlapLimits limits;
        for (const std::uint32_t i : shares_[static_cast<std::size_t>(t)]->circles) {
            if (relist_[i].load(std::memory_order_relaxed) == 0) continue;
            relist_[i].store(0, std::memory_order_relaxed);
            listCircle(c, t, i, {grid_.cellX(i), grid_.cellY(i)}, limits);
        }
        listWaits(t);
    };
    pool.run(listing);
    placeCounters();
    return true;
}

void StripWalk::placeCounters() {
    ownedFor_ = circles_;
    std::size_t at = 0;
    for (const auto& share : shares_) {
        share->firstSlot = at;
        for (const std::uint32_t i : share->circles)
            slot_[i] = static_cast<std::uint32_t>(at++);
        at = (at + countersPerLine - 1) / countersPerLine * countersPerLine;
    }
}

void StripWalk::listWaits(int thread) {
    Share& share = *shares_[static_cast<std::size_t>(thread)];
    const auto me = static_cast<std::uint32_t>(thread);
    share.waits.clear();
    // Circles of another strip less than two cells away lie across an edge less than three
    // cells away.
    const double near = 3.0 * cellSize_;
    for (const std::uint32_t i : share.circles) {
        Lists& lists = lists_[i];
        lists.waits = static_cast<std::uint32_t>(share.waits.size());
        const double x = start_[i].x;
        const bool edge = (me > 0 && x - double{cuts_[me - 1]} < near) ||
                          (me < cuts_.size() && double{cuts_[me]} - x < near);
        lists.waitsEnd = lists.waits;
        if (edge) listWaitsOf(i, {grid_.cellX(i), grid_.cellY(i)});
    }
}

}  // namespace talvero::fast
