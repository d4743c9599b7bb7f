// Bitwise sameness of what a contact call reads and writes, for the skips that need no
// geometry: a call is a function of its two bodies alone, so bodies that are the same bit for
// bit make the same call again.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstdint>

#include "physics/bits.h"
#include "physics/body.h"

namespace talvero::fast {

// What a contact call may change of a circle.
struct Motion {
    std::uint32_t x, y, vx, vy;
    bool operator==(const Motion&) const = default;
};

inline Motion motionOf(const Body& b) {
    return {bitCast<std::uint32_t>(b.x), bitCast<std::uint32_t>(b.y), bitCast<std::uint32_t>(b.vx),
            bitCast<std::uint32_t>(b.vy)};
}

// The shape fields of a fixed body, which decide its skip tests.
inline bool sameShape(const Body& a, const Body& b) {
    return a.kind == b.kind && sameBits(a.x, b.x) && sameBits(a.y, b.y) &&
           sameBits(a.radius, b.radius) && sameBits(a.startX, b.startX) &&
           sameBits(a.startY, b.startY) && sameBits(a.dx, b.dx) && sameBits(a.dy, b.dy);
}

}  // namespace talvero::fast
