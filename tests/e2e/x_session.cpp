/*
 * Runs a virtual X server for a test and drives and observes it through an ordinary Xlib
 * connection. VirtualDisplay starts Xvfb, learns its display number through a pipe and connects;
 * the free functions then work on that connection. Some read windows, properties, focus, cursor
 * and pixels, others fake input or send the messages a window manager or a pager would. Functions
 * that send input or messages finish with XSync, so the server has handled the request on return,
 * though the program under test may not have reacted yet, which is why callers poll.
 */
#include "tests/e2e/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace talvero::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int openOrThrow(const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + path);
    return fd;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
    // Xvfb picks a free display number and writes it to the pipe once it accepts connections.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const int quiet = openOrThrow("/dev/null", O_WRONLY);
    // The 3 after -displayfd is the descriptor that the redirect below puts the pipe's write end
    // on. With -noreset the server keeps its state when its last client disconnects.
    const std::vector<std::string> argv = {
        "Xvfb",      "-displayfd", "3",
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    pid_t pid = -1;
    try {
        pid = spawn(argv, {}, {{3, fds[1]}, {1, quiet}, {2, quiet}});
    } catch (...) {
        close(quiet);
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    close(quiet);
    // With this copy closed only the server holds the write end, so if it dies early, read reports
    // end of file and the loop below stops instead of waiting out the 30 seconds.
    close(fds[1]);

    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + 30s;
    // The newline marks the number as complete: "12" could still be the start of "123". Once "12"
    // and the newline have arrived, the name becomes ":12".
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now());
        // The time left is worked out anew for each byte, so the 30 seconds bound the whole wait
        // and not each poll.
        if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    close(fds[0]);
    // Adopted only now, so that its destructor ends the server whatever happens next.
    server_.emplace(pid);
    if (number.empty() || number.back() != '\n') throw std::runtime_error("Xvfb did not start");
    number.pop_back();
    name_ = ":" + number;
    // Windows come and go while the tests look at them: a request about one that is gone fails
    // quietly instead of ending the test process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    x_ = XOpenDisplay(name_.c_str());
    if (!x_) throw std::runtime_error("cannot connect to " + name_);
    int event = 0, error = 0, major = 0, minor = 0;
    // XFIXES wants its version negotiated before other requests; pointerHidden depends on it, and
    // the faked motion and keys depend on XTEST.
    if (!XFixesQueryExtension(x_, &event, &error) || !XFixesQueryVersion(x_, &major, &minor) ||
        !XTestQueryExtension(x_, &event, &error, &major, &minor)) {
        throw std::runtime_error("the display lacks XFIXES or XTEST");
    }
}

VirtualDisplay::~VirtualDisplay() {
    // The connection closes here, before the members are destroyed and the server is killed with
    // them.
    if (x_) XCloseDisplay(x_);
}

::Window VirtualDisplay::root() const {
    return DefaultRootWindow(x_);
}

// Gives limits only when the window sets both a minimum and a maximum; a fixed-size window has the
// two equal, such as 1000 x 700 twice.
std::optional<SizeLimits> sizeLimits(Display* x, ::Window window) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(x, window, &hints, &supplied) || !(hints.flags & PMinSize) ||
        !(hints.flags & PMaxSize)) {
        return std::nullopt;
    }
    return SizeLimits{hints.min_width, hints.min_height, hints.max_width, hints.max_height};
}

// Turns a raw wait status into words for failure messages: 256 becomes "exit code 1", and 9
// becomes "signal 9".
std::string describeStatus(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string windowName(Display* x, ::Window window) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(x, window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

namespace {

// Searches depth first, down to depth levels below parent. A window manager puts a program's
// window inside frames of its own, so looking at the root's children alone would miss it.
std::optional<::Window> searchWindow(Display* x, ::Window parent, const std::string& title,
                                     int depth) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, parent, &root, &up, &children, &count)) return std::nullopt;
    std::optional<::Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window that vanished since the query fails here and is passed over. One that is not
        // viewable is skipped with its whole subtree, as nothing inside it can be viewable either.
        if (!XGetWindowAttributes(x, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        if (windowName(x, children[i]) == title) {
            found = children[i];
        } else if (depth > 1) {
            found = searchWindow(x, children[i], title, depth - 1);
        }
    }
    if (children) XFree(children);
    return found;
}

void fakeMotion(Display* x, int rootX, int rootY) {
    XTestFakeMotionEvent(x, DefaultScreen(x), rootX, rootY, CurrentTime);
    XSync(x, False);
}

}  // namespace

// Searches at least once, even with a timeout of 0, because waitUntil tests its predicate before
// it looks at the clock.
std::optional<::Window> findWindow(Display* x, const std::string& title, Milliseconds timeout) {
    std::optional<::Window> found;
    waitUntil(
        [&] {
            found = searchWindow(x, DefaultRootWindow(x), title, 3);
            return found.has_value();
        },
        timeout);
    return found;
}

Rect clientArea(Display* x, ::Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, window, &attributes);
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to root coordinates instead.
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &rootX, &rootY, &child);
    return {rootX, rootY, attributes.width, attributes.height};
}

// The four values are left, right, top and bottom, in that order. A missing property yields no
// data, and one of another shape is refused; both give nullopt.
std::optional<std::vector<long>> frameExtents(Display* x, ::Window window) {
    const Atom property = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<std::vector<long>> result;
    if (format == 32 && count == 4) {
        const long* values = reinterpret_cast<const long*>(data);
        result = std::vector<long>(values, values + 4);
    }
    XFree(data);
    return result;
}

std::optional<WindowIcon> windowIcon(Display* x, ::Window window) {
    const Atom property = XInternAtom(x, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 1,048,576 items are read, pixels and the two sizes
    // together.
    if (XGetWindowProperty(x, window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        !data) {
        return std::nullopt;
    }
    // Xlib hands 32-bit items as longs, sign-extended: width, height, then width × height
    // pixels.
    std::optional<WindowIcon> result;
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    // Testing count >= 2 first keeps the unsigned subtraction from wrapping. A 64 x 64 icon needs
    // 2 + 4096 = 4098 items; where the property holds several icons, only the first is returned.
    if (format == 32 && count >= 2 && count - 2 >= values[0] * values[1]) {
        result = WindowIcon{int(values[0]), int(values[1]), {}};
        // The mask drops the sign extension: where longs have 64 bits, 0xFFFFFFFFFF102030 becomes
        // 0xFF102030.
        for (unsigned long i = 0; i < values[0] * values[1]; ++i)
            result->argb.push_back(values[2 + i] & 0xFFFFFFFFul);
    }
    XFree(data);
    return result;
}

::Window focusedWindow(Display* x) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    return focus;
}

// Hidden means that each pixel of the current cursor image has zero alpha, its top 8 of 32 bits.
// If no image can be had, the pointer counts as visible.
bool pointerHidden(Display* x) {
    XFixesCursorImage* cursor = XFixesGetCursorImage(x);
    if (!cursor) return false;
    bool hidden = true;
    for (int i = 0; i < cursor->width * cursor->height; ++i) {
        if ((cursor->pixels[i] >> 24) != 0) hidden = false;
    }
    XFree(cursor);
    return hidden;
}

// Returns where the server says the pointer is afterwards, which can differ from the request,
// since the server keeps it on the screen.
std::pair<int, int> movePointer(Display* x, int rootX, int rootY) {
    fakeMotion(x, rootX, rootY);
    ::Window root = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(x, DefaultRootWindow(x), &root, &child, &px, &py, &wx, &wy, &mask);
    return {px, py};
}

// The key stays down until a second call with down false, so callers must pair the two.
void holdKey(Display* x, unsigned long keysym, bool down) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, keysym), down ? True : False, CurrentTime);
    XSync(x, False);
}

// Keys go down in the given order and up in reverse, so a modifier listed first covers the rest:
// for Alt and F4, Alt goes down first and comes up last.
void pressKeys(Display* x, const std::vector<unsigned long>& keysyms, Milliseconds hold) {
    for (unsigned long keysym : keysyms)
        holdKey(x, keysym, true);
    std::this_thread::sleep_for(hold);
    for (auto k = keysyms.rbegin(); k != keysyms.rend(); ++k)
        holdKey(x, *k, false);
}

bool hasWindowState(Display* x, ::Window window, const char* state) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) != Success ||
        !data) {
        return false;
    }
    const Atom wanted = XInternAtom(x, state, False);
    bool found = false;
    // Items of format 32 arrive as longs, the size of an Atom, so the data can be read as an array
    // of atoms.
    for (unsigned long i = 0; i < count; ++i)
        found = found || reinterpret_cast<const Atom*>(data)[i] == wanted;
    XFree(data);
    return found;
}

// Asks the window manager to change one state, or two in a single request, as maximising both ways
// needs. The action is 0 to remove, 1 to add and 2 to toggle.
void requestWindowState(Display* x, ::Window window, long action, const char* state,
                        const char* second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(x, state, False));
    event.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(x, second, False)) : 0;
    // Source indication 1 marks the request as coming from an ordinary application.
    event.xclient.data.l[3] = 1;
    // Sent to the root with these masks, the event reaches the window manager, which listens
    // there; on a bare screen nobody acts on it.
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(x, False);
}

// Asks the program to close its window, as a click on a close button does; the program decides
// what follows. With an empty event mask the event goes to the client that created the window.
void sendCloseRequest(Display* x, ::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XSync(x, False);
}

// Counts groups of damage reports on the window during duration. Reports of one group have more
// set on all but the last, so an update reported as three rectangles counts once.
int countFrames(Display* x, ::Window window, Milliseconds duration) {
    int event = 0, error = 0;
    if (!XDamageQueryExtension(x, &event, &error)) throw std::runtime_error("no XDAMAGE");
    const Damage damage = XDamageCreate(x, window, XDamageReportRawRectangles);
    XSync(x, False);
    int frames = 0;
    const auto deadline = Clock::now() + duration;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        XEvent e;
        // The queue is emptied before polling, because events Xlib has already read no longer show
        // on the socket. Other event types stay queued.
        while (XCheckTypedEvent(x, event + XDamageNotify, &e)) {
            if (!reinterpret_cast<const XDamageNotifyEvent&>(e).more) ++frames;
        }
        pollfd ready{ConnectionNumber(x), POLLIN, 0};
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - now);
        // Less than a millisecond left would round down to 0 and make the loop spin, so it waits
        // at least 1 ms.
        poll(&ready, 1, static_cast<int>(std::max<Milliseconds::rep>(left.count(), 1)));
    }
    XDamageDestroy(x, damage);
    XSync(x, False);
    // Reports that came in after the count, and any left behind by destroying it, go unread.
    XEvent e;
    while (XCheckTypedEvent(x, event + XDamageNotify, &e)) {
    }
    return frames;
}

// Packs a pixel as 0xRRGGBB, so bytes 0x12, 0x34 and 0x56 give 0x123456. The coordinates are not
// checked and must lie within the picture.
unsigned long Screenshot::pixel(int px, int py) const {
    const unsigned char* p = &rgb[(static_cast<std::size_t>(py) * width + px) * 3];
    return static_cast<unsigned long>(p[0]) << 16 | p[1] << 8 | p[2];
}

// Captures the whole screen as rows of three bytes per pixel without padding, or returns an empty
// Screenshot if the server gives no image.
Screenshot takeScreenshot(Display* x) {
    const int screen = DefaultScreen(x);
    Screenshot shot;
    shot.width = DisplayWidth(x, screen);
    shot.height = DisplayHeight(x, screen);
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), 0, 0, shot.width, shot.height, AllPlanes, ZPixmap);
    if (!image) return {};
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    for (int py = 0; py < shot.height; ++py) {
        for (int px = 0; px < shot.width; ++px) {
            const unsigned long value = XGetPixel(image, px, py);
            unsigned char* p = &shot.rgb[(static_cast<std::size_t>(py) * shot.width + px) * 3];
            // The mask's trailing zeros give the shift: with a red mask of 0xFF0000, 0x123456
            // becomes 0x120000 and then, shifted by 16, 0x12. This expects channels of 8 bits, as
            // on the 24-bit screen started above.
            p[0] = static_cast<unsigned char>((value & image->red_mask) >>
                                              __builtin_ctzl(image->red_mask));
            p[1] = static_cast<unsigned char>((value & image->green_mask) >>
                                              __builtin_ctzl(image->green_mask));
            p[2] = static_cast<unsigned char>((value & image->blue_mask) >>
                                              __builtin_ctzl(image->blue_mask));
        }
    }
    XDestroyImage(image);
    return shot;
}

bool savePng(const Screenshot& shot, const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(shot.width);
    image.height = static_cast<png_uint_32>(shot.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng derive it from width and format, which fits the unpadded rows
    // of takeScreenshot.
    return png_image_write_to_file(&image, path.c_str(), 0, shot.rgb.data(), 0, nullptr) != 0;
}

}  // namespace talvero::e2e
