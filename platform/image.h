// 8-bit RGB images and their PNG form, through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace talvero::platform {

// width × height pixels of red, green, blue bytes, rows top-down, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Decodes a PNG held in memory into 8-bit RGB. The stored values are used as they stand: no
// gamma or colour correction, whatever gAMA, sRGB, cHRM or iCCP chunks say. Palette and grey
// images are expanded, 16-bit channels reduced to their high byte, alpha dropped.
// false with libpng's reason on failure; image is then left as it was.
bool decodePng(std::span<const std::uint8_t> png, Image& image, std::string& error);

// Writes image to path as an 8-bit RGB PNG (colour type 2, not interlaced) tagged as sRGB with
// the matching gAMA and cHRM chunks. false with the reason on failure.
bool writePng(const std::string& path, const Image& image, std::string& error);

// The same into a stream open for writing, from where it stands; name is what messages call it.
// The stream is flushed, not closed. A failed write says why: "cannot write NAME: No space left on
// device".
bool writePng(std::FILE* file, const std::string& name, const Image& image, std::string& error);

}  // namespace talvero::platform
