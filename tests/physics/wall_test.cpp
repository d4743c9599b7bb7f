#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "physics/bits.h"
#include "physics/geometry.h"
#include "physics/step.h"
#include "physics/wall.h"
#include "testing/world.h"

namespace talvero {
namespace {

// The worked results hold up to rounding in the last bits of the coordinates' scale.
constexpr double nearCoordinate = 2e-5;
const double g = static_cast<double>(0.005f * 9.81f);

bool sameState(const Body& a, const Body& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.vx, b.vx) &&
           sameBits(a.vy, b.vy) && sameBits(a.startX, b.startX) && sameBits(a.startY, b.startY) &&
           sameBits(a.dx, b.dx) && sameBits(a.dy, b.dy) && sameBits(a.radius, b.radius);
}

// Empty lists on an arena of their own and the scene's parameters, for one case.
struct CaseWorld : ScopedWorld {
    CaseWorld() { worldParams = {0.005f, 0.0f, 9.81f, 0.9f}; }

    Body& ball(Vec2 centre, Vec2 velocity, float radius = 7) {
        Body& b = createBody(Circle, 1, 0, 0, 7, 0);
        b.x = centre.x;
        b.y = centre.y;
        b.vx = velocity.x;
        b.vy = velocity.y;
        b.radius = radius;
        return b;
    }
    // A floor from x = 0 to x = 200 at y = 50.
    Body& floor() { return createBody(Segment, 0, 0, 50, 200, 0); }
};

// Each ball is integrated once, as the step does, and then meets the floor.
TEST(CollideCircleSegment, FloorExamplesAfterIntegration) {
    struct Case {
        const char* name;
        Vec2 centre, velocity;  // before integration
        double x, y, vx, vy;    // after the contact
    };
    const auto gf = static_cast<float>(g);
    const std::vector<Case> cases = {
        {"bounce within the step", {100, 42}, {0, 1}, 100, 43 - 0.9 * g, 0, -0.9 * (1 + g)},
        {"too deep: pushed out, velocity kept", {100, 44}, {0, 2}, 100, 40 - g, 0, 2 + g},
        {"moving away still bounces", {100, 46}, {0, -3}, 100, 43 + 2.9 * g, 0, 0.9 * (3 - g)},
        {"one end inside, perpendicular on the floor", {197, 44}, {0, 2}, 197, 40 - g, 0, 2 + g},
        // At an end: back one step, mirror the normal part (towards the end, (-3, 4) / 5 or
        // (3, 4) / 5) scaled by 0.8, forward one step.
        {"end point", {203, 46}, {0, 0}, 203 + 0.864 * g, 46 - 0.152 * g, 0.864 * g, -0.152 * g},
        {"start point", {-3, 46}, {0, 0}, -3 - 0.864 * g, 46 - 0.152 * g, -0.864 * g, -0.152 * g},
        // No normal speed while overlapping by 2: pushed out by twice the overlap.
        {"sliding along, overlapping", {100, 45}, {1, -gf}, 101, 41, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseWorld world;
        Body& wall = world.floor();
        const Body wallBefore = wall;
        Body& a = world.ball(c.centre, c.velocity);
        integrateBodies();
        collideCircleSegment(a, wall);
        EXPECT_NEAR(a.x, c.x, nearCoordinate);
        EXPECT_NEAR(a.y, c.y, nearCoordinate);
        EXPECT_NEAR(a.vx, c.vx, nearCoordinate);
        EXPECT_NEAR(a.vy, c.vy, nearCoordinate);
        EXPECT_TRUE(sameState(wall, wallBefore));
    }
}

// Contacts that must leave the ball exactly as it was.
TEST(CollideCircleSegment, NoContactLeavesTheBallAlone) {
    struct Case {
        const char* name;
        SegmentShape wall;
        Vec2 centre, velocity;
        float radius;
    };
    const std::vector<Case> cases = {
        {"boundary short of the floor", {{0, 50}, {200, 0}}, {100, 42.5f}, {0.5f, 1}, 7},
        {"touching the line is a double root, then a zero push",
         {{0, 50}, {200, 0}},
         {100, 43},
         {0.5f, 0},
         7},
        {"whole segment inside the circle", {{98, 50}, {4, 0}}, {100, 50}, {0.5f, 1}, 7},
        {"beyond the end", {{0, 50}, {200, 0}}, {210, 46}, {0.5f, 1}, 7},
        // The end (4, 0) lies exactly one radius from the centre: not a contact.
        {"exactly one radius from the end", {{0, 0}, {4, 0}}, {7, 4}, {1, 1}, 5},
        // The query reports a chord through rounding, but the contact point lies just beyond
        // the radius (7.0000343): a grazing hit is no contact, whatever the normal speed.
        {"grazing hit", {{0, 50}, {200, 0}}, {0x1.6af5c4p+6f, 0x1.57ffeep+5f}, {0.5f, 1e-4f}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseWorld world;
        Body& wall = createBody(Segment, 0, 0, 0, 0, 0);
        wall.startX = c.wall.start.x;
        wall.startY = c.wall.start.y;
        wall.dx = c.wall.delta.x;
        wall.dy = c.wall.delta.y;
        wall.x = c.wall.start.x + c.wall.delta.x;
        wall.y = c.wall.start.y + c.wall.delta.y;
        const Body wallBefore = wall;
        Body& a = world.ball(c.centre, c.velocity, c.radius);
        const Body before = a;
        collideCircleSegment(a, wall);
        EXPECT_TRUE(sameState(a, before))
            << "(" << a.x << ", " << a.y << ") v(" << a.vx << ", " << a.vy << ")";
        EXPECT_TRUE(sameState(wall, wallBefore));
    }
}

TEST(CollideCircleSegment, GrazingHitIsReportedByTheQuery) {
    // The fixture above relies on this: the chord exists, its middle lies beyond the radius.
    Vec2 p1{}, p2{};
    const Vec2 centre{0x1.6af5c4p+6f, 0x1.57ffeep+5f};
    ASSERT_EQ(intersectSegmentCircle({{0, 50}, {200, 0}}, {centre, 7}, p1, p2), 2);
    const float mx = (p1.x - centre.x) * 0.5f + (p2.x - centre.x) * 0.5f;
    const float my = (p1.y - centre.y) * 0.5f + (p2.y - centre.y) * 0.5f;
    EXPECT_GT(std::sqrt(mx * mx + my * my), 7.0f);
}

TEST(WallResponse, ContactDistanceAgainstTheRadius) {
    struct Case {
        const char* name;
        Vec2 contact, velocity;
        Vec2 centre, velocityAfter;  // from a ball at (100, 100) of radius 7
    };
    const std::vector<Case> cases = {
        // Touching exactly: t = 0, so the ball stays put and only the velocity turns.
        {"exactly one radius", {0, 7}, {1, 2}, {100, 100}, {0.9f, -1.8f}},
        {"just beyond the radius", {0, 7.0000005f}, {1, 2}, {100, 100}, {1, 2}},
        {"far beyond, no normal speed", {0, 50}, {1, 0}, {100, 100}, {1, 0}},
        // Overlap 2 at normal speed 1: t = -2, pushed out by 4.
        {"overlap deeper than a step", {0, 5}, {0, 1}, {100, 96}, {0, 1}},
        // Overlap 1 at normal speed 1: t = -1 exactly is a whole step back, so pushed out by 2.
        {"overlap of exactly one step", {0, 6}, {0, 1}, {100, 98}, {0, 1}},
        {"overlap with no normal speed", {0, 5}, {3, 0}, {100, 96}, {3, 0}},
        // Overlap 1 at normal speed 2: t = -0.5, back to y = 99, turned to -1.8, on to 98.1.
        {"overlap within the step", {0, 6}, {0, 2}, {100, 98.1f}, {0, -1.8f}},
        // The contact point is the centre itself: no direction, so no push.
        {"contact at the centre", {0, 0}, {0.3f, 0.4f}, {100, 100}, {0.3f, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body a{};
        a.kind = Circle;
        a.movable = 1;
        a.x = 100;
        a.y = 100;
        a.radius = 7;
        a.vx = c.velocity.x;
        a.vy = c.velocity.y;
        worldParams.elasticity = 0.9f;
        wallResponse(a, c.contact);
        EXPECT_FLOAT_EQ(a.x, c.centre.x);
        EXPECT_FLOAT_EQ(a.y, c.centre.y);
        EXPECT_FLOAT_EQ(a.vx, c.velocityAfter.x);
        EXPECT_FLOAT_EQ(a.vy, c.velocityAfter.y);
    }
}

}  // namespace
}  // namespace talvero
