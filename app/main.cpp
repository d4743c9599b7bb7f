// The entry point: start-up, the frame loop and shutdown.
//
// One frame is one simulation step (app/frame_loop.h). The loop runs until Escape is seen held
// down at the end of a frame; closing the window is not a way out. In a web page the browser
// runs the loop instead, one frame at each of its animation frames (app/web_loop.h).

#include <cstdio>
#include <string>

#include "app/arguments.h"
#include "app/frame_loop.h"
#include "app/window_icon.h"
#include "common/scene.h"
#include "physics/arena.h"
#include "physics/body.h"
#include "platform/input.h"
#include "platform/message.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "render/frame.h"
#if defined(__EMSCRIPTEN__)
#include "app/web_loop.h"
#endif

namespace {

constexpr int clientWidth = 1000;
constexpr int clientHeight = 700;
constexpr char caption[] = "Talvero";

// Without a window there is nothing to watch and no key to quit with: say why and stop. The box
// says it to a person who started the program from a desktop and sees no stderr: what is wrong
// in their words first, what the system said below it. stderr gets both on one line.
int abandonStartUp(const char* problem, const std::string& detail) {
    std::fprintf(stderr, "talvero: %s (%s)\n", problem, detail.c_str());
    std::fflush(stderr);
    talvero::platform::showErrorMessage(caption,
                                        std::string(caption) + " " + problem + ".\n\n" + detail);
    return 1;
}

constexpr char noDisplay[] = "needs a graphical display and found none";
constexpr char noWindow[] = "could not open its window";
constexpr char noSurface[] = "could not start drawing in its window";

}  // namespace

int main(int argc, char** argv) {
    using namespace talvero;
    if (const auto exit = answerCommandLine(argc, argv)) return *exit;

    // The program heap, before anything else: the body lists and every body come from it and
    // are released with it as a whole, after the platform.
    Arena heap;

    std::string error;
    if (!platform::initialisePlatform(error)) return abandonStartUp(noDisplay, error);

    movingBodies = createBodyList(heap);
    fixedBodies = createBodyList(heap);

    platform::Window window;
    if (!platform::openWindow(window, caption, windowIcon, clientWidth, clientHeight, error)) {
        platform::shutDownPlatform();
        return abandonStartUp(noWindow, error);
    }
    platform::Surface* surface =
        platform::openWindowSurface(window.handle, clientWidth, clientHeight, error);
    if (!surface) {
        platform::closeWindow(window);
        platform::shutDownPlatform();
        return abandonStartUp(noSurface, error);
    }
    prepareGlowSprite(*surface);
    buildInitialScene();

#if defined(__EMSCRIPTEN__)
    runWebLoop(window, *surface);
#else
    while (!runFrame(window, *surface)) {
    }

    // The surface's renderer belongs to the window, so it goes first.
    platform::releaseInput(window);
    platform::closeSurface(surface);
    platform::closeWindow(window);
    platform::shutDownPlatform();

    movingBodies = {};
    fixedBodies = {};
    heap.release();
    return 0;
#endif
}
