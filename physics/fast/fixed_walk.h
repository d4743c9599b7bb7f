// A circle's turn against the fixed bodies, the same in both walks: its fixed candidates in
// creation order, each call left out when the wall's line misses the circle at the moment.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "physics/circle_contact.h"
#include "physics/fast/candidates.h"
#include "physics/fast/change.h"
#include "physics/fast/reach.h"
#include "physics/fast/wall_contact.h"
#include "physics/geometry.h"
#include "physics/wall.h"

namespace talvero::fast {

// The test made just before every wall call: true when the line of the wall misses the circle
// by intersectSegmentCircle's own first test, computed as it computes it, so that the call
// would find nothing. False for fixed bodies that are not segments.
inline bool wallLineMisses(const Body& fixed, const CircleShape& circle) {
    if (fixed.kind != Segment) return false;
    return !(segmentCircleQuadratic(segmentShape(fixed), circle).disc >= 0.0f);
}
inline bool wallLineMisses(const Body& fixed, const Body& circle) {
    return wallLineMisses(fixed, circleShape(circle));
}

// The call on a moving circle and one of its fixed candidates.
inline void collideFixed(Body& circle, Body& fixed) {
    if (fixed.kind == Segment) {
        collideWall(circle, fixed);
    } else {
        collideCircleFixedCircle(circle, fixed);
    }
}

// Circle i against its fixed candidates after fixed body `after` (-1 for all of them).
// `afterCall(changed)` runs after every call, told whether the call changed the circle, and
// returns true when it has changed the circle's fixed list; the walk then goes on after the
// body it has just handled, on the new list. Returns whether any call changed the circle.
// The calls are made on `a`: circle i's body, or a copy of it that is up to date.
template <class AfterCall>
bool walkFixed(Candidates& c, std::size_t i, Body& a, AfterCall&& afterCall,
               std::int32_t after = -1) {
    if (!c.anchoring[i].loose && c.fixedCandidates[i].empty()) return false;
    bool anyChange = false;
    const auto handle = [&](std::int32_t f) {
        Body& b = *c.fixed[static_cast<std::size_t>(f)];
        const Motion before = motionOf(a);
        collideFixed(a, b);
        const bool changed = !(motionOf(a) == before);
        anyChange = anyChange || changed;
        return afterCall(changed);
    };
    std::int32_t f = after;
    for (bool resume = true; resume;) {
        resume = false;
        if (c.anchoring[i].loose) {
            // Stops on the body just handled, so that a resumed walk goes on after it.
            for (f = c.fixedAfter(i, f); f >= 0; f = c.fixedAfter(i, f)) {
                if (handle(f)) {
                    resume = true;
                    break;
                }
            }
        } else {
            const std::vector<std::int32_t>& list = c.fixedCandidates[i];
            auto p = f < 0 ? list.begin() : std::upper_bound(list.begin(), list.end(), f);
            for (; p != list.end(); ++p) {
                const std::int32_t wall = *p;  // handle() may remake the list under p
                if (wallLineMisses(*c.fixed[static_cast<std::size_t>(wall)], a)) continue;
                if (handle(wall)) {
                    f = wall;
                    resume = true;
                    break;
                }
            }
        }
    }
    return anyChange;
}

template <class AfterCall>
bool walkFixed(Candidates& c, std::size_t i, AfterCall&& afterCall, std::int32_t after = -1) {
    return walkFixed(c, i, *c.circles[i], afterCall, after);
}

}  // namespace talvero::fast
