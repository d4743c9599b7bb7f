// The drawing surface: an SDL renderer on a window or, for tests and tools, on memory.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace talvero::platform {

struct Image;
struct Surface;

// A surface covering the window's client area: hardware-accelerated with vsync where the
// machine has it, software otherwise. Cleared to black once. nullptr on failure, with SDL's
// reason in error.
Surface* openWindowSurface(SDL_Window* window, int width, int height, std::string& error);

// A software surface in memory; needs no display.
Surface* openOffscreenSurface(int width, int height, std::string& error);

// Accepts nullptr.
void closeSurface(Surface* surface);

int surfaceWidth(const Surface& surface);
int surfaceHeight(const Surface& surface);

// colour is 0x00BBGGRR.
void clearSurface(Surface& surface, std::uint32_t colour);
// Shows the back buffer; on a window surface with vsync this waits for the vertical refresh.
void presentSurface(Surface& surface);

// The back buffer as 8-bit RGB, rows top-down. false with the reason on failure.
bool readSurfacePixels(Surface& surface, Image& image, std::string& error);

}  // namespace talvero::platform
