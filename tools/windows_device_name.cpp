/*
 * Cuts a path down to the stem of its last component, capitalises it and matches it against fixed
 * and numbered names, looking only at the string.
 */
#include "tools/windows_device_name.h"

#include <algorithm>
#include <array>

namespace talvero::tools {

std::optional<std::string> windowsDeviceName(std::string_view path) {
    // The colon separates too, so "C:nul" gives "nul".
    const std::size_t slash = path.find_last_of("/\\:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The device is the part before the first dot, less trailing spaces.
    name = name.substr(0, name.find('.'));
    // Must follow the cut at the dot: "con .png" leaves "con " first, then "con".
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    static constexpr std::array<std::string_view, 6> plain = {"NUL", "CON",    "PRN",
                                                              "AUX", "CONIN$", "CONOUT$"};
    if (std::find(plain.begin(), plain.end(), upper) != plain.end()) return upper;
    // The exact length makes upper[3] valid below and rules out "COM10"; "COM0" fails the digit
    // range.
    const bool numbered =
        upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"));
    if (numbered && upper[3] >= '1' && upper[3] <= '9') return upper;
    return std::nullopt;
}

}  // namespace talvero::tools
