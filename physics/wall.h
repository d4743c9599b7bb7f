// The contact between a moving circle and a fixed segment: a ball against a wall.
#pragma once

#include "physics/body.h"

namespace talvero {

enum class SegmentEnd { End, Start };

// Resolves a face contact (the perpendicular from the circle's centre meets the segment) with
// wallResponse, or a contact with one of the segment's end points with endpointContact. Only
// the circle changes; the segment's fields are the same afterwards as before.
void collideCircleSegment(Body& circle, Body& segment);

// The face contact, given the vector from the circle's centre to the contact point on the
// wall. Takes the circle back to the moment its boundary reached the wall line, reflects its
// velocity's normal part, scales the whole velocity by the elasticity and moves it on; when
// that moment lies a whole step or more back, pushes the circle out by twice the overlap
// instead. A contact point farther away than the radius leaves the circle untouched.
void wallResponse(Body& circle, Vec2 contact);

// Undoes one step of the circle's motion, exchanges momentum against the given end of the
// segment, and redoes the step with the new velocity.
void endpointContact(Body& circle, Body& segment, SegmentEnd end);

}  // namespace talvero
