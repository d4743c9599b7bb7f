// The platform's video and event facilities on SDL2, and the program's one window.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct SDL_Window;

namespace talvero::platform {

// Brings up SDL's video and event facilities. SDL's own signal handlers stay off, so SIGINT and
// SIGTERM keep their default action. Fails, with the reason in error, when SDL cannot start or
// has no real display, only its offscreen or dummy video driver.
bool initialisePlatform(std::string& error);

// Releases everything SDL holds. Every window and surface must be closed before.
void shutDownPlatform();

struct Window {
    SDL_Window* handle = nullptr;  // what a drawing surface is opened on
    int clientWidth = 0;
    int clientHeight = 0;
    // The client area's place on the screen, where it goes back to when moved by a change of
    // size.
    int clientX = 0;
    int clientY = 0;
};

// Opens a window with a caption bar and close box and a fixed client area of the given size,
// centred on the primary display by its outer frame, shown and activated, with the icon of an
// RGBA PNG (platform/window_icon.h). Returns false, with SDL's reason in error, when it cannot
// be opened.
bool openWindow(Window& window, const char* caption, std::span<const std::uint8_t> icon,
                int clientWidth, int clientHeight, std::string& error);

void closeWindow(Window& window);

// Takes at most one pending event, without waiting, acts on it and discards it. Before that it
// brings SDL's input state up to date, so the keyboard snapshot and the focus are current even
// while events are queued. A close request does nothing: the window stays open. A change of size,
// also by maximising or going fullscreen, is undone: the window gets its size and place back.
void handleOneEvent(Window& window);

}  // namespace talvero::platform
