// The glow image: a 64 × 64 RGB PNG, orange-yellow on black, embedded at build time from
// assets/glow.png so that nothing is read at run time.
#pragma once

#include <cstdint>
#include <span>

namespace talvero {

extern const std::span<const std::uint8_t> glowImage;

}  // namespace talvero
