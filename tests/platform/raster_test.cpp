// The rasteriser at the far ends of its coordinates, where its products come within a few bits
// of 2^63. The expected pixels follow from lines and discs whose exact answer is known in closed
// form, so no wider arithmetic is needed to check them.
#include "platform/raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace talvero::platform {
namespace {

constexpr int surfaceWidth = 1000;
constexpr int surfaceHeight = 700;
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

std::vector<PixelPoint> line(std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height) {
    std::vector<PixelPoint> points;
    linePixels(x, y, width, height, surfaceWidth, surfaceHeight, points);
    return points;
}

// Lines with n steps along their major axis and m along the minor one, for which the offset
// at step t, t × m ÷ n rounded half up, has a closed form. Each starts far off the surface, so
// only steps within 2000 of t = n, where t × m nears 2^62, reach it.
struct LongLine {
    const char* what;
    std::int32_t x, y, width, height;
    std::int64_t (*offset)(std::int64_t t);
    std::size_t pixels;
};

// The pixel at step t of a line drawn from (x, y) in the directions of width and height,
// x the major axis.
PixelPoint pixelAt(const LongLine& c, std::int64_t t) {
    const std::int64_t x = c.x + (c.width > 0 ? t : -t);
    const std::int64_t off = c.offset(t);
    const std::int64_t y = c.y + (c.height > 0 ? off : -off);
    return {static_cast<int>(x), static_cast<int>(y)};
}

TEST(LinePixels, LongestLinesRoundTheirExactOffset) {
    const LongLine cases[] = {
        // n = 2^31 - 2, m = n / 2: every odd step lies exactly half way and rounds up.
        {"halves", -2147483000, -1073741500, int32Max, 1073741824,
         [](std::int64_t t) { return (t + 1) / 2; }, 647},
        // n = 2^31 - 1 (the longest, leftwards), m = (n + 1) / 2: the even steps lie a hair
        // under half way, (n - t) / 2n below it, and round down: ⌈t / 2⌉ in all.
        {"just under a half", int32Max, -1073741324, int32Min, 1073741825,
         [](std::int64_t t) { return (t + 1) / 2; }, 1000},
        // n = 2^31 - 1, m = n - 1, both leftwards and upwards: the offset is t - 1 past n / 2.
        {"both negative", int32Max, int32Max - 1, int32Min, -int32Max,
         [](std::int64_t t) { return t - 1; }, 700},
    };
    for (const LongLine& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t n = std::abs(std::int64_t{c.width}) - 1;
        std::vector<PixelPoint> want;
        for (std::int64_t t = n - 2000; t <= n; ++t) {
            const std::int64_t x = c.x + (c.width > 0 ? t : -t);
            if (x < 0 || x >= surfaceWidth) continue;
            const PixelPoint p = pixelAt(c, t);
            if (p.y >= 0 && p.y < surfaceHeight) want.push_back(p);
        }
        const auto got = line(c.x, c.y, c.width, c.height);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(got.size(), c.pixels);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, want[i].x) << i;
            EXPECT_EQ(got[i].y, want[i].y) << i;
        }
    }
}

TEST(DiscRows, TheLargestDiscsEndOnTheirExactEdge) {
    // A disc of radius 2^31 - 1 whose right edge crosses the surface: each row ends on the last
    // pixel with i² + j² <= r² + r. On row 350, j = 754376, r² + r - j² lies just below
    // 2147483515², which a square root in double precision rounds up to.
    const std::int64_t r = int32Max, j350 = 754376, last350 = 2147483514;
    const std::int64_t y = 350 - j350, x = 500 - last350;
    std::vector<PixelRect> rows;
    discRows(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), int32Max, surfaceWidth,
             surfaceHeight, rows);
    ASSERT_EQ(rows.size(), 700u);
    EXPECT_EQ(rows[350].width, 501);
    for (const PixelRect& row : rows) {
        EXPECT_EQ(row.x, 0);
        EXPECT_EQ(row.height, 1);
        const std::int64_t j = row.y - y;
        const std::int64_t last = row.x + row.width - 1 - x;
        EXPECT_LE(last * last + j * j, r * r + r) << row.y;
        EXPECT_GT((last + 1) * (last + 1) + j * j, r * r + r) << row.y;
    }
}

}  // namespace
}  // namespace talvero::platform
