/*
 * Runs tables of worked cases through the library's geometry functions: unit vectors, point
 * comparison, rounding, and segments against circles and other segments. Each table row holds the
 * inputs and the exact result, and a loop feeds the rows to the function under test. Points come
 * back through output parameters, so the tests load those with the sentinel first and then compare
 * them; a row that expects the sentinel thereby demands that nothing was written. Comparison is
 * exact down to the sign of zero, with no tolerance.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "physics/geometry.h"

namespace talvero {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// A value no query writes: an output still holding it was left alone.
constexpr Vec2 untouched{-777.0f, -777.0f};

// Same value, and for zeros the same sign.
void expectSameFloat(float actual, float expected) {
    // NaN is unequal even to itself, so EXPECT_EQ could not pass here. Any NaN is accepted,
    // whatever its sign or payload.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
        return;
    }
    EXPECT_EQ(actual, expected);
    // EXPECT_EQ takes -0 and 0 as equal; only the sign bit tells them apart.
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << actual;
}

void expectPoint(const Vec2& actual, const Vec2& expected) {
    expectSameFloat(actual.x, expected.x);
    expectSameFloat(actual.y, expected.y);
}

// Each row runs three ways: in place, into a separate destination, and with one object as both
// source and destination.
TEST(Normalize, ScalesToUnitLengthAndMapsZeroToPositiveZero) {
    struct Case {
        Vec2 in, out;
    };
    const std::vector<Case> cases = {
        {{3, 4}, {0.6f, 0.8f}},
        {{-3, 0}, {-1, 0}},
        {{0, 0}, {0, 0}},
        {{-0.0f, -0.0f}, {0, 0}},
        {{nan, 1}, {nan, nan}},
        {{1, nan}, {nan, nan}},
        // The length overflows to infinity: both coordinates shrink to zero.
        {{3e38f, 3e38f}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.in.x << ", " << c.in.y << ")");
        Vec2 v = c.in;
        normalize(v);
        expectPoint(v, c.out);

        Vec2 destination = untouched;
        normalizeInto(c.in, destination);
        expectPoint(destination, c.out);

        // Guards against reading the source after writing the destination: with (3, 4), a length
        // taken again once x holds 0.6 would spoil y.
        Vec2 same = c.in;
        normalizeInto(same, same);
        expectPoint(same, c.out);
    }
}

// A NaN coordinate matches whatever stands opposite, but the other coordinate still decides: (nan,
// 2) equals (5, 2) and not (5, 3). 2.0000002f is the next float above 2, so one rounding step is
// enough to differ.
TEST(PointsEqual, ComparesExactlyWithNaNMatchingAnything) {
    struct Case {
        Vec2 a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {{1, 2}, {1, 2}, true},    {{0, 1}, {-0.0f, 1}, true}, {{1, 2}, {1, 2.0000002f}, false},
        {{1, 2}, {2, 2}, false},   {{nan, 2}, {5, 2}, true},   {{1, 2}, {1, nan}, true},
        {{nan, 2}, {5, 3}, false}, {{inf, 2}, {inf, 2}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointsEqual(c.a, c.b), c.equal)
            << "(" << c.a.x << ", " << c.a.y << ") vs (" << c.b.x << ", " << c.b.y << ")";
    }
}

// A plain cast of NaN or of a value outside the range is undefined in C++, so the rows demand
// saturation at both limits and 0 for NaN. 0.49999997f is the largest float below one half: adding
// 0.5 in float gives exactly 1, so rounding by adding a half and truncating would fail that row.
TEST(RoundToInt32, RoundsHalvesToEvenAndIsDefinedEverywhere) {
    struct Case {
        float in;
        std::int32_t out;
    };
    const std::vector<Case> cases = {
        {2.5f, 2},
        {3.5f, 4},
        {-0.5f, 0},
        {-1.5f, -2},
        {0.49999997f, 0},
        {10.6f, 11},
        {2147483520.0f, 2147483520},  // the largest float below 2^31
        {2147483648.0f, std::numeric_limits<std::int32_t>::max()},
        {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
        {-3e9f, std::numeric_limits<std::int32_t>::min()},
        {inf, std::numeric_limits<std::int32_t>::max()},
        {-inf, std::numeric_limits<std::int32_t>::min()},
        {nan, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToInt32(c.in), c.out) << c.in;
}

// A segment is a start and a delta, not two end points. Hits lie at parameters from 0 to 1, both
// included, and with two hits the larger parameter comes first: the chord crosses at 0.7 and 0.3,
// giving (7, 0) and then (3, 0).
TEST(IntersectSegmentCircle, CountsTheCrossingsOnTheSegment) {
    struct Case {
        const char* name;
        SegmentShape segment;
        CircleShape circle;
        std::int32_t hits;
        Vec2 first, second;  // untouched where the result does not promise them
    };
    const CircleShape circle{{5, 0}, 2};
    const std::vector<Case> cases = {
        {"chord", {{0, 0}, {10, 0}}, circle, 2, {7, 0}, {3, 0}},
        {"tangent", {{0, 2}, {10, 0}}, circle, 1, {5, 2}, untouched},
        {"start inside", {{5, 0}, {10, 0}}, circle, 1, {7, 0}, untouched},
        {"end inside", {{0, 0}, {5, 0}}, circle, 1, {3, 0}, untouched},
        {"line misses", {{0, 3}, {10, 0}}, circle, 0, untouched, untouched},
        {"both roots beyond the end", {{0, 0}, {10, 0}}, {{20, 0}, 2}, 0, untouched, untouched},
        {"both roots before the start", {{30, 0}, {10, 0}}, {{20, 0}, 2}, 0, untouched, untouched},
        {"tangent beyond the end", {{0, 2}, {2, 0}}, circle, 0, untouched, untouched},
        {"segment inside the circle", {{4, 0}, {2, 0}}, circle, 0, untouched, untouched},
        {"zero delta", {{5, 0}, {0, 0}}, circle, 0, untouched, untouched},
        {"exit exactly at the end", {{0, 0}, {8, 0}}, {{5, 0}, 3}, 2, {8, 0}, {2, 0}},
        {"entry exactly at the start", {{3, 0}, {10, 0}}, circle, 2, {7, 0}, {3, 0}},
        {"NaN centre", {{0, 0}, {10, 0}}, {{nan, 0}, 2}, 0, untouched, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec2 first = untouched;
        Vec2 second = untouched;
        EXPECT_EQ(intersectSegmentCircle(c.segment, c.circle, first, second), c.hits);
        expectPoint(first, c.first);
        expectPoint(second, c.second);
    }
}

// The result is 1 for a single common point, 0 for none and -1 for a collinear overlap. An overlap
// writes (0, 0), except that a common start with equal direction leaves the point alone. Collinear
// rows turn on the rounded gap between the ends: 10.4 - 10 rounds to 0 and touches, 10.6 - 10
// rounds to 1 and misses. In the fractional rows 11 - 10.5 = 0.5 goes to the even 0, a touch.
TEST(IntersectSegments, CrossingAndParallelCases) {
    struct Case {
        const char* name;
        SegmentShape first, second;
        std::int32_t result;
        Vec2 point;  // untouched where not written
    };
    const SegmentShape x10{{0, 0}, {10, 0}};
    // Everything built here lies on y = 0, collinear with x10; a negative dx makes the segment
    // point the opposite way.
    auto along = [](float startX, float dx) { return SegmentShape{{startX, 0}, {dx, 0}}; };
    const std::vector<Case> cases = {
        {"crossing", x10, {{5, -5}, {0, 10}}, 1, {5, 0}},
        {"crossing at t = 1", x10, {{10, -5}, {0, 10}}, 1, {10, 0}},
        {"crossing at u = 0", x10, {{5, 0}, {0, 10}}, 1, {5, 0}},
        {"beyond the first's end", x10, {{15, -5}, {0, 10}}, 0, untouched},
        {"beyond the second's end", x10, {{5, 1}, {0, 10}}, 0, untouched},
        {"parallel lines apart", x10, {{0, 5}, {10, 0}}, 0, untouched},
        {"NaN delta is not parallel", x10, {{5, -5}, {nan, 10}}, 0, untouched},

        {"collinear overlap ahead", x10, along(5, 10), -1, {0, 0}},
        {"collinear end to end", x10, along(10, 10), 1, {10, 0}},
        {"collinear gap rounds down", x10, along(10.4f, 10), 1, {10, 0}},
        {"collinear overlap rounds to touch", x10, along(9.6f, 10), 1, {10, 0}},
        {"collinear gap rounds up", x10, along(10.6f, 10), 0, untouched},
        {"collinear far apart", x10, along(15, 10), 0, untouched},
        {"collinear overlap rounds to overlap", x10, along(9.4f, 10), -1, {0, 0}},
        {"collinear behind, overlapping", x10, along(-5, 10), -1, {0, 0}},
        {"collinear behind, end to start", x10, along(-10, 10), 1, {0, 0}},
        {"collinear common start", x10, along(0, 10), -1, untouched},
        {"collinear start within half a unit", x10, along(0.4f, 10), -1, untouched},

        {"opposite, ends meet", x10, along(20, -10), 1, {10, 0}},
        {"opposite, overlapping", x10, along(15, -10), -1, {0, 0}},
        {"opposite, common start", x10, along(0, -10), 1, {0, 0}},
        {"opposite, pointing away", x10, along(-5, -10), 0, untouched},

        {"fractional length touches", along(0, 10.5f), along(11, 10), 1, {10.5f, 0}},
        {"fractional length misses", along(0, 10.5f), along(11.5f, 10), 0, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec2 point = untouched;
        EXPECT_EQ(intersectSegments(c.first, c.second, point), c.result);
        expectPoint(point, c.point);
    }
}

// A NaN start on a parallel pair: the NaN cross product counts as collinear, and the NaN
// distance rounds to the fixed gap 0; the deltas agree, so this is a common start.
TEST(IntersectSegments, NaNDistanceOfParallelSegmentsIsDefined) {
    // One variable serves both calls: the first must leave the sentinel in place, and the second,
    // with opposed deltas, must write the shared start.
    Vec2 point = untouched;
    EXPECT_EQ(intersectSegments({{0, 0}, {10, 0}}, {{nan, 0}, {10, 0}}, point), -1);
    expectPoint(point, untouched);
    EXPECT_EQ(intersectSegments({{0, 0}, {10, 0}}, {{nan, 0}, {-10, 0}}, point), 1);
    expectPoint(point, {0, 0});
}

}  // namespace
}  // namespace talvero
