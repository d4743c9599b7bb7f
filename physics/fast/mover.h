// What the contacts read and write of a moving circle, in one small record: the present-cell
// walk keeps these side by side in list order for a step, loaded from the bodies after the
// integration and stored back at its end, so that its tests and pair contacts reach a circle
// in one load from one half of a cache line rather than through a pointer into a body node.
//
// The fields carry the names of the body's own, so that the contact code reads either form
// alike; the record is copied field by field and the float operations on it are those on the
// body, so the stored bits are the ones the body would have.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cstdint>

#include "physics/bits.h"
#include "physics/body.h"
#include "physics/fast/change.h"

namespace talvero::fast {

struct alignas(32) Mover {
    float x, y, vx, vy;  // what a contact changes
    float radius, mass;  // what it reads besides
    std::int32_t movable;
};
static_assert(sizeof(Mover) == 32);

inline Mover moverOf(const Body& body) {
    return {body.x, body.y, body.vx, body.vy, body.radius, body.mass, body.movable};
}

// The changed fields back into the body the record was loaded from.
inline void store(const Mover& m, Body& body) {
    body.x = m.x;
    body.y = m.y;
    body.vx = m.vx;
    body.vy = m.vy;
}

// A circle body with the record's fields, all that a contact with a fixed body reads of the
// circle; its other fields are 0.
inline Body bodyOf(const Mover& m) {
    Body body{};
    body.kind = Circle;
    body.movable = m.movable;
    body.mass = m.mass;
    body.vx = m.vx;
    body.vy = m.vy;
    body.x = m.x;
    body.y = m.y;
    body.radius = m.radius;
    return body;
}

// What a contact changes, taken back from a body.
inline void take(Mover& m, const Body& body) {
    m.x = body.x;
    m.y = body.y;
    m.vx = body.vx;
    m.vy = body.vy;
}

inline Motion motionOf(const Mover& m) {
    return {bitCast<std::uint32_t>(m.x), bitCast<std::uint32_t>(m.y), bitCast<std::uint32_t>(m.vx),
            bitCast<std::uint32_t>(m.vy)};
}

}  // namespace talvero::fast
