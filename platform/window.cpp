#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace talvero::platform {

namespace {

// SDL's video drivers that show nothing to anyone. SDL falls back to "offscreen" by itself when
// there is no display; a demo running there would run unseen and could never be quit.
constexpr const char* headlessVideoDrivers[] = {"offscreen", "dummy", "evdev"};

bool isHeadless(const char* driver) {
    return std::any_of(std::begin(headlessVideoDrivers), std::end(headlessVideoDrivers),
                       [driver](const char* name) { return std::strcmp(driver, name) == 0; });
}

// The window events worth queueing: a size change, which the window undoes, and the visibility
// changes from which SDL's renderer learns whether to draw. Everything else is dropped before it
// reaches the queue. The poll sentinel is SDL's own marker for the end of a poll cycle.
int SDLCALL keepUsedEvents(void*, SDL_Event* event) {
    if (event->type == SDL_POLLSENTINEL) return 1;
    if (event->type != SDL_WINDOWEVENT) return 0;
    switch (event->window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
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

// Top-left corner, relative to the screen's, of an outer frame centred on a screen: the frame is
// first clamped to the screen's size, and odd remainders are truncated.
ScreenPoint centredFramePosition(int screenWidth, int screenHeight, int outerWidth,
                                 int outerHeight) {
    outerWidth = std::min(outerWidth, screenWidth);
    outerHeight = std::min(outerHeight, screenHeight);
    return {(screenWidth - outerWidth) / 2, (screenHeight - outerHeight) / 2};
}

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

#if defined(SDL_VIDEO_DRIVER_X11)

template <std::size_t n>
std::optional<std::array<long, n>> readProperty(Display* display, ::Window window, const char* name,
                                                Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, name, False);
    if (XGetWindowProperty(display, window, property, 0, n, False, type, &actualType, &format,
                           &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::array<long, n>> result;
    if (data && format == 32 && count == n) {
        result.emplace();
        std::copy_n(reinterpret_cast<const long*>(data), n, result->begin());
    }
    if (data) XFree(data);
    return result;
}

// Asks the window manager, if one runs, which frame it will put around the still unmapped window
// and waits a little for the answer: the frame is part of the size that is centred.
FrameExtents expectedFrame(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    const ::Window root = DefaultRootWindow(display);
    if (!readProperty<1>(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)) return {};

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xwindow;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    const Uint64 deadline = SDL_GetTicks64() + 250;
    do {
        XSync(display, False);
        if (const auto extents =
                readProperty<4>(display, xwindow, "_NET_FRAME_EXTENTS", XA_CARDINAL)) {
            const auto [left, right, top, bottom] = *extents;
            return {static_cast<int>(left), static_cast<int>(right), static_cast<int>(top),
                    static_cast<int>(bottom)};
        }
        SDL_Delay(5);
    } while (SDL_GetTicks64() < deadline);
    return {};
}

#else

FrameExtents expectedFrame(SDL_Window*) {
    return {};
}

#endif

}  // namespace

bool initialisePlatform(std::string& error) {
    // Overrides, so that no environment variable can bring the handlers back: SDL would turn
    // SIGINT and SIGTERM into a quit event, which this program ignores like every close request.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || isHeadless(driver)) {
        error = std::string("no display (SDL has only its \"") + (driver ? driver : "") +
                "\" video driver)";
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

bool openWindow(Window& window, const char* caption, int clientWidth, int clientHeight,
                std::string& error) {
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

    // Placed before it is shown, so that it never jumps. SDL learns the frame from the same
    // answer and positions windows by their client area.
    const FrameExtents frame = expectedFrame(handle);
    SDL_PumpEvents();
    const ScreenPoint corner =
        centredFramePosition(screen.w, screen.h, clientWidth + frame.left + frame.right,
                             clientHeight + frame.top + frame.bottom);
    SDL_SetWindowPosition(handle, screen.x + corner.x + frame.left,
                          screen.y + corner.y + frame.top);
    SDL_ShowWindow(handle);
    SDL_RaiseWindow(handle);
    window = {handle, clientWidth, clientHeight};
    return true;
}

void closeWindow(Window& window) {
    if (window.handle) SDL_DestroyWindow(window.handle);
    window = {};
}

void handleOneEvent(Window& window) {
    SDL_PumpEvents();
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The size is fixed; whoever changed it, it goes back.
        int width = 0, height = 0;
        SDL_GetWindowSize(window.handle, &width, &height);
        if (width != window.clientWidth || height != window.clientHeight) {
            SDL_SetWindowSize(window.handle, window.clientWidth, window.clientHeight);
        }
    }
}

}  // namespace talvero::platform
