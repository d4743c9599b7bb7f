// The fast step's pair contacts against the code they stand for: the pair contact on measured
// overlaps, on bodies and on the walk's circle records, against collideCirclePair, and four pair
// contacts at once against the contact one at a time, with every case in every lane, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "physics/bits.h"
#include "physics/body.h"
#include "physics/circle_contact.h"
#include "physics/fast/mover.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/pair_contacts_x4.h"
#include "physics/geometry.h"
#include "testing/circle_fixture.h"
#include "testing/world.h"

namespace talvero::fast {
namespace {

// collidePairWithin on copies of a and c, and the pair contact on their records stored back
// into other copies, against collideCirclePair on yet other copies.
void expectSameAsTheContact(const Body& a, const Body& c, const char* what) {
    // Each way of making the contact works on its own copies, because the contacts write their
    // results into the bodies they are given; a and c stay as the common starting state.
    Body referenceA = a, referenceC = c;
    CircleContact contact;
    // Only the yes or no is used from here on: it is what collidePairWithin must return, and it
    // decides whether the records below are collided at all.
    const bool overlaps = circleContactTime(a, c, contact);
    collideCirclePair(referenceA, referenceC);
    Body fastA = a, fastC = c;
    EXPECT_EQ(collidePairWithin(fastA, fastC, overlapLimit(a.radius + c.radius)), overlaps) << what;
    // The contact on records makes no overlap test of its own here, so the caller measures first:
    // dpos points from the second centre to the first, and its squared length and the radius sum
    // go in with it. A pair that does not overlap skips the call, and its records, stored back as
    // they were loaded, must still match the reference.
    Mover moverA = moverOf(a), moverC = moverOf(c);
    const Vec2 dpos{moverA.x - moverC.x, moverA.y - moverC.y};
    if (overlaps) {
        collideOverlappingPair(moverA, moverC, dpos, dpos.x * dpos.x + dpos.y * dpos.y,
                               moverA.radius + moverC.radius);
    }
    Body storedA = a, storedC = c;
    store(moverA, storedA);
    store(moverC, storedC);
    for (const auto& [fast, reference] :
         {std::pair{&fastA, &referenceA}, std::pair{&fastC, &referenceC},
          std::pair{&storedA, &referenceA}, std::pair{&storedC, &referenceC}}) {
        // Bits are compared, not values: == would fail a NaN against the same NaN and would let -0
        // pass for 0.
        EXPECT_TRUE(sameBits(fast->x, reference->x) && sameBits(fast->y, reference->y) &&
                    sameBits(fast->vx, reference->vx) && sameBits(fast->vy, reference->vy))
            << what << ": (" << fast->x << ", " << fast->y << ") moving (" << fast->vx << ", "
            << fast->vy << ") where the contact gives (" << reference->x << ", " << reference->y
            << ") moving (" << reference->vx << ", " << reference->vy << ")";
    }
}

TEST(CollidePairWithin, MakesTheContactsOfCollideCirclePair) {
    struct Case {
        const char* what;
        Body a, c;
    };
    // Bodies that do not move, with speeds of their own: their share of the normal momentum
    // must not count.
    Body fixedFirst = circleAt(21.0f, 50.0f, 0.5f, 0.25f, 7.0f);
    fixedFirst.movable = 0;
    Body fixedSecond = circleAt(33.0f, 50.0f, -0.5f, 0.25f, 7.0f);
    fixedSecond.movable = 0;
    Body massless = circleAt(33.0f, 50.0f, -2.0f, 0.5f, 7.0f);
    massless.mass = 0.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked through for the first two: the radii sum to 14 and the centres are 12 apart, an
    // overlap of 2. Closing at 4 a step, the circles touched half a step ago; closing at 2, a
    // whole step ago, which already counts as too far back. At exactly 14 apart the distance less
    // the sum is 0, not below it, so there is no contact.
    const Case cases[] = {
        {"back to touching, exchange, on", circleAt(21.0f, 50.0f, 2.0f, 0.0f, 7.0f),
         circleAt(33.0f, 50.0f, -2.0f, 0.0f, 7.0f)},
        {"touching a whole step back: pushed apart", circleAt(21.0f, 50.0f, 1.0f, 0.0f, 7.0f),
         circleAt(33.0f, 50.0f, -1.0f, 0.0f, 7.0f)},
        {"the same velocity: pushed apart", circleAt(20.0f, 50.0f, 0.0f, 0.05f, 7.0f),
         circleAt(33.0f, 50.0f, 0.0f, 0.05f, 7.0f)},
        {"one centre: nobody moves", circleAt(20.0f, 50.0f, 0.0f, 0.05f, 7.0f),
         circleAt(20.0f, 50.0f, 0.0f, 0.05f, 7.0f)},
        {"one centre, moving apart", circleAt(20.0f, 50.0f, 1.0f, 0.0f, 7.0f),
         circleAt(20.0f, 50.0f, -1.0f, 0.5f, 7.0f)},
        {"obliquely, mixed radii", circleAt(20.0f, 50.0f, 0.7f, -0.3f, 3.0f),
         circleAt(29.0f, 55.0f, -0.2f, 0.4f, 11.0f)},
        {"exactly touching: no contact", circleAt(20.0f, 50.0f, 1.0f, 0.0f, 7.0f),
         circleAt(34.0f, 50.0f, -1.0f, 0.0f, 7.0f)},
        {"first not movable", fixedFirst, circleAt(33.0f, 50.0f, -2.0f, 0.0f, 7.0f)},
        {"second not movable", circleAt(21.0f, 50.0f, 2.0f, 0.0f, 7.0f), fixedSecond},
        {"second of mass 0", circleAt(21.0f, 50.0f, 2.0f, 0.0f, 7.0f), massless},
        {"a NaN velocity", circleAt(21.0f, 50.0f, nan, 0.0f, 7.0f),
         circleAt(33.0f, 50.0f, -2.0f, 0.0f, 7.0f)},
        {"huge speeds", circleAt(21.0f, 50.0f, 3e38f, 0.0f, 7.0f),
         circleAt(33.0f, 50.0f, -3e38f, 0.0f, 7.0f)},
    };
    worldParams.elasticity = 0.9f;
    for (const Case& c : cases)
        expectSameAsTheContact(c.a, c.c, c.what);

    // Overlapping pairs of every kind of approach, at every distance up to touching.
    std::mt19937 engine(12);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> speed(-3.0f, 3.0f);
    for (int k = 0; k < 4000; ++k) {
        const float ra = 1.0f + 20.0f * unit(engine);
        const float rc = 1.0f + 20.0f * unit(engine);
        const float angle = 6.2831853f * unit(engine);
        // The factor 1.01 lets about one pair in a hundred fall just beyond touching, so the
        // answer that there is no contact is tried as well.
        const float distance = (ra + rc) * 1.01f * unit(engine);
        // The seed is fixed, but the language leaves open the order in which one call's arguments
        // are drawn, so another compiler may build other pairs from it.
        const Body a = circleAt(100.0f, 100.0f, speed(engine), speed(engine), ra);
        // Every fifth pair shares its vy, which leaves a relative velocity along x alone.
        const Body c =
            circleAt(100.0f + distance * std::cos(angle), 100.0f + distance * std::sin(angle),
                     speed(engine), k % 5 == 0 ? a.vy : speed(engine), rc);
        worldParams.elasticity = k % 3 == 0 ? 1.0f : 0.9f;
        expectSameAsTheContact(a, c, "a random pair");
        // EXPECT lets the test go on, so without this one fault could be reported thousands of
        // times. A failure in the table above also ends the loop, after its first pair.
        if (HasFailure()) return;
    }
}

#ifdef TALVERO_PAIR_CONTACTS_X4

// circleAt with the given mass.
Body circle(float x, float y, float vx, float vy, float radius = 5.0f, float mass = 1.0f) {
    Body b = circleAt(x, y, vx, vy, radius);
    b.mass = mass;
    return b;
}

struct Pair {
    const char* what;
    Body first, second;
    // False for a pair that the contact must leave as it was, such as two circles with one centre
    // and one velocity.
    bool changes = true;
};

// Overlapping pairs, one for each way through the contact.
std::vector<Pair> pairs() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With the default radius of 5 a pair overlaps when its centres are less than 10 apart, which
    // each entry must keep to, since nothing later tests for it. A speed of 1e-25 squares to
    // 1e-50, below the smallest float, and so becomes 0; 1e-19 squares to about 1e-38, which is
    // still above 0, but an overlap of 0.5 then takes some 5e18 steps to undo.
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
    Pair still{"first not movable", circle(0, 0, 1, 0), circle(9, 0, -1, 0)};
    still.first.movable = 0;
    all.push_back(still);
    Pair stillSecond{"second not movable", circle(0, 0, 1, 0), circle(9, 0, -1, 1)};
    stillSecond.second.movable = 0;
    all.push_back(stillSecond);
    return all;
}

// Measures the pair as the caller of the contact must, first centre less second, and goes straight
// to the contact: the pair has to overlap already.
void oneByOne(Body& first, Body& second) {
    const Vec2 dpos{first.x - second.x, first.y - second.y};
    const float s = dpos.x * dpos.x + dpos.y * dpos.y;
    collideOverlappingPair(first, second, dpos, s, first.radius + second.radius);
}

// Comparing all the bytes also catches a change to a field that the contact should leave alone.
bool sameBody(const Body& a, const Body& b) {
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
            // The remainder wraps the list: with 11 cases and k at 10, the lanes take cases 10, 0,
            // 1 and 2.
            const Pair& p = cases[(k + lane) % cases.size()];
            firsts[lane] = p.first;
            seconds[lane] = p.second;
            firstOf[lane] = &firsts[lane];
            secondOf[lane] = &seconds[lane];
        }
        // Changes all eight bodies in place through the pointers; no body here is in two lanes, so
        // no lane's result depends on another's.
        collideOverlappingPairs(firstOf, secondOf);
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const Pair& p = cases[(k + lane) % cases.size()];
            // Starts again from the case itself, as the lane's own bodies have already been
            // changed.
            Body first = p.first;
            Body second = p.second;
            oneByOne(first, second);
            EXPECT_TRUE(sameBody(firsts[lane], first)) << p.what << ", lane " << lane;
            EXPECT_TRUE(sameBody(seconds[lane], second)) << p.what << ", lane " << lane;
            if (k == 0 && p.changes) {
                EXPECT_FALSE(sameBody(first, p.first) && sameBody(second, p.second)) << p.what;
            }
        }
    }
}

#endif

}  // namespace
}  // namespace talvero::fast
