// The contact between a moving circle and a fixed segment: a ball against a wall.
#pragma once

#include <cmath>

#include "physics/body.h"
#include "physics/contact.h"

namespace talvero {

enum class SegmentEnd { End, Start };

// Resolves a face contact (the perpendicular from the circle's centre meets the segment) with
// wallResponse, or a contact with one of the segment's end points with endpointContact. Only
// the circle changes; the segment's fields are the same afterwards as before.
//
// The fast step makes the usual case, a wall that crosses the circle twice, inline in a copy of
// its own (physics/fast/wall_contact.h). A change here is a change there;
// tests/physics/fast/wall_contact_test.cpp holds both to the same bits.
void collideCircleSegment(Body& circle, Body& segment);

// The face contact, given the vector from the circle's centre to the contact point on the
// wall. Takes the circle back to the moment its boundary reached the wall line, reflects its
// velocity's normal part, scales the whole velocity by the elasticity and moves it on; when
// that moment lies a whole step or more back, pushes the circle out by twice the overlap
// instead. A contact point farther away than the radius leaves the circle untouched.
// Inline, for the fast step's own wall contact; the distance to the contact point is also the
// length that normalises the vector to it, so its square root is taken once.
inline void wallResponse(Body& circle, Vec2 contact) {
    const float dist = std::sqrt(contact.x * contact.x + contact.y * contact.y);
    // The boundary does not reach the wall line; a grazing hit reported through rounding must
    // not turn into a huge positive contact time.
    if (dist > circle.radius) return;

    // normalize(contact), whose length is dist.
    const Vec2 n = dist == 0.0f ? Vec2{0.0f, 0.0f} : Vec2{contact.x / dist, contact.y / dist};
    const float s = n.x * circle.vx + n.y * circle.vy;
    Vec2 normalVelocity{s * n.x, s * n.y};
    float t = (dist - circle.radius) /
              std::sqrt(normalVelocity.x * normalVelocity.x + normalVelocity.y * normalVelocity.y);
    if (t > -1.0f) {
        moveBy(circle, t);
        normalVelocity = {normalVelocity.x * 2.0f, normalVelocity.y * 2.0f};
        circle.vx = circle.vx - normalVelocity.x;
        circle.vy = circle.vy - normalVelocity.y;
        circle.vx = circle.vx * worldParams.elasticity;
        circle.vy = circle.vy * worldParams.elasticity;
        t = -t;
        moveBy(circle, t);
    } else {
        const float overlap = dist - circle.radius;
        contact = {n.x * overlap, n.y * overlap};
        circle.x = circle.x + contact.x * 2.0f;
        circle.y = circle.y + contact.y * 2.0f;
    }
}

// Undoes one step of the circle's motion, exchanges momentum against the given end of the
// segment, and redoes the step with the new velocity.
void endpointContact(Body& circle, Body& segment, SegmentEnd end);

}  // namespace talvero
