/*
 * Checks the glow pass against a picture built in plain arithmetic from the same embedded PNG.
 * Each moving circle adds a 40 × 40 sampling of the 64 × 64 image to the frame, centred on the
 * ball; expectedGlows does this pixel by pixel, and sameFrame compares the result with what was
 * drawn. The sprite has to be prepared on the surface first, and one test covers the pass without
 * it. The last test needs no surface: it pins the rounding that turns a float into a pixel
 * position.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "physics/body.h"
#include "render/frame.h"
#include "render/glow_image.h"
#include "testing/render_fixture.h"

namespace talvero {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

class GlowTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        std::string error;
        ASSERT_TRUE(platform::decodePng(glowImage, glow, error)) << error;
    }

    // A ball the glow pass sees: a moving circle at (x, y).
    void ball(float x, float y) {
        Body& body = append(movingBodies);
        body.kind = Circle;
        body.movable = 1;
        body.x = x;
        body.y = y;
        // The radius has no part in the expected picture: a glow is 40 pixels wide whatever the
        // ball's size.
        body.radius = 7;
    }

    // What glows with top-left pixels at the given places add to a black frame: pixel (X + i,
    // Y + j) gets texel (⌊(i + 0.5) × 64 ÷ 40⌋, ⌊(j + 0.5) × 64 ÷ 40⌋), saturating at 255.
    platform::Image expectedGlows(const std::vector<std::pair<std::int64_t, std::int64_t>>& at) {
        platform::Image want = blackImage();
        for (const auto& [X, Y] : at) {
            for (int j = 0; j < 40; ++j) {
                for (int i = 0; i < 40; ++i) {
                    const std::int64_t x = X + i, y = Y + j;
                    if (x < 0 || x >= surfaceW || y < 0 || y >= surfaceH) continue;
                    // Multiplying before dividing keeps whole results exact: i = 2 gives 2.5 × 64
                    // ÷ 40 = 4, where a scale factor slightly too low could floor to 3.
                    const Rgb t = pixelAt(glow, static_cast<int>(std::floor((i + 0.5) * 64 / 40)),
                                          static_cast<int>(std::floor((j + 0.5) * 64 / 40)));
                    Rgb p = pixelAt(want, int(x), int(y));
                    for (int k = 0; k < 3; ++k)
                        p[k] = std::uint8_t(std::min(255, p[k] + t[k]));
                    setPixel(want, int(x), int(y), p);
                }
            }
        }
        return want;
    }

    platform::Image glow;
};

TEST_F(GlowTest, OneBallShowsTheImageSampledAtTexelCentres) {
    prepareGlowSprite(*surface);
    ball(500, 300);
    drawGlowPass(*surface);
    const platform::Image got = frame();
    EXPECT_TRUE(sameFrame(got, expectedGlows({{480, 280}})));
    // The sampled columns and rows begin 0, 2, 4, 5, 7 and end 61, 63: the centre pixel of the
    // block shows texel (32, 32), the block's corner texel (0, 0) is black.
    EXPECT_EQ(pixelAt(got, 480 + 20, 280 + 20), pixelAt(glow, 32, 32));
    EXPECT_EQ(pixelAt(got, 480 + 3, 280 + 19), pixelAt(glow, 5, 31));
    EXPECT_EQ(pixelAt(got, 480 + 39, 280 + 19), pixelAt(glow, 63, 31));
    EXPECT_EQ(pixelAt(got, 480, 280), (Rgb{0, 0, 0}));
}

// Each row: ball centres, and where the glows' top-left pixels must land.
TEST_F(GlowTest, PlacementClippingAndAddition) {
    using Places = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> balls;
        Places want;
    };
    // A place is the centre less 20, rounded half to even: 27.5 gives 7.5 and so 8, 70.5 gives
    // 50.5 and so 50. With a centre at -19 the columns run from -39 to 0 and one shows; at -20
    // they end at -1 and none does.
    const Case cases[] = {
        {"halves round to even", {{27.5f, 14.5f}, {19.5f, 70.5f}}, {{8, -6}, {0, 50}}},
        {"halves below zero", {{14.5f, 19.5f}}, {{-6, 0}}},
        {"clipped at the left", {{5, 300}}, {{-15, 280}}},
        {"clipped at the right", {{990.25f, 300}}, {{970, 280}}},
        {"clipped at the top", {{300, -10}}, {{280, -30}}},
        {"clipped at the bottom", {{300, 695}}, {{280, 675}}},
        {"clipped at a corner", {{-10, -10}}, {{-30, -30}}},
        {"one pixel in from each side",
         {{-19, 300}, {1019, 300}, {300, -19}, {300, 719}},
         {{-39, 280}, {999, 280}, {280, -39}, {280, 699}}},
        {"just off each side", {{-20, 300}, {1020, 300}, {300, -20}, {300, 720}}, {}},
        {"far away", {{-3e9f, 300}, {3e9f, 300}, {300, -1e30f}, {300, 5e9f}, {1e38f, 1e38f}}, {}},
        {"not a number or infinite", {{nan, 300}, {300, nan}, {inf, 300}, {300, -inf}}, {}},
        {"two at one place add and saturate", {{500, 300}, {500, 300}}, {{480, 280}, {480, 280}}},
        {"overlapping", {{500, 300}, {515, 300}, {500, 315}}, {{480, 280}, {495, 280}, {480, 295}}},
    };
    prepareGlowSprite(*surface);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new list drops the balls of the case before, while the sprite prepared above serves
        // all cases. Glows add to what is there, so the surface is cleared as well.
        movingBodies = createBodyList(heap);
        for (const auto& [x, y] : c.balls)
            ball(x, y);
        platform::clearSurface(*surface, 0);
        drawGlowPass(*surface);
        EXPECT_TRUE(sameFrame(frame(), expectedGlows(c.want)));
    }
}

TEST_F(GlowTest, TwoGlowsSaturateRedAndGreenAndDoubleBlue) {
    prepareGlowSprite(*surface);
    ball(500, 300);
    ball(500, 300);
    drawGlowPass(*surface);
    // Twice this texel has to pass 255 in red and green, while its blue must be 127 or less for
    // the doubled value to fit a byte.
    const Rgb one = pixelAt(glow, 32, 32);
    EXPECT_EQ(pixelAt(frame(), 500, 300), (Rgb{255, 255, std::uint8_t(2 * one[2])}));
}

TEST_F(GlowTest, OnlyMovingCirclesGlow) {
    prepareGlowSprite(*surface);
    // Each of the three bodies misses one condition: a segment, a body of kind 3 with a radius,
    // and a circle in the fixed list.
    Body& segment = append(movingBodies);
    segment = {Segment, 1, 1, 0, 0, 0, 0, 500, 300, 0, 400, 300, 100, 0};
    Body& other = append(movingBodies);
    other = {3, 1, 1, 0, 0, 0, 0, 500, 300, 7, 0, 0, 0, 0};
    Body& fixed = append(fixedBodies);
    fixed = {Circle, 0, 1, 0, 0, 0, 0, 200, 200, 3, 0, 0, 0, 0};
    drawGlowPass(*surface);
    EXPECT_TRUE(sameFrame(frame(), blackImage()));
    EXPECT_EQ(movingBodies.current, movingBodies.last);
}

TEST_F(GlowTest, WithoutASpriteNoBallIsDrawn) {
    ball(500, 300);
    drawGlowPass(*surface);  // never prepared
    EXPECT_TRUE(sameFrame(frame(), blackImage()));

    std::string error;
    prepareGlowSprite(*surface);
    // The first 100 bytes hold only part of the image, so the load must fail. A good sprite is in
    // place at this point, so the black frame below proves that the failed load dropped it.
    const std::vector<std::uint8_t> broken(glowImage.begin(), glowImage.begin() + 100);
    EXPECT_FALSE(platform::loadQuadSprite(*surface, glowSprite, broken, 40, 40, error));
    EXPECT_FALSE(error.empty());
    drawGlowPass(*surface);  // the failed load left no sprite behind
    EXPECT_TRUE(sameFrame(frame(), blackImage()));

    drawGlowPass(nullptr);
}

TEST_F(GlowTest, GlowsOverWhiteLeaveItWhite) {
    prepareGlowSprite(*surface);
    ASSERT_TRUE(platform::begin2D(*surface));
    platform::drawLine(*surface, 400, 300, 200, 1);
    platform::end2D(*surface);
    ball(500, 300);
    drawGlowPass(*surface);
    const platform::Image got = frame();
    // The glow covers columns 480 to 519: outside them the line is untouched, inside them white
    // plus any colour saturates.
    for (int x = 400; x < 600; ++x)
        ASSERT_EQ(pixelAt(got, x, 300), (Rgb{255, 255, 255})) << x;
    EXPECT_EQ(pixelAt(got, 500, 301), pixelAt(glow, 32, 34));  // row ⌊21.5 × 1.6⌋
}

TEST(PixelRounding, NearestHalvesToEvenForEveryFloat) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    // 0.49999997 must give 0, though adding 0.5 in float already rounds up to 1 before any floor.
    // 2147483520 is the largest float below 2^31; from 2^31 on the result is held at the limit,
    // and NaN gives no value at all.
    const std::pair<float, std::optional<std::int32_t>> cases[] = {
        {7.5f, 8},
        {6.5f, 6},
        {-5.5f, -6},
        {-0.5f, 0},
        {0.49999997f, 0},
        {2.5000002f, 3},
        {-7.25f, -7},
        {-2147483520.0f, -2147483520},
        {2147483520.0f, 2147483520},
        {2147483648.0f, max},
        {-2147483648.0f, min},
        {3e9f, max},
        {-3e9f, min},
        {inf, max},
        {-inf, min},
        {nan, std::nullopt},
    };
    for (const auto& [value, want] : cases) {
        EXPECT_EQ(roundToPixel(value), want) << value;
    }
}

}  // namespace
}  // namespace talvero
