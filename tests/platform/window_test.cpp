// Every render driver that SDL offers for a real window draws exactly what the offscreen
// renderer draws: the glow mapping, its clipping and additive saturation, lines, discs, text.
// Where SDL draws through X11 the window lives on a virtual X display that the test starts for
// itself; elsewhere (Windows) on the desktop of the session the test runs in.
#include <gtest/gtest.h>

#include <SDL.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/surface.h"
#include "platform/timing.h"
#include "render/frame.h"
#include "render/frame_rate.h"
#include "testing/render_fixture.h"

#if defined(SDL_VIDEO_DRIVER_X11)
extern char** environ;
#endif

namespace talvero {
namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

// Xvfb on a display number of its own choosing, stopped when the test ends.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                         "0",    "1280x1024x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        while (got < sizeof number - 1) {
            const ssize_t n = ::read(fds[0], number + got, 1);
            if (n <= 0 || number[got] == '\n') break;
            ++got;
        }
        ::close(fds[0]);
        number[got] = 0;
        if (got > 0) name = ":" + std::string(number);
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::string name;

  private:
    pid_t pid = 0;
};

void useDisplay(const std::string& name) {
    ::setenv("DISPLAY", name.c_str(), 1);
}

#else

// The session's own desktop.
struct VirtualDisplay {
    std::string name = "desktop";
};

void useDisplay(const std::string&) {}

#endif

std::uint32_t frozenClock() {
    return 0;
}

// A frame that touches every drawing path: walls and a disc in white, the overlay's digits,
// glows alone, overlapping to saturation, over a wall, and clipped at every edge.
void drawTestFrame(platform::Surface& surface) {
    frameRateState = {0, 0, 1234567890};
    setTickSource(frozenClock);
    platform::clearSurface(surface, 0);
    drawPrimitivePass(surface);
    ASSERT_TRUE(platform::begin2D(surface));
    const CircleShape disc{{100, 100}, 7};
    drawCircleBody(surface, &disc, currentColour);
    platform::end2D(surface);
    drawGlowPass(surface);
}

class WindowRenderTest : public WorldTest {
  protected:
    static void SetUpTestSuite() {
        display = new VirtualDisplay;
        if (!display->name.empty()) useDisplay(display->name);
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }
    static VirtualDisplay* display;
};
VirtualDisplay* WindowRenderTest::display = nullptr;

TEST_F(WindowRenderTest, EveryDriverDrawsLikeTheOffscreenRenderer) {
    ASSERT_FALSE(display->name.empty()) << "Xvfb did not start";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

    createBody(Segment, 0, 980, 10, 1, 490);
    createBody(Segment, 0, 980, 500, -480, 190);
    createBody(Segment, 0, 500, 690, -490, 1);
    createBody(Segment, 0, 10, 570, 50, 80);
    const float balls[][2] = {{500, 300}, {500, 300},  {515, 307}, {27.5f, 14.5f},
                              {5, 350},   {990, 350},  {400, -12}, {400, 695},
                              {-15, -15}, {1010, 710}, {700, 630}, {960, 300}};
    for (const auto& [x, y] : balls) {
        Body& b = append(movingBodies);
        b.kind = Circle;
        b.x = x;
        b.y = y;
        b.radius = 7;
    }

    std::string error;
    platform::Surface* offscreen = platform::openOffscreenSurface(surfaceW, surfaceH, error);
    ASSERT_NE(offscreen, nullptr) << error;
    ASSERT_TRUE(prepareGlowSprite(*offscreen, error)) << error;
    drawTestFrame(*offscreen);
    platform::Image want;
    ASSERT_TRUE(platform::readSurfacePixels(*offscreen, want, error)) << error;
    platform::closeSurface(offscreen);

    int tried = 0;
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0) continue;
        SCOPED_TRACE(info.name);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, info.name);
        SDL_Window* window =
            SDL_CreateWindow("render test", 0, 0, surfaceW, surfaceH, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        platform::Surface* surface = platform::openWindowSurface(window, surfaceW, surfaceH, error);
        if (surface == nullptr) {  // a driver this display cannot run
            SDL_DestroyWindow(window);
            continue;
        }
        SDL_RendererInfo used;
        SDL_GetRendererInfo(SDL_GetRenderer(window), &used);
#if defined(SDL_VIDEO_DRIVER_X11)
        // The test's own display runs every driver SDL offers here.
        EXPECT_STREQ(used.name, info.name);
#else
        // Which drivers run depends on the machine's graphics; SDL falls back from one that
        // does not to one that does, which is tested in its own turn.
        if (std::strcmp(used.name, info.name) != 0) {
            std::printf("%s cannot run here (SDL took %s)\n", info.name, used.name);
            platform::closeSurface(surface);
            SDL_DestroyWindow(window);
            continue;
        }
#endif
        ++tried;
        ASSERT_TRUE(prepareGlowSprite(*surface, error)) << error;
        drawTestFrame(*surface);
        platform::Image got;
        ASSERT_TRUE(platform::readSurfacePixels(*surface, got, error)) << error;
        EXPECT_TRUE(sameFrame(got, want));
        platform::closeSurface(surface);
        SDL_DestroyWindow(window);
    }
    EXPECT_GT(tried, 0);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    setTickSource(platform::tickCount);
    SDL_Quit();
}

}  // namespace
}  // namespace talvero
