// A look at the Wayland compositor before SDL is let near it. SDL 2.26's Wayland driver crashes
// while starting on a compositor that offers no seat (no keyboard or pointer at all, as on a
// headless compositor), so such a display must not be handed to it. Where libwayland has nowhere
// to look (no XDG_RUNTIME_DIR), it says so on stderr at each try, and SDL would try too: there
// Wayland is not tried at all.
#pragma once

#include <SDL_config.h>

namespace talvero::platform {

enum class WaylandDisplay {
    Nowhere,   // no WAYLAND_SOCKET, no absolute WAYLAND_DISPLAY and no XDG_RUNTIME_DIR
    Seatless,  // a compositor answers where SDL would look, and announces no wl_seat
    SDLsCall,  // none answers, or one with a seat: SDL's to judge
};

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

WaylandDisplay lookAtWayland();

#else

inline WaylandDisplay lookAtWayland() {
    return WaylandDisplay::SDLsCall;
}

#endif

}  // namespace talvero::platform
