/*
 * Checks that the values lie within the bounds the rounding margins assume, then hands over to the
 * inline tests; anything outside them gets false.
 */
#include "physics/fast/reach.h"

namespace talvero::fast {

bool segmentOutOfReach(const SegmentShape& segment, Vec2 centre, float radius, double slack) {
    const double r = radius;
    // The rounding bounds hold for moderate values only; NaN fails every test here.
    const WallLine line = wallLine(segment);
    if (!(line.usable && moderate(centre.x) && moderate(centre.y) && r >= 1.0 && moderate(r) &&
          slack >= 0.0 && moderate(slack))) {
        return false;
    }
    return lineOutOfReach(line, centre, r, slack);
}

bool circlesOutOfReach(Vec2 a, float radiusA, Vec2 b, float radiusB, double slack) {
    // Only the sum of the radii has a lower bound: 0.25 and 0.75 pass. The whole condition is
    // negated, so NaN is refused too.
    if (!(moderate(a.x) && moderate(a.y) && moderate(b.x) && moderate(b.y) && moderate(radiusA) &&
          moderate(radiusB) && double{radiusA} + double{radiusB} >= 1.0 && slack >= 0.0 &&
          moderate(slack))) {
        return false;
    }
    return apart(a, radiusA, b, radiusB, slack);
}

}  // namespace talvero::fast
