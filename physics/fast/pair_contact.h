// The contact of two moving circles once the test before the call has found them overlapping.
//
// The same operations as collideCirclePair (circleContactTime, moveBy, exchangeNormalMomentum),
// in the same order, so the same bits; what it saves is work whose result is already there:
// the offset and its square come from the test, both circles stay in registers from their
// first read to their last write, and the distance is also the length that normalises the
// offset when they are pushed apart.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cmath>

#include "physics/body.h"
#include "physics/contact.h"

namespace talvero::fast {

namespace pair_contact {

// What a contact changes of a circle: its position and its velocity.
struct Moving {
    Vec2 at;
    Vec2 velocity;
};

template <class Circle>
inline Moving movingOf(const Circle& body) {
    return {{body.x, body.y}, {body.vx, body.vy}};
}

template <class Circle>
inline void write(const Moving& m, Circle& body) {
    body.x = m.at.x;
    body.y = m.at.y;
    body.vx = m.velocity.x;
    body.vy = m.velocity.y;
}

// moveBy.
inline void move(Moving& m, float s) {
    if (!std::isfinite(s)) return;
    m.at.x = m.at.x + s * m.velocity.x;
    m.at.y = m.at.y + s * m.velocity.y;
}

// normalize of a vector of length `length`, computed from it as normalize does.
inline Vec2 unit(Vec2 v, float length) {
    if (length == 0.0f) return {0.0f, 0.0f};
    return {v.x / length, v.y / length};
}

}  // namespace pair_contact

// collideCirclePair(first, second) for circles that overlap, given dpos = first - second
// (x and y differences of the centres) and s = dpos.x * dpos.x + dpos.y * dpos.y as the test
// computed them, and radii = first.radius + second.radius. The circles are bodies, or records
// with a body's fields of the same names (fast/mover.h).
template <class Circle>
inline void collideOverlappingPair(Circle& first, Circle& second, Vec2 dpos, float s, float radii) {
    using namespace pair_contact;
    Moving a = movingOf(first);
    Moving c = movingOf(second);
    const float dp = std::sqrt(s);
    const Vec2 dvel{a.velocity.x - c.velocity.x, a.velocity.y - c.velocity.y};
    const float dv = std::sqrt(dvel.x * dvel.x + dvel.y * dvel.y);
    bool valid = false;
    float t = 0.0f;
    if (dv != 0.0f) {
        const float k = dpos.x * dvel.x + dpos.y * dvel.y;
        const float dv2 = dv * dv;
        t = (-k) / dv2 - std::sqrt((k * k) / (dv2 * dv2) - (dp * dp - radii * radii) / dv2);
        valid = t > -1.0f;
    }
    if (valid) {
        // Back to the moment of touching, exchange, and on by as much with the new velocities.
        move(a, t);
        move(c, t);
        exchangeNormalMomentum(first, a.at, a.velocity, second, c.at, c.velocity);
        const float back = -t;
        move(a, back);
        move(c, back);
    } else {
        // Pushed apart along the centre line by the whole overlap.
        const Vec2 n = unit(dpos, dp);
        const float overlap = dp - radii;
        const Vec2 push{n.x * overlap, n.y * overlap};  // from first towards second
        a.at.x = a.at.x + push.x * -1.0f;
        a.at.y = a.at.y + push.y * -1.0f;
        c.at.x = c.at.x + push.x * 1.0f;
        c.at.y = c.at.y + push.y * 1.0f;
    }
    write(a, first);
    write(c, second);
}

// The test before a pair call and the call: collideCirclePair(first, second) when the centres'
// squared distance is at most `limit`, overlapLimit of their radius sum. True when it called.
inline bool collidePairWithin(Body& first, Body& second, float limit) {
    const Vec2 dpos{first.x - second.x, first.y - second.y};
    const float s = dpos.x * dpos.x + dpos.y * dpos.y;
    if (!(s <= limit)) return false;
    collideOverlappingPair(first, second, dpos, s, first.radius + second.radius);
    return true;
}

}  // namespace talvero::fast
