#include "app/frame_loop.h"

#include "physics/step.h"
#include "platform/input.h"
#include "platform/surface.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "render/frame.h"

namespace talvero {

bool runFrame(platform::Window& window, platform::Surface& surface) {
#if !defined(__EMSCRIPTEN__)
    // In a browser the page hands the thread back after every frame and the next one starts at
    // the display's next refresh, which already paces it; a sleep there could only spin, since
    // the page's thread has no way to block.
    platform::sleepMilliseconds(5);
#endif
    platform::handleOneEvent(window);
    platform::clearSurface(surface, 0);
    stepWorld();
    drawPrimitivePass(surface);
    drawGlowPass(surface);
    platform::presentSurface(surface);
    platform::examineMouse(window);
    platform::examineKeyboard(window);
    return platform::keyHeldDown(SDL_SCANCODE_ESCAPE);
}

}  // namespace talvero
