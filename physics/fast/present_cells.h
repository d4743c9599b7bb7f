// The present-cell walk, for steps in which most circles would have to be anchored again at
// every step (free fall, a falling mass meeting a ramp), where anchored lists would be remade
// all the time.
//
// A grid keeps every gridded circle in the cell of its present centre, brought up to date
// after every call, with cells just wider than two of the largest radii so that circles that
// overlap lie in neighbouring cells. Circle A gathers the later circles of the nine cells
// around its cell; a circle left out was outside those cells at the gathering and has not
// moved since (in A's turn only A and the circles it meets move), so it cannot touch A. The
// gathered circles are tested all at once and not sorted: A's next call in list order is on
// the first of them that overlaps A now, since until that call neither A nor they move, and
// after it they are tested again from there (fast/overlap_scan.h). Whenever a call takes A to
// another cell, the gathering is made again for the circles after the one just handled. Only the
// fixed lists stay anchored, checked as each circle's turn comes, and made for a wider slack.
//
// The walk keeps what the contacts read and write of every circle in a record of its own in
// list order (fast/mover.h), loaded after the integration and stored back into the bodies when
// the passes end; the fixed calls are made on a body made from the record.
//
// Quiet turns: every change of a circle ticks the walk's change clock and stamps the circle's
// cell. A turn that changed nothing, of a circle near which nothing has changed since, would
// make the same calls on the same bodies and change nothing again: it is left out whole.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "physics/fast/candidates.h"
#include "physics/fast/mover.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/overlap_scan.h"
#include "physics/fast/present_grid.h"
#include "physics/fast/reach.h"

namespace talvero::fast {

class PresentCells {
  public:
    // Before a step's passes: every gridded circle into the grid at its present centre, and
    // none of its turns quiet. `fixedListsAtAnchors`: the core's fixed lists were made at its
    // anchors for their drift limits (by the anchored lists), not for this walk's slack.
    void start(Candidates& c, bool fixedListsAtAnchors);
    // After a step's passes: the circles' records stored back into their bodies.
    void finish(const Candidates& c) const;
    // Circle i's turn of a pass: its fixed candidates, then the later circles around it. True
    // when a call changed anything, bit for bit.
    bool turn(Candidates& c, std::size_t i);
    // How many circles are in cells off the grid's flat part.
    std::size_t heldOutside() const { return grid_.heldOutside(); }

  private:
    void makeLoose(Candidates& c, std::size_t i);
    // After a call that may have moved circle i: its present cell brought up to date; true
    // when i is gridded and now in another cell, or has just become loose.
    bool track(Candidates& c, std::size_t i) {
        if (c.loose[i]) return false;
        const Mover& m = movers_[i];
        // A gridded circle stays gridded while its centre does.
        if (!griddedCentre(m.x, m.y)) {
            makeLoose(c, i);
            return true;
        }
        return grid_.update(static_cast<std::int32_t>(i), {m.x, m.y});
    }
    // Anchors i's fixed list again if i has drifted too far; true when the list changed.
    bool refreshFixed(Candidates& c, std::size_t i);
    // The later circles after `last` that may touch gridded circle i now, in no order; valid
    // until the next gathering.
    std::span<const std::int32_t> gather(const Candidates& c, std::size_t i, std::int32_t last);
    // After a call changed circle i.
    void noteChange(const Candidates& c, std::size_t i) {
        ++clock_;
        if (c.loose[i]) {
            looseChanged_ = clock_;
        } else {
            grid_.stamp(static_cast<std::int32_t>(i), clock_);
        }
    }
    // True when circle i's turn would change nothing.
    bool quiet(const Candidates& c, std::size_t i) const {
        return turnQuiet_[i] && !c.loose[i] && looseChanged_ <= turnEnd_[i] &&
               grid_.latestAround(static_cast<std::int32_t>(i)) <= turnEnd_[i];
    }
    bool walkFixedOf(Candidates& c, std::size_t i);
    bool walkLater(Candidates& c, std::size_t i);
    struct PairCall {
        bool changed = false;     // either circle, bit for bit
        bool movedFirst = false;  // i went to another cell or became loose
    };
    PairCall callPair(Candidates& c, std::size_t i, std::size_t j, Vec2 dpos, float s, float radii);

    std::vector<Mover> movers_;  // per circle, in list order
    Body scratch_{};             // the fixed calls' circle
    PresentGrid grid_;
    std::vector<Vec2> centres_;  // of the gridded circles, for placing the grid
    // Per circle: where its fixed list was made, and for what slack.
    std::vector<Vec2> fixedListedAt_;
    std::vector<float> fixedListedSlack_;
    std::array<std::int32_t, PresentGrid::slotsAround> found_;  // the usual gathering
    std::vector<std::int32_t> beyond_, merged_;  // and its rare parts, and the whole then
    OverlapLimits limits_;
    OverlapScan scan_;  // the gathering, laid out for the tests
    std::uint64_t clock_ = 0;
    std::uint64_t looseChanged_ = 0;        // the last change of a loose circle
    std::vector<std::uint64_t> turnEnd_;    // per circle: the clock when its last turn ended
    std::vector<unsigned char> turnQuiet_;  // per circle: its last turn changed nothing
};

}  // namespace talvero::fast
