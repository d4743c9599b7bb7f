// The fixed-step simulation: one call advances the world by one step.
#pragma once

#include <cstdint>

namespace talvero {

// Integrates every moving body, then runs the contact passes. Always returns 0.
std::int32_t stepWorld();

}  // namespace talvero
