// The icon a window shows in its title bar, the task bar and the window switcher.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct SDL_Window;

namespace talvero::platform {

// Gives the window the picture of an RGBA PNG held in memory. Where the system takes a
// program's icon from the program file itself (Windows, from its icon resource, in every size
// it asks for), that one stays and the call does nothing; so too where there is no window
// system (a web page). false, with the reason in error, when the PNG cannot be decoded.
bool setWindowIcon(SDL_Window* window, std::span<const std::uint8_t> png, std::string& error);

}  // namespace talvero::platform
