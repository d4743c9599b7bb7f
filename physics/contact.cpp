#include "physics/contact.h"

#include <cmath>

#include "physics/geometry.h"

namespace talvero {

namespace {

// The velocity for a new momentum: the reciprocal of the mass first, then the product.
void writeVelocity(Body& body, const Vec2& momentum) {
    // A mass of 0 has no velocity for any momentum; such a body keeps the one it has.
    if (body.movable == 0 || body.mass == 0.0f) return;
    const float inverseMass = 1.0f / body.mass;
    body.vx = inverseMass * momentum.x;
    body.vy = inverseMass * momentum.y;
}

}  // namespace

void exchangeNormalMomentum(Body& first, Body& second) {
    const float e = worldParams.elasticity;
    const Vec2 pA{first.mass * first.vx, first.mass * first.vy};
    const Vec2 pB{second.mass * second.vx, second.mass * second.vy};
    Vec2 n{second.x - first.x, second.y - first.y};
    normalize(n);

    const float alongA = e * (pA.x * n.x + pA.y * n.y);
    const float alongB = e * (pB.x * n.x + pB.y * n.y);
    Vec2 nA{alongA * n.x, alongA * n.y};
    Vec2 nB{alongB * n.x, alongB * n.y};
    if (first.movable == 0) nA = {-nB.x, -nB.y};
    if (second.movable == 0) nB = {-nA.x, -nA.y};

    const Vec2 tA{pA.x - nA.x, pA.y - nA.y};
    const Vec2 tB{pB.x - nB.x, pB.y - nB.y};
    writeVelocity(first, {nB.x + tA.x, nB.y + tA.y});
    writeVelocity(second, {nA.x + tB.x, nA.y + tB.y});
}

void moveBy(Body& body, float s) {
    if (!std::isfinite(s)) return;
    body.x = body.x + s * body.vx;
    body.y = body.y + s * body.vy;
}

}  // namespace talvero
