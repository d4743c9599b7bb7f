// The Windows build of the program under Wine, on a virtual X display. Wine shows each Windows
// window as an X window, so the helpers of the X end-to-end tests look at it and press its keys.
// The program's path comes in TALVERO_WINE_PROGRAM; WINEPREFIX and the other WINE* variables
// pass through to Wine.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/e2e/x_session.h"

#include <X11/keysym.h>

namespace talvero::e2e {
namespace {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;
constexpr int clientWidth = 1000;
constexpr int clientHeight = 700;

// Runs a shell command line to its end, its output thrown away: Wine's background services
// keep whatever descriptors the run that starts them has, and must hold no pipe of the test's.
void runQuietly(const std::string& command, const std::vector<std::string>& environment) {
    ChildProcess({"sh", "-c", command + " >/dev/null 2>&1 </dev/null"}, environment)
        .waitForExit(60s);
}

// One display and one Wine session for all the tests: Wine's first start takes seconds, and its
// desktop stays on the display it was started with.
class WineProgramTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        display = new VirtualDisplay(screenWidth, screenHeight);
        environment = {"DISPLAY=" + display->name()};
        runQuietly("wineserver -p && wine cmd /c exit", environment);
    }
    static void TearDownTestSuite() {
        runQuietly("wineserver -k", environment);
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        const char* path = std::getenv("TALVERO_WINE_PROGRAM");
        ASSERT_TRUE(path && *path) << "TALVERO_WINE_PROGRAM names no program";
        program = path;
    }

    // Starts the program and waits for its window, which Wine maps once it is shown.
    void startProgram(const std::vector<std::string>& extraEnvironment = {},
                      const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> env = environment;
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<std::string> argv = {"wine", program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        running.emplace(argv, env, true);
        const std::optional<::Window> found = findWindow(x(), "Talvero", 30s);
        ASSERT_TRUE(found) << "no window titled Talvero; stderr: " << running->capturedStderr();
        window = *found;
    }

    Display* x() const { return display->x(); }

    // Held until the program has seen it: under Wine a frame can take a second.
    void expectExitWithKeyHeld(unsigned long keysym, int exitCode) {
        holdKey(x(), keysym, true);
        const std::optional<int> status = running->waitForExit(20s);
        holdKey(x(), keysym, false);
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == exitCode)
            << describeStatus(*status) << "; stderr: " << running->capturedStderr();
    }

    static VirtualDisplay* display;
    static std::vector<std::string> environment;
    std::string program;
    std::optional<ChildProcess> running;
    ::Window window = 0;
};
VirtualDisplay* WineProgramTest::display = nullptr;
std::vector<std::string> WineProgramTest::environment;

TEST_F(WineProgramTest, TitledFixedSizeWindowCentredAndEscapeEndsIt) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(windowName(x(), window), "Talvero");
    // Centred by its outer frame, as Windows draws it. Wine tells the program of a caption and
    // borders though without a window manager it draws none, so the client area sits exactly in
    // the middle across and half a caption below the middle down.
    const Rect area = clientArea(x(), window);
    const int middleY = (screenHeight - clientHeight) / 2;
    EXPECT_EQ(area.x, (screenWidth - clientWidth) / 2);
    EXPECT_GT(area.y, middleY) << "the frame's caption was left out";
    EXPECT_LT(area.y, middleY + 20) << "more than a caption's height counted";
    EXPECT_EQ(area.width, clientWidth);
    EXPECT_EQ(area.height, clientHeight);
    EXPECT_EQ(sizeLimits(x(), window),
              (SizeLimits{clientWidth, clientHeight, clientWidth, clientHeight}))
        << "resizable";
    expectExitWithKeyHeld(XK_Escape, 0);
}

TEST_F(WineProgramTest, CloseRequestLeavesItRunningAndThePictureMoving) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    sendCloseRequest(x(), window);
    const Screenshot before = takeScreenshot(x());
    EXPECT_TRUE(waitUntil([&] { return takeScreenshot(x()).rgb != before.rgb; }, 30s))
        << "the picture stands still";
    EXPECT_FALSE(running->waitForExit(0ms)) << "ended";
    EXPECT_TRUE(findWindow(x(), "Talvero", 0ms)) << "the window is gone";
    expectExitWithKeyHeld(XK_Escape, 0);
}

// The first video driver named is SDL's offscreen one, which shows nothing: the program refuses it
// and the message box comes through the next one, Windows' own.
TEST_F(WineProgramTest, WithoutAWindowItSaysWhyInABoxAndOnStderr) {
    ASSERT_NO_FATAL_FAILURE(startProgram({"SDL_VIDEODRIVER=offscreen,windows"}));
    EXPECT_NE(running->capturedStderr().find("talvero: needs a graphical display and found none ("),
              std::string::npos)
        << running->capturedStderr();
    EXPECT_FALSE(running->waitForExit(500ms)) << "ended before the box was dismissed";
    expectExitWithKeyHeld(XK_Return, 1);
}

// Started from Explorer there is no console to show the usage line: the mistake is in a box too,
// and the exit code stays that of a usage mistake.
TEST_F(WineProgramTest, AnUnknownArgumentIsNamedInABoxAndOnStderr) {
    ASSERT_NO_FATAL_FAILURE(startProgram({}, {"--bogus"}));
    EXPECT_NE(running->capturedStderr().find("talvero: unknown argument '--bogus'"),
              std::string::npos)
        << running->capturedStderr();
    EXPECT_FALSE(running->waitForExit(500ms)) << "ended before the box was dismissed";
    expectExitWithKeyHeld(XK_Return, 2);
}

}  // namespace
}  // namespace talvero::e2e
