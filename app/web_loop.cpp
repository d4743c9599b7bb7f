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
// frame.
EM_JS(double, stepsAskedAtOnce, (), { return Module['stepsAtOnce'] || 0; });
EM_JS(void, tellPage, (double steps, int stopped), { Module['onFrame'](steps, !!stopped); });

struct WebLoop {
    platform::Window* window;
    platform::Surface* surface;
    std::int64_t stepsAtOnce;  // 0: run until Escape
    std::int64_t steps;
};

void runOneFrame(void* state) {
    WebLoop& loop = *static_cast<WebLoop*>(state);
    // Steps asked for at once: all but the last without a picture, the last as a whole frame.
    for (; loop.steps + 1 < loop.stepsAtOnce; ++loop.steps)
        stepWorld();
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
