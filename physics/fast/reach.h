// The skip tests of the fast step, and the rounding bounds that make them safe: each is true
// only when the contact call it stands for is sure to find nothing, so leaving that call out
// changes nothing. False means "cannot tell", never "they touch".
//
// Rounding bounds. u = 2^-24 is the unit roundoff of float32; the contact code computes in
// float32 and the skip tests in double, whose own error (about 2^-50 relative) is far below
// the margins used.
//
// Circles: circleContactTime overlaps when sqrt(dx*dx + dy*dy) - (ra + rb) < 0 in float32.
// With D the exact distance of the centres, the float distance is at least D(1 - 4u) and the
// float radius sum at most R(1 + u). So D >= R(1 + 2^-20) leaves float distance >= float sum:
// no overlap. Positions bounded by 2^24 and R >= 1 keep squares clear of overflow and keep the
// larger square clear of underflow.
//
// Segments: intersectSegmentCircle has a hit only if its disc (b*b - 4ac) / (4a*a) is >= 0 and
// then only for a root in [0, 1]. With w = start - centre, d the delta, L = |d|, r the radius:
// exactly, b*b - 4ac = 4 L^2 (r^2 - D^2), D the distance of the centre from the segment's line.
// Bounding each rounding (first order, products and sums each within u relative of their
// operands' magnitudes, |w.d| <= |w| L):
//     |computed - exact| <= 68u L^2 |w|^2 + 24u L^2 r^2 <= 4 L^2 * 17u (|w|^2 + r^2),
// so D^2 >= r^2 + 2^-17 (|w|^2 + r^2) (2^-17 = 128u, seven times the bound) makes the
// computed numerator negative, and the division by 4a^2 > 0 keeps its sign (no underflow for
// the bounded values and r >= 1): disc < 0, no hit. For the ends: the computed roots are
// h ± s with h within 3.1u(|tau| + |w|/L) of the centre's parameter tau on the line and
// s <= (r + sqrt(17u)(|w| + r))(1 + 4u) / L; so a centre beyond the end by more than
// r + 2^-8 (|w| + r + L) along the segment has both roots above 1 (before the start: both
// below 0), with room to spare for the final roundings. No root in the window: no hit.
#pragma once

// Part of the fast step, for the physics, its tests and its benchmarks only.
#ifndef TALVERO_PHYSICS_INTERNALS
#error "physics/fast/ is private to the physics: include physics/fast_step.h"
#endif

#include <cmath>

#include "physics/body.h"

namespace talvero::fast {

// A circle against a fixed segment: true when intersectSegmentCircle reports no hit for every
// centre within `slack` (Euclidean) of `centre`. False for a segment shorter than 1, a radius
// below 1, and any value that is not finite or beyond 2^24 in magnitude.
bool segmentOutOfReach(const SegmentShape& segment, Vec2 centre, float radius, double slack);
// Two circles: true when circleContactTime reports no overlap for all positions whose drifts
// sum to at most `slack`. False for a radius sum below 1 and any value that is not finite or
// beyond 2^24 in magnitude.
bool circlesOutOfReach(Vec2 a, float radiusA, Vec2 b, float radiusB, double slack);

// Circles within these bounds are "gridded": the skip tests can reason about them, and they
// sit on lists and grids. All others are "loose", candidates of everything.
constexpr float coordinateBound = 8388608.0f;  // 2^23
constexpr float radiusMin = 1.0f;
constexpr float radiusMax = 4096.0f;

// The centre's half of the bounds: what a call can change, since calls never change a radius.
inline bool griddedCentre(float x, float y) {
    return std::fabs(x) <= coordinateBound && std::fabs(y) <= coordinateBound;
}
inline bool griddedCentre(const Body& body) {
    return griddedCentre(body.x, body.y);
}

inline bool gridded(float x, float y, float radius) {
    return griddedCentre(x, y) && radius >= radiusMin && radius <= radiusMax;
}
inline bool gridded(const Body& body) {
    return gridded(body.x, body.y, body.radius);
}

// The skip tests' own validity bounds: every value finite and moderate.
constexpr double valueBound = 16777216.0;  // 2^24

inline bool moderate(double value) {
    return std::fabs(value) <= valueBound;
}

// The relative allowance for the float distance and radius sum of circleContactTime.
constexpr double distanceAllowance = 1.0 + 0x1p-20;

// circlesOutOfReach for values known to be moderate, without the square root.
inline bool apart(Vec2 a, float radiusA, Vec2 b, float radiusB, double slack) {
    const double ex = double{a.x} - double{b.x};
    const double ey = double{a.y} - double{b.y};
    const double reach = (double{radiusA} + double{radiusB}) * distanceAllowance + slack;
    return ex * ex + ey * ey >= reach * reach;
}

// A fixed segment's line, prepared once for the skip tests of segments.
struct WallLine {
    bool usable;  // a segment of moderate values and a length of at least 1
    double startX, startY, unitX, unitY, length;
};

inline WallLine wallLine(const SegmentShape& segment) {
    const double dx = segment.delta.x, dy = segment.delta.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(moderate(segment.start.x) && moderate(segment.start.y) && moderate(dx / 2.0) &&
          moderate(dy / 2.0) && length >= 1.0)) {
        return {};
    }
    return {true, segment.start.x, segment.start.y, dx / length, dy / length, length};
}

// Not usable for a body that is not a segment.
inline WallLine wallLine(const Body& b) {
    return b.kind == Segment ? wallLine(segmentShape(b)) : WallLine{};
}

// segmentOutOfReach for a usable line, a moderate centre, a radius in [1, 2^24] and a moderate
// slack: the circle is clear of the line, or lies beyond one of its ends. The unit vector's
// own rounding (about 2^-52) is far below the margins.
inline bool lineOutOfReach(const WallLine& line, Vec2 centre, double r, double slack) {
    const double vx = centre.x - line.startX;  // from the start to the centre
    const double vy = centre.y - line.startY;
    const double reach = std::fabs(vx) + std::fabs(vy) + slack;  // bounds |start - centre|
    const double across = std::fabs(vx * line.unitY - vy * line.unitX) - slack;
    if (across >= r && across * across >= r * r + 0x1p-17 * (reach * reach + r * r)) return true;
    const double along = vx * line.unitX + vy * line.unitY;
    const double endMargin = r + 0x1p-8 * (reach + r + line.length) + slack;
    return along - line.length >= endMargin || -along >= endMargin;
}

// A circle against a fixed body, as the fast step's fixed lists test it: true when the body is
// sure to be out of reach of a circle of `radius` (at least 1) within `slack` (at least 0) of a
// moderate `centre`. Never for a segment whose line is not usable.
inline bool fixedOutOfReach(const Body& fixed, const WallLine& line, Vec2 centre, float radius,
                            double slack) {
    if (fixed.kind == Segment) return line.usable && lineOutOfReach(line, centre, radius, slack);
    return circlesOutOfReach(centre, radius, {fixed.x, fixed.y}, fixed.radius, slack);
}

}  // namespace talvero::fast
