// The frame an X window manager puts around the window, for one that frames it but never says how
// wide the frame is (no _NET_FRAME_EXTENTS): then the frame window's own geometry tells. The test
// plays that window manager itself, on a virtual display of its own, by putting the program's
// window into frame windows it makes.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/x11_connection.h"
#include "platform/x11_window_manager.h"
#include "tests/e2e/x_session.h"

namespace talvero {
namespace {

using platform::FrameExtents;

constexpr int clientWidth = 200, clientHeight = 100;

// A frame window: where it goes in its parent, its size inside its border, the border's width.
struct FrameWindow {
    int x, y, width, height, border;
};

class FrameWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display.emplace(1280, 1024);
        ::setenv("DISPLAY", display->name().c_str(), 1);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("framed", 0, 0, clientWidth, clientHeight, SDL_WINDOW_HIDDEN);
        ASSERT_TRUE(window) << SDL_GetError();
        const std::optional<platform::X11Connection> c = platform::x11ConnectionOf(window);
        ASSERT_TRUE(c);
        client = c->window;
        // A window manager runs: the root names its check window.
        Display* x = display->x();
        const ::Window check = XCreateSimpleWindow(x, display->root(), 0, 0, 1, 1, 0, 0, 0);
        XChangeProperty(x, display->root(), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False),
                        XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
        XSync(x, False);
    }
    void TearDown() override {
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Puts the program's window at (x, y) inside the innermost of frames, outermost first, each
    // inside the one before and the first on the root.
    void frameIn(const std::vector<FrameWindow>& frames, int x, int y) {
        Display* connection = display->x();
        ::Window parent = display->root();
        for (const FrameWindow& f : frames) {
            parent = XCreateSimpleWindow(connection, parent, f.x, f.y, unsigned(f.width),
                                         unsigned(f.height), unsigned(f.border), 0, 0);
            XMapWindow(connection, parent);
        }
        XReparentWindow(connection, client, parent, x, y);
        XSync(connection, False);
    }

    std::optional<e2e::VirtualDisplay> display;
    SDL_Window* window = nullptr;
    ::Window client = 0;
};

TEST_F(FrameWindowTest, OneFrameWindowGivesTheFrame) {
    // 5 pixels at the sides and the bottom, a 25-pixel caption bar.
    frameIn({{300, 200, clientWidth + 10, clientHeight + 30, 0}}, 5, 25);
    EXPECT_EQ(platform::shownFrame(window), (FrameExtents{5, 5, 25, 5}));
}

// A frame inside a frame, with borders: the frame is the outermost one's, borders included.
TEST_F(FrameWindowTest, NestedFrameWindowsGiveTheOutermostFrame) {
    frameIn({{100, 80, clientWidth + 20, clientHeight + 40, 2},
             {3, 20, clientWidth + 10, clientHeight + 12, 1}},
            4, 6);
    // Left 2 + 3 + 1 + 4, top 2 + 20 + 1 + 6; right and bottom the rest of the outer size.
    EXPECT_EQ(platform::shownFrame(window), (FrameExtents{10, 14, 29, 15}));
}

TEST_F(FrameWindowTest, AWindowNotYetFramedHasNoFrame) {
    frameIn({}, 40, 30);
    EXPECT_EQ(platform::shownFrame(window), std::nullopt);
}

}  // namespace
}  // namespace talvero
