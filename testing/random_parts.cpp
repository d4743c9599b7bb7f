/*
 * Draws circles, walls, parameters and later changes from a Choices stream, for a random world to
 * be assembled from. Choices are taken in a fixed order, so one stream gives one set of bodies,
 * and adding, dropping or moving a draw changes what is drawn after it. Many values sit on an
 * edge: centres at exactly the radius sum, the same an ulp off, walls that just touch, and now and
 * then an infinity or a NaN. The makers return bodies by value, placeCircles appends to its
 * caller's vector, and eventOf uses the same makers again for changes between steps.
 */
#include "testing/random_parts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "testing/circle_fixture.h"

namespace talvero::random_parts {

// Every choice is made in a statement of its own, in order: the order in which the arguments of
// a call are evaluated is the compiler's, and two choices in one call would make another world
// under another compiler.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float denormal = std::numeric_limits<float>::denorm_min();

// Moves by that many representable floats, up for a positive count and down for a negative one;
// zero returns the value unchanged. up(1.0f, -1) is the largest float below 1. A NaN stays NaN.
static float up(float value, int ulps) {
    for (; ulps > 0; --ulps)
        value = std::nextafter(value, inf);
    for (; ulps < 0; ++ulps)
        value = std::nextafter(value, -inf);
    return value;
}

// The mass is the disc's area, so a negative radius still gives a positive mass, a radius of 1e30
// an infinite one, and the smallest denormal a mass of zero.
Body circle(float x, float y, float radius, bool movable) {
    Body b{};
    b.kind = Circle;
    b.movable = movable ? 1 : 0;
    b.mass = radius * radius * std::numbers::pi_v<float>;
    b.x = x;
    b.y = y;
    b.radius = radius;
    return b;
}

// wallOf sets the start, the delta and the end point held in x and y; the movable flag and the
// mass are filled in on top of that.
Body segment(float startX, float startY, float dx, float dy, bool movable) {
    Body b = wallOf(startX, startY, dx, dy);
    b.movable = movable ? 1 : 0;
    b.mass = dx * dx * std::numbers::pi_v<float>;
    return b;
}

// A value in [low, high] on a grid of 1/64, which every coordinate here holds exactly.
static float fine(Choices& c, float low, float high) {
    // The span is counted in sixty-fourths: -0.25 to 0.25 is 0.5 * 64 = 32 steps. The cap of 2e9
    // keeps the cast within int32, and fmin also yields the cap when the span is NaN. A span above
    // 31250000 is therefore covered only in its lower part.
    const auto steps = static_cast<std::int32_t>(std::fmin((high - low) * 64.0f, 2.0e9f));
    return low + static_cast<float>(c.in(0, std::max(steps, 0))) / 64.0f;
}

// A value that is not finite or that no grid holds.
float strange(Choices& c) {
    // The finite values strain arithmetic in different ways: 3.0e38 overflows when doubled, 1.0e30
    // when squared as a float, and 16777216 is 2^24, twice gridBound.
    const float values[] = {inf, -inf, nan, -nan, 3.0e38f, 1.0e30f, -1.0e30f, 16777216.0f};
    return c.pick(values);
}

// Kinds with a single radius return it without taking a choice; Tiny, Mixed and Exotic take one.
// Changing a kind from one sort to the other shifts every later choice in the world.
static float radiusOf(Choices& c, Radii radii) {
    switch (radii) {
        case Radii::Tiny: {
            const float values[] = {1.0e-3f, 0.01f, 0.1f, 0.25f, 0.5f, 1.0e-20f, denormal};
            return c.pick(values);
        }
        case Radii::PointNine:
            return 0.9f;
        case Radii::Seven:
            return 7.0f;
        case Radii::Huge:
            return 4096.0f;
        case Radii::Mixed: {
            // 7 stands three times among the values, which makes pairs of equal circles commoner
            // in a mixed world.
            const float values[] = {1.0f, 1.5f, 2.0f,  3.0f,  5.0f,  7.0f,  7.0f,
                                    7.0f, 7.5f, 10.0f, 12.0f, 40.0f, 100.0f};
            return c.pick(values);
        }
        case Radii::Exotic: {
            // Zero, negative, infinite and NaN radii stand beside ordinary ones. up() adds the
            // float just below 1 and the one just above 4096, so a comparison with either number
            // is tried on both sides.
            const float values[] = {0.0f, -0.0f,   -1.0f,          -7.0f,   up(1.0f, -1), 1.0f,
                                    7.0f, 4096.0f, up(4096.0f, 1), 5000.0f, 1.0e30f,      inf,
                                    nan,  3.0e38f, denormal,       7.0f,    0.9f};
            return c.pick(values);
        }
    }
    // Each enumerator has returned by now; this covers a value outside the enumeration.
    return 7.0f;
}

// The size of a typical circle of a kind of radii, for spacing them.
float typicalRadius(Radii radii) {
    // For Tiny this is the largest radius radiusOf can give. Mixed and Exotic share the 7 of
    // Seven, so for them a spacing built on it is only nominal.
    switch (radii) {
        case Radii::Tiny:
            return 0.5f;
        case Radii::PointNine:
            return 0.9f;
        case Radii::Huge:
            return 4096.0f;
        default:
            return 7.0f;
    }
}

// A circle anywhere in the layout's square, of the world's kind of radius.
Body circleIn(Choices& c, const Placement& at, Radii radii, bool movable) {
    const float x = fine(c, 0.0f, at.side);
    const float y = fine(c, 0.0f, at.side);
    const float radius = radiusOf(c, radii);
    return circle(at.x0 + x, at.y0 + y, radius, movable);
}

// The circles' centres and radii, `count` of them.
void placeCircles(Choices& c, Layout layout, Radii radii, int count, const Placement& at,
                  std::vector<Body>& out) {
    // Spacings are built on this one size, while the radii themselves are drawn circle by circle
    // in most layouts.
    const float r0 = typicalRadius(radii);
    // Takes positions relative to the layout's corner and adds the corner itself, so the cases
    // below must not add it again.
    const auto add = [&](float x, float y, float radius) {
        out.push_back(circle(at.x0 + x, at.y0 + y, radius, true));
    };
    switch (layout) {
        case Layout::Scatter:
            for (int k = 0; k < count; ++k) {
                // circleIn has already added the corner, so the body is appended directly and not
                // through add.
                const Body b = circleIn(c, at, radii, true);
                out.push_back(b);
            }
            break;
        case Layout::Pile: {
            // Rows and columns closer than two radii: every neighbour overlaps.
            const float factors[] = {0.3f, 0.7f, 0.9f, 0.95f, 1.0f};
            // With r0 = 7 and a factor of 0.9 the spacing is 12.6, where two such circles would
            // just touch at 14.
            const float spacing = 2.0f * r0 * c.pick(factors);
            // A count of 100 allows 1 to 21 columns, so a pile may be a single tower or twice as
            // wide as it is high.
            const int columns = c.in(1, static_cast<int>(std::sqrt(count)) * 2 + 1);
            const bool jitter = c.chance(50);
            // The choice is made once for the whole pile; the offsets, up to a quarter of r0 each
            // way, are then drawn for each circle.
            for (int k = 0; k < count; ++k) {
                const float jx = jitter ? fine(c, -0.25f, 0.25f) * r0 : 0.0f;
                const float jy = jitter ? fine(c, -0.25f, 0.25f) * r0 : 0.0f;
                // Columns fill first, then the next row starts at a smaller y. Gravity is mostly
                // towards positive y, so the rows stack upwards from the corner.
                add(spacing * static_cast<float>(k % columns) + jx,
                    -spacing * static_cast<float>(k / columns) + jy, radiusOf(c, radii));
            }
            break;
        }
        case Layout::Touches: {
            // Pairs whose centres lie at the radius sum, or an ulp or two either side of it,
            // along an axis or at an angle: the edge of every overlap test.
            for (int k = 0; k + 1 < count; k += 2) {
                const float ra = radiusOf(c, radii);
                const float rb = c.chance(70) ? ra : radiusOf(c, radii);
                const float sum = ra + rb;
                const float x = fine(c, 0.0f, at.side);
                const float y = fine(c, 0.0f, at.side);
                float dx = sum, dy = 0.0f;
                // The chance stands before the finiteness test, so it is drawn whatever the sum
                // is. An infinite or NaN sum keeps the axis placement, as no angle can be worked
                // out from it.
                if (c.chance(60) && std::isfinite(sum)) {
                    // dy is a share of the sum and dx completes the right triangle. For a sum of
                    // 14 and a draw of 48, dy is 10.5 and dx is the root of 196 - 110.25, about
                    // 9.26. Squaring in double keeps large radii from overflowing and leaves
                    // little more than the final rounding.
                    dy = static_cast<float>(c.in(0, 64)) / 64.0f * sum;
                    dx = static_cast<float>(std::sqrt(double{sum} * sum - double{dy} * dy));
                }
                // The nudge comes before the swap, so it can end up on either axis.
                dx = up(dx, c.in(-2, 2));
                if (c.chance(50)) std::swap(dx, dy);
                if (c.chance(50)) dx = -dx;
                add(x, y, ra);
                add(x + dx, y + dy, rb);
            }
            // The pairs leave one circle over when the count is odd. It goes on the corner, so
            // that exactly count circles are made.
            if (count % 2 == 1) add(0.0f, 0.0f, radiusOf(c, radii));
            break;
        }
        case Layout::Coincident: {
            const float spacing = 3.0f * r0;
            // The inner loop advances k, so each pass of this one places a whole group on one
            // centre. The last group is cut short when count is reached and may be a single
            // circle.
            for (int k = 0; k < count;) {
                // k is still the index of the group's first circle here, so the shift is 0, 1 or 2
                // spacings.
                const float x = fine(c, 0.0f, at.side) + spacing * static_cast<float>(k % 3);
                const float y = fine(c, 0.0f, at.side);
                for (int group = c.in(2, 5); group > 0 && k < count; --group, ++k)
                    add(x, y, radiusOf(c, radii));
            }
            break;
        }
        case Layout::Line: {
            const float directions[][2] = {{1, 0}, {0, 1}, {1, 1}, {0.6f, 0.8f}, {-1, 0.5f}};
            // Not all directions have length 1: with (1, 1) the centres lie about 1.41 spacings
            // apart, so a spacing of 14 becomes 19.8.
            const auto& d = c.pick(directions);
            const float factors[] = {1.0f, up(1.0f, 1), up(1.0f, -1), 0.9f, 1.1f, 0.5f};
            const float spacing = 2.0f * r0 * c.pick(factors);
            for (int k = 0; k < count; ++k) {
                const float s = spacing * static_cast<float>(k);
                add(s * d[0], s * d[1], radiusOf(c, radii));
            }
            break;
        }
        case Layout::Grid: {
            // One radius, exactly two radii apart (or an ulp off): every neighbour touches.
            const float radius = radiusOf(c, radii);
            // The radius is drawn once, before the spacing, since a touching grid needs the same
            // radius everywhere.
            const float spacing = up(2.0f * radius, c.in(-1, 1));
            const int columns = c.in(1, static_cast<int>(std::sqrt(count)) + 2);
            for (int k = 0; k < count; ++k) {
                add(spacing * static_cast<float>(k % columns),
                    spacing * static_cast<float>(k / columns), radius);
            }
            break;
        }
    }
}

// Mode 0 takes no choice. Mode 1 gives hundredths from -3 to 3, mode 2 whole numbers from -50 to
// 50, and any other mode is mode 1 with a strange value about one time in twenty.
float velocityOf(Choices& c, int mode) {
    switch (mode) {
        case 0:
            return 0.0f;
        case 1:
            return static_cast<float>(c.in(-300, 300)) / 100.0f;
        case 2:
            return static_cast<float>(c.in(-50, 50));
        default:
            return c.chance(95) ? static_cast<float>(c.in(-300, 300)) / 100.0f : strange(c);
    }
}

// A wall near the layout: of every slope and length, zero-length, or far longer than it.
Body wallNear(Choices& c, const Placement& at) {
    const float lengths[] = {1.0f, 5.0f, 50.0f, 500.0f, at.side, 2.0f * at.side + 1.0f};
    const float length = std::floor(c.pick(lengths));
    // The start may lie up to half a side outside the layout's square, so walls also reach in from
    // beyond it.
    const float sx = at.x0 + fine(c, -0.5f * at.side, 1.5f * at.side);
    const float sy = at.y0 + fine(c, -0.5f * at.side, 1.5f * at.side);
    float dx = 0.0f, dy = 0.0f;
    switch (c.below(7)) {
        case 0:
            dx = length;
            break;
        case 1:
            dy = length;
            break;
        case 2:
            dx = length;
            dy = c.chance(50) ? length : -length;
            break;
        case 3:
            dx = static_cast<float>(c.in(-1000, 1000)) / 1000.0f * length;
            dy = static_cast<float>(c.in(-1000, 1000)) / 1000.0f * length;
            break;
        case 4:  // a slight slope
            dx = length;
            // Over a length of 50 the end is off level by 1 or by 1/64, so the wall's bounds are
            // nearly flat without being quite so.
            dy = c.chance(50) ? 1.0f : 1.0f / 64.0f;
            break;
        case 5:  // zero length
            break;
        default:
            dx = fine(c, -length, length);
            dy = fine(c, -length, length);
            break;
    }
    // Exchanging the deltas turns the nearly level walls into nearly upright ones, which therefore
    // need no case of their own.
    if (c.chance(50)) std::swap(dx, dy);
    return segment(sx, sy, dx, dy, false);
}

// A wall just touching a circle: its line at exactly the radius from the centre, or an end
// on the circle's boundary.
Body wallGrazing(Choices& c, const Body& b) {
    // Cases 0 and 1 lay a level or upright wall at one radius from the centre, or an ulp off. The
    // other two put an end point on the boundary.
    const float r = b.radius;
    const float length = static_cast<float>(c.in(1, 100));
    switch (c.below(4)) {
        case 0:
            return segment(b.x - length / 2.0f, up(b.y + r, c.in(-1, 1)), length, 0.0f, false);
        case 1:
            return segment(up(b.x - r, c.in(-1, 1)), b.y - length / 2.0f, 0.0f, length, false);
        case 2:
            return segment(b.x + r, b.y, length, c.chance(50) ? 0.0f : length, false);
        default:
            // The wall ends at the circle's point of least y. For a centre of (100, 100), radius 7
            // and length 20 it runs from (80, 73) to (100, 93).
            return segment(b.x - length, b.y - r - length, length, length, false);
    }
}

// A wall crossing another one at its middle.
Body wallCrossing(Choices& c, const Body& w) {
    const float mx = w.startX + w.dx / 2.0f;
    const float my = w.startY + w.dy / 2.0f;
    // The two chances are independent. When both hold, the delta is the other wall's turned by a
    // right angle: (10, 0) becomes (0, 10). Otherwise one or both parts are random, and both may
    // be zero.
    const float dx = c.chance(50) ? -w.dy : static_cast<float>(c.in(-50, 50));
    const float dy = c.chance(50) ? w.dx : static_cast<float>(c.in(-50, 50));
    return segment(mx - dx / 2.0f, my - dy / 2.0f, dx, dy, false);
}

WorldParams paramsOf(Choices& c) {
    WorldParams p{};
    const float timeSteps[] = {0.005f, 0.005f, 0.005f, 0.005f, 0.0f, 1.0f, 0.1f};
    p.timeStep = c.pick(timeSteps);
    switch (c.below(8)) {
        // Gravity stays as p{} left it.
        case 0:
        case 1:
            break;
        case 2:
            p.gravityX = static_cast<float>(c.in(-3, 3));
            p.gravityY = 9.81f;
            break;
        case 3:
            p.gravityY = 200.0f;
            break;
        case 4:
            p.gravityX = strange(c);
            p.gravityY = c.chance(50) ? 9.81f : strange(c);
            break;
        default:
            p.gravityY = 9.81f;
            break;
    }
    // The repeated 0.9 keeps most worlds at the usual elasticity; the rest reach zero, negative,
    // above one, infinite and NaN.
    const float elasticities[] = {0.9f, 0.9f,  0.9f, 0.9f, 0.9f, 1.0f, 0.5f,
                                  0.0f, -1.0f, 2.0f, nan,  -nan, inf};
    p.elasticity = c.pick(elasticities);
    return p;
}

CandidateWalk walkOf(Choices& c) {
    const CandidateWalk walks[] = {CandidateWalk::Automatic, CandidateWalk::Automatic,
                                   CandidateWalk::AnchoredLists, CandidateWalk::PresentCells};
    return c.pick(walks);
}
const char* walkName(CandidateWalk walk) {
    return walk == CandidateWalk::Automatic       ? "automatic"
           : walk == CandidateWalk::AnchoredLists ? "anchored"
                                                  : "present";
}

// Sets both outputs in each case and keeps smallest no greater than largest. Two of the four cases
// use the defaults, one a narrow low range, and the last a free pair that may be equal.
void driftLimitsOf(Choices& c, float& smallest, float& largest) {
    const float values[] = {0.001f, 0.01f, 0.05f, 0.1f,  0.5f,   1.0f,   2.0f,
                            4.0f,   6.0f,  10.0f, 30.0f, 100.0f, 1000.0f};
    switch (c.below(4)) {
        case 0:
        case 1:
            smallest = defaultSmallestDrift;
            largest = defaultLargestDrift;
            break;
        case 2:
            smallest = 0.01f;
            largest = 0.05f;
            break;
        default:
            smallest = c.pick(values);
            largest = c.chance(25) ? smallest : c.pick(values);
            // The two are picked independently, so they may come out in the wrong order.
            if (largest < smallest) std::swap(smallest, largest);
            break;
    }
}

std::size_t countOf(const std::vector<Body>& bodies, bool movable, int kind) {
    return static_cast<std::size_t>(std::count_if(bodies.begin(), bodies.end(), [&](const Body& b) {
        return (b.movable != 0) == movable && b.kind == kind;
    }));
}

WorldEvent eventOf(Choices& c, const RandomWorld& w, Radii radii, const Placement& at) {
    WorldEvent e{};
    std::vector<std::int32_t> moving, fixed;
    // m and f number each body within its own list, because applyWorldEvent walks one list at a
    // time. For two walls, a circle, a moving segment and a circle, moving becomes {0, 2} and
    // fixed {0, 1}.
    std::int32_t m = 0, f = 0;
    for (const Body& b : w.bodies) {
        if (b.movable) {
            if (b.kind == Circle) moving.push_back(m);
            ++m;
        } else {
            fixed.push_back(f++);
        }
    }
    const int kind = static_cast<int>(c.below(7));
    switch (kind) {
        case 0:
            e.kind = WorldEvent::Params;
            e.params = paramsOf(c);
            return e;
        case 1:
            // With nothing to change, this break and the similar ones below lead to AddBody, so an
            // event of some valid kind is always returned.
            if (moving.empty()) break;
            e.kind = WorldEvent::Motion;
            e.index = moving[c.below(static_cast<std::uint32_t>(moving.size()))];
            // Onto another circle's centre, a kick, or a value no grid holds.
            if (c.chance(40)) {
                // Any body may be picked, the moved circle itself included; for a wall, x and y
                // are its end point.
                const Body& other = w.bodies[c.below(static_cast<std::uint32_t>(w.bodies.size()))];
                e.body.x = other.x;
                e.body.y = other.y;
            } else {
                e.body.x = at.x0 + fine(c, 0.0f, at.side);
                e.body.y = at.y0 + fine(c, 0.0f, at.side);
            }
            e.body.vx = velocityOf(c, c.in(0, 3));
            e.body.vy = velocityOf(c, c.in(0, 3));
            if (c.chance(15)) {
                float& field = c.chance(50) ? e.body.x : e.body.vy;
                field = strange(c);
            }
            return e;
        case 2:
            if (moving.empty()) break;
            e.kind = WorldEvent::Radius;
            e.index = moving[c.below(static_cast<std::uint32_t>(moving.size()))];
            e.body.radius = radiusOf(c, c.chance(50) ? radii : Radii::Exotic);
            // The mass follows the radius, by the same formula as in circle().
            e.body.mass = e.body.radius * e.body.radius * std::numbers::pi_v<float>;
            return e;
        case 3:
            if (fixed.empty()) break;
            e.kind = WorldEvent::MoveFixed;
            e.index = fixed[c.below(static_cast<std::uint32_t>(fixed.size()))];
            // The whole body is replaced later, so a fixed circle chosen here turns into a wall.
            e.body = wallNear(c, at);
            return e;
        case 4:
            e.kind = WorldEvent::Walk;
            e.walk = walkOf(c);
            return e;
        case 5:
            e.kind = WorldEvent::DriftLimits;
            driftLimitsOf(c, e.smallest, e.largest);
            return e;
        default:
            break;
    }
    e.kind = WorldEvent::AddBody;
    e.body = c.chance(70) ? circleIn(c, at, radii, true) : wallNear(c, at);
    return e;
}

}  // namespace talvero::random_parts
