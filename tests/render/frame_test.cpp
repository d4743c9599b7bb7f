/*
 * Draws segments, circles and whole primitive passes on the fixture's surface, then reads the
 * frame back and compares pixels. The helpers clear to black, draw between begin2D and end2D and
 * turn the frame into a set of lit coordinates, which column, row and expectLine describe from the
 * other side. The cases pin the shape rules: a segment is a start and a delta whose size counts
 * pixels, values are rounded before use, and what lies off the surface is clipped. The last tests
 * go through the body lists, where the frame-rate overlay is drawn too and needs a fixed clock.
 */
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "common/scene.h"
#include "physics/body.h"
#include "render/frame.h"
#include "render/frame_rate.h"
#include "testing/render_fixture.h"

namespace talvero {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr Rgb white{255, 255, 255};

using Pixels = std::set<std::pair<int, int>>;

// Every pixel that is not black; all of them must be white.
Pixels litPixels(const platform::Image& image) {
    Pixels lit;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb p = pixelAt(image, x, y);
            if (p == Rgb{0, 0, 0}) continue;
            EXPECT_EQ(p, white) << x << "," << y;
            lit.insert({x, y});
        }
    }
    return lit;
}

Pixels column(int x, int y0, int y1) {
    Pixels p;
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        p.insert({x, y});
    return p;
}

Pixels row(int y, int x0, int x1) {
    Pixels p;
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        p.insert({x, y});
    return p;
}

class PrimitiveTest : public RenderTest {
  protected:
    Pixels segment(float sx, float sy, float dx, float dy, std::int32_t colour = currentColour) {
        platform::clearSurface(*surface, 0);
        EXPECT_TRUE(platform::begin2D(*surface));
        const SegmentShape shape{{sx, sy}, {dx, dy}};
        drawSegmentBody(*surface, &shape, colour);
        platform::end2D(*surface);
        return litPixels(frame());
    }

    platform::Image circleFrame(float x, float y, float r) {
        platform::clearSurface(*surface, 0);
        EXPECT_TRUE(platform::begin2D(*surface));
        const CircleShape shape{{x, y}, r};
        drawCircleBody(*surface, &shape, currentColour);
        platform::end2D(*surface);
        return frame();
    }

    Pixels circle(float x, float y, float r) {
        platform::clearSurface(*surface, 0);
        EXPECT_TRUE(platform::begin2D(*surface));
        const CircleShape shape{{x, y}, r};
        drawCircleBody(*surface, &shape, currentColour);
        platform::end2D(*surface);
        return litPixels(frame());
    }
};

// A delta of n covers n pixels, so 10 with 490 ends at 499 and 500 with -490 at 11; a delta of 1
// stays on its own row or column.
TEST_F(PrimitiveTest, AxisWallsSpanTheirDeltaWithBothEnds) {
    EXPECT_EQ(segment(980, 10, 1, 490), column(980, 10, 499));
    EXPECT_EQ(segment(500, 690, -490, 1), row(690, 500, 11));
    EXPECT_EQ(segment(10, 10, 1, 680), column(10, 10, 689));
    EXPECT_EQ(segment(5, 5, 1, 1), (Pixels{{5, 5}}));
    EXPECT_EQ(segment(5, 5, -1, -3), column(5, 5, 3));
}

// A line between two end points: both included, one pixel per step along the longer axis,
// each within half a pixel of the exact line, each touching the one before.
void expectLine(const Pixels& lit, int x0, int y0, int x1, int y1) {
    EXPECT_TRUE(lit.contains({x0, y0}));
    EXPECT_TRUE(lit.contains({x1, y1}));
    // A tie counts as x-major. The two end points must differ, since t divides by the distance
    // along the longer axis.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    ASSERT_EQ(lit.size(), std::size_t(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1));
    std::set<int> majors;
    for (const auto& [x, y] : lit) {
        const double t = xMajor ? double(x - x0) / (x1 - x0) : double(y - y0) / (y1 - y0);
        ASSERT_GE(t, 0);
        ASSERT_LE(t, 1);
        const double minorExact = xMajor ? y0 + t * (y1 - y0) : x0 + t * (x1 - x0);
        EXPECT_LE(std::abs((xMajor ? y : x) - minorExact), 0.5) << x << "," << y;
        majors.insert(xMajor ? x : y);
    }
    // As many distinct major coordinates as pixels means no step along the longer axis is doubled;
    // with the size checked above, none is skipped either.
    EXPECT_EQ(majors.size(), lit.size());
    for (auto a = lit.begin(), b = std::next(a); b != lit.end(); ++a, ++b) {
        // The set is ordered by x and then y, so neighbours in it are sure to be neighbours along
        // the line only when x is the longer axis.
        if (xMajor) {
            EXPECT_LE(std::abs(a->second - b->second), 1);
        }
    }
}

TEST_F(PrimitiveTest, SlopedWallsRunBetweenTheirEndPoints) {
    expectLine(segment(980, 500, -480, 190), 980, 500, 501, 689);
    expectLine(segment(10, 570, 50, 80), 10, 570, 59, 649);
    expectLine(segment(60, 650, 80, 40), 60, 650, 139, 689);
    expectLine(segment(100, 100, -7, 3), 100, 100, 94, 102);
}

// Start and delta are rounded apart: 10 + 2 - 1 ends at x = 11, while rounding the sum 13 first
// would end at 12.
TEST_F(PrimitiveTest, ShapeValuesRoundHalvesToEven) {
    // Start (10.5, 20.5) -> (10, 20); delta (2.5, 1.5) -> (2, 2).
    EXPECT_EQ(segment(10.5f, 20.5f, 2.5f, 1.5f), (Pixels{{10, 20}, {11, 21}}));
    EXPECT_EQ(circle(11.5f, 20.5f, 1.4f), (Pixels{{12, 20}}));
}

// Width and height are judged after rounding: 0.5 goes to the even 0, and -0.4 to 0 as well. NaN
// has no pixel value, so it drops the shape too.
TEST_F(PrimitiveTest, SegmentsThatRoundToNoWidthOrHeightDrawNothing) {
    const SegmentShape cases[] = {
        {{100, 100}, {0, 50}},    {{100, 100}, {50, 0}},     {{100, 100}, {0, 0}},
        {{100, 100}, {0.5f, 50}}, {{100, 100}, {50, -0.4f}}, {{nan, 100}, {10, 10}},
        {{100, 100}, {10, nan}},
    };
    for (const SegmentShape& s : cases) {
        SCOPED_TRACE(testing::Message() << s.start.x << " " << s.delta.x << " " << s.delta.y);
        EXPECT_TRUE(segment(s.start.x, s.start.y, s.delta.x, s.delta.y).empty());
    }
}

TEST_F(PrimitiveTest, LinesFarOffTheSurfaceAreClippedExactly) {
    // Across the whole surface from far outside on both sides.
    EXPECT_EQ(segment(-1e9f, 300, 2e9f, 1), row(300, 0, 999));
    // Rounding pins the start to -2147483648 and the delta to 2147483647, so the line ends at
    // -2147483648 + 2147483647 - 1 = -2.
    EXPECT_EQ(segment(400, -3e9f, 1, inf), Pixels{});  // saturated: ends above the surface
    EXPECT_EQ(segment(-inf, 5, inf, 1), Pixels{});
    EXPECT_EQ(segment(1e30f, 1e30f, 1e30f, 1e30f), Pixels{});
    // A steep line entering at the top: the visible part is the part of the whole line.
    const Pixels steep = segment(0, -1000, 10, 2000);
    // One pixel for each of the 700 rows. At y = 0 the whole line is at x = 1000 × 9 ÷ 1999 =
    // 4.502, so the pixel there must be 5; a line begun afresh at the edge with a rounded start
    // would drift from this.
    EXPECT_EQ(steep.size(), 700u);
    for (const auto& [x, y] : steep) {
        EXPECT_LE(std::abs(x - (y + 1000) * 9.0 / 1999), 0.5) << x << "," << y;
    }
}

TEST_F(PrimitiveTest, CirclesAreFilledDiscsInTheirBox) {
    EXPECT_EQ(circle(100, 100, 1), (Pixels{{100, 100}}));
    EXPECT_EQ(circle(100, 100, 0), (Pixels{{100, 100}}));
    EXPECT_EQ(circle(100, 100, -3), Pixels{});
    EXPECT_EQ(circle(nan, 100, 7), Pixels{});

    const Pixels disc = circle(100, 100, 7);
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (const auto& [x, y] : disc) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        // Round and symmetric.
        EXPECT_TRUE(disc.contains({200 - x, y}) && disc.contains({x, 200 - y}) &&
                    disc.contains({y, x}));
        EXPECT_LE(std::hypot(x - 100, y - 100), 7.5);
    }
    EXPECT_EQ(minX, 93);
    EXPECT_EQ(maxX, 107);
    EXPECT_EQ(minY, 93);
    EXPECT_EQ(maxY, 107);
    for (int y = 93; y <= 107; ++y) {  // filled: each row one unbroken run
        int first = 1000, last = -1, count = 0;
        for (const auto& [px, py] : disc) {
            if (py != y) continue;
            first = std::min(first, px), last = std::max(last, px), ++count;
        }
        // A row with no pixels fails as well: count 0 against -1 - 1000 + 1.
        EXPECT_EQ(count, last - first + 1) << y;
    }
    EXPECT_TRUE(disc.contains({100, 100}));
}

TEST_F(PrimitiveTest, HugeOrFarCirclesStayBounded) {
    platform::Image allWhite = blackImage();
    std::fill(allWhite.rgb.begin(), allWhite.rgb.end(), 255);
    EXPECT_TRUE(sameFrame(circleFrame(500, 350, 1e9f), allWhite));
    EXPECT_TRUE(sameFrame(circleFrame(500, 350, inf), allWhite));
    EXPECT_EQ(circle(-3e9f, 350, 7), Pixels{});
    // Centre far left, radius reaching just onto the surface: a sliver at x = 0 around y = 350.
    const Pixels sliver = circle(-1e6f, 350, 1e6f);
    ASSERT_FALSE(sliver.empty());
    for (const auto& [x, y] : sliver)
        EXPECT_EQ(x, 0);
    EXPECT_TRUE(sliver.contains({0, 350}));
}

TEST_F(PrimitiveTest, AGivenColourIsUsedOnceAndTheFrontColourStaysWhite) {
    ASSERT_TRUE(platform::begin2D(*surface));
    const SegmentShape red{{10, 10}, {5, 1}};
    const SegmentShape plain{{10, 20}, {5, 1}};
    const CircleShape blue{{50, 50}, 1};
    const CircleShape plainDot{{60, 60}, 1};
    // The low byte is red and the third one blue, so 0x0000FF reads back as {255, 0, 0}.
    drawSegmentBody(*surface, &red, 0x0000FF);
    // Drawn straight after a coloured shape, so a colour left behind by that one would show here;
    // the two discs below repeat this.
    drawSegmentBody(*surface, &plain, currentColour);
    drawCircleBody(*surface, &blue, 0xFF0000);
    drawCircleBody(*surface, &plainDot, currentColour);
    // A null shape has to be passed over without being read.
    drawSegmentBody(*surface, nullptr, currentColour);
    drawCircleBody(*surface, nullptr, 0x00FF00);
    platform::end2D(*surface);
    const platform::Image got = frame();
    EXPECT_EQ(pixelAt(got, 12, 10), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixelAt(got, 12, 20), white);
    EXPECT_EQ(pixelAt(got, 50, 50), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixelAt(got, 60, 60), white);
}

// Colour 0 is black, a colour like any other, not the front colour: on white, a black line and
// a black disc.
TEST_F(PrimitiveTest, ColourZeroDrawsBlack) {
    platform::clearSurface(*surface, 0xFFFFFF);
    ASSERT_TRUE(platform::begin2D(*surface));
    const SegmentShape line{{10, 10}, {5, 1}};
    const CircleShape dot{{50, 50}, 2};
    drawSegmentBody(*surface, &line, 0);
    drawCircleBody(*surface, &dot, 0);
    platform::end2D(*surface);
    const platform::Image got = frame();
    constexpr Rgb black{0, 0, 0};
    // The line covers 10 to 14 and the disc reaches 2 pixels from its centre, so 15 and 53 below
    // are the first untouched columns.
    for (int x = 10; x < 15; ++x)
        EXPECT_EQ(pixelAt(got, x, 10), black) << x;
    EXPECT_EQ(pixelAt(got, 50, 50), black);
    EXPECT_EQ(pixelAt(got, 52, 50), black);
    EXPECT_EQ(pixelAt(got, 15, 10), white);
    EXPECT_EQ(pixelAt(got, 53, 50), white);
}

TEST_F(PrimitiveTest, FixedBodiesAreDrawnByKind) {
    createBody(Segment, 0, 100, 100, 50, 1);
    createBody(Circle, 0, 300, 300, 1, 0);
    Body& other = append(fixedBodies);
    // Kind 3 is neither shape. Its position and size values are non-zero, so drawing it as a wall
    // or a disc would light pixels near (400, 400).
    other = {3, 0, 1, 0, 0, 0, 0, 400, 400, 5, 400, 400, 10, 10};
    // The overlay is the frame-rate counter's; keep it at a known value and clock.
    frameRateState = {};
    setTickSource([] { return std::uint32_t{0}; });
    drawPrimitivePass(*surface);
    Pixels lit = litPixels(frame());
    // Takes out the overlay's text, which shares the frame; its rate is 0 because the state is
    // zeroed and the clock stands still.
    std::erase_if(lit, [](const auto& p) { return p.first < 32 && p.second < 16; });  // "0"
    Pixels want = row(100, 100, 149);
    want.insert({300, 300});
    EXPECT_EQ(lit, want);
    EXPECT_EQ(fixedBodies.current, fixedBodies.last);
}

TEST_F(PrimitiveTest, TheSceneShowsItsSixWallsInWhite) {
    buildInitialScene();
    frameRateState = {};
    setTickSource([] { return std::uint32_t{0}; });
    drawPrimitivePass(*surface);
    const Pixels lit = litPixels(frame());
    // These are end pixels from the wall tests above; (981, 499) shows that the vertical wall does
    // not spill into the next column.
    EXPECT_TRUE(lit.contains({980, 10}) && lit.contains({980, 499}) && !lit.contains({981, 499}));
    EXPECT_TRUE(lit.contains({500, 690}) && lit.contains({11, 690}));
    EXPECT_TRUE(lit.contains({10, 10}) && lit.contains({10, 689}));
    EXPECT_TRUE(lit.contains({501, 689}) && lit.contains({139, 689}));
}

}  // namespace
}  // namespace talvero
