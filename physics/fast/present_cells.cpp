#include "physics/fast/present_cells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "physics/fast/change.h"
#include "physics/fast/fixed_walk.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/reach.h"

namespace talvero::fast {

void PresentCells::start(Candidates& c, bool fixedListsAtAnchors) {
    if (fixedListsAtAnchors) {
        fixedListedAt_.resize(c.circles.size());
        fixedListedSlack_.resize(c.circles.size());
        for (std::size_t i = 0; i < c.circles.size(); ++i) {
            fixedListedAt_[i] = c.anchoring[i].anchor;
            fixedListedSlack_[i] = c.anchoring[i].drift;
        }
    }
    movers_.resize(c.circles.size());
    centres_.clear();
    for (std::size_t i = 0; i < c.circles.size(); ++i) {
        const Mover& m = movers_[i] = moverOf(*c.circles[i]);
        if (!c.anchoring[i].loose && gridded(m.x, m.y, m.radius)) centres_.push_back({m.x, m.y});
    }
    // Two gridded circles that overlap are closer than this in both axes (see reach.h), so
    // they lie in neighbouring cells.
    grid_.start(c.circles.size(), 2.0 * c.widestRadius * distanceAllowance + 0x1p-8, centres_,
                clock_);
    for (std::size_t i = 0; i < c.circles.size(); ++i) {
        if (c.anchoring[i].loose) continue;
        const Mover& m = movers_[i];
        if (gridded(m.x, m.y, m.radius)) {
            grid_.insert(static_cast<std::int32_t>(i), {m.x, m.y});
        } else {
            makeLoose(c, i);
        }
    }
    // The integration has changed every circle: no turn of this step's first pass is quiet.
    turnEnd_.assign(c.circles.size(), 0);
    turnQuiet_.assign(c.circles.size(), 0);
}

void PresentCells::finish(const Candidates& c) const {
    for (std::size_t i = 0; i < c.circles.size(); ++i)
        store(movers_[i], *c.circles[i]);
}

bool PresentCells::turn(Candidates& c, std::size_t i) {
    if (quiet(c, i)) {
        turnEnd_[i] = clock_;
        return false;
    }
    refreshFixed(c, i);
    const bool fixedChanged = walkFixedOf(c, i);
    const bool laterChanged = walkLater(c, i);
    const bool changed = fixedChanged || laterChanged;
    turnQuiet_[i] = !changed;
    turnEnd_[i] = clock_;
    return changed;
}

void PresentCells::makeLoose(Candidates& c, std::size_t i) {
    grid_.remove(static_cast<std::int32_t>(i));
    c.makeLoose(i);
}

// Circle i against its fixed candidates, on a body made from its record, from which the
// record takes every change.
bool PresentCells::walkFixedOf(Candidates& c, std::size_t i) {
    if (!c.anchoring[i].loose && c.fixedCandidates[i].empty()) return false;
    Mover& m = movers_[i];
    scratch_ = bodyOf(m);
    return walkFixed(c, i, scratch_, [&](bool changed) {
        take(m, scratch_);
        const bool listChanged = refreshFixed(c, i);
        if (changed) {
            track(c, i);
            noteChange(c, i);
        }
        return listChanged;
    });
}

bool PresentCells::refreshFixed(Candidates& c, std::size_t i) {
    const Mover& m = movers_[i];
    if (!c.drifted(i, Vec2{m.x, m.y})) return false;
    // Calls change no radius: a gridded circle stays gridded while its centre does.
    if (!griddedCentre(m.x, m.y)) {
        makeLoose(c, i);
        return true;
    }
    c.anchorAt(i, {m.x, m.y}, {m.vx, m.vy});
    // Walls are few: a list made for a wider slack lasts several anchorings. It holds for every
    // centre within the new drift limit of the anchor while that whole disc lies within its
    // slack (the margin covers the rounding of the distance).
    const Candidates::Anchoring& at = c.anchoring[i];
    const double mx = double{at.anchor.x} - double{fixedListedAt_[i].x};
    const double my = double{at.anchor.y} - double{fixedListedAt_[i].y};
    const double room = double{fixedListedSlack_[i]} * (1.0 - 0x1p-20) - double{at.drift};
    if (room > 0.0 && mx * mx + my * my < room * room) return false;
    fixedListedAt_[i] = at.anchor;
    // The anchorings still count drifts as far as the limit itself.
    fixedListedSlack_[i] = Candidates::presentFixedSlack * at.drift;
    c.listFixed(i, fixedListedAt_[i], fixedListedSlack_[i]);
    return true;
}

std::span<const std::int32_t> PresentCells::gather(const Candidates& c, std::size_t i,
                                                   std::int32_t last) {
    beyond_.clear();
    const std::size_t n =
        grid_.laterAround(static_cast<std::int32_t>(i), last, found_.data(), beyond_);
    const auto firstLoose = std::upper_bound(c.looseCircles.begin(), c.looseCircles.end(), last);
    if (beyond_.empty() && firstLoose == c.looseCircles.end()) return {found_.data(), n};
    // The few beyond the slots and the loose ones.
    merged_.assign(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(n));
    merged_.insert(merged_.end(), beyond_.begin(), beyond_.end());
    merged_.insert(merged_.end(), firstLoose, c.looseCircles.end());
    return merged_;
}

// The call on pair (i, j) once the test before it has found them overlapping (dpos, s and
// radii as it computed them), and the bookkeeping after it.
PresentCells::PairCall PresentCells::callPair(Candidates& c, std::size_t i, std::size_t j,
                                              Vec2 dpos, float s, float radii) {
    Mover& a = movers_[i];
    Mover& b = movers_[j];
    const Motion beforeA = motionOf(a);
    const Motion beforeB = motionOf(b);
    collideOverlappingPair(a, b, dpos, s, radii);
    PairCall call;
    call.movedFirst = track(c, i);
    track(c, j);
    if (!(motionOf(a) == beforeA)) {
        call.changed = true;
        noteChange(c, i);
    }
    if (!(motionOf(b) == beforeB)) {
        call.changed = true;
        noteChange(c, j);
    }
    return call;
}

// Circle i against the later circles around it. The gathering is made again whenever a call
// takes i to another cell.
//
// The gathered circles come in no order, and are not sorted: until i's next call in list
// order, i stays where it is and so do they, so the tests that the walk makes in list order up
// to that call all find what the same tests find now, in any order. The call is on the first
// of them in list order that overlaps i now; after it, the tests start again on the gathered
// circles after it, with i where the call left it (the one called has moved, but is not
// after itself).
bool PresentCells::walkLater(Candidates& c, std::size_t i) {
    // Every call that changed i, the fixed ones too, has already brought its cell up to date.
    const Mover& a = movers_[i];
    const std::size_t n = c.circles.size();
    auto last = static_cast<std::int32_t>(i);
    bool anyChange = false;
    // The call on pair (i, j), which overlap; true when i went to another cell or became loose.
    const auto call = [&](std::size_t j) {
        const Mover& b = movers_[j];
        const Vec2 dpos{a.x - b.x, a.y - b.y};
        const float s = dpos.x * dpos.x + dpos.y * dpos.y;
        const PairCall made = callPair(c, i, j, dpos, s, a.radius + b.radius);
        anyChange = anyChange || made.changed;
        if (!made.movedFirst) return false;
        last = static_cast<std::int32_t>(j);
        return true;
    };
    for (bool resume = true; resume;) {
        resume = false;
        if (c.anchoring[i].loose) {
            for (auto j = static_cast<std::size_t>(last) + 1; j < n; ++j) {
                const Mover& b = movers_[j];
                const Vec2 dpos{a.x - b.x, a.y - b.y};
                const float s = dpos.x * dpos.x + dpos.y * dpos.y;
                if (s <= limits_.of(a.radius + b.radius)) call(j);
            }
        } else {
            scan_.load(gather(c, i, last), [&](std::int32_t j, Vec2& centre) {
                const Mover& b = movers_[static_cast<std::size_t>(j)];
                centre = {b.x, b.y};
                return limits_.of(a.radius + b.radius);
            });
            for (std::int32_t j = scan_.first({a.x, a.y}, last); j >= 0;
                 j = scan_.first({a.x, a.y}, j)) {
                if (call(static_cast<std::size_t>(j))) {
                    resume = true;
                    break;
                }
            }
        }
    }
    return anyChange;
}

}  // namespace talvero::fast
