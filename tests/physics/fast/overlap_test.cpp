// The overlap test without a square root: the limit against the root it replaces, at every
// radius sum the scenes use and at the ends of the float range, and the scan of gathered circles
// against the test in list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "physics/bits.h"
#include "physics/body.h"
#include "physics/fast/overlap_limits.h"
#include "physics/fast/overlap_scan.h"

namespace talvero::fast {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// `f` moved by `steps` floats (negative: down).
float stepped(float f, int steps) {
    for (; steps > 0; --steps)
        f = std::nextafter(f, infinity);
    for (; steps < 0; ++steps)
        f = std::nextafter(f, -infinity);
    return f;
}

// The overlap test circleContactTime makes, with its own square root.
bool overlapsByRoot(float s, float radiusSum) {
    return std::sqrt(s) - radiusSum < 0.0f;
}

TEST(OverlapLimit, AgreesWithTheSquareRootAroundEveryRadiusSumTheScenesUse) {
    // The scenes use integer radii from -2 to 40 for moving circles and -1 to 25 for fixed
    // ones; the initial scene's sum is 14. Each sum and its neighbouring floats, and around
    // each limit the floats on either side of it.
    std::vector<float> sums;
    for (int sum = -4; sum <= 80; ++sum) {
        for (int steps = -3; steps <= 3; ++steps)
            sums.push_back(stepped(static_cast<float>(sum), steps));
    }
    for (const float sum : sums) {
        const float limit = overlapLimit(sum);
        for (int steps = -4; steps <= 4; ++steps) {
            const float s = stepped(std::fmax(limit, 0.0f), steps);
            if (s < 0.0f) continue;  // a computed square is never below 0
            EXPECT_EQ(s <= limit, overlapsByRoot(s, sum))
                << "radius sum " << sum << ", limit " << limit << ", square " << s;
        }
    }
}

TEST(OverlapLimit, HoldsAtTheEndsOfTheFloatRange) {
    const float max = std::numeric_limits<float>::max();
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
        if (limit >= 0.0f) {
            EXPECT_TRUE(overlapsByRoot(limit, sum)) << "radius sum " << sum;
            EXPECT_FALSE(overlapsByRoot(stepped(limit, 1), sum)) << "radius sum " << sum;
        }
    }
}

TEST(OverlapLimit, TheMemoAnswersForTheSumAskedFor) {
    OverlapLimits limits;
    const float sums[] = {
        14.0f, 14.0f, 9.0f, -0.0f, 0.0f, 14.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f};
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
        std::int32_t first = -1;
        for (const Other& o : others) {
            const float dx = centre.x - o.centre.x;
            const float dy = centre.y - o.centre.y;
            const bool overlaps = dx * dx + dy * dy <= overlapLimit(o.radiusSum);
            if (overlaps && o.index > after && (first < 0 || o.index < first)) first = o.index;
        }
        return first;
    };
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    OverlapScan scan;
    // Every count up to past three groups of four, so that the padding is crossed; offsets
    // from just inside to just outside the limit, and some that no test passes.
    for (int round = 0; round < 400; ++round) {
        const auto count = static_cast<std::size_t>(round % 14);
        std::vector<std::int32_t> indices(40);
        for (std::size_t k = 0; k < indices.size(); ++k)
            indices[k] = static_cast<std::int32_t>(k);
        std::shuffle(indices.begin(), indices.end(), engine);
        std::vector<Other> others;
        for (std::size_t k = 0; k < count; ++k) {
            const float sum = unit(engine) < 0.5f ? 14.0f : 9.5f;
            const float reach = std::sqrt(overlapLimit(sum));
            const float angle = 6.2831853f * unit(engine);
            Vec2 at{centre.x + reach * std::cos(angle), centre.y + reach * std::sin(angle)};
            if (k % 3 == 0) at = {stepped(centre.x + reach, static_cast<int>(k % 5) - 2), centre.y};
            if (k % 7 == 6) at.x = round % 2 == 0 ? nan : infinity;
            others.push_back({indices[k], at, sum});
        }
        std::vector<std::int32_t> around;
        for (const Other& o : others)
            around.push_back(o.index);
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
        for (std::int32_t after = -1; after < 40; ++after) {
            ASSERT_EQ(scan.first(centre, after), expected(others, after))
                << count << " circles, after " << after;
            ASSERT_EQ(scan.firstOneByOne(centre, after), expected(others, after))
                << count << " circles, after " << after << ", one by one";
        }
    }
}

}  // namespace
}  // namespace talvero::fast
