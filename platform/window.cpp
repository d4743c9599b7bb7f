#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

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
// they only stay out of the queue. The filter drops what remains.
void ignoreUnusedEvents() {
    for (Uint32 type = SDL_FIRSTEVENT + 1; type < SDL_USEREVENT; ++type) {
        if (type != SDL_WINDOWEVENT && type != SDL_POLLSENTINEL) SDL_EventState(type, SDL_IGNORE);
    }
    SDL_SetEventFilter(keepUsedEvents, nullptr);
}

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

ScreenPoint centredFramePosition(int screenWidth, int screenHeight, int outerWidth,
                                 int outerHeight) {
    outerWidth = std::min(outerWidth, screenWidth);
    outerHeight = std::min(outerHeight, screenHeight);
    return {(screenWidth - outerWidth) / 2, (screenHeight - outerHeight) / 2};
}

bool openWindow(Window& window, const char* caption, int clientWidth, int clientHeight,
                std::string& error) {
    SDL_Rect screen{0, 0, clientWidth, clientHeight};
    SDL_GetDisplayBounds(0, &screen);

    // The frame's size is known only once a window manager has framed the window, so the window
    // is first placed as if it had none and moved if the frame turns out to have borders.
    const ScreenPoint guess = centredFramePosition(screen.w, screen.h, clientWidth, clientHeight);
    // Made for OpenGL where the machine has it: SDL's accelerated renderer draws with it and
    // would otherwise destroy the window and make it anew, losing its place and its focus.
    SDL_Window* handle = nullptr;
    for (const Uint32 flags :
         {Uint32{SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL}, Uint32{SDL_WINDOW_HIDDEN}}) {
        handle = SDL_CreateWindow(caption, screen.x + guess.x, screen.y + guess.y, clientWidth,
                                  clientHeight, flags);
        if (handle) break;
    }
    if (!handle) {
        error = SDL_GetError();
        return false;
    }
    SDL_ShowWindow(handle);
    SDL_PumpEvents();

    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(handle, &top, &left, &bottom, &right);
    const ScreenPoint frame = centredFramePosition(screen.w, screen.h, clientWidth + left + right,
                                                   clientHeight + top + bottom);
    // SDL places windows by their client area.
    const int x = screen.x + frame.x + left;
    const int y = screen.y + frame.y + top;
    int currentX = 0, currentY = 0;
    SDL_GetWindowPosition(handle, &currentX, &currentY);
    if (x != currentX || y != currentY) SDL_SetWindowPosition(handle, x, y);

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
