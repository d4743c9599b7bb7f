// The contact of a moving circle and a wall, as the fast step makes it.
//
// The same operations as collideCircleSegment (intersectSegmentCircle, then wallResponse), in
// the same order, so the same bits, made inline for the usual case, a wall that crosses the
// circle twice: there the distance to the middle of the chord is also the length that
// normalises it, so its square root is taken once. Every other case (the wall reaching into
// the circle with one end only, or only touching it) is left to collideCircleSegment itself.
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

namespace wall_contact {

// The closed window [0, 1] of a segment's parameter; NaN is outside it.
inline bool inWindow(float t) {
    return t >= 0.0f && t <= 1.0f;
}

// moveBy.
inline void moveBy(Body& circle, float s) {
    if (!std::isfinite(s)) return;
    circle.x = circle.x + s * circle.vx;
    circle.y = circle.y + s * circle.vy;
}

}  // namespace wall_contact

// collideCircleSegment(circle, segment).
inline void collideWall(Body& circle, Body& segment) {
    using namespace wall_contact;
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
    const Vec2 exit{wall.start.x + t1 * wall.delta.x, wall.start.y + t1 * wall.delta.y};
    const Vec2 entry{wall.start.x + t2 * wall.delta.x, wall.start.y + t2 * wall.delta.y};
    // wallResponse towards the middle of the chord.
    Vec2 contact{(exit.x - circle.x) * 0.5f + (entry.x - circle.x) * 0.5f,
                 (exit.y - circle.y) * 0.5f + (entry.y - circle.y) * 0.5f};
    const float dist = std::sqrt(contact.x * contact.x + contact.y * contact.y);
    if (dist > circle.radius) return;
    // normalize(contact), whose length is dist.
    const Vec2 n = dist == 0.0f ? Vec2{0.0f, 0.0f} : Vec2{contact.x / dist, contact.y / dist};
    const float s = n.x * circle.vx + n.y * circle.vy;
    Vec2 normalVelocity{s * n.x, s * n.y};
    float t = (dist - circle.radius) /
              std::sqrt(normalVelocity.x * normalVelocity.x + normalVelocity.y * normalVelocity.y);
    if (t > -1.0f) {
        moveBy(circle, t);
        normalVelocity = {normalVelocity.x * 2.0f, normalVelocity.y * 2.0f};
        circle.vx = circle.vx - normalVelocity.x;
        circle.vy = circle.vy - normalVelocity.y;
        circle.vx = circle.vx * worldParams.elasticity;
        circle.vy = circle.vy * worldParams.elasticity;
        t = -t;
        moveBy(circle, t);
    } else {
        const float overlap = dist - circle.radius;
        contact = {n.x * overlap, n.y * overlap};
        circle.x = circle.x + contact.x * 2.0f;
        circle.y = circle.y + contact.y * 2.0f;
    }
}

}  // namespace talvero::fast
