/*
 * Edits the event selections this client already holds on the X server, taking out pointer motion
 * and leaving the rest, and grabs or releases the pointer. Both entry points first look up the X
 * connection and give up without one.
 */
#include "platform/x11_pointer.h"

#if defined(SDL_VIDEO_DRIVER_X11)

#include <X11/extensions/XInput2.h>

#include "platform/x11_connection.h"

namespace talvero::platform {

namespace {

// Takes one XInput 2 event type out of every mask this client has selected on the window.
void deselect(Display* display, ::Window window, int type) {
    int count = 0;
    XIEventMask* masks = XIGetSelectedEvents(display, window, &count);
    if (!masks) return;
    for (int i = 0; i < count; ++i) {
        // mask_len counts bytes, and a mask may be too short to hold the type's bit: 2 bytes cover
        // types 0 to 15, so type 17 is not looked up in them.
        if (type < masks[i].mask_len * 8 && XIMaskIsSet(masks[i].mask, type)) {
            XIClearMask(masks[i].mask, type);
            // Replaces the selection of this mask's device only, with its other event types kept.
            XISelectEvents(display, window, &masks[i], 1);
        }
    }
    XFree(masks);
}

}  // namespace

void stopPointerMotion(SDL_Window* window) {
    const std::optional<X11Connection> c = x11ConnectionOf(window);
    if (!c) return;
    constexpr long motion = PointerMotionMask | PointerMotionHintMask | ButtonMotionMask |
                            Button1MotionMask | Button2MotionMask | Button3MotionMask |
                            Button4MotionMask | Button5MotionMask;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(c->display, c->window, &attributes) &&
        (attributes.your_event_mask & motion) != 0) {
        // XSelectInput replaces the whole mask, so the other events must be passed again.
        XSelectInput(c->display, c->window, attributes.your_event_mask & ~motion);
    }
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(c->display, "XInputExtension", &opcode, &event, &error)) {
        deselect(c->display, c->window, XI_Motion);
        deselect(c->display, DefaultRootWindow(c->display), XI_RawMotion);
    }
    XFlush(c->display);
}

std::optional<bool> confinePointer(SDL_Window* window, bool confine) {
    const std::optional<X11Connection> c = x11ConnectionOf(window);
    if (!c) return std::nullopt;
    if (!confine) {
        XUngrabPointer(c->display, CurrentTime);
        XFlush(c->display);
        return true;
    }
    // XGrabPointer waits for the server's reply, so no flush is needed here.
    return XGrabPointer(c->display, c->window, False, 0, GrabModeAsync, GrabModeAsync, c->window,
                        None, CurrentTime) == GrabSuccess;
}

}  // namespace talvero::platform

#endif
