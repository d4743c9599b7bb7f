// The parts of a random world, each made from the choices: circles of a kind of radius in a
// layout, walls near them, grazing and crossing them, the world's parameters, the fast step's
// walk and drift limits, and the changes made between steps. Private to random_world.cpp.
#pragma once

#include <cstddef>
#include <vector>

#include "physics/body.h"
#include "physics/fast_step.h"
#include "testing/random_world.h"

namespace talvero::random_parts {

inline constexpr float gridBound = 8388608.0f;  // 2^23, where the fast step's grids end

enum class Radii { Tiny, PointNine, Seven, Huge, Mixed, Exotic };
inline const char* const radiiNames[] = {"tiny", "0.9", "7", "4096", "mixed", "exotic"};
enum class Layout { Scatter, Pile, Touches, Coincident, Line, Grid };
inline const char* const layoutNames[] = {"scatter",    "pile", "touches",
                                          "coincident", "line", "grid"};

struct Placement {
    float x0, y0;  // the layout's corner
    float side;    // and about how far it reaches
};

Body circle(float x, float y, float radius, bool movable);
Body segment(float startX, float startY, float dx, float dy, bool movable);
// A value that is not finite or that no grid holds.
float strange(Choices& c);
// The size of a typical circle of a kind of radii, for spacing them.
float typicalRadius(Radii radii);
// A circle anywhere in the layout's square, of the world's kind of radius.
Body circleIn(Choices& c, const Placement& at, Radii radii, bool movable);
// The circles' centres and radii, `count` of them.
void placeCircles(Choices& c, Layout layout, Radii radii, int count, const Placement& at,
                  std::vector<Body>& out);
// A velocity of kind `mode`, named by velocityNames.
inline const char* const velocityNames[] = {"rest", "slow", "fast", "exotic"};
float velocityOf(Choices& c, int mode);
// A wall near the layout: of every slope and length, zero-length, or far longer than it.
Body wallNear(Choices& c, const Placement& at);
// A wall just touching a circle: its line at exactly the radius from the centre, or an end
// on the circle's boundary.
Body wallGrazing(Choices& c, const Body& b);
// A wall crossing another one at its middle.
Body wallCrossing(Choices& c, const Body& w);
WorldParams paramsOf(Choices& c);
CandidateWalk walkOf(Choices& c);
const char* walkName(CandidateWalk walk);
void driftLimitsOf(Choices& c, float& smallest, float& largest);
std::size_t countOf(const std::vector<Body>& bodies, bool movable, int kind);
WorldEvent eventOf(Choices& c, const RandomWorld& w, Radii radii, const Placement& at);

}  // namespace talvero::random_parts
