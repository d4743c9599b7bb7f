// The fast step's wall test and wall contact against the wall query's, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "physics/bits.h"
#include "physics/body.h"
#include "physics/fast/fixed_walk.h"
#include "physics/fast/wall_contact.h"
#include "physics/geometry.h"
#include "physics/wall.h"
#include "testing/circle_fixture.h"

namespace talvero::fast {
namespace {

TEST(WallLineMisses, SkipsOnlyWhatTheWallQueryFindsNothingIn) {
    struct Case {
        SegmentShape wall;
        Vec2 centre;
        float radius;
        bool misses;
    };
    const Case cases[] = {
        {{{0.0f, 0.0f}, {10.0f, 0.0f}}, {5.0f, 0.0f}, 2.0f, false},   // a chord
        {{{0.0f, 2.0f}, {10.0f, 0.0f}}, {5.0f, 0.0f}, 2.0f, false},   // the line touches
        {{{0.0f, 3.0f}, {10.0f, 0.0f}}, {5.0f, 0.0f}, 2.0f, true},    // the line passes by
        {{{0.0f, 0.0f}, {10.0f, 0.0f}}, {20.0f, 0.0f}, 2.0f, false},  // beyond the end: called
        {{{3.0f, 3.0f}, {0.0f, 0.0f}}, {3.0f, 3.0f}, 2.0f, true},     // no length: NaN
    };
    for (const Case& c : cases) {
        Body wall{};
        wall.kind = Segment;
        wall.startX = c.wall.start.x;
        wall.startY = c.wall.start.y;
        wall.dx = c.wall.delta.x;
        wall.dy = c.wall.delta.y;
        Body circle{};
        circle.kind = Circle;
        circle.x = c.centre.x;
        circle.y = c.centre.y;
        circle.radius = c.radius;
        EXPECT_EQ(wallLineMisses(wall, circle), c.misses)
            << "wall from (" << c.wall.start.x << ", " << c.wall.start.y << ")";
        Vec2 first{}, second{};
        if (c.misses) {
            EXPECT_EQ(intersectSegmentCircle(c.wall, {c.centre, c.radius}, first, second), 0);
        }
    }
    Body fixedCircle{};
    fixedCircle.kind = Circle;
    EXPECT_FALSE(wallLineMisses(fixedCircle, fixedCircle));
}

// collideWall on a copy of the circle against collideCircleSegment on another, bit for bit.
void expectSameAsTheWallContact(const Body& circle, const Body& wall, const char* what) {
    Body reference = circle, fast = circle;
    Body referenceWall = wall, fastWall = wall;
    collideCircleSegment(reference, referenceWall);
    collideWall(fast, fastWall);
    EXPECT_TRUE(sameBits(fast.x, reference.x) && sameBits(fast.y, reference.y) &&
                sameBits(fast.vx, reference.vx) && sameBits(fast.vy, reference.vy))
        << what << ": (" << fast.x << ", " << fast.y << ") moving (" << fast.vx << ", " << fast.vy
        << ") where the wall query gives (" << reference.x << ", " << reference.y << ") moving ("
        << reference.vx << ", " << reference.vy << ")";
    EXPECT_EQ(std::memcmp(&fastWall, &wall, sizeof(Body)), 0) << what << ": the wall changed";
}

TEST(CollideWall, MakesTheContactOfTheWallQuery) {
    struct Case {
        const char* what;
        Body circle, wall;
    };
    const Body floor = wallOf(0.0f, 100.0f, 200.0f, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"sinking into a floor: back, bounce, on", circleAt(50.0f, 95.0f, 0.5f, 2.0f, 7.0f), floor},
        {"resting in a floor: pushed out", circleAt(50.0f, 95.0f, 0.0f, 0.0f, 7.0f), floor},
        {"slowly into a floor, far in: pushed out", circleAt(50.0f, 99.0f, 0.0f, 0.1f, 7.0f),
         floor},
        {"rising out of a floor", circleAt(50.0f, 96.0f, 0.0f, -1.0f, 7.0f), floor},
        {"centred on the wall", circleAt(50.0f, 100.0f, 0.3f, 1.0f, 7.0f), floor},
        {"a slanted wall", circleAt(40.0f, 38.0f, 1.0f, 1.5f, 7.0f),
         wallOf(10.0f, 10.0f, 80.0f, 60.0f)},
        {"one end inside", circleAt(203.0f, 97.0f, 0.0f, 1.0f, 7.0f), floor},
        {"the start inside", circleAt(-3.0f, 97.0f, 0.0f, 1.0f, 7.0f), floor},
        {"beyond the end", circleAt(230.0f, 97.0f, 0.0f, 1.0f, 7.0f), floor},
        {"just touching", circleAt(50.0f, 93.0f, 0.0f, 1.0f, 7.0f), floor},
        {"out of reach", circleAt(50.0f, 80.0f, 0.0f, 1.0f, 7.0f), floor},
        {"a wall of no length", circleAt(50.0f, 95.0f, 0.0f, 1.0f, 7.0f),
         wallOf(50.0f, 97.0f, 0.0f, 0.0f)},
        {"a NaN velocity", circleAt(50.0f, 95.0f, nan, 2.0f, 7.0f), floor},
        {"a NaN position", circleAt(nan, 95.0f, 0.0f, 2.0f, 7.0f), floor},
    };
    for (const float elasticity : {0.9f, 1.0f}) {
        worldParams.elasticity = elasticity;
        for (const Case& c : cases)
            expectSameAsTheWallContact(c.circle, c.wall, c.what);
    }

    // Circles of every size around walls of every slant, at every distance and speed.
    std::mt19937 engine(21);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> speed(-3.0f, 3.0f);
    for (int k = 0; k < 4000; ++k) {
        const float angle = 6.2831853f * unit(engine);
        const float length = 5.0f + 200.0f * unit(engine);
        const Body wall =
            wallOf(100.0f, 100.0f, length * std::cos(angle), length * std::sin(angle));
        const float radius = 1.0f + 20.0f * unit(engine);
        const float along = -0.2f + 1.4f * unit(engine);
        // Every other one all but tangent, where rounding can put the middle of the chord
        // outside the circle.
        const float off = k % 2 == 0 ? radius * (2.2f * unit(engine) - 1.1f)
                                     : radius * (1.0f - 1e-5f * unit(engine));
        const Body circle = circleAt(100.0f + along * wall.dx - off * std::sin(angle),
                                     100.0f + along * wall.dy + off * std::cos(angle),
                                     speed(engine), speed(engine), radius);
        worldParams.elasticity = k % 3 == 0 ? 1.0f : 0.9f;
        expectSameAsTheWallContact(circle, wall, "a random wall contact");
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace talvero::fast
