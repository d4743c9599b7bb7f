// The contact of a moving circle and a wall, as the fast step makes it.
//
// The same operations as collideCircleSegment (intersectSegmentCircle, then wallResponse), in
// the same order, so the same bits, made inline for the usual case, a wall that crosses the
// circle twice, where collideCircleSegment reaches the response through the crossings' query
// out of line. Every other case (the wall reaching into the circle with one end only, or only
// touching it) is left to collideCircleSegment itself.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cmath>

#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/wall.h"

namespace talvero::fast {

// collideCircleSegment(circle, segment).
inline void collideWall(Body& circle, Body& segment) {
    const SegmentShape wall = segmentShape(segment);
    const auto [h, disc] = segmentCircleQuadratic(wall, circleShape(circle));
    if (!(disc > 0.0f)) {
        collideCircleSegment(circle, segment);
        return;
    }
    const float root = std::sqrt(disc);
    const float t1 = h + root;
    const float t2 = h - root;
    if (!inWindow(t1) || !inWindow(t2)) {
        collideCircleSegment(circle, segment);
        return;
    }
    const Vec2 exit = pointAt(wall.start, t1, wall.delta);
    const Vec2 entry = pointAt(wall.start, t2, wall.delta);
    wallResponse(circle, {(exit.x - circle.x) * 0.5f + (entry.x - circle.x) * 0.5f,
                          (exit.y - circle.y) * 0.5f + (entry.y - circle.y) * 0.5f});
}

}  // namespace talvero::fast
