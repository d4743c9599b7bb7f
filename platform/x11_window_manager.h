// What an X window manager does to the program's window that the window itself has to know:
// the frame it puts around it, and the states (maximised, fullscreen) that change its size.
// Where SDL has no X11 video driver, or the window is not on X11, nothing is known and nothing
// is done.
#pragma once

#include <SDL_config.h>

#include <optional>

struct SDL_Window;

namespace talvero::platform {

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const FrameExtents&) const = default;
};

#if defined(SDL_VIDEO_DRIVER_X11)

// Before the window is first shown: the frame that a running window manager says it will put
// around it, asked for and waited for a moment. nullopt when there is no window manager or it
// does not answer in time.
std::optional<FrameExtents> announcedFrame(SDL_Window* window);

// Once the window is shown: the frame around it, from the window manager's _NET_FRAME_EXTENTS
// or else from the frame window it was put in. nullopt when no window manager runs.
std::optional<FrameExtents> shownFrame(SDL_Window* window);

// Takes off every state that changes the window's size (maximised, fullscreen), then puts its
// client area at (x, y) of the screen with the given size. False when the window is not on X11
// and nothing was done.
bool putBack(SDL_Window* window, int x, int y, int width, int height);

#else

inline std::optional<FrameExtents> announcedFrame(SDL_Window*) {
    return std::nullopt;
}
inline std::optional<FrameExtents> shownFrame(SDL_Window*) {
    return std::nullopt;
}
inline bool putBack(SDL_Window*, int, int, int, int) {
    return false;
}

#endif

}  // namespace talvero::platform
