// What the end-to-end tests share: a virtual display, the program started on it, and the checks
// of how it runs and ends.
#pragma once

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

#include <X11/keysym.h>

namespace talvero::e2e {

constexpr int clientWidth = 1000;
constexpr int clientHeight = 700;

class ProgramTest : public ::testing::Test {
  protected:
    void startDisplay(int width = 1280, int height = 1024) { display.emplace(width, height); }

    // Starts the program and waits until it runs its frame loop: the window has the focus and
    // the first frame's mouse examination has hidden the pointer over it.
    void startProgram(const std::vector<std::string>& environment = {}) {
        if (!display) startDisplay();
        std::vector<std::string> variables = {"DISPLAY=" + display->name()};
        variables.insert(variables.end(), environment.begin(), environment.end());
        program.emplace(std::vector<std::string>{TALVERO_PROGRAM}, variables, true);
        const std::optional<::Window> found = findWindow(x(), "Talvero", 30s);
        ASSERT_TRUE(found) << "no window titled Talvero; stderr: " << program->capturedStderr();
        window = *found;
        ASSERT_TRUE(
            waitUntil([&] { return focusedWindow(x()) == window && pointerHidden(x()); }, 30s))
            << "the window never took the focus and hid the pointer";
    }

    Display* x() const { return display->x(); }

    void pressEscape() { pressKeys(x(), {XK_Escape}, 100ms); }

    // Still running, its window still there, and the picture still changing: the balls are
    // falling and the frame rate is being measured during the first seconds.
    void expectStillRunning() {
        const Screenshot before = takeScreenshot(x());
        const std::optional<int> status = program->waitForExit(500ms);
        EXPECT_FALSE(status) << "ended with " << describeStatus(*status);
        EXPECT_TRUE(findWindow(x(), "Talvero", 0ms)) << "the window is gone";
        EXPECT_NE(takeScreenshot(x()).rgb, before.rgb) << "the picture stands still";
    }

    // Ends a test that is about something else: Escape held until the program has seen it, so
    // that a slow frame on a loaded machine cannot miss a short press.
    void endWithEscape() {
        holdKey(x(), XK_Escape, true);
        expectCleanExitWithin(15s);
        holdKey(x(), XK_Escape, false);
    }

    void expectCleanExitWithin(Milliseconds timeout) {
        const std::optional<int> status = program->waitForExit(timeout);
        ASSERT_TRUE(status) << "still running after " << timeout.count() << " ms";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describeStatus(*status);
    }

    // Declared in the order of starting, so that the program ends first and the display last.
    std::optional<VirtualDisplay> display;
    std::optional<ChildProcess> windowManager;
    std::optional<ChildProcess> program;
    ::Window window = 0;
};

}  // namespace talvero::e2e
