// The exact pixels of the 2D primitives, in plain integers: one-pixel lines, filled discs and
// the digit glyphs, each clipped to a width × height surface. The same shape gives the same
// pixels wherever it lies and whatever the compiler: nothing here uses floating point, and
// every intermediate fits in 64 bits (see linePixels).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace talvero::platform {

struct PixelPoint {
    int x;
    int y;
};

// A rectangle of whole pixels: its top-left pixel and its size.
struct PixelRect {
    int x;
    int y;
    int width;
    int height;
};

// The line spanning |width| columns and |height| rows from (x, y), both end points included:
// from (x, y) to (x + width ∓ 1, y + height ∓ 1), the ∓ towards zero; nothing when width or
// height is 0. It steps one pixel along its major axis, and its minor coordinate is the exact
// offset rounded half up, so the pixels do not depend on where the surface clips them.
// Appends the pixels that lie on the surface to out.
void linePixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                int surfaceWidth, int surfaceHeight, std::vector<PixelPoint>& out);

// The disc 2 × radius + 1 pixels across centred on (x, y): pixel (x + i, y + j) is inside when
// i² + j² <= r² + r, closer to the centre than r + 0.5. Radius 1 is the single pixel (x, y),
// radius 0 too; a negative radius has no pixels. Appends one row run per row on the surface.
void discRows(std::int32_t x, std::int32_t y, std::int32_t radius, int surfaceWidth,
              int surfaceHeight, std::vector<PixelRect>& out);

// 16 × 16 pixels per character (an 8 × 8 font at twice its size) from the top-left corner
// (x, y). Digits and '-' have glyphs; any other character leaves its cell empty. Appends the
// glyphs' squares, clipped to the surface.
void textSquares(std::int32_t x, std::int32_t y, std::string_view text, int surfaceWidth,
                 int surfaceHeight, std::vector<PixelRect>& out);

// The width in pixels that textSquares gives text.
std::int64_t textPixelWidth(std::string_view text);

}  // namespace talvero::platform
