// The fixed-step simulation: one call advances the world by one step.
#pragma once

#include <cstdint>

#include "physics/body.h"

namespace talvero {

// Gravity into velocity, then velocity into position, for every moving body. Segments move
// both their points; bodies of other kinds only have their velocity changed.
void integrateBodies();

// The overlap of two circles and, while they overlap, when they first touched. t is the
// smaller root of |Dp + t * Dv| = R: negative while they overlap, in steps back along their
// present velocities. valid: dv != 0 and t > -1. With dv == 0 there is no such time and t is NaN.
struct CircleContact {
    float gap, R;
    Vec2 Dp;
    float dp;
    Vec2 Dv;
    float dv, t;
    bool valid;
};
// True when the circles overlap (gap < 0; touching is no contact). Without overlap only gap is
// written.
bool circleContactTime(const Body& a, const Body& b, CircleContact& out);

// Two moving circles, a before c in movingBodies: back to the moment of touching, exchange,
// and forward by as much with the new velocities; when that moment is not within the last
// step, both are pushed apart along the centre line by the whole overlap instead.
void collideCirclePair(Body& a, Body& c);
// A moving circle a against a fixed circle b: back to the moment of touching when it is within
// the last step, exchange in any case, then forward by as much with the new velocity.
void collideCircleFixedCircle(Body& a, Body& b);

// Integrates, then runs 10 contact passes, each walking every moving circle in list order
// against every fixed body and then every later moving circle. Always returns 0.
std::int32_t stepWorldReference();

// The program's step. Always returns 0.
std::int32_t stepWorld();

}  // namespace talvero
