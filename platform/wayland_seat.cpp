#include "platform/wayland_seat.h"

#if defined(SDL_VIDEO_DRIVER_WAYLAND)

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace talvero::platform {

namespace {

void noteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void forgetGlobal(void*, wl_registry*, std::uint32_t) {}

}  // namespace

bool waylandWithoutSeat() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    bool seat = false;
    static const wl_registry_listener listener = {noteGlobal, forgetGlobal};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seat);
    // Every global is announced by the time the compositor answers the round trip. A display
    // that fails here is SDL's to judge.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && !seat;
}

}  // namespace talvero::platform

#endif
