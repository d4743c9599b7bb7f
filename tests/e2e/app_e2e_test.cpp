// The whole program in a real window on a virtual display, driven as a person would drive it.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/program_test.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace talvero::e2e {
namespace {

// A short press, as a person's, is seen (a frame takes far less than a tenth of a second) and
// ends the program soon after; the wait for the end allows for a loaded machine.
TEST_F(ProgramTest, EscapeHeldForATenthOfASecondEndsIt) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    pressEscape();
    expectCleanExitWithin(5s);
}

TEST_F(ProgramTest, EscapeAlreadyHeldAtStartEndsItAfterTheFirstFrame) {
    startDisplay();
    holdKey(x(), XK_Escape, true);
    program.emplace(std::vector<std::string>{TALVERO_PROGRAM},
                    std::vector<std::string>{"DISPLAY=" + display->name()}, true);
    expectCleanExitWithin(30s);
    holdKey(x(), XK_Escape, false);
}

TEST_F(ProgramTest, CloseRequestLeavesItRunning) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    sendCloseRequest(x(), window);
    expectStillRunning();
    endWithEscape();
}

TEST_F(ProgramTest, SizeChangedByAnotherClientIsPutBack) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const std::pair<int, int> sizes[] = {{800, clientHeight}, {clientWidth, 600}, {800, 600}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        XResizeWindow(x(), window, width, height);
        XSync(x(), False);
        EXPECT_TRUE(waitUntil(
            [&] {
                const Rect area = clientArea(x(), window);
                return area.width == clientWidth && area.height == clientHeight;
            },
            10s));
    }
    endWithEscape();
}

// Without the display's refresh to wait for, the sleep at the start of every frame still keeps
// the loop from spinning: at most one frame every 5 ms.
TEST_F(ProgramTest, FrameLoopSleepsEvenWithoutVerticalSync) {
    ASSERT_NO_FATAL_FAILURE(startProgram({"SDL_RENDER_VSYNC=0"}));
    const int frames = countFrames(x(), window, 1s);
    EXPECT_GT(frames, 0) << "no frame reached the window";
    EXPECT_LE(frames, 200);
    endWithEscape();
}

TEST_F(ProgramTest, FocusHidesAndConfinesThePointerAndGatesTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const Rect area = clientArea(x(), window);
    EXPECT_EQ(movePointer(x(), 0, 0), std::make_pair(area.x, area.y)) << "pointer not confined";
    movePointer(x(), area.x + clientWidth / 2, area.y + clientHeight / 2);

    // Another window takes the focus, away from the pointer so that its cursor is not the one
    // seen over the program's window.
    const ::Window other = XCreateSimpleWindow(x(), display->root(), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(x(), other);
    XSync(x(), False);
    ASSERT_TRUE(waitUntil(
        [&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(x(), other, &attributes);
            return attributes.map_state == IsViewable;
        },
        10s));
    XSetInputFocus(x(), other, RevertToPointerRoot, CurrentTime);
    XSync(x(), False);
    EXPECT_TRUE(waitUntil([&] { return !pointerHidden(x()); }, 10s)) << "pointer still hidden";
    EXPECT_EQ(movePointer(x(), 0, 0), std::make_pair(0, 0)) << "pointer still confined";
    pressEscape();
    expectStillRunning();

    XSetInputFocus(x(), window, RevertToPointerRoot, CurrentTime);
    movePointer(x(), area.x + clientWidth / 2, area.y + clientHeight / 2);
    EXPECT_TRUE(waitUntil([&] { return pointerHidden(x()); }, 10s)) << "pointer not hidden again";
    endWithEscape();
}

// One burst of a million synthetic pointer motions, sent from a connection of its own as fast
// as the X server takes them; Escape goes down in the middle of it and must be seen at once.
TEST_F(ProgramTest, FloodOfPointerMotionDoesNotHideEscape) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const Rect area = clientArea(x(), window);
    Display* flooder = XOpenDisplay(display->name().c_str());
    ASSERT_TRUE(flooder);
    std::atomic<bool> stop = false;
    std::thread burst([&] {
        for (int i = 0; i < 1000000 && !stop; ++i) {
            XTestFakeMotionEvent(flooder, DefaultScreen(flooder), area.x + 100 + i % 2,
                                 area.y + 100, CurrentTime);
            if (i % 10000 == 0) XFlush(flooder);
        }
        XSync(flooder, False);
    });
    std::this_thread::sleep_for(500ms);
    holdKey(x(), XK_Escape, true);
    expectCleanExitWithin(1s);
    holdKey(x(), XK_Escape, false);
    stop = true;
    burst.join();
    XCloseDisplay(flooder);
}

class SignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, EndsItWithTheDefaultAction) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    program->signal(GetParam());
    const std::optional<int> status = program->waitForExit(10s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << describeStatus(*status);
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, SignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

bool isWhite(unsigned long rgb) {
    return rgb == 0xFFFFFF;
}

// Orange to yellow, as one glow or several added up: green below red, blue below green.
bool isGlow(unsigned long rgb) {
    const unsigned long r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r >= 0x40 && g <= r && b < g;
}

TEST_F(ProgramTest, ScreenShowsWallsGlowsAndTheFrameRate) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const Rect area = clientArea(x(), window);
    Screenshot shot;
    const auto at = [&](int px, int py) { return shot.pixel(area.x + px, area.y + py); };
    // The frame rate sits in the rows above the walls' tops, which start at y = 10.
    const auto frameRateText = [&] {
        std::vector<unsigned long> text;
        for (int py = 0; py < 10; ++py) {
            for (int px = 0; px < 64; ++px)
                text.push_back(at(px, py));
        }
        return text;
    };
    shot = takeScreenshot(x());
    const Screenshot first = shot;
    const std::vector<unsigned long> firstText = frameRateText();
    // Once measured, about half a second in, the rate replaces the first text.
    const bool measured = waitUntil(
        [&] {
            shot = takeScreenshot(x());
            return frameRateText() != firstText;
        },
        15s);
    const std::string path = TALVERO_E2E_OUTPUT "/screenshot.png";
    EXPECT_TRUE(savePng(shot, path));
    SCOPED_TRACE("screenshot in " + path);
    EXPECT_TRUE(measured) << "the frame-rate text never changed";
    const std::vector<unsigned long> text = frameRateText();
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), isWhite)) << "no white digits";
    EXPECT_NE(first.rgb, shot.rgb) << "nothing moved";

    // The right wall, one pixel wide; the balls are still far from it.
    for (int py = 10; py <= 499; ++py) {
        ASSERT_TRUE(isWhite(at(980, py))) << "y = " << py;
        ASSERT_EQ(at(979, py), 0u) << "y = " << py;
        ASSERT_EQ(at(981, py), 0u) << "y = " << py;
    }
    int glow = 0, black = 0;
    for (int py = 0; py < clientHeight; ++py) {
        for (int px = 0; px < clientWidth; ++px) {
            glow += isGlow(at(px, py));
            black += at(px, py) == 0;
        }
    }
    EXPECT_GT(glow, 10000) << "too few glowing pixels";
    EXPECT_GT(black, clientWidth * clientHeight * 8 / 10) << "not cleared to black";

    endWithEscape();
}

}  // namespace
}  // namespace talvero::e2e
