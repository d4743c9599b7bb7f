// The core both walks of the fast step share: the bodies they visit, each moving circle's
// anchor and drift limit, and each circle's fixed candidates. Each walk keeps the rest of its
// state in its own record (anchored_lists.h, present_cells.h).
//
// The lists stay in use across steps for as long as the world still matches them: the same
// bodies in the same order, with the same radii and fixed shapes.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "physics/bits.h"
#include "physics/body.h"
#include "physics/fast/fixed_index.h"
#include "physics/fast/reach.h"
#include "physics/fast_step.h"

namespace talvero::fast {

struct Candidates {
    // How far (pixels) a gridded circle may drift from its anchor before it is anchored again:
    // from `smallestDrift` at rest, growing with its speed when anchored up to `largestDrift`,
    // so that fast circles are not anchored again at every contact and resting ones keep
    // their lists short (setDriftLimits).
    float smallestDrift = defaultSmallestDrift;
    float largestDrift = defaultLargestDrift;

    // The world the lists were made for; `built` is false until they are made, and after any
    // change of the drift limits or the walk.
    std::vector<Body*> circles;          // the moving circles, in list order
    std::vector<const BodyNode*> nodes;  // their nodes
    std::vector<float> radius;           // their radii at the build
    std::vector<Body*> fixed;            // the fixed circles and segments, in creation order
    std::vector<Body> fixedCopy;         // those fixed bodies as they were at the build
    std::vector<WallLine> wallLines;     // per fixed body
    bool built = false;

    // The fixed lists of the present-cell walk allow this many times a circle's drift limit,
    // and the strip walk's slacks are at most the second: the fixed index serves both. A wider
    // slack is listed by testing every fixed body.
    static constexpr float presentFixedSlack = 8.0f;
    static constexpr float widestStripSlack = 16.0f;
    // The fixed bodies near each cell, for the largest radius and slack of the build. (A
    // look-up costs less than testing the initial scene's six walls.)
    FixedIndex fixedIndex;

    // Per circle, in list order: where it was last anchored and how far it may drift from
    // there. A gridded circle has an anchor (its centre when it was last anchored) and a drift
    // limit, at most widestDrift; a loose one (huge or non-finite coordinates, or a radius
    // outside [1, 4096]) has neither and is a candidate of everything. The drift checks and the
    // listings read these side by side, in one record per circle.
    struct Anchoring {
        Vec2 anchor;
        float driftSquared;  // drift * drift, shrunk so that its test errs towards anchoring
        float drift;
        float radius;  // at the build
        bool loose;
    };
    std::vector<Anchoring> anchoring;
    std::vector<std::int32_t> looseCircles;  // ascending
    // Per gridded circle: the fixed bodies that may touch it, ascending. A loose circle's
    // candidates are all fixed bodies. Lists may hold bodies that can no longer touch: they
    // are only ever too long.
    std::vector<std::vector<std::int32_t>> fixedCandidates;
    float widestDrift = 0.0f;   // the largest drift limit any circle may take
    float widestRadius = 0.0f;  // of the gridded circles

    // Anchorings in the step so far, by either walk; the walk of the next step is chosen by it.
    std::size_t anchoredThisStep = 0;

    // Same bodies in the same order, with the same radii, the same fixed shapes, and every
    // circle on the same side of the gridded bounds.
    bool sameWorld() const;
    // Whether the circles are still the world's moving bodies, in the same order, whatever
    // their radii and positions now, told a circle at a time: with the lists made and the first
    // moving node circle 0's, they are when each circle is followed by the next, the last by
    // none.
    bool firstMoving() const {
        return built && movingBodies.first == (nodes.empty() ? nullptr : nodes[0]);
    }
    bool followedAsListed(std::size_t i) const {
        return nodes[i]->next == (i + 1 < nodes.size() ? nodes[i + 1] : nullptr);
    }
    // Circle i still has the radius of the build, and is on the same side of the gridded bounds.
    bool sameCircle(std::size_t i) const {
        const Body& body = *circles[i];
        return sameBits(body.radius, anchoring[i].radius) && gridded(body) != anchoring[i].loose;
    }
    // The same fixed bodies, with the same shapes.
    bool sameFixed() const;
    // Takes the bodies from the lists.
    void collect();
    // How often the bodies were taken: what was listed for another count was listed for
    // another world.
    std::uint64_t collections = 0;
    // Every circle anchored where it is now, with its fixed candidates listed afresh.
    void anchorAll();
    // Circle i, gridded, anchored where it is now, counted in anchoredThisStep; its lists are
    // left to the walks.
    void anchorHere(std::size_t i);
    // The same for circle i at `at`, moving at `velocity`, where its body is not up to date.
    void anchorAt(std::size_t i, Vec2 at, Vec2 velocity);
    // Circle i's fixed candidates for every centre within `slack` of `centre`.
    void listFixed(std::size_t i, Vec2 centre, float slack);
    // Circle i becomes loose for the rest of the build.
    void makeLoose(std::size_t i);
    // Calls visit(f), ascending, for every fixed body f that the skip test cannot rule out for
    // a circle of `radius` within `slack` of `centre` (a moderate centre, a radius of at least
    // 1, a moderate slack), as testing every fixed body would.
    template <class Visit>
    void forFixedNear(Vec2 centre, float radius, float slack, Visit&& visit) const {
        std::span<const std::int32_t> near;
        if (fixedIndex.near(centre, radius, slack, near)) {
            for (const std::int32_t f : near) {
                const auto k = static_cast<std::size_t>(f);
                if (!fixedOutOfReach(fixedCopy[k], wallLines[k], centre, radius, slack)) visit(f);
            }
            return;
        }
        for (std::size_t f = 0; f < fixed.size(); ++f) {
            if (!fixedOutOfReach(fixedCopy[f], wallLines[f], centre, radius, slack))
                visit(static_cast<std::int32_t>(f));
        }
    }
    // Circle i's first fixed candidate after fixed body f, or -1.
    std::int32_t fixedAfter(std::size_t i, std::int32_t f) const;

    // Whether gridded circle i has drifted as far as half its limit: anchored again before a
    // step's passes, such a circle seldom reaches its limit within the step. (A third or three
    // quarters cost more in a creeping pile: more circles anchored again, or more stops.)
    bool nearLimit(std::size_t i) const {
        const Anchoring& a = anchoring[i];
        return !a.loose &&
               beyond(Vec2{circles[i]->x, circles[i]->y}, a.anchor, a.driftSquared * 0.25f);
    }
    // Whether gridded circle i has drifted as far as its limit (never for a loose one).
    bool drifted(std::size_t i) const { return drifted(i, Vec2{circles[i]->x, circles[i]->y}); }
    // The same for circle i at `at`.
    bool drifted(std::size_t i, Vec2 at) const {
        const Anchoring& a = anchoring[i];
        return !a.loose && beyond(at, a.anchor, a.driftSquared);
    }
    // Whether a body is as far from `anchor` as the drift limit whose square (shrunk, see
    // driftSquared) is given.
    static bool beyond(Vec2 at, Vec2 anchor, float driftSquared) {
        const float ex = at.x - anchor.x;
        const float ey = at.y - anchor.y;
        return !(ex * ex + ey * ey < driftSquared);
    }
    static bool beyond(const Body& body, Vec2 anchor, float driftSquared) {
        return beyond(Vec2{body.x, body.y}, anchor, driftSquared);
    }

  private:
    // Circle i's drift limit and its square, for a limit (as driftLimit gives) capped at the
    // widest.
    void setDrift(std::size_t i, float limit);
    float driftLimit(const Body& body) const { return driftLimit(Vec2{body.vx, body.vy}); }
    float driftLimit(Vec2 velocity) const {
        // fmax and fmin written out, cheaper than the library's calls: the larger speed, a NaN
        // one giving way to the other, and a NaN limit giving way to the widest.
        const float sx = std::fabs(velocity.x);
        const float sy = std::fabs(velocity.y);
        const float fastest = sx > sy || std::isnan(sy) ? sx : sy;
        const float limit = smallestDrift + 2.0f * fastest;
        return limit < largestDrift ? limit : largestDrift;
    }
};

}  // namespace talvero::fast
