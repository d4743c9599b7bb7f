// Running the real program on a virtual X display: the display server, the program and a
// window manager as child processes, and the few X requests a person's actions come down to.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"

namespace talvero::e2e {

// An Xvfb server with one screen of the given size, on a display number it picks itself, and
// this test's own connection to it.
class VirtualDisplay {
  public:
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; }  // ":N"
    Display* x() const { return x_; }
    ::Window root() const;

  private:
    std::optional<ChildProcess> server_;
    std::string name_;
    Display* x_ = nullptr;
};

struct Rect {
    int x, y, width, height;
    bool operator==(const Rect&) const = default;
};

// The viewable window whose WM_NAME is title, searched three levels deep so that a window
// manager's frame is looked through; nullopt if none appears within the timeout.
std::optional<::Window> findWindow(Display* x, const std::string& title, Milliseconds timeout);

// The client area in root coordinates.
Rect clientArea(Display* x, ::Window window);
// The window manager's frame extents from _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<std::vector<long>> frameExtents(Display* x, ::Window window);
std::string windowName(Display* x, ::Window window);

// The first picture in the window's _NET_WM_ICON: its size and its pixels as 0xAARRGGBB, rows
// top-down; nullopt if it has none.
struct WindowIcon {
    int width = 0, height = 0;
    std::vector<unsigned long> argb;
};
std::optional<WindowIcon> windowIcon(Display* x, ::Window window);

// The smallest and largest client sizes a window asks the window manager for (WM_NORMAL_HINTS);
// nullopt unless it gives both.
struct SizeLimits {
    int minWidth, minHeight, maxWidth, maxHeight;
    bool operator==(const SizeLimits&) const = default;
};
std::optional<SizeLimits> sizeLimits(Display* x, ::Window window);

// A child's wait status in words: "exit code N", "signal N".
std::string describeStatus(int status);
::Window focusedWindow(Display* x);

// Whether the pointer shows no visible pixel where it is.
bool pointerHidden(Display* x);
// Moves the pointer as a mouse would and returns where it ended up.
std::pair<int, int> movePointer(Display* x, int rootX, int rootY);

// Key presses through the XTEST extension, as from a real keyboard. keysyms are held in order
// and let go in reverse.
void pressKeys(Display* x, const std::vector<unsigned long>& keysyms, Milliseconds hold);
void holdKey(Display* x, unsigned long keysym, bool down);

// Whether the window's _NET_WM_STATE holds the named state, and a client's request to the window
// manager to change it (0 remove, 1 add, 2 toggle), for one state or a pair, as wmctrl sends it.
bool hasWindowState(Display* x, ::Window window, const char* state);
void requestWindowState(Display* x, ::Window window, long action, const char* state,
                        const char* second = nullptr);

// A window manager's close request: WM_PROTOCOLS with WM_DELETE_WINDOW.
void sendCloseRequest(Display* x, ::Window window);

// How many frames the window showed during the given time: the updates of its contents that
// the XDAMAGE extension reports, each whole burst of rectangles counted once.
int countFrames(Display* x, ::Window window, Milliseconds duration);

// The root window's pixels as 8-bit RGB, rows top-down.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    unsigned long pixel(int px, int py) const;  // 0xRRGGBB
};
Screenshot takeScreenshot(Display* x);
// Writes a screenshot as PNG, for a person to look at.
bool savePng(const Screenshot& shot, const std::string& path);

}  // namespace talvero::e2e
