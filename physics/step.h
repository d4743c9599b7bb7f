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

// The all-pairs walk: integrates, then runs the contact passes, each walking every moving
// circle in list order against every fixed body and then every later moving circle. It is the
// reference the program's step is checked against. Always returns 0.
std::int32_t stepWorldReference();

// The program's step: the fast step of physics/fast_step.h, whose result is the reference's
// bit for bit. Always returns 0.
std::int32_t stepWorld();

}  // namespace talvero
