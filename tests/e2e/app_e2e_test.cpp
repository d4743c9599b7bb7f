// The whole program in a real window on a virtual display, driven as a person would drive it.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/e2e/x_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace talvero::e2e {
namespace {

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
        const std::optional<::Window> found = findWindow(x(), "Talvero", 10s);
        ASSERT_TRUE(found) << "no window titled Talvero; stderr: " << program->capturedStderr();
        window = *found;
        ASSERT_TRUE(
            waitUntil([&] { return focusedWindow(x()) == window && pointerHidden(x()); }, 10s))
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
        expectCleanExitWithin(5s);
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

TEST_F(ProgramTest, EscapeHeldForATenthOfASecondEndsItWithinASecond) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    pressEscape();
    expectCleanExitWithin(1s);
}

TEST_F(ProgramTest, EscapeAlreadyHeldAtStartEndsItAfterTheFirstFrame) {
    startDisplay();
    holdKey(x(), XK_Escape, true);
    program.emplace(std::vector<std::string>{TALVERO_PROGRAM},
                    std::vector<std::string>{"DISPLAY=" + display->name()}, true);
    expectCleanExitWithin(10s);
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
            2s));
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
        2s));
    XSetInputFocus(x(), other, RevertToPointerRoot, CurrentTime);
    XSync(x(), False);
    EXPECT_TRUE(waitUntil([&] { return !pointerHidden(x()); }, 2s)) << "pointer still hidden";
    EXPECT_EQ(movePointer(x(), 0, 0), std::make_pair(0, 0)) << "pointer still confined";
    pressEscape();
    expectStillRunning();

    XSetInputFocus(x(), window, RevertToPointerRoot, CurrentTime);
    movePointer(x(), area.x + clientWidth / 2, area.y + clientHeight / 2);
    EXPECT_TRUE(waitUntil([&] { return pointerHidden(x()); }, 2s)) << "pointer not hidden again";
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
    const std::optional<int> status = program->waitForExit(2s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == GetParam()) << describeStatus(*status);
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, SignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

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
            10s))
            << "the window manager did not start";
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
            3s))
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
        5s);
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

struct Headless {
    const char* name;
    std::vector<std::string> environment;  // on top of no DISPLAY at all
};

void PrintTo(const Headless& headless, std::ostream* out) {
    *out << headless.name;
}

// Ended at once, with an exit code of 1 and one line on stderr saying why, as its last line.
void expectOneErrorLine(ChildProcess& program) {
    const std::optional<int> status = program.waitForExit(5s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describeStatus(*status);
    // Libraries that SDL tries on its way may print diagnostics of their own before it.
    const std::string message = program.capturedStderr();
    const std::string line = "\ntalvero: cannot open the window: ";
    const std::size_t start = ("\n" + message).rfind(line);
    ASSERT_NE(start, std::string::npos) << message;
    EXPECT_EQ(("\n" + message).find("\ntalvero:"), start) << "more than one line: " << message;
    EXPECT_EQ(message.find('\n', start), message.size() - 1) << "not the last line: " << message;
}

class HeadlessTest : public ::testing::TestWithParam<Headless> {};

TEST_P(HeadlessTest, ExitsAtOnceWithOneErrorLine) {
    ChildProcess program({TALVERO_PROGRAM}, GetParam().environment, true);
    expectOneErrorLine(program);
}

INSTANTIATE_TEST_SUITE_P(NoDisplay, HeadlessTest,
                         ::testing::Values(Headless{"Unset", {}},
                                           Headless{"Offscreen", {"SDL_VIDEODRIVER=offscreen"}},
                                           Headless{"Dummy", {"SDL_VIDEODRIVER=dummy"}},
                                           Headless{"Unreachable", {"DISPLAY=:65535"}}),
                         [](const ::testing::TestParamInfo<Headless>& info) {
                             return info.param.name;
                         });

// A Wayland compositor with no input devices at all, and so no seat: a headless one.
class SeatlessWaylandTest : public ::testing::TestWithParam<Headless> {
  protected:
    void SetUp() override {
        char path[] = "/tmp/talvero-e2e-runtime-XXXXXX";
        ASSERT_TRUE(mkdtemp(path));
        runtime = path;
        compositor.emplace(
            std::vector<std::string>{"weston", "--backend=headless-backend.so",
                                     "--socket=talvero-e2e", "--no-config", "--idle-time=0"},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime}, true);
        ASSERT_TRUE(
            waitUntil([&] { return std::filesystem::exists(runtime + "/talvero-e2e.lock"); }, 10s))
            << "weston did not start: " << compositor->capturedStderr();
        // The lock comes just before the socket listens.
        ASSERT_TRUE(
            waitUntil([&] { return std::filesystem::exists(runtime + "/talvero-e2e"); }, 10s));
    }
    void TearDown() override {
        compositor.reset();
        if (!runtime.empty()) std::filesystem::remove_all(runtime);
    }

    std::string runtime;
    std::optional<ChildProcess> compositor;
};

TEST_P(SeatlessWaylandTest, ExitsAtOnceWithOneErrorLine) {
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime,
                                            "WAYLAND_DISPLAY=talvero-e2e"};
    environment.insert(environment.end(), GetParam().environment.begin(),
                       GetParam().environment.end());
    ChildProcess program({TALVERO_PROGRAM}, environment, true);
    expectOneErrorLine(program);
}

INSTANTIATE_TEST_SUITE_P(
    NoX11, SeatlessWaylandTest,
    ::testing::Values(Headless{"Default", {}}, Headless{"Asked", {"SDL_VIDEODRIVER=wayland"}},
                      Headless{"AskedAfterX11", {"SDL_VIDEODRIVER=x11,wayland"}}),
    [](const ::testing::TestParamInfo<Headless>& info) { return info.param.name; });

}  // namespace
}  // namespace talvero::e2e
