/*
 * Runs the frame-rate counter on a scripted clock instead of real time, so that each expected rate
 * is plain arithmetic: calls × 1000 ÷ the milliseconds since the window opened, rounded down. The
 * fixture zeroes the counter's state and installs the clock; a test then loads its ticks and calls
 * the counter directly or reaches it through the overlay or the primitive pass. The pixel tests
 * read the frame back and look at which columns the white text lights.
 */
#include <cstdint>
#include <vector>

#include "platform/timing.h"
#include "render/frame.h"
#include "render/frame_rate.h"
#include "testing/render_fixture.h"

namespace talvero {
namespace {

// The ticks the counter reads, one per call.
std::vector<std::uint32_t> ticks;
std::size_t nextTick = 0;
// at() throws once the script runs out, so code that reads the clock more often than a test
// planned for fails instead of taking made-up ticks.
std::uint32_t scriptedClock() {
    return ticks.at(nextTick++);
}

class FrameRateTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        frameRateState = {};
        setTickSource(scriptedClock);
        ticks.clear();
        nextTick = 0;
    }
    void TearDown() override {
        // Puts the real clock back, since the tick source outlives the fixture and a later test
        // would otherwise read this script.
        setTickSource(platform::tickCount);
        RenderTest::TearDown();
    }
};

struct Call {
    std::uint32_t tick;
    std::int32_t rate;  // what this call returns
};

// n calls `step` ms apart from start, the first returning first and every later one next.
std::vector<Call> steady(std::uint32_t start, std::uint32_t step, int n, std::int32_t rate) {
    std::vector<Call> calls;
    for (int i = 0; i < n; ++i)
        calls.push_back({start + step * i, rate});
    return calls;
}

TEST_F(FrameRateTest, WindowsCloseAfterMoreThanHalfASecond) {
    struct Case {
        const char* what;
        std::vector<Call> calls;
    };
    std::vector<Case> cases;
    {
        // 20 ms apart: the window opened at T closes at T + 520 with 27 calls, 27000 ÷ 520 =
        // 51; the next opens at T + 540 and closes at T + 1060 the same way.
        const std::uint32_t T = 1000;
        std::vector<Call> calls = steady(T, 20, 26, 0);
        calls.push_back({T + 520, 51});
        for (const Call& c : steady(T + 540, 20, 26, 51))
            calls.push_back(c);
        calls.push_back({T + 1060, 51});
        cases.push_back({"50 frames per second", calls});
    }
    // At 501 ms three calls have been counted, 3000 ÷ 501 = 5; the call at 502 opens the next
    // window and still returns 5.
    cases.push_back({"exactly 500 ms stays open", {{0, 0}, {500, 0}, {501, 5}, {502, 5}}});
    cases.push_back({"a stall", {{7, 0}, {1207, 1}}});
    // The window opened at 700 closes 2001 ms later with 2 calls, 2000 ÷ 2001 = 0, so the old 3
    // gives way to 0.
    cases.push_back({"over 2000 ms gives 0", {{0, 0}, {600, 3}, {700, 3}, {2701, 0}}});
    // The elapsed time carries over the wrap: 296 ms up to 2^32 and 300 after it make 596, and
    // 2000 ÷ 596 = 3.
    cases.push_back({"the clock wraps", {{4294967000u, 0}, {300, 3}}});
    cases.push_back({"the clock wraps exactly to 500", {{4294967000u, 0}, {204, 0}, {205, 5}}});
    // Tick 0 is a real opening time: were it taken for "no window open", the second call would
    // open one and the result would be 2000 ÷ 501 = 3.
    cases.push_back({"the first window opens at tick 0", {{0, 0}, {0, 0}, {501, 5}}});
    cases.push_back({"a fast display", steady(0, 1, 502, 0)});
    cases.back().calls.back() = {501, 1001};  // 502 calls in 501 ms

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frameRateState = {};
        ticks.clear();
        nextTick = 0;
        for (const Call& call : c.calls)
            ticks.push_back(call.tick);
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(measureFrameRate(), c.calls[i].rate) << "call " << i;
        }
    }
}

// The text box of the overlay: the columns of lit pixels, all white, all in the top rows.
std::pair<int, int> overlayColumns(const platform::Image& image) {
    // With nothing lit the result is {width, -1}, which the callers' check for a first column of 2
    // turns into a failure.
    int first = image.width, last = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb p = pixelAt(image, x, y);
            if (p == Rgb{0, 0, 0}) continue;
            EXPECT_EQ(p, (Rgb{255, 255, 255})) << x << "," << y;
            EXPECT_LT(y, 16) << x;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

TEST_F(FrameRateTest, OverlayDrawsEveryDigitOfTheRateAtTheCorner) {
    const std::pair<std::int32_t, std::int64_t> cases[] = {
        {0, 1}, {51, 2}, {1001, 4}, {2147483647, 10}, {-7, 2}};
    for (const auto& [rate, digits] : cases) {
        SCOPED_TRACE(rate);
        frameRateState = {0, 0, rate};
        ticks = {0};
        nextTick = 0;
        platform::clearSurface(*surface, 0);
        ASSERT_TRUE(platform::begin2D(*surface));
        drawFrameRateOverlay(*surface);
        platform::end2D(*surface);
        const auto [first, last] = overlayColumns(frame());
        // Glyphs sit one font pixel in from their cell and leave the cell's last columns free.
        EXPECT_EQ(first, 2);
        // For 1001 the last lit column must lie past three cells and short of four, so a dropped
        // or an extra digit fails.
        EXPECT_GT(last, platform::textWidth("0") * (digits - 1));
        EXPECT_LT(last, platform::textWidth("0") * digits);
    }
}

TEST_F(FrameRateTest, DigitsHaveDistinctGlyphs) {
    std::vector<std::vector<std::uint8_t>> seen;
    for (std::int32_t digit = 0; digit <= 9; ++digit) {
        frameRateState = {0, 0, digit};
        ticks = {0};
        nextTick = 0;
        platform::clearSurface(*surface, 0);
        ASSERT_TRUE(platform::begin2D(*surface));
        drawFrameRateOverlay(*surface);
        const platform::Image image = frame();
        std::vector<std::uint8_t> cell;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                cell.push_back(pixelAt(image, x, y)[0]);
        }
        for (const auto& other : seen)
            EXPECT_NE(cell, other) << digit;
        seen.push_back(cell);
    }
}

TEST_F(FrameRateTest, FramesAreCountedWhenThe2DPassCannotBegin) {
    ticks = {0, 100, 200, 501, 600};
    drawPrimitivePass(nullptr);
    drawPrimitivePass(nullptr);
    drawPrimitivePass(nullptr);
    EXPECT_EQ(frameRateState.framesInWindow, 3);
    drawPrimitivePass(nullptr);  // 4 frames in 501 ms
    EXPECT_EQ(frameRateState.lastFrameRate, 7);
    // The fifth call, at 600, opens a new window and keeps the 7, so that is the digit the overlay
    // shows.
    drawPrimitivePass(*surface);
    const auto [first, last] = overlayColumns(frame());
    EXPECT_EQ(first, 2);
    EXPECT_LT(last, platform::textWidth("7"));
}

}  // namespace
}  // namespace talvero
