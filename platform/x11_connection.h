// The X connection and window behind an SDL window, for the platform's own X11 requests.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <optional>

namespace talvero::platform {

struct X11Connection {
    Display* display;
    ::Window window;
};

// nullopt when the window is not on X11.
inline std::optional<X11Connection> x11ConnectionOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return X11Connection{info.info.x11.display, info.info.x11.window};
}

}  // namespace talvero::platform
