#include "platform/surface.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/image.h"

namespace talvero::platform {

namespace {

struct QuadSprite {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

}  // namespace

struct Surface {
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* memory = nullptr;  // what an offscreen renderer draws into; null on a window
    int width = 0;
    int height = 0;
    SDL_BlendMode quadBlend = SDL_BLENDMODE_BLEND;
    std::vector<QuadSprite> quadSprites;
    // Scratch for the primitives, kept to spare an allocation per shape.
    std::vector<SDL_Point> points;
    std::vector<SDL_Rect> rects;
};

namespace {

constexpr int maxQuadSprites = 256;
// Nothing sets another front colour: every pass draws its current-colour shapes in white.
constexpr std::uint32_t frontColour = 0xFFFFFF;
constexpr int fontScale = 2;
constexpr int glyphCell = 8 * fontScale;

void setDrawColour(SDL_Renderer* renderer, std::uint32_t colour) {
    SDL_SetRenderDrawColor(renderer, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF,
                           SDL_ALPHA_OPAQUE);
}

Surface* finishOpening(SDL_Renderer* renderer, SDL_Surface* memory, int width, int height) {
    Surface* surface = new Surface{};
    surface->renderer = renderer;
    surface->memory = memory;
    surface->width = width;
    surface->height = height;
    clearSurface(*surface, 0);
    return surface;
}

// An inclusive range of int64 coordinates; empty when first > last.
struct Range {
    std::int64_t first;
    std::int64_t last;
};

Range intersect(Range a, Range b) {
    return {std::max(a.first, b.first), std::min(a.last, b.last)};
}

// ⌊√v⌋ for 0 <= v < 2^62, exact.
std::int64_t floorSqrt(std::int64_t v) {
    auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (s > 0 && s * s > v)
        --s;
    while ((s + 1) * (s + 1) <= v)
        ++s;
    return s;
}

__extension__ typedef __int128 Wide;

// Pixels of the line from (x0, y0) to (x1, y1), both included, that lie on the surface. The
// line steps one pixel along its major axis; the minor coordinate is the exact offset rounded
// half up, so the pixels do not depend on where the surface clips them.
void collectLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, int width,
                 int height, std::vector<SDL_Point>& out) {
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const std::int64_t major0 = xMajor ? x0 : y0;
    const std::int64_t minor0 = xMajor ? y0 : x0;
    const std::int64_t majorDelta = xMajor ? x1 - x0 : y1 - y0;
    const std::int64_t minorDelta = xMajor ? y1 - y0 : x1 - x0;
    const std::int64_t majorLimit = (xMajor ? width : height) - 1;
    const std::int64_t minorLimit = (xMajor ? height : width) - 1;
    const std::int64_t n = std::abs(majorDelta);
    const std::int64_t majorStep = majorDelta < 0 ? -1 : 1;
    const std::int64_t minorStep = minorDelta < 0 ? -1 : 1;
    // Steps t whose major coordinate major0 + majorStep × t lies on the surface.
    const Range visible =
        majorStep > 0 ? Range{-major0, majorLimit - major0} : Range{major0 - majorLimit, major0};
    const Range steps = intersect(visible, {0, n});
    for (std::int64_t t = steps.first; t <= steps.last; ++t) {
        const std::int64_t offset =
            n == 0 ? 0
                   : static_cast<std::int64_t>((Wide{2} * t * std::abs(minorDelta) + n) /
                                               (Wide{2} * n));
        const std::int64_t minor = minor0 + minorStep * offset;
        if (minor < 0 || minor > minorLimit) continue;
        const auto major = static_cast<int>(major0 + majorStep * t);
        const auto m = static_cast<int>(minor);
        out.push_back(xMajor ? SDL_Point{major, m} : SDL_Point{m, major});
    }
}

void line(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
          std::uint32_t colour) {
    if (width == 0 || height == 0) return;
    const std::int64_t x1 = std::int64_t{x} + width + (width > 0 ? -1 : 1);
    const std::int64_t y1 = std::int64_t{y} + height + (height > 0 ? -1 : 1);
    surface.points.clear();
    collectLine(x, y, x1, y1, surface.width, surface.height, surface.points);
    if (surface.points.empty()) return;
    setDrawColour(surface.renderer, colour);
    SDL_RenderDrawPoints(surface.renderer, surface.points.data(),
                         static_cast<int>(surface.points.size()));
}

// Pixel (x + i, y + j) is inside when i² + j² <= r² + r, that is closer to the centre than
// r + 0.5: a round disc touching all four sides of its box.
void circle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius,
            std::uint32_t colour) {
    if (radius < 0) return;
    const std::int64_t r = radius == 1 ? 0 : radius;
    const Range rows =
        intersect({std::int64_t{y} - r, std::int64_t{y} + r}, {0, surface.height - 1});
    surface.rects.clear();
    for (std::int64_t row = rows.first; row <= rows.last; ++row) {
        const std::int64_t j = row - y;
        const std::int64_t half = floorSqrt(r * r + r - j * j);
        const Range columns =
            intersect({std::int64_t{x} - half, std::int64_t{x} + half}, {0, surface.width - 1});
        if (columns.first > columns.last) continue;
        surface.rects.push_back({static_cast<int>(columns.first), static_cast<int>(row),
                                 static_cast<int>(columns.last - columns.first + 1), 1});
    }
    if (surface.rects.empty()) return;
    setDrawColour(surface.renderer, colour);
    SDL_RenderFillRects(surface.renderer, surface.rects.data(),
                        static_cast<int>(surface.rects.size()));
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

const Glyph* findGlyph(char c) {
    for (const Glyph& glyph : glyphs) {
        if (glyph.character == c) return &glyph;
    }
    return nullptr;
}

// Clips the rectangle at (x, y) of size w × h to the surface and keeps what is left.
void addClippedRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, int width,
                    int height, std::vector<SDL_Rect>& out) {
    const Range columns = intersect({x, x + w - 1}, {0, width - 1});
    const Range rows = intersect({y, y + h - 1}, {0, height - 1});
    if (columns.first > columns.last || rows.first > rows.last) return;
    out.push_back({static_cast<int>(columns.first), static_cast<int>(rows.first),
                   static_cast<int>(columns.last - columns.first + 1),
                   static_cast<int>(rows.last - rows.first + 1)});
}

SDL_Texture* makeSpriteTexture(SDL_Renderer* renderer, const Image& image, int width, int height,
                               std::string& error) {
    std::vector<std::uint32_t> argb(std::size_t(width) * height);
    for (int j = 0; j < height; ++j) {
        const int row = (2 * j + 1) * image.height / (2 * height);
        for (int i = 0; i < width; ++i) {
            const int column = (2 * i + 1) * image.width / (2 * width);
            const std::uint8_t* p = &image.rgb[(std::size_t(row) * image.width + column) * 3];
            const std::uint32_t rgb = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            argb[std::size_t(j) * width + i] = rgb == 0 ? 0 : 0xFF000000 | rgb;
        }
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr || SDL_UpdateTexture(texture, nullptr, argb.data(), width * 4) != 0 ||
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest) != 0) {
        error = SDL_GetError();
        if (texture != nullptr) SDL_DestroyTexture(texture);
        return nullptr;
    }
    return texture;
}

}  // namespace

Surface* openWindowSurface(SDL_Window* window, int width, int height, std::string& error) {
    if (window == nullptr) {
        error = "no window to draw on";
        return nullptr;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    return finishOpening(renderer, nullptr, width, height);
}

Surface* openOffscreenSurface(int width, int height, std::string& error) {
    SDL_Surface* memory =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (memory == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(memory);
    if (renderer == nullptr) {
        error = SDL_GetError();
        SDL_FreeSurface(memory);
        return nullptr;
    }
    return finishOpening(renderer, memory, width, height);
}

void closeSurface(Surface* surface) {
    if (surface == nullptr) return;
    for (QuadSprite& sprite : surface->quadSprites) {
        if (sprite.texture != nullptr) SDL_DestroyTexture(sprite.texture);
    }
    SDL_DestroyRenderer(surface->renderer);
    SDL_FreeSurface(surface->memory);
    delete surface;
}

int surfaceWidth(const Surface& surface) {
    return surface.width;
}
int surfaceHeight(const Surface& surface) {
    return surface.height;
}

void clearSurface(Surface& surface, std::uint32_t colour) {
    setDrawColour(surface.renderer, colour);
    SDL_RenderClear(surface.renderer);
}

void presentSurface(Surface& surface) {
    SDL_RenderPresent(surface.renderer);
}

bool readSurfacePixels(Surface& surface, Image& image, std::string& error) {
    Image read{surface.width, surface.height,
               std::vector<std::uint8_t>(std::size_t(surface.width) * surface.height * 3)};
    if (SDL_RenderReadPixels(surface.renderer, nullptr, SDL_PIXELFORMAT_RGB24, read.rgb.data(),
                             surface.width * 3) != 0) {
        error = SDL_GetError();
        return false;
    }
    image = std::move(read);
    return true;
}

bool begin2D(Surface& surface) {
    return SDL_SetRenderDrawBlendMode(surface.renderer, SDL_BLENDMODE_NONE) == 0;
}

void end2D(Surface&) {}

std::int64_t textWidth(std::string_view text) {
    return static_cast<std::int64_t>(text.size()) * glyphCell;
}

void drawText(Surface& surface, std::int32_t x, std::int32_t y, std::string_view text,
              std::uint32_t colour) {
    surface.rects.clear();
    std::int64_t left = x;
    for (const char c : text) {
        if (left >= surface.width) break;
        const Glyph* glyph = findGlyph(c);
        if (glyph != nullptr && left + glyphCell > 0) {
            for (int row = 0; row < 7; ++row) {
                for (int column = 0; column < 6; ++column) {
                    if (glyph->rows[row][column] != '#') continue;
                    addClippedRect(left + (column + 1) * fontScale,
                                   std::int64_t{y} + row * fontScale, fontScale, fontScale,
                                   surface.width, surface.height, surface.rects);
                }
            }
        }
        left += glyphCell;
    }
    if (surface.rects.empty()) return;
    setDrawColour(surface.renderer, colour);
    SDL_RenderFillRects(surface.renderer, surface.rects.data(),
                        static_cast<int>(surface.rects.size()));
}

void drawLine(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height) {
    line(surface, x, y, width, height, frontColour);
}

void drawLine(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::uint32_t colour) {
    line(surface, x, y, width, height, colour);
}

void drawCircle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius) {
    circle(surface, x, y, radius, frontColour);
}

void drawCircle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius,
                std::uint32_t colour) {
    circle(surface, x, y, radius, colour);
}

bool loadQuadSprite(Surface& surface, int number, std::span<const std::uint8_t> png,
                    int displayWidth, int displayHeight, std::string& error) {
    if (number < 0 || number >= maxQuadSprites) {
        error = "quad sprite number out of range";
        return false;
    }
    if (static_cast<std::size_t>(number) >= surface.quadSprites.size()) {
        surface.quadSprites.resize(number + 1);
    }
    QuadSprite& sprite = surface.quadSprites[number];
    if (sprite.texture != nullptr) SDL_DestroyTexture(sprite.texture);
    sprite = {};
    if (displayWidth <= 0 || displayHeight <= 0) {
        error = "quad sprite has no displayed size";
        return false;
    }
    Image image;
    if (!decodePng(png, image, error)) return false;
    SDL_Texture* texture =
        makeSpriteTexture(surface.renderer, image, displayWidth, displayHeight, error);
    if (texture == nullptr) return false;
    sprite = {texture, displayWidth, displayHeight};
    return true;
}

void setQuadBlending(Surface& surface, QuadBlend blend) {
    surface.quadBlend = blend == QuadBlend::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

void displayQuadSprite(Surface& surface, int number, std::int32_t x, std::int32_t y) {
    if (number < 0 || static_cast<std::size_t>(number) >= surface.quadSprites.size()) return;
    const QuadSprite& sprite = surface.quadSprites[number];
    if (sprite.texture == nullptr) return;
    if (std::int64_t{x} + sprite.width <= 0 || x >= surface.width ||
        std::int64_t{y} + sprite.height <= 0 || y >= surface.height) {
        return;
    }
    // Once the quad touches the surface its corner lies within a sprite's size of it, far
    // inside int range.
    const SDL_Rect target{x, y, sprite.width, sprite.height};
    SDL_SetTextureBlendMode(sprite.texture, surface.quadBlend);
    SDL_RenderCopy(surface.renderer, sprite.texture, nullptr, &target);
}

}  // namespace talvero::platform
