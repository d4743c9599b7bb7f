/*
 * Wraps SDL's delay and its 64-bit tick count, keeping the low 32 bits.
 */
#include "platform/timing.h"

#include <SDL.h>

namespace talvero::platform {

void sleepMilliseconds(std::uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}

std::uint32_t tickCount() {
    return static_cast<std::uint32_t>(SDL_GetTicks64());
}

}  // namespace talvero::platform
