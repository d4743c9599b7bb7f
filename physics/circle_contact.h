// The contact between two circles: a ball against a later ball, or against a fixed circle.
#pragma once

#include "physics/body.h"

namespace talvero {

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
//
// The fast step makes the same operations in copies of its own: physics/fast/pair_contact.h
// (one pair, in registers) and physics/fast/pair_contacts_x4.h (four pairs in vector lanes).
// A change here is a change there; tests/physics/fast/pair_contact_test.cpp holds all three to
// the same bits.
void collideCirclePair(Body& a, Body& c);
// A moving circle a against a fixed circle b: back to the moment of touching when it is within
// the last step, exchange in any case, then forward by as much with the new velocity.
void collideCircleFixedCircle(Body& a, Body& b);

}  // namespace talvero
