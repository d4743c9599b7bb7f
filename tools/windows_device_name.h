// The names Windows takes for devices in every folder: NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to
// LPT9 (and CONIN$, CONOUT$), in any case, with or without an extension ("con.png" is CON) and
// with trailing spaces or dots.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvero::tools {

// The device the path's last component names, in capitals ("NUL", "COM3"); nullopt for a
// file name.
std::optional<std::string> windowsDeviceName(std::string_view path);

}  // namespace talvero::tools
