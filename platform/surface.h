// The drawing surface: an SDL renderer on a window or, for tests and tools, on memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct SDL_Window;

namespace talvero::platform {

struct Image;
struct Surface;

// A surface covering the window's client area: hardware-accelerated with vsync where the
// machine has it, software otherwise. Cleared to black once. nullptr on failure, with SDL's
// reason in error.
Surface* openWindowSurface(SDL_Window* window, int width, int height, std::string& error);

// A software surface in memory; needs no display.
Surface* openOffscreenSurface(int width, int height, std::string& error);

// Accepts nullptr.
void closeSurface(Surface* surface);

int surfaceWidth(const Surface& surface);
int surfaceHeight(const Surface& surface);

// colour is 0x00BBGGRR.
void clearSurface(Surface& surface, std::uint32_t colour);
// Shows the back buffer; on a window surface with vsync this waits for the vertical refresh.
void presentSurface(Surface& surface);

// The back buffer as 8-bit RGB, rows top-down. false with the reason on failure.
bool readSurfacePixels(Surface& surface, Image& image, std::string& error);

// 2D drawing straight onto the back buffer. A pass starts with the front colour white and
// draws in one mode: text with a transparent background, closed shapes filled, pixels copied
// as they are. Coordinates are any int32: whatever falls outside the surface is clipped, and
// the work stays bounded by the surface's size, however far away a shape lies.
//
// false when the pass cannot begin; nothing should be drawn until the next pass then.
bool begin2D(Surface& surface);
void end2D(Surface& surface);

// Text on one line from its top-left corner (x, y), 16 × 16 pixels per character (an 8 × 8
// font drawn at twice its size). Digits and '-' have glyphs; other characters leave an empty
// cell.
void drawText(Surface& surface, std::int32_t x, std::int32_t y, std::string_view text,
              std::uint32_t colour);
// The width in pixels that drawText gives text.
std::int64_t textWidth(std::string_view text);

// A one-pixel line spanning |width| columns and |height| rows from (x, y), both end points
// included: from (x, y) to (x + width ∓ 1, y + height ∓ 1), the ∓ towards zero. Nothing at
// all when width or height is 0.
void drawLine(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height);
void drawLine(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::uint32_t colour);

// A filled disc 2 × radius + 1 pixels across centred on (x, y); radius 1 is the single pixel
// (x, y), radius 0 too. A negative radius draws nothing.
void drawCircle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius);
void drawCircle(Surface& surface, std::int32_t x, std::int32_t y, std::int32_t radius,
                std::uint32_t colour);

// Quad sprites: numbered textured quads, one table per surface, released with it.
//
// Loads quad sprite number from a PNG in memory, shown at displayWidth × displayHeight pixels.
// Exactly black pixels are transparent, every other pixel opaque. Display pixel (i, j) shows
// image pixel (⌊(i + 0.5) × w ÷ displayWidth⌋, ⌊(j + 0.5) × h ÷ displayHeight⌋): the image
// is resampled so once, here, and every display copies it 1:1, which no renderer's own scaling
// gets exactly right. On failure the sprite number holds nothing and error says why.
bool loadQuadSprite(Surface& surface, int number, std::span<const std::uint8_t> png,
                    int displayWidth, int displayHeight, std::string& error);

enum class QuadBlend {
    Alpha,     // source × source alpha + destination × (1 − source alpha); the default
    Additive,  // source × source alpha + destination, saturating at 255
};
void setQuadBlending(Surface& surface, QuadBlend blend);

// One quad with its top-left pixel at (x, y). Nothing when the number holds no sprite or the
// quad cannot touch the surface.
void displayQuadSprite(Surface& surface, int number, std::int32_t x, std::int32_t y);

}  // namespace talvero::platform
