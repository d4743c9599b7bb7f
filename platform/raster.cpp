/*
 * Turns lines, discs and digit text into lists of pixels or rectangles that lie on a surface,
 * without drawing anything. Coordinates are widened to int64 and each shape is cut to the surface
 * before its pixels are appended, so a line or disc lying far away neither overflows nor costs a
 * long loop. The output vectors are appended to and not cleared, which is left to the caller. No
 * state is kept between calls.
 */
#include "platform/raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace talvero::platform {
namespace {

constexpr int fontScale = 2;
constexpr int glyphCell = 8 * fontScale;

// An inclusive range of int64 coordinates; empty when first > last.
struct Range {
    std::int64_t first;
    std::int64_t last;
};

// Ranges that do not overlap give first > last, and a loop from first to last then does nothing.
Range intersect(Range a, Range b) {
    return {std::max(a.first, b.first), std::min(a.last, b.last)};
}

// ⌊√v⌋ for 0 <= v < 2^62, exact.
std::int64_t floorSqrt(std::int64_t v) {
    // The double root may be slightly off for large v, as a double holds 53 significant bits. The
    // two loops step s down, then up, until s² <= v < (s + 1)²: v = 6 gives 2, since 4 <= 6 < 9.
    auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (s > 0 && s * s > v)
        --s;
    while ((s + 1) * (s + 1) <= v)
        ++s;
    return s;
}

// Clips the rectangle at (x, y) of size w × h to the surface and keeps what is left.
void addClippedRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, int width,
                    int height, std::vector<PixelRect>& out) {
    // Both ends are inclusive, hence the - 1: x = -1 with w = 2 covers columns -1 to 0, and
    // clipping leaves column 0 with width 1.
    const Range columns = intersect({x, x + w - 1}, {0, width - 1});
    const Range rows = intersect({y, y + h - 1}, {0, height - 1});
    if (columns.first > columns.last || rows.first > rows.last) return;
    out.push_back({static_cast<int>(columns.first), static_cast<int>(rows.first),
                   static_cast<int>(columns.last - columns.first + 1),
                   static_cast<int>(rows.last - rows.first + 1)});
}

// Six columns by seven rows in an 8 × 8 cell, drawn one column in from the cell's left edge.
struct Glyph {
    char character;
    std::array<const char*, 7> rows;
};

constexpr Glyph glyphs[] = {
    {'0', {".####.", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."}},
    {'1', {"..##..", ".###..", "..##..", "..##..", "..##..", "..##..", "######"}},
    {'2', {".####.", "##..##", "....##", "...##.", "..##..", ".##...", "######"}},
    {'3', {".####.", "##..##", "....##", "..###.", "....##", "##..##", ".####."}},
    {'4', {"...##.", "..###.", ".####.", "##.##.", "######", "...##.", "...##."}},
    {'5', {"######", "##....", "#####.", "....##", "....##", "##..##", ".####."}},
    {'6', {"..###.", ".##...", "##....", "#####.", "##..##", "##..##", ".####."}},
    {'7', {"######", "....##", "...##.", "..##..", ".##...", ".##...", ".##..."}},
    {'8', {".####.", "##..##", "##..##", ".####.", "##..##", "##..##", ".####."}},
    {'9', {".####.", "##..##", "##..##", ".#####", "....##", "...##.", ".###.."}},
    {'-', {"......", "......", "......", "######", "......", "......", "......"}},
};

// nullptr means no glyph; textSquares then leaves the cell blank but still steps over it.
const Glyph* findGlyph(char c) {
    for (const Glyph& glyph : glyphs) {
        if (glyph.character == c) return &glyph;
    }
    return nullptr;
}

}  // namespace

void linePixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                int surfaceWidth, int surfaceHeight, std::vector<PixelPoint>& out) {
    if (width == 0 || height == 0) return;
    // Each delta is width ∓ 1 or height ∓ 1, so |delta| <= 2^31 - 1.
    const std::int64_t dx = std::int64_t{width} + (width > 0 ? -1 : 1);
    const std::int64_t dy = std::int64_t{height} + (height > 0 ? -1 : 1);
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // From here on the line is described by its longer axis (major) and its shorter one (minor),
    // so that one loop serves both orientations. Equal deltas count as x-major.
    const std::int64_t major0 = xMajor ? x : y;
    const std::int64_t minor0 = xMajor ? y : x;
    const std::int64_t majorDelta = xMajor ? dx : dy;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t majorLimit = (xMajor ? surfaceWidth : surfaceHeight) - 1;
    const std::int64_t minorLimit = (xMajor ? surfaceHeight : surfaceWidth) - 1;
    const std::int64_t n = std::abs(majorDelta);
    const std::int64_t m = std::abs(minorDelta);
    const std::int64_t majorStep = majorDelta < 0 ? -1 : 1;
    const std::int64_t minorStep = minorDelta < 0 ? -1 : 1;
    // Steps t whose major coordinate major0 + majorStep × t lies on the surface.
    const Range visible =
        majorStep > 0 ? Range{-major0, majorLimit - major0} : Range{major0 - majorLimit, major0};
    // Clipping limits t and leaves the start point alone, so every remaining pixel keeps the
    // offset it would have on a larger surface.
    const Range steps = intersect(visible, {0, n});
    for (std::int64_t t = steps.first; t <= steps.last; ++t) {
        // The offset t × m ÷ n rounded half up. With t <= n <= 2^31 - 1 and m <= n the
        // numerator is at most 2 (2^31 - 1)² + 2^31 - 1 < 2^63: exact in int64 on every
        // compiler, no wider type needed.
        const std::int64_t offset = n == 0 ? 0 : (2 * t * m + n) / (2 * n);
        const std::int64_t minor = minor0 + minorStep * offset;
        if (minor < 0 || minor > minorLimit) continue;
        const auto major = static_cast<int>(major0 + majorStep * t);
        const auto other = static_cast<int>(minor);
        out.push_back(xMajor ? PixelPoint{major, other} : PixelPoint{other, major});
    }
}

void discRows(std::int32_t x, std::int32_t y, std::int32_t radius, int surfaceWidth,
              int surfaceHeight, std::vector<PixelRect>& out) {
    if (radius < 0) return;
    // r² + r < 2^62 for any int32 radius.
    const std::int64_t r = radius == 1 ? 0 : radius;
    const Range rows =
        intersect({std::int64_t{y} - r, std::int64_t{y} + r}, {0, surfaceHeight - 1});
    for (std::int64_t row = rows.first; row <= rows.last; ++row) {
        const std::int64_t j = row - y;
        // j stays within ±r, so the argument is never negative. For radius 2, r² + r is 6 and rows
        // j = -2 to 2 get halves of 1, 2, 2, 2, 1: runs of 3, 5, 5, 5 and 3 pixels.
        const std::int64_t half = floorSqrt(r * r + r - j * j);
        const Range columns =
            intersect({std::int64_t{x} - half, std::int64_t{x} + half}, {0, surfaceWidth - 1});
        if (columns.first > columns.last) continue;
        out.push_back({static_cast<int>(columns.first), static_cast<int>(row),
                       static_cast<int>(columns.last - columns.first + 1), 1});
    }
}

void textSquares(std::int32_t x, std::int32_t y, std::string_view text, int surfaceWidth,
                 int surfaceHeight, std::vector<PixelRect>& out) {
    std::int64_t left = x;
    for (const char c : text) {
        // Cells run left to right, so once one starts beyond the right edge no later one can show.
        if (left >= surfaceWidth) break;
        const Glyph* glyph = findGlyph(c);
        if (glyph != nullptr && left + glyphCell > 0) {
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 6; ++column) {
                    if (glyph->rows[row][column] != '#') continue;
                    // The + 1 leaves one font pixel blank on the left: with x = 10, column 0
                    // covers pixels 12 and 13, column 5 covers 22 and 23, and the cell ends at 25.
                    addClippedRect(left + (column + 1) * fontScale,
                                   std::int64_t{y} + row * fontScale, fontScale, fontScale,
                                   surfaceWidth, surfaceHeight, out);
                }
            }
        }
        // Unknown and off-surface characters advance too, which keeps the later ones in place and
        // in step with textPixelWidth.
        left += glyphCell;
    }
}

std::int64_t textPixelWidth(std::string_view text) {
    return static_cast<std::int64_t>(text.size()) * glyphCell;
}

}  // namespace talvero::platform
