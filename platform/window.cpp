#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/wayland_seat.h"
#include "platform/window_icon.h"
#include "platform/x11_pointer.h"
#include "platform/x11_window_manager.h"

namespace talvero::platform {

namespace {

// SDL's video drivers that show nothing to anyone. SDL falls back to "offscreen" by itself when
// there is no display; a demo running there would run unseen and could never be quit.
constexpr const char* headlessVideoDrivers[] = {"offscreen", "dummy", "evdev"};

bool isHeadless(const char* driver) {
    return std::any_of(std::begin(headlessVideoDrivers), std::end(headlessVideoDrivers),
                       [driver](const char* name) { return std::strcmp(driver, name) == 0; });
}

// The window events worth queueing: a size change or maximising, which the window undoes, and the
// visibility changes from which SDL's renderer learns whether to draw. Everything else is dropped
// before it reaches the queue. The poll sentinel is SDL's own marker for the end of a poll cycle.
int SDLCALL keepUsedEvents(void*, SDL_Event* event) {
    if (event->type == SDL_POLLSENTINEL) return 1;
    if (event->type != SDL_WINDOWEVENT) return 0;
    switch (event->window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return 1;
        default:
            return 0;
    }
}

// One event is taken per frame, so anything that can arrive faster (pointer motion, key repeat,
// text input) must never be queued. Ignored types still update SDL's keyboard and mouse state;
// they only stay out of the queue. SDL's types run up to its render events; the filter drops
// whatever else comes.
void ignoreUnusedEvents() {
    for (Uint32 type = SDL_FIRSTEVENT + 1; type <= SDL_RENDER_DEVICE_RESET; ++type) {
        if (type != SDL_WINDOWEVENT && type != SDL_POLLSENTINEL) SDL_EventState(type, SDL_IGNORE);
    }
    SDL_SetEventFilter(keepUsedEvents, nullptr);
}

struct ScreenPoint {
    int x;
    int y;
};

// Where the client area goes when its outer frame is centred on the screen: the frame is first
// clamped to the screen's size, and odd remainders are truncated.
ScreenPoint centredClientPosition(const SDL_Rect& screen, int clientWidth, int clientHeight,
                                  const FrameExtents& frame) {
    const int outerWidth = std::min(clientWidth + frame.left + frame.right, screen.w);
    const int outerHeight = std::min(clientHeight + frame.top + frame.bottom, screen.h);
    return {screen.x + (screen.w - outerWidth) / 2 + frame.left,
            screen.y + (screen.h - outerHeight) / 2 + frame.top};
}

// SDL's video drivers less its Wayland driver, as a list for SDL_VIDEODRIVER: those asked for
// through it, or else all that SDL would try, in SDL's order.
std::string driversOtherThanWayland() {
    std::vector<std::string> drivers;
    if (const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER); asked && *asked) {
        std::string_view rest = asked;
        while (!rest.empty()) {
            const std::size_t comma = std::min(rest.find(','), rest.size());
            drivers.emplace_back(rest.substr(0, comma));
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
    } else {
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
            drivers.emplace_back(SDL_GetVideoDriver(i));
    }
    std::string list;
    for (const std::string& driver : drivers) {
        if (driver.empty() || SDL_strcasecmp(driver.c_str(), "wayland") == 0) continue;
        list += (list.empty() ? "" : ",") + driver;
    }
    return list;
}

constexpr char seatlessWayland[] = "the Wayland compositor offers no seat: no keyboard or pointer";
constexpr char noWaylandRuntime[] = "no Wayland display: XDG_RUNTIME_DIR is not set";

// The frame the window will be shown in, where it can be known before it is shown: what an X
// window manager announces, or on Windows the frame the system puts around a window of its style.
std::optional<FrameExtents> frameBeforeShowing(SDL_Window* handle) {
#if defined(_WIN32)
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(handle, &top, &left, &bottom, &right) == 0) {
        return FrameExtents{left, right, top, bottom};
    }
#endif
    return announcedFrame(handle);
}

}  // namespace

bool initialisePlatform(std::string& error) {
    // Overrides, so that no environment variable can bring the handlers back: SDL would turn
    // SIGINT and SIGTERM into a quit event, which this program ignores like every close request.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_OVERRIDE);
#if defined(__EMSCRIPTEN__)
    // In a web page the keys count only while the canvas has the keyboard focus, as a desktop
    // window's count only while it is in the foreground.
    SDL_SetHintWithPriority(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas", SDL_HINT_OVERRIDE);
#endif
    // A Wayland display without a seat is kept from SDL, which would crash on it, and so is
    // Wayland where there is nowhere to look for it, which libwayland would complain of on
    // stderr at every try; the other drivers are tried as before.
    const WaylandDisplay wayland = lookAtWayland();
    const char* whyNotWayland = wayland == WaylandDisplay::Seatless  ? seatlessWayland
                                : wayland == WaylandDisplay::Nowhere ? noWaylandRuntime
                                                                     : nullptr;
    if (whyNotWayland) {
        const std::string others = driversOtherThanWayland();
        if (others.empty()) {
            error = whyNotWayland;
            return false;
        }
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, others.c_str(), SDL_HINT_OVERRIDE);
    }
    const bool seatless = wayland == WaylandDisplay::Seatless;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = seatless ? seatlessWayland : SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || isHeadless(driver)) {
        error = seatless ? std::string(seatlessWayland)
                         : std::string("SDL has only its \"") + (driver ? driver : "") +
                               "\" video driver";
        SDL_Quit();
        return false;
    }
    SDL_StopTextInput();
    ignoreUnusedEvents();
    return true;
}

void shutDownPlatform() {
    SDL_Quit();
}

bool openWindow(Window& window, const char* caption, std::span<const std::uint8_t> icon,
                int clientWidth, int clientHeight, std::string& error) {
    SDL_Rect screen{0, 0, clientWidth, clientHeight};
    SDL_GetDisplayBounds(0, &screen);

    // Made for OpenGL where the machine has it: SDL's accelerated renderer draws with it and
    // would otherwise destroy the window and make it anew, losing its place and its focus.
    SDL_Window* handle = nullptr;
    for (const Uint32 flags :
         {Uint32{SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL}, Uint32{SDL_WINDOW_HIDDEN}}) {
        handle = SDL_CreateWindow(caption, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  clientWidth, clientHeight, flags);
        if (handle) break;
    }
    if (!handle) {
        error = SDL_GetError();
        return false;
    }
    stopPointerMotion(handle);
    // Before it is shown, so that the window manager has it when it first frames the window. A
    // window without its icon is the program all the same.
    std::string iconError;
    setWindowIcon(handle, icon, iconError);

    // Placed before it is shown, so that it never jumps, when its frame is known in time (SDL
    // learns an X window manager's frame from the same answer). SDL positions windows by their
    // client area.
    const std::optional<FrameExtents> announced = frameBeforeShowing(handle);
    SDL_PumpEvents();
    const ScreenPoint place = centredClientPosition(screen, clientWidth, clientHeight,
                                                    announced.value_or(FrameExtents{}));
    window = {handle, clientWidth, clientHeight, place.x, place.y};
    SDL_SetWindowPosition(handle, window.clientX, window.clientY);
    SDL_ShowWindow(handle);
    // Otherwise centred again, before anything is drawn, as soon as the frame can be seen.
    if (!announced) {
        if (const std::optional<FrameExtents> frame = shownFrame(handle)) {
            const ScreenPoint centred =
                centredClientPosition(screen, clientWidth, clientHeight, *frame);
            window.clientX = centred.x;
            window.clientY = centred.y;
            putBack(handle, window.clientX, window.clientY, clientWidth, clientHeight);
        }
    }
    SDL_RaiseWindow(handle);
    return true;
}

void closeWindow(Window& window) {
    if (window.handle) SDL_DestroyWindow(window.handle);
    window = {};
}

void handleOneEvent(Window& window) {
    SDL_PumpEvents();
    SDL_Event event;
    if (!SDL_PollEvent(&event) || event.type != SDL_WINDOWEVENT) return;
    // The size is fixed and the place is the window's own; whoever changed them, by a plain
    // resize or by maximising or making it fullscreen, they go back.
    const bool maximised = event.window.event == SDL_WINDOWEVENT_MAXIMIZED;
    if (!maximised && event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return;
    // By the time the event is taken the size may be back already, with the window left
    // elsewhere: a window manager that toggled fullscreen off again restores a place of its own.
    int width = 0, height = 0, x = 0, y = 0;
    SDL_GetWindowSize(window.handle, &width, &height);
    SDL_GetWindowPosition(window.handle, &x, &y);
    const bool asItWas = width == window.clientWidth && height == window.clientHeight &&
                         x == window.clientX && y == window.clientY;
    if (!maximised && asItWas) return;
    if (!putBack(window.handle, window.clientX, window.clientY, window.clientWidth,
                 window.clientHeight)) {
        SDL_SetWindowSize(window.handle, window.clientWidth, window.clientHeight);
        SDL_SetWindowPosition(window.handle, window.clientX, window.clientY);
    }
}

}  // namespace talvero::platform
