// The drawing surface: an SDL renderer on a window or, for tests and tools, on memory.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace talvero::platform {

struct Surface;

// A surface covering the window's client area: hardware-accelerated with vsync where the
// machine has it, software otherwise. nullptr on failure, with SDL's reason in error.
Surface* openWindowSurface(SDL_Window* window, int width, int height, std::string& error);

// A software surface in memory; needs no display.
Surface* openOffscreenSurface(int width, int height, std::string& error);

void closeSurface(Surface* surface);

// colour is 0x00BBGGRR.
void clearSurface(Surface& surface, std::uint32_t colour);
void presentSurface(Surface& surface);

}  // namespace talvero::platform
