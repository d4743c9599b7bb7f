// One pass of the frame loop, through stand-ins for everything it calls that write down each
// call: the order of a frame's operations and what each is given, the 5 ms sleep first among
// them, and Escape ending the loop. No clock is read, so a fast or a busy machine makes no
// difference.
#include "app/frame_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "physics/step.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "render/frame.h"

namespace talvero {

namespace platform {
// The surface is only ever passed on; the stand-ins need nothing in it.
struct Surface {};
}  // namespace platform

namespace {

struct Calls {
    std::vector<std::string> made;
    const platform::Window* window = nullptr;
    const platform::Surface* surface = nullptr;
    bool escapeDown = false;

    // Each call written down with what it was given; another window or surface than the
    // frame's is written down as such.
    void add(std::string call) { made.push_back(std::move(call)); }
    std::string on(const platform::Window& w) const {
        return &w == window ? "" : " (other window)";
    }
    std::string on(const platform::Surface& s) const {
        return &s == surface ? "" : " (other surface)";
    }
};
Calls calls;

}  // namespace

namespace platform {

void sleepMilliseconds(std::uint32_t milliseconds) {
    calls.add("sleep " + std::to_string(milliseconds) + " ms");
}
void handleOneEvent(Window& window) {
    calls.add("handle one event" + calls.on(window));
}
void clearSurface(Surface& surface, std::uint32_t colour) {
    calls.add("clear to " + std::to_string(colour) + calls.on(surface));
}
void presentSurface(Surface& surface) {
    calls.add("present" + calls.on(surface));
}
void examineMouse(Window& window) {
    calls.add("examine the mouse" + calls.on(window));
}
void examineKeyboard(Window& window) {
    calls.add("examine the keyboard" + calls.on(window));
}
bool keyHeldDown(SDL_Scancode key) {
    calls.add(key == SDL_SCANCODE_ESCAPE ? "Escape held?" : "another key held?");
    return calls.escapeDown;
}

}  // namespace platform

std::int32_t stepWorld() {
    calls.add("step");
    return 0;
}
void drawPrimitivePass(platform::Surface& surface) {
    calls.add("2D pass" + calls.on(surface));
}
void drawGlowPass(platform::Surface& surface) {
    calls.add("glow pass" + calls.on(surface));
}

namespace {

const std::vector<std::string> oneFrame = {
    "sleep 5 ms",   "handle one event",  "clear to 0",
    "step",         "2D pass",           "glow pass",
    "present",      "examine the mouse", "examine the keyboard",
    "Escape held?",
};

class FrameLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { calls = {{}, &window, &surface, false}; }

    platform::Window window;
    platform::Surface surface;
};

TEST_F(FrameLoopTest, AFrameSleepsFirstThenStepsDrawsPresentsAndReadsTheKeyboard) {
    EXPECT_FALSE(runFrame(window, surface));
    EXPECT_EQ(calls.made, oneFrame);
}

// Escape down in the frame's keyboard snapshot ends the loop after that frame, which is drawn
// and presented all the same.
TEST_F(FrameLoopTest, EscapeDownEndsTheLoopAfterTheWholeFrame) {
    calls.escapeDown = true;
    EXPECT_TRUE(runFrame(window, surface));
    EXPECT_EQ(calls.made, oneFrame);
}

}  // namespace
}  // namespace talvero
