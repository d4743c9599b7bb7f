// The pointer on X11, kept out of the program's event stream. Nothing in the program reads the
// pointer, yet SDL asks the X server for every motion, and a burst of them (a million synthetic
// ones, say) is read and queued event by event inside the GL driver's and SDL's calls, for
// seconds, before the keyboard is looked at again. Where SDL has no X11 video driver, or the
// window is not on X11, these do nothing.
#pragma once

#include <SDL_config.h>

#include <optional>

struct SDL_Window;

namespace talvero::platform {

#if defined(SDL_VIDEO_DRIVER_X11)

// Stops the X server from sending pointer motion for the window: core motion on the window,
// XInput 2 motion on it and raw motion on the root window.
void stopPointerMotion(SDL_Window* window);

// Confines the pointer to the window's client area, through a grab that asks for no pointer
// events, or lets it go. nullopt when the window is not on X11; otherwise whether it took (the
// X server refuses a grab while another client holds one).
std::optional<bool> confinePointer(SDL_Window* window, bool confine);

#else

inline void stopPointerMotion(SDL_Window*) {}
inline std::optional<bool> confinePointer(SDL_Window*, bool) {
    return std::nullopt;
}

#endif

}  // namespace talvero::platform
