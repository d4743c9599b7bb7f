#include "platform/wayland_seat.h"

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace talvero::platform {

namespace {

void noteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void forgetGlobal(void*, wl_registry*, std::uint32_t) {}

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Where wl_display_connect looks: an inherited socket, an absolute socket path, or a socket
// name under the runtime directory.
bool somewhereToLook() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return set("WAYLAND_SOCKET") || (name && name[0] == '/') || set("XDG_RUNTIME_DIR");
}

}  // namespace

WaylandDisplay lookAtWayland() {
    if (!somewhereToLook()) return WaylandDisplay::Nowhere;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return WaylandDisplay::SDLsCall;
    bool seat = false;
    static const wl_registry_listener listener = {noteGlobal, forgetGlobal};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seat);
    // Every global is announced by the time the compositor answers the round trip. A display
    // that fails here is SDL's to judge.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && !seat ? WaylandDisplay::Seatless : WaylandDisplay::SDLsCall;
}

}  // namespace talvero::platform

#endif
