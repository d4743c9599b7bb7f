#include "platform/x11_window_manager.h"

#if defined(SDL_VIDEO_DRIVER_X11)

#include <algorithm>
#include <array>
#include <vector>

#include "platform/x11_connection.h"

namespace talvero::platform {

namespace {

using Connection = X11Connection;

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// A 32-bit property's values, at most `limit` of them; empty when it is missing or of another
// type.
std::vector<long> readProperty(Display* display, ::Window window, const char* name, Atom type,
                               long limit) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> result;
    if (XGetWindowProperty(display, window, atom(display, name), 0, limit, False, type, &actualType,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        result.assign(values, values + count);
    }
    if (data) XFree(data);
    return result;
}

bool windowManagerRuns(Display* display) {
    return readProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW,
                        1)
               .size() == 1;
}

std::optional<FrameExtents> frameExtentsProperty(const Connection& c) {
    const std::vector<long> e =
        readProperty(c.display, c.window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (e.size() != 4) return std::nullopt;
    return FrameExtents{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                        static_cast<int>(e[3])};
}

// The frame from the geometry of the window's ancestor just below the root, for a window
// manager that puts the window in a frame window but does not say how wide the frame is.
// nullopt while the window has not been put in one.
std::optional<FrameExtents> frameWindowExtents(const Connection& c) {
    const ::Window root = DefaultRootWindow(c.display);
    ::Window top = c.window;
    for (;;) {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(c.display, top, &rootReturn, &parent, &children, &count)) {
            return std::nullopt;
        }
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    if (top == c.window) return std::nullopt;
    ::Window rootReturn = 0, child = 0;
    int frameX = 0, frameY = 0, clientX = 0, clientY = 0;
    unsigned frameWidth = 0, frameHeight = 0, border = 0, depth = 0;
    XWindowAttributes client{};
    if (!XGetGeometry(c.display, top, &rootReturn, &frameX, &frameY, &frameWidth, &frameHeight,
                      &border, &depth) ||
        !XGetWindowAttributes(c.display, c.window, &client) ||
        !XTranslateCoordinates(c.display, c.window, root, 0, 0, &clientX, &clientY, &child)) {
        return std::nullopt;
    }
    const int outerWidth = static_cast<int>(frameWidth + 2 * border);
    const int outerHeight = static_cast<int>(frameHeight + 2 * border);
    return FrameExtents{clientX - frameX, frameX + outerWidth - clientX - client.width,
                        clientY - frameY, frameY + outerHeight - clientY - client.height};
}

// Polls `probe` every 5 ms, after flushing the requests before it, until it has an answer or
// `milliseconds` have passed.
template <class Probe>
auto waitFor(Display* display, Uint64 milliseconds, Probe probe) -> decltype(probe()) {
    const Uint64 deadline = SDL_GetTicks64() + milliseconds;
    for (;;) {
        XSync(display, False);
        if (auto answer = probe()) return answer;
        if (SDL_GetTicks64() >= deadline) return std::nullopt;
        SDL_Delay(5);
    }
}

// The states that change a window's size, as _NET_WM_STATE change requests: fullscreen alone,
// and both directions of maximised together.
constexpr std::array<std::array<const char*, 2>, 2> sizeStates = {{
    {"_NET_WM_STATE_FULLSCREEN", nullptr},
    {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
}};

bool hasState(const std::vector<long>& states, Atom state) {
    return std::find(states.begin(), states.end(), static_cast<long>(state)) != states.end();
}

std::vector<long> windowStates(const Connection& c) {
    return readProperty(c.display, c.window, "_NET_WM_STATE", XA_ATOM, 64);
}

// Asks the window manager to take off the size-changing states the window has; true when it had
// any.
bool requestSizeStatesOff(const Connection& c) {
    const std::vector<long> states = windowStates(c);
    bool any = false;
    for (const auto& names : sizeStates) {
        const Atom first = atom(c.display, names[0]);
        const Atom second = names[1] ? atom(c.display, names[1]) : 0;
        if (!hasState(states, first) && !(second && hasState(states, second))) continue;
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = c.window;
        request.xclient.message_type = atom(c.display, "_NET_WM_STATE");
        request.xclient.format = 32;
        request.xclient.data.l[0] = 0;  // remove
        request.xclient.data.l[1] = static_cast<long>(first);
        request.xclient.data.l[2] = static_cast<long>(second);
        request.xclient.data.l[3] = 1;  // from an application
        XSendEvent(c.display, DefaultRootWindow(c.display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        any = true;
    }
    return any;
}

bool hasSizeState(const Connection& c) {
    const std::vector<long> states = windowStates(c);
    return std::any_of(sizeStates.begin(), sizeStates.end(), [&](const auto& names) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) {
            return name && hasState(states, atom(c.display, name));
        });
    });
}

}  // namespace

std::optional<FrameExtents> announcedFrame(SDL_Window* window) {
    const std::optional<Connection> c = x11ConnectionOf(window);
    if (!c || !windowManagerRuns(c->display)) return std::nullopt;
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = c->window;
    request.xclient.message_type = atom(c->display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(c->display, DefaultRootWindow(c->display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    // A window manager that answers does so within a round trip or two; one that does not is
    // covered by looking again once the window is shown.
    return waitFor(c->display, 100, [&] { return frameExtentsProperty(*c); });
}

std::optional<FrameExtents> shownFrame(SDL_Window* window) {
    const std::optional<Connection> c = x11ConnectionOf(window);
    if (!c || !windowManagerRuns(c->display)) return std::nullopt;
    // The frame window's geometry is a last resort: it is seen in passing while the window
    // manager still builds the frame.
    if (auto extents = waitFor(c->display, 200, [&] { return frameExtentsProperty(*c); })) {
        return extents;
    }
    return frameWindowExtents(*c);
}

bool putBack(SDL_Window* window, int x, int y, int width, int height) {
    const std::optional<Connection> c = x11ConnectionOf(window);
    if (!c) return false;
    // The window manager ignores the window's own geometry while such a state holds.
    if (requestSizeStatesOff(*c)) {
        waitFor(c->display, 200,
                [&] { return hasSizeState(*c) ? std::nullopt : std::optional(true); });
    }
    FrameExtents frame;
    if (windowManagerRuns(c->display)) {
        if (auto extents = frameExtentsProperty(*c)) {
            frame = *extents;
        } else if (auto extents = frameWindowExtents(*c)) {
            frame = *extents;
        }
    }
    // The window manager places the frame's outer corner where the window asks to be.
    XMoveResizeWindow(c->display, c->window, x - frame.left, y - frame.top,
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(c->display);
    return true;
}

}  // namespace talvero::platform

#endif
