// The fixed-step simulation: one call advances the world by one step.
#pragma once

#include <cstdint>

#include "physics/body.h"

namespace talvero {

// Contact passes in every step, after the integration.
constexpr int contactPasses = 10;

// Gravity into velocity, then velocity into position, for every moving body. Segments move
// both their points; bodies of other kinds only have their velocity changed.
void integrateBodies();

// Gravity times the time step: what integrateBodies adds to every velocity.
inline Vec2 stepGravity() {
    return {worldParams.timeStep * worldParams.gravityX,
            worldParams.timeStep * worldParams.gravityY};
}

// One body's part of integrateBodies, with g = stepGravity(): each body is integrated on its
// own, so bodies may be integrated in any order, or at once on several threads.
inline void integrateBody(Body& body, Vec2 g) {
    body.vx = body.vx + g.x;
    body.vy = body.vy + g.y;
    if (body.kind == Circle) {
        body.x = body.x + body.vx;
        body.y = body.y + body.vy;
    } else if (body.kind == Segment) {
        body.x = body.x + body.vx;
        body.y = body.y + body.vy;
        body.startX = body.startX + body.vx;
        body.startY = body.startY + body.vy;
    }
}

// The all-pairs walk: integrates, then runs the contact passes, each walking every moving
// circle in list order against every fixed body and then every later moving circle. It is the
// reference the program's step is checked against. Always returns 0.
std::int32_t stepWorldReference();

// The program's step: the fast step of physics/fast_step.h, whose result is the reference's
// bit for bit. Always returns 0.
std::int32_t stepWorld();

}  // namespace talvero
