// The index of fixed bodies by cell: for every centre it serves, testing only the bodies of the
// centre's cell keeps exactly what testing every fixed body keeps, and it leaves to the loop
// over every body the centres, radii and slacks it was not made for.
#include "physics/fast/fixed_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "physics/body.h"
#include "physics/fast/reach.h"
#include "testing/circle_fixture.h"

namespace talvero::fast {
namespace {

constexpr float builtRadius = 7.0f;
constexpr float builtSlack = 16.0f;

Body circle(float x, float y, float radius) {
    Body b{};
    b.kind = Circle;
    b.x = x;
    b.y = y;
    b.radius = radius;
    return b;
}

// A floor of many short leaning pieces, a wall, a fixed circle above the floor, and a segment
// too short for the skip tests (which every cell must list).
struct Fixture {
    std::vector<Body> bodies;
    std::vector<WallLine> lines;
    FixedIndex index;

    Fixture() {
        for (int k = 0; k < 60; ++k)
            bodies.push_back(wallOf(2000.0f - 30.0f * static_cast<float>(k), 690.0f, -30.0f, 1.0f));
        bodies.push_back(wallOf(2000.0f, 10.0f, 1.0f, 680.0f));
        bodies.push_back(circle(900.0f, 500.0f, 40.0f));
        bodies.push_back(wallOf(300.0f, 300.0f, 0.5f, 0.25f));
        for (const Body& b : bodies)
            lines.push_back(wallLine(b));
        index.build(bodies, lines, builtRadius, builtSlack);
    }

    std::vector<std::int32_t> everyBody(Vec2 centre, float radius, float slack) const {
        std::vector<std::int32_t> kept;
        for (std::size_t f = 0; f < bodies.size(); ++f) {
            if (!fixedOutOfReach(bodies[f], lines[f], centre, radius, slack))
                kept.push_back(static_cast<std::int32_t>(f));
        }
        return kept;
    }

    // The bodies of the centre's cell that the circle's test keeps; false when not served.
    bool byCell(Vec2 centre, float radius, float slack, std::vector<std::int32_t>& kept,
                std::size_t& listed) const {
        std::span<const std::int32_t> near;
        if (!index.near(centre, radius, slack, near)) return false;
        listed = near.size();
        kept.clear();
        for (const std::int32_t f : near) {
            const auto k = static_cast<std::size_t>(f);
            if (!fixedOutOfReach(bodies[k], lines[k], centre, radius, slack)) kept.push_back(f);
        }
        return true;
    }
};

TEST(FixedIndex, ServedCentresKeepWhatTestingEveryBodyKeeps) {
    const Fixture fixture;
    const std::int32_t tooShort = static_cast<std::int32_t>(fixture.bodies.size()) - 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        Vec2 centre;
        float radius, slack;
        bool served;
    } cases[] = {
        {"resting on a floor piece", {1500.0f, 680.0f}, 7.0f, 2.0f, true},
        {"over the joint of two pieces", {1490.0f, 682.0f}, 7.0f, 16.0f, true},
        {"in the corner of floor and wall", {1992.0f, 683.0f}, 7.0f, 16.0f, true},
        {"against the fixed circle", {900.0f, 546.0f}, 7.0f, 0.0f, true},
        {"beside the short segment", {300.0f, 290.0f}, 1.0f, 3.0f, true},
        {"high above the floor", {1000.0f, 200.0f}, 7.0f, 16.0f, true},
        {"far beyond the grid", {100000.0f, 690.0f}, 7.0f, 2.0f, false},
        {"a slack wider than the build's", {1500.0f, 680.0f}, 7.0f, 16.5f, false},
        {"a radius larger than the build's", {1500.0f, 680.0f}, 8.0f, 2.0f, false},
        {"a negative slack", {1500.0f, 680.0f}, 7.0f, -1.0f, false},
        {"a centre that is not a number", {nan, 680.0f}, 7.0f, 2.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> kept;
        std::size_t listed = 0;
        const bool served = fixture.byCell(c.centre, c.radius, c.slack, kept, listed);
        ASSERT_EQ(served, c.served);
        if (!served) continue;
        EXPECT_EQ(kept, fixture.everyBody(c.centre, c.radius, c.slack));
        // The cell lists few of the many pieces, and always the one too short to test.
        EXPECT_LT(listed, 12u);
        std::span<const std::int32_t> near;
        fixture.index.near(c.centre, c.radius, c.slack, near);
        EXPECT_EQ(near.back(), tooShort);
    }
}

TEST(FixedIndex, EveryCentreOfTheGridAgreesWithTestingEveryBody) {
    // Centres on a fine lattice over the whole grid and a little beyond it, each at the
    // smallest and the build's radius and slack, and in between: none is left out of a list.
    const Fixture fixture;
    std::size_t served = 0, listedInAll = 0, keptInAll = 0;
    const struct {
        float radius, slack;
    } circles[] = {{1.0f, 0.0f}, {4.5f, 5.25f}, {builtRadius, 0.0f}, {builtRadius, builtSlack}};
    for (float y = -400.0f; y <= 1200.0f; y += 5.1f) {
        for (float x = -300.0f; x <= 2600.0f; x += 7.3f) {
            for (const auto& c : circles) {
                std::vector<std::int32_t> kept;
                std::size_t listed = 0;
                if (!fixture.byCell({x, y}, c.radius, c.slack, kept, listed)) continue;
                ++served;
                listedInAll += listed;
                keptInAll += kept.size();
                ASSERT_EQ(kept, fixture.everyBody({x, y}, c.radius, c.slack))
                    << "centre (" << x << ", " << y << ") radius " << c.radius << " slack "
                    << c.slack;
            }
        }
    }
    // The grid covers well beyond the bodies, with lists much shorter than all of them.
    EXPECT_GT(served, 250000u);
    EXPECT_LT(listedInAll, 4 * served);
    EXPECT_GT(keptInAll, served);  // the short segment and more: the lattice does reach walls
}

TEST(FixedIndex, NothingToReasonAboutLeavesItEmpty) {
    std::vector<Body> bodies{wallOf(10.0f, 10.0f, 0.5f, 0.0f),
                             circle(std::numeric_limits<float>::quiet_NaN(), 0.0f, 5.0f)};
    std::vector<WallLine> lines;
    for (const Body& b : bodies)
        lines.push_back(wallLine(b));
    FixedIndex index;
    index.build(bodies, lines, builtRadius, builtSlack);
    std::span<const std::int32_t> near;
    EXPECT_TRUE(index.empty());
    EXPECT_FALSE(index.near({10.0f, 10.0f}, builtRadius, 0.0f, near));
}

}  // namespace
}  // namespace talvero::fast
