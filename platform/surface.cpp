#include "platform/surface.h"

// Placeholder until the drawing surface exists.
namespace talvero::platform {

Surface* openWindowSurface(SDL_Window*, int, int, std::string& error) {
    error = "no drawing surface yet";
    return nullptr;
}
Surface* openOffscreenSurface(int, int, std::string& error) {
    error = "no drawing surface yet";
    return nullptr;
}
void closeSurface(Surface*) {}
void clearSurface(Surface&, std::uint32_t) {}
void presentSurface(Surface&) {}

}  // namespace talvero::platform
