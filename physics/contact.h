// The momentum exchange between two bodies in contact.
#pragma once

#include <cmath>

#include "physics/body.h"
#include "physics/geometry.h"

namespace talvero {

// Exchanges the normal parts of the two bodies' momenta, scaled by worldParams.elasticity, along
// the unit normal from first's position to second's (a segment's position is its end point).
// A fixed body acts as a mirror: it hands the other its scaled normal part reversed. Only the
// velocities of movable bodies are written, and never that of a movable body of mass 0, which
// keeps its velocity. Approach or separation is not looked at: deciding that there is a
// contact is the caller's work.
void exchangeNormalMomentum(Body& first, Body& second);

// The same exchange on values, for callers that keep the bodies' motion in registers: the
// masses and whether each body is movable come from the bodies, the positions and velocities
// from the caller, and the velocity of each movable body of nonzero mass is replaced by its new
// one. exchangeNormalMomentum(first, second) is this on the bodies' own fields. The bodies
// may also be any records with a body's `mass` and `movable` fields.
template <class First, class Second>
inline void exchangeNormalMomentum(const First& first, Vec2 firstAt, Vec2& firstVelocity,
                                   const Second& second, Vec2 secondAt, Vec2& secondVelocity) {
    const float e = worldParams.elasticity;
    const Vec2 pA{first.mass * firstVelocity.x, first.mass * firstVelocity.y};
    const Vec2 pB{second.mass * secondVelocity.x, second.mass * secondVelocity.y};
    Vec2 n{secondAt.x - firstAt.x, secondAt.y - firstAt.y};
    normalize(n);

    const float alongA = e * (pA.x * n.x + pA.y * n.y);
    const float alongB = e * (pB.x * n.x + pB.y * n.y);
    Vec2 nA{alongA * n.x, alongA * n.y};
    Vec2 nB{alongB * n.x, alongB * n.y};
    if (first.movable == 0) nA = {-nB.x, -nB.y};
    if (second.movable == 0) nB = {-nA.x, -nA.y};

    const Vec2 tA{pA.x - nA.x, pA.y - nA.y};
    const Vec2 tB{pB.x - nB.x, pB.y - nB.y};
    // The reciprocal of the mass first, then the product. A mass of 0 has no velocity for any
    // momentum; such a body keeps the one it has.
    if (first.movable != 0 && first.mass != 0.0f) {
        const float inverseMass = 1.0f / first.mass;
        firstVelocity = {inverseMass * (nB.x + tA.x), inverseMass * (nB.y + tA.y)};
    }
    if (second.movable != 0 && second.mass != 0.0f) {
        const float inverseMass = 1.0f / second.mass;
        secondVelocity = {inverseMass * (nA.x + tB.x), inverseMass * (nA.y + tB.y)};
    }
}

// Moves the body by s steps of its present velocity: x first, then y. A non-finite s (a contact
// time that does not exist) moves nothing.
inline void moveBy(Body& body, float s) {
    if (!std::isfinite(s)) return;
    body.x = body.x + s * body.vx;
    body.y = body.y + s * body.vy;
}

}  // namespace talvero
