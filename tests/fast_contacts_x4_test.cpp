// Four pair contacts at once against the pair contact one at a time, bit for bit, with every
// case in every lane and the branches of the contact mixed across the lanes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "physics/fast/pair_contact.h"
#include "physics/fast/pair_contacts_x4.h"
#include "tests/world.h"

namespace talvero::fast {
namespace {

#ifdef TALVERO_PAIR_CONTACTS_X4

// Value-initialising b sets every field not assigned below to zero. sameBits compares whole
// bodies, so such fields need a known value in every lane.
Body circle(float x, float y, float vx, float vy, float radius = 5.0f, float mass = 1.0f) {
    Body b{};
    b.kind = Circle;
    b.movable = 1;
    b.mass = mass;
    b.x = x;
    b.y = y;
    b.vx = vx;
    b.vy = vy;
    b.radius = radius;
    return b;
}

// Setting changes to false drops the demand that the contact alter at least one of the two bodies.
// The pair with the same centre and velocity needs this.
struct Pair {
    const char* what;
    Body first, second;
    bool changes = true;
};

// Overlapping pairs, one for each way through the contact.
std::vector<Pair> pairs() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every pair has radii adding up to 10 and centres closer than that: (0, 0) and (9, 1) give a
    // squared distance of 82 against 100. The speed 1e-25 squares to 1e-50, below the smallest
    // float, so it becomes zero.
    std::vector<Pair> all = {
        {"approaching: back to the touch and on", circle(0, 0, 1, 0.5f), circle(9, 1, -1, 0)},
        {"deep and slow: pushed apart", circle(0, 0, 0.001f, 0), circle(2, 1, 0, 0)},
        {"same velocity: pushed apart", circle(0, 0, 2, -3), circle(3, 4, 2, -3)},
        {"same centre and velocity: a zero normal", circle(7, 7, 1, 1), circle(7, 7, 1, 1), false},
        {"massless first", circle(0, 0, 1, 0, 5, 0), circle(9, 0, -1, 0)},
        {"unequal masses and radii", circle(0, 0, 3, 1, 4, 2.5f), circle(8, 2, -1, 2, 6, 0.75f)},
        {"a velocity not a number", circle(0, 0, nan, 0), circle(9, 0, -1, 0)},
        {"a relative speed whose square vanishes", circle(0, 0, 1e-25f, 0), circle(9, 1, 0, 0)},
        {"a contact time out of range", circle(0, 0, 1e-19f, 0), circle(9.5f, 0, 0, 0)},
    };
    // circle always makes a movable body, so the flag is cleared afterwards. The body keeps its
    // velocity of 1, which makes it fixed but not at rest.
    Pair still{"first not movable", circle(0, 0, 1, 0), circle(9, 0, -1, 0)};
    still.first.movable = 0;
    all.push_back(still);
    Pair stillSecond{"second not movable", circle(0, 0, 1, 0), circle(9, 0, -1, 1)};
    stillSecond.second.movable = 0;
    all.push_back(stillSecond);
    return all;
}

// The reference result. The offset runs from second to first, and s is its squared length, not the
// length: centres (0, 0) and (9, 1) give (-9, -1), 82 and a radius sum of 10.
void oneByOne(Body& first, Body& second) {
    const Vec2 dpos{first.x - second.x, first.y - second.y};
    const float s = dpos.x * dpos.x + dpos.y * dpos.y;
    collideOverlappingPair(first, second, dpos, s, first.radius + second.radius);
}

// Comparing bytes tells -0 from +0 and accepts a NaN that has the same bits, where == would reject
// even equal NaNs.
bool sameBits(const Body& a, const Body& b) {
    return std::memcmp(&a, &b, sizeof(Body)) == 0;
}

TEST(PairContactsX4, EveryLaneGivesTheBitsOfTheContactOneByOne) {
    ScopedWorld world;
    worldParams.elasticity = 0.8f;
    const std::vector<Pair> cases = pairs();
    // Lanes take cases k, k + 1, k + 2, k + 3 (round the list), for every k: each case in
    // every lane, beside different others.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        Body firsts[4], seconds[4];
        Body* firstOf[4];
        Body* secondOf[4];
        for (std::size_t lane = 0; lane < 4; ++lane) {
            // With 11 cases, k = 9 gives the lanes cases 9, 10, 0 and 1. The list must keep at
            // least four cases, or one would share a call with itself.
            const Pair& p = cases[(k + lane) % cases.size()];
            firsts[lane] = p.first;
            seconds[lane] = p.second;
            firstOf[lane] = &firsts[lane];
            secondOf[lane] = &seconds[lane];
        }
        collideOverlappingPairs(firstOf, secondOf);
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const Pair& p = cases[(k + lane) % cases.size()];
            Body first = p.first;
            Body second = p.second;
            oneByOne(first, second);
            EXPECT_TRUE(sameBits(firsts[lane], first)) << p.what << ", lane " << lane;
            EXPECT_TRUE(sameBits(seconds[lane], second)) << p.what << ", lane " << lane;
            if (k == 0 && p.changes) {
                EXPECT_FALSE(sameBits(first, p.first) && sameBits(second, p.second)) << p.what;
            }
        }
    }
}

#endif

}  // namespace
}  // namespace talvero::fast
