// The window's place, size and states, on bare screens and under window managers.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_test.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <png.h>

namespace talvero::e2e {
namespace {

struct Placement {
    int screenWidth, screenHeight;
    int left, top;  // where the client area belongs, with no frame around it
};

class PlacementTest : public ProgramTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, TitledFixedSizeWindowCentredOnTheScreen) {
    const Placement& p = GetParam();
    startDisplay(p.screenWidth, p.screenHeight);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(windowName(x(), window), "Talvero");
    EXPECT_EQ(clientArea(x(), window), (Rect{p.left, p.top, clientWidth, clientHeight}));

    EXPECT_EQ(sizeLimits(x(), window),
              (SizeLimits{clientWidth, clientHeight, clientWidth, clientHeight}))
        << "resizable";
}

// Odd remainders truncate; a screen smaller than the window puts it at 0 and cuts it off.
INSTANTIATE_TEST_SUITE_P(Screens, PlacementTest,
                         ::testing::Values(Placement{1280, 1024, 140, 162},
                                           Placement{1283, 1025, 141, 162},
                                           Placement{1000, 700, 0, 0}, Placement{800, 600, 0, 0},
                                           Placement{1100, 650, 50, 0}),
                         [](const ::testing::TestParamInfo<Placement>& info) {
                             return std::to_string(info.param.screenWidth) + "x" +
                                    std::to_string(info.param.screenHeight);
                         });

// The icon the window manager shows is the program's own, whatever icon theme is installed: the
// picture of assets/icon-64.png, pixel for pixel, its transparent corners included.
TEST_F(ProgramTest, WindowCarriesTheProgramsIcon) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, TALVERO_E2E_ICON)) << png.message;
    png.format = PNG_FORMAT_ARGB;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) << png.message;
    std::vector<unsigned long> expected;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        expected.push_back((unsigned long)bytes[i] << 24 | bytes[i + 1] << 16 | bytes[i + 2] << 8 |
                           bytes[i + 3]);
    }

    const std::optional<WindowIcon> icon = windowIcon(x(), window);
    ASSERT_TRUE(icon) << "no _NET_WM_ICON";
    EXPECT_EQ(icon->width, int(png.width));
    EXPECT_EQ(icon->height, int(png.height));
    EXPECT_TRUE(icon->argb == expected) << "not the pixels of " TALVERO_E2E_ICON;
    endWithEscape();
}

struct WindowManager {
    const char* name;
    std::vector<std::string> argv;
};

void PrintTo(const WindowManager& manager, std::ostream* out) {
    *out << manager.name;
}

// A window manager running on the display, with a home of its own for the files it writes.
class WindowManagerTest : public ProgramTest {
  protected:
    void startWindowManager(const std::vector<std::string>& argv) {
        startDisplay();
        char path[] = "/tmp/talvero-e2e-home-XXXXXX";
        ASSERT_TRUE(mkdtemp(path));
        home = path;
        windowManager.emplace(
            argv, std::vector<std::string>{"DISPLAY=" + display->name(), "HOME=" + home});
        const Atom check = XInternAtom(x(), "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(waitUntil(
            [&] {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(x(), display->root(), check, 0, 1, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data);
                if (data) XFree(data);
                return count == 1;
            },
            30s))
            << "the window manager did not start";
        // The check window comes early in a window manager's start. A window it frames shows
        // that it now takes in new windows, so that the program's does not meet one still
        // starting (on a loaded machine fluxbox once left it without the focus for 30 s).
        const ::Window probe = XCreateSimpleWindow(x(), display->root(), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(x(), probe);
        XSync(x(), False);
        ASSERT_TRUE(waitUntil(
            [&] {
                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                XQueryTree(x(), probe, &root, &parent, &children, &count);
                if (children) XFree(children);
                return parent != display->root();
            },
            30s))
            << "the window manager frames no window";
        XDestroyWindow(x(), probe);
        XSync(x(), False);
    }
    void TearDown() override {
        program.reset();
        windowManager.reset();
        if (!home.empty()) std::filesystem::remove_all(home);
    }

    // Where the client area belongs: its frame centred on the 1280 x 1024 screen.
    void expectCentred() {
        const std::optional<std::vector<long>> extents = frameExtents(x(), window);
        ASSERT_TRUE(extents);
        const long left = (*extents)[0], right = (*extents)[1], top = (*extents)[2],
                   bottom = (*extents)[3];
        EXPECT_GT(top, 0) << "no caption bar";
        const long outerWidth = clientWidth + left + right;
        const long outerHeight = clientHeight + top + bottom;
        const Rect area = clientArea(x(), window);
        EXPECT_EQ(area.x - left, (1280 - outerWidth) / 2);
        EXPECT_EQ(area.y - top, (1024 - outerHeight) / 2);
        EXPECT_EQ(area.width, clientWidth);
        EXPECT_EQ(area.height, clientHeight);
    }

    std::string home;
};

class EachWindowManager : public WindowManagerTest,
                          public ::testing::WithParamInterface<WindowManager> {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWindowManager(GetParam().argv)); }
};

// Also where the window manager does not tell the frame before the window is shown.
TEST_P(EachWindowManager, FrameIsCentredOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    expectCentred();
}

// Whatever state that changes its size a window manager puts on the window, it is taken off
// again, and the window has its size and place back.
TEST_P(EachWindowManager, MaximisedOrFullscreenIsUndone) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    const Rect place = clientArea(x(), window);
    constexpr long remove = 0, add = 1, toggle = 2;
    struct Request {
        const char* name;
        long action;
        const char* state;
        const char* second;
        int times;
    };
    const Request requests[] = {
        {"fullscreen", add, "_NET_WM_STATE_FULLSCREEN", nullptr, 1},
        {"fullscreen toggled twice", toggle, "_NET_WM_STATE_FULLSCREEN", nullptr, 2},
        {"maximised", add, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", 1},
        {"maximised vertically", add, "_NET_WM_STATE_MAXIMIZED_VERT", nullptr, 1},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        for (int k = 0; k < r.times; ++k)
            requestWindowState(x(), window, r.action, r.state, r.second);
        // Given time to act on it, then the window is as it was.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(waitUntil(
            [&] {
                return clientArea(x(), window) == place &&
                       !hasWindowState(x(), window, "_NET_WM_STATE_FULLSCREEN") &&
                       !hasWindowState(x(), window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                       !hasWindowState(x(), window, "_NET_WM_STATE_MAXIMIZED_HORZ");
            },
            10s))
            << "client area now at " << clientArea(x(), window).x << ", "
            << clientArea(x(), window).y << ", " << clientArea(x(), window).width << " x "
            << clientArea(x(), window).height;
        requestWindowState(x(), window, remove, r.state, r.second);
    }
    endWithEscape();
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, EachWindowManager,
    ::testing::Values(WindowManager{"jwm", {"jwm", "-f", TALVERO_E2E_DATA "/jwmrc"}},
                      WindowManager{"icewm", {"icewm"}}, WindowManager{"fluxbox", {"fluxbox"}}),
    [](const ::testing::TestParamInfo<WindowManager>& info) { return info.param.name; });

class JwmTest : public WindowManagerTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startWindowManager({"jwm", "-f", TALVERO_E2E_DATA "/jwmrc"}));
    }
};

TEST_F(JwmTest, AltF4LeavesItRunning) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    pressKeys(x(), {XK_Alt_L, XK_F4}, 100ms);
    expectStillRunning();
    endWithEscape();
}

}  // namespace
}  // namespace talvero::e2e
