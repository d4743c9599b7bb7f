// The skip tests against the very queries they claim to predict: a skip must never leave out a
// call that would find something, at every scale up to coordinates where one float step is
// larger than the radius, and must not skip what it cannot bound.
#include "physics/fast/reach.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "physics/body.h"
#include "physics/circle_contact.h"
#include "physics/geometry.h"

namespace talvero {
namespace {

// The skip tests must never skip a call that would find something. Circles are placed right
// at the edge of the reach (near the line, near the ends, exactly touching) at every scale, up
// to coordinates where one float step is larger than the radius.
TEST(SkipTests, SegmentSkipImpliesNoHit) {
    std::mt19937 engine(7);
    const auto unit = [&engine] { return static_cast<double>(engine()) / 4294967296.0; };
    int skipped = 0;
    for (int trial = 0; trial < 400000; ++trial) {
        const double scale = std::ldexp(1.0, static_cast<int>(engine() % 23));
        const SegmentShape wall{{static_cast<float>((unit() - 0.5) * scale),
                                 static_cast<float>((unit() - 0.5) * scale)},
                                {static_cast<float>(std::round((unit() - 0.5) * scale)),
                                 static_cast<float>(std::round((unit() - 0.5) * scale))}};
        const float radius = static_cast<float>(1 + engine() % 12);
        // A point on the segment's line (or a little beyond its ends), then out along the
        // normal by about the radius.
        const double t = unit() * 1.4 - 0.2;
        const double length = std::hypot(double{wall.delta.x}, double{wall.delta.y});
        if (length == 0.0) continue;
        const double off = radius * (1.0 + (unit() - 0.5) * 0.02) + (unit() - 0.5) * scale * 1e-3;
        const Vec2 centre{
            static_cast<float>(wall.start.x + t * wall.delta.x - off * wall.delta.y / length),
            static_cast<float>(wall.start.y + t * wall.delta.y + off * wall.delta.x / length)};
        if (!fast::segmentOutOfReach(wall, centre, radius, 0.0)) continue;
        ++skipped;
        Vec2 p1{}, p2{};
        ASSERT_EQ(intersectSegmentCircle(wall, {centre, radius}, p1, p2), 0)
            << "start (" << wall.start.x << ", " << wall.start.y << ") delta (" << wall.delta.x
            << ", " << wall.delta.y << ") centre (" << centre.x << ", " << centre.y << ") radius "
            << radius;
    }
    EXPECT_GT(skipped, 1000);  // the samples do reach the skipping side
}

TEST(SkipTests, SegmentSkipCoversTheSlack) {
    // Skipped at the anchor with slack 2 means no hit anywhere within 2 of it.
    const SegmentShape floor{{0.0f, 50.0f}, {200.0f, 0.0f}};
    const struct {
        Vec2 anchor;
        bool skipped;
    } cases[] = {
        {{100.0f, 41.5f}, false},  // 8.5 above: within 2 of it the circle reaches the floor
        {{100.0f, 40.0f}, true},   // 10 above: 7 + 2 is cleared
        {{100.0f, 30.0f}, true},   // 20 above
        {{100.0f, 70.0f}, true},   // 20 below
        {{215.0f, 50.0f}, true},   // on the line, 15 beyond the end
        {{208.0f, 50.0f}, false},  // on the line, 8 beyond the end
        {{-15.0f, 50.0f}, true},   // before the start
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fast::segmentOutOfReach(floor, c.anchor, 7.0f, 2.0), c.skipped)
            << c.anchor.x << ", " << c.anchor.y;
    }
}

TEST(SkipTests, NeverSkipsWhatItCannotBound) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SegmentShape floor{{0.0f, 50.0f}, {200.0f, 0.0f}};
    EXPECT_FALSE(fast::segmentOutOfReach(floor, {nan, 0.0f}, 7.0f, 0.0));
    EXPECT_FALSE(fast::segmentOutOfReach(floor, {inf, 0.0f}, 7.0f, 0.0));
    EXPECT_FALSE(fast::segmentOutOfReach(floor, {3.0e38f, 0.0f}, 7.0f, 0.0));
    EXPECT_FALSE(fast::segmentOutOfReach(floor, {100.0f, 0.0f}, 0.0f, 0.0));  // radius below 1
    EXPECT_FALSE(fast::segmentOutOfReach({{0.0f, 50.0f}, {0.0f, 0.0f}}, {100.0f, 0.0f}, 7.0f, 0.0));
    EXPECT_FALSE(fast::circlesOutOfReach({0.0f, 0.0f}, 7.0f, {nan, 0.0f}, 7.0f, 0.0));
    EXPECT_FALSE(fast::circlesOutOfReach({0.0f, 0.0f}, 7.0f, {1.0e30f, 0.0f}, 7.0f, 0.0));
    EXPECT_FALSE(fast::circlesOutOfReach({0.0f, 0.0f}, 0.0f, {100.0f, 0.0f}, 0.0f, 0.0));
}

TEST(SkipTests, CircleSkipImpliesNoOverlap) {
    // Pairs at distances around the radius sum, at every scale up to the grid's bound, where
    // the float distance is coarsest.
    std::mt19937 engine(11);
    const auto unit = [&engine] { return static_cast<double>(engine()) / 4294967296.0; };
    int skipped = 0;
    for (int trial = 0; trial < 400000; ++trial) {
        const double scale = std::ldexp(1.0, static_cast<int>(engine() % 24));
        Body a{}, b{};
        a.kind = b.kind = Circle;
        a.radius = static_cast<float>(1 + engine() % 20);
        b.radius = static_cast<float>(1 + engine() % 20);
        a.x = static_cast<float>((unit() - 0.5) * scale);
        a.y = static_cast<float>((unit() - 0.5) * scale);
        const double angle = unit() * 6.283185307179586;
        const double distance = (a.radius + b.radius) * (1.0 + (unit() - 0.5) * 1e-5);
        b.x = static_cast<float>(a.x + distance * std::cos(angle));
        b.y = static_cast<float>(a.y + distance * std::sin(angle));
        if (!fast::circlesOutOfReach({a.x, a.y}, a.radius, {b.x, b.y}, b.radius, 0.0)) continue;
        ++skipped;
        CircleContact contact{};
        ASSERT_FALSE(circleContactTime(a, b, contact))
            << a.x << ", " << a.y << " to " << b.x << ", " << b.y;
    }
    EXPECT_GT(skipped, 1000);
}

}  // namespace
}  // namespace talvero
