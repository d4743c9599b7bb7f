// The momentum exchange between two bodies in contact.
#pragma once

#include "physics/body.h"

namespace talvero {

// Exchanges the normal parts of the two bodies' momenta, scaled by worldParams.elasticity, along
// the unit normal from first's position to second's (a segment's position is its end point).
// A fixed body acts as a mirror: it hands the other its scaled normal part reversed. Only the
// velocities of movable bodies are written, and never that of a movable body of mass 0, which
// keeps its velocity. Approach or separation is not looked at: deciding that there is a
// contact is the caller's work.
void exchangeNormalMomentum(Body& first, Body& second);

// Moves the body by s steps of its present velocity: x first, then y. A non-finite s (a contact
// time that does not exist) moves nothing.
void moveBy(Body& body, float s);

}  // namespace talvero
