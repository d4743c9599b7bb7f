#include "app/web_loop.h"

#include <emscripten.h>

#include <cstdint>

#include "app/frame_loop.h"
#include "physics/step.h"
#include "platform/input.h"
#include "platform/window.h"

namespace talvero {

namespace {

// The page's side: the steps it asks for at once (0 for none), and what it hears after every
// animation frame.
EM_JS(double, stepsAskedAtOnce, (), { return Module['stepsAtOnce'] || 0; });
EM_JS(void, tellPage, (double steps, int stopped), { Module['onFrame'](steps, !!stopped); });

// How long the steps asked for at once may take of one animation frame. The browser draws,
// handles input and runs the page's scripts in the rest; a whole run at once would hold the
// page for as long as it takes, Escape and all.
constexpr double steppingMillisecondsPerFrame = 8.0;

struct WebLoop {
    platform::Window* window;
    platform::Surface* surface;
    std::int64_t stepsAtOnce;  // 0: run until Escape
    std::int64_t steps;
};

// Steps asked for at once, all but the last without a picture, for a few milliseconds. Returns
// true when Escape was down at the end: the run stops at the frame reached.
bool stepAWhile(WebLoop& loop) {
    const double start = emscripten_get_now();
    do {
        stepWorld();
        ++loop.steps;
    } while (loop.steps + 1 < loop.stepsAtOnce &&
             emscripten_get_now() - start < steppingMillisecondsPerFrame);
    platform::handleOneEvent(*loop.window);
    platform::examineMouse(*loop.window);
    platform::examineKeyboard(*loop.window);
    return platform::keyHeldDown(SDL_SCANCODE_ESCAPE);
}

void runOneFrame(void* state) {
    WebLoop& loop = *static_cast<WebLoop*>(state);
    if (loop.steps + 1 < loop.stepsAtOnce && !stepAWhile(loop) &&
        loop.steps + 1 < loop.stepsAtOnce) {
        tellPage(static_cast<double>(loop.steps), false);
        return;
    }
    // The last of the steps asked for, or the frame Escape stopped them at, or one of the live
    // run: a whole frame, drawn.
    const bool escape = runFrame(*loop.window, *loop.surface);
    ++loop.steps;
    const bool stopped = escape || loop.stepsAtOnce > 0;
    if (stopped) {
        emscripten_cancel_main_loop();
        platform::releaseInput(*loop.window);
    }
    tellPage(static_cast<double>(loop.steps), stopped);
}

}  // namespace

void runWebLoop(platform::Window& window, platform::Surface& surface) {
    static WebLoop loop{&window, &surface, static_cast<std::int64_t>(stepsAskedAtOnce()), 0};
    // 0 frames a second: one frame at each of the browser's animation frames. true: this call
    // leaves its caller for good, keeping the caller's stack as it is.
    emscripten_set_main_loop_arg(runOneFrame, &loop, 0, true);
    __builtin_unreachable();
}

}  // namespace talvero
