// A look at the Wayland compositor before SDL is let near it. SDL 2.26's Wayland driver crashes
// while starting on a compositor that offers no seat (no keyboard or pointer at all, as on a
// headless compositor), so such a display must not be handed to it.
#pragma once

#include <SDL_config.h>

namespace talvero::platform {

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

// True when a Wayland compositor answers where SDL would look for one (WAYLAND_DISPLAY, or its
// default socket) and announces no wl_seat.
bool waylandWithoutSeat();

#else

inline bool waylandWithoutSeat() {
    return false;
}

#endif

}  // namespace talvero::platform
