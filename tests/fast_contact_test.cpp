// The fast step's own forms of the contact code against the code they stand for: the overlap
// limit against the square root it replaces, the wall test and the wall contact against the wall
// query's, and the pair contact on measured overlaps, on bodies and on the walk's circle records,
// against collideCirclePair, and four pair contacts at once against the contact one at a time, with
// every case in every lane, bit for bit.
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
#include "physics/fast/fixed_walk.h"
#include "physics/fast/mover.h"
#include "physics/fast/overlap_limit.h"
#include "physics/fast/overlap_scan.h"
#include "physics/fast/pair_contact.h"
#include "physics/fast/pair_contacts_x4.h"
#include "physics/fast/wall_contact.h"
#include "physics/geometry.h"
#include "physics/wall.h"
#include "tests/world.h"

namespace talvero::fast {
namespace {

// Target for std::nextafter, which steps one float towards its second argument, so plus and minus
// infinity serve as the two directions.
constexpr float infinity = std::numeric_limits<float>::infinity();

// `f` moved by `steps` floats (negative: down).
float stepped(float f, int steps) {
    // Only one of the two loops runs, and with 0 steps neither does. A step up from the largest
    // float gives infinity, which then stays put; a step down from 0 gives the negative denormal
    // next to it, so callers that need a square drop negative results.
    for (; steps > 0; --steps)
        f = std::nextafter(f, infinity);
    for (; steps < 0; ++steps)
        f = std::nextafter(f, -infinity);
    return f;
}

// The overlap test circleContactTime makes, with its own square root.
bool overlapsByRoot(float s, float radiusSum) {
    // Strict, so circles that exactly touch do not overlap: s = 196 with a sum of 14 gives 14 - 14
    // = 0 and false. A NaN on either side gives false too, and so does an infinite square against
    // an infinite sum, as their difference is NaN.
    return std::sqrt(s) - radiusSum < 0.0f;
}

TEST(OverlapLimit, AgreesWithTheSquareRootAroundEveryRadiusSumTheScenesUse) {
    // The scenes use integer radii from -2 to 40 for moving circles and -1 to 25 for fixed
    // ones; the initial scene's sum is 14. Each sum and its neighbouring floats, and around
    // each limit the floats on either side of it.
    std::vector<float> sums;
    // The ends are two moving circles of the smallest radius, -2 + -2 = -4, and two of the
    // largest, 40 + 40 = 80. Sums of a moving and a fixed circle, -3 to 65, lie inside that range.
    for (int sum = -4; sum <= 80; ++sum) {
        for (int steps = -3; steps <= 3; ++steps)
            sums.push_back(stepped(static_cast<float>(sum), steps));
    }
    for (const float sum : sums) {
        // The limit has to be the largest square whose rounded root is still below the sum. For 14
        // the square 196 has the root 14 and must fail, so the limit lies below 196, and a plain
        // sum * sum compared with <= would be wrong.
        const float limit = overlapLimit(sum);
        for (int steps = -4; steps <= 4; ++steps) {
            // A sum of 0 or less can never overlap, so its limit must be one that no square
            // passes, negative or NaN. fmax turns either into 0, and the steps then try 0 and the
            // smallest denormals, which must all fail.
            const float s = stepped(std::fmax(limit, 0.0f), steps);
            if (s < 0.0f) continue;  // a computed square is never below 0
            EXPECT_EQ(s <= limit, overlapsByRoot(s, sum))
                << "radius sum " << sum << ", limit " << limit << ", square " << s;
        }
    }
}

TEST(OverlapLimit, HoldsAtTheEndsOfTheFloatRange) {
    const float max = std::numeric_limits<float>::max();
    // Zero of both signs, negative and NaN sums must let no square pass. The tiny sums have
    // squares that are denormal or vanish, and from 3e19 up the sum's own square overflows, so the
    // limit cannot be found there by multiplying alone.
    const float sums[] = {0.0f,
                          -0.0f,
                          -1.0f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min(),
                          1e-20f,
                          0.5f,
                          1.0f,
                          2.0f,
                          8192.0f,
                          1.8446743e19f,  // about sqrt(max)
                          3e19f,
                          max,
                          infinity};
    const float squares[] = {0.0f,
                             std::numeric_limits<float>::denorm_min(),
                             1e-40f,
                             1e-38f,
                             0.25f,
                             1.0f,
                             4.0f,
                             3.4e38f,
                             max,
                             infinity,
                             std::numeric_limits<float>::quiet_NaN()};
    for (const float sum : sums) {
        const float limit = overlapLimit(sum);
        for (const float square : squares) {
            EXPECT_EQ(square <= limit, overlapsByRoot(square, sum))
                << "radius sum " << sum << ", square " << square;
        }
        // Pins the limit from both sides: it overlaps itself and the next float up does not. For
        // the sum denorm_min only the square 0 overlaps, so the limit is 0 and still checked; for
        // an infinite sum the next float is infinity, where the root test gives NaN and false.
        // Negative and NaN limits skip this, having no overlapping square to pin.
        if (limit >= 0.0f) {
            EXPECT_TRUE(overlapsByRoot(limit, sum)) << "radius sum " << sum;
            EXPECT_FALSE(overlapsByRoot(stepped(limit, 1), sum)) << "radius sum " << sum;
        }
    }
}

TEST(OverlapLimit, TheMemoAnswersForTheSumAskedFor) {
    OverlapLimits limits;
    // The order is what tests the memo: a repeat at once, a return to 14 after other sums, -0.0f
    // and 0.0f, which compare equal although their bits differ, and a NaN, which does not equal
    // even itself, followed by one more ordinary sum.
    const float sums[] = {
        14.0f, 14.0f, 9.0f, -0.0f, 0.0f, 14.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f};
    // Compared by bits because a NaN limit would fail an ordinary equality test against itself.
    for (const float sum : sums)
        EXPECT_TRUE(sameBits(limits.of(sum), overlapLimit(sum))) << "radius sum " << sum;
}

TEST(OverlapScan, FindsTheFirstOverlapAfterAnyIndexAsTheTestInListOrderWould) {
    struct Other {
        std::int32_t index;
        Vec2 centre;
        float radiusSum;
    };
    const Vec2 centre{50.0f, 50.0f};
    // The test before a pair call, made on each in list order: the first one that passes.
    const auto expected = [&](const std::vector<Other>& others, std::int32_t after) {
        // -1 means that nothing overlaps. It cannot be taken for a circle, as the indices start at
        // 0.
        std::int32_t first = -1;
        for (const Other& o : others) {
            const float dx = centre.x - o.centre.x;
            const float dy = centre.y - o.centre.y;
            const bool overlaps = dx * dx + dy * dy <= overlapLimit(o.radiusSum);
            // Keeps the lowest index above after, wherever it stands in the list, so the shuffled
            // order of others does not affect the answer. A NaN distance fails the <= and drops
            // out.
            if (overlaps && o.index > after && (first < 0 || o.index < first)) first = o.index;
        }
        return first;
    };
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One scan serves all the rounds, so load must leave nothing behind from the load before it:
    // round 13 lays out 13 circles and round 14 none, where any leftover would show up as an
    // overlap.
    OverlapScan scan;
    // Every count up to past three groups of four, so that the padding is crossed; offsets
    // from just inside to just outside the limit, and some that no test passes.
    for (int round = 0; round < 400; ++round) {
        const auto count = static_cast<std::size_t>(round % 14);
        // Shuffling 0 to 39 and taking the first count gives distinct indices, out of order and
        // with gaps, so a position in the scan cannot pass for an index.
        std::vector<std::int32_t> indices(40);
        for (std::size_t k = 0; k < indices.size(); ++k)
            indices[k] = static_cast<std::int32_t>(k);
        std::shuffle(indices.begin(), indices.end(), engine);
        std::vector<Other> others;
        for (std::size_t k = 0; k < count; ++k) {
            const float sum = unit(engine) < 0.5f ? 14.0f : 9.5f;
            // The distance at which the squared distance equals the limit. Circles laid at this
            // distance fall on either side of the limit by rounding alone, where a scan that
            // computes the distance a little differently would give another answer.
            const float reach = std::sqrt(overlapLimit(sum));
            const float angle = 6.2831853f * unit(engine);
            Vec2 at{centre.x + reach * std::cos(angle), centre.y + reach * std::sin(angle)};
            // Straight to the right, so that dy is 0 and dx alone decides, moved by a few floats:
            // k = 0, 3, 6, 9 and 12 give -2, 1, -1, 2 and 0 steps.
            if (k % 3 == 0) at = {stepped(centre.x + reach, static_cast<int>(k % 5) - 2), centre.y};
            // With at most 13 circles this meets only k = 6. An infinite x gives an infinite
            // square, above the finite limit, and a NaN fails the comparison, so neither may ever
            // be found.
            if (k % 7 == 6) at.x = round % 2 == 0 ? nan : infinity;
            others.push_back({indices[k], at, sum});
        }
        std::vector<std::int32_t> around;
        for (const Other& o : others)
            around.push_back(o.index);
        // The scan gets only indices and asks back for each circle: the centre goes out through at
        // and the limit is the return value. The answer for an unknown index, -1, is a limit that
        // no square passes.
        scan.load(around, [&](std::int32_t j, Vec2& at) {
            for (const Other& o : others) {
                if (o.index == j) {
                    at = o.centre;
                    return overlapLimit(o.radiusSum);
                }
            }
            ADD_FAILURE() << "asked for a circle not laid out";
            return -1.0f;
        });
        // From -1, where each circle may still be found, to 39, the highest index, after which the
        // answer must be -1.
        for (std::int32_t after = -1; after < 40; ++after) {
            ASSERT_EQ(scan.first(centre, after), expected(others, after))
                << count << " circles, after " << after;
            // The one-by-one form has to give the same index as the grouped one, so both are held
            // to the same expected value and can stand in for each other.
            ASSERT_EQ(scan.firstOneByOne(centre, after), expected(others, after))
                << count << " circles, after " << after << ", one by one";
        }
    }
}

// The test may err in one direction only. If it reports a miss, the wall query is skipped, so the
// query must then find nothing; if it does not, the query still runs and decides. It looks at the
// endless line through the wall, not at the wall's ends.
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
        // Checked only for a reported miss. The other answer promises nothing: the circle at x =
        // 20 lies on the line of a wall that ends at x = 10 and still counts as not missed.
        if (c.misses) {
            EXPECT_EQ(intersectSegmentCircle(c.wall, {c.centre, c.radius}, first, second), 0);
        }
    }
    // A first body that is not a segment must never be reported as missed, whatever its fields
    // hold; here they are zero apart from the kind.
    Body fixedCircle{};
    fixedCircle.kind = Circle;
    EXPECT_FALSE(wallLineMisses(fixedCircle, fixedCircle));
}

Body circleAt(float x, float y, float vx, float vy, float radius) {
    Body body{};
    body.kind = Circle;
    body.movable = 1;
    body.x = x;
    body.y = y;
    body.vx = vx;
    body.vy = vy;
    body.radius = radius;
    // Mass grows with the area, so radius 7 gives about 153.9 and circles of different radii
    // exchange momentum unequally. Callers that need a body fixed or another mass overwrite the
    // field afterwards.
    body.mass = radius * radius * 3.14159274f;
    return body;
}

// collidePairWithin on copies of a and c, and the pair contact on their records stored back
// into other copies, against collideCirclePair on yet other copies.
void expectSameAsTheContact(const Body& a, const Body& c, const char* what) {
    Body referenceA = a, referenceC = c;
    CircleContact contact;
    // Asked on the untouched originals, as the contact moves the bodies. The answer is also what
    // collidePairWithin must return.
    const bool overlaps = circleContactTime(a, c, contact);
    collideCirclePair(referenceA, referenceC);
    Body fastA = a, fastC = c;
    EXPECT_EQ(collidePairWithin(fastA, fastC, overlapLimit(a.radius + c.radius)), overlaps) << what;
    Mover moverA = moverOf(a), moverC = moverOf(c);
    const Vec2 dpos{moverA.x - moverC.x, moverA.y - moverC.y};
    // collideOverlappingPair is handed the measured offset, square and radius sum, so it is called
    // only for pairs known to overlap. Otherwise the records are stored back as they were read,
    // and must still match a reference that made no contact.
    if (overlaps) {
        collideOverlappingPair(moverA, moverC, dpos, dpos.x * dpos.x + dpos.y * dpos.y,
                               moverA.radius + moverC.radius);
    }
    Body storedA = a, storedC = c;
    store(moverA, storedA);
    store(moverC, storedC);
    // Both fast forms are held to the one reference, in position and velocity. Comparing bits lets
    // a NaN match the same NaN and tells 0.0 from -0.0, which == would not.
    for (const auto& [fast, reference] :
         {std::pair{&fastA, &referenceA}, std::pair{&fastC, &referenceC},
          std::pair{&storedA, &referenceA}, std::pair{&storedC, &referenceC}}) {
        EXPECT_TRUE(sameBits(fast->x, reference->x) && sameBits(fast->y, reference->y) &&
                    sameBits(fast->vx, reference->vx) && sameBits(fast->vy, reference->vy))
            << what << ": (" << fast->x << ", " << fast->y << ") moving (" << fast->vx << ", "
            << fast->vy << ") where the contact gives (" << reference->x << ", " << reference->y
            << ") moving (" << reference->vx << ", " << reference->vy << ")";
    }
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
    // The wall is passed by reference as well, so it is compared whole, byte for byte, with the
    // original: a contact may change only the circle.
    EXPECT_EQ(std::memcmp(&fastWall, &wall, sizeof(Body)), 0) << what << ": the wall changed";
}

Body wallOf(float startX, float startY, float dx, float dy) {
    Body wall{};
    wall.kind = Segment;
    wall.startX = startX;
    wall.startY = startY;
    wall.dx = dx;
    wall.dy = dy;
    // x and y hold the far end, start plus delta. dx and dy are the whole delta from start to end
    // and not a unit direction, so they carry the wall's length.
    wall.x = startX + dx;
    wall.y = startY + dy;
    return wall;
}

TEST(CollideWall, MakesTheContactOfTheWallQuery) {
    struct Case {
        const char* what;
        Body circle, wall;
    };
    const Body floor = wallOf(0.0f, 100.0f, 200.0f, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The floor runs from x = 0 to 200 at y = 100, so radius 7 touches it with the centre at y =
    // 93. At y = 95 and speed 2 the circle touched exactly one step ago; at y = 99 and speed 0.1
    // that is 60 steps back. At y = 97 the floor's line cuts the circle about 6.3 to either side
    // of its centre, so from x = 203 only the crossing near 196.7 is on the wall, and from x = 230
    // neither is.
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
        // A global that both contacts read, so it must be set before either runs. It keeps its
        // value after the test, which is why each test that collides sets its own.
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
        // The place along the wall as a fraction of its length, from -0.2 to 1.2, so that some
        // circles lie before the start or past the end.
        const float along = -0.2f + 1.4f * unit(engine);
        // Every other one all but tangent, where rounding can put the middle of the chord
        // outside the circle.
        const float off = k % 2 == 0 ? radius * (2.2f * unit(engine) - 1.1f)
                                     : radius * (1.0f - 1e-5f * unit(engine));
        // The wall's direction is (cos, sin), so (-sin, cos) is its unit normal. The centre is the
        // start plus along times the delta plus off times that normal, which makes off the signed
        // distance from the line.
        const Body circle = circleAt(100.0f + along * wall.dx - off * std::sin(angle),
                                     100.0f + along * wall.dy + off * std::cos(angle),
                                     speed(engine), speed(engine), radius);
        worldParams.elasticity = k % 3 == 0 ? 1.0f : 0.9f;
        expectSameAsTheWallContact(circle, wall, "a random wall contact");
        // Stops at the first mismatch, so that one fault does not print thousands of failures.
        if (HasFailure()) return;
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
    // Two radii of 7 touch at 14. Centres 12 apart closing at 4 touched half a step back; closing
    // at 2 they touched exactly one step back. With equal velocities there is no time of contact
    // to go back to, and with one centre no direction to push in. The huge speeds differ by 6e38,
    // which overflows to infinity.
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
        // Up to 1.01 times the sum of the radii, so about one pair in a hundred lies just apart
        // and the answer "no overlap" is tried as well.
        const float distance = (ra + rc) * 1.01f * unit(engine);
        const Body a = circleAt(100.0f, 100.0f, speed(engine), speed(engine), ra);
        // In each fifth round c takes a's vy, so the relative velocity has a vertical part of
        // exactly 0, which random speeds would hardly ever give.
        const Body c =
            circleAt(100.0f + distance * std::cos(angle), 100.0f + distance * std::sin(angle),
                     speed(engine), k % 5 == 0 ? a.vy : speed(engine), rc);
        worldParams.elasticity = k % 3 == 0 ? 1.0f : 0.9f;
        expectSameAsTheContact(a, c, "a random pair");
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

// changes is false for a pair whose contact leaves both bodies as they were, as with one centre
// and one velocity, where the offset and the relative velocity are both 0. The check that
// something moved passes over such a pair.
struct Pair {
    const char* what;
    Body first, second;
    bool changes = true;
};

// Overlapping pairs, one for each way through the contact.
std::vector<Pair> pairs() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The default radii touch at 10. A relative speed of 1e-25 has a square of 1e-50, below the
    // smallest float, so it becomes 0 although the bodies do move relative to each other. At 1e-19
    // the square survives as a denormal, but an overlap of 0.5 puts the touch about 5e18 steps
    // back.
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

// The reference for a lane: it measures the offset, its square and the radius sum from the bodies
// as they stand, before the contact changes them.
void oneByOne(Body& first, Body& second) {
    const Vec2 dpos{first.x - second.x, first.y - second.y};
    const float s = dpos.x * dpos.x + dpos.y * dpos.y;
    collideOverlappingPair(first, second, dpos, s, first.radius + second.radius);
}

bool sameBody(const Body& a, const Body& b) {
    // Compares the whole body, so a write to the radius, the mass or the movable flag would show
    // too, and equal NaN bits count as the same.
    return std::memcmp(&a, &b, sizeof(Body)) == 0;
}

TEST(PairContactsX4, EveryLaneGivesTheBitsOfTheContactOneByOne) {
    ScopedWorld world;
    worldParams.elasticity = 0.8f;
    const std::vector<Pair> cases = pairs();
    // Lanes take cases k, k + 1, k + 2, k + 3 (round the list), for every k: each case in
    // every lane, beside different others.
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // Eight separate copies, so no body stands in two lanes. The contact works through the
        // pointers and changes these copies in place, while the list keeps the starting values for
        // the reference.
        Body firsts[4], seconds[4];
        Body* firstOf[4];
        Body* secondOf[4];
        for (std::size_t lane = 0; lane < 4; ++lane) {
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
            EXPECT_TRUE(sameBody(firsts[lane], first)) << p.what << ", lane " << lane;
            EXPECT_TRUE(sameBody(seconds[lane], second)) << p.what << ", lane " << lane;
            // Two contacts that both did nothing would agree as well, so here the reference must
            // have changed at least one of its bodies.
            if (k == 0 && p.changes) {
                EXPECT_FALSE(sameBody(first, p.first) && sameBody(second, p.second)) << p.what;
            }
        }
    }
}

#endif

}  // namespace
}  // namespace talvero::fast
