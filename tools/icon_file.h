// A Windows icon file (.ico): one picture per size, for the system to pick the one it needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talvero::tools {

// A square picture, size × size pixels of straight red, green, blue, alpha bytes, rows top-down.
struct IconPicture {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

// The .ico bytes: a directory of the pictures in the order given, then each picture, those up
// to 128 pixels as 32-bit bitmaps with an AND mask (what every version of Windows reads), larger
// ones as PNG (Windows Vista on; a bitmap of 256 × 256 would take 256 KB). Sizes from 1 to 256.
// false, with the reason in error, when a picture cannot be encoded.
bool encodeIconFile(std::span<const IconPicture> pictures, std::vector<std::uint8_t>& file,
                    std::string& error);

}  // namespace talvero::tools
